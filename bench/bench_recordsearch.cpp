// Finding saved sheets on a practice of realistic size (100,000 patients, 500,000 sheets of one doctor): a month's
// search with every output column and one patient's sheets by personal number, each beside its bare statement
// without the column list and fragments; and a list of 3,000 rows printed to PDF.
//
// Run: build/bench/bench_recordsearch. The practice is the prescription benchmarks' (generated once into the
// build folder and kept there); its sheets are given one doctor here.
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QTemporaryDir>
#include <memory>

#include "examination/RecordSearch.h"
#include "examination/RecordSearchPrint.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/report/ReportPainter.h"

namespace {

using namespace quorvel;
using namespace quorvel::recordsearch;

// Default member values set the practice's size, and the filling lambda can use this constant
// without a capture because it stands at namespace scope.
const bench::PrescriptionPractice kSize;

struct Fixture {
    // Declared before the connection, so it is destroyed after it: the database is closed before
    // its directory is removed.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<db::Database> db;
    int doctor = 0;
    QDate monthStart;
    QString egn;

    // Prepares everything the benchmarks share, so none of this work falls into their timed loops.
    // The order matters: the doctor must exist before the sheets are assigned to him, and the
    // changes must be committed before the reading transaction looks for the month.
    Fixture()
    {
        path = dir.filePath(QStringLiteral("main.fdb"));
        bench::copyPractice(QStringLiteral("prescriptions"), bench::kPrescriptionPracticeVersion,
                            [](db::Database& d) { bench::fillPrescriptionPractice(d, kSize); }, path);
        db = std::make_unique<db::Database>();
        db->connect(path);
        db::Transaction tra(*db);
        // The key is taken from RETURNING, not from the 0 that was passed in, because the doctor's
        // row has to refer to the user as stored.
        const QVariant user = bench::firstValueOf(
            *db, tra, QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (0, 'benchdoc') RETURNING USER_ID"));
        doctor = bench::firstValueOf(*db, tra,
                                     QStringLiteral("INSERT INTO DOCTORS (PROFF_ID, USER_ID) VALUES (0, ?) "
                                                    "RETURNING PROFF_ID"),
                                     {user})
                     .toInt();
        db::Query update(*db, tra);
        // Without a WHERE clause this reaches the whole table, so a search by this doctor covers
        // all the sheets. Copying the key into the sheet number also gives each sheet its own
        // number, which settles the order of sheets with the same date.
        update.setSql(QStringLiteral("UPDATE AMBULATLIST SET DOC_ID = ?, AMBULATLIST_NUM = AMBULLIST_ID"));
        update.setParams({doctor});
        update.open();
        update.close();
        tra.commit();
        db::Transaction read(*db, db::TransactionParams::report());
        const QDate last = db::scalar(read, QStringLiteral("SELECT MAX(OBSERV_DATA) FROM AMBULATLIST")).toDate();
        // Takes the month before the newest sheet's, since the newest month may break off partway.
        // With a last sheet on 2025-03-17, the first of that month is 2025-03-01 and monthStart
        // becomes 2025-02-01.
        monthStart = QDate(last.year(), last.month(), 1).addMonths(-1);
        egn = db::scalar(read, QStringLiteral("SELECT EGN FROM PATIENT WHERE PATIENT_ID = 1")).toString();
        read.commit();
        run(*db, monthSearch()->sql, monthSearch()->params);  // warm the page cache for both sides
    }
    // Asks for every output column over one month, from monthStart to the first day of the next
    // month, for example 2025-02-01 to 2025-03-01.
    std::optional<Statement> monthSearch() const
    {
        Conditions c;
        c.columns.fill(true);
        c.dateMode = DateMode::Period;
        c.from = monthStart;
        c.to = monthStart.addMonths(1);
        return build(c, doctor, 0);
    }
    // Sets no dates, so apart from the doctor only the personal number narrows the result; the
    // columns are the same as in the month's search.
    std::optional<Statement> patientSearch() const
    {
        Conditions c;
        c.columns.fill(true);
        c.egn = egn;
        return build(c, doctor, 0);
    }
};

// Benchmark functions receive only their state, so they reach the practice through this pointer.
// It stays null until main hands it to runOverFixture, so nothing may use it during static
// initialisation.
Fixture* g_fixture = nullptr;

void BM_MonthSearch(benchmark::State& state)
{
    // The statement is built once, outside the loop, so the time covers running it and collecting
    // its rows but not composing the SQL.
    const auto s = g_fixture->monthSearch();
    size_t rows = 0;
    for (auto _ : state) rows = run(*g_fixture->db, s->sql, s->params).rows.size();
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_MonthSearch)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Goes through the same run() as the full search but selects only the key, with no joins and no
// sorting. It reuses the search's parameters, so its placeholders must keep their order: doctor,
// start, end. A change in the order build() produces has to be repeated here.
void BM_BareMonth(benchmark::State& state)
{
    const auto s = g_fixture->monthSearch();
    for (auto _ : state)
        run(*g_fixture->db,
            QStringLiteral("SELECT A.AMBULLIST_ID FROM AMBULATLIST A WHERE A.DOC_ID = ? AND A.OBSERV_DATA >= ? AND "
                           "A.OBSERV_DATA < ?"),
            s->params);
}
BENCHMARK(BM_BareMonth)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_PatientSearch(benchmark::State& state)
{
    const auto s = g_fixture->patientSearch();
    size_t rows = 0;
    for (auto _ : state) rows = run(*g_fixture->db, s->sql, s->params).rows.size();
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_PatientSearch)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The join stays even in the bare form because the personal number is a column of PATIENT. The
// parameters come from patientSearch(), so the doctor must remain the first and the number the
// second.
void BM_BarePatient(benchmark::State& state)
{
    const auto s = g_fixture->patientSearch();
    for (auto _ : state)
        run(*g_fixture->db,
            QStringLiteral("SELECT A.AMBULLIST_ID FROM AMBULATLIST A JOIN PATIENT ON PATIENT.PATIENT_ID = "
                           "A.PATIENT_ID WHERE A.DOC_ID = ? AND PATIENT.EGN = ?"),
            s->params);
}
BENCHMARK(BM_BarePatient)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The same statements as a developer would write them by hand, read with a plain query: what the search costs
// beyond its own rows and columns.
const QString kHandColumns = QStringLiteral(
    "SELECT A.AMBULLIST_ID, A.HEART_ILLNES, A.CANCER_ILLNES, A.LUNG_ILLNES, A.PSIH_ILLNES, A.ENDOKR_ILLNES, "
    "A.LKK_NUM, A.FIRSTRC_ID, A.SECONDRC_ID, A.AMBULATLIST_NUM, A.OBSERV_DATA, A.OBSERV_TIME, A.AMB_OBS_SUB, "
    "PATIENT.NAME, PATIENT.SECOND_NAME, PATIENT.FAMILI_NAME, PATIENT.EGN, PATIENT.TOWN, PATIENT.STREET, "
    "PATIENT.STREET_NUM, PATIENT.HOUSE_COMPLEX, PATIENT.BLOK, PATIENT.ENTRANCE, PATIENT.FLOOR, PATIENT.APARTMENT, "
    "A.LEADING_DIAG, O.FIRST_NAME, O.FAMILI_NAME FROM AMBULATLIST A JOIN PATIENT ON PATIENT.PATIENT_ID = "
    "A.PATIENT_ID LEFT JOIN OPL O ON A.OPL_DOC_ID = O.PROFF_ID WHERE A.DOC_ID = ? ");

// Steps through the whole result without reading a value or keeping a row, so it measures the
// statement and the fetching alone. Each call opens and commits its own transaction, and that is
// part of the measured time.
size_t handRead(const QString& sql, const QVariantList& params)
{
    db::Transaction tra(*g_fixture->db, db::TransactionParams::report());
    db::Query q(*g_fixture->db, tra);
    q.setSql(sql);
    q.setParams(params);
    q.open();
    size_t n = 0;
    while (!q.eof()) {
        ++n;
        q.next();
    }
    q.close();
    tra.commit();
    return n;
}

void BM_HandMonth(benchmark::State& state)
{
    const auto s = g_fixture->monthSearch();
    // The shared text ends with the doctor's condition and a space, so the rest can begin with
    // AND. The two dates then follow the doctor, matching the order of the search's parameters.
    for (auto _ : state)
        handRead(kHandColumns + QStringLiteral("AND A.OBSERV_DATA >= ? AND A.OBSERV_DATA < ? "
                                               "ORDER BY A.OBSERV_DATA DESC, A.AMBULATLIST_NUM DESC"),
                 s->params);
}
BENCHMARK(BM_HandMonth)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_HandPatient(benchmark::State& state)
{
    const auto s = g_fixture->patientSearch();
    for (auto _ : state)
        handRead(kHandColumns + QStringLiteral("AND PATIENT.EGN = ? ORDER BY A.OBSERV_DATA DESC, A.AMBULATLIST_NUM DESC"),
                 s->params);
}
BENCHMARK(BM_HandPatient)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Needs nothing from the database: the rows are made up before the loop, and each round lays out
// the list and writes it over the same file.
void BM_ListToPdf(benchmark::State& state)
{
    ResultList rows;
    // The names stand in the same order as the values pushed into each row below, and the print
    // columns refer to them by these names.
    rows.fields = {"AMBULATLIST_NUM", "OBSERV_DATA", "NAME", "PEGN", "LEADING_DIAG"};
    // The remainder keeps the day between 1 and 28, so every date is valid: i = 27 gives 28 March
    // and i = 28 starts again at 1 March.
    for (int i = 0; i < 3000; ++i)
        rows.rows.push_back({i + 1, QDate(2025, 3, 1 + i % 28), QStringLiteral("ИВАН"),
                             QStringLiteral("8512151234"), QStringLiteral("J06.9 Остра инфекция")});
    // The widths are shares of the whole and add up to 1: 0.1 + 0.15 + 0.2 + 0.15 + 0.4. Widening
    // one column means narrowing another.
    const std::vector<PrintColumn> cols = {{{"AMBULATLIST_NUM", "Номер"}, 0.1},
                                           {{"OBSERV_DATA", "Дата"}, 0.15},
                                           {{"NAME", "Пациент-Име"}, 0.2},
                                           {{"PEGN", "Пациент-ЕГН"}, 0.15},
                                           {{"LEADING_DIAG", "Диагноза"}, 0.4}};
    QTemporaryDir dir;
    for (auto _ : state) {
        const auto form = listReport(kReportTitle, QStringLiteral("Условия: "), cols, rows, 3000);
        if (!report::ReportPainter::writePdf(form, dir.filePath(QStringLiteral("list.pdf"))))
            state.SkipWithError("the PDF was not written");
    }
}
// Runs a fixed three rounds instead of repeating until a minimum time has passed.
BENCHMARK(BM_ListToPdf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runOverFixture(argc, argv, "opening the generated practice", g_fixture);
}
