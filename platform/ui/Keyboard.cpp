#include "platform/ui/Keyboard.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QElapsedTimer>
#include <QFocusEvent>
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
#include <QScrollArea>
#include <QShortcut>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <utility>
#include <vector>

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

// How long what is typed goes to a window the user asked for while the window manager has yet to make it active. It
// ends as soon as the window is active (a moment, normally); the bound is for a window manager that never makes it so.
constexpr int kCarryOverMs = 10000;

// A window of the program's own kind: a window, a dialog or a tool window (no menu, list of a choice box, tip or
// splash).
bool ownWindow(const QWidget* w)
{
    if (!w->isWindow()) return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
}

bool takesKeyboardWhenShown(const QWidget* w)
{
    return ownWindow(w) && !qobject_cast<const QMainWindow*>(w) && !w->testAttribute(Qt::WA_ShowWithoutActivating) &&
           !(w->windowFlags() & Qt::WindowDoesNotAcceptFocus);
}

// Raises window and makes it active once shown, with its first field taking the cursor (see takeKeyboard).
void activateOnceShown(QWidget* window)
{
    // Once shown: a window manager may map a new window without the keyboard (openbox does so with a tool window)
    // and hands it over only when the program asks for it.
    QTimer::singleShot(0, window, [w = QPointer<QWidget>(window)] {
        if (!w || !w->isVisible()) return;
        w->raise();
        w->activateWindow();
        focusFirstField(w);
    });
}

// The keyboard and the program's windows (see keyboardFollowsWindows and takeKeyboard).
class WindowsKeyboard : public QObject {
public:
    using QObject::QObject;

    void carryTo(QWidget* window)
    {
        carryTo_ = window;
        carrySince_.start();
        asked_ = window;
    }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Show:
            if (!e->spontaneous() && o->isWidgetType()) shown(static_cast<QWidget*>(o));
            return false;
        case QEvent::Hide:
            if (!e->spontaneous() && o->isWidgetType()) {
                auto* w = static_cast<QWidget*>(o);
                if (w->windowType() == Qt::Popup) popupClosed();
                else hidden(w);
            }
            return false;
        case QEvent::WindowActivate:
            if (o == asked_) asked_ = nullptr;
            if (o->isWidgetType()) noteActive(static_cast<QWidget*>(o));
            return false;
        case QEvent::MouseButtonPress:
            // A click says where the user goes on.
            if (e->spontaneous()) {
                carryTo_ = asked_ = nullptr;
                QObject::disconnect(focusNews_);
            }
            return false;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return carryTo_ && o->isWidgetType() && carryOver(static_cast<QWidget*>(o), static_cast<QKeyEvent*>(e));
        default:
            return false;
        }
    }

private:
    // A window shown and the window that had the keyboard when it was shown.
    struct Opened {
        QPointer<QWidget> window;
        QPointer<QWidget> opener;
    };

    Opened& entry(QWidget* w)
    {
        std::erase_if(opened_, [](const Opened& o) { return o.window.isNull(); });
        for (Opened& o : opened_)
            if (o.window == w) return o;
        opened_.push_back({w, nullptr});
        return opened_.back();
    }

    // A window that can take the keyboard back: shown and enabled.
    static bool canTakeKeyboard(const QWidget* w) { return w && w->isVisible() && w->isEnabled(); }

    void noteActive(QWidget* w)
    {
        if (!ownWindow(w)) return;
        std::erase_if(history_, [w](const QPointer<QWidget>& h) { return h.isNull() || h == w; });
        history_.push_back(w);
    }

    // The window that had the keyboard last before w, of those that can take it back.
    QWidget* lastActiveBesides(const QWidget* w) const
    {
        for (auto it = history_.rbegin(); it != history_.rend(); ++it)
            if (*it != w && canTakeKeyboard(*it)) return *it;
        return nullptr;
    }

    // Where the keyboard goes once w closes: the window that had it when w opened; where that one has gone too, the
    // one that had it before that, and so on; else the window used last.
    QWidget* successor(QWidget* w)
    {
        QWidget* opener = entry(w).opener;
        for (int hops = 0; opener && hops < 16; ++hops) {
            if (opener != w && canTakeKeyboard(opener)) return opener;
            opener = entry(opener).opener;
        }
        return lastActiveBesides(w);
    }

    void shown(QWidget* w)
    {
        if (!ownWindow(w)) return;
        Opened& o = entry(w);
        // The active window, unless Qt still counts as active one that has gone (the window server's word on it not
        // read yet) or one that takes no keys: then the window that had the keyboard before it.
        QWidget* active = QApplication::activeWindow();
        if (active == w || !canTakeKeyboard(active)) active = lastActiveBesides(w);
        o.opener = active;
        if (takesKeyboardWhenShown(w)) {
            asked_ = w;
            // A give-back still waiting for the window server's word is moot: this window takes the keyboard itself.
            QObject::disconnect(focusNews_);
            if (QApplication::activePopupWidget()) shownUnderMenu_ = w;
            activateOnceShown(w);
        }
    }

    void hidden(QWidget* w)
    {
        if (!ownWindow(w)) return;
        if (carryTo_ == w) carryTo_ = nullptr;
        if (asked_ == w) asked_ = nullptr;
        // Closed, it forgets the field it had: shown again, it starts in its first field (or in one the code showing
        // it gives the keyboard to). A window hidden only to be shown at once (new window flags) keeps its field.
        QTimer::singleShot(0, w, [w] {
            if (QWidget* f = w->isVisible() ? nullptr : w->focusWidget()) f->clearFocus();
        });
        // Only a window that had the keyboard gives it back: one closed while the user works elsewhere leaves it there.
        QWidget* active = QApplication::activeWindow();
        if (active && active != w) return;
        // Nothing of the program active: the user is in another program, which keeps the keyboard.
        if (!active && QGuiApplication::applicationState() != Qt::ApplicationActive) return;
        const QPointer<QWidget> to = successor(w);
        if (!to) return;
        QTimer::singleShot(0, to, [this, to] { giveBack(to); });
    }

    // A menu that closes: while it was open, a window shown meanwhile could not take the keyboard (the menu held it),
    // and Qt took no word of the window server on which window is active (the one a window manager chose when another
    // closed). Once the last menu is gone the window shown meanwhile asks again, else the window server's focus
    // decides; without it the keys would reach a window the user no longer sees active.
    void popupClosed()
    {
        QTimer::singleShot(0, this, [this] {
            if (QApplication::activePopupWidget()) return;
            // A window shown while the menu held the keyboard asked the window manager in vain (Qt may count it as
            // active all the same): it asks again.
            if (const QPointer<QWidget> w = std::exchange(shownUnderMenu_, nullptr); w && w->isVisible()) {
                w->raise();
                w->activateWindow();
                // Where the window server has given it the keyboard already, Qt is told so.
                if (QGuiApplication::focusWindow() == w->windowHandle() && QApplication::activeWindow() != w)
                    QApplication::setActiveWindow(w);
                focusFirstField(w);
                return;
            }
            QWindow* focus = QGuiApplication::focusWindow();
            if (!focus) return;
            for (QWidget* t : QApplication::topLevelWidgets()) {
                if (t->windowHandle() != focus || !ownWindow(t) || !t->isVisible()) continue;
                if (QApplication::activeWindow() != t) QApplication::setActiveWindow(t);
                // (The main window decides where its keyboard goes itself: a first field of its own may be a tick box.)
                if (!qobject_cast<QMainWindow*>(t)) focusFirstField(t);
                return;
            }
        });
    }

    // Gives opener the keyboard back, unless it has it already, a window shown meanwhile takes it or a box keeps it.
    void giveBack(const QPointer<QWidget>& opener)
    {
        QObject::disconnect(focusNews_);
        if (!opener || !opener->isVisible() || QApplication::activeWindow() == opener) return;
        // A window shown meanwhile (or just before, not active yet) takes the keyboard itself; a box that came up
        // meanwhile keeps it and gives it back once answered.
        if (asked_ && asked_->isVisible()) return;
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != opener) return;
        // The window server's last word on the closed window may come after its close (the end of the window
        // manager's hold on the keyboard for Alt+F4): Qt then still counts the closed window as the one with the
        // keyboard, and a request for its opener (its window, to Qt) is taken as done and never made. The window
        // manager's word on where the keyboard went next settles it: the opener, or another window and the request.
        if (QWindow* stale = QGuiApplication::focusWindow(); stale && !stale->isVisible()) {
            focusNews_ = connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this, opener] { giveBack(opener); },
                                 Qt::QueuedConnection);
            return;
        }
        opener->raise();
        opener->activateWindow();
    }

    bool carryOver(QWidget* receiver, QKeyEvent* k)
    {
        QWidget* to = carryTo_;
        if (!to->isVisible() || QApplication::activeWindow() == to || carrySince_.elapsed() > kCarryOverMs ||
            QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
            carryTo_ = nullptr;
            return false;
        }
        if (receiver->window() == to) return false;
        // The window's own shortcuts stay still: the key is the new window's.
        if (k->type() == QEvent::ShortcutOverride) {
            k->accept();
            return true;
        }
        if (!to->focusWidget()) focusFirstField(to);
        QWidget* target = to->focusWidget() ? to->focusWidget() : to;
        QKeyEvent copy(k->type(), k->key(), k->modifiers(), k->nativeScanCode(), k->nativeVirtualKey(),
                       k->nativeModifiers(), k->text(), k->isAutoRepeat(), k->count());
        QCoreApplication::sendEvent(target, &copy);
        return true;
    }

public:
    // Whether a window shown or asked for has yet to be made active.
    bool waitingForWindow() const { return asked_ && asked_->isVisible(); }

private:
    std::vector<Opened> opened_;
    std::vector<QPointer<QWidget>> history_;  // the program's windows in the order they last were active, latest last
    QPointer<QWidget> asked_;  // the window last given the keyboard, until it is active
    QPointer<QWidget> shownUnderMenu_;  // a window that asked for the keyboard while a menu held it
    QPointer<QWidget> carryTo_;
    QElapsedTimer carrySince_;
    QMetaObject::Connection focusNews_;  // a keyboard given back once the window server says where it went
};

QPointer<WindowsKeyboard>& windowsKeyboard()
{
    static QPointer<WindowsKeyboard> filter;
    return filter;
}

// The table, list or tree that w is or is inside of (a cell's editor is), if any; one in a popup (a choice box's
// list) is left to its popup.
QAbstractItemView* viewHolding(QWidget* w)
{
    for (QWidget* p = w; p && !p->isWindow(); p = p->parentWidget())
        if (auto* view = qobject_cast<QAbstractItemView*>(p))
            return view->window()->windowType() == Qt::Popup ? nullptr : view;
    return nullptr;
}

// A text of several lines that Tab leaves (a browser's Tab goes through its links first, and leaves after the last).
bool multiLineText(const QWidget* w)
{
    return qobject_cast<const QPlainTextEdit*>(w) ||
           (qobject_cast<const QTextEdit*>(w) && !qobject_cast<const QTextBrowser*>(w));
}

// Tab and its kin on tables, texts of several lines and date boxes (see tabFollowsTheScreen).
class TabStops : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::FocusIn && o->isWidgetType()) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) bringIntoSight(static_cast<QWidget*>(o));
            return false;
        }
        if (e->type() != QEvent::KeyPress || !o->isWidgetType() || moving_) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() != Qt::Key_Tab && k->key() != Qt::Key_Backtab) return false;
        const Qt::KeyboardModifiers others = k->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (others != Qt::NoModifier && others != Qt::ControlModifier) return false;
        const bool forward = k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier);
        auto* w = static_cast<QWidget*>(o);
        QWidget* stop = viewHolding(w);
        if (!stop && multiLineText(w)) stop = w;
        if (!stop && others == Qt::NoModifier) stop = qobject_cast<QDateTimeEdit*>(w);
        if (!stop) return false;
        moveOn(stop, forward);
        return true;
    }

private:
    // A field reached by Tab is scrolled into sight in each scrolling area that holds it. Qt's area does so for Tab
    // within it, not for Tab that comes in from outside (from a window's buttons below its scrolled content).
    static void bringIntoSight(QWidget* w)
    {
        for (QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(p); area && area->widget() && area->widget()->isAncestorOf(w))
                area->ensureWidgetVisible(w);
    }

    // From stop to the window's next or previous stop, as Tab goes from one box to the next. Whatever inside the stop
    // has the keyboard (a cell's editor) gives it to the stop first, which takes what was typed there.
    void moveOn(QWidget* stop, bool forward)
    {
        if (!stop->hasFocus()) stop->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        QWidget* holder = stop->parentWidget();
        if (!holder) return;
        // The stop's holder moves the keyboard on from the stop as Qt's Tab does between any two widgets, past
        // the stop's cells and sections.
        QKeyEvent tab(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        moving_ = true;
        QCoreApplication::sendEvent(holder, &tab);
        moving_ = false;
    }

    bool moving_ = false;
};

// Return on a row of a view (see openRowsByReturn).
class RowOpener : public QObject {
public:
    RowOpener(QAbstractItemView* view, OpensBy by) : QObject(view), view_(view), by_(by) { view->installEventFilter(this); }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o != view_ || e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) || (k->modifiers() & ~Qt::KeypadModifier)) return false;
        // A cell typed into takes Return for itself (its editor passes the key on to the view once it is done).
        const QModelIndex at = view_->currentIndex();
        if (!at.isValid() || QApplication::focusWidget() != view_) return false;
        if (by_ == OpensBy::Click) Q_EMIT view_->clicked(at);
        else Q_EMIT view_->doubleClicked(at);
        return true;
    }

private:
    QAbstractItemView* view_;
    OpensBy by_;
};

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

// Opens the first menu of main that can be opened, on its first command, as a menu opened by its letter: Return
// chooses it, the arrows go on.
void openFirstMenu(QMainWindow& main)
{
    QMenuBar* bar = main.menuBar();
    for (QAction* a : bar->actions())
        if (a->isVisible() && a->isEnabled() && a->menu()) {
            bar->setActiveAction(a);
            for (QAction* item : a->menu()->actions())
                if (item->isVisible() && item->isEnabled() && !item->isSeparator()) {
                    a->menu()->setActiveAction(item);
                    break;
                }
            return;
        }
}

// Alt pressed and let go alone in a window of the program other than the main window opens the main window's first
// menu (see reachMenusByKeyboard). Any other key, click or change of window between the two leaves it.
class AltOpensMenus : public QObject {
public:
    explicit AltOpensMenus(QMainWindow& main) : QObject(&main), main_(&main) { qApp->installEventFilter(this); }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->isAutoRepeat() && pending_) return false;  // Alt held down
            // (Qt counts the Alt key's own press in or out of its modifiers as the window system reports it.)
            const bool altAlone =
                k->key() == Qt::Key_Alt && (k->modifiers() & ~(Qt::AltModifier | Qt::KeypadModifier)) == Qt::NoModifier;
            pending_ = altAlone && o->isWidgetType() && elsewhere(static_cast<QWidget*>(o));
            return false;
        }
        case QEvent::KeyRelease: {
            auto* k = static_cast<QKeyEvent*>(e);
            if (!pending_ || k->key() != Qt::Key_Alt || k->isAutoRepeat()) return false;
            pending_ = false;
            if (main_ && o->isWidgetType() && elsewhere(static_cast<QWidget*>(o))) openFirstMenu(*main_);
            return false;
        }
        case QEvent::MouseButtonPress:
        case QEvent::WindowDeactivate:
        case QEvent::FocusOut:
            pending_ = false;
            return false;
        default:
            return false;
        }
    }

private:
    // A window of the program's own, not the main window (its menu bar answers Alt there), with no box or menu open.
    bool elsewhere(const QWidget* w) const
    {
        const QWidget* window = w->window();
        return main_ && main_->isVisible() && window != main_ && window->windowType() != Qt::Popup &&
               !QApplication::activePopupWidget() && !QApplication::activeModalWidget();
    }

    QPointer<QMainWindow> main_;
    bool pending_ = false;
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
        // The workspace's window has the keyboard only while its main window has it (a tool window over it may).
        if (QWidget* main = sub->window(); QApplication::activeWindow() != main && !QApplication::activeModalWidget())
            main->activateWindow();
        return;
    }
    window = window->window();
    if (WindowsKeyboard* filter = windowsKeyboard()) filter->carryTo(window);
    activateOnceShown(window);
}

void keyboardFollowsWindows(QApplication& app)
{
    QPointer<WindowsKeyboard>& filter = windowsKeyboard();
    if (filter) return;
    filter = new WindowsKeyboard(&app);
    app.installEventFilter(filter);
}

void tabFollowsTheScreen(QApplication& app)
{
    static QPointer<TabStops> filter;
    if (filter) return;
    filter = new TabStops(&app);
    app.installEventFilter(filter);
}

void openRowsByReturn(QAbstractItemView* view, OpensBy by)
{
    if (view) new RowOpener(view, by);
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

bool windowTakingKeyboard()
{
    WindowsKeyboard* filter = windowsKeyboard();
    return filter && filter->waitingForWindow();
}

void keyboardToMenuBar(QMainWindow& main)
{
    QMenuBar* bar = main.menuBar();
    if (!bar || !bar->isVisible() || !bar->isEnabled() || QApplication::activeWindow() != &main) return;
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget() || (bar->hasFocus() && bar->activeAction()))
        return;
    // As Alt pressed and let go alone, which the bar watches for on its window and then on the application. (The Alt
    // key's own state is counted as the window system reports it: out of the press, in the release.) The bar toggles
    // its keyboard mode so: one left on while the window was away is put right by a second toggle.
    const auto altAlone = [&main] {
        QKeyEvent press(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::NoModifier);
        QCoreApplication::sendEvent(&main, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
        QCoreApplication::sendEvent(&main, &release);
    };
    altAlone();
    if (!bar->hasFocus() || !bar->activeAction()) altAlone();
}

void reachMenusByKeyboard(QMainWindow& main)
{
    // Alt alone is the style's in the main window (the menu bar takes the keyboard on its first menu when Alt is let
    // go), and opens the first menu in the program's other windows; F10 opens the first menu that can be opened, in
    // any of them (a box waiting for its answer keeps it).
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), &main);
    f10->setObjectName(QStringLiteral("MenuKey"));
    f10->setContext(Qt::ApplicationShortcut);
    QObject::connect(f10, &QShortcut::activated, &main, [m = &main] { openFirstMenu(*m); });
    new AltOpensMenus(main);
}

}  // namespace quorvel::ui
