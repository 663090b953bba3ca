#include "platform/ui/Messages.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "platform/ui/CallWait.h"
#include "platform/ui/Notice.h"
#include "platform/ui/Windows.h"

namespace quorvel::ui {
namespace {

class BoxSink : public MessageSink {
public:
    void message(const QString& caption, const QString& text) override
    {
        QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, causingWindow());
        prepareBox(box);
        runBox(box);
    }
    void notice(const QString& caption, const QString& text, QWidget* box) override
    {
        if (box && box->isVisible()) showNoticeBeside(box, text);
        else message(caption, text);
    }
    bool question(const QString& caption, const QString& text) override
    {
        QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel, causingWindow());
        box.setDefaultButton(QMessageBox::Ok);
        prepareBox(box);
        return runBox(box) == QMessageBox::Ok;
    }
    bool offer(const QString& caption, const QString& text, const QString& action) override
    {
        QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::NoButton, causingWindow());
        QPushButton* act = box.addButton(action, QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Затвори"), QMessageBox::RejectRole);
        box.setDefaultButton(act);
        box.setTextInteractionFlags(Qt::TextSelectableByMouse);  // a path in the text can be copied
        prepareBox(box);
        runBox(box);
        return box.clickedButton() == act;
    }
    bool keepOrDiscard(const QString& caption, const QString& text, const QString& discard) override
    {
        QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, causingWindow());
        QPushButton* keep = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
        QPushButton* lose = box.addButton(discard, QMessageBox::DestructiveRole);
        box.setDefaultButton(keep);
        box.setEscapeButton(keep);  // Escape and the close button of the box's frame
        prepareBox(box);
        runBox(box);
        return box.clickedButton() != lose;
    }
    bool giveUpWaiting(const QString& caption, const QString& text, const std::function<bool()>& settled) override
    {
        QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, causingWindow());
        QPushButton* wait = box.addButton(QStringLiteral("Изчакай още"), QMessageBox::RejectRole);
        QPushButton* giveUp = box.addButton(QStringLiteral("Прекъсни връзката"), QMessageBox::DestructiveRole);
        box.setDefaultButton(wait);
        box.setEscapeButton(wait);
        // The box's own timer: what the call comes to meanwhile closes it.
        QTimer look(&box);
        QObject::connect(&look, &QTimer::timeout, &box, [&] {
            if (settled()) box.reject();
        });
        look.start(50);
        prepareBox(box);
        runBox(box);
        return box.clickedButton() == giveUp;
    }
};

MessageSink* g_sink = nullptr;
QPointer<QWidget> g_owner;

// How long a window given the keyboard back waits for the window manager to make it active.
constexpr int kActivationWaitMs = 500;
// What a box leaves free of the room above and below it: its own frame where the window manager has not told it yet.
constexpr int kBoxRoomToSpare = 40;

// The window a box belongs to: its owner's window.
QPointer<QWidget> ownerOf(const QWidget& box)
{
    return box.parentWidget() ? box.parentWidget()->window() : nullptr;
}

struct Latest {
    QString text;
    QElapsedTimer closed;
};
Latest& latest()
{
    static Latest l;
    return l;
}

// A box grows with its text, and one taller than the screen has its buttons out of reach (a list of two hundred
// databases that failed): such a text scrolls inside the box, which keeps to the room its window may take.
void scrollLongText(QMessageBox& box, QGridLayout& grid)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const int at = label ? grid.indexOf(label) : -1;
    const QSize most = mostSizeFor(box.parentWidget() ? box.parentWidget()->window() : &box);
    if (at < 0 || !most.isValid()) return;
    // The box wraps its text at about half the screen's width, 500 pixels at most (QMessageBox's own rule).
    const int wrapAt = std::min(500, most.width() / 2);
    label->setWordWrap(true);
    grid.activate();
    const int besides = grid.totalMinimumSize().height() - label->minimumSizeHint().height();
    const int room = most.height() - besides - kBoxRoomToSpare;
    if (label->heightForWidth(wrapAt) <= room) return;
    int row = 0, column = 0, rows = 1, columns = 1;
    grid.getItemPosition(at, &row, &column, &rows, &columns);
    grid.removeWidget(label);
    auto* area = new QScrollArea(&box);
    area->setObjectName(QStringLiteral("MessageTextArea"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(label);
    const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
    area->setMinimumWidth(std::min(wrapAt, label->sizeHint().width()) + bar);
    area->setFixedHeight(room);
    grid.addWidget(area, row, column, rows, columns);
}

// Tells the window manager, each time the window it watches is shown, whom that window belongs to: owner, or the
// program as a whole when there is none. (The native window exists by then and is not mapped yet; made any earlier
// for a box, clicks held for the window behind the box while a call waited would be lost.)
class WindowManagerOwner : public QObject {
public:
    explicit WindowManagerOwner(QWidget* window) : QObject(window) { window->installEventFilter(this); }
    static WindowManagerOwner& of(QWidget& window)
    {
        for (QObject* child : window.children())
            if (auto* own = dynamic_cast<WindowManagerOwner*>(child)) return *own;
        return *new WindowManagerOwner(&window);
    }
    QPointer<QWidget> owner;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && o == parent())
            if (QWindow* handle = static_cast<QWidget*>(o)->windowHandle())
                handle->setTransientParent(owner ? owner->windowHandle() : nullptr);
        return false;
    }
};

}  // namespace

MessageSink& messageSink()
{
    static BoxSink boxes;
    return g_sink ? *g_sink : boxes;
}

void setMessageSink(MessageSink* sink) { g_sink = sink; }

void showMessage(const QString& caption, const QString& text)
{
    // A box asked for while a call to the database server waits (code that ran meanwhile) would run an event loop
    // of its own inside the call: it comes up once the call has ended.
    if (callUnderWay()) {
        afterCalls(nullptr, [caption, text] { showMessage(caption, text); });
        return;
    }
    messageSink().message(caption, text);
    latest().text = text;
    latest().closed.start();
}

void showNotice(const QString& caption, const QString& text, QWidget* box)
{
    // As a box: the notice of a change made while a call waited comes once the call has ended.
    if (callUnderWay()) {
        afterCalls(nullptr, [caption, text, box = QPointer<QWidget>(box)] { showNotice(caption, text, box); });
        return;
    }
    messageSink().notice(caption, text, box);
}

bool saidJustNow(const QString& text, int withinMs)
{
    const Latest& l = latest();
    return l.closed.isValid() && l.closed.elapsed() < withinMs && !text.isEmpty() && l.text.contains(text);
}

MessageOwner::MessageOwner(QWidget* window) : previous_(g_owner) { g_owner = window; }

MessageOwner::~MessageOwner() { g_owner = previous_; }

QWidget* causingWindow()
{
    if (g_owner && g_owner->isVisible()) return g_owner->window();
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    // (Not one Qt still counts as active though it has gone: the window server's word on it may not be read yet.)
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible()) return active;
    if (QWidget* focus = QApplication::focusWidget(); focus && focus->window()->isVisible()) return focus->window();
    return nullptr;
}

void prepareBox(QMessageBox& box)
{
    // Many of the program's windows stay on top (the patient card, the personal data, the log-in, the editors of
    // a sheet). A box that is only owned by the window behind them would open underneath, its buttons out of
    // reach: every box stays on top as well, as the program's, and comes up above them.
    // (The modality first: setting it takes back a stay-on-top flag set before.)
    box.setWindowModality(Qt::ApplicationModal);
    standAboveEveryWindow(box);
    // A box gives itself the width its text and buttons need; its title ("Внимание!") needs more beside the window
    // manager's buttons, or the manager shows only "…". The box's own layout is what it measures, so the room goes
    // there.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(widthForTitle(&box), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
        scrollLongText(box, *grid);
    }
    bringUpOnTop(box);
}

void standAboveEveryWindow(QWidget& window)
{
    window.setWindowFlags(window.windowFlags() | Qt::WindowStaysOnTopHint);
    // Its owner in the program stays its parent (the keyboard goes back there); for the window manager it is the
    // program's: a window without a transient parent is marked as belonging to the program's whole group.
    WindowManagerOwner::of(window).owner = nullptr;
}

void showAboveCausingWindow(QWidget& window)
{
    QWidget* owner = causingWindow();
    WindowManagerOwner& own = WindowManagerOwner::of(window);
    // Shown on the window the doctor works in, it stays with the one it has.
    if (owner && owner != &window && own.owner != owner) {
        own.owner = owner;
        // The window manager reads whom a window belongs to as it is shown.
        if (window.isVisible()) window.hide();
    }
    window.show();
    window.raise();
}

int runBox(QMessageBox& box)
{
    const QPointer<QWidget> owner = ownerOf(box);
    int answer = 0;
    {
        // A question asked by code that runs while a call waits is answered all the same.
        const BoxDuringCall during(box);
        answer = box.exec();
    }
    giveBackTo(owner);
    return answer;
}

void giveBackTo(QWidget* owner)
{
    if (!owner || !owner->isVisible() || QApplication::activeModalWidget()) return;
    owner->raise();
    owner->activateWindow();
    // The window manager answers in its own time, and a box asked for meanwhile (a worker's callback) would belong
    // to whatever it had made active first: the answer is awaited, briefly.
    // (QWidget::isActiveWindow cannot tell: a tool window without an owner counts as active whenever the program is.)
    // While a call waits, the event loop keeps timers back: the window manager is not waited for then.
    if (QApplication::activeWindow() == owner || callUnderWay()) return;
    const QPointer<QWidget> w(owner);
    QEventLoop wait;
    QTimer::singleShot(kActivationWaitMs, &wait, &QEventLoop::quit);
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &wait, [&wait, w] {
        if (!w || QApplication::activeWindow() == w) wait.quit();
    });
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    // What was clicked or typed meanwhile stays with the window system until the event loop is woken.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

void bringUpOnTop(QWidget& window)
{
    // Once shown, the window asks to be raised and made active: a window manager that maps a new window without the
    // focus (its guard against windows that steal it) may also leave it under the active one.
    QTimer::singleShot(0, &window, [w = &window] {
        if (!w->isVisible()) return;
        w->raise();
        w->activateWindow();
    });
}

RecordingSink::RecordingSink() : previous_(g_sink) { setMessageSink(this); }

RecordingSink::~RecordingSink() { setMessageSink(previous_); }

void RecordingSink::message(const QString& caption, const QString& text)
{
    records.push_back({MessageRecord::Kind::Message, caption, text});
    if (onRecord) onRecord(records.back());
}

bool RecordingSink::question(const QString& caption, const QString& text)
{
    records.push_back({MessageRecord::Kind::Question, caption, text});
    if (onRecord) onRecord(records.back());
    if (answers.empty()) return true;
    bool a = answers.front();
    answers.pop_front();
    return a;
}

QStringList RecordingSink::texts() const
{
    QStringList out;
    for (const auto& r : records) out << r.text;
    return out;
}

}  // namespace quorvel::ui
