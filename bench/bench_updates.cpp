// The update check of the log-in press and the download of a large update file.
//
// BM_CheckNewVer runs the update window's check as the log-in press calls it, on a fresh main database, with the
// maker's site and download area (one HTTPS server with an authority of its own) answering on 127.0.0.1; BM_TwoBareGets
// makes the check's two requests (the site's root, the status file) with net::httpFetch and nothing else, its
// floor. The check's cost does not depend on the size of the practice (one single-row select of COMMONDATA).
//
// BM_Download50MB fetches a 50 MB file into Aktualiz with the streamed download; BM_Fetch50MB fetches the same file
// into memory with net::httpFetch. The file is served by a copy of this program started as a server
// ("--serve-file"), so the server's own copies of the file do not count in this process's memory. The counter
// peak_above_MB is the peak resident memory during the download above the resident memory before it.
//
// Run: build/bench/bench_updates
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "ProcMemory.h"
#include "fixtures/HttpsTestServer.h"
#include "fixtures/TestEnv.h"
#include "online/UpdatesForm.h"
#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "platform/net/HttpFetch.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"

namespace {

using namespace quorvel;

constexpr qint64 kBigFile = 50LL * 1024 * 1024;

using bench::procStatusKb;
using bench::resetPeak;

struct Fixture {
    QTemporaryDir home;
    std::unique_ptr<test::EnvVar> homeVar;
    std::unique_ptr<test::HttpsTestServer> area;
    std::unique_ptr<TDataModule1> dm;
    std::unique_ptr<TUpdatesForm> form;
    QProcess bigServer;
    QString bigUrl, bigCa;
    net::HttpFetchOptions areaOptions;
};
Fixture* fx = nullptr;

void BM_CheckNewVer(benchmark::State& state)
{
    for (auto _ : state) fx->form->CheckNewVer();
    if (!CommonVar.SiteReachable || !CommonVar.UpdateAvailable) state.SkipWithError("the check did not reach the site");
}
BENCHMARK(BM_CheckNewVer)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_TwoBareGets(benchmark::State& state)
{
    const QString siteUrl = QStringLiteral("https://127.0.0.1:%1/").arg(fx->area->port());
    const QString statusUrl = fx->area->url(QStringLiteral("/quorveldown/VerStat.txt"));
    for (auto _ : state) {
        const bool ok = net::httpFetch(siteUrl, fx->areaOptions).outcome == net::HttpFetchResult::Outcome::Ok &&
                        net::httpFetch(statusUrl, fx->areaOptions).outcome == net::HttpFetchResult::Outcome::Ok;
        if (!ok) state.SkipWithError("a bare request failed");
    }
}
BENCHMARK(BM_TwoBareGets)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_Download50MB(benchmark::State& state)
{
    net::HttpFetchOptions o;
    o.extraCaFile = fx->bigCa;
    o.httpsOnly = true;
    o.maxBytes = 2 * kBigFile;
    const QString target = Folders::join(Folders::aktualizDir(), QStringLiteral("big.bin"));
    Folders::ensure(Folders::aktualizDir());
    long peakAbove = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        const long before = procStatusKb("VmRSS");
        resetPeak();
        state.ResumeTiming();
        const auto r = net::httpDownload(fx->bigUrl, target, o);
        state.PauseTiming();
        peakAbove = std::max(peakAbove, procStatusKb("VmHWM") - before);
        if (r.outcome != net::HttpFetchResult::Outcome::Ok || QFileInfo(target).size() != kBigFile)
            state.SkipWithError("the download failed");
        state.ResumeTiming();
    }
    state.counters["peak_above_MB"] = double(peakAbove) / 1024.0;
}
BENCHMARK(BM_Download50MB)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Fetch50MB(benchmark::State& state)
{
    net::HttpFetchOptions o;
    o.extraCaFile = fx->bigCa;
    o.maxBytes = 2 * kBigFile;
    for (auto _ : state) {
        const auto r = net::httpFetch(fx->bigUrl, o);
        if (r.outcome != net::HttpFetchResult::Outcome::Ok || r.body.size() != kBigFile) state.SkipWithError("fetch failed");
    }
}
BENCHMARK(BM_Fetch50MB)->Iterations(5)->Unit(benchmark::kMillisecond);

// The child: serves the file named on the command line over HTTPS until its input closes.
int serveFile(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QFile f(QString::fromLocal8Bit(argv[2]));
    if (!f.open(QIODevice::ReadOnly)) return 2;
    const QByteArray body = f.readAll();
    test::HttpsTestServer server([&body](const test::HttpsTestServer::Request&) {
        return test::HttpsTestServer::Reply{200, body};
    });
    std::printf("%d %s\n", server.port(), qPrintable(server.caFile()));
    std::fflush(stdout);
    char c;
    while (std::fread(&c, 1, 1, stdin) == 1) {
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--serve-file") return serveFile(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::RecordingSink messages;
    Fixture f;
    fx = &f;
    f.homeVar = std::make_unique<test::EnvVar>("QUORVEL_HOME", f.home.path());

    f.area = std::make_unique<test::HttpsTestServer>([](const test::HttpsTestServer::Request& r) {
        if (r.target == "/") return test::HttpsTestServer::Reply{200, "ok"};  // the maker's site
        if (r.target == "/quorveldown/VerStat.txt")
            return test::HttpsTestServer::Reply{200, "9000\r\n01032025\r\n\r\n01032025\r\n01032025\r\n01032025\r\n01032025\r\n"};
        return test::HttpsTestServer::Reply{404, {}};
    });
    f.areaOptions.extraCaFile = f.area->caFile();
    f.areaOptions.connectTimeoutSeconds = 3;
    Settings::setValue(QStringLiteral("Maker/ServiceHost"), QStringLiteral("127.0.0.1:%1").arg(f.area->port()));
    Settings::setValue(QStringLiteral("Maker/DownloadBaseUrl"), f.area->url(QStringLiteral("/")));
    Settings::setValue(QStringLiteral("Updates/CaFile"), f.area->caFile());

    const QString db = QDir(f.home.path()).filePath(QStringLiteral("main.fdb"));
    test::createTestDatabase(db);
    f.dm = std::make_unique<TDataModule1>();
    f.dm->connectDatabase(db);
    f.form = std::make_unique<TUpdatesForm>(f.dm.get());

    // The large file and its server.
    const QString big = QDir(f.home.path()).filePath(QStringLiteral("big.src"));
    {
        QFile out(big);
        if (!out.open(QIODevice::WriteOnly)) return 1;
        QByteArray chunk(1024 * 1024, '\0');
        for (int i = 0; i < chunk.size(); ++i) chunk[i] = char(i * 131 + i / 977);
        for (qint64 n = 0; n < kBigFile; n += chunk.size()) out.write(chunk);
    }
    f.bigServer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve-file"), big});
    if (!f.bigServer.waitForReadyRead(30000)) return 1;
    const QStringList ready = QString::fromLocal8Bit(f.bigServer.readLine()).trimmed().split(QLatin1Char(' '));
    if (ready.size() != 2) return 1;
    f.bigUrl = QStringLiteral("https://localhost:%1/big.bin").arg(ready[0]);
    f.bigCa = ready[1];

    // The first requests of a run pay for loading libcurl and the trusted roots once; the log-in's first check
    // pays it too. Reported apart, then both sides below run warm.
    {
        QElapsedTimer cold;
        cold.start();
        net::httpFetch(QStringLiteral("https://127.0.0.1:%1/").arg(f.area->port()), f.areaOptions);
        const qint64 firstOne = cold.nsecsElapsed();
        net::httpFetch(f.area->url(QStringLiteral("/quorveldown/VerStat.txt")), f.areaOptions);
        const qint64 firstBoth = cold.nsecsElapsed();
        cold.restart();
        f.form->CheckNewVer();
        std::fprintf(stderr, "first GET %.1f ms, first two GETs %.1f ms, then the first CheckNewVer %.1f ms\n",
                     firstOne / 1e6, firstBoth / 1e6, cold.nsecsElapsed() / 1e6);
    }
    benchmark::Initialize(&argc, argv);
    const int rc = quorvel::bench::runSelectedBenchmarks();
    benchmark::Shutdown();

    f.bigServer.closeWriteChannel();
    f.bigServer.waitForFinished(5000);
    f.form.reset();
    f.dm.reset();
    return rc;
}
