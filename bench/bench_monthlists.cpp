// The month's lists and exports that choose patients of the register, at 100,000 and at 400,000 patients of whom
// the same 3,000 are registered (bench/PracticeData.h, the lists practice), so that each shows the same rows at
// both sizes; and the service's status pass on the service practice of each size (a batch of the same size):
//
//  - BM_ProphylacticMonths: "Профилактични прегледи", the registered patients with their year's sheets;
//  - BM_BookInventory: the prescription-book inventory, the registered holders of a book;
//  - BM_ChildrenOutside: the registered children of the fund that the child register lacks;
//  - BM_ReferralCorrection: the referral correction, its persons by age band and its month's sheets;
//  - BM_PatientExport/<0|1>: "Експорт – Пациенти" of those born in five years, alphabetical: only the registered
//    (0, the same rows at both sizes), everyone (1, four times the rows at the larger size, its floor the
//    export's own statement bare);
//  - BM_DispensaryImport: the fund's dispensary list of 1,500 rows put in place of the register;
//  - BM_StatusPass: one status pass, the batch chosen and its answer written.
//
// Each beside its floor, on the same connection: the bare read of the patients the action shows along an index (the
// registered patients; those of them with a book; the registered children; the export's own statement; the list's
// patients by their numbers; the batch's patients by their numbers). Every iteration does the action and its floor at both sizes, the order changing from one
// iteration to the next. The counters are medians: the action's time on the clock and its processor time (the
// process's, the embedded engine's included, which other work on the machine hardly changes), its floor's time, the
// PATIENT records the engine read for it in storage order and through an index (the same at every run), the rows
// it shows, and the larger practice's time and processor time over the smaller one's.
//
// Figures of two runs on the development machine (8 cores at 2 GHz, 8 MiB of L3 cache; four other developers
// building and testing on it, load average 2.5 and 11), medians of 15, at 100,000 / 400,000 patients, the quieter
// run's times first; the ratio is the larger practice's processor time over the smaller one's in both runs:
//   action                                rows shown      PATIENT read          ms (floor)                ratio
//                                                         in order / by index
//   "Профилактични прегледи"              3,000           0 / 3,000             46 (27) / 51 (30)         1.11, 1.05
//   prescription-book inventory           429             0 / 3,000             21 (19) / 24 (23)         1.15, 1.19
//   children outside the child register   486             0 / 486               4.0 (3.1) / 3.9 (3.1)     0.99, 0.98
//   referral correction                   3,000           0 / 3,756             32 (24) / 38 (28)         1.18, 1.19
//   export of the registered, 5 years     164             0 / 164               2.5 (2.0) / 2.5 (2.0)     1.00, 0.99
//   export of everyone, 5 years           5,378 / 21,500  0 / as many as shown  79 (52) / 260 (192)       3.29, 3.63
//   dispensary list of 1,500 in place     1,500           0 / 3,000             127 (51) / 122 (61)       0.95, 1.03
//   status pass                           28              0 / 85                4.1 (1.0) / 4.2 (1.0)     1.02, 1.05
// The reads are the same at both sizes and in both runs. Under the heavier load the times on the clock grew by up
// to a half and their ratios by up to 0.3, the processor times by up to a fifth and their ratios by up to 0.05.
//
// Run: build/bench/bench_monthlists  (the first run fills the practices, a few minutes).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "BenchMain.h"
#include "PracticeData.h"
#include "fixtures/RecordReads.h"
#include "fundreports/ReferralFigures.h"
#include "patients/PatientIndexes.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/office/WorkbookWriter.h"
#include "registers/DispExchange.h"
#include "registers/MonthViews.h"
#include "registers/RegisterExport.h"
#include "registers/RegisterSheets.h"
#include "reports/PatExport.h"
#include "reports/RecBooks.h"
#include "service/StatusPass.h"
#include "status/BatchStatus.h"

namespace {

using namespace quorvel;
using bench::median;
using bench::processorSeconds;

constexpr int kSmall = 100000, kLarge = 400000;
const QDate kYearFrom(bench::kListsYear, 1, 1), kYearTo(bench::kListsYear, 12, 31);
const QDate kExportFrom(2000, 1, 1), kExportTo(2004, 12, 31);
const QDate kChildFrom = kYearTo.addYears(-18).addDays(1);  // the children of the year's end

// One size: copies of its practices, each on a connection of its own, and the fund's list of its dispensary
// register.
struct Practice {
    QTemporaryDir dir;
    db::Database lists, service;
    std::vector<DispListRow> dispensaryList;

    explicit Practice(int patients)
    {
        const QString listsPath = dir.filePath(QStringLiteral("lists.fdb"));
        if (!QFile::copy(bench::listsPracticeFile(patients), listsPath))
            throw std::runtime_error("the lists practice cannot be copied");
        QFile::setPermissions(listsPath, QFile::ReadOwner | QFile::WriteOwner);
        lists.connect(listsPath);
        const QString servicePath = dir.filePath(QStringLiteral("service.fdb"));
        bench::servicePracticeCopy(patients, servicePath);
        service.connect(servicePath);

        db::Transaction tra(lists, db::TransactionParams::report());
        db::Query q(lists, tra);
        q.setSql(QStringLiteral("SELECT P.EGN, D.DISP_FAIL_NUM, D.BEGDATE FROM DISP_PATIENTS D JOIN PATIENT P ON "
                                "P.PATIENT_ID = D.PATH_ID ORDER BY D.DISP_FAIL_NUM"));
        for (q.open(); !q.eof(); q.next()) {
            DispListRow r;
            r.row = int(dispensaryList.size()) + 5;
            r.egn = q.field(0).toString();
            r.failNum = q.field(1).toString();
            r.code = QStringLiteral("I10");
            r.date = q.field(2).toDate().toString(QStringLiteral("dd.MM.yyyy"));
            r.ambList = QStringLiteral("1");
            dispensaryList.push_back(std::move(r));
        }
        tra.commit();
    }
};

struct Fixture {
    std::map<int, std::unique_ptr<Practice>> at;
    Fixture()
    {
        for (int patients : {kSmall, kLarge}) at[patients] = std::make_unique<Practice>(patients);
    }
};

Fixture* g_fixture = nullptr;

// The rows a statement gives, fetched and dropped.
qint64 fetchAll(db::Database& db, const QString& sql, const QVariantList& params = {})
{
    db::Transaction tra(db, db::TransactionParams::report());
    db::Query q(db, tra);
    q.setSql(sql);
    q.setParams(params);
    qint64 rows = 0;
    for (q.open(); !q.eof(); q.next()) ++rows;
    q.close();
    tra.commit();
    return rows;
}

// The registered patients, with what a list of them shows.
qint64 registeredFloor(Practice& p)
{
    return fetchAll(p.lists, QStringLiteral("SELECT PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, BORN_DATE, ZOSL "
                                            "FROM PATIENT WHERE ") +
                                 patients::onRegister());
}

// The patients of the numbers, read by them a slice at a time.
qint64 byNumbers(db::Database& db, const QVariantList& numbers)
{
    qint64 rows = 0;
    forKeyTexts(numbers, [&](const QString& markers, const QVariantList& slice) {
        rows += fetchAll(db, QStringLiteral("SELECT PATIENT_ID, EGN, EGN_ENCH, DISPANS FROM PATIENT WHERE EGN IN (") +
                                 markers + QLatin1Char(')'),
                         slice);
    });
    return rows;
}

reports::PatientExportOptions exportOptions(bool everyone)
{
    reports::PatientExportOptions o;
    o.from = kExportFrom;
    o.to = kExportTo;
    o.alphabetical = true;
    o.onlyRegistered = !everyone;
    return o;
}

// The rows the action shows (negative when it did not do what it should), on the connection it uses.
struct Timed {
    std::function<qint64(Practice&)> action;
    std::function<qint64(Practice&)> floor;
    std::function<db::Database&(Practice&)> connection = [](Practice& p) -> db::Database& { return p.lists; };
};

void sideBySide(benchmark::State& state, const char* what, const Timed& timed)
{
    Fixture& f = *g_fixture;
    std::map<int, std::vector<double>> ms, cpu, floorMs;
    std::map<int, test::TableReads> reads;
    std::map<int, qint64> shown;
    for (auto _ : state) {
        const bool largeFirst = ms[kLarge].size() % 2 == 1;
        for (int patients : largeFirst ? std::vector<int>{kLarge, kSmall} : std::vector<int>{kSmall, kLarge}) {
            Practice& p = *f.at[patients];
            db::Database& db = timed.connection(p);
            const test::TableReads before = test::tableReads(db, QStringLiteral("PATIENT"));
            QElapsedTimer t;
            const double cpuStart = processorSeconds();
            t.start();
            const qint64 rows = timed.action(p);
            const double seconds = t.nsecsElapsed() / 1e9;
            const double cpuSeconds = processorSeconds() - cpuStart;
            const test::TableReads read = test::tableReads(db, QStringLiteral("PATIENT")) - before;
            t.restart();
            const qint64 floorRows = timed.floor(p);
            const double floorSeconds = t.nsecsElapsed() / 1e9;
            if (rows < 0 || floorRows <= 0) {
                state.SkipWithError(rows < 0 ? "the action did not do what it should" : "the floor read nothing");
                return;
            }
            ms[patients].push_back(seconds * 1000);
            cpu[patients].push_back(cpuSeconds * 1000);
            floorMs[patients].push_back(floorSeconds * 1000);
            reads[patients] = read;  // the same at every run
            shown[patients] = rows;
            if (patients == kLarge) state.SetIterationTime(seconds);
        }
    }
    const double ms1 = median(ms[kSmall]), ms4 = median(ms[kLarge]);
    const double cpu1 = median(cpu[kSmall]), cpu4 = median(cpu[kLarge]);
    const double fl1 = median(floorMs[kSmall]), fl4 = median(floorMs[kLarge]);
    bench::twoSizeCounters(state, ms1, ms4, fl1, fl4);
    state.counters["cpu_100k_ms"] = cpu1;
    state.counters["cpu_400k_ms"] = cpu4;
    state.counters["seq_reads_400k"] = double(reads[kLarge].sequential);
    state.counters["idx_reads_400k"] = double(reads[kLarge].indexed);
    state.counters["rows_400k"] = double(shown[kLarge]);
    state.counters["cpu_large_over_small"] = cpu4 / cpu1;
    std::printf("%s (medians of %zu): rows shown %lld and %lld; 100,000 patients %.1f ms, processor %.1f ms (floor %.1f "
                "ms), PATIENT read %lld in order, %lld by index; 400,000 patients %.1f ms, processor %.1f ms (floor "
                "%.1f ms), PATIENT read %lld in order, %lld by index; 400,000 over 100,000: %.2f, processor %.2f\n",
                what, ms[kLarge].size(), static_cast<long long>(shown[kSmall]), static_cast<long long>(shown[kLarge]),
                ms1, cpu1, fl1, static_cast<long long>(reads[kSmall].sequential),
                static_cast<long long>(reads[kSmall].indexed), ms4, cpu4, fl4,
                static_cast<long long>(reads[kLarge].sequential), static_cast<long long>(reads[kLarge].indexed),
                ms4 / ms1, cpu4 / cpu1);
    std::fflush(stdout);
    if (reads[kSmall].sequential > 0 || reads[kLarge].sequential > 0)
        state.SkipWithError("the action read PATIENT in storage order");
}

void BM_ProphylacticMonths(benchmark::State& state)
{
    sideBySide(state, "\"Профилактични прегледи\" for a year",
               {[](Practice& p) {
                    const auto rows = monthviews::prophylacticRows(p.lists, kYearFrom, kYearTo);
                    return rows.size() == size_t(bench::kListsRegistered) ? qint64(rows.size()) : -1;
                },
                registeredFloor});
}
BENCHMARK(BM_ProphylacticMonths)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BookInventory(benchmark::State& state)
{
    sideBySide(state, "the prescription-book inventory",
               {[](Practice& p) {
                    const auto inventory = reports::readBookInventory(p.lists, 0);
                    return inventory.holders.empty() ? -1 : qint64(inventory.holders.size());
                },
                [](Practice& p) {
                    return fetchAll(p.lists, QStringLiteral("SELECT KNMKB, KNDATA, EGN, NAME, SECOND_NAME, FAMILI_NAME, "
                                                            "RP_BOOK_NUM FROM PATIENT WHERE %1 AND RP_BOOK_NUM IS NOT NULL")
                                                 .arg(patients::onRegister()));
                }});
}
BENCHMARK(BM_BookInventory)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ChildrenOutside(benchmark::State& state)
{
    sideBySide(state, "the children outside the child register",
               {[](Practice& p) {
                    db::Transaction tra(p.lists, db::TransactionParams::snapshotReport());
                    const QStringList children = registersheets::childrenOutsideRegister(tra, kChildFrom, QStringLiteral("22"));
                    tra.commit();
                    return children.isEmpty() ? -1 : qint64(children.size());
                },
                [](Practice& p) {
                    return fetchAll(p.lists,
                                    QStringLiteral("SELECT EGN, NAME, SECOND_NAME, FAMILI_NAME FROM PATIENT WHERE %1 >= ?")
                                        .arg(patients::registeredBirthDate()),
                                    {kChildFrom});
                }});
}
BENCHMARK(BM_ChildrenOutside)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReferralCorrection(benchmark::State& state)
{
    sideBySide(state, "the referral correction of a month",
               {[](Practice& p) {
                    const QDate month(bench::kListsYear, 5, 1);
                    const auto figures = fundreports::ReferralFigures(p.lists).correction(
                        month, month.addMonths(1).addDays(-1), month.addMonths(-1), month.addMonths(1).addDays(-1));
                    const qint64 persons = figures.persons.at(8);
                    return persons == bench::kListsRegistered ? persons : -1;
                },
                registeredFloor});
}
BENCHMARK(BM_ReferralCorrection)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PatientExport(benchmark::State& state)
{
    const bool everyone = state.range(0) == 1;
    sideBySide(state, everyone ? "\"Експорт – Пациенти\", everyone born in five years"
                               : "\"Експорт – Пациенти\", the registered born in five years",
               {[everyone](Practice& p) {
                    office::WorkbookWriter book;
                    const int rows = reports::writePatientExport(p.lists, exportOptions(everyone), book.sheet(0));
                    return rows > 0 ? qint64(rows) : -1;
                },
                [everyone](Practice& p) {
                    return fetchAll(p.lists, reports::patientExportStatement(exportOptions(everyone)),
                                    {kExportFrom, kExportTo});
                }});
}
BENCHMARK(BM_PatientExport)->DenseRange(0, 1)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DispensaryImport(benchmark::State& state)
{
    sideBySide(state, "the fund's dispensary list of 1,500 rows in place of the register",
               {[](Practice& p) {
                    DispExchange exchange(p.lists);
                    const QStringList findings = exchange.importRows(p.dispensaryList, true);
                    return findings.isEmpty() && exchange.imported() == int(p.dispensaryList.size())
                               ? qint64(exchange.imported())
                               : -1;
                },
                [](Practice& p) {
                    QVariantList numbers;
                    for (const DispListRow& r : p.dispensaryList) numbers << r.egn;
                    return byNumbers(p.lists, numbers);
                }});
}
BENCHMARK(BM_DispensaryImport)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StatusPass(benchmark::State& state)
{
    // The batch of the last pass, for its floor.
    auto asked = std::make_shared<std::map<const Practice*, QVariantList>>();
    Timed timed{[asked](Practice& p) -> qint64 {
                    const QDate today = QDate::currentDate();
                    service::StatusPass pass(p.service, 3);
                    const auto due = pass.selectDue(today);
                    if (!due || due->patients.size() != online::kBatchSize) return -1;
                    QHash<QString, online::BatchOutcome> outcomes;
                    QVariantList numbers;
                    for (const online::BatchPatient& b : due->patients) {
                        outcomes.insert(b.personalNumber, online::BatchOutcome::Insured);
                        numbers << b.personalNumber;
                    }
                    (*asked)[&p] = numbers;
                    return pass.write(outcomes, due->patients, today).rows == online::kBatchSize ? online::kBatchSize : -1;
                },
                [asked](Practice& p) { return byNumbers(p.service, (*asked)[&p]); },
                [](Practice& p) -> db::Database& { return p.service; }};
    sideBySide(state, "one status pass of the service", timed);
}
BENCHMARK(BM_StatusPass)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return bench::runOverFixture(argc, argv, "the lists and service practices of 100,000 and 400,000 patients", g_fixture);
}
