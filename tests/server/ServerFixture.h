#pragma once
// A Firebird server that a suite of tests starts for itself, the workstation's account for it in the settings, and
// a practice's main database on it. Without a server program on the machine (or when it cannot start) every case
// of the suite fails with the reason: scripts/install-deps.sh installs what the server needs.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "fixtures/FirebirdTestServer.h"
#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"
#include "platform/core/PasswordHash.h"
#include "platform/core/Settings.h"
#include "platform/db/CallWatch.h"
#include "platform/db/Query.h"
#include "platform/os/NetworkProbe.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"

namespace quorvel::test {

// The data layer's watch over calls to a server, as it reports (platform/db/CallWatch.h): what it decided, in order,
// for as long as the object lives. A test waits for the watch's own word instead of for a time of its choosing.
class WatchEvents {
public:
    using Kind = db::CallWatchEvent::Kind;
    WatchEvents()
    {
        db::setCallWatchObserver([this](const db::CallWatchEvent& e) {
            const std::lock_guard<std::mutex> hold(lock_);
            kinds_.push_back(e.kind);
            changed_.notify_all();
        });
    }
    ~WatchEvents() { db::setCallWatchObserver({}); }
    WatchEvents(const WatchEvents&) = delete;
    WatchEvents& operator=(const WatchEvents&) = delete;

    int count(Kind kind) const
    {
        const std::lock_guard<std::mutex> hold(lock_);
        return int(std::count(kinds_.begin(), kinds_.end(), kind));
    }
    // Waits until the watch has reported kind or stop() was called (or ms passed); whether kind came.
    bool waitFor(Kind kind, int ms = 120000)
    {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait_for(hold, std::chrono::milliseconds(ms), [&] {
            return stopped_ || std::find(kinds_.begin(), kinds_.end(), kind) != kinds_.end();
        });
        return std::find(kinds_.begin(), kinds_.end(), kind) != kinds_.end();
    }
    // Ends every wait: what it waited for will not come any more.
    void stop()
    {
        const std::lock_guard<std::mutex> hold(lock_);
        stopped_ = true;
        changed_.notify_all();
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Kind> kinds_;
    bool stopped_ = false;
};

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
