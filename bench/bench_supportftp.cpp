// A 200 MB database copy sent to the support team's FTP server on 127.0.0.1.
//
// BM_FtpClientUpload sends the file with net::FtpClient as the system functions window does (streamed, with its
// progress and cancel checks, over explicit TLS); BM_BareCurlUpload sends the same file with a bare libcurl easy
// transfer over the same TLS and nothing else, its floor. The server is a copy of this program started with
// "--serve-ftp", so its buffers do not count in this process's memory. The counter peak_above_MB is the peak
// resident memory during the upload above the resident memory before it.
//
// Run: build/bench/bench_supportftp
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "ProcMemory.h"
#include "fixtures/FtpTestServer.h"
#include "platform/net/CurlApi.h"
#include "platform/net/FtpClient.h"

namespace {

using namespace quorvel;

// A whole number of 1 MiB chunks, so the fixture's write loop stops exactly here: 200 x 1,048,576
// = 209,715,200 bytes. The bare upload declares this size to libcurl and both benchmarks count it
// as the bytes of one iteration, so the file on disk must match it.
constexpr qint64 kFileSize = 200LL * 1024 * 1024;

using bench::procStatusKb;
using bench::resetPeak;

struct Fixture {
    QTemporaryDir dir;
    QString file;
    QProcess server;
    int port = 0;
    QString caFile;  // the server's throwaway authority

    // If the file cannot be opened, or the child prints no valid port, port stays 0 and both
    // benchmarks skip with "no server".
    Fixture()
    {
        file = dir.filePath(QStringLiteral("1234567890Med.gdb"));
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly)) return;
        QByteArray chunk(1024 * 1024, Qt::Uninitialized);
        for (qint64 written = 0; written < kFileSize; written += chunk.size()) {
            // fillRange counts 32-bit words, not bytes: 1,048,576 / 4 = 262,144 words overwrite
            // the whole uninitialized chunk.
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
            f.write(chunk);
        }
        f.close();
        QDir(dir.path()).mkpath(QStringLiteral("server"));
        server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve-ftp"), dir.filePath(QStringLiteral("server"))});
        // The child prints two lines, first the port and then the path of its CA file, and they
        // must be read in that order. Text that is not a number gives port 0.
        if (server.waitForReadyRead(10000)) port = server.readLine().trimmed().toInt();
        // Both lines may arrive in one read. Waiting for more data would then run into the
        // timeout, so a line already buffered is taken first.
        if (server.canReadLine() || server.waitForReadyRead(10000))
            caFile = QString::fromLocal8Bit(server.readLine().trimmed());
    }
    ~Fixture()
    {
        // Closing the child's input ends its read loop in main. The wait comes before the members
        // are destroyed, so the child can finish while its directory still exists.
        server.closeWriteChannel();
        server.waitForFinished(5000);
    }
    net::FtpSettings settings() const
    {
        net::FtpSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = port;
        s.user = QStringLiteral("support");
        s.password = QStringLiteral("secret");
        s.caFile = caFile;
        return s;
    }
};

Fixture& fixture()
{
    // Built on the first call, which comes from a benchmark after main has created the
    // QCoreApplication that applicationFilePath needs. Both benchmarks call it ahead of their
    // timed loop, so writing the file and starting the server are not measured.
    static Fixture f;
    return f;
}

void BM_FtpClientUpload(benchmark::State& state)
{
    Fixture& f = fixture();
    if (f.port == 0) return state.SkipWithError("no server");
    long peakAbove = 0;
    for (auto _ : state) {
        resetPeak();
        const long before = procStatusKb("VmRSS");
        net::FtpProgress progress;
        qint64 seen = 0;
        progress.report = [&](qint64 done, qint64) { seen = done; };
        progress.cancelled = [] { return false; };
        const net::FtpResult r = net::FtpClient(f.settings()).upload(f.file, {}, progress);
        if (!r.ok()) return state.SkipWithError(r.error.toStdString().c_str());
        // The largest growth of the iterations is kept, not their average. The values are in kB,
        // hence the division by 1024 below: 5,120 becomes 5.0.
        peakAbove = std::max(peakAbove, procStatusKb("VmHWM") - before);
        benchmark::DoNotOptimize(seen);
    }
    state.counters["peak_above_MB"] = static_cast<double>(peakAbove) / 1024.0;
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

// fread returns items while libcurl expects bytes; the two agree because libcurl passes an item
// size of 1. A return of 0 at the end of the file ends the upload.
size_t readFile(char* buffer, size_t size, size_t count, void* user)
{
    return std::fread(buffer, size, count, static_cast<FILE*>(user));
}

void BM_BareCurlUpload(benchmark::State& state)
{
    Fixture& f = fixture();
    if (f.port == 0) return state.SkipWithError("no server");
    const net::CurlApi* api = net::curlApi();
    if (!api) return state.SkipWithError("no libcurl");
    const std::string url = "ftp://127.0.0.1:" + std::to_string(f.port) + "/bare.gdb";
    const std::string ca = QFile::encodeName(f.caFile).toStdString();
    long peakAbove = 0;
    for (auto _ : state) {
        resetPeak();
        const long before = procStatusKb("VmRSS");
        FILE* in = std::fopen(QFile::encodeName(f.file).constData(), "rb");
        // A new handle per iteration means a new connection and TLS handshake inside each measured
        // pass, since cleanup closes the connections the handle holds.
        CURL* h = api->easy_init();
        api->easy_setopt(h, CURLOPT_URL, url.c_str());
        api->easy_setopt(h, CURLOPT_USERPWD, "support:secret");
        api->easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        api->easy_setopt(h, CURLOPT_CAINFO, ca.c_str());
        api->easy_setopt(h, CURLOPT_UPLOAD, 1L);
        api->easy_setopt(h, CURLOPT_READFUNCTION, &readFile);
        api->easy_setopt(h, CURLOPT_READDATA, in);
        api->easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(kFileSize));
        const CURLcode rc = api->easy_perform(h);
        // The handle and the file are released before the result is checked, so a failed transfer
        // does not leak them.
        api->easy_cleanup(h);
        std::fclose(in);
        if (rc != CURLE_OK) return state.SkipWithError(api->easy_strerror(rc));
        peakAbove = std::max(peakAbove, procStatusKb("VmHWM") - before);
    }
    state.counters["peak_above_MB"] = static_cast<double>(peakAbove) / 1024.0;
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

BENCHMARK(BM_BareCurlUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FtpClientUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--serve-ftp") {
        quorvel::test::FtpTestServer::Options o{argv[2]};
        quorvel::test::FtpTestServer server(o);
        std::printf("%d\n%s\n", server.port(), QFile::encodeName(server.caFile()).constData());
        // Output to a pipe is buffered in full, so without the flush the parent would wait for the
        // port until its timeout.
        std::fflush(stdout);
        // Serves until the benchmark closes this program's input.
        char c;
        while (std::fread(&c, 1, 1, stdin) == 1) {
        }
        return 0;
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const int rc = quorvel::bench::runSelectedBenchmarks();
    benchmark::Shutdown();
    return rc;
}
