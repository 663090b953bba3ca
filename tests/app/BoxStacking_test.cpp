// Under a window manager, a box that a worker's callback raises while the doctor works in a window of the program
// comes up on top of that window, belongs to it and takes the keyboard, with its whole title in sight: messages,
// questions, offers and progress windows alike.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <thread>

#include "app/DeskProgram.h"
#include "app/WindowManager.h"
#include "platform/ui/Progress.h"

using namespace quorvel;

namespace {

struct Seen {
    bool found = false;
    bool framed = false;
    bool above = false;
    bool active = false;
    bool belongs = false;
    bool titleWhole = false;
    QString stacking;
};

// Where the window manager put box against window.
Seen look(QWidget* box, QWidget* window)
{
    Seen s;
    s.found = true;
    s.framed = test::wm::settle(box);
    const std::vector<WId> order = test::wm::stacking();
    const auto at = [&order](QWidget* w) { return std::find(order.cbegin(), order.cend(), w->winId()) - order.cbegin(); };
    s.above = at(box) < qsizetype(order.size()) && at(window) < at(box);
    s.active = test::wm::active() == box->winId();
    s.belongs = test::wm::transientFor(box) == window->winId();
    // The title as the window manager draws it, bold, beside the box's icon and buttons.
    QFont bold = box->font();
    bold.setBold(true);
    s.titleWhole = QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + 80 <= test::wm::frameOf(box).width();
    s.stacking = QStringLiteral("box at %1, window at %2 of %3").arg(at(box)).arg(at(window)).arg(order.size());
    s.stacking += QStringLiteral("; it belongs to %1 (%2), the window is %3")
                      .arg(test::wm::transientFor(box), 0, 16)
                      .arg(box->parentWidget() ? box->parentWidget()->window()->objectName() : QStringLiteral("none"))
                      .arg(window->winId(), 0, 16);
    return s;
}

// A box of the program that is open now (not window itself).
QWidget* openBox(QWidget* window)
{
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window) return modal;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (qobject_cast<QMessageBox*>(w) || qobject_cast<QProgressDialog*>(w))) return w;
    return nullptr;
}

TEST(WindowManager, ABoxRaisedFromAWorkersCallbackComesUpAboveTheActiveWindow)
{
    if (!test::wm::expected()) GTEST_SKIP() << "runs only under the window manager (tests/app/under-openbox.sh)";
    ASSERT_TRUE(test::wm::running());
    test::DeskProgram desk(test::DeskProgram::Practice::GeneralPractitioner);
    ASSERT_NE(desk.main, nullptr);
    ui::setMessageSink(nullptr);  // the real boxes, not the recorder

    struct Case {
        const char* what;
        std::function<void()> raise;  // runs on the window's thread, from the worker's callback
    } cases[] = {
        {"message", [] { ui::showMessage(QStringLiteral("Внимание!"), QStringLiteral("Отказано.")); }},
        {"question", [] { ui::ask(QStringLiteral("Внимание!"), QStringLiteral("Желаете ли да продължите?")); }},
        {"offer", [] { ui::offer(QStringLiteral("Внимание!"), QStringLiteral("Файлът е записан."), QStringLiteral("Отвори папката")); }},
        {"progress window",
         [] {
             ui::ProgressWindow progress(QStringLiteral("Актуализация"), QStringLiteral("Моля, изчакайте"), true);
             test::wm::wait(1500);  // the work goes on while the checks look at the window
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A window of the program that stays on top, as the update window does, where the doctor has just clicked.
        QWidget window(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
        window.setWindowTitle(QStringLiteral("Актуализации"));
        window.resize(700, 500);
        window.show();
        ASSERT_TRUE(test::wm::settle(&window));
        window.activateWindow();
        // Active for the window manager and for the program, as after the doctor's click.
        const auto active = [&window] {
            return test::wm::active() == window.winId() && QApplication::activeWindow() == &window;
        };
        test::waitUntil(active);
        ASSERT_TRUE(active()) << "the window did not become active";

        Seen seen;
        bool first = true;  // the box that the doctor's press brings up first is only answered
        QTimer watch;
        watch.setInterval(50);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* box = openBox(&window);
            if (!box || seen.found) return;
            if (!first) seen = look(box, &window);
            first = false;
            if (auto* m = qobject_cast<QMessageBox*>(box)) {
                if (QAbstractButton* b = m->escapeButton() ? m->escapeButton() : m->buttons().value(0)) b->click();
            }
        });
        watch.start();
        bool done = false;
        std::thread worker;
        // As the update does: the press asks first, then the window's thread is busy a while (the download), then
        // a worker checks what came and its callback tells the outcome.
        QTimer::singleShot(0, &window, [&] {
            ui::showMessage(QStringLiteral("Внимание!"), QStringLiteral("Изтеглянето ще започне след като натиснете бутона."));
            QThread::msleep(700);
            worker = std::thread([&window, &c, &done] {
                QThread::msleep(300);
                QMetaObject::invokeMethod(&window, [&c, &done] { c.raise(); done = true; }, Qt::QueuedConnection);
            });
        });
        test::waitUntil([&done] { return done; });
        if (worker.joinable()) worker.join();
        watch.stop();
        EXPECT_TRUE(done) << "the box was not closed";
        ASSERT_TRUE(seen.found) << "no box came up";
        EXPECT_TRUE(seen.framed) << "the box was not framed by the window manager";
        EXPECT_TRUE(seen.above) << seen.stacking.toStdString();
        EXPECT_TRUE(seen.active) << "the box does not hold the keyboard";
        EXPECT_TRUE(seen.belongs) << "the box belongs to another window: " << seen.stacking.toStdString();
        EXPECT_TRUE(seen.titleWhole) << "the box is too narrow for its title";
    }
}

}  // namespace
