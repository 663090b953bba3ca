// Under a window manager, a box that a worker's callback raises while the doctor works in a window of the program
// comes up on top of that window, belongs to it and takes the keyboard, with its whole title in sight: messages,
// questions, offers and progress windows alike. A box or window that grows (a very long text, a progress bar shown)
// keeps inside the screen.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <thread>

#include "app/DeskProgram.h"
#include "app/WindowManager.h"
#include "online/SystemFunctions.h"
#include "platform/ui/Progress.h"

using namespace quorvel;

namespace {

struct Seen {
    bool found = false;
    bool framed = false;
    bool above = false;
    bool active = false;
    bool belongs = false;
    ::testing::AssertionResult titleWhole = ::testing::AssertionFailure() << "not looked at";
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
    s.stacking = QStringLiteral("box at %1, window at %2 of %3").arg(at(box)).arg(at(window)).arg(order.size());
    s.stacking += QStringLiteral("; it belongs to %1 (%2), the window is %3")
                      .arg(test::wm::transientFor(box), 0, 16)
                      .arg(box->parentWidget() ? box->parentWidget()->window()->objectName() : QStringLiteral("none"))
                      .arg(window->winId(), 0, 16);
    // Last: the look at the title as the window manager draws it makes the box active.
    s.titleWhole = test::wm::titleWhole(box);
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
        // Runs on the window's thread, from the worker's callback; lookedAt says when the checks have looked at the
        // box it raised (a box the doctor answers ends when answered).
        std::function<void(const std::function<bool()>& lookedAt)> raise;
    } cases[] = {
        {"message", [](auto&) { ui::showMessage(QStringLiteral("Внимание!"), QStringLiteral("Отказано.")); }},
        {"question", [](auto&) { ui::ask(QStringLiteral("Внимание!"), QStringLiteral("Желаете ли да продължите?")); }},
        {"offer",
         [](auto&) {
             ui::offer(QStringLiteral("Внимание!"), QStringLiteral("Файлът е записан."), QStringLiteral("Отвори папката"));
         }},
        {"progress window",
         [](const std::function<bool()>& lookedAt) {
             ui::ProgressWindow progress(QStringLiteral("Актуализация"), QStringLiteral("Моля, изчакайте"), true);
             test::waitUntil(lookedAt);  // the work goes on while the checks look at the window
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
            worker = std::thread([&window, &c, &done, &seen] {
                QThread::msleep(300);
                QMetaObject::invokeMethod(
                    &window, [&c, &done, &seen] { c.raise([&seen] { return seen.found; }); done = true; },
                    Qt::QueuedConnection);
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
        EXPECT_TRUE(seen.titleWhole);
    }
}

}  // namespace

namespace {

// A box with a text of two hundred lines (a list of databases that failed) keeps inside the screen with its button
// in reach, framed by the window manager.
TEST(WindowManager, ABoxWithAVeryLongTextStaysOnTheScreenWithItsButtonInReach)
{
    if (!test::wm::expected()) GTEST_SKIP() << "runs only under the window manager (tests/app/under-openbox.sh)";
    ASSERT_TRUE(test::wm::running());
    test::DeskProgram desk(test::DeskProgram::Practice::GeneralPractitioner);
    ASSERT_NE(desk.main, nullptr);
    ui::setMessageSink(nullptr);
    QStringList lines;
    for (int i = 1; i <= 200; ++i) lines << QStringLiteral("База данни %1: не може да бъде отворена.").arg(i);
    bool seen = false;
    QRect frame, button;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || seen) return;
        seen = true;
        EXPECT_TRUE(test::wm::settle(box));
        frame = test::wm::frameOf(box);
        if (QAbstractButton* ok = box->buttons().value(0)) {
            button = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
            ok->click();
        }
    });
    watch.start();
    ui::showMessage(QStringLiteral("Внимание!"), lines.join(QLatin1Char('\n')));
    ASSERT_TRUE(seen) << "no box came up";
    const QRect screen = desk.main->screen()->geometry();
    EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_TRUE(screen.contains(button)) << button.x() << "," << button.y();
}

}  // namespace

namespace {

// "Системни функции" on a laptop's screen while a download of the corrected database runs: its notice and progress
// bar show, and the window keeps inside the screen below the menu bar with the bar in sight.
TEST(WindowManager, SystemFunctionsKeepTheirProgressBarOnTheScreenWhileAWorkRuns)
{
    if (!test::wm::expected()) GTEST_SKIP() << "runs only under the window manager (tests/app/under-openbox.sh)";
    ASSERT_TRUE(test::wm::running());
    test::DeskProgram desk(test::DeskProgram::Practice::GeneralPractitioner);
    ASSERT_NE(desk.main, nullptr);
    ASSERT_TRUE(mainmenu::run(QStringLiteral("N27")));
    auto* functions = qobject_cast<TSystemFunctions*>(mainmenu::findWindow(QStringLiteral("SystFuncForm")));
    ASSERT_NE(functions, nullptr);
    ASSERT_TRUE(test::wm::settle(functions));
    QRect room = desk.main->screen()->availableGeometry();
    room.setTop(desk.main->menuBar()->mapToGlobal(QPoint(0, desk.main->menuBar()->height())).y());
    // Where the doctor left it: lower and smaller than it opened, inside the room.
    functions->resize(functions->width(), std::max(functions->minimumHeight(), room.height() / 2));
    functions->move(functions->x(), room.top() + room.height() / 3);
    test::wm::settle(functions);
    functions->Label14->show();  // as "Изтегли базата" shows them
    functions->ProgressBar1->show();
    test::wm::settle(functions);
    const QRect frame = test::wm::frameOf(functions);
    EXPECT_TRUE(room.contains(frame)) << frame.y() << " + " << frame.height() << " in a room down to " << room.bottom();
    QProgressBar* bar = functions->ProgressBar1;
    EXPECT_TRUE(room.contains(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size())));
    EXPECT_EQ(bar->visibleRegion().boundingRect().size(), bar->size());
    functions->close();
}

}  // namespace
