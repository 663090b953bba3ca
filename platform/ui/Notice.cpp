#include "platform/ui/Notice.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStyleOptionFrame>
#include <QStylePainter>
#include <QTimer>
#include <QToolTip>
#include <algorithm>

namespace quorvel::ui {

namespace {

// Between the box and its notice.
constexpr int kNoticeGap = 2;
// The notice wraps its text at the box's width, but no narrower than this many average characters.
constexpr int kNoticeLeastColumns = 45;

// The notice: a tooltip's look, in a window the window manager leaves alone (it is never framed, placed or made
// active) and that takes no keyboard. It belongs to the box's window and goes with it.
class BoxNotice : public QLabel {
public:
    explicit BoxNotice(QWidget* window)
        : QLabel(window, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
    {
        setObjectName(QLatin1String(kNoticeName));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
        setTextFormat(Qt::PlainText);  // a pasted character is never read as markup
        setWordWrap(true);
        setForegroundRole(QPalette::ToolTipText);
        setBackgroundRole(QPalette::ToolTipBase);
        setPalette(QToolTip::palette());
        setFont(QToolTip::font());
        setMargin(4 + style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, this));
        expiry_.setSingleShot(true);
        connect(&expiry_, &QTimer::timeout, this, &QWidget::hide);
    }

    void tell(QWidget* box, const QString& text)
    {
        if (box_ != box) {
            disconnect(boxGone_);
            box_ = box;
            boxGone_ = connect(box, &QObject::destroyed, this, &QWidget::hide);
        }
        setText(text);
        place();
        show();
        raise();
        expiry_.start(kNoticeShownMs);
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        {
            QStylePainter p(this);
            QStyleOptionFrame frame;
            frame.initFrom(this);
            p.drawPrimitive(QStyle::PE_PanelTipLabel, frame);
        }
        QLabel::paintEvent(e);
    }
    // Only while it shows does it hear the program's events: a click anywhere, its box or window going or moving.
    void showEvent(QShowEvent* e) override
    {
        qApp->installEventFilter(this);
        QLabel::showEvent(e);
    }
    void hideEvent(QHideEvent* e) override
    {
        qApp->removeEventFilter(this);
        expiry_.stop();
        QLabel::hideEvent(e);
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        const bool ofBox = box_ && (o == box_ || o == parentWidget());
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            hide();
            break;
        case QEvent::Hide:
        case QEvent::Close:
            if (ofBox) hide();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (ofBox) place();
            break;
        case QEvent::FocusIn:
            // The keyboard gone on to a box the notice covers (the next row, by Tab): the doctor sees what he types.
            if (auto* w = qobject_cast<QWidget*>(o); w && w != box_ && w->isVisible() &&
                                                     QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).intersects(geometry()))
                hide();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void place()
    {
        if (!box_) return;
        const QRect at(box_->mapToGlobal(QPoint(0, 0)), box_->size());
        QScreen* screen = QGuiApplication::screenAt(at.center());
        if (!screen) screen = box_->screen();
        const QRect room = screen ? screen->availableGeometry() : QRect();
        ensurePolished();
        const int frame = 2 * margin();
        int wrapAt = std::max(box_->width(), fontMetrics().averageCharWidth() * kNoticeLeastColumns);
        wrapAt = std::min(wrapAt, fontMetrics().horizontalAdvance(text()) + frame + 1);  // a short text on one line
        if (room.isValid()) wrapAt = std::min(wrapAt, room.width());
        const QSize size(wrapAt, heightForWidth(wrapAt));
        setGeometry(room.isValid() ? noticePlace(at, size, room) : QRect(at.bottomLeft() + QPoint(0, kNoticeGap + 1), size));
    }

    QPointer<QWidget> box_;
    QMetaObject::Connection boxGone_;
    QTimer expiry_;
};

QPointer<BoxNotice> g_notice;

// The start of a span of length inside [from, to), as near to at as it can be.
int spanWithin(int at, int length, int from, int to) { return std::max(from, std::min(at, to - length)); }

}  // namespace

void showNoticeBeside(QWidget* box, const QString& text)
{
    if (!box) return;
    QWidget* window = box->window();
    // One at a time; it belongs to the window of the box it tells of.
    if (g_notice && g_notice->parentWidget() != window) {
        g_notice->hide();
        g_notice->deleteLater();
        g_notice = nullptr;
    }
    if (!g_notice) g_notice = new BoxNotice(window);
    g_notice->tell(box, text);
}

QRect noticePlace(const QRect& box, const QSize& size, const QRect& screen)
{
    const int screenRight = screen.left() + screen.width(), screenBottom = screen.top() + screen.height();
    const int boxRight = box.left() + box.width(), boxBottom = box.top() + box.height();
    const int left = spanWithin(box.left(), size.width(), screen.left(), screenRight);
    const int top = spanWithin(box.top(), size.height(), screen.top(), screenBottom);
    if (boxBottom + kNoticeGap + size.height() <= screenBottom) return {QPoint(left, boxBottom + kNoticeGap), size};
    if (box.top() - kNoticeGap - size.height() >= screen.top()) return {QPoint(left, box.top() - kNoticeGap - size.height()), size};
    if (boxRight + kNoticeGap + size.width() <= screenRight) return {QPoint(boxRight + kNoticeGap, top), size};
    if (box.left() - kNoticeGap - size.width() >= screen.left()) return {QPoint(box.left() - kNoticeGap - size.width(), top), size};
    return {QPoint(left, screenBottom - size.height()), size};
}

}  // namespace quorvel::ui
