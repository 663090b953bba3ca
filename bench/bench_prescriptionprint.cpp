// Printing a prescription slot on a practice of realistic size (100,000 patients, 500,000 sheets, 1,000,000
// prescriptions): from the click to the filled page model of each blank (the stored slot, its drug lines, the
// patient, the sheet and the doctor read in one snapshot, then filled, copied and struck out), and a filled blank
// written to PDF. On the practice's full examination (nine prescriptions of three lines and a green prescription):
// the prescription-book page and the green blank, each beside the bare statements it runs, and the three-month
// click on slot 8 beside slot 1.
//
// Run: build/bench/bench_prescriptionprint. The practice is the prescription editor benchmark's, generated once
// into the build folder (bench-cache) and shared with it.
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

#include "fixtures/TestEnv.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/report/ReportPainter.h"
#include "prescriptions/GreenPrint.h"
#include "prescriptions/PrescriptionPrint.h"
#include "prescriptions/RpBookPage.h"

namespace {

using namespace quorvel;
using prescriptionprint::Blank;

const bench::PrescriptionPractice kSize;

struct Fixture {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<db::Database> db;
    std::vector<int> sheets;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("main.fdb"));
        bench::copyPractice(QStringLiteral("prescriptions"), bench::kPrescriptionPracticeVersion,
                            [](db::Database& d) { bench::fillPrescriptionPractice(d, kSize); }, path);
        db = std::make_unique<db::Database>();
        db->connect(path);
        // What the generator leaves out and a print shows: the doctor, birth dates and the drugs' names.
        db::Transaction tra(*db);
        const auto run = [&](const QString& sql, const QVariantList& params) {
            db::Query q(*db, tra);
            q.setSql(sql);
            q.setParams(params);
            q.open();
            q.close();
        };
        run(QStringLiteral("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (?, ?, ?)"),
            {1, QStringLiteral("00"), QStringLiteral("Обща")});
        run(QStringLiteral("INSERT INTO DOCTORS (PROFF_ID, FIRST_NAME, FAMILI_NAME, UNIC_DOC_ID, REG_PROFF_NUM, SIMP_ID) "
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            {3, QStringLiteral("Георги"), QStringLiteral("Стоянов"), QStringLiteral("2300011111"),
             QStringLiteral("1522111222"), 1});
        // Sheets at the start, the middle and the end of the practice, each with a stored prescription in its first
        // slot whose drug line is stored too.
        for (int target : {1, 250000, 499999}) {
            const int sheet =
                db::scalar(tra, QStringLiteral("SELECT MIN(AMBULLIST_ID) FROM AMBULATLIST WHERE AMBULLIST_ID >= ?"), {target})
                    .toInt();
            const QVariant form = db::scalar(tra, QStringLiteral("SELECT MIN(F.RPFORM_ID) FROM RPFORM F JOIN RPMED R ON "
                                                                 "R.RPMED_ID = F.MED1_ID WHERE F.RPFORM_ID >= ?"),
                                             {target * 2});
            run(QStringLiteral("UPDATE AMBULATLIST SET FIRSTRC_ID = ? WHERE AMBULLIST_ID = ?"), {form, sheet});
            sheets.push_back(sheet);
            run(QStringLiteral("UPDATE AMBULATLIST SET DOC_ID = ?, AMBULATLIST_NUM = ? WHERE AMBULLIST_ID = ?"),
                {3, sheet, sheet});
            run(QStringLiteral("UPDATE PATIENT SET BORN_DATE = ?, TOWN = ? WHERE PATIENT_ID = "
                               "(SELECT PATIENT_ID FROM AMBULATLIST WHERE AMBULLIST_ID = ?)"),
                {QDate(1970, 5, 17), QStringLiteral("Плевен"), sheet});
        }
        run(QStringLiteral("UPDATE AMBULATLIST SET DOC_ID = ? WHERE AMBULLIST_ID = ?"), {3, kSize.fullSheet()});
        tra.commit();
    }
};

Fixture* g_fixture = nullptr;

void fillBlank(benchmark::State& state, Blank blank)
{
    int n = 0;
    for (auto _ : state) {
        const int sheet = g_fixture->sheets[n++ % g_fixture->sheets.size()];
        const auto data = prescriptionprint::read(*g_fixture->db, sheet, 1);
        const auto form = prescriptionprint::fillForm(data, blank, QStringLiteral("123456"), false);
        if (!form || data.drugs[0].isEmpty()) {
            state.SkipWithError("the slot did not fill");
            break;
        }
        benchmark::DoNotOptimize(form.get());
    }
}

void BM_ClickToPrePrintedPage(benchmark::State& s) { fillBlank(s, Blank::PrePrinted); }
void BM_ClickToPlainPaperPage(benchmark::State& s) { fillBlank(s, Blank::PlainPaper); }
void BM_ClickToThreeMonthPage(benchmark::State& s) { fillBlank(s, Blank::ThreeMonth); }
BENCHMARK(BM_ClickToPrePrintedPage)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_ClickToPlainPaperPage)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_ClickToThreeMonthPage)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void toPdf(benchmark::State& state, Blank blank)
{
    const auto data = prescriptionprint::read(*g_fixture->db, g_fixture->sheets[1], 1);
    const auto form = prescriptionprint::fillForm(data, blank, QStringLiteral("123456"), false);
    const QString pdf = g_fixture->dir.filePath(QStringLiteral("blank.pdf"));
    for (auto _ : state) {
        if (!form || !report::ReportPainter::writePdf(*form, pdf)) {
            state.SkipWithError("no PDF");
            break;
        }
    }
}
void BM_PlainPaperToPdf(benchmark::State& s) { toPdf(s, Blank::PlainPaper); }
void BM_ThreeMonthToPdf(benchmark::State& s) { toPdf(s, Blank::ThreeMonth); }
BENCHMARK(BM_PlainPaperToPdf)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_ThreeMonthToPdf)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// The full examination's prescription-book page: the book's check and the 27 lines in one snapshot, then the page.
void BM_BookPage(benchmark::State& state)
{
    for (auto _ : state) {
        const auto book = rpbook::read(*g_fixture->db, kSize.fullPatient(), kSize.fullSheet());
        const auto page = rpbook::fillPage(book.lines);
        if (book.lines.size() != 27 || !page->element(QStringLiteral("Row27Name"))) {
            state.SkipWithError("the page did not fill");
            break;
        }
        benchmark::DoNotOptimize(page.get());
    }
}
// The same two statements, bare: prepared, run and fetched in one read-only transaction, nothing made of them.
void BM_BookPageBareReads(benchmark::State& state)
{
    const QString lines = rpbook::linesStatement();
    for (auto _ : state) {
        db::Transaction tra(*g_fixture->db, db::TransactionParams::snapshotReport());
        db::Query q(*g_fixture->db, tra);
        q.setSql(QStringLiteral("SELECT RP_BOOK_NUM FROM PATIENT WHERE PATIENT_ID = ?"));
        q.setParams({kSize.fullPatient()});
        q.open();
        benchmark::DoNotOptimize(q.fetchAll());
        q.close();
        q.setSql(lines);
        q.setParams(QVariantList(27, kSize.fullSheet()));
        q.open();
        const auto rows = q.fetchAll();
        if (rows.size() != 27) {
            state.SkipWithError("not the full examination");
            break;
        }
    }
}
// The two halves of the book page apart.
void BM_BookPageFillOnly(benchmark::State& state)
{
    const auto book = rpbook::read(*g_fixture->db, kSize.fullPatient(), kSize.fullSheet());
    for (auto _ : state) benchmark::DoNotOptimize(rpbook::fillPage(book.lines).get());
}
void BM_BookPageReadOnly(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(rpbook::read(*g_fixture->db, kSize.fullPatient(), kSize.fullSheet()));
}
BENCHMARK(BM_BookPageFillOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_BookPageReadOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_BookPage)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_BookPageBareReads)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// The green blank of the full examination: read in one snapshot and filled.
void BM_GreenFill(benchmark::State& state)
{
    for (auto _ : state) {
        const auto data = greenprint::read(*g_fixture->db, kSize.fullSheet());
        const auto form = greenprint::fillForm(data, false);
        if (!form || data.green.isEmpty()) {
            state.SkipWithError("the green blank did not fill");
            break;
        }
        benchmark::DoNotOptimize(form.get());
    }
}
void BM_GreenBareReads(benchmark::State& state)
{
    const QString sql = greenprint::readStatement();
    for (auto _ : state) {
        db::Transaction tra(*g_fixture->db, db::TransactionParams::snapshotReport());
        db::Query q(*g_fixture->db, tra);
        q.setSql(sql);
        q.setParams({kSize.fullSheet()});
        q.open();
        benchmark::DoNotOptimize(q.fetchAll());
    }
}
// The two halves of the green print apart: the fill of a blank from data read once, and the read alone.
void BM_GreenFillOnly(benchmark::State& state)
{
    const auto data = greenprint::read(*g_fixture->db, kSize.fullSheet());
    for (auto _ : state) benchmark::DoNotOptimize(greenprint::fillForm(data, false).get());
}
void BM_GreenReadOnly(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(greenprint::read(*g_fixture->db, kSize.fullSheet()));
}
BENCHMARK(BM_GreenFillOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_GreenReadOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_GreenFill)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_GreenBareReads)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// The three-month click of slot 8 beside slot 1 of the same examination: the read and the filled three sections.
void threeMonthSlot(benchmark::State& state, int slot)
{
    for (auto _ : state) {
        const auto data = prescriptionprint::read(*g_fixture->db, kSize.fullSheet(), slot);
        const auto form = prescriptionprint::fillForm(data, Blank::ThreeMonth, QStringLiteral("108"), false);
        if (!form || data.drugs[2].isEmpty()) {
            state.SkipWithError("the slot did not fill");
            break;
        }
        benchmark::DoNotOptimize(form.get());
    }
}
void BM_ThreeMonthSlot1(benchmark::State& s) { threeMonthSlot(s, 1); }
void BM_ThreeMonthSlot8(benchmark::State& s) { threeMonthSlot(s, 8); }
BENCHMARK(BM_ThreeMonthSlot1)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_ThreeMonthSlot8)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runOverFixture(argc, argv, "opening the generated practice", g_fixture);
}
