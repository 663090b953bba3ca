// The dispensary workbooks on the register practice (bench/RegisterData.h), each beside its bare work in one run:
// - the register export of one year (1,500 entries, about 3,000 dispensary sheets) beside its statements run bare
//   and libxlsxwriter writing the same cells;
// - the fund's returned list of 1,500 rows put in place of the register beside reading the same file and running
//   the clearing and the 1,500 inserts bare.
//
// Run: build/bench/bench_dispexchange
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "RegisterData.h"

#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/office/WorkbookReader.h"
#include "platform/office/WorkbookWriter.h"
#include "registers/DispExchange.h"
#include "registers/DispExport.h"
#include "registers/DispRegister.h"
#include "registers/RegisterExport.h"

namespace {

using namespace quorvel;

// The user the fixture adds, with a doctor tied to the same id. The export is run for this user,
// so the insert passes the id itself where the other inserts pass 0.
constexpr int kUser = 901;
constexpr int kListRows = 1500;

// Every benchmark works on this one private copy of the practice. dir is declared before db, so db
// is destroyed first and the directory with the database file goes last.
struct Fixture {
    QTemporaryDir dir;
    QString path, list;
    db::Database db;
    QDate from, to;
    // Each array follows the column order of the bare INSERT: DISP_AMB_LIST, DISP_FAIL_NUM,
    // MKB_ID, MKB_ID2, PATH_ID, BEGDATE.
    std::vector<std::array<QVariant, 6>> bareRows;  // the list's rows as the bare inserts take them

    Fixture()
    {
        path = dir.filePath(QStringLiteral("main.fdb"));
        if (!QFile::copy(bench::registerPracticeFile(), path)) throw std::runtime_error("copy of the register practice");
        // QFile::copy carries the source's permissions over, and the benchmarks write to the copy,
        // so the owner's write right is set explicitly.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        db.connect(path);
        {
            // The block commits and closes this writer before the snapshot below starts, because a
            // snapshot sees only what was committed before it.
            db::Transaction t(db);
            db::scalar(t, QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (?, 'bench') RETURNING USER_ID"), {kUser});
            const QVariant speciality =
                db::scalar(t, QStringLiteral("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) "
                                             "VALUES (0, '9912', 'ОПЛ') RETURNING DOCT_ID"));
            db::scalar(t, QStringLiteral("INSERT INTO DOCTORS (PROFF_ID, USER_ID, REG_PROFF_NUM, UNIC_DOC_ID, FIRST_NAME, "
                                         "SECOND_NAME, FAMILI_NAME, SIMP_ID) VALUES (0, ?, '2300000001', '0100000002', "
                                         "'Иван', 'Петров', 'Иванов', ?) RETURNING PROFF_ID"),
                       {kUser, speciality});
            t.commit();
        }
        to = QDate::currentDate();
        // Both ends count in the export's date range, hence the added day: with to = 11.06.2024,
        // from is 12.06.2023, one year without the same date twice.
        from = to.addYears(-1).addDays(1);

        // The fund's returned list: dossier D, a labelled personal number E, codes H (a second code on its own line
        // in every fourth row), date I.
        db::Transaction t(db, db::TransactionParams::snapshotReport());
        db::Query codes(db, t);
        codes.setSql(QStringLiteral("SELECT MKB_CODE, MKB_ID FROM MKB_CODE ORDER BY MKB_ID"));
        codes.open();
        std::vector<std::pair<QString, int>> all;
        // Code and key are kept together: the workbook gets the text, the bare inserts get the
        // key. The ORDER BY makes the same practice file give the same list each time.
        for (; !codes.eof(); codes.next()) all.emplace_back(codes.field(0).toString(), codes.field(1).toInt());
        db::Query patients(db, t);
        patients.setSql(QStringLiteral("SELECT EGN, PATIENT_ID FROM PATIENT ORDER BY PATIENT_ID"));
        patients.open();
        std::vector<std::pair<QString, int>> people;
        for (; !patients.eof(); patients.next()) people.emplace_back(patients.field(0).toString(), patients.field(1).toInt());
        t.commit();

        office::WorkbookWriter w;
        office::Worksheet& s = w.sheet(0);
        for (int i = 0; i < kListRows; ++i) {
            // Rows and columns are indexes as the writer takes them, with column D being 3. The
            // bare reader below starts at the same row 5, so the two must change together.
            const int r = 5 + i;
            const auto& person = people[size_t(i) % people.size()];
            // The step of 37 spreads the rows over the code list and wraps at its end: row i = 4
            // takes code 148 and, as a fourth row, also code 149.
            const auto& code = all[size_t(i * 37) % all.size()];
            const auto& second = all[size_t(i * 37 + 1) % all.size()];
            // Start dates run from today back to 1,399 days ago; from i = 1400 they begin again at
            // today.
            const QDate begin = to.addDays(-(i % 1400));
            s.setText(r, 3, QString::number(i + 1));
            s.setText(r, 4, QStringLiteral("ЕГН ") + person.first);
            s.setText(r, 7, i % 4 == 0 ? code.first + QLatin1Char('\n') + second.first : code.first);
            s.setText(r, 8, begin.toString(QStringLiteral("dd.MM.yyyy")));
            // The same row with its patient and codes already resolved to keys, so the bare side
            // needs no lookups. Three rows in four have a null second code.
            bareRows.push_back({0, i + 1, code.second, i % 4 == 0 ? QVariant(second.second) : QVariant(), person.second, begin});
        }
        list = dir.filePath(QStringLiteral("returned.xlsx"));
        if (!w.save(list)) throw std::runtime_error("list not written");
    }
};
// The benchmarks dereference this without a check, so it must be set before the first of them
// runs.
Fixture* g_fixture = nullptr;

void BM_DispRegisterExportYear(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    int lines = 0;
    for (auto _ : state) {
        RegisterExportFrame frame(nullptr, nullptr);
        DispRegisterExport run(f.db, frame);
        // SkipWithError does not leave the loop body: the line count is still taken, and the loop
        // ends at its next turn.
        if (run.run(f.from, f.to, kUser) != DispRegisterExport::Outcome::Written) state.SkipWithError("not written");
        lines = int(frame.lines().size());
    }
    state.counters["board_lines"] = lines;
}
BENCHMARK(BM_DispRegisterExportYear)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The export's statements, run bare, and libxlsxwriter writing the same cells as texts.
void BM_DispRegisterBareQueriesAndWriter(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    const QByteArray out = QFile::encodeName(f.dir.filePath(QStringLiteral("bare.xlsx")));
    int examRows = 0;
    for (auto _ : state) {
        // One snapshot covers all the reads, so entries, sheets and codes come from the same state
        // of the database.
        db::Transaction t(f.db, db::TransactionParams::snapshotReport());
        db::Query q(f.db, t);
        q.setSql(DispRegister::entriesSql());
        q.open();
        const auto entries = q.fetchAll();
        // The order of the columns matters, as they are read by index below: 8 to 13 are the six
        // OBS_MED_NAP keys and 17 is SEC_LEAD_MKB.
        q.setSql(QStringLiteral(
            "SELECT A.GESTAC_WEEK, A.VSD_NAP1_ID, A.VSD_NAP2_ID, A.LEAD_MKB, P.PATIENT_ID, P.EGN, A.SIMP_NUM_1, "
            "A.SIMP_NUM_2, A.OBS_MED_NAP1_ID, A.OBS_MED_NAP2_ID, A.OBS_MED_NAP3_ID, A.OBS_MED_NAP4_ID, "
            "A.OBS_MED_NAP5_ID, A.OBS_MED_NAP6_ID, A.OBSERV_DATA, A.AMBULATLIST_NUM, M.MKB_CODE, A.SEC_LEAD_MKB, "
            "A.AMBULLIST_ID FROM AMBULATLIST A JOIN PATIENT P ON P.PATIENT_ID = A.PATIENT_ID JOIN MKB_CODE M ON "
            "M.MKB_ID = A.LEAD_MKB WHERE A.OBSERV_DATA >= ? AND A.OBSERV_DATA <= ? AND A.DISP_OBS = ?"));
        q.setParams({f.from, f.to, 1});
        q.open();
        const auto exams = q.fetchAll();
        QVariantList labs, seconds;
        for (const auto& e : entries) seconds << e[1];
        for (const auto& x : exams) {
            seconds << x[17];
            for (int i = 8; i <= 13; ++i) labs << x[i];
        }
        TestCodeLists tests;
        tests.load(t, labs);
        // Firebird limits how many values an IN list may hold, so the keys go in slices, each with
        // a statement that has as many markers as the slice has keys.
        forKeySlices(seconds, [&](const QString& markers, const QVariantList& slice) {
            db::Query c(f.db, t);
            c.setSql(QStringLiteral("SELECT MKB_ID, MKB_CODE FROM MKB_CODE WHERE MKB_ID IN (") + markers + QLatin1Char(')'));
            c.setParams(slice);
            c.open();
            c.fetchAll();
        });
        // Everything has been fetched into memory by now, so no transaction stays open while the
        // workbook is written.
        t.commit();

        lxw_workbook* book = workbook_new(out.constData());
        lxw_worksheet* first = workbook_add_worksheet(book, nullptr);
        lxw_worksheet* second = workbook_add_worksheet(book, nullptr);
        int r = 4;
        for (const auto& e : entries) {
            // Nine cells an entry, starting at column 5 and wrapping to column 0 when the row runs
            // out; only the amount of text written matters here, not which value lands where.
            for (int c = 0; c < 9; ++c)
                worksheet_write_string(first, lxw_row_t(r), lxw_col_t(c), e[size_t(c + 5) % e.size()].toString().toUtf8().constData(), nullptr);
            ++r;
        }
        r = 1;
        for (const auto& x : exams) {
            for (int c = 0; c < 8; ++c)
                worksheet_write_string(second, lxw_row_t(r), lxw_col_t(c), x[size_t(c + 5)].toString().toUtf8().constData(), nullptr);
            ++r;
        }
        // workbook_close writes the file and frees the book with its sheets, so none of these
        // pointers may be used after it, even when it fails.
        if (workbook_close(book) != LXW_NO_ERROR) state.SkipWithError("not written");
        examRows = int(exams.size());
    }
    state.counters["exam_rows"] = examRows;
}
BENCHMARK(BM_DispRegisterBareQueriesAndWriter)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Replaces the register in the shared database. Google Benchmark runs in order of registration by
// default, so the two export benchmarks above come first and still read the practice's own
// register.
void BM_DispReturnedListImport(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    int imported = 0;
    for (auto _ : state) {
        office::Workbook book;
        if (!book.open(f.list)) state.SkipWithError("list not read");
        DispExchange exchange(f.db);
        exchange.importRows(readDispList(book, DispListLayout::Returned), true);
        imported = exchange.imported();
    }
    // The count from the last iteration; kListRows here means that the whole list went in.
    state.counters["imported"] = imported;
}
BENCHMARK(BM_DispReturnedListImport)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Reading the same file, then the clearing and the 1,500 inserts with keys known beforehand.
void BM_DispReturnedListBareReadAndInserts(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) {
        office::Workbook book;
        if (!book.open(f.list)) state.SkipWithError("list not read");
        int cells = 0;
        // The first empty cell in column E ends the list, so with 1,500 rows the loop reads rows 5
        // to 1504.
        for (int r = 5; !book.text(r, 4).isEmpty(); ++r)
            for (int c : {3, 4, 7, 8}) cells += int(book.text(r, c).size());
        benchmark::DoNotOptimize(cells);
        db::Transaction t(f.db);
        db::Query q(f.db, t);
        // IS DISTINCT FROM also matches a null DISPANS, which <> would pass over, and leaves rows
        // already at 0 unwritten.
        q.setSql(QStringLiteral("UPDATE PATIENT SET DISPANS = ? WHERE DISPANS IS DISTINCT FROM ?"));
        q.setParams({0, 0});
        q.open();
        q.setSql(QStringLiteral("DELETE FROM DISP_PATIENTS"));
        // The DELETE has no markers, so the two values set for the UPDATE must go before it is
        // opened.
        q.clearParams();
        q.open();
        q.setSql(QStringLiteral("INSERT INTO DISP_PATIENTS (DISP_ID, DISP_AMB_LIST, DISP_FAIL_NUM, MKB_ID, MKB_ID2, "
                                "PATH_ID, BEGDATE) VALUES (0, ?, ?, ?, ?, ?, ?)"));
        // The statement text is set once, before the loop; each row changes only the parameters.
        for (const auto& row : f.bareRows) {
            q.setParams({row[0], row[1], row[2], row[3], row[4], row[5]});
            q.open();
        }
        // The clearing and the inserts become visible together, and the cost of the commit is part
        // of the measured time.
        t.commit();
    }
}
BENCHMARK(BM_DispReturnedListBareReadAndInserts)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return bench::runOverFixture<Fixture>(argc, argv, "register practice (made once, then copied)", g_fixture);
}
