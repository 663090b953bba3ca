#pragma once
// The main of a benchmark program over one filled practice: a private practice folder (QUORVEL_HOME) and Firebird
// root, an offscreen application, what the program still prepares (prepare, false when it cannot), the fixture
// filled once (its time reported), then every registered benchmark. No message box ever waits for a press during
// a run (NoBlockingBoxes), so every benchmark ends on its own.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <functional>
#include <vector>

#include "platform/os/HeapRetention.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Progress.h"

namespace quorvel::bench {

// The median of a benchmark's samples (the mean of the middle two for an even count); 0 for none.
inline double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The processor time this process has spent so far, all its threads together (the embedded database engine's
// included), in seconds: a step's cost on it stays about what it is on an idle machine while other programs share
// the cores, where its time on the clock grows with them.
inline double processorSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The counters of an action timed at a practice of 100,000 and one of 400,000 patients beside its floor at each
// (medians in ms), with the larger practice's figure over the smaller one's.
inline void twoSizeCounters(benchmark::State& state, double small, double large, double floorSmall, double floorLarge)
{
    state.counters["100k_ms"] = small;
    state.counters["400k_ms"] = large;
    state.counters["floor_100k_ms"] = floorSmall;
    state.counters["floor_400k_ms"] = floorLarge;
    state.counters["large_over_small"] = large / small;
}

// While it lives, nothing modal waits for a user: a message of the program is printed and answered OK (a
// benchmark that needs other answers puts its own sink on top), and a modal window that opens some other way is
// closed as soon as the event loop runs and counted in `stray`. A benchmark that meets one reports an error
// instead of hanging.
class NoBlockingBoxes : public ui::MessageSink {
public:
    NoBlockingBoxes() : previous_(&ui::messageSink())
    {
        ui::setMessageSink(this);
        QObject::connect(&sweep_, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            // A progress window tells of work under way and goes by itself.
            if (!w || w->objectName() == QLatin1String(ui::ProgressWindow::kObjectName)) return;
            ++stray;
            std::fprintf(stderr, "a modal window was closed: %s\n", qPrintable(w->windowTitle()));
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
            else w->close();
        });
        sweep_.start(50);
    }
    ~NoBlockingBoxes() override { ui::setMessageSink(previous_); }
    NoBlockingBoxes(const NoBlockingBoxes&) = delete;
    NoBlockingBoxes& operator=(const NoBlockingBoxes&) = delete;

    void message(const QString& caption, const QString& text) override
    {
        ++messages;
        std::fprintf(stderr, "message: %s: %s\n", qPrintable(caption), qPrintable(text));
    }
    bool question(const QString& caption, const QString& text) override
    {
        ++messages;
        std::fprintf(stderr, "question (answered OK): %s: %s\n", qPrintable(caption), qPrintable(text));
        return true;
    }

    int messages = 0;
    int stray = 0;

private:
    ui::MessageSink* previous_;
    QTimer sweep_;
};

// One key typed into a widget, press and release, as the keyboard would deliver it.
inline void pressKey(QWidget* w, QChar c)
{
    QKeyEvent press(QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, c.unicode(), Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
}

// Hands every run to the display reporter and counts the runs that ended with an error (SkipWithError).
class ErrorTally : public benchmark::BenchmarkReporter {
public:
    explicit ErrorTally(benchmark::BenchmarkReporter& display) : display_(display) {}
    bool ReportContext(const Context& context) override { return display_.ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.error_occurred) ++errors;
        display_.ReportRuns(runs);
    }
    void Finalize() override { display_.Finalize(); }
    int errors = 0;

private:
    benchmark::BenchmarkReporter& display_;
};

// Runs the benchmarks the command line selects, shown by reporter or on the console. The program's status: 0 when
// at least one ran and none ended with an error; a program that measured nothing says so and fails, so that
// `make bench` never counts a filter that matched nothing, or a benchmark that gave up, as a measurement.
inline int runSelectedBenchmarks(benchmark::BenchmarkReporter* reporter = nullptr)
{
    benchmark::ConsoleReporter console(isatty(fileno(stdout)) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                              : benchmark::ConsoleReporter::OO_Tabular);
    ErrorTally tally(reporter ? *reporter : console);
    const size_t ran = benchmark::RunSpecifiedBenchmarks(&tally);
    if (ran == 0) {
        std::fprintf(stderr, "no benchmark of this program matches the arguments: nothing was measured\n");
        return 1;
    }
    if (tally.errors > 0) {
        std::fprintf(stderr, "%d benchmark run(s) ended with an error: their figures are missing\n", tally.errors);
        return 1;
    }
    return 0;
}

template <class Fixture>
int runOverFixture(int argc, char** argv, const char* filling, Fixture*& current,
                   const std::function<bool()>& prepare = {}, benchmark::BenchmarkReporter* reporter = nullptr)
{
    // The data layer reads these once, before its first database call.
    QTemporaryDir home, firebirdRoot;
    qputenv("QUORVEL_HOME", QFile::encodeName(home.path()));
    qputenv("QUORVEL_FIREBIRD_ROOT", QFile::encodeName(firebirdRoot.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    os::keepFreedHeap();  // as the programs run
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    NoBlockingBoxes boxes;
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
        rc = runSelectedBenchmarks(reporter);
        current = nullptr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "set-up failed: %s\n", e.what());
        rc = 1;
    }
    benchmark::Shutdown();
    return rc;
}

}  // namespace quorvel::bench
