// The main program on a practice whose databases lie on a Firebird server the test starts, run as quorveldesk runs
// it in a process of its own: "Изход" while the server is down ends the process within seconds with its one-copy
// lock let go, so that the next start is not refused; "Изход" on a network that fell silent, with two examination
// windows that have searched, closes every connection together and ends once within about 10 s; and the fatal path
// of the shared SQL routine, met while a tool window of the program is being opened, leaves no window and no
// process behind. Each time is the one the program itself took, from the command to its end, on its own clock.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QUdpSocket>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "examination/ExamWindow.h"
#include "examination/PatientSearch.h"
#include "examination/Registration.h"
#include "fixtures/SilentProxy.h"
#include "fixtures/Timing.h"
#include "patients/ControlFiles.h"
#include "patients/Registration.h"
#include "platform/db/CallWatch.h"
#include "platform/db/ConnectionLoss.h"
#include "platform/os/SingleInstance.h"
#include "server/ServerFixture.h"
#include "shell/DataModule1.h"
#include "shell/DataModule2.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/Password.h"
#include "shell/Startup.h"

using namespace quorvel;

namespace {

// The child learns its job and when to do it from these variables and a file (never from its command line).
const char* const kChildJob = "QUORVEL_OUTAGE_CHILD_JOB";  // "exit", "exit-silent", "exit-unsaved" or "fatal"
const char* const kChildTrigger = "QUORVEL_OUTAGE_CHILD_TRIGGER";
const char* const kChildTest = "ServerDeskChild.LoggedInDeskDoesItsJobWhenTold";

QString lockPath() { return os::SingleInstance(QStringLiteral("QuorvelUnicCopy")).lockPath(); }

// The child's own clock (monotonic milliseconds), printed with its lines.
long long childClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class ServerExitTest : public test::ServerTestBase {
protected:
    void SetUp() override
    {
        test::ServerTestBase::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // A practice prepared as the setup program does, then pointed at its databases on the server.
        test::installServiceUnit();
        ASSERT_TRUE(test::announceTo(announcements));
        ASSERT_EQ(test::prepareFirstUse(), QString());
        const Practice p = practice("desk.fdb", 1);
        const QString documents = server().createDatabase("deskdocs.fdb", QStringLiteral("documents"));
        ASSERT_TRUE(ControlFiles::write(ControlFiles::File::Nastr, {p.path}));
        ASSERT_TRUE(ControlFiles::write(ControlFiles::File::AnkNast, {documents}));
    }
    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
        test::ServerTestBase::TearDown();
    }

    void startDesk(const QString& job)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QString::fromLatin1(kChildJob), job);
        env.insert(QString::fromLatin1(kChildTrigger), trigger);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + kChildTest});
        ASSERT_TRUE(program.waitForStarted(test::kSlowMachineMs));
    }
    // Waits for a line of the program's output that begins with tag.
    bool waitForLine(const QByteArray& tag, int ms) { return test::waitForLine(program, output, tag, ms); }
    // Tells the child to do its job and waits for the process to end; false when it never does.
    bool doJobAndWaitForTheEnd()
    {
        test::writeFile(trigger, "go");
        const bool ended = program.waitForFinished(test::kSlowMachineMs);
        output += program.readAll();
        return ended;
    }
    // From the command (the trigger seen) to the end of the program's run, on the child's own clock; -1 when it
    // did not say.
    qint64 childSpanMs() const
    {
        const QRegularExpressionMatch from = QRegularExpression("CHILD-TRIGGER (\\d+)").match(QString::fromUtf8(output));
        const QRegularExpressionMatch to = QRegularExpression("CHILD-END -?\\d+ (\\d+)").match(QString::fromUtf8(output));
        return from.hasMatch() && to.hasMatch() ? to.captured(1).toLongLong() - from.captured(1).toLongLong() : -1;
    }

    QUdpSocket announcements;
    QProcess program;
    QByteArray output;
    QString trigger = home.file("do-it-now");
};

}  // namespace

TEST_F(ServerExitTest, IzhodWithTheServerDownEndsTheProgramAndTheNextStartIsNotRefused)
{
    startDesk(QStringLiteral("exit"));
    ASSERT_TRUE(waitForLine("CHILD-READY", 120000)) << output.toStdString();
    server().kill();

    ASSERT_TRUE(doJobAndWaitForTheEnd()) << "still running after \"Изход\":\n" << output.toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_TRUE(output.contains("CHILD-END 0")) << output.toStdString();
    // Within the data layer's one attempt to attach again.
    EXPECT_GE(childSpanMs(), 0) << output.toStdString();
    EXPECT_LE(childSpanMs(), db::kReattachTryMs + test::kSpanMarginMs) << output.toStdString();
    // Said once, in the program's words, naming the database.
    const QString said = QString::fromUtf8(output);
    EXPECT_EQ(said.count("CHILD-MESSAGE Няма връзка с базата данни"), 1) << said.toStdString();
    EXPECT_TRUE(said.contains("изходът не е отбелязан")) << said.toStdString();
    EXPECT_FALSE(said.contains("Изходът от програмата не може да завърши")) << said.toStdString();
    EXPECT_FALSE(said.contains("Error writing data")) << said.toStdString();

    // The next start is not refused: the one-copy lock is free.
    EXPECT_FALSE(QFile::exists(lockPath()));
    os::SingleInstance next(QStringLiteral("QuorvelUnicCopy"));
    EXPECT_TRUE(next.acquire());
}

// The network falls silent under a logged-in workstation with its main and documents databases and two examination
// windows that have searched (each search thread holds a connection of its own): "Изход" closes every connection
// together, says so once and ends the program within about 10 s, and never crashes (the sanitized build runs this
// too).
TEST_F(ServerExitTest, IzhodOnASilentNetworkClosesEveryConnectionTogetherAndEndsOnceWithinTheBound)
{
    test::SilentProxy proxy(server().port());
    const auto behind = [&](const QString& name) {
        return QStringLiteral("127.0.0.1/%1:%2").arg(proxy.port()).arg(server().dataFile(name));
    };
    ASSERT_TRUE(ControlFiles::write(ControlFiles::File::Nastr, {behind("desk.fdb")}));
    ASSERT_TRUE(ControlFiles::write(ControlFiles::File::AnkNast, {behind("deskdocs.fdb")}));
    startDesk(QStringLiteral("exit-silent"));
    ASSERT_TRUE(waitForLine("CHILD-READY", 120000)) << output.toStdString();
    proxy.setSilent(true);

    ASSERT_TRUE(doJobAndWaitForTheEnd()) << "still running after \"Изход\":\n" << output.toStdString();
    // The README's bound, on the program's own clock.
    EXPECT_GE(childSpanMs(), 0) << output.toStdString();
    EXPECT_LE(childSpanMs(), test::kSilenceToldWithinMs + test::kSpanMarginMs) << output.toStdString();
    // Every other connection is closed with the first, not after a silence of its own: the watch met the silence
    // once, in the program's own words of its watch.
    EXPECT_EQ(output.count("CHILD-WATCH asked"), 1) << output.toStdString();
    EXPECT_EQ(output.count("CHILD-WATCH unanswered"), 1) << output.toStdString();
    // Once the server was found silent, no connection waited for a goodbye of its own: all were closed then.
    const qsizetype verdict = output.indexOf("CHILD-WATCH unanswered");
    EXPECT_LT(output.indexOf("CHILD-WATCH closing-cut", verdict), 0) << "a connection closed after the others:\n"
                                                                    << output.toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_TRUE(output.contains("CHILD-END 0")) << output.toStdString();
    const QString said = QString::fromUtf8(output);
    EXPECT_EQ(said.count("CHILD-MESSAGE"), 2) << said.toStdString();  // the exit's question, and its one message
    EXPECT_EQ(said.count("CHILD-MESSAGE Няма връзка с базата данни"), 1) << said.toStdString();
    EXPECT_TRUE(said.contains("изходът не е отбелязан")) << said.toStdString();
    EXPECT_FALSE(said.contains("ERROR: AddressSanitizer")) << said.toStdString();
    EXPECT_FALSE(QFile::exists(lockPath()));
}

// The network falls silent under an examination sheet with typed changes; "Изход", then "Да" to its question about
// the changes (the doctor goes back to the sheet): the exit is refused within the watch's bound, what was typed stays
// in the sheet, and the doctor is told once that the server is away, not left without a word.
TEST_F(ServerExitTest, IzhodOnASilentNetworkThatTheDoctorTurnsBackForAnUnsavedSheetEndsWithinTheBoundAndSaysSo)
{
    test::SilentProxy proxy(server().port());
    const auto behind = [&](const QString& name) {
        return QStringLiteral("127.0.0.1/%1:%2").arg(proxy.port()).arg(server().dataFile(name));
    };
    ASSERT_TRUE(ControlFiles::write(ControlFiles::File::Nastr, {behind("desk.fdb")}));
    ASSERT_TRUE(ControlFiles::write(ControlFiles::File::AnkNast, {behind("deskdocs.fdb")}));
    startDesk(QStringLiteral("exit-unsaved"));
    ASSERT_TRUE(waitForLine("CHILD-READY", 120000)) << output.toStdString();
    proxy.setSilent(true);

    test::writeFile(trigger, "go");
    ASSERT_TRUE(waitForLine("CHILD-MESSAGES-DONE", test::kSlowMachineMs)) << output.toStdString();
    const QRegularExpressionMatch from = QRegularExpression("CHILD-TRIGGER (\\d+)").match(QString::fromUtf8(output));
    const QRegularExpressionMatch back = QRegularExpression("CHILD-BACK (\\d+)").match(QString::fromUtf8(output));
    ASSERT_TRUE(from.hasMatch() && back.hasMatch()) << output.toStdString();
    EXPECT_LE(back.captured(1).toLongLong() - from.captured(1).toLongLong(), test::kSilenceToldWithinMs + test::kSpanMarginMs)
        << output.toStdString();
    const QString said = QString::fromUtf8(output);
    EXPECT_EQ(said.count("CHILD-MESSAGE Няма връзка със сървъра на базата данни"), 1) << said.toStdString();
    EXPECT_TRUE(said.contains("CHILD-SHEET Кашлица от три дни")) << said.toStdString();
    EXPECT_EQ(program.state(), QProcess::Running) << "the refused exit ended the program";
}

TEST_F(ServerExitTest, TheFatalPathLeavesNoWindowAndNoProcess)
{
    startDesk(QStringLiteral("fatal"));
    ASSERT_TRUE(waitForLine("CHILD-READY", 120000)) << output.toStdString();
    // The server refuses the practice settings' read of the archive folder: "Общи параметри" meets the fatal path
    // of the shared SQL routine while it is being opened.
    {
        db::Database d;
        d.connect(ControlFiles::lines(ControlFiles::File::Nastr).value(0), server().account());
        test::executeImmediate(d, "DROP TABLE SECPARAM");
    }

    ASSERT_TRUE(doJobAndWaitForTheEnd()) << "the process outlived its main window:\n" << output.toStdString();
    EXPECT_TRUE(output.contains("CHILD-END 0")) << output.toStdString();
    EXPECT_GE(childSpanMs(), 0) << output.toStdString();
    EXPECT_LE(childSpanMs(), db::kReattachTryMs + test::kSpanMarginMs) << output.toStdString();
    EXPECT_TRUE(QString::fromUtf8(output).contains("CHILD-MESSAGE Няма връзка със сървъра!")) << output.toStdString();
    EXPECT_FALSE(QFile::exists(lockPath()));
}

// The main program as quorveldesk runs it, in a process of its own started by the cases above: it logs in, says
// so ("exit-silent": once two examination windows have searched as well), and once told (the trigger file) chooses
// "Изход" ("exit", "exit-silent") or opens "Общи параметри" ("fatal": the test has taken away a table it reads).
// Then it prints how it ended and every message it showed.
TEST(ServerDeskChild, LoggedInDeskDoesItsJobWhenTold)
{
    const QString job = qEnvironmentVariable(kChildJob);
    if (job.isEmpty()) GTEST_SKIP() << "started by the server exit tests as a child process";
    const QString trigger = qEnvironmentVariable(kChildTrigger);

    ui::RecordingSink messages;  // every question answered OK, as the doctor would
    // What the watch finds out, for the silent-network exit: whether each connection met a silence of its own.
    db::setCallWatchObserver([](const db::CallWatchEvent& e) {
        using K = db::CallWatchEvent::Kind;
        const char* what = e.kind == K::Asked        ? "asked"
                           : e.kind == K::Busy       ? "busy"
                           : e.kind == K::Undecided  ? "undecided"
                           : e.kind == K::Dead       ? "dead"
                           : e.kind == K::Unanswered ? "unanswered"
                           : e.kind == K::GivenUp    ? "given-up"
                           : e.kind == K::AnswersAgain ? "answers-again"
                                                     : "closing-cut";
        std::printf("CHILD-WATCH %s %s %lld\n", what, e.path.toUtf8().constData(), e.spanMs());
        std::fflush(stdout);
    });
    os::NetworkProbe::setOverride(false);
    FormRegistry::instance().reset();
    registerShellObjects();
    registerPatientsObjects();
    registerExaminationObjects();

    bool loggedIn = false, ready = false, done = false;
    // "exit-silent": two examination windows, each with a search of its own done.
    constexpr int kWindows = 2;
    std::vector<QPointer<TMDIChild>> examinations;
    int searched = 0;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto& registry = FormRegistry::instance();
        auto* main = registry.get<TMainForm>(QStringLiteral("MainForm"));
        auto* dm = registry.get<TDataModule1>(QStringLiteral("DataModule1"));
        if (!loggedIn) {
            auto* login = registry.get<TPassword>(QStringLiteral("Password"));
            if (!login || !dm || !main || !login->isVisible()) return;
            loggedIn = true;
            login->Edit1->setText(QStringLiteral("doctor"));
            login->MaskEdit1->setText(QStringLiteral("2859"));
            login->BitBtn1->click();
            if (!dm->SanvoroDB.isConnected()) {
                std::printf("CHILD-FAILED no database after the log-in\n");
                std::fflush(stdout);
            }
            return;
        }
        if (!ready) {
            auto* docs = registry.get<TDataModule2>(QStringLiteral("DataModule2"));
            if (job == QLatin1String("exit-unsaved")) {
                // An examination sheet with typed changes.
                if (examinations.empty()) {
                    main->FileNew1->trigger();
                    for (TMDIChild* w : main->findChildren<TMDIChild*>()) examinations.emplace_back(w);
                    if (examinations.empty()) return;
                    auto* egn = examinations.front()->findChild<QLineEdit*>(QStringLiteral("Edit1"));
                    egn->setFocus();
                    for (const QChar c : QStringLiteral("8001010000")) {
                        QKeyEvent press(QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c));
                        QApplication::sendEvent(egn, &press);
                        QKeyEvent release(QEvent::KeyRelease, c.unicode(), Qt::NoModifier, QString(c));
                        QApplication::sendEvent(egn, &release);
                    }
                    return;
                }
                // Stored once ("Запис"), then changed: closing it looks at the database before it asks.
                const QPointer<TMDIChild>& w = examinations.front();
                if (!w || w->sheetId() > 0 || !w->findChild<QPlainTextEdit*>(QStringLiteral("DBMemo1"))->isEnabled()) {
                    if (!w || w->sheetId() <= 0) return;
                } else {
                    w->findChild<QPlainTextEdit*>(QStringLiteral("DBMemo1"))->setPlainText(QStringLiteral("Кашлица"));
                    auto* lead = w->findChild<QComboBox*>(QStringLiteral("DBLookupComboBox14"));
                    lead->setCurrentIndex(lead->findText(QStringLiteral("J06.9")));
                    w->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
                    if (w->sheetId() <= 0) {
                        std::printf("CHILD-FAILED the sheet was not stored: %s\n",
                                    messages.texts().join(QStringLiteral(" / ")).toUtf8().constData());
                        std::fflush(stdout);
                    }
                    return;
                }
                w->findChild<QPlainTextEdit*>(QStringLiteral("DBMemo1"))->setPlainText(QStringLiteral("Кашлица от три дни"));
                messages.records.clear();
            }
            if (job == QLatin1String("exit-silent")) {
                // Both databases attached, and the examination windows have searched once each.
                if (!docs || !docs->MDocDatabase.isConnected()) return;
                if (int(examinations.size()) < kWindows && searched == int(examinations.size())) {
                    const QList<TMDIChild*> before = main->findChildren<TMDIChild*>();
                    main->FileNew1->trigger();
                    TMDIChild* examination = nullptr;
                    for (TMDIChild* w : main->findChildren<TMDIChild*>())
                        if (!before.contains(w)) examination = w;
                    if (!examination) return;
                    examinations.emplace_back(examination);
                    examination->InsertDelayTimer->setInterval(1);
                    // The search's rows reach the window's list: from then on the search thread runs nothing, and
                    // the silence meets the exit's calls alone.
                    QObject::connect(examination->StringGrid1->model(), &QAbstractItemModel::modelReset,
                                     [&searched] { ++searched; });
                    auto* egn = examination->findChild<QLineEdit*>(QStringLiteral("Edit1"));
                    egn->setFocus();
                    for (const QChar c : QStringLiteral("800101")) {
                        QKeyEvent press(QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c));
                        QApplication::sendEvent(egn, &press);
                        QKeyEvent release(QEvent::KeyRelease, c.unicode(), Qt::NoModifier, QString(c));
                        QApplication::sendEvent(egn, &release);
                    }
                    return;
                }
                if (searched < kWindows) return;
                for (const QPointer<TMDIChild>& w : examinations)
                    if (!w || !w->searchThread() || w->searchThread()->attachmentsMade() < 1) return;
            }
            ready = true;
            std::printf("CHILD-READY\n");
            std::fflush(stdout);
            return;
        }
        if (done || !QFile::exists(trigger)) return;
        done = true;
        std::printf("CHILD-TRIGGER %lld\n", childClockMs());
        std::fflush(stdout);
        if (job == QLatin1String("exit-unsaved")) {
            // "Изход", "Да" to it, and "Да" to the question about the sheet's changes: back to the sheet.
            messages.answers = {true, true};
            main->FileExit1->trigger();
            std::printf("CHILD-BACK %lld\n", childClockMs());
            for (const auto& r : messages.records) std::printf("CHILD-MESSAGE %s\n", r.text.toUtf8().constData());
            if (!examinations.empty() && examinations.front())
                std::printf("CHILD-SHEET %s\n", examinations.front()
                                                     ->findChild<QPlainTextEdit*>(QStringLiteral("DBMemo1"))
                                                     ->toPlainText()
                                                     .toUtf8()
                                                     .constData());
            std::printf("CHILD-MESSAGES-DONE\n");
            std::fflush(stdout);
            return;
        }
        if (job.startsWith(QLatin1String("exit"))) {
            main->FileExit1->trigger();
            return;
        }
        main->N10->trigger();
    });
    poll.start();

    const int rc = runDesk(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    std::printf("CHILD-END %d %lld\n", rc, childClockMs());
    for (const auto& r : messages.records) std::printf("CHILD-MESSAGE %s\n", r.text.toUtf8().constData());
    std::fflush(stdout);
    std::_Exit(rc);
}
