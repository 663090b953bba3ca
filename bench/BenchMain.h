#pragma once
// The main of a benchmark program over one filled practice: a private practice folder (QUORVEL_HOME) and Firebird
// root, an offscreen application, what the program still prepares (prepare, false when it cannot), the fixture
// filled once (its time reported), then every registered benchmark.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <exception>
#include <functional>

namespace quorvel::bench {

template <class Fixture>
int runOverFixture(int argc, char** argv, const char* filling, Fixture*& current,
                   const std::function<bool()>& prepare = {})
{
    // The data layer reads these once, before its first database call.
    QTemporaryDir home, firebirdRoot;
    qputenv("QUORVEL_HOME", QFile::encodeName(home.path()));
    qputenv("QUORVEL_FIREBIRD_ROOT", QFile::encodeName(firebirdRoot.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (prepare && !prepare()) return 1;
    int rc = 0;
    try {
        std::printf("%s ...\n", filling);
        std::fflush(stdout);
        QElapsedTimer t;
        t.start();
        Fixture fixture;
        std::printf("filled in %.1f s\n", t.elapsed() / 1000.0);
        std::fflush(stdout);
        current = &fixture;
        benchmark::RunSpecifiedBenchmarks();
        current = nullptr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "set-up failed: %s\n", e.what());
        rc = 1;
    }
    benchmark::Shutdown();
    return rc;
}

}  // namespace quorvel::bench
