// The register workbooks for the fund on the register practice (bench/RegisterData.h), a year each: the adult
// prophylaxis export (1,200 registered, about 2,000 prophylactic sheets), the child export (300 children) and the
// maternal export (40 women, their sheets of the year marked as the maternal programme's), each beside its bare
// statements plus libxlsxwriter writing the same cells.
//
// Run: build/bench/bench_registerworkbooks  (the first run makes the cached practice file; later runs copy it).
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "RegisterData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <xlsxwriter.h>

#include "fixtures/TestEnv.h"
#include "platform/core/Folders.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/office/WorkbookWriter.h"
#include "registers/PatientRegister.h"
#include "registers/RegisterExport.h"
#include "registers/RegisterSheets.h"
#include "registers/RegisterWorkbooks.h"

namespace {

using namespace quorvel;
using namespace quorvel::registersheets;

// The id ties three places together: the USERS row the fixture inserts, the userId of every
// ExportSetup, and the doctor read in bareRun. They have to stay the same number for both sides to
// write the same heading.
constexpr int kUser = 7;

// Members are built from top to bottom and destroyed in reverse, so the temporary home exists
// before any path is asked for, and the database object goes before the folder that holds its
// file.
struct Fixture {
    test::TempHome home;  // the export folder
    QTemporaryDir dir;
    QString path;
    db::Database db;
    // Both ends belong to the period, so one day is added after going back a year: with today 15
    // June 2025 it runs from 16 June 2024 to 15 June 2025. The registers are selected by the
    // calendar year in the next field instead.
    QDate from = QDate::currentDate().addYears(-1).addDays(1), to = QDate::currentDate();
    int year = QDate::currentDate().year();

    Fixture()
    {
        path = dir.filePath(QStringLiteral("main.fdb"));
        if (!QFile::copy(bench::registerPracticeFile(), path)) throw std::runtime_error("copy of the register practice");
        // The copy may carry over the permissions of the cached file; the owner gets read and
        // write here because the statements below change the copy.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        db.connect(path);
        db::Transaction t(db);
        // Runs one statement to its end inside the shared transaction t. Nothing is kept until the
        // commit below, so an exception on the way leaves no fixture at all.
        auto run = [&](const char* sql, const QVariantList& params = {}) {
            db::Query q(db, t);
            q.setSql(QString::fromLatin1(sql));
            q.setParams(params);
            q.open();
            q.close();
        };
        run("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (?, 'doctor')", {kUser});
        run("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (900, '0012', 'GP')");
        // USER_ID points to the user inserted above and SIMP_ID carries the 900 of the CODEDOCTORS
        // row, so the three inserts must keep agreeing on these numbers.
        run("INSERT INTO DOCTORS (PROFF_ID, USER_ID, FIRST_NAME, SECOND_NAME, FAMILI_NAME, UNIC_DOC_ID, REG_PROFF_NUM, "
            "SIMP_ID) VALUES (900, ?, 'A', 'B', 'C', '1234567890', '2201111111', 900)",
            {kUser});
        // The same '22' is the fund in setup() and in the child selection of BM_ChildBare; change
        // all three together.
        run("UPDATE PATIENT SET LOC_RZOK = '22'");
        run("UPDATE AMBULATLIST SET COMMPROG_NUM = '01', GESTAC_WEEK = 12 WHERE PATIENT_ID IN (SELECT PATIENT_ID FROM "
            "PATIENT WHERE WOMREG_DATE IS NOT NULL)");
        t.commit();
        // The opener is static and so stays replaced for the whole run: it reports success without
        // starting a program, whatever an export asks for.
        office::WorkbookWriter::setOpener([](const QString&) { return true; });
    }
    ~Fixture() { db.disconnect(); }

    registerexports::ExportSetup setup()
    {
        registerexports::ExportSetup s;
        s.db = &db;
        s.userId = kUser;
        s.workingYear = year;
        s.fund = QStringLiteral("22");
        s.openWhenDone = false;
        return s;
    }
};

// A pointer, because the BENCHMARK lines register during static initialisation, before main has
// made a fixture. The benchmarks use it without a null check.
Fixture* g_fixture = nullptr;

// Deletes every file listed directly in the user data folder, not its subfolders. It may run only
// while the fixture's temporary home is in place.
void clearExports()
{
    QDir d(Folders::userDataDir());
    for (const QString& f : d.entryList(QDir::Files)) d.remove(f);
}

// Times one export per iteration. F takes an ExportSetup and returns an ExportResult; anything but
// Written ends the run with an error, so a failed export never counts as a fast one.
template <class F>
void exportRun(benchmark::State& state, F&& run)
{
    int lines = 0;
    for (auto _ : state) {
        const registerexports::ExportResult r = run(g_fixture->setup());
        if (r.status != registerexports::ExportResult::Status::Written) {
            state.SkipWithError("no workbook");
            break;
        }
        lines = int(r.lines.size());
        // The deletion is kept out of the measured time, and each export starts without the
        // workbook of the one before.
        state.PauseTiming();
        clearExports();
        state.ResumeTiming();
    }
    state.counters["board_lines"] = lines;
}

// The bare work: the same statements fetched in one snapshot, and libxlsxwriter writing the heading, the register
// rows and the examination rows as text cells.
void bareRun(benchmark::State& state, Register reg, const RegisterSelection& selection, const ExamSelection& exams,
             int registerColumns)
{
    Fixture& f = *g_fixture;
    QTemporaryDir out;
    // Kept as a variable because libxlsxwriter is given a bare pointer into it in every iteration.
    // The path stays the same, so each workbook replaces the last.
    const QByteArray file = QDir(out.path()).filePath(QStringLiteral("bare.xlsx")).toUtf8();
    size_t rows = 0, examRows = 0;
    for (auto _ : state) {
        db::Transaction tra(f.db, db::TransactionParams::snapshotReport());
        const ExportDoctor doctor = ExportDoctor::read(tra, kUser);
        const auto entries = readRegister(tra, reg, selection);
        const auto sheets = readExaminations(tra, exams);
        // The code lists are loaded after the sheets, since the keys to load are gathered from the
        // sheets' referrals.
        TestCodeLists tests;
        tests.load(tra, labReferralKeys(sheets));

        lxw_workbook* wb = workbook_new(file.constData());
        lxw_worksheet* first = workbook_add_worksheet(wb, nullptr);
        lxw_worksheet* second = workbook_add_worksheet(wb, nullptr);
        lxw_format* text = workbook_add_format(wb);
        // "@" is Excel's number format for text.
        format_set_num_format(text, "@");
        const QVariant heading[] = {doctor.regProffNum, doctor.unicDocId, doctor.fullName(), doctor.doctCode,
                                    doctor.doctSpecName, doctor.zamDocUin};
        // Rows and columns count from 0, so row 2 is the third line in Excel. The temporary UTF-8
        // bytes live until the call returns, which is enough because the library copies the
        // string.
        for (int c = 0; c < 6; ++c) worksheet_write_string(first, 2, lxw_col_t(c), exportText(heading[c]).toUtf8().constData(), text);
        lxw_row_t row = 6;
        for (const RegisterEntry& e : entries) {
            // The first cell is the running number: the rows begin at 6, so the first entry gets 6
            // - 5 = 1. The array holds eleven values and registerColumns writes that many from the
            // left, so it must not exceed 11; 8 ends with unregReason, 10 with napDate.
            const QVariant cells[] = {int(row) - 5, e.egn, e.bornDate, joinedName(e.name, e.secondName, e.familyName),
                                      e.regMkb, e.regDate, e.unregDate, e.unregReason, e.napNum, e.napDate, e.gestation};
            for (int c = 0; c < registerColumns; ++c)
                worksheet_write_string(first, row, lxw_col_t(c), exportText(cells[c]).toUtf8().constData(), text);
            ++row;
        }
        row = 3;
        for (const ExamRecord& e : sheets) {
            const QVariant cells[] = {e.egn, e.sheetNumber, e.date, e.mkbCode, labReferralNumbers(e),
                                      tests.list(labLinks(e))};
            for (int c = 0; c < 6; ++c)
                worksheet_write_string(second, row, lxw_col_t(c), exportText(cells[c]).toUtf8().constData(), text);
            ++row;
        }
        if (workbook_close(wb) != LXW_NO_ERROR) state.SkipWithError("bare workbook not written");
        // The lists end with the iteration, so their sizes are carried out for the counters.
        rows = entries.size();
        examRows = sheets.size();
    }
    state.counters["register_rows"] = double(rows);
    state.counters["exam_rows"] = double(examRows);
}

void BM_ProphylaxisExport(benchmark::State& state)
{
    // The flag false and the period match those of BM_ProphylaxisBare below; a change on one side
    // alone would make the two times incomparable.
    exportRun(state, [](const registerexports::ExportSetup& s) {
        return registerexports::exportProphylaxis(s, false, g_fixture->from, g_fixture->to);
    });
}
void BM_ProphylaxisBare(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    bareRun(state, Register::Prophylaxis, prophylaxisSelection(f.year, false),
            {ExamKind::AdultProphylaxis, f.from, f.to, {}}, 8);
}

void BM_ChildExport(benchmark::State& state)
{
    exportRun(state, [](const registerexports::ExportSetup& s) {
        return registerexports::exportChild(s, registerexports::ChildVariant::Practitioner, g_fixture->from, g_fixture->to);
    });
}
void BM_ChildBare(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    // The examination selection comes from the export's own function, with the same variant and
    // period as BM_ChildExport.
    bareRun(state, Register::Child, childSelection(f.year, QStringLiteral("22")),
            registerexports::childExamSelection(registerexports::ChildVariant::Practitioner, f.from, f.to, f.year), 10);
}

void BM_MaternalExport(benchmark::State& state)
{
    exportRun(state, [](const registerexports::ExportSetup& s) {
        return registerexports::exportMaternal(s, registerexports::MaternalVariant::Specialist, g_fixture->from,
                                               g_fixture->to);
    });
}
void BM_MaternalBare(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    bareRun(state, Register::Maternal, maternalSelection(), {ExamKind::MaternalProgramme, f.from, f.to, {}}, 9);
}

// Wall time decides when the minimum of one second is reached and is what the rates rest on, so
// waiting for the disk and the database counts too.
BENCHMARK(BM_ProphylaxisExport)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_ProphylaxisBare)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_ChildExport)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_ChildBare)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_MaternalExport)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_MaternalBare)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return bench::runOverFixture<Fixture>(argc, argv, "register practice (made once, then copied)", g_fixture);
}
