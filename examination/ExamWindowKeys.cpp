// The examination window by keyboard: "Запис" on Ctrl+S, the sheet closed by Escape and Ctrl+F4 (through its question
// about changes not saved), and the list of patients that match what is typed worked by keys as by the mouse.
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTableView>

#include "examination/ExamWindow.h"
#include "examination/PatientSearch.h"
#include "platform/ui/Keyboard.h"

namespace quorvel {

namespace {

// The keys of the list of matching patients: Return takes the row, Escape closes the list, Tab and Shift+Tab leave
// it (the list does not keep them for its cells), the menu key and the right button open its menu at a row.
class PatientListKeys : public QObject {
public:
    explicit PatientListKeys(TMDIChild& window) : QObject(&window), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        QTableView* list = window_.StringGrid1;
        if (e->type() == QEvent::ContextMenu) {
            if (watched != list && watched != list->viewport()) return false;  // the boxes keep their own menu
            auto* c = static_cast<QContextMenuEvent*>(e);
            int row = list->currentIndex().row();
            QPoint at = list->viewport()->mapToGlobal(list->visualRect(list->currentIndex()).center());
            if (c->reason() != QContextMenuEvent::Keyboard) {
                row = list->rowAt(list->viewport()->mapFromGlobal(c->globalPos()).y());
                at = c->globalPos();
            }
            if (row >= 0) window_.showPatientListMenu(row, at);
            return true;
        }
        if (e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if (watched != list) {
            // A box typed into: Down goes on into the list it brought up.
            if (k->key() != Qt::Key_Down || k->modifiers() != Qt::NoModifier || !window_.CommonPanel->isVisible())
                return false;
            window_.enterPatientList();
            return true;
        }
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (list->currentIndex().isValid()) window_.takeListedPatient(list->currentIndex().row());
            return true;
        case Qt::Key_Escape:
            window_.closePatientList();
            return true;
        default:
            return false;
        }
    }

private:
    TMDIChild& window_;
};

}  // namespace

void TMDIChild::installKeys()
{
    const auto shortcut = [this](const QKeySequence& keys, auto&& act) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, std::forward<decltype(act)>(act));
    };
    // "Запис" without the hundred Tabs from the texts to it.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this] {
        if (BitBtn1->isVisible() && BitBtn1->isEnabled()) BitBtn1->click();
    });
    BitBtn1->setToolTip(QStringLiteral("Запис на амбулаторния лист (Ctrl+S)"));
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), [this] { BitBtn5Click(); });

    // The list of matching patients.
    Label117->setText(QStringLiteral("Изберете пациент: щракнете върху името му или го посочете със стрелките и "
                                     "натиснете Enter. Esc затваря списъка."));
    StringGrid1->setTabKeyNavigation(false);
    auto* keys = new PatientListKeys(*this);
    listKeys_ = keys;
    StringGrid1->installEventFilter(keys);
    StringGrid1->viewport()->installEventFilter(keys);
    for (QLineEdit* box : {Edit1, Edit2, Edit3, Edit4}) box->installEventFilter(keys);
    // Right after the personal number it drops from, the sheet's next field after it; its "X" is for the mouse
    // (Escape and the list's menu close it), not a stop of its own.
    ui::tabInOrder({Edit1, StringGrid1, Edit2});
    BitBtn68->setFocusPolicy(Qt::NoFocus);
}

QLineEdit* TMDIChild::searchedBox() const
{
    switch (SearchField) {
    case PatientSearch::ByName: return Edit2;
    case PatientSearch::BySecondName: return Edit3;
    case PatientSearch::ByFamilyName: return Edit4;
    default: return Edit1;
    }
}

void TMDIChild::enterPatientList()
{
    if (!CommonPanel->isVisible() || StringGrid1->model()->rowCount() == 0) return;
    StringGrid1->setFocus(Qt::TabFocusReason);
    if (!StringGrid1->currentIndex().isValid()) StringGrid1->setCurrentIndex(StringGrid1->model()->index(0, 0));
    StringGrid1->selectRow(StringGrid1->currentIndex().row());
}

void TMDIChild::takeListedPatient(int row)
{
    const QWidget* focused = QApplication::focusWidget();
    const bool fromList = focused && CommonPanel->isAncestorOf(focused);
    StringGrid1Click(row);
    // The patient is in the personal number's box, where the sheet goes on.
    if (fromList && !CommonPanel->isVisible()) Edit1->setFocus(Qt::OtherFocusReason);
}

void TMDIChild::closePatientList()
{
    // From the list the keyboard goes back to the box typed into; from elsewhere it stays where it is.
    const QWidget* focused = QApplication::focusWidget();
    const bool fromList = focused && CommonPanel->isAncestorOf(focused);
    BitBtn68Click();
    if (QLineEdit* box = searchedBox(); fromList && box->isVisible() && box->isEnabled()) box->setFocus(Qt::OtherFocusReason);
}

void TMDIChild::showPatientListMenu(int row, const QPoint& at)
{
    const QAbstractItemModel* rows = StringGrid1->model();
    StringGrid1->setCurrentIndex(rows->index(row, 0));
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("PatientListMenu"));
    const QString who = QStringLiteral("%1 %2")
                            .arg(rows->index(row, 1).data().toString().trimmed(),
                                 rows->index(row, 3).data().toString().trimmed())
                            .trimmed();
    QAction* take = menu.addAction(who.isEmpty() ? QStringLiteral("Избери пациента")
                                                 : QStringLiteral("Избери %1").arg(who));
    QAction* close = menu.addAction(QStringLiteral("Затвори списъка"));
    menu.setDefaultAction(take);
    menu.setActiveAction(take);
    QAction* chosen = menu.exec(at);
    if (chosen == take) takeListedPatient(row);
    else if (chosen == close) closePatientList();
}

void TMDIChild::keyPressEvent(QKeyEvent* e)
{
    // Escape that no field kept for itself: the list of matching patients closes first, then the sheet, through its
    // question about changes not saved.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        if (CommonPanel->isVisible()) closePatientList();
        else BitBtn5Click();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TMDIChild::focusMissingText(const QString& column)
{
    for (const Binding& b : bindings_) {
        QWidget* w = b.widget;
        if (b.column != column || !w->isVisible() || !w->isEnabled()) continue;
        w->setFocus(Qt::OtherFocusReason);
        // Into sight when the sheet is scrolled away from it.
        for (QWidget* p = w->parentWidget(); p && p != this; p = p->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(p)) {
                area->ensureWidgetVisible(w);
                break;
            }
        return;
    }
}

}  // namespace quorvel
