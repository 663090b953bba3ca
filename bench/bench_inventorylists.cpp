// The three monthly inventories of ambulatory sheets of the sheet-inventory window, each beside its bare statements
// read to the end plus libxlsxwriter writing the same cells: "Опис СИМП" on the surgeon's practice (3,000 sheets
// in the month, 180,000 in all), "Опис ОПЛ" and "Опис ОПЛ 2" on the general practitioner's month of the monthly
// report's practice (3,000 signed sheets with prescriptions, referrals, immunisations and programme marks).
//
// Run: build/bench/bench_inventorylists  (the practices are generated once and kept, see cachedDatabase).
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <xlsxwriter.h>

#include "fixtures/TestEnv.h"
#include "fundreports/AmbulatoryInventory.h"
#include "fundreports/SectionedInventory.h"
#include "fundreports/SheetInventory.h"
#include "platform/core/Folders.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/office/WorkbookWriter.h"
#include "shell/CommonVar.h"

namespace {

using namespace quorvel;
using bench::ReportPractice;
using bench::SpecialistPractice;

// Both months go to the fixture's row counts, to the timed lists and to the bare statements alike,
// so the two sides of a pair cover the same sheets.
const fundreports::InventoryMonth kSpecialistMonth{SpecialistPractice::reportYear, SpecialistPractice::reportMonth};
const fundreports::InventoryMonth kGpMonth{ReportPractice::reportYear, ReportPractice::gpMonth};

// The fill is a plain function pointer, so callers can pass only lambdas that capture nothing. The
// database has to be created before the connection is opened, and it is disconnected once filled.
QString cached(const QString& name, int version, void (*fill)(db::Database&))
{
    return bench::cachedDatabase(name, version, [fill](const QString& p) {
        test::createTestDatabase(p);
        db::Database d;
        d.connect(p);
        fill(d);
        d.disconnect();
    });
}

struct Fixture {
    // Declared first and therefore destroyed last: both databases go before the temporary home
    // does.
    test::TempHome home;  // the export folder
    db::Database specialist, gp;
    int specialistRows = 0, gpRows = 0, sectionRows = 0;

    Fixture()
    {
        specialist.connect(cached(QStringLiteral("specialistspec"), bench::kSpecialistPracticeVersion,
                                  [](db::Database& d) { bench::fillSpecialistPractice(d); }));
        gp.connect(cached(QStringLiteral("monthreport"), bench::kReportPracticeVersion,
                          [](db::Database& d) { bench::fillReportPractice(d); }));
        CommonVar.CurrentYear = ReportPractice::reportYear;
        // The rows are counted here, outside the timed loops, and only feed the counters and the
        // length of the bare sectioned list.
        db::Transaction a(specialist, db::TransactionParams::snapshotReport());
        specialistRows = int(fundreports::readInventorySheets(specialist, a, kSpecialistMonth).size());
        a.commit();
        db::Transaction b(gp, db::TransactionParams::snapshotReport());
        gpRows = int(fundreports::readInventorySheets(gp, b, kGpMonth).size());
        // A section takes one row for itself and one for each entry, so a section with 3 entries
        // adds 4 and an empty one still adds 1.
        for (const auto& s : fundreports::readInventorySections(gp, b, kGpMonth, ReportPractice::gpDoctor))
            sectionRows += 1 + int(s.entries.size());
        b.commit();
    }
};

// Null until main hands it to runOverFixture; the benchmarks dereference it without a test, so
// they can run only through that call.
Fixture* g_fixture = nullptr;

// Deletes the plain files lying directly in the user data folder and leaves subfolders alone. It
// does not ask what the files are, so call it only while the fixture's temporary home is in place.
void clearExports()
{
    QDir dir(Folders::userDataDir());
    for (const QString& f : dir.entryList(QDir::Files)) dir.remove(f);
}

void runList(benchmark::State& state, db::Database& database, int user, fundreports::SheetInventoryList& list,
             const fundreports::InventoryMonth& month)
{
    for (auto _ : state) {
        // The frame is built anew in each iteration and its construction is timed, while the list
        // comes from the caller and is reused across iterations.
        fundreports::SheetInventoryFrame frame(database, user);
        if (frame.run(list, month) != fundreports::SheetInventoryFrame::Outcome::Written)
            state.SkipWithError(frame.error().toUtf8().constData());
        // Deleting the export is kept off the clock, and the next iteration again starts without
        // the workbook of the one before.
        state.PauseTiming();
        clearExports();
        state.ResumeTiming();
    }
}

// The statements fetched to the end in one snapshot, the doctor row of the heading first.
std::vector<std::vector<QVariantList>> bareRead(db::Database& database, int user, const QList<fundreports::InventoryStatement>& statements)
{
    db::Transaction tra(database, db::TransactionParams::snapshotReport());
    // The doctor row takes index 0, so the statement at position i is found at i + 1: callers read
    // the first one as read[1] and the second as read[2].
    std::vector<std::vector<QVariantList>> out;
    db::Query q(database, tra);
    q.setSql(QStringLiteral(
        "SELECT C.DOCT_CODE, D.FIRST_NAME, D.SECOND_NAME, D.FAMILI_NAME, D.PROFF_EGN, D.REG_PROFF_NUM, D.UNIC_DOC_ID "
        "FROM DOCTORS D JOIN CODEDOCTORS C ON D.SIMP_ID = C.DOCT_ID "
        "WHERE D.USER_ID = (SELECT U.USER_ID FROM USERS U WHERE U.USER_ID = ?) ORDER BY D.PROFF_ID"));
    // For a user id that is not in USERS the inner select gives NULL and no doctor matches. The
    // empty result is still pushed, so the indexes of the later statements do not move.
    q.setParams({user});
    q.open();
    out.push_back(q.fetchAll());
    for (const auto& st : statements) {
        q.setSql(st.sql);
        q.setParams(st.params);
        q.open();
        out.push_back(q.fetchAll());
    }
    tra.commit();
    return out;
}

// libxlsxwriter with the frame's formats: text columns of font size 8, wrapped, bordered in the list.
struct BareBook {
    // The workbook owns the sheet and the formats, and workbook_close frees them all. There is no
    // destructor, so close() must be called exactly once for each book, and none of these pointers
    // may be used afterwards.
    lxw_workbook* wb;
    lxw_worksheet* ws;
    lxw_format *text, *date, *time, *number;
    explicit BareBook(const QByteArray& file)
    {
        wb = workbook_new(file.constData());
        ws = workbook_add_worksheet(wb, nullptr);
        const auto format = [&](const char* numberFormat) {
            lxw_format* f = workbook_add_format(wb);
            // Without a number format the cell keeps the General format, which is what the plain
            // numbers use.
            if (numberFormat) format_set_num_format(f, numberFormat);
            format_set_font_size(f, 8);
            format_set_text_wrap(f);
            format_set_border(f, LXW_BORDER_THIN);
            return f;
        };
        text = format("@");
        date = format("dd.mm.yyyy");
        time = format("hh:mm:ss");
        number = format(nullptr);
        // Columns 0 to 16383 are all that an xlsx sheet has. The column format only shows in cells
        // that are not written, since a written cell brings its own.
        worksheet_set_column(ws, 0, 16383, LXW_DEF_COL_WIDTH, text);
        // Heading texts in the rows above the column titles, which start at row 8 counted from
        // zero: c = 2 goes to row 6, column 1.
        for (int c = 1; c <= 5; ++c) worksheet_write_string(ws, 4 + c % 4, 1 + c % 2, "заглавие на описа", text);
    }
    // Whatever the variant holds is written as text, numbers included. An empty string becomes a
    // blank cell that keeps the format, and so the border.
    void str(int row, int col, const QVariant& v) { worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(col), v.toString().toUtf8().constData(), text); }
    void num(int row, int col, const QVariant& v) { worksheet_write_number(ws, lxw_row_t(row), lxw_col_t(col), v.toDouble(), number); }
    void day(int row, int col, const QVariant& v)
    {
        const QDate d = v.toDate();
        lxw_datetime x{d.year(), d.month(), d.day(), 0, 0, 0};
        worksheet_write_datetime(ws, lxw_row_t(row), lxw_col_t(col), &x, date);
    }
    void clock(int row, int col, const QVariant& v)
    {
        const QTime t = v.toTime();
        // With the date parts at zero libxlsxwriter stores only the fraction of a day, so 06:00:00
        // becomes 0.25. Milliseconds are dropped.
        lxw_datetime x{0, 0, 0, t.hour(), t.minute(), double(t.second())};
        worksheet_write_datetime(ws, lxw_row_t(row), lxw_col_t(col), &x, time);
    }
    // libxlsxwriter assembles and zips the file only here, so this call has to stay inside the
    // timed loop for the writing to be measured.
    bool close() { return workbook_close(wb) == LXW_NO_ERROR; }
};

void BM_SimpInventory(benchmark::State& state)
{
    fundreports::SpecialistSheetInventory list;
    runList(state, g_fixture->specialist, SpecialistPractice::user, list, kSpecialistMonth);
    state.counters["rows"] = g_fixture->specialistRows;
}

// Both statements read, and sixteen cells a sheet written from what they gave.
void BM_SimpBare(benchmark::State& state)
{
    QTemporaryDir dir;
    const QByteArray file = QDir(dir.path()).filePath(QStringLiteral("bare.xlsx")).toUtf8();
    for (auto _ : state) {
        // read[1] holds the sheets. The laboratory rows in read[2] are fetched for their cost
        // alone; no cell below is taken from them.
        const auto read = bareRead(g_fixture->specialist, SpecialistPractice::user,
                                   {fundreports::inventorySheetStatement(kSpecialistMonth), fundreports::inventoryLabStatement(kSpecialistMonth)});
        BareBook b(file);
        for (int c = 0; c < 16; ++c) {
            b.str(8, c, QStringLiteral("заглавие на колона"));
            b.str(9, c, c + 1);
        }
        int row = 10;
        // Cells are picked by position in the select list of inventorySheetStatement, up to index
        // 30. Reordering its columns would put wrong values here without any error.
        for (const QVariantList& r : read[1]) {
            b.str(row, 0, r[5]);
            // The running number: data starts at row 10, so the first sheet gets 10 - 9 = 1.
            b.str(row, 1, row - 9);
            b.str(row, 2, r[6].toString() + ' ' + r[7].toString() + ' ' + r[8].toString());
            b.str(row, 3, r[9]);
            b.str(row, 4, r[10]);
            b.day(row, 5, r[2]);
            b.clock(row, 6, r[3]);
            b.num(row, 7, r[1]);
            b.str(row, 8, r[4]);
            b.str(row, 9, r[12].toString() + QStringLiteral(", ") + r[14].toString());
            b.str(row, 10, r[20].toString() + QStringLiteral(", ") + r[22].toString());
            // Fixed values fill the columns that are not computed here, so that the number of
            // cells in a row still comes to sixteen.
            b.str(row, 11, 0);
            b.str(row, 12, QString());
            b.str(row, 13, 1);
            b.str(row, 14, 0);
            b.str(row, 15, r[30]);
            ++row;
        }
        if (!b.close()) state.SkipWithError("bare workbook not written");
    }
}

void BM_OplInventory(benchmark::State& state)
{
    fundreports::GpSheetInventory list;
    // The practitioner's lists run with user id 0, and BM_OplBare passes the same id to its doctor
    // query.
    runList(state, g_fixture->gp, 0, list, kGpMonth);
    state.counters["rows"] = g_fixture->gpRows;
}

// Both statements read, and seventeen cells a sheet written from what they gave.
void BM_OplBare(benchmark::State& state)
{
    QTemporaryDir dir;
    const QByteArray file = QDir(dir.path()).filePath(QStringLiteral("bare.xlsx")).toUtf8();
    for (auto _ : state) {
        const auto read = bareRead(g_fixture->gp, 0, {fundreports::inventorySheetStatement(kGpMonth), fundreports::inventoryLabStatement(kGpMonth)});
        BareBook b(file);
        for (int c = 0; c < 17; ++c) {
            b.str(8, c, QStringLiteral("заглавие на колона"));
            b.str(9, c, c + 1);
        }
        int row = 10;
        for (const QVariantList& r : read[1]) {
            b.str(row, 0, r[5]);
            b.str(row, 1, row - 9);
            b.str(row, 2, r[6].toString() + ' ' + r[7].toString() + ' ' + r[8].toString());
            b.str(row, 3, r[9]);
            b.str(row, 4, r[10]);
            b.day(row, 5, r[2]);
            // This list has no time column, so the number and the cells after it sit one column
            // further left than in BM_SimpBare.
            b.num(row, 6, r[1]);
            b.str(row, 7, r[4]);
            b.str(row, 8, r[12].toString() + QStringLiteral(", ") + r[14].toString());
            b.str(row, 9, 1);
            b.str(row, 10, 0);
            b.str(row, 11, 0);
            b.str(row, 12, 1);
            b.str(row, 13, QStringLiteral("01.10, 02.20, 03.30, "));
            b.str(row, 14, 0);
            b.str(row, 15, 0);
            b.str(row, 16, r[30]);
            ++row;
        }
        if (!b.close()) state.SkipWithError("bare workbook not written");
    }
}

void BM_Opl2Inventory(benchmark::State& state)
{
    // The doctor must be the one the fixture counted the sections for, otherwise the rows counter
    // would not describe this list.
    fundreports::GpSectionedInventory list(ReportPractice::gpDoctor);
    runList(state, g_fixture->gp, 0, list, kGpMonth);
    state.counters["rows"] = g_fixture->sectionRows;
}

// The doctor's codes and the month's sheets read, and as many rows of five cells written as the sections hold,
// each 12 points high, with the columns' widths.
void BM_Opl2Bare(benchmark::State& state)
{
    QTemporaryDir dir;
    const QByteArray file = QDir(dir.path()).filePath(QStringLiteral("bare.xlsx")).toUtf8();
    for (auto _ : state) {
        // Here the doctor's codes come first, so the sheets are in read[2], and their columns are
        // ordered differently from those of inventorySheetStatement.
        const auto read = bareRead(g_fixture->gp, 0,
                                   {fundreports::sectionDoctorStatement(ReportPractice::gpDoctor), fundreports::sectionSheetStatement(kGpMonth)});
        BareBook b(file);
        worksheet_set_default_row(b.ws, 12, LXW_FALSE);
        for (int c = 0; c < 5; ++c) {
            b.str(8, c, QStringLiteral("заглавие на колона"));
            // Replaces the default width set by the constructor for these five columns, with
            // widths 20 to 24, and passes the text format again so that it is kept.
            worksheet_set_column(b.ws, lxw_col_t(c), lxw_col_t(c), 20 + c, b.text);
        }
        const std::vector<QVariantList>& sheets = read[2];
        // The section rows can outnumber the sheets, so the sheets are gone through in a circle:
        // with 3 sheets and 5 rows the order is 0, 1, 2, 0, 1. The test for an empty read also
        // keeps the remainder from dividing by zero.
        for (int i = 0; i < g_fixture->sectionRows && !sheets.empty(); ++i) {
            const QVariantList& r = sheets[size_t(i) % sheets.size()];
            const int row = 10 + i;
            worksheet_set_row(b.ws, lxw_row_t(row), 12, nullptr);
            b.str(row, 0, i + 1);
            b.str(row, 1, r[3]);
            b.str(row, 2, r[4].toString() + ' ' + r[5].toString() + ' ' + r[6].toString());
            b.num(row, 3, r[1]);
            b.day(row, 4, r[2]);
        }
        if (!b.close()) state.SkipWithError("bare workbook not written");
    }
}

// A fixed count gives a list and its bare counterpart the same number of runs, and registering
// them in pairs keeps the two next to each other in the output.
BENCHMARK(BM_SimpInventory)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SimpBare)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_OplInventory)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_OplBare)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Opl2Inventory)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Opl2Bare)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv)
{
    return bench::runOverFixture<Fixture>(argc, argv, "the surgeon's and the practitioner's practices (generated once, then kept)",
                                          g_fixture);
}
