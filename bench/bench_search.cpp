// The searches of the examination window on a practice of realistic size: the deferred patient search by the
// start of a personal number or a name on 100,000 patients (the query alone, the window's search through its
// search thread beside the query, and the query with the filling of the window's list), and the search of a diagnosis by
// a part of its name on a code list of the full ICD-10 size (12,000 codes, generated), with the reading of that
// list behind the diagnosis boxes when a window opens.
//
// Run: build/bench/bench_search  (the fill takes a few seconds).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "examination/DiagnosisEntry.h"
#include "examination/ExamWindow.h"
#include "examination/LocalCodes.h"
#include "examination/PatientSearch.h"
#include "fixtures/TestEnv.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/localdb/LocalTable.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/LocalCache.h"

namespace {

using namespace quorvel;

constexpr int kPatients = 100000;
using bench::icdCode;
constexpr int kCodes = bench::kFullIcdCodes;

const char* const kFirstNames[] = {"ИВАН",   "ГЕОРГИ", "ДИМИТЪР", "НИКОЛАЙ", "ПЕТЪР",  "ХРИСТО", "ТОДОР",   "СТОЯН",
                                   "ВАСИЛ",  "АТАНАС", "МАРИЯ",   "ИВАНКА",  "ЕЛЕНА",  "ЙОРДАНКА", "ПЕНКА", "ДАНИЕЛА",
                                   "РАДКА",  "СТЕФКА", "ВЕСЕЛИН", "КРАСИМИР", "ЦВЕТАНКА", "ГАЛИНА", "НАДЕЖДА", "ЕМИЛ",
                                   "МИХАИЛ", "АНГЕЛ",  "БОРИС",   "КАЛИНА",  "ЛИЛЯНА", "ВИОЛЕТА"};
const char* const kFamilyStems[] = {"ИВАН",  "ГЕОРГИ", "ДИМИТР", "ПЕТР",   "НИКОЛ", "ХРИСТ",  "СТОЯН", "ТОДОР",
                                    "ИЛИ",   "АТАНАС", "ПАВЛ",   "МАРИН",  "КОЛЕВ", "АНГЕЛ",  "ЙОРДАН", "СТЕФАН",
                                    "ВАСИЛЕВ", "КРЪСТЕВ", "МИХАЙЛ", "ДОНЧЕВ", "РУСЕВ", "ЦВЕТК", "ЖЕЛЯЗК", "КОСТ",
                                    "ПОПОВ", "ЛАЗАР",  "СИМЕОН", "ГРИГОР", "АЛЕКСАНДР", "МИЛЕВ"};

QString egnOf(int i)
{
    // Birth dates from 1930 to 2019, then a running number: unique, spread as a practice's list is.
    const int day = i % 32850;
    const QDate born = QDate(1930, 1, 1).addDays(day);
    const int yy = born.year() % 100;
    const int mm = born.year() >= 2000 ? born.month() + 40 : born.month();
    return QStringLiteral("%1%2%3%4")
        .arg(yy, 2, 10, QLatin1Char('0'))
        .arg(mm, 2, 10, QLatin1Char('0'))
        .arg(born.day(), 2, 10, QLatin1Char('0'))
        .arg(i / 32850, 4, 10, QLatin1Char('0'));
}

QString familyOf(int i, bool female)
{
    const QString stem = QString::fromUtf8(kFamilyStems[(i * 7) % std::size(kFamilyStems)]);
    if (stem.endsWith(QStringLiteral("ОВ")) || stem.endsWith(QStringLiteral("ЕВ"))) return female ? stem + "А" : stem;
    return stem + (female ? QStringLiteral("ОВА") : QStringLiteral("ОВ"));
}

struct Fixture {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<TDataModule1> dm;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("main.fdb"));
        test::createTestDatabase(path);
        fillPatients();
        fillCodes();
        dm = std::make_unique<TDataModule1>();
        dm->connectDatabase(path);
    }

    void fillPatients()
    {
        db::Database db;
        db.connect(path);
        db::Transaction tra(db);
        db::Query ins(db, tra);
        ins.setSql(QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, PAT_ACTIV) "
                                  "VALUES (0, ?, ?, ?, ?, 1)"));
        for (int i = 0; i < kPatients; ++i) {
            const int first = (i * 13) % static_cast<int>(std::size(kFirstNames));
            const bool female = first >= 10 && first <= 23 && first != 18 && first != 19;
            ins.setParams({egnOf(i), QString::fromUtf8(kFirstNames[first]), familyOf(i / 3, female),
                           familyOf(i, female)});
            ins.open();
        }
        ins.close();
        tra.commit();
        db.disconnect();
    }

    // The full code list's size in the workstation's cache: A00.0 to Z99.9 in order, names made of real words.
    static void fillCodes()
    {
        if (!localcache::prepareWorkstationTables()) throw std::runtime_error("local tables");
        const localcache::Mirror& m = *localcache::mirror(QStringLiteral("LockMkb.db"));
        localdb::LocalTable table;
        QString why;
        if (!table.open(localcache::cachePath(m.fileName()), m.local, localdb::OpenMode::Exclusive, &why))
            throw std::runtime_error(why.toStdString());
        int i = 0;
        table.replaceRows([&i](QVariantList& row) {
            if (i >= kCodes) return false;
            const auto [code, name, letter] = icdCode(i);
            row = {i + 1, name, code, 1 + letter, kActiveFlag};
            ++i;
            return true;
        });
        table.close();
    }
};

Fixture* g_fixture = nullptr;

// Six digits of a patient's number, taken in turn from all over the list.
QString egnPrefix(int n) { return egnOf(static_cast<int>((n * 15485863LL) % kPatients)).left(6); }
// The first letters of a family name, as the doctor types them before the pause.
QString namePrefix(int n) { return familyOf(n * 31, n % 2 == 0).left(5); }

// The patient search by the first digits of a personal number: the query alone, on the open attachment.
void BM_PatientSearchByEgnPrefix(benchmark::State& state)
{
    int n = 0;
    size_t rows = 0;
    for (auto _ : state) {
        const auto found = PatientSearch::run(g_fixture->dm->SanvoroDB, PatientSearch::ByEgn, egnPrefix(n++));
        rows += found.size();
        if (found.empty()) {
            state.SkipWithError("nothing found");
            break;
        }
    }
    state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PatientSearchByEgnPrefix)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The patient search by the first letters of a family name: the query alone.
void BM_PatientSearchByFamilyName(benchmark::State& state)
{
    int n = 0;
    size_t rows = 0;
    for (auto _ : state) rows += PatientSearch::run(g_fixture->dm->SanvoroDB, PatientSearch::ByFamilyName, namePrefix(n++)).size();
    state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PatientSearchByFamilyName)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The patient search by the first letters of a first name: the query alone.
void BM_PatientSearchByFirstName(benchmark::State& state)
{
    int n = 0;
    size_t rows = 0;
    for (auto _ : state) {
        const QString typed = QString::fromUtf8(kFirstNames[n++ % std::size(kFirstNames)]).left(4).toLower();
        rows += PatientSearch::run(g_fixture->dm->SanvoroDB, PatientSearch::ByName, typed).size();
    }
    state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PatientSearchByFirstName)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// A name no patient has: the time of finding the place in the name's index, without the rows.
void BM_PatientSearchByRareName(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(PatientSearch::run(g_fixture->dm->SanvoroDB, PatientSearch::ByFamilyName, "ЯНКУЛ"));
}
BENCHMARK(BM_PatientSearchByRareName)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The search as the examination window makes it (its search thread and the attachment it keeps, the rows handed
// back and filled into the window's list) beside the query alone on an open attachment, both timed in every
// iteration, in turns. The time shown is the window's; the counters are medians: "query_ms" the query's,
// "bound_ms" twice the query plus a millisecond (the most the window's search should take) and "ratio" the
// window's over the query's.
void BM_WindowSearchOverQuery(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, g_fixture->dm.get());
    auto* edit1 = w->findChild<QLineEdit*>(QStringLiteral("Edit1"));
    QAbstractItemModel* list = w->findChild<QTableView*>(QStringLiteral("StringGrid1"))->model();
    QEventLoop filled;
    QObject::connect(list, &QAbstractItemModel::modelReset, &filled, &QEventLoop::quit);
    QTimer late;  // a search that never comes ends the wait
    late.setSingleShot(true);
    QObject::connect(&late, &QTimer::timeout, &filled, &QEventLoop::quit);
    const auto windowSearch = [&](const QString& prefix) {
        edit1->setText(prefix);
        w->SearchField = PatientSearch::ByEgn;
        const auto t0 = Clock::now();
        w->InsertDelayTimerTimer();
        late.start(5000);
        filled.exec();
        late.stop();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    const auto querySearch = [&](const QString& prefix, size_t& rows) {
        const auto t0 = Clock::now();
        rows = PatientSearch::run(g_fixture->dm->SanvoroDB, PatientSearch::ByEgn, prefix).size();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    // The window's first search makes its thread and attachment, and both attachments read the index once.
    size_t rows = 0;
    windowSearch(egnPrefix(0));
    querySearch(egnPrefix(0), rows);
    std::vector<double> ours, query;
    int n = 1;
    for (auto _ : state) {
        const QString prefix = egnPrefix(n++);
        double took = 0, alone = 0;
        if (n % 2) {
            alone = querySearch(prefix, rows);
            took = windowSearch(prefix);
        } else {
            took = windowSearch(prefix);
            alone = querySearch(prefix, rows);
        }
        state.SetIterationTime(took);
        ours.push_back(took * 1000);
        query.push_back(alone * 1000);
        if (rows == 0 || size_t(list->rowCount()) != rows) {
            state.SkipWithError("the window did not show the query's rows");
            break;
        }
    }
    if (w->searchThread() && w->searchThread()->attachmentsMade() != 1) state.SkipWithError("the window attached again");
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->AmbList.cancel();
    delete w;
    if (ours.empty()) return;
    const double mine = bench::median(ours), alone = bench::median(query);
    state.counters["query_ms"] = alone;
    state.counters["window_ms"] = mine;
    state.counters["bound_ms"] = 2 * alone + 1;
    state.counters["ratio"] = mine / alone;
}
BENCHMARK(BM_WindowSearchOverQuery)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseManualTime();

// The family-name search with the offer filled into the window's list, as the doctor sees it.
void BM_FamilyNameSearchShown(benchmark::State& state)
{
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, g_fixture->dm.get());
    int n = 0;
    for (auto _ : state) {
        const auto rows = PatientSearch::run(g_fixture->dm->SanvoroDB, PatientSearch::ByFamilyName, namePrefix(n++));
        w->SearchAndFill(rows, w->searchGeneration());
    }
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->AmbList.cancel();
    delete w;
}
BENCHMARK(BM_FamilyNameSearchShown)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The diagnosis search by parts of words of its name, in the workstation's cache of the code list.
void BM_DiagnosisSearchByName(benchmark::State& state)
{
    const char* typed[] = {"хипер тония", "Хипертония есенц", "бронхит хрон", "остър", "тонзилит при деца", "иокардит"};
    int n = 0;
    size_t rows = 0;
    for (auto _ : state) {
        const auto pattern = DiagnosisRules::nameSearchPattern(QString::fromUtf8(typed[n++ % std::size(typed)]));
        rows += localcodes::searchByName(*pattern).size();
    }
    state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DiagnosisSearchByName)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The diagnosis list behind every diagnosis box as the first window after a refill of the cache reads it.
void BM_DiagnosisListFirstRead(benchmark::State& state)
{
    const QString path = localcache::cachePath(QStringLiteral("LockMkb.db"));
    QFile file(path);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new time on the file stands for a refill: the reading of an earlier window is no longer the cache's.
        file.open(QIODevice::ReadWrite);
        file.setFileTime(QDateTime::currentDateTime().addSecs(++n), QFileDevice::FileModificationTime);
        file.close();
        TMkbQuery list;
        state.ResumeTiming();
        list.reopen(TMkbQuery::Order::ByCode);
        if (list.rowCount() != kCodes + 1) {
            state.SkipWithError("the list is not the full one");
            break;
        }
    }
}
BENCHMARK(BM_DiagnosisListFirstRead)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The floor of the first read: the same rows by a bare SQLite select, the file opened each time, every cell
// touched and nothing kept. The number of rows read.
int rawSelectOfTheList(const QByteArray& path)
{
    static const QByteArray active = QStringLiteral("Д").toUtf8();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT MKB_ID, MKB_CODE, DESEAS_NAME, GROUP_ID FROM LockMkb WHERE ACTIVE_MKB = ? ORDER BY MKB_CODE",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, active.constData(), int(active.size()), SQLITE_STATIC);
    int rows = 0;
    size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        bytes += size_t(sqlite3_column_int64(st, 0)) + size_t(sqlite3_column_bytes(st, 1)) +
                 size_t(sqlite3_column_bytes(st, 2)) + size_t(sqlite3_column_int64(st, 3));
        benchmark::DoNotOptimize(sqlite3_column_text(st, 1));
        benchmark::DoNotOptimize(sqlite3_column_text(st, 2));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    benchmark::DoNotOptimize(bytes);
    return rows;
}

void BM_DiagnosisListRawSelect(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(localcache::cachePath(QStringLiteral("LockMkb.db")));
    for (auto _ : state) {
        if (rawSelectOfTheList(path) != kCodes) {
            state.SkipWithError("the select did not give every code");
            break;
        }
    }
}
BENCHMARK(BM_DiagnosisListRawSelect)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The first read and its floor side by side: each iteration times both, in turns, so that a machine whose speed
// changes during the run changes both alike. The time shown is the first read's; "raw_ms" is the bare select's
// and "ratio" the first read's time over the select's, summed over the run.
void BM_DiagnosisListFirstReadOverRaw(benchmark::State& state)
{
    const QString path = localcache::cachePath(QStringLiteral("LockMkb.db"));
    const QByteArray encoded = QFile::encodeName(path);
    QFile file(path);
    int n = 0;
    double ours = 0, raw = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        // As in the first read above: a new time on the file stands for a refill.
        file.open(QIODevice::ReadWrite);
        file.setFileTime(QDateTime::currentDateTime().addSecs(++n), QFileDevice::FileModificationTime);
        file.close();
        auto list = std::make_unique<TMkbQuery>();
        const auto timeRaw = [&] {
            const auto t0 = Clock::now();
            const int rows = rawSelectOfTheList(encoded);
            raw += std::chrono::duration<double>(Clock::now() - t0).count();
            return rows == kCodes;
        };
        bool rawOk = true;
        if (n % 2 == 0) rawOk = timeRaw();
        const auto t0 = Clock::now();
        list->reopen(TMkbQuery::Order::ByCode);
        const double took = std::chrono::duration<double>(Clock::now() - t0).count();
        ours += took;
        if (n % 2 == 1) rawOk = timeRaw();
        state.SetIterationTime(took);
        if (list->rowCount() != kCodes + 1 || !rawOk) {
            state.SkipWithError("the list or the select is not the full one");
            break;
        }
    }
    state.counters["raw_ms"] = benchmark::Counter(raw * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = raw > 0 ? ours / raw : 0;
}
BENCHMARK(BM_DiagnosisListFirstReadOverRaw)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseManualTime();

// The diagnosis list behind every diagnosis box, read when a window opens and when the list's order changes.
void BM_DiagnosisListRead(benchmark::State& state)
{
    TMkbQuery list;
    int n = 0;
    for (auto _ : state) {
        list.reopen(n++ % 2 ? TMkbQuery::Order::ByName : TMkbQuery::Order::ByCode);
        if (list.rowCount() != kCodes + 1) {
            state.SkipWithError("the list is not the full one");
            break;
        }
    }
}
BENCHMARK(BM_DiagnosisListRead)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runOverFixture(argc, argv, "filling 100,000 patients and 12,000 diagnosis codes", g_fixture);
}
