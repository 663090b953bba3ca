// Under a window manager, a box that a worker's callback raises while the doctor works in a window of the program
// comes up on top of that window, belongs to it and takes the keyboard, with its whole title in sight: messages,
// questions, offers and progress windows alike. A box comes up above the windows that keep themselves above
// whichever window it belongs to, and a report's findings board stays above the window that ran it. A box or window
// that grows (a very long text, a progress bar shown) keeps inside the screen.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <thread>

#include "app/DeskProgram.h"
#include "app/WindowManager.h"
#include "online/SystemFunctions.h"
#include "platform/office/DesktopOpen.h"
#include "platform/db/CallWatch.h"
#include "platform/ui/Progress.h"
#include "shell/Password.h"
#include "shell/BordMessage.h"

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
    // The program's owner: the window the keyboard goes back to. (For the window manager a box is the program's, so
    // that no window of it that keeps itself above covers the box.)
    s.belongs = box->parentWidget() && box->parentWidget()->window() == window;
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

namespace {

// Looks at each box of the program as it comes up, against window, and answers it as a doctor who only closes it
// would ("Затвори", else its one button).
class BoxWatch {
public:
    explicit BoxWatch(QWidget* window)
    {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this, window] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box == looking_) return;
            looking_ = box;  // the look turns the event loop: this box is looked at once
            seen.push_back(look(box, window));
            QAbstractButton* close = box->buttons().value(0);
            for (QAbstractButton* button : box->buttons())
                if (box->buttonRole(button) == QMessageBox::RejectRole) close = button;
            if (close) close->click();
        });
        timer_.start();
    }

    std::vector<Seen> seen;

private:
    QTimer timer_;
    QPointer<QMessageBox> looking_;
};

// A register's export shows its findings board ("Начало на експорта!") above the register window, which keeps
// itself above; a workbook that no program of the computer opens is then told in a box, and once the box is answered
// the keyboard goes back to the register window: the board stays above it, in sight.
TEST(WindowManager, TheFindingsBoardOfARegisterExportStaysAboveTheRegisterWindow)
{
    if (!test::wm::expected()) GTEST_SKIP() << "runs only under the window manager (tests/app/under-openbox.sh)";
    ASSERT_TRUE(test::wm::running());
    test::DeskProgram desk(test::DeskProgram::Practice::GeneralPractitioner);
    ASSERT_NE(desk.main, nullptr);
    ui::setMessageSink(nullptr);
    office::setDesktopOpener([](const QString&) { return false; });
    const struct {
        const char* menu;  // "Отчети за ОПЛ" / "Диспансерен регистър", "Регистър Профилактични прегледи ..."
        const char* window;
        const char* button;  // "Експорт ОПЛ", "Експорт"
    } cases[] = {{"N69", "RegDispans", "BitBtn6"}, {"N181", "RegProfilakt", "BitBtn3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        ASSERT_TRUE(mainmenu::run(QString::fromLatin1(c.menu)));
        QWidget* registerWindow = mainmenu::findWindow(QString::fromLatin1(c.window));
        ASSERT_NE(registerWindow, nullptr);
        ASSERT_TRUE(test::wm::settle(registerWindow));
        registerWindow->activateWindow();
        test::waitUntil([registerWindow] { return QApplication::activeWindow() == registerWindow; });
        BoxWatch watch(registerWindow);
        auto* exportButton = registerWindow->findChild<QPushButton*>(QString::fromLatin1(c.button));
        ASSERT_NE(exportButton, nullptr);
        exportButton->click();
        TBordMessage* board = TBordMessage::shared();
        ASSERT_NE(board, nullptr);
        ASSERT_TRUE(board->isVisible());
        EXPECT_EQ(board->lines().value(0), kBoardStartLine);
        ASSERT_EQ(watch.seen.size(), 1u) << "no box told of the workbook";
        EXPECT_TRUE(watch.seen[0].above) << watch.seen[0].stacking.toStdString();
        // The keyboard back with the register window, as after the box.
        EXPECT_TRUE(test::waitUntil([registerWindow] { return test::wm::active() == registerWindow->winId(); }));
        test::wm::settle(board);
        const Seen seen = look(board, registerWindow);
        EXPECT_TRUE(seen.above) << seen.stacking.toStdString();
        board->close();
        registerWindow->close();
    }
    office::setDesktopOpener({});
}

// "Нов пациент" keeps itself above the other windows while the doctor fills it in. A box the program raises then comes
// up above it whichever window the box belongs to: the outcome of the main window's background work, a question of
// it, the progress of its long work (as the archive shows it).
TEST(WindowManager, ABoxComesUpAboveTheNewPatientCardWhicheverWindowItBelongsTo)
{
    if (!test::wm::expected()) GTEST_SKIP() << "runs only under the window manager (tests/app/under-openbox.sh)";
    ASSERT_TRUE(test::wm::running());
    test::DeskProgram desk(test::DeskProgram::Practice::GeneralPractitioner);
    ASSERT_NE(desk.main, nullptr);
    ui::setMessageSink(nullptr);
    const struct {
        const char* what;
        std::function<void(const std::function<bool()>& lookedAt)> raise;
    } cases[] = {
        {"message", [](auto&) { ui::showMessage(QStringLiteral("Внимание!"), QStringLiteral("Обработката приключи!")); }},
        {"question", [](auto&) { ui::ask(QStringLiteral("Внимание!"), QStringLiteral("Желаете ли да продължите?")); }},
        {"progress window",
         [](const std::function<bool()>& lookedAt) {
             ui::ProgressWindow progress(QStringLiteral("Архив"), QStringLiteral("Архивиране"), true);
             test::waitUntil(lookedAt);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(mainmenu::run(QStringLiteral("N5")));
        QWidget* card = FormRegistry::instance().get<QWidget>(QStringLiteral("PatientForm"));
        ASSERT_NE(card, nullptr);
        ASSERT_TRUE(test::wm::settle(card));
        ASSERT_TRUE(test::waitUntil([card] { return test::wm::active() == card->winId(); })) << "the card is not active";
        Seen seen;
        QTimer watch;
        watch.setInterval(50);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* box = openBox(card);
            if (!box || seen.found) return;
            seen = look(box, card);
            seen.belongs = box->parentWidget() && box->parentWidget()->window() == desk.main;
            if (auto* m = qobject_cast<QMessageBox*>(box)) m->buttons().value(0)->click();
        });
        watch.start();
        {
            const ui::MessageOwner belongs(desk.main);
            c.raise([&seen] { return seen.found; });
        }
        watch.stop();
        ASSERT_TRUE(seen.found) << "no box came up";
        EXPECT_TRUE(seen.above) << seen.stacking.toStdString();
        EXPECT_TRUE(seen.active) << "the box does not hold the keyboard";
        EXPECT_TRUE(seen.belongs) << "the box does not belong to the main window: " << seen.stacking.toStdString();
        card->hide();
    }
}

}  // namespace

namespace {

// The upgrade of an older database at the log-in shows its progress on the log-in window, and the doctor may click
// that window while the work goes on (the window's thread waiting for the database, so that only the window manager
// decides what comes up): the progress stays above it.
TEST(WindowManager, TheProgressOfTheLogInsWorkStaysAboveTheLogInWindowWhenItIsClicked)
{
    if (!test::wm::expected()) GTEST_SKIP() << "runs only under the window manager (tests/app/under-openbox.sh)";
    ASSERT_TRUE(test::wm::running());
    test::DeskProgram desk(test::DeskProgram::Practice::GeneralPractitioner);
    ASSERT_NE(desk.main, nullptr);
    ui::setMessageSink(nullptr);
    auto* login = FormRegistry::instance().get<TPassword>(QStringLiteral("Password"));
    ASSERT_NE(login, nullptr);
    login->show();
    ASSERT_TRUE(test::wm::settle(login));
    login->activateWindow();
    ASSERT_TRUE(test::waitUntil([login] { return QApplication::activeWindow() == login; })) << "the log-in is not active";

    ui::ProgressWindow progress(QStringLiteral("Обновяване на базата данни"),
                                QStringLiteral("Имената на пациентите се подготвят за търсене. Това става еднократно."), false);
    QWidget* window = progress.dialog();
    ASSERT_TRUE(test::wm::settle(window));
    const auto above = [&] {
        const std::vector<WId> order = test::wm::stacking();
        const auto at = [&order](WId w) { return std::find(order.cbegin(), order.cend(), w) - order.cbegin(); };
        return at(login->winId()) < at(window->winId()) && at(window->winId()) < qsizetype(order.size());
    };
    ASSERT_TRUE(above()) << "the progress did not come up above the log-in window";

    // A click on the log-in window where the progress does not cover it (its title bar, or a corner), while the
    // window's thread waits for a call: the window manager raises what was clicked at once. The progress must stay
    // above it however long it takes the window manager.
    const QRect frame = test::wm::frameOf(login), over = test::wm::frameOf(window);
    QPoint middle;
    for (const QPoint& p : {QPoint(frame.center().x(), frame.top() + 8), QPoint(frame.left() + 8, frame.top() + 8),
                            QPoint(frame.right() - 8, frame.top() + 8), QPoint(frame.left() + 8, frame.bottom() - 8),
                            QPoint(frame.right() - 8, frame.bottom() - 8)})
        if (middle.isNull() && !over.contains(p)) middle = p;
    ASSERT_FALSE(middle.isNull()) << "the progress covers the whole log-in window";
    const auto click = [&middle] {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LD_PRELOAD"));  // the test programs' own library is not xdotool's
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(middle.x()),
                                            QString::number(middle.y()), QStringLiteral("click"), QStringLiteral("1")});
        return p.waitForFinished(test::kSlowMachineMs) && p.exitCode() == 0;
    };
    // The window manager's answer to a click, looked at for two seconds: it is a question of what it does, not of
    // how soon.
    const auto staysAbove = [&above] {
        bool stayed = true;
        for (int waited = 0; stayed && waited < 2000; waited += 20) {
            stayed = above();
            QThread::msleep(20);
        }
        return stayed;
    };
    bool clicked = false, stayed = false;
    db::runAsCall([&] {
        clicked = click();
        stayed = clicked && staysAbove();
    });
    ASSERT_TRUE(clicked) << "xdotool failed";
    EXPECT_TRUE(stayed) << "a click on the log-in window during a call put it above the progress";
    // The same between two calls, the window's thread handling the click itself.
    ASSERT_TRUE(click()) << "xdotool failed";
    test::wm::wait(2000);
    EXPECT_TRUE(above()) << "a click on the log-in window put it above the progress";
    login->hide();
}

}  // namespace
