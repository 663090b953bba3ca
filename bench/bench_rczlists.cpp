// The lists for the regional health centre and the journal, each from its button to the workbook file written:
// the ambulatory journal of the statement practice's report month (bench/PracticeData.h, 3,000 sheets a month, each
// given a leading diagnosis here) and the list of prophylactic examinations of the last year of the register practice
// (bench/RegisterData.h); each beside its bare statements read to the end plus libxlsxwriter writing the same cells, in the same run.
//
// Run: build/bench/bench_rczlists
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"
#include "RegisterData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

#include <xlsxwriter.h>

#include "fixtures/TestEnv.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/office/WorkbookWriter.h"
#include "reports/AmbJournal.h"
#include "reports/ExamOrdinal.h"
#include "reports/RczListSheets.h"

namespace {

using namespace quorvel;
using bench::StatementPractice;

const QDate kYearTo = QDate::currentDate();
// Both ends are counted in, so the extra day keeps the span at exactly one year: with today at 10
// March 2025 it starts on 11 March 2024. kYearTo has to stay declared above, since this value is
// computed from it during start-up.
const QDate kYearFrom = kYearTo.addYears(-1).addDays(1);

// Both databases are private copies inside the temporary folder. The folder is declared first and
// so destroyed last, after the databases whose files lie in it.
struct Fixture {
    QTemporaryDir out;
    db::Database statement;
    db::Database registers;

    Fixture()
    {
        // The filling lambda works over its own connection and disconnects before it returns,
        // because the finished file is copied straight afterwards.
        const QString path = bench::cachedDatabase(QStringLiteral("statement"), bench::kStatementPracticeVersion,
                                                   [](const QString& p) {
                                                       test::createTestDatabase(p);
                                                       db::Database fill;
                                                       fill.connect(p);
                                                       bench::fillStatementPractice(fill);
                                                       fill.disconnect();
                                                   });
        // The generated sheets carry no diagnosis; the report month's get one, with sick leaves and green
        // prescriptions on some, so the journal lists all of them.
        const QString own = QDir(out.path()).filePath(QStringLiteral("statement.fdb"));
        // The diagnoses go into this copy and not into the cached file. Otherwise the next run
        // would find the keys from 800000 on already taken and its inserts would collide with
        // them.
        if (!QFile::copy(path, own)) throw std::runtime_error("copy of the statement practice");
        statement.connect(own);
        // Needs the open connection, and has to finish before a journal is read: BM_JournalBare
        // joins MKB_CODE on LEAD_MKB with an inner join, so a sheet without a diagnosis would drop
        // out of the result.
        addDiagnoses();
        const QString copy = QDir(out.path()).filePath(QStringLiteral("registers.fdb"));
        if (!QFile::copy(bench::registerPracticeFile(), copy)) throw std::runtime_error("copy of the register practice");
        registers.connect(copy);
    }
    void addDiagnoses()
    {
        // The period is half-open: `past` is the first day after the month, so every comparison
        // with it uses < and not <=.
        const auto [from, past] = reports::monthPeriod(StatementPractice::reportYear, StatementPractice::reportMonth);
        db::Transaction tra(statement);
        tra.start();
        db::Query q(statement, tra);
        q.setSql(QStringLiteral("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE) VALUES (?, ?)"));
        // Twenty codes, I10.0 to I29.0, under the keys 800000 to 800019. The count and the first
        // key must agree with the MOD expression in the update below, or sheets would point to
        // codes that do not exist.
        for (int i = 0; i < 20; ++i) {
            q.setParams({800000 + i, QStringLiteral("I%1.0").arg(10 + i)});
            q.open();
        }
        // The sheet's own key decides what it gets, so each run produces the same data. Sheet 70
        // gets diagnosis 800010 (I20.0), a sick leave because 70 divides by 10, and a green
        // prescription because it divides by 7; sheet 71 gets only diagnosis 800011. A CASE
        // without ELSE yields NULL, so the remaining sheets have these columns emptied.
        q.setSql(QStringLiteral(
            "UPDATE AMBULATLIST SET LEAD_MKB = 800000 + MOD(AMBULLIST_ID, 20), LEADING_DIAG = ?,"
            " HOSPLIST_NUM = CASE WHEN MOD(AMBULLIST_ID, 10) = 0 THEN AMBULLIST_ID END,"
            " BOLLNICH_OT = CASE WHEN MOD(AMBULLIST_ID, 10) = 0 THEN OBSERV_DATA END,"
            " BOLLNICH_DO = CASE WHEN MOD(AMBULLIST_ID, 10) = 0 THEN DATEADD(5 DAY TO OBSERV_DATA) END,"
            " GREENREP_SER = CASE WHEN MOD(AMBULLIST_ID, 7) = 0 THEN 'A' END,"
            " GREENREP_NUM = CASE WHEN MOD(AMBULLIST_ID, 7) = 0 THEN AMBULLIST_ID END"
            " WHERE OBSERV_DATA >= ? AND OBSERV_DATA < ?"));
        q.setParams({QStringLiteral("Есенциална хипертония"), from, past});
        q.open();
        q.close();
        // The benchmarks read in transactions of their own, which see these rows only once they
        // are committed.
        tra.commit();
    }
    QString file(const char* name) const { return QDir(out.path()).filePath(QString::fromLatin1(name)); }
};

// Null until runOverFixture has built the fixture; the benchmarks dereference it without a check,
// so none may run before that.
Fixture* g_fixture = nullptr;

lxw_datetime lxwDate(const QDate& d) { return lxw_datetime{d.year(), d.month(), d.day(), 0, 0, 0}; }

// A null value leaves the cell unwritten, so a sheet without a sick leave costs one cell less.
// Numbers and dates are turned into text first. The UTF-8 buffer is a temporary that lives until
// the call returns, which is enough because libxlsxwriter keeps its own copy of the string.
void writeText(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const QVariant& v, lxw_format* f)
{
    if (!v.isNull()) worksheet_write_string(ws, row, col, v.toString().toUtf8().constData(), f);
}

void BM_JournalWorkbook(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    size_t rows = 0;
    for (auto _ : state) {
        // Reading, filling the sheet and saving all lie inside the timed loop, so the figure
        // covers the whole way from database to file, as in BM_JournalBare.
        const reports::Journal journal =
            reports::readJournal(f.statement, StatementPractice::reportYear, StatementPractice::reportMonth,
                                 StatementPractice::user);
        office::WorkbookWriter book;
        reports::fillJournalSheet(book.sheet(0), journal);
        QString error;
        if (!book.save(f.file("journal.xlsx"), &error)) state.SkipWithError("save");
        rows = journal.rows.size();
    }
    state.counters["rows"] = double(rows);
}
// Real time includes waiting for the database and the disk, which the CPU time of this thread
// would leave out.
BENCHMARK(BM_JournalWorkbook)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The journal's statement read to the end, libxlsxwriter writing the header, the headings and nine cells a row.
void BM_JournalBare(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    const QByteArray file = QFile::encodeName(f.file("journal-bare.xlsx"));
    const auto [from, past] = reports::monthPeriod(StatementPractice::reportYear, StatementPractice::reportMonth);
    for (auto _ : state) {
        // The workbook owns its sheets and formats and workbook_close frees them, so they are made
        // anew in each pass and must not be kept across passes.
        lxw_workbook* wb = workbook_new(file.constData());
        lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
        lxw_format* text = workbook_add_format(wb);
        format_set_num_format(text, "@");
        format_set_font_size(text, 8);
        format_set_text_wrap(text);
        format_set_border(text, LXW_BORDER_THIN);
        // Column indexes start at zero, and 16383 is the last column an xlsx sheet can have.
        worksheet_set_column(ws, 0, 16383, LXW_DEF_COL_WIDTH, text);
        lxw_format* date = workbook_add_format(wb);
        format_set_num_format(date, "dd.mm.yyyy");
        format_set_border(date, LXW_BORDER_THIN);
        worksheet_write_string(ws, 4, 1, "Амбулаторен журнал за месец", text);
        // Rows count from zero as well: the headings stand in Excel's row 9 and the data starts in
        // row 11.
        for (int c = 0; c < 9; ++c) worksheet_write_string(ws, 8, lxw_col_t(c), "heading", text);
        db::Transaction t(f.statement, db::TransactionParams::snapshotReport());
        t.start();
        db::Query q(f.statement, t);
        // The cells below address the columns by position in this list (7 is OBSERV_DATA, 8
        // AMBULATLIST_NUM, 14 GREENREP_NUM), so inserting or moving a column means renumbering
        // them. The key as second sort field fixes the order of sheets that share a number.
        q.setSql(QStringLiteral(
            "SELECT p.NAME, p.SECOND_NAME, p.FAMILI_NAME, p.TOWN, p.STREET, p.STREET_NUM, p.BORN_DATE, a.OBSERV_DATA,"
            " a.AMBULATLIST_NUM, a.LEADING_DIAG, a.HOSPLIST_NUM, a.BOLLNICH_OT, a.BOLLNICH_DO, a.GREENREP_SER,"
            " a.GREENREP_NUM FROM AMBULATLIST a JOIN PATIENT p ON p.PATIENT_ID = a.PATIENT_ID"
            " JOIN MKB_CODE m ON m.MKB_ID = a.LEAD_MKB"
            " WHERE a.OBSERV_DATA >= ? AND a.OBSERV_DATA < ? AND (a.PAY_OBSERV IS NULL OR a.PAY_OBSERV = ?)"
            " ORDER BY a.AMBULATLIST_NUM, a.AMBULLIST_ID"));
        q.setParams({from, past, 0});
        lxw_row_t row = 10;
        int k = 0;
        for (q.open(); !q.eof(); q.next(), ++row, ++k) {
            const QVariantList& v = q.row();
            worksheet_write_string(ws, row, 0, QByteArray::number(k + 1).constData(), text);
            writeText(ws, row, 1, v.at(8), text);
            lxw_datetime d = lxwDate(v.at(7).toDate());
            worksheet_write_datetime(ws, row, 2, &d, date);
            writeText(ws, row, 3, v.at(0).toString() + v.at(1).toString() + v.at(2).toString(), text);
            writeText(ws, row, 4, v.at(6).toDate().year(), text);
            writeText(ws, row, 5, v.at(3).toString() + v.at(4).toString() + v.at(5).toString(), text);
            writeText(ws, row, 6, v.at(9), text);
            writeText(ws, row, 7, v.at(10), text);
            writeText(ws, row, 8, v.at(14), text);
        }
        q.close();
        // The transaction has only read, so there is nothing to commit.
        t.rollback();
        // libxlsxwriter assembles and writes the xlsx file only here, so this call has to stay
        // inside the timed loop; without it the baseline would leave out the cost of the file.
        workbook_close(wb);
    }
}
BENCHMARK(BM_JournalBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_ProphylacticYearWorkbook(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    size_t rows = 0;
    for (auto _ : state) {
        reports::ListDoctor doctor;
        // The reader receives the doctor by pointer and the sheet takes the same object
        // afterwards, so the read has to come before the filling.
        const auto list = reports::ProphylacticListReader(f.registers)
                              .read(reports::ProphylacticVariant::All, kYearFrom, kYearTo, &doctor, 1);
        office::WorkbookWriter book;
        reports::fillProphylacticSheet(book.sheet(0), doctor, list);
        QString error;
        if (!book.save(f.file("prophylactic.xlsx"), &error)) state.SkipWithError("save");
        rows = list.size();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_ProphylacticYearWorkbook)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The list's statement and the year's marked examinations for the ordinals read to the end, libxlsxwriter
// writing the twelve cells a row.
void BM_ProphylacticYearBare(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    const QByteArray file = QFile::encodeName(f.file("prophylactic-bare.xlsx"));
    for (auto _ : state) {
        lxw_workbook* wb = workbook_new(file.constData());
        lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
        lxw_format* text = workbook_add_format(wb);
        format_set_num_format(text, "@");
        worksheet_set_column(ws, 0, 16383, LXW_DEF_COL_WIDTH, text);
        lxw_format* date = workbook_add_format(wb);
        format_set_num_format(date, "dd.mm.yyyy");
        worksheet_write_string(ws, 4, 1, "ОТЧЕТ ЗА ОСЪЩЕСТВЕНИТЕ ПРОФИЛАКТИЧНИ ПРЕГЛЕДИ", text);
        for (int c = 0; c < 12; ++c) worksheet_write_string(ws, 9, lxw_col_t(c), "heading", text);
        db::Transaction t(f.registers, db::TransactionParams::snapshotReport());
        t.start();
        db::Query q(f.registers, t);
        // The left join keeps examinations without an ATTEND_MKB_1 diagnosis; their MKB_CODE,
        // position 19, is null and writeText skips the cell. As in the journal, the positions used
        // below follow this list.
        q.setSql(QStringLiteral(
            "SELECT a.PATIENT_ID, a.OBSERV_DATA, p.EGN, p.NAME, p.SECOND_NAME, p.FAMILI_NAME, p.SEX, p.BORN_DATE,"
            " a.AMB_OBS_SUB, a.AMBULATLIST_NUM, a.MED_NAP_1, a.MED_NAP_2, a.MED_NAP_3, a.NAP_OBSERV_1, a.NAP_OBSERV_2,"
            " a.NAP_OBSERV_3, a.NAP_OBSERV_4, a.NAP_OBSERV_5, a.NAP_OBSERV_6, m.MKB_CODE"
            " FROM AMBULATLIST a JOIN PATIENT p ON p.PATIENT_ID = a.PATIENT_ID"
            " LEFT JOIN MKB_CODE m ON m.MKB_ID = a.ATTEND_MKB_1"
            " WHERE a.PROFILAKT_OBS = ? AND a.OBSERV_DATA BETWEEN ? AND ? ORDER BY a.OBSERV_DATA, a.AMBULLIST_ID"));
        // BETWEEN includes both ends, which is why kYearFrom lies one day after the same date of
        // last year.
        q.setParams({1, kYearFrom, kYearTo});
        lxw_row_t row = 10;
        int k = 0;
        for (q.open(); !q.eof(); q.next(), ++row, ++k) {
            const QVariantList& v = q.row();
            worksheet_write_string(ws, row, 0, QByteArray::number(k + 1).constData(), text);
            worksheet_write_string(ws, row, 1, "1", text);
            lxw_datetime d = lxwDate(v.at(1).toDate());
            worksheet_write_datetime(ws, row, 2, &d, date);
            writeText(ws, row, 3, v.at(2), text);
            writeText(ws, row, 4, v.at(3).toString() + v.at(4).toString() + v.at(5).toString(), text);
            writeText(ws, row, 5, v.at(6), text);
            writeText(ws, row, 6, v.at(7), text);
            writeText(ws, row, 7, v.at(8), text);
            writeText(ws, row, 8, v.at(9), text);
            writeText(ws, row, 9, v.at(10), text);
            writeText(ws, row, 11, v.at(19), text);
        }
        q.close();
        // Runs in the same transaction as the list, so both statements read under one snapshot.
        db::Query o(f.registers, t);
        o.setSql(QStringLiteral("SELECT a.PATIENT_ID, a.OBSERV_DATA FROM AMBULATLIST a WHERE a.PROFILAKT_OBS = ?"
                                " AND a.OBSERV_DATA BETWEEN ? AND ?"));
        // The ordinals need the examinations from the start of the calendar year, not just those
        // of the period: for a list from 11 March 2024 the reading starts on 1 January 2024.
        o.setParams({1, QDate(kYearFrom.year(), 1, 1), kYearTo});
        o.open();
        // Fetches every row into memory; DoNotOptimize keeps the compiler from discarding the
        // unused result.
        benchmark::DoNotOptimize(o.fetchAll());
        t.rollback();
        workbook_close(wb);
    }
}
BENCHMARK(BM_ProphylacticYearBare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // The pointer is handed over still null, and its type tells runOverFixture which fixture to
    // build.
    return quorvel::bench::runOverFixture(argc, argv, "opening the generated practices", g_fixture);
}
