#include "platform/os/ServiceManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"

using namespace quorvel::os;
using quorvel::test::writeFile;
using quorvel::test::writeProgram;

namespace {

// A stand-in systemctl: appends its arguments to calls.log and answers "is-active" with the first line of
// states.txt (the line is used up while more than one is left).
const char FakeSystemctl[] = R"sh(#!/bin/sh
dir=$(dirname "$0")
echo "$*" >> "$dir/calls.log"
if [ "$2" = "is-active" ]; then
  head -n 1 "$dir/states.txt"
  if [ "$(wc -l < "$dir/states.txt")" -gt 1 ]; then
    sed -i 1d "$dir/states.txt"
  fi
fi
exit 0
)sh";

}  // namespace

class SystemdUserBackendTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(unitDir()));
        writeFile(unitDir() + QStringLiteral("/QuorvelSvc.service"), "[Service]\n");
        writeProgram(program(), FakeSystemctl);
    }

    QString unitDir() const { return dir.filePath(QStringLiteral("units")); }
    QString program() const { return dir.filePath(QStringLiteral("systemctl")); }
    void setStates(const QByteArray& lines) { writeFile(dir.filePath(QStringLiteral("states.txt")), lines); }
    QStringList calls() const
    {
        QFile f(dir.filePath(QStringLiteral("calls.log")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    quorvel::test::EnvVar unitOverride{"QUORVEL_SYSTEMD_USER_DIR", unitDir()};
};

TEST_F(SystemdUserBackendTest, InstalledMeansAUnitFileInTheUserFolder)
{
    SystemdUserBackend backend(program());
    EXPECT_EQ(systemdUserUnitDir(), unitDir());
    EXPECT_TRUE(backend.isInstalled(QStringLiteral("QuorvelSvc")));
    EXPECT_FALSE(backend.isInstalled(QStringLiteral("Other")));

    // Names that systemctl would take for an option, or that would leave the folder, are never installed.
    writeFile(dir.filePath(QStringLiteral("escape.service")), "");
    for (const char* name : {"", "-QuorvelSvc", "../escape", "a b", "a/b", ".hidden"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(backend.isInstalled(QString::fromUtf8(name)));
    }
    EXPECT_TRUE(isValidServiceName(QStringLiteral("quorvel-svc@1.x_y:z")));
}

TEST_F(SystemdUserBackendTest, StopRunsSystemctlWithAnArgumentList)
{
    setStates("inactive\n");
    SystemdUserBackend backend(program());
    ServiceManager manager(&backend);

    EXPECT_TRUE(manager.stopService(QString(), QStringLiteral("QuorvelSvc")));
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("--user stop QuorvelSvc.service"),
                                    QStringLiteral("--user is-active QuorvelSvc.service")}));

    // not installed: nothing is run
    EXPECT_FALSE(manager.stopService(QString(), QStringLiteral("Other")));
    EXPECT_EQ(calls().size(), 2);
}

TEST_F(SystemdUserBackendTest, StopWaitsWhileTheServiceIsShuttingDown)
{
    SystemdUserBackend backend(program());

    setStates("deactivating\ndeactivating\nfailed\n");
    EXPECT_TRUE(backend.stop(QStringLiteral("QuorvelSvc")));
    EXPECT_EQ(calls().count(QStringLiteral("--user is-active QuorvelSvc.service")), 3);

    const struct {
        const char* states;
        ServiceState state;
    } refused[] = {{"active\n", ServiceState::Running},
                   {"deactivating\nactivating\n", ServiceState::Starting},
                   {"nonsense\n", ServiceState::Unknown}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.states);
        setStates(c.states);
        EXPECT_FALSE(backend.stop(QStringLiteral("QuorvelSvc")));
        EXPECT_EQ(backend.state(QStringLiteral("QuorvelSvc")), c.state);
    }
}

TEST_F(SystemdUserBackendTest, GivesUpAtTheTimeLimit)
{
    // A systemctl that would answer only long after the limit. The stop's deadline begins with the call: the call
    // ends at the limit, not at a longer one.
    constexpr int kLimitMs = 300;
    writeFile(program(), "#!/bin/sh\nexec sleep 120\n");
    SystemdUserBackend backend(program(), kLimitMs);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(backend.stop(QStringLiteral("QuorvelSvc")));
    EXPECT_GE(timer.elapsed(), kLimitMs);
    EXPECT_LT(timer.elapsed(), kLimitMs + quorvel::test::kSpanMarginMs);

    SystemdUserBackend missing(dir.filePath(QStringLiteral("no-such-program")));
    EXPECT_FALSE(missing.stop(QStringLiteral("QuorvelSvc")));
    EXPECT_EQ(missing.state(QStringLiteral("QuorvelSvc")), ServiceState::Unknown);
}
