/*
 * Carries out the maternal, child and prophylaxis exports through one shared sequence. Each export
 * function packs its template, file prefix and a fill step into a Job; run() makes the checks,
 * opens a snapshot transaction, lets the fill step read rows and write sheets, then saves the
 * workbook. The outcome travels back as an ExportResult, whose message the register window shows.
 * Reading must be complete before saving, and the frame has to outlive both, since it owns the
 * workbook and the board's lines.
 */
#include "registers/RegisterWorkbooks.h"

#include <QFile>
#include <QLabel>

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/office/ActiveExports.h"
#include "platform/office/WorkbookTemplate.h"
#include "platform/office/WorkbookWriter.h"
#include "platform/ui/Messages.h"
#include "registers/PatientRegister.h"
#include "registers/ProphylaxisExport.h"
#include "registers/RegisterExport.h"
#include "shell/BordMessage.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel {
namespace registerexports {

using namespace registersheets;
using Status = ExportResult::Status;

namespace {

const QString kNoSpeciality =
    QStringLiteral("В данните на лекаря липсва код на специалността. Попълнете ги и повторете експорта.");

// What differs between the exports. The functions are stored and called later by run(), so they
// capture their inputs by value.
struct Job {
    QString templateName, prefix;
    // Reads the run's rows in the snapshot and fills the workbook; returns the findings, and in *after the lines
    // that close the board's list.
    std::function<QStringList(db::Transaction&, office::WorkbookWriter&, QStringList* after)> fill;
    // Lines the board gets also when the template is missing.
    std::function<QStringList(db::Transaction&)> withoutWorkbook;
};

// Checks that need no board come first, then the frame is begun, and from there each early return
// relies on the frame's destructor to hide the label and release the token. Only DbError becomes a
// Failed result; another exception passes to the caller, with the frame still cleaning up.
ExportResult run(const ExportSetup& setup, const Job& job)
{
    ExportResult result;
    RegisterExportFrame frame(setup.board, setup.label, setup.excelRun);
    // Asked before begin(), unlike in RegisterExportFrame::start(), so a refused run leaves the
    // board's content alone.
    if (frame.anotherExportRunning()) return result;
    // Must run before the transaction opens, as a snapshot does not see what is committed after it
    // started.
    if (setup.prepare && !setup.prepare()) {
        result.status = Status::Stopped;
        return result;
    }
    // Copies the lines now because the frame goes when run() returns. It does not call finish(),
    // so a stopped run has no end line unless the caller finished first.
    auto stop = [&](Status status, const QString& message) {
        result.status = status;
        result.message = message;
        result.lines = frame.lines();
        return result;
    };
    if (!setup.db || !setup.db->isConnected())
        return stop(Status::Failed, QStringLiteral("Няма връзка с базата данни. Експортът не е направен."));

    frame.begin();
    frame.takeToken();
    frame.showRunning();
    try {
        // Tested ahead of loadTemplate so that a missing template still gives the board the lines
        // that need no workbook.
        if (!QFile::exists(office::workbookTemplatePath(job.templateName))) {
            if (job.withoutWorkbook) {
                db::Transaction tra(*setup.db, db::TransactionParams::snapshotReport());
                frame.add(job.withoutWorkbook(tra));
            }
            // Finishing before stop() puts the end line among the lines copied into the result.
            frame.finish();
            return stop(Status::NoTemplate, kMissingTemplate);
        }
        // One snapshot for the doctor, the register, the examinations and their referrals.
        db::Transaction tra(*setup.db, db::TransactionParams::snapshotReport());
        const ExportDoctor doctor = ExportDoctor::read(tra, setup.userId);
        // Only a row that exists but has no code stops here; a missing row is left to
        // prepareOutput, which has its own message for it.
        if (doctor.found && isMissing(doctor.doctCode)) return stop(Status::NoDoctor, kNoSpeciality);
        if (!frame.prepareOutput(doctor, job.prefix, false)) return stop(Status::NoDoctor, frame.error());
        if (!frame.loadTemplate(job.templateName)) return stop(Status::Failed, frame.error());

        doctor.writeHeading(frame.sheet(0), 3);
        QStringList after;
        // The fill step's findings go on the board at once, while the lines in after wait until
        // the file is saved; a failed save leaves them out.
        frame.add(job.fill(tra, frame.book(), &after));
        // All rows have been read by now, so the snapshot need not stay open while the file is
        // written.
        if (tra.isActive()) tra.commit();
        if (!frame.save()) return stop(Status::Failed, frame.error());
        frame.add(after);
        frame.finish();
    } catch (const db::DbError& e) {
        // The frame is declared outside the try block, so the findings added before the error can
        // still be copied.
        return stop(Status::Failed, e.message());
    }
    result.status = Status::Written;
    result.path = frame.outputPath();
    result.lines = frame.lines();
    if (setup.openWhenDone) office::WorkbookWriter::openInDesktop(result.path);
    return result;
}

// Gathers the keys of all examinations first, so the referrals are read together and not once per
// examination. It has to run inside the fill step to share its snapshot.
TestCodeLists loadTests(db::Transaction& tra, const std::vector<ExamRecord>& exams)
{
    TestCodeLists tests;
    tests.load(tra, labReferralKeys(exams));
    return tests;
}

}  // namespace

ExportResult exportMaternal(const ExportSetup& setup, MaternalVariant variant, const QDate& from, const QDate& to)
{
    Job job;
    job.templateName = maternalTemplate(variant);
    job.prefix = maternalPrefix(variant);
    job.fill = [=](db::Transaction& tra, office::WorkbookWriter& book, QStringList*) {
        const auto women = readRegister(tra, Register::Maternal, maternalSelection());
        // The empty last value is bornFrom, which the maternal kind does not use.
        const auto exams = readExaminations(tra, {ExamKind::MaternalProgramme, from, to, {}});
        const TestCodeLists tests = loadTests(tra, exams);
        return fillMaternalSheets(book, variant, to, women, exams, tests);
    };
    return run(setup, job);
}

ExportResult exportChild(const ExportSetup& setup, ChildVariant variant, const QDate& from, const QDate& to)
{
    Job job;
    job.templateName = childTemplate(variant);
    job.prefix = childPrefix(variant);
    const bool missing = listsMissingChildren(variant);
    // Worked out by the same function and year as in childSelection, so the registered children
    // and the missing ones are split at one birth date.
    const QDate adultBound = patientregisters::adultBound(setup.workingYear);
    job.fill = [=](db::Transaction& tra, office::WorkbookWriter& book, QStringList* after) {
        const auto children = readRegister(tra, Register::Child, childSelection(setup.workingYear, setup.fund));
        const auto exams = readExaminations(tra, childExamSelection(variant, from, to, setup.workingYear));
        if (missing) *after = missingChildrenLines(childrenOutsideRegister(tra, adultBound, setup.fund));
        const TestCodeLists tests = loadTests(tra, exams);
        return fillChildSheets(book, variant, to, children, exams, tests);
    };
    // Other variants leave withoutWorkbook empty, and run() then skips it when the template is
    // missing.
    if (missing)
        job.withoutWorkbook = [=](db::Transaction& tra) {
            return missingChildrenLines(childrenOutsideRegister(tra, adultBound, setup.fund));
        };
    return run(setup, job);
}

// adultsView changes only the register sheet's rows; the examinations are selected the same way in
// both views.
ExportResult exportProphylaxis(const ExportSetup& setup, bool adultsView, const QDate& from, const QDate& to)
{
    Job job;
    job.templateName = prophylaxisTemplate();
    job.prefix = prophylaxisPrefix();
    job.fill = [=](db::Transaction& tra, office::WorkbookWriter& book, QStringList*) {
        const auto adults = readRegister(tra, Register::Prophylaxis, prophylaxisSelection(setup.workingYear, adultsView));
        const auto exams = readExaminations(tra, {ExamKind::AdultProphylaxis, from, to, {}});
        const TestCodeLists tests = loadTests(tra, exams);
        return fillProphylaxisSheets(book, to, adults, exams, tests);
    };
    return run(setup, job);
}

// Copies the user, fund and working year when called, so later changes to the shared values do not
// reach a run already set up.
ExportSetup windowSetup(db::Database* db, QWidget* label, std::function<bool()> prepare)
{
    ExportSetup s;
    s.db = db;
    s.userId = CommonVar.UserId;
    s.workingYear = patientregisters::workingYear();
    s.fund = CommonVar.DoctorRzok;
    s.board = TBordMessage::shared();
    s.label = label;
    s.prepare = std::move(prepare);
    // The main window is looked up when the check runs, not when the setup is made. With no window
    // or data module, the general check for a workbook export answers instead.
    s.excelRun = [] {
        TMainForm* main = mainmenu::mainWindow();
        TDataModule1* dm = main ? main->dataModule1() : nullptr;
        return dm ? dm->ExcelRun() : office::exportRunning(office::ExportKind::Workbook);
    };
    return s;
}

}  // namespace registerexports

// The parameter run is the caller's export function, not the run() above. An export refused
// because of another one, or stopped by the prepare step, sets no message and so opens no dialog
// here.
void TPatientRegisterWindow::runWorkbookExport(
    QLabel* label, const std::function<registerexports::ExportResult(const registerexports::ExportSetup&)>& run)
{
    const auto result = run(registerexports::windowSetup(database(), label, [this] { return commitWork(); }));
    if (!result.message.isEmpty()) ui::showMessage(QStringLiteral("Внимание"), result.message);
}

}  // namespace quorvel
