// Which attachments a program's start removes on a server as left by its earlier runs (platform/db/ProcessMark.h):
// only those of its own earlier runs on this computer whose process is gone, never a live one, this run's, another
// program's or another computer's that carries the same workstation's part; that part, found in use so, is made anew.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <unistd.h>

#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"
#include "platform/core/Settings.h"
#include "platform/db/ProcessMark.h"

using namespace quorvel;
using namespace quorvel::db::detail;

namespace {

// The workstation's part of this run's marks, "<program> <workstation>/".
QString workstationOf(const QString& mark) { return mark.left(mark.lastIndexOf(QLatin1Char('/')) + 1); }

}  // namespace

TEST(ProcessMark, OnlyAnEarlierRunsAttachmentFromThisComputerWhoseProcessIsGoneIsRemoved)
{
    const QString run = runMark();
    const QString workstation = workstationOf(run);
    const QString earlier = workstation + QStringLiteral("0123456789abcdef");
    // As the server shows where an attachment comes from: the computer's address and that connection's own port.
    const QString ownAddress = QStringLiteral("192.0.2.10/50123");
    const QString fromHere = QStringLiteral("192.0.2.10/41777");
    const qint64 gone = 4000001, live = 4000002;
    const auto runsHere = [&](qint64 pid, const QString&) { return pid == live; };
    struct Case {
        const char* what;
        SeenAttachment seen;
        bool removed;
        bool workstationInUse;
    } cases[] = {
        {"an earlier run killed here", {11, earlier, gone, fromHere}, true, false},
        {"an earlier run's mark on a process that runs here (a copy of the folder)", {12, earlier, live, fromHere},
         false, true},
        {"an earlier run's mark from another computer", {13, earlier, gone, QStringLiteral("192.0.2.77/41777")}, false, true},
        {"this run's own", {14, run, gone, fromHere}, false, false},
        {"another computer with the same workstation's part (a cloned disk)",
         {15, workstation + QStringLiteral("fedcba9876543210"), gone, QStringLiteral("192.0.2.77/41777")}, false, true},
        {"the same workstation's part, not a run of these settings, from this address",
         {16, workstation + QStringLiteral("fedcba9876543210"), gone, fromHere}, false, true},
        {"another program of the workstation",
         {17, QStringLiteral("quorvelsvc ") + workstation.section(QLatin1Char(' '), 1) + QStringLiteral("0011"), gone,
          fromHere},
         false, false},
        {"another workstation", {18, QStringLiteral("quorveldesk 0f0f0f.a1b2c3/0011"), gone, fromHere}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LeftAttachments left = leftByEarlierRuns({c.seen}, ownAddress, {earlier}, runsHere);
        EXPECT_EQ(left.remove.size(), c.removed ? 1u : 0u);
        EXPECT_EQ(left.workstationInUse, c.workstationInUse);
    }
    // Where the server does not say from where this run attached, nothing is taken for this computer's.
    EXPECT_TRUE(leftByEarlierRuns({{21, earlier, gone, QString()}}, QString(), {earlier}, runsHere).remove.empty());
}

TEST(ProcessMark, AProgramRunsHereWhenItsProcessRunsAsTheProgramTheMarkNames)
{
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(sleeper.waitForStarted(test::kSlowMachineMs));
    const qint64 pid = sleeper.processId();
    EXPECT_TRUE(programRunsHere(pid, QStringLiteral("sleep 0a1b/c2d3")));
    EXPECT_FALSE(programRunsHere(pid, QStringLiteral("quorveldesk 0a1b/c2d3"))) << "another program took for the mark's";
    EXPECT_FALSE(programRunsHere(qint64(::getpid()), runMark())) << "this process is no earlier run";
    sleeper.kill();
    sleeper.waitForFinished(test::kSlowMachineMs);
    EXPECT_FALSE(programRunsHere(pid, QStringLiteral("sleep 0a1b/c2d3"))) << "a process that ended still runs";
}

// The workstation's part found in use elsewhere is made anew and kept: the attachments made from now on carry the new
// one, and those this run made before stay its own.
TEST(ProcessMark, AWorkstationPartFoundInUseIsMadeAnewAndTheRunKeepsItsEarlierMark)
{
    const QString before = runMark();
    const QString keptBefore = Settings::text(QStringLiteral("Database/WorkstationMark"));
    renewWorkstationMark();
    const QString after = runMark();
    EXPECT_NE(workstationOf(after), workstationOf(before));
    EXPECT_EQ(after.section(QLatin1Char('/'), -1), before.section(QLatin1Char('/'), -1)) << "the run's part changed";
    EXPECT_TRUE(isThisRunsMark(before));
    EXPECT_TRUE(isThisRunsMark(after));
    EXPECT_NE(Settings::text(QStringLiteral("Database/WorkstationMark")), keptBefore);
    EXPECT_TRUE(after.contains(Settings::text(QStringLiteral("Database/WorkstationMark"))));
}

// The runs a start claims are its own program's on these settings: the service's runs, kept beside them, are not.
// This run is noted among them for the next start.
TEST(ProcessMark, TheEarlierRunsAStartClaimsAreItsOwnProgramsOnTheseSettings)
{
    const QString program = programMark().trimmed();
    const QString mine = programMark() + QStringLiteral("0a0a0a.b1b1b1/0123456789abcdef");
    Settings::setValue(QStringLiteral("Database/Runs/") + program, QStringList{mine});
    Settings::setValue(QStringLiteral("Database/Runs/quorvelsvc"),
                       QStringList{QStringLiteral("quorvelsvc 0a0a0a.b1b1b1/fedcba9876543210")});
    db::claimEarlierRuns();
    EXPECT_TRUE(earlierRunsClaimed());
    EXPECT_EQ(earlierRunMarks(), QStringList{mine});
    const QStringList kept = Settings::value(QStringLiteral("Database/Runs/") + program).toStringList();
    EXPECT_TRUE(kept.contains(runMark())) << kept.join(", ").toStdString();
    EXPECT_TRUE(kept.contains(mine));
}
