// The insurance-status check as the doctor meets it: the time from the tenth digit of a personal number typed
// into the examination window to the status in the window's caption, less the time the service itself takes to
// answer (a small HTTPS server on 127.0.0.1 that waits kServiceDelayMs before every answer). What remains is the
// program's own share: the look-up, the worker's start, the TLS connection, the reply file and the hand-over to
// the window. Nothing here grows with the practice, so the practice is small.
//
// Run: build/bench/bench_healthstatus
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "examination/ExamWindow.h"
#include "fixtures/HttpsTestServer.h"
#include "fixtures/TestEnv.h"
#include "online/HealthStatusCheck.h"
#include "online/Registration.h"
#include "platform/core/Settings.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/os/NetworkProbe.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "status/StatusExchange.h"

namespace {

using namespace quorvel;
using bench::pressKey;

constexpr int kPatients = 1000;
constexpr int kServiceDelayMs = 100;

const QByteArray kInsuredAnswer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ns0:PisAnswer xmlns:ns0=\"response.ws.nhif\">"
    "<ns0:Status>1</ns0:Status><ns0:GN>Иван</ns0:GN><ns0:FN>Петров</ns0:FN></ns0:PisAnswer>";

struct Fixture {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<TDataModule1> dm;
    test::HttpsTestServer server{[](const test::HttpsTestServer::Request&) {
        return test::HttpsTestServer::Reply{200, kInsuredAnswer, kServiceDelayMs};
    }};

    Fixture()
    {
        path = dir.filePath(QStringLiteral("main.fdb"));
        test::createTestDatabase(path);
        fill();
        dm = std::make_unique<TDataModule1>();
        dm->connectDatabase(path);
        Settings::setValue(online::kStatusHostKey, QStringLiteral("localhost:%1").arg(server.port()));
        Settings::setValue(online::kStatusCaFileKey, server.caFile());
        Settings::setValue(online::kStatusUserKey, QStringLiteral("123456789"));
        Settings::setValue(online::kStatusPasswordKey, QStringLiteral("BENCHPASSWORD01"));
        os::NetworkProbe::setOverride(true);
        registerOnlineObjects();
    }

    void fill()
    {
        db::Database db;
        db.connect(path);
        db::Transaction tra(db);
        auto run = [&](const QString& sql, const QVariantList& params = {}) {
            db::Query q(db, tra);
            q.setSql(sql);
            q.setParams(params);
            q.open();
            const QVariant v = q.eof() || q.fieldCount() == 0 ? QVariant() : q.field(0);
            q.close();
            return v;
        };
        const int user = run("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (0, 'doc') RETURNING USER_ID").toInt();
        const int doctor = run("INSERT INTO DOCTORS (PROFF_ID, USER_ID, REG_PROFF_NUM, LOC_RZOK, HELT_REG) "
                               "VALUES (0, ?, '2300000001', '22', '07') RETURNING PROFF_ID",
                               {user})
                               .toInt();
        run("INSERT INTO PERIODS (PERIOD_ID, PERIOD_STATUS) VALUES (0, ?)", {QStringLiteral("активен")});
        db::Query ins(db, tra);
        ins.setSql(QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME, PAT_ACTIV, ZOSL) "
                                  "VALUES (0, ?, ?, ?, 1, 1)"));
        for (int i = 0; i < kPatients; ++i) {
            ins.setParams({bench::patientEgn(i), QStringLiteral("Иван"), QStringLiteral("Петров")});
            ins.open();
        }
        ins.close();
        tra.commit();
        db.disconnect();
        CommonVar.UserId = user;
        CommonVar.DoctorId = doctor;
    }
};

Fixture* g_fixture = nullptr;

// A registered patient, checked in the background: tenth digit to the caption, less the service's delay.
void BM_TenthDigitToStatusCaption(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    CommonVar.AutoHealthStatusCheck = true;
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, f.dm.get());
    auto* edit1 = w->findChild<QLineEdit*>(QStringLiteral("Edit1"));
    const QString waiting = QStringLiteral("waiting");
    int n = 0;
    double worst = 0;
    for (auto _ : state) {
        const QString egn = bench::patientEgn((n++ * 7919) % kPatients);
        edit1->setText(egn.left(9));
        w->setWindowTitle(waiting);
        QElapsedTimer clock;
        clock.start();
        pressKey(edit1, egn.back());
        while (w->windowTitle() == waiting && clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(200);
        }
        const double seconds = (clock.nsecsElapsed() / 1e9) - kServiceDelayMs / 1000.0;
        if (!w->windowTitle().endsWith(QStringLiteral("Пациентът е здравно осигурен!"))) {
            state.SkipWithError("the caption did not show the status");
            break;
        }
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worst * 1000;
    online::waitForHealthChecks(10000);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->AmbList.cancel();
    delete w;
}
BENCHMARK(BM_TenthDigitToStatusCaption)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseManualTime();

// The exchange alone, without the window: one post of the first request and its answer, less the service's delay.
void BM_ExchangeOnly(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    online::StatusTransport transport;
    transport.service = online::StatusService::fromSettings();
    online::HealthStatusRequest request;
    request.personalNumber = bench::patientEgn(1);
    request.rczNumber = QStringLiteral("2300000001");
    request.requestTime = QDateTime::currentDateTime();
    const QByteArray body = request.body(online::StatusRequestKind::First);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (!online::statusPoster(transport)(body)) {
            state.SkipWithError("the post failed");
            break;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9 - kServiceDelayMs / 1000.0);
    }
    (void)f;
}
BENCHMARK(BM_ExchangeOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseManualTime();

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runOverFixture(argc, argv, "filling a small practice", g_fixture);
}
