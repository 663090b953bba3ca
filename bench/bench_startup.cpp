// Start-up of the main program up to the log-in window on screen, against a bare Qt program that shows one
// empty main window. Both benchmarks start the desk program on one practice prepared once, the way `make run`
// prepares it on first use (quorvelsetup --first-use), so that start-up takes its real path (control files,
// databases, log-in window) and never stops at the message about a missing practice.
//
// BM_StartupPerProcess (the honest figure: start-up is paid once per process): each iteration spawns quorveldesk
// and the yardstick program under the offscreen platform and takes the time from the spawn to the first paint of
// the log-in window ("Password") or of the yardstick's window. Neither program is changed for this: the probe
// plugin (ready_probe.cpp) is loaded into both through QT_QPA_GENERIC_PLUGINS and writes the moment of that paint
// on the machine-wide monotonic clock. Both programs pay the same cost for loading the probe. A child that shows
// no window within 30 s is killed and the benchmark reports an error.
//
// BM_StartupInProcess (for comparison): with the QApplication of this program already built, startDesk() plus the
// main window's show up to the painted log-in window, against showing and painting an empty QMainWindow. Message
// boxes are printed and answered instead of shown (NoBlockingBoxes), so a message on the way ends as an error of
// the benchmark, not as a wait.
//
// BM_StartupBreakdown (where the time goes): one start of quorveldesk as above with QUORVEL_STARTUP_TIMING set, so
// that the program writes the end and the length of each step (the application and registration, the splash,
// each created row of the creation table, the help panel, the main window's show, the documents database's attach
// after the first paint); printed as milliseconds since the spawn, with the moment of the log-in window's paint.
// Medians of five starts.
//
// Run: build/bench/bench_startup  (a few seconds). Each benchmark reports its medians and "ratio" = desk/yardstick.
// To compare two builds side by side: QUORVEL_BENCH_OTHER_DESK=/path/to/other/quorveldesk build/bench/bench_startup
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "BenchMain.h"
#include "ProcMemory.h"
#include "shell/Application.h"
#include "shell/FormRegistry.h"
#include "shell/Startup.h"

extern char** environ;

namespace {

constexpr int kIterations = 10;

long long monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

using quorvel::bench::median;

// The practice the desk program starts on: prepared once, as `make run` does on first use, so that start-up
// runs its real path (control files, log-in window) instead of the missing-practice message.
const std::string& preparedHome()
{
    static QTemporaryDir dir;
    static std::string home;
    if (home.empty()) {
        home = QFile::encodeName(dir.filePath(QStringLiteral("practice"))).toStdString();
        QProcess setup;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVEL_HOME"), QString::fromStdString(home));
        setup.setProcessEnvironment(env);
        setup.start(QStringLiteral(QUORVEL_SETUP_PROGRAM), {QStringLiteral("--first-use")});
        if (!setup.waitForFinished(120000) || setup.exitCode() != 0)
            throw std::runtime_error("the practice could not be prepared");
    }
    return home;
}

// How a child is started and watched: extraEnv, more variables for it; afterReadyMs, how long it runs on after
// its paint before it is killed (steps that follow the paint); platform, the Qt platform it draws on ("xcb" with
// display); spawnedAt, the spawn's moment on the monotonic clock; rssKb, when given, receives the child's
// resident memory at its paint and again just before it is killed.
struct StartOptions {
    std::vector<std::string> extraEnv;
    int afterReadyMs = 0;
    std::string platform = "offscreen";
    std::string display;
    long long* spawnedAt = nullptr;
    std::vector<long>* rssKb = nullptr;
};

// Spawns program on the prepared practice with the probe watching for the window named windowName; returns the
// milliseconds from the spawn to that window's first paint. The child is killed once it has reported.
double timeStartup(const char* program, const char* windowName, const StartOptions& options = {})
{
    QTemporaryDir dir;
    if (!dir.isValid()) throw std::runtime_error("no temporary folder");
    const std::string home = preparedHome();
    const std::string report = QFile::encodeName(dir.filePath(QStringLiteral("ready"))).toStdString();

    std::vector<std::string> env;
    static const char* const kOwn[] = {"QT_QPA_PLATFORM=", "QUORVEL_HOME=", "QUORVEL_REPORT_READY=",
                                       "QT_QPA_GENERIC_PLUGINS=", "QT_PLUGIN_PATH=", "DISPLAY="};
    for (char** e = environ; *e; ++e) {
        const std::string_view kv(*e);
        if (std::none_of(std::begin(kOwn), std::end(kOwn), [&](const char* p) { return kv.starts_with(p); }))
            env.emplace_back(kv);
    }
    env.push_back("QT_QPA_PLATFORM=" + options.platform);
    if (!options.display.empty()) env.push_back("DISPLAY=" + options.display);
    env.push_back("QUORVEL_HOME=" + home);
    env.push_back("QUORVEL_REPORT_READY=" + report);
    env.push_back(std::string("QT_QPA_GENERIC_PLUGINS=quorvelready:") + windowName);
    env.push_back("QT_PLUGIN_PATH=" QUORVEL_BENCH_PLUGIN_DIR);
    for (const auto& e : options.extraEnv) env.push_back(e);
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};

    // The children's chatter about the offscreen platform goes nowhere.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    const long long start = monotonicNs();
    if (options.spawnedAt) *options.spawnedAt = start;
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error(std::string("cannot start ") + program);

    long long ready = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ready) {
        if (FILE* f = std::fopen(report.c_str(), "r")) {
            if (std::fscanf(f, "%lld", &ready) != 1) ready = 0;
            std::fclose(f);
            if (ready) break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            throw std::runtime_error(std::string(program) + " ended before its window was shown");
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            throw std::runtime_error(std::string(program) + " showed no window within 30 s");
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const std::string statusFile = "/proc/" + std::to_string(pid) + "/status";
    if (options.rssKb) options.rssKb->push_back(quorvel::bench::procStatusKb("VmRSS", statusFile));
    if (options.afterReadyMs > 0) {
        // Measured from the paint, not from the moment the report was seen.
        const long long waitNs = ready + options.afterReadyMs * 1000000LL - monotonicNs();
        if (waitNs > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(waitNs));
    }
    if (options.rssKb) options.rssKb->push_back(quorvel::bench::procStatusKb("VmRSS", statusFile));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return static_cast<double>(ready - start) / 1e6;
}

void report(benchmark::State& state, const char* what, const std::vector<double>& desk, const std::vector<double>& base)
{
    const double d = median(desk), b = median(base);
    state.counters["desk_ms"] = d;
    state.counters["baseline_ms"] = b;
    state.counters["ratio"] = d / b;
    std::printf("%s: desk %.1f ms, bare window %.1f ms (medians of %zu), ratio desk/bare: %.2f\n",
                what, d, b, desk.size(), d / b);
}

// Spawn to painted log-in window of quorveldesk against spawn to painted window of the bare program, medians.
// With QUORVEL_BENCH_OTHER_DESK naming another build of quorveldesk (an earlier version, say), that program is
// timed in the same rounds, so that the two versions are compared side by side on the same machine load.
void BM_StartupPerProcess(benchmark::State& state)
{
    std::vector<double> desk, base, other;
    const std::string otherDesk = qEnvironmentVariable("QUORVEL_BENCH_OTHER_DESK").toStdString();
    try {
        // One untimed start of each first: the page cache then holds both programs and the Qt libraries.
        timeStartup(QUORVEL_DESK_PROGRAM, "Password");
        timeStartup(QUORVEL_BASELINE_PROGRAM, "MainWindow");
        if (!otherDesk.empty()) timeStartup(otherDesk.c_str(), "Password");
        for (auto _ : state) {
            // Alternating the order keeps a drift of the machine from landing on one side.
            const bool deskFirst = desk.size() % 2 == 0;
            if (!deskFirst) base.push_back(timeStartup(QUORVEL_BASELINE_PROGRAM, "MainWindow"));
            if (!deskFirst && !otherDesk.empty()) other.push_back(timeStartup(otherDesk.c_str(), "Password"));
            desk.push_back(timeStartup(QUORVEL_DESK_PROGRAM, "Password"));
            if (deskFirst && !otherDesk.empty()) other.push_back(timeStartup(otherDesk.c_str(), "Password"));
            if (deskFirst) base.push_back(timeStartup(QUORVEL_BASELINE_PROGRAM, "MainWindow"));
            state.SetIterationTime(desk.back() / 1e3);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    report(state, "per process", desk, base);
    if (!otherDesk.empty()) {
        const double o = median(other), b = median(base), d = median(desk);
        state.counters["other_desk_ms"] = o;
        std::printf("per process, %s: %.1f ms, ratio to the bare window: %.2f; this build / that one: %.2f\n",
                    otherDesk.c_str(), o, o / b, d / o);
    }
}
BENCHMARK(BM_StartupPerProcess)->Iterations(kIterations)->UseManualTime()->Unit(benchmark::kMillisecond);

// One start of quorveldesk with its step log: each step's end in ms since the spawn and its length, in order.
void BM_StartupBreakdown(benchmark::State& state)
{
    struct Step {
        std::string label;
        std::vector<double> endMs, lengthMs;
    };
    std::vector<Step> steps;
    std::vector<double> painted;
    try {
        timeStartup(QUORVEL_DESK_PROGRAM, "Password");  // warm the page cache
        for (auto _ : state) {
            QTemporaryDir dir;
            const std::string log = QFile::encodeName(dir.filePath(QStringLiteral("steps"))).toStdString();
            long long spawned = 0;
            StartOptions options;
            options.extraEnv = {"QUORVEL_STARTUP_TIMING=" + log};
            options.afterReadyMs = 1000;
            options.spawnedAt = &spawned;
            const double ms = timeStartup(QUORVEL_DESK_PROGRAM, "Password", options);
            painted.push_back(ms);
            state.SetIterationTime(ms / 1e3);
            QFile f(QString::fromStdString(log));
            if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("the desk program wrote no step log");
            size_t i = 0;
            for (const QByteArray& line : f.readAll().split('\n')) {
                const QList<QByteArray> parts = line.split('\t');
                if (parts.size() != 3) continue;
                const std::string label = parts[0].toStdString();
                // Steps are matched by position and label; a start that took another path only adds its own.
                while (i < steps.size() && steps[i].label != label) ++i;
                if (i == steps.size()) steps.push_back({label, {}, {}});
                steps[i].endMs.push_back(static_cast<double>(parts[1].toLongLong() - spawned) / 1e6);
                steps[i].lengthMs.push_back(static_cast<double>(parts[2].toLongLong()) / 1e6);
                ++i;
            }
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    std::printf("where start-up goes (medians of %zu starts, ms since the spawn / length of the step):\n", painted.size());
    bool paintShown = false;
    const double paint = median(painted);
    for (const Step& s : steps) {
        const double end = median(s.endMs);
        if (!paintShown && end > paint) {
            std::printf("  %8.1f            log-in window painted\n", paint);
            paintShown = true;
        }
        std::printf("  %8.1f  %8.2f  %s\n", end, median(s.lengthMs), s.label.c_str());
    }
    if (!paintShown) std::printf("  %8.1f            log-in window painted\n", paint);
    state.counters["painted_ms"] = paint;
}
BENCHMARK(BM_StartupBreakdown)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// An X server of this benchmark's own (Xvfb, on a display number it picks itself), so that the programs draw on a
// real display as on a workstation; stopped with the object. Empty display() when Xvfb cannot be started.
class OwnXServer {
public:
    OwnXServer()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);  // -displayfd writes the chosen number here
        char* argv[] = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"), const_cast<char*>("3"),
                        const_cast<char*>("-screen"), const_cast<char*>("0"), const_cast<char*>("1920x1080x24"),
                        const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), nullptr};
        const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            pid_ = 0;
            close(fds[0]);
            return;
        }
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~OwnXServer()
    {
        if (!pid_) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

// Resident memory of quorveldesk at its painted log-in window and three seconds later (what is made after the
// paint has been made by then), beside the bare window's at the same moments, in turns within one run. Arg 0:
// the offscreen platform; arg 1: an X server of its own (Xvfb), as on a workstation's display. The counters are
// medians in MB and the ratios desk/bare.
void BM_StartupMemory(benchmark::State& state)
{
    constexpr int kAfterPaintMs = 3000;
    std::unique_ptr<OwnXServer> xserver;
    StartOptions desk, bare;
    if (state.range(0) == 1) {
        xserver = std::make_unique<OwnXServer>();
        if (xserver->display().empty()) {
            state.SkipWithError("Xvfb could not be started");
            return;
        }
        desk.platform = bare.platform = "xcb";
        desk.display = bare.display = xserver->display();
    }
    desk.afterReadyMs = bare.afterReadyMs = kAfterPaintMs;
    std::vector<double> deskPainted, deskLater, barePainted, bareLater;
    try {
        timeStartup(QUORVEL_DESK_PROGRAM, "Password", desk);  // the page cache then holds both programs
        timeStartup(QUORVEL_BASELINE_PROGRAM, "MainWindow", bare);
        for (auto _ : state) {
            std::vector<long> d, b;
            desk.rssKb = &d;
            bare.rssKb = &b;
            const bool deskFirst = deskPainted.size() % 2 == 0;
            if (!deskFirst) timeStartup(QUORVEL_BASELINE_PROGRAM, "MainWindow", bare);
            state.SetIterationTime(timeStartup(QUORVEL_DESK_PROGRAM, "Password", desk) / 1e3);
            if (deskFirst) timeStartup(QUORVEL_BASELINE_PROGRAM, "MainWindow", bare);
            if (d.size() != 2 || b.size() != 2 || std::min({d[0], d[1], b[0], b[1]}) <= 0)
                throw std::runtime_error("the resident memory could not be read");
            deskPainted.push_back(d[0] / 1024.0);
            deskLater.push_back(d[1] / 1024.0);
            barePainted.push_back(b[0] / 1024.0);
            bareLater.push_back(b[1] / 1024.0);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const double dp = median(deskPainted), dl = median(deskLater), bp = median(barePainted), bl = median(bareLater);
    state.counters["desk_painted_MB"] = dp;
    state.counters["desk_3s_MB"] = dl;
    state.counters["bare_painted_MB"] = bp;
    state.counters["bare_3s_MB"] = bl;
    state.counters["ratio_painted"] = dp / bp;
    state.counters["ratio_3s"] = dl / bl;
    std::printf("resident memory (%s, medians of %zu): at the paint desk %.1f MB, bare window %.1f MB, ratio %.2f; "
                "%d ms later desk %.1f MB, bare window %.1f MB, ratio %.2f\n",
                state.range(0) == 1 ? "Xvfb" : "offscreen", deskPainted.size(), dp, bp, dp / bp, kAfterPaintMs, dl, bl,
                dl / bl);
}
BENCHMARK(BM_StartupMemory)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Sends pending events until the widget has been painted once.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* w) : w_(w) { w->installEventFilter(this); }
    ~PaintWatch() override
    {
        if (w_) w_->removeEventFilter(this);
    }
    void waitPainted()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!painted_ && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!painted_) throw std::runtime_error("window never painted");
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) painted_ = true;
        return false;
    }

private:
    QPointer<QWidget> w_;
    bool painted_ = false;
};

// startDesk() on the prepared practice up to the painted log-in window, in this process.
double timeDeskInProcess(QApplication& app, const quorvel::bench::NoBlockingBoxes& boxes)
{
    qputenv("QUORVEL_HOME", QByteArray::fromStdString(preparedHome()));
    const int messagesBefore = boxes.messages + boxes.stray;
    auto& registry = quorvel::FormRegistry::instance();
    const long long start = monotonicNs();
    // As runDesk does, without its message loop; the log-in window shows itself when it is created.
    if (!quorvel::startDesk(app).started) throw std::runtime_error("another copy holds the lock");
    auto* login = registry.get<QWidget>(QStringLiteral("Password"));
    if (!login) throw std::runtime_error("no log-in window");
    PaintWatch watch(login);
    if (auto* main = registry.get<QWidget>(QStringLiteral("MainForm"))) main->showMaximized();
    login->raise();
    login->activateWindow();
    watch.waitPainted();
    const double ms = static_cast<double>(monotonicNs() - start) / 1e6;
    registry.destroyAll();
    quorvel::releaseSingleInstance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The log-in window of a prepared practice comes up without a word; a message means start-up took another path.
    if (boxes.messages + boxes.stray != messagesBefore) throw std::runtime_error("start-up showed a message (see above)");
    return ms;
}

// An empty QMainWindow shown and painted once, in this process.
double timeBareWindowInProcess()
{
    const long long start = monotonicNs();
    QMainWindow window;
    PaintWatch watch(&window);
    window.show();
    watch.waitPainted();
    return static_cast<double>(monotonicNs() - start) / 1e6;
}

// startDesk() to painted log-in window in this process against an empty QMainWindow shown and painted, medians.
void BM_StartupInProcess(benchmark::State& state)
{
    auto& app = *static_cast<QApplication*>(QCoreApplication::instance());
    quorvel::registerShellObjects();
    quorvel::bench::NoBlockingBoxes boxes;
    std::vector<double> desk, base;
    try {
        // The first run loads fonts, styles and translations; the rest measure the windows.
        timeDeskInProcess(app, boxes);
        timeBareWindowInProcess();
        for (auto _ : state) {
            desk.push_back(timeDeskInProcess(app, boxes));
            base.push_back(timeBareWindowInProcess());
            state.SetIterationTime(desk.back() / 1e3);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    quorvel::FormRegistry::instance().reset();
    quorvel::releaseSingleInstance();
    if (!desk.empty()) report(state, "in process", desk, base);
}
BENCHMARK(BM_StartupInProcess)->Iterations(kIterations)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform warns about what it cannot do (raise a window, size hints); that is noise here.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type == QtWarningMsg && msg.startsWith(QLatin1String("This plugin does not support"))) return;
        std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    // The same application object as quorveldesk's own main builds.
    QApplication app(argc, argv);
    quorvel::prepareApplication(app);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const int rc = quorvel::bench::runSelectedBenchmarks();
    benchmark::Shutdown();
    return rc;
}
