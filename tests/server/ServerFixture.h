#pragma once
// A Firebird server that a suite of tests starts for itself, the workstation's account for it in the settings, and
// a practice's main database on it. Without a server program on the machine (or when it cannot start) every case
// of the suite fails with the reason: scripts/install-deps.sh installs what the server needs.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <functional>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "examination/ExamWindow.h"
#include "fixtures/FirebirdTestServer.h"
#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"
#include "platform/core/PasswordHash.h"
#include "platform/core/Settings.h"
#include "platform/db/CallWatch.h"
#include "platform/db/ConnectionLoss.h"
#include "platform/db/Query.h"
#include "platform/os/NetworkProbe.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/Application.h"
#include "shell/ConnectionNotice.h"
#include "shell/DataModule1.h"
#include "shell/LocalCache.h"

namespace quorvel::test {

// What a part of the data layer reports, kept in order (the watch reports on a thread of its own).
template <class Event>
class EventLog {
public:
    using Kind = typename Event::Kind;
    int count(Kind kind) const
    {
        const std::lock_guard<std::mutex> hold(lock_);
        return int(std::count_if(events_.begin(), events_.end(), [kind](const Event& e) { return e.kind == kind; }));
    }
    // The spans the reporter recorded on its own clock for events of that kind: the first, and the longest (-1
    // when there was none).
    qint64 span(Kind kind) const
    {
        const std::lock_guard<std::mutex> hold(lock_);
        for (const Event& e : events_)
            if (e.kind == kind) return e.spanMs();
        return -1;
    }
    qint64 longest(Kind kind) const
    {
        const std::lock_guard<std::mutex> hold(lock_);
        qint64 most = -1;
        for (const Event& e : events_)
            if (e.kind == kind) most = std::max(most, e.spanMs());
        return most;
    }

protected:
    void add(const Event& e)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        events_.push_back(e);
        changed_.notify_all();
    }
    bool seen(Kind kind) const
    {
        return std::any_of(events_.begin(), events_.end(), [kind](const Event& e) { return e.kind == kind; });
    }

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

// The data layer's watch over calls to a server, as it reports (platform/db/CallWatch.h): what it decided, in order,
// with its own clock, for as long as the object lives. A test waits for the watch's own word instead of for a time
// of its choosing, and bounds the time the watch took by the span it recorded.
class WatchEvents : public EventLog<db::CallWatchEvent> {
public:
    WatchEvents()
    {
        db::setCallWatchObserver([this](const db::CallWatchEvent& e) { add(e); });
    }
    ~WatchEvents() { db::setCallWatchObserver({}); }
    WatchEvents(const WatchEvents&) = delete;
    WatchEvents& operator=(const WatchEvents&) = delete;

    // Waits until the watch has reported kind or stop() was called (or ms passed); whether kind came.
    bool waitFor(Kind kind, int ms = kSlowMachineMs)
    {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait_for(hold, std::chrono::milliseconds(ms), [&] { return stopped_ || seen(kind); });
        return seen(kind);
    }
    // Ends every wait: what it waited for will not come any more.
    void stop()
    {
        const std::lock_guard<std::mutex> hold(lock_);
        stopped_ = true;
        changed_.notify_all();
    }

private:
    bool stopped_ = false;
};

// The data layer's word on lost connections (platform/db/ConnectionLoss.h), kept with its own clock while the main
// program's log gets it as ever.
class ConnectionEvents : public EventLog<db::ConnectionEvent> {
public:
    ConnectionEvents()
    {
        db::setConnectionObserver([this](const db::ConnectionEvent& e) {
            add(e);
            logConnectionEvent(e);
        });
    }
    ~ConnectionEvents() { installConnectionLog(); }
    ConnectionEvents(const ConnectionEvents&) = delete;
    ConnectionEvents& operator=(const ConnectionEvents&) = delete;
};

// What the README promises, on the program's own clock: a call that meets a network fallen silent ends with its
// one message within about 16 s (the watch asks after 5 s, the server has the program's connect time-out of 10 s to
// attach a fresh connection, the watch a second more), and so does "Изход"; a connection that died while the server
// answers new ones within about 7 s.
inline constexpr int kSilenceToldWithinMs = 16000;
inline constexpr int kDeadConnectionToldWithinMs = 7000;

// The network whole again: waits until the watch has found the server of path answering (the next attachments to
// it are no longer refused as to a server found silent), then for the data layer's pause after a failed attempt.
inline bool answersAgain(const QString& path)
{
    const bool answers = waitUntil([&] { return !db::detail::serverFoundSilent(path, nullptr); });
    QThread::msleep(db::kReattachQuietMs);
    return answers;
}

class ServerTestBase : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new test::FirebirdTestServer;
        if (!server_->start(&whyNot_)) {
            delete server_;
            server_ = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(server_) << "no Firebird server for this test: " << whyNot_.toStdString();
        // A case that stopped the server (and failed on the way) leaves it stopped: started again on its port.
        if (!server_->running()) {
            QString why;
            ASSERT_TRUE(server_->start(&why)) << why.toStdString();
        }
        ResetCommonVar();
        os::NetworkProbe::setOverride(false);
        // The workstation's account for the server, as the practice's settings hold it.
        Settings::setValue(QString::fromLatin1(Settings::DbUser), QStringLiteral("SYSDBA"));
        Settings::setValue(QString::fromLatin1(Settings::DbPassword), server_->password());
    }
    void TearDown() override
    {
        os::NetworkProbe::setOverride(std::nullopt);
        ResetCommonVar();
    }

    static test::FirebirdTestServer& server() { return *server_; }

    // A fresh main database on the server with a doctor, an active period, a diagnosis and patients.
    struct Practice {
        QString path;
        int user = 0, doctor = 0, mkb = 0, firstPatient = 0;
    };
    Practice practice(const QString& name, int patients)
    {
        Practice p;
        p.path = server().createDatabase(name);
        db::Database d;
        d.connect(p.path, server().account());
        p.user = test::execute(d, "INSERT INTO USERS (USER_ID, USER_NAME, U_PASSWORD) VALUES (0, 'doctor', ?) "
                                  "RETURNING USER_ID",
                               {hashPassword(QStringLiteral("2859"))})
                     .toInt();
        p.doctor = test::execute(d, "INSERT INTO DOCTORS (PROFF_ID, USER_ID, FIRST_NAME, FAMILI_NAME, REG_PROFF_NUM, "
                                    "LOC_RZOK, HELT_REG) VALUES (0, ?, 'Иван', 'Петров', '2300000001', '22', '07') "
                                    "RETURNING PROFF_ID",
                                 {p.user})
                       .toInt();
        test::execute(d, "INSERT INTO PERIODS (PERIOD_ID, PERIOD_STATUS) VALUES (0, ?)", {QStringLiteral("активен")});
        p.mkb = test::execute(d, "INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (0, 'J06.9', 'Д') "
                                 "RETURNING MKB_ID")
                    .toInt();
        for (int i = 0; i < patients; ++i) {
            const int id = test::execute(d, "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME, PAT_ACTIV, ZOSL) "
                                            "VALUES (0, ?, 'Мария', ?, 1, 1) RETURNING PATIENT_ID",
                                         {QStringLiteral("%1").arg(8001010000LL + i * 11LL), QStringLiteral("Иванова%1").arg(i)})
                               .toInt();
            if (i == 0) p.firstPatient = id;
        }
        d.disconnect();
        return p;
    }

    // An examination window of the workstation logged in to the practice on dm, its search taken up at the first
    // key; the caller deletes it.
    TMDIChild* examinationWindow(TDataModule1& dm, const Practice& p)
    {
        CommonVar.UserId = p.user;
        CommonVar.DoctorId = p.doctor;
        EXPECT_TRUE(localcache::prepareWorkstationTables());
        EXPECT_TRUE(dm.LoadLokalDB());
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->InsertDelayTimer->setInterval(1);
        return w;
    }
    // Closes a window as the user does; how long the close took.
    static qint64 closing(QWidget* w)
    {
        QElapsedTimer t;
        t.start();
        deliverGuarded([&] {
            w->close();
            return true;
        });
        return t.elapsed();
    }

    // The workstation logged in to the practice: its main database attached, the doctor chosen, the local tables.
    void readyWorkstation(TDataModule1& dm, const Practice& p)
    {
        dm.connectDatabase(p.path);
        CommonVar.UserId = p.user;
        CommonVar.DoctorId = p.doctor;
        ASSERT_TRUE(localcache::prepareWorkstationTables());
        ASSERT_TRUE(dm.LoadLokalDB());
    }
    // The commit has reached the server; its answer and the server go: what the workstation hears next is the data
    // layer's own word of the lost connection on db. For the save hooks that run right after a commit.
    void loseTheAnswer(db::Database& db)
    {
        server().kill();
        db::scalar(db, QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
    }
    // The server started again on its port after a kill, and the data layer's pause after a failed attempt over.
    void startAgain()
    {
        QString why;
        ASSERT_TRUE(server().start(&why)) << why.toStdString();
        QThread::msleep(db::kReattachQuietMs);
    }

    QVariant peek(const QString& path, const QString& sql, const QVariantList& params = {})
    {
        db::Database d;
        d.connect(path, server().account());
        return db::scalar(d, sql, params);
    }

    test::TempHome home;
    ui::RecordingSink messages;

private:
    static inline test::FirebirdTestServer* server_ = nullptr;
    static inline QString whyNot_;
};

}  // namespace quorvel::test
