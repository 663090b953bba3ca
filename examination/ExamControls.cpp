#include "examination/ExamControls.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <algorithm>

#include "examination/LocalCodes.h"
#include "platform/ui/CallWait.h"
#include "platform/ui/Messages.h"

namespace quorvel {

TDBLookupComboBox::TDBLookupComboBox(QWidget* parent) : QComboBox(parent)
{
    // Lists of thousands of rows: no measuring of every row for the box's width or the list's.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(6);
    setMaxVisibleItems(20);
    connect(this, &QComboBox::currentIndexChanged, this, &TDBLookupComboBox::showWhetherInactive);
}

QVariant TDBLookupComboBox::keyValue() const
{
    const QVariant key = currentIndex() < 0 ? QVariant() : model()->index(currentIndex(), 0).data(Qt::UserRole);
    return key.isValid() ? key : QVariant();
}

void TDBLookupComboBox::setKeyValue(const QVariant& key)
{
    int row = 0;
    auto* mkb = qobject_cast<TMkbQuery*>(model());
    if (mkb) {
        row = mkb->rowToShow(key);
    } else if (!key.isNull() && key.isValid()) {
        for (int i = 0; i < count(); ++i) {
            const QVariant k = model()->index(i, 0).data(Qt::UserRole);
            if (!k.isNull() && (k == key || k.toString().trimmed() == key.toString().trimmed())) {
                row = i;
                break;
            }
        }
    }
    setCurrentIndex(count() > 0 ? row : -1);
    showWhetherInactive();
}

void TDBLookupComboBox::showWhetherInactive()
{
    auto* mkb = qobject_cast<TMkbQuery*>(model());
    const int row = currentIndex();
    markInactive(mkb && mkb->isInactive(row) ? inactiveCodeHint(mkb->rowAt(row)) : QString());
}

void TDBLookupComboBox::markInactive(const QString& hint)
{
    const bool mark = !hint.isEmpty();
    if (!mark && !markedInactive_) return;
    if (!markedInactive_) ownToolTip_ = toolTip();
    setToolTip(mark ? hint + QStringLiteral("\n") + ownToolTip_ : ownToolTip_);
    fitWidth(mark);
    if (mark == markedInactive_) return;
    markedInactive_ = mark;
    QPalette p;  // empty: the box's own colours again
    if (mark) {
        p = palette();
        p.setColor(QPalette::Text, QColor(0xB0, 0x00, 0x00));
        p.setColor(QPalette::ButtonText, QColor(0xB0, 0x00, 0x00));
    }
    setPalette(p);
}

void TDBLookupComboBox::fitWidth(bool marked)
{
    // The window sets each box's width (a code box is narrow); it is what the box goes back to. A width set since the
    // box was widened (the list switched to names) is the window's new one.
    if (maximumWidth() != widenedTo_) {
        ownWidth_ = maximumWidth();
        widenedTo_ = 0;
    }
    if (!marked) {
        if (widenedTo_ > 0) setFixedWidth(ownWidth_);
        widenedTo_ = 0;
        return;
    }
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const QSize text(fontMetrics().horizontalAdvance(currentText()) + 4, fontMetrics().height());
    const int need = style()->sizeFromContents(QStyle::CT_ComboBox, &opt, text, this).width();
    if (ownWidth_ >= QWIDGETSIZE_MAX || need <= ownWidth_ || need == widenedTo_) return;
    setFixedWidth(need);
    widenedTo_ = need;
}

void TDBLookupComboBox::acceptKey(const QVariant& key)
{
    setKeyValue(key);
    Q_EMIT activated(currentIndex());
    Q_EMIT closeUp();
}

void TDBLookupComboBox::showPopup()
{
    // The list window is made at the first opening only: a sheet has dozens of boxes that are never opened.
    if (auto* list = qobject_cast<QListView*>(view())) list->setUniformItemSizes(true);
    if (popupMinimumWidth_ > 0) view()->setMinimumWidth(popupMinimumWidth_);
    // Installed after the list's own handling of keys, so that the typed keys reach this box first.
    if (!filtersView_) {
        view()->installEventFilter(this);
        filtersView_ = true;
    }
    typed_.clear();
    popupOpen_ = true;
    QComboBox::showPopup();
    placePopupOffTheBox();
}

void TDBLookupComboBox::placePopupOffTheBox()
{
    // The style may open the list with its current row over the box (as a menu opens), and a click where the box was
    // would then pick that row. The list goes below the box, else above it, else beside it; never over it.
    QWidget* popup = view()->window();
    if (!popup || popup == window() || !popup->isVisible()) return;
    const QRect box(mapToGlobal(QPoint(0, 0)), size());
    const QScreen* on = screen();
    const QRect area = on ? on->availableGeometry() : QRect();
    QRect list = popup->geometry();
    if (area.isEmpty()) {
        list.moveTop(box.bottom() + 1);
        popup->setGeometry(list);
        return;
    }
    const int below = area.bottom() - box.bottom();  // rows of pixels under the box
    const int above = box.top() - area.top();
    // A list shortened to what fits still shows a few rows; less than that, it goes beside the box.
    const int rowHeight = std::max(1, view()->sizeHintForRow(0));
    const int frame = std::max(0, popup->height() - view()->viewport()->height());
    const int fewest = std::min(list.height(), 4 * rowHeight + frame);
    list.moveLeft(std::clamp(box.left(), area.left(), std::max(area.left(), area.right() + 1 - list.width())));
    if (list.height() <= below) {
        list.moveTop(box.bottom() + 1);
    } else if (list.height() <= above) {
        list.moveBottom(box.top() - 1);
    } else if (std::max(below, above) >= fewest) {
        list.setHeight(std::max(below, above));
        if (below >= above) list.moveTop(box.bottom() + 1);
        else list.moveBottom(box.top() - 1);
    } else {
        list.setHeight(std::min(list.height(), area.height()));
        list.moveTop(std::clamp(box.top(), area.top(), area.bottom() + 1 - list.height()));
        if (box.right() + 1 + list.width() <= area.right() + 1) list.moveLeft(box.right() + 1);
        else list.moveRight(box.left() - 1);
    }
    popup->setGeometry(list);
    if (view()->currentIndex().isValid()) view()->scrollTo(view()->currentIndex());
}

void TDBLookupComboBox::hidePopup()
{
    QComboBox::hidePopup();
    typed_.clear();
    if (!popupOpen_) return;
    popupOpen_ = false;
    // After the list has let go of the mouse and the choice has reached the field; the handlers may ask questions.
    ui::afterCalls(this, [this] { Q_EMIT closeUp(); });
}

namespace {

bool typesText(const QKeyEvent* e)
{
    const QString t = e->text();
    return !t.isEmpty() && t.at(0).isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

}  // namespace

void TDBLookupComboBox::keyPressEvent(QKeyEvent* e)
{
    // Typing into the closed box opens its list at the first row that begins with what is typed.
    if (!popupOpen_ && typesText(e) && isEnabled()) {
        showPopup();
        typed_ = e->text();
        seekTyped();
        return;
    }
    QComboBox::keyPressEvent(e);
}

bool TDBLookupComboBox::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != view() || e->type() != QEvent::KeyPress || !popupOpen_) return QComboBox::eventFilter(watched, e);
    auto* key = static_cast<QKeyEvent*>(e);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A row the typed text leads to, or one the doctor moved to, is taken as the list takes it.
        if (typed_.isEmpty() || view()->currentIndex().isValid()) return false;
        refuseTyped();
        return true;
    case Qt::Key_Backspace:
        if (typed_.isEmpty()) return false;
        typed_.chop(1);
        seekTyped();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        typed_.clear();  // the doctor moves through the list himself
        return false;
    default:
        break;
    }
    if (!typesText(key)) return false;
    typed_ += key->text();
    seekTyped();
    return true;
}

void TDBLookupComboBox::seekTyped()
{
    int found = -1;
    for (int row = 0; row < count() && !typed_.isEmpty(); ++row) {
        const QModelIndex i = model()->index(row, modelColumn(), rootModelIndex());
        if (!(model()->flags(i) & Qt::ItemIsEnabled)) continue;
        const QString text = itemText(row).trimmed();
        if (text.compare(typed_, Qt::CaseInsensitive) == 0) {
            found = row;
            break;
        }
        if (found < 0 && text.startsWith(typed_, Qt::CaseInsensitive)) found = row;
    }
    QItemSelectionModel* selection = view()->selectionModel();
    if (found < 0) {
        // Nothing begins with it: no row is shown as the one Enter would take.
        selection->clear();
        selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    const QModelIndex at = model()->index(found, modelColumn(), rootModelIndex());
    view()->setCurrentIndex(at);
    view()->scrollTo(at, QAbstractItemView::PositionAtTop);
}

QString TDBLookupComboBox::notInListText() const
{
    const QString typed = typed_.trimmed();
    auto* mkb = qobject_cast<TMkbQuery*>(model());
    if (mkb && modelColumn() == TMkbQuery::CodeColumn) {
        if (const std::optional<MkbRow> retired = TMkbQuery::inactiveCode(typed))
            return QStringLiteral("Кодът %1 е неактивен: списъкът МКБ-10 в сила вече не го съдържа (%2). Изберете "
                                  "активен код.")
                .arg(retired->code, retired->name);
        return QStringLiteral("Кодът %1 не е в списъка на диагнозите (МКБ-10).").arg(typed.toUpper());
    }
    if (mkb) return QStringLiteral("Няма диагноза, чието име започва с „%1“.").arg(typed);
    return QStringLiteral("„%1“ не е в списъка.").arg(typed);
}

void TDBLookupComboBox::refuseTyped()
{
    const QString text = notInListText();
    hidePopup();
    ui::showMessage(QStringLiteral("Внимание"), text);
}

// ---------------------------------------------------------------------------------------------------------

TClickLabel::TClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) Q_EMIT clicked();
    QLabel::mouseReleaseEvent(e);
}

void TClickLabel::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) Q_EMIT doubleClicked();
    QLabel::mouseDoubleClickEvent(e);
}

}  // namespace quorvel
