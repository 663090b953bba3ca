#include "examination/ExamControls.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>

#include "examination/LocalCodes.h"
#include "platform/ui/CallWait.h"

namespace quorvel {

TDBLookupComboBox::TDBLookupComboBox(QWidget* parent) : QComboBox(parent)
{
    // Lists of thousands of rows: no measuring of every row for the box's width or the list's.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(6);
    setMaxVisibleItems(20);
}

QVariant TDBLookupComboBox::keyValue() const
{
    const QVariant key = currentIndex() < 0 ? QVariant() : model()->index(currentIndex(), 0).data(Qt::UserRole);
    return key.isValid() ? key : QVariant();
}

void TDBLookupComboBox::setKeyValue(const QVariant& key)
{
    int row = 0;
    if (auto* mkb = qobject_cast<TMkbQuery*>(model())) {
        row = mkb->rowOfKey(key);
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
    popupOpen_ = true;
    QComboBox::showPopup();
}

void TDBLookupComboBox::hidePopup()
{
    QComboBox::hidePopup();
    if (!popupOpen_) return;
    popupOpen_ = false;
    // After the list has let go of the mouse and the choice has reached the field; the handlers may ask questions.
    ui::afterCalls(this, [this] { Q_EMIT closeUp(); });
}

void TDBLookupComboBox::keyPressEvent(QKeyEvent* e)
{
    // Typing into the closed box opens its list at the first match; Enter in the list chooses and closes it.
    const QString t = e->text();
    if (!popupOpen_ && !t.isEmpty() && t.at(0).isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
        isEnabled()) {
        showPopup();
        view()->keyboardSearch(t);
        return;
    }
    QComboBox::keyPressEvent(e);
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
