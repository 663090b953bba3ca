// The specialist's monthly check and inventory ("Отчет " of the sheet-inventory window) on the surgeon's practice:
// 3,000 sheets in the month, 180,000 in all. "Отчет " pressed until the workbook is on disk and the board holds
// its lines, beside its bare statements fetched plus libxlsxwriter writing the same number of cells.
//
// Run: build/bench/bench_sheetinventory  (the practice is generated once and kept, see cachedDatabase).
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>
#include <xlsxwriter.h>

#include "fixtures/TestEnv.h"
#include "fundreports/SheetInventory.h"
#include "fundreports/SimpAmbDesc.h"
#include "fundreports/SpecialistCheck.h"
#include "platform/core/Folders.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/office/WorkbookWriter.h"
#include "platform/ui/Messages.h"
#include "shell/BordMessage.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"

namespace {

using namespace quorvel;
using bench::SpecialistPractice;

// Used by the fixture's probe run and by the bare statements. The window gets the same month by
// another road, CommonVar.CurrentYear and ComboBox1, so a change here has to be made there as
// well, or the two benchmarks no longer cover the same sheets.
const fundreports::InventoryMonth kMonth{SpecialistPractice::reportYear, SpecialistPractice::reportMonth};

// Built once and shared by both benchmarks through g_fixture. Member order matters: the window is
// constructed with dm and is declared after it, so it is destroyed first, and the temporary home
// outlives both.
struct Fixture {
    test::TempHome home;  // the export folder
    TDataModule1 dm;
    ui::RecordingSink messages;
    std::unique_ptr<fundreports::TSimpAmbDesc> window;
    // Raised by the opener set in the constructor. BM_CheckButton compares it before and after a
    // press to learn that a workbook was really produced.
    int opened = 0;
    // Rows the real list writes for kMonth, taken from the probe run. It sets how many rows the
    // bare workbook gets, so that both sides write a list of the same length.
    int listRows = 0;

    Fixture()
    {
        const QString path = bench::cachedDatabase(QStringLiteral("specialistspec"), bench::kSpecialistPracticeVersion,
                                                   [](const QString& p) {
                                                       test::createTestDatabase(p);
                                                       db::Database fill;
                                                       fill.connect(p);
                                                       bench::fillSpecialistPractice(fill);
                                                       // The filling connection is closed before the lambda
                                                       // returns, because the finished file is attached
                                                       // again through dm.
                                                       fill.disconnect();
                                                   });
        dm.connectDatabase(path);
        CommonVar.UserId = SpecialistPractice::user;
        CommonVar.CurrentYear = SpecialistPractice::reportYear;
        registerBordMessage();
        FormRegistry::instance().createRow(32);
        // Stands in for opening the workbook in another program: it counts the call and returns
        // true. The lambda holds this, so the fixture must live as long as workbooks are being
        // written.
        office::WorkbookWriter::setOpener([this](const QString&) {
            ++opened;
            return true;
        });
        window = std::make_unique<fundreports::TSimpAmbDesc>(dm);
        // The combo box counts from 0 and reportMonth from 1, so January is index 0.
        window->ComboBox1->setCurrentIndex(SpecialistPractice::reportMonth - 1);
        // One untimed run of the inventory, made only to learn its row count. It needs the
        // connection and the UserId set above, and its workbook is removed so that it does not
        // stay among the exports of the timed presses.
        fundreports::SpecialistCheckList probe(nullptr);
        fundreports::SheetInventoryFrame frame(dm.SanvoroDB, CommonVar.UserId);
        frame.run(probe, kMonth);
        listRows = probe.rowsWritten();
        QFile::remove(frame.path());
    }
};

Fixture* g_fixture = nullptr;

// Deletes each regular file directly in the user data folder and leaves subfolders alone. It
// relies on the fixture's TempHome having redirected that folder; without it, real files would be
// deleted.
void clearExports()
{
    QDir dir(Folders::userDataDir());
    for (const QString& f : dir.entryList(QDir::Files)) dir.remove(f);
}

// "Отчет " to the workbook on disk, opened, and the board filled.
void BM_CheckButton(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    for (auto _ : state) {
        // The check after the click expects the counter to have grown by exactly one when click()
        // returns, so the whole job has to run inside the click and not be queued for later.
        const int before = f.opened;
        f.window->BitBtn1->click();
        if (f.opened != before + 1) state.SkipWithError("no workbook");
        // Removing the workbook is kept out of the measured time, and no press starts with files
        // left over from the one before.
        state.PauseTiming();
        clearExports();
        state.ResumeTiming();
    }
    state.counters["rows"] = f.listRows;
    state.counters["board_lines"] = TBordMessage::shared()->lines().size();
}

// The same statements fetched, and libxlsxwriter writing the heading and ten cells a row of the list.
void BM_BareQueriesAndCells(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    QTemporaryDir dir;
    const QByteArray file = QDir(dir.path()).filePath(QStringLiteral("bare.xlsx")).toUtf8();
    for (auto _ : state) {
        // Both reads share one transaction. Their rows are in memory once fetchAll and
        // readMonthSheets return, so it is committed before the workbook is begun.
        db::Transaction tra(f.dm.SanvoroDB, db::TransactionParams::snapshotReport());
        db::Query doctor(f.dm.SanvoroDB, tra);
        doctor.setSql(QStringLiteral(
            "SELECT C.DOCT_CODE, D.FIRST_NAME, D.SECOND_NAME, D.FAMILI_NAME, D.PROFF_EGN, D.REG_PROFF_NUM, D.UNIC_DOC_ID "
            "FROM DOCTORS D JOIN CODEDOCTORS C ON D.SIMP_ID = C.DOCT_ID "
            "WHERE D.USER_ID = (SELECT U.USER_ID FROM USERS U WHERE U.USER_ID = ?)"));
        doctor.setParams({CommonVar.UserId});
        doctor.open();
        const auto head = doctor.fetchAll();
        const std::vector<fundreports::MonthSheet> sheets = fundreports::readMonthSheets(f.dm.SanvoroDB, tra, kMonth);
        tra.commit();

        // The formats belong to the workbook and are freed with it, so they are created anew in
        // each iteration. The file name stays the same and the file is overwritten.
        lxw_workbook* wb = workbook_new(file.constData());
        lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
        lxw_format* text = workbook_add_format(wb);
        format_set_num_format(text, "@");
        format_set_font_size(text, 8);
        format_set_text_wrap(text);
        format_set_border(text, LXW_BORDER_THIN);
        lxw_format* date = workbook_add_format(wb);
        format_set_num_format(date, "dd.mm.yyyy");
        format_set_font_size(date, 8);
        format_set_text_wrap(date);
        format_set_border(date, LXW_BORDER_THIN);
        lxw_format* time = workbook_add_format(wb);
        format_set_num_format(time, "hh:mm:ss");
        format_set_font_size(time, 8);
        format_set_text_wrap(time);
        format_set_border(time, LXW_BORDER_THIN);
        lxw_format* number = workbook_add_format(wb);
        format_set_font_size(number, 8);
        format_set_text_wrap(number);
        format_set_border(number, LXW_BORDER_THIN);
        // 16383 is the last column an xlsx sheet can have, counted from 0, so the text format
        // becomes the default of the whole width.
        worksheet_set_column(ws, 0, 16383, LXW_DEF_COL_WIDTH, text);
        // Heading strings go to rows 4 to 7 and columns 1 and 2, counted from 0: c = 4 gives row
        // 4, column 1.
        for (int c = 1; c <= 5; ++c) worksheet_write_string(ws, 4 + c % 4, 1 + c % 2, "заглавие", text);
        worksheet_write_blank(ws, 8, 0, text);
        worksheet_write_blank(ws, 9, 0, text);
        for (int c = 1; c <= 10; ++c) {
            worksheet_write_string(ws, 8, lxw_col_t(c), "колона", text);
            worksheet_write_string(ws, 9, lxw_col_t(c), QByteArray::number(c).constData(), text);
        }
        // The list may be longer than the month's sheets, so the index wraps round: with 3,000
        // sheets, r = 3000 takes sheet 0 again. The test for an empty vector also keeps the
        // remainder from dividing by zero. Rows 0 to 9 belong to the heading, so r = 0 is written
        // to row 10.
        for (int r = 0; r < f.listRows && !sheets.empty(); ++r) {
            const fundreports::MonthSheet& s = sheets[size_t(r) % sheets.size()];
            const lxw_row_t row = lxw_row_t(10 + r);
            worksheet_write_blank(ws, row, 0, text);
            worksheet_write_number(ws, row, 1, r + 1, number);
            worksheet_write_string(ws, row, 2, s.egn.toString().toUtf8().constData(), text);
            worksheet_write_string(ws, row, 3,
                                   (s.name.toString() + ' ' + s.secondName.toString() + ' ' + s.familyName.toString()).toUtf8().constData(),
                                   text);
            worksheet_write_number(ws, row, 4, s.number.toDouble(), number);
            lxw_datetime d{s.date.year(), s.date.month(), s.date.day(), 0, 0, 0};
            worksheet_write_datetime(ws, row, 5, &d, date);
            // A zero year, month and day makes libxlsxwriter store a time of day alone, as a
            // fraction of a day: 09:00 becomes 0.375.
            lxw_datetime t{0, 0, 0, s.time.hour(), s.time.minute(), double(s.time.second())};
            worksheet_write_datetime(ws, row, 6, &t, time);
            worksheet_write_string(ws, row, 7, "14", text);
            worksheet_write_string(ws, row, 8, s.oplNumber.toString().toUtf8().constData(), text);
            worksheet_write_string(ws, row, 9, (s.referrerFirstName.toString() + ' ' + s.referrerFamilyName.toString()).toUtf8().constData(), text);
            worksheet_write_string(ws, row, 10, s.referrerRegistration.toString().toUtf8().constData(), text);
        }
        // libxlsxwriter writes the file here and frees the workbook with its sheet and formats, so
        // this call belongs to the measured work and none of those pointers may be used after it.
        if (workbook_close(wb) != LXW_NO_ERROR) state.SkipWithError("bare workbook not written");
        benchmark::DoNotOptimize(head.size());
    }
}

BENCHMARK(BM_CheckButton)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BareQueriesAndCells)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv)
{
    return bench::runOverFixture<Fixture>(argc, argv, "the specialist practice (generated once, then kept)", g_fixture);
}
