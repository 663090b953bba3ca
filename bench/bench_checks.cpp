// The duplicate check over a year of the GP's statement practice (36,000 sheets), each kind beside its one
// statement fetched bare; and the patient export of the new-patients practice's 100,000 patients to a workbook on
// disk, beside the bare read plus libxlsxwriter writing the same cells.
//
// Run: build/bench/bench_checks  (the practices are generated once and kept, see cachedDatabase).
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <xlsxwriter.h>

#include "fixtures/TestEnv.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/office/WorkbookWriter.h"
#include "reports/Duplicates.h"
#include "reports/PatExport.h"

namespace {

using namespace quorvel;
using bench::NewPatientsPractice;
using bench::StatementPractice;

// Twelve whole months ending with the report month: for month 3 they run from 1 April of the year
// before to 31 March. This needs a report month of 31 days that is not December, as month + 1
// would then be 13 and the date invalid.
const QDate kYearFrom(StatementPractice::reportYear - 1, StatementPractice::reportMonth + 1, 1);
const QDate kYearTo(StatementPractice::reportYear, StatementPractice::reportMonth, 31);
// Shared by both export benchmarks, so that the bare one runs the same statement over the same
// dates.
const reports::PatientExportOptions kExport{QDate(1900, 1, 1), QDate(2100, 1, 1), true, false, true, false};

// Connects to the kept database files themselves, not to copies, so the benchmarks must leave the
// data as it is; only workbooks are written, into out. A change to what a fill function generates
// needs its version raised, or the file made earlier is used again.
struct Fixture {
    QTemporaryDir out;
    db::Database statement;
    db::Database patients;

    Fixture()
    {
        statement.connect(bench::cachedDatabase(QStringLiteral("statement"), bench::kStatementPracticeVersion,
                                                [](const QString& p) {
                                                    test::createTestDatabase(p);
                                                    db::Database fill;
                                                    fill.connect(p);
                                                    bench::fillStatementPractice(fill);
                                                    // The filling connection is closed before the path
                                                    // is returned, and only then does the fixture open
                                                    // its own.
                                                    fill.disconnect();
                                                }));
        patients.connect(bench::cachedDatabase(QStringLiteral("newpatients"), bench::kNewPatientsPracticeVersion,
                                               [](const QString& p) {
                                                   test::createTestDatabase(p);
                                                   db::Database fill;
                                                   fill.connect(p);
                                                   bench::fillNewPatientsPractice(fill);
                                                   fill.disconnect();
                                               }));
    }
};

Fixture* g_fixture = nullptr;

void BM_DuplicateCheck(benchmark::State& state)
{
    // The benchmark's argument is cast straight to the enum, so renumbering DuplicateCheck changes
    // which checks the registered 0 and 2 stand for.
    const auto check = reports::DuplicateCheck(state.range(0));
    for (auto _ : state) {
        const auto rows = reports::findDuplicates(g_fixture->statement, check, kYearFrom, kYearTo);
        state.counters["rows"] = double(rows.size());
    }
}

// The same statement, every row fetched and nothing else.
void BM_DuplicateStatementBare(benchmark::State& state)
{
    const auto check = reports::DuplicateCheck(state.range(0));
    db::Database& database = g_fixture->statement;
    for (auto _ : state) {
        db::Transaction tra(database, db::TransactionParams::report());
        db::Query q(database, tra);
        q.setSql(reports::duplicateStatement(check));
        QVariantList params;
        // The statement takes its parameters as from/to pairs, one after another: a count of 4
        // binds from, to, from, to. The count has to be even, as the division would drop an odd
        // one.
        for (int i = 0; i < reports::duplicateParamCount(check) / 2; ++i) params << kYearFrom << kYearTo;
        q.setParams(params);
        q.open();
        int n = 0;
        while (!q.eof()) {
            ++n;
            q.next();
        }
        q.close();
        tra.rollback();
        state.counters["fetched"] = n;
    }
}

// Times three stages one after the other, each restart both reading the clock and setting it back
// to zero: filling the sheet, saving, and freeing the writer. Counters are overwritten on each
// pass, so they show the last one, while the benchmark's own time covers all passes.
void BM_PatientExport(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // Held by pointer so that reset() below can free it as a step with a time of its own.
        auto book = std::make_unique<office::WorkbookWriter>();
        const int n = reports::writePatientExport(g_fixture->patients, kExport, book->sheet(0));
        state.counters["read_ms"] = double(t.restart());
        QString error;
        const QString path = QDir(g_fixture->out.path()).filePath(QStringLiteral("patients.xlsx"));
        if (!book->save(path, &error)) state.SkipWithError(qPrintable(error));
        state.counters["save_ms"] = double(t.restart());
        book.reset();
        state.counters["free_ms"] = double(t.elapsed());
        state.counters["patients"] = n;
        state.counters["MB"] = QFileInfo(path).size() / 1e6;
    }
}

// The same statement read bare and the same cells written straight through libxlsxwriter.
void BM_PatientExportBare(benchmark::State& state)
{
    db::Database& database = g_fixture->patients;
    for (auto _ : state) {
        const QByteArray file = QFile::encodeName(QDir(g_fixture->out.path()).filePath(QStringLiteral("bare.xlsx")));
        lxw_workbook* wb = workbook_new(file.constData());
        lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
        // One format serves all date cells. It belongs to the workbook, as the sheet does, and is
        // freed with it.
        lxw_format* date = workbook_add_format(wb);
        format_set_num_format(date, "dd.mm.yyyy");
        db::Transaction tra(database, db::TransactionParams::report());
        db::Query q(database, tra);
        q.setSql(reports::patientExportStatement(kExport));
        q.setParams({kExport.from, kExport.to});
        q.open();
        lxw_row_t row = 0;
        while (!q.eof()) {
            const QVariantList& v = q.row();
            // The first column is a running number from 1, not the query's column 0, which is
            // passed over. There is no heading row.
            worksheet_write_number(ws, row, 0, row + 1, nullptr);
            for (int c = 1; c <= 10; ++c) {
                // A null leaves its cell unwritten, so the later columns keep their places.
                if (v.at(c).isNull()) continue;
                // Column 5 is the only date. Excel stores dates as numbers, so without the format
                // it would show a bare number; the other columns go in as UTF-8 text.
                if (c == 5) {
                    const QDate d = v.at(c).toDate();
                    lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
                    worksheet_write_datetime(ws, row, lxw_col_t(c), &dt, date);
                } else {
                    worksheet_write_string(ws, row, lxw_col_t(c), v.at(c).toString().toUtf8().constData(), nullptr);
                }
            }
            ++row;
            q.next();
        }
        q.close();
        tra.rollback();
        // Closing is what writes the file to disk, and it also frees the workbook, so wb, ws and
        // date must not be used after it.
        if (workbook_close(wb) != LXW_NO_ERROR) state.SkipWithError("libxlsxwriter failed");
        state.counters["patients"] = double(row);
    }
}

BENCHMARK(BM_DuplicateCheck)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DuplicateStatementBare)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PatientExport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PatientExportBare)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// The benchmarks use g_fixture without a null check, so they have to be started through here,
// where the pointer is handed over to be filled.
int main(int argc, char** argv)
{
    return bench::runOverFixture<Fixture>(argc, argv, "the statement and new-patients practices (generated once, then kept)",
                                          g_fixture);
}
