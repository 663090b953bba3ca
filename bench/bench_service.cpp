// The background service on a practice of realistic size: one status pass over 100,000 patients of whom 30,000
// are due (the attachment, the selection of the batch, the request, the reading of the answer and the writes: all
// but the status service's own reply, which is made in memory), and the CPU the built service uses while it
// idles between passes.
//
// Run: build/bench/bench_service  (the practice is generated once and kept, see cachedDatabase).
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

#include "fixtures/TestEnv.h"
#include "platform/core/Settings.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "service/StatusPass.h"
#include "status/BatchStatus.h"

namespace {

using namespace quorvel;

constexpr int kPatients = 100000;  // of whom bench::kServiceDueInTen in ten are due: 30,000

struct Fixture {
    QTemporaryDir dir;
    QString path;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("main.fdb"));
        bench::servicePracticeCopy(kPatients, path);
    }
};

Fixture* g_fixture = nullptr;

// The status service's answer to a request: every patient insured, one in five not.
QByteArray answerTo(const QList<online::BatchPatient>& patients)
{
    QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?><ns0:PisAnswer xmlns:ns0="response.ws.nhif">)";
    for (int i = 0; i < patients.size(); ++i)
        xml += "<ns0:Patient><ns0:PIN>" + patients[i].personalNumber.toUtf8() + "</ns0:PIN><ns0:Status>" +
               (i % 5 ? "1" : "2") + "</ns0:Status></ns0:Patient>";
    return xml + "</ns0:PisAnswer>";
}

void BM_StatusPass(benchmark::State& state)
{
    const QDate today = QDate::currentDate();
    int written = 0;
    for (auto _ : state) {
        db::Database db;
        service::StatusPass pass(db, 3);
        db.connect(g_fixture->path);
        const auto due = pass.selectDue(today);
        if (!due || due->patients.size() != online::kBatchSize) {
            state.SkipWithError("no full batch due");
            break;
        }
        online::BatchStatusRequest request{due->rczNumber, "123456789", "QWERTYUIOP12345", QDateTime::currentDateTime(),
                                           due->patients};
        benchmark::DoNotOptimize(request.body());
        state.PauseTiming();
        const QByteArray answer = answerTo(due->patients);  // the service's part
        state.ResumeTiming();
        const auto read = online::readBatchAnswer(answer, int(due->patients.size()) + 1);
        written += pass.write(read.outcomes, due->patients, today).rows;
        db.disconnect();
    }
    state.counters["rows_written"] = written;
}
BENCHMARK(BM_StatusPass)->Unit(benchmark::kMillisecond)->Iterations(100);

long cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th of them.
    const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return f.size() > 12 ? f[11].toLong() + f[12].toLong() : -1;
}

// The built service for a general practitioner between its passes: its CPU over a few idle seconds.
void BM_IdleServiceCpu(benchmark::State& state)
{
    Settings::setValue("Service/StartWaitSeconds", 0);
    Settings::setValue("Service/PassSeconds", 10);
    test::writeFile(test::beside("nastr.txt"), test::crlf({g_fixture->path}));
    for (auto _ : state) {
        QProcess svc;
        svc.start(QStringLiteral(QUORVEL_SVC_PROGRAM), {});
        if (!svc.waitForStarted(5000)) {
            state.SkipWithError("the service did not start");
            break;
        }
        QByteArray log;
        while (!log.contains("settings read") && svc.waitForReadyRead(10000)) log += svc.readAllStandardError();
        QThread::msleep(500);
        const long before = cpuTicks(svc.processId());
        const int idleMs = 4000;
        QThread::msleep(idleMs);
        const long after = cpuTicks(svc.processId());
        svc.terminate();
        svc.waitForFinished(5000);
        const double cpuMs = double(after - before) * 1000.0 / double(sysconf(_SC_CLK_TCK));
        state.counters["idle_cpu_ms_per_s"] = cpuMs / (idleMs / 1000.0);
    }
}
BENCHMARK(BM_IdleServiceCpu)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    return bench::runOverFixture<Fixture>(argc, argv, "filling a practice of 100,000 patients (once, then cached)",
                                          g_fixture);
}
