// The GP's lists behind the monthly figures on the statement practice (bench/PracticeData.h: 2,000 patients, 3,000
// sheets a month over five years): "Диспансерни" for the report month written to a workbook file, beside its bare
// statement read to the end plus libxlsxwriter writing the same cells; and the persons of the largest age band
// listed, beside its bare statement.
//
// Run: build/bench/bench_gplists
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QDir>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <memory>

#include <xlsxwriter.h>

#include "fixtures/TestEnv.h"
#include "fundreports/CommonPatientForm.h"
#include "fundreports/ProfilactVisit.h"
#include "fundreports/StatementPeriod.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/office/WorkbookWriter.h"
#include "shell/CommonVar.h"

namespace {

using namespace quorvel;
using bench::StatementPractice;

// The window is half-open: the list's statement below takes dates from `from` up to but not
// including `until`. For a March report `until` is 1 April, and kPeriodEnd steps back one day to
// 31 March, the day on which the persons' ages are judged.
const fundreports::MonthWindow kMonth = fundreports::MonthWindow::of(StatementPractice::reportYear, StatementPractice::reportMonth);
const QDate kPeriodEnd = kMonth.until.addDays(-1);

// Members are destroyed in reverse order, so the form goes before the database it was filled from,
// and the output folder is removed last.
struct Fixture {
    QTemporaryDir out;
    db::Database db;
    std::unique_ptr<fundreports::TCommonPatientForm> persons;
    fundreports::AgeBand largest;

    Fixture()
    {
        // The filler works on an attachment of its own and disconnects before the fixture connects
        // to the same path. bench_gpstatement.cpp asks for the same name and version with the same
        // filler, so a change to the practice must suit both programs.
        const QString path = bench::cachedDatabase(QStringLiteral("statement"), bench::kStatementPracticeVersion,
                                                   [](const QString& p) {
                                                       test::createTestDatabase(p);
                                                       db::Database fill;
                                                       fill.connect(p);
                                                       bench::fillStatementPractice(fill);
                                                       fill.disconnect();
                                                   });
        db.connect(path);
        CommonVar.DoctorId = StatementPractice::doctor;
        persons = std::make_unique<fundreports::TCommonPatientForm>(nullptr);
        // The label is the key to the band and the result is dereferenced unchecked, so the text
        // must match one that ageBandOf knows, character for character.
        largest = *fundreports::ageBandOf(QStringLiteral("ЗЗОЛ от 18 до 65г."));
    }
};

// The benchmarks dereference this without a check, so it must point at a live Fixture before the
// first of them runs.
Fixture* g_fixture = nullptr;

void BM_DispensaryListWorkbook(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    int rows = 0;
    for (auto _ : state) {
        office::WorkbookWriter book;
        // A new workbook is built each turn, so rows never pile up from one turn to the next; the
        // saved file keeps one name and is replaced.
        rows = fundreports::writeVisitList(f.db, fundreports::VisitList::Dispensary, kMonth, StatementPractice::doctor,
                                           book.sheet(0));
        QString error;
        if (!book.save(QDir(f.out.path()).filePath(QStringLiteral("list.xlsx")), &error)) state.SkipWithError("save");
    }
    state.counters["rows"] = rows;
}
// Wall-clock time is what is reported and what fills the one-second minimum, so waiting on the
// disk or the database counts as well as processor time.
BENCHMARK(BM_DispensaryListWorkbook)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_DispensaryListBare(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    const QByteArray file = QFile::encodeName(QDir(f.out.path()).filePath(QStringLiteral("bare.xlsx")));
    for (auto _ : state) {
        lxw_workbook* wb = workbook_new(file.constData());
        lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
        lxw_format* text = workbook_add_format(wb);
        format_set_num_format(text, "@");
        // Columns are numbered from 0, so 0 to 16383 covers the full width of an xlsx sheet.
        worksheet_set_column(ws, 0, 16383, LXW_DEF_COL_WIDTH, text);
        lxw_format* date = workbook_add_format(wb);
        format_set_num_format(date, "dd.mm.yyyy");
        worksheet_write_string(ws, 1, 1, "ОПИС КЪМ МЕСЕЧНИЯ ОТЧЕТ НА ПИМП ", text);
        db::Transaction t(f.db, db::TransactionParams::snapshotReport());
        db::Query q(f.db, t);
        // The sheet's key comes last in the order, so sheets with the same date and number still
        // come out in a fixed sequence.
        q.setSql(QStringLiteral("SELECT P.EGN, P.NAME, P.SECOND_NAME, P.FAMILI_NAME, A.AMBULATLIST_NUM, A.OBSERV_DATA "
                                "FROM AMBULATLIST A JOIN PATIENT P ON A.PATIENT_ID = P.PATIENT_ID "
                                "WHERE A.OBSERV_DATA >= ? AND A.OBSERV_DATA < ? AND A.DISP_OBS = ? "
                                "ORDER BY A.OBSERV_DATA, A.AMBULATLIST_NUM, A.AMBULLIST_ID"));
        q.setParams({kMonth.from, kMonth.until, 1});
        // Rows count from 0, so the first record lands on the sheet's seventh row with number 1,
        // and the third on the ninth with number 3.
        lxw_row_t row = 6;
        int k = 0;
        for (q.open(); !q.eof(); q.next(), ++row, ++k) {
            worksheet_write_number(ws, row, 0, k + 1, text);
            worksheet_write_string(ws, row, 1, q.field(0).toString().toUtf8().constData(), text);
            worksheet_write_string(ws, row, 2, q.field(1).toString().toUtf8().constData(), text);
            worksheet_write_number(ws, row, 3, q.field(4).toDouble(), text);
            const QDate d = q.field(5).toDate();
            // Zero hours, minutes and seconds make the cell a whole-day value, which the `date`
            // format shows as day, month and year.
            lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
            worksheet_write_datetime(ws, row, 4, &dt, date);
        }
        q.close();
        t.commit();
        // Closing writes the file and frees the workbook with its sheet and formats, so it has to
        // come last and is part of the time measured.
        workbook_close(wb);
    }
}
BENCHMARK(BM_DispensaryListBare)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_LargestBandPersons(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) f.persons->fill(f.db, f.largest, kPeriodEnd);
    state.counters["persons"] = f.persons->CurrentIBQuery->rowCount();
}
BENCHMARK(BM_LargestBandPersons)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_LargestBandBare(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) {
        db::Transaction t(f.db, db::TransactionParams::report());
        db::Query q(f.db, t);
        q.setSql(QStringLiteral("SELECT EGN, BORN_DATE, NAME, SECOND_NAME, FAMILI_NAME FROM PATIENT WHERE PAT_ACTIV = ? AND "
                                "ZOSL = ? AND BORN_DATE >= ? AND BORN_DATE < ? ORDER BY BORN_DATE, EGN"));
        // The bounds go in the order of the question marks: the earlier birth date, for 65, is
        // included and the later one, for 18, is excluded.
        q.setParams({1, 1, fundreports::StatementPeriod::bound(kPeriodEnd, 65), fundreports::StatementPeriod::bound(kPeriodEnd, 18)});
        int n = 0;
        for (q.open(); !q.eof(); q.next()) ++n;
        q.close();
        t.commit();
        // The count has no other use, so this keeps the compiler from dropping it.
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_LargestBandBare)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return bench::runOverFixture<Fixture>(argc, argv, "statement practice (made once, then reused)", g_fixture);
}
