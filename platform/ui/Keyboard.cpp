#include "platform/ui/Keyboard.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>

namespace quorvel::ui {

namespace {

bool reachable(const QWidget* w) { return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus); }

// The sub-window of a workspace that holds w, if any.
QMdiSubWindow* subWindowOf(QWidget* w)
{
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(p)) return sub;
        if (p->isWindow()) break;
    }
    return nullptr;
}

void focusFirstField(QWidget* window)
{
    QWidget* focused = window->focusWidget();
    if (focused && focused->isVisible() && focused->isEnabled()) return;
    if (QWidget* first = firstField(window)) first->setFocus(Qt::TabFocusReason);
}

// Return and Enter in every window (see the header).
class ReturnPresses : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress || !o->isWidgetType()) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) return false;
        if (k->modifiers() & ~Qt::KeypadModifier) return false;
        auto* w = static_cast<QWidget*>(o);
        // A dialog presses its buttons and its default button itself.
        if (qobject_cast<QDialog*>(w->window())) return false;
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            if (!button->hasFocus() || !button->isEnabled()) return false;
            button->click();
            return true;
        }
        // The key reaches the window itself only when the box that had it left it alone (a one-line box does; a
        // text of several lines takes it for a new line, an open list for its choice).
        if (!w->isWindow() || qobject_cast<QMainWindow*>(w)) return false;
        QWidget* from = QApplication::focusWidget();
        if (!from || from->window() != w || !oneLineBox(from)) return false;
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->isDefault() && b->window() == w && b->isVisible() && b->isEnabled()) {
                b->click();
                return true;
            }
        return false;
    }

private:
    static bool oneLineBox(const QWidget* w)
    {
        return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
               qobject_cast<const QComboBox*>(w);
    }
};

}  // namespace

bool takesInput(const QWidget* w)
{
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return !e->isReadOnly();
    if (auto* e = qobject_cast<const QAbstractSpinBox*>(w)) return !e->isReadOnly();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) return !e->isReadOnly();
    if (auto* e = qobject_cast<const QTextEdit*>(w)) return !e->isReadOnly();
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w);
}

QWidget* firstField(QWidget* window)
{
    if (!window) return nullptr;
    QWidget* firstReachable = nullptr;
    // The Tab order is a ring through the window's widgets; a widget that hands its focus to another (a choice box
    // to its text part) is not a stop of its own.
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (!window->isAncestorOf(w) || w->focusProxy() || !reachable(w)) continue;
        if (takesInput(w)) return w;
        if (!firstReachable) firstReachable = w;
    }
    return firstReachable;
}

void takeKeyboard(QWidget* window)
{
    if (!window) return;
    if (QMdiSubWindow* sub = subWindowOf(window)) {
        if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
        focusFirstField(sub->widget() ? sub->widget() : sub);
        return;
    }
    window = window->window();
    // Once shown: a window manager may map a new window without the keyboard (openbox does so with a tool window)
    // and hands it over only when the program asks for it.
    QTimer::singleShot(0, window, [w = QPointer<QWidget>(window)] {
        if (!w || !w->isVisible()) return;
        w->raise();
        w->activateWindow();
        focusFirstField(w);
    });
}

void tabInOrder(const std::vector<QWidget*>& widgets)
{
    QWidget* previous = nullptr;
    for (QWidget* w : widgets) {
        if (!w) continue;
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

void pressButtonsByReturn(QApplication& app)
{
    static QPointer<ReturnPresses> filter;
    if (filter) return;
    filter = new ReturnPresses(&app);
    app.installEventFilter(filter);
}

void reachMenusByKeyboard(QMainWindow& main)
{
    // Alt alone is the style's (the menu bar takes the keyboard on its first menu when Alt is let go); F10 opens the
    // first menu that can be opened.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), &main);
    f10->setObjectName(QStringLiteral("MenuKey"));
    QObject::connect(f10, &QShortcut::activated, &main, [m = &main] {
        QMenuBar* bar = m->menuBar();
        for (QAction* a : bar->actions())
            if (a->isVisible() && a->isEnabled() && a->menu()) {
                bar->setActiveAction(a);
                // On its first command, as a menu opened by its letter: Return chooses it, the arrows go on.
                for (QAction* item : a->menu()->actions())
                    if (item->isVisible() && item->isEnabled() && !item->isSeparator()) {
                        a->menu()->setActiveAction(item);
                        break;
                    }
                return;
            }
    });
}

}  // namespace quorvel::ui
