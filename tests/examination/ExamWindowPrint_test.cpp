// "Печат" in the examination window on a fresh main database: what a sheet that was never saved gets, the saved
// record (not the window's unsaved edits) on the workstation's printer with its offsets, the two extra copies the
// practice may ask for, a failing printer that is reported and leaves the window usable, the preview mode, and a
// preview already open. The printer and the preview are recorders here.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "examination/AmbListPrint.h"
#include "examination/AmbListReport.h"
#include "examination/ExamFixture.h"
#include "examination/ExamWindow.h"
#include "platform/core/Folders.h"
#include "platform/report/ReportPainter.h"
#include "shell/ContextHelp.h"
#include "shell/FormRegistry.h"
#include "shell/LocUser.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Clicks the examination window's print button and checks what would have reached paper or screen.
// The fixture seeds a doctor, a patient and one stored sheet, then swaps AmbListPrint's two hooks
// for lambdas that turn the finished report form into a PrintJob, kept in jobs or previews. Tests
// set the print mode, the extra copies or the printer's result, open a window, click, and compare
// those lists with the recorded messages. The hooks outlive a single test, so TearDown must put
// the earlier ones back.
struct PrintJob {
    QString printer;
    int copies = 0;
    QString anamnesis;  // what the form carried
    QString doctor;
    QPointF offset;
    bool panelEnabled = true;  // the window's buttons while the print ran
};

class ExamWindowPrintTest : public ExamWindowTestBase {
protected:
    // The base SetUp comes first because the statements below need its database. The user, doctor
    // and workstation rows must agree with the CommonVar values set further down: user 7 is doctor
    // 3, who is also the sheet's DOC_ID.
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        execute("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (7, 'doc')");
        execute("INSERT INTO DOCTORS (PROFF_ID, USER_ID, FIRST_NAME, FAMILI_NAME, SEC_DOCNAME, REG_PROFF_NUM) "
                "VALUES (3, 7, 'Георги', 'Стоянов', 'Мария Колева', '2300000001')");
        execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, PAT_ACTIV, ZOSL) "
                "VALUES (40, '8512151234', 'ИВАН', 'ПЕТРОВ', 'ИВАНОВ', 1, 1)");
        execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, DOC_ID, CURRENT_ZAM_DOC, AMBULATLIST_NUM, "
                "OBSERV_DATA, OBSERV_TIME, ANAMNEZA) VALUES (0, 40, 3, 0, 42, ?, '10:30:00', 'Кашлица')",
                {QDate(2024, 3, 5)});
        // The insert passes 0 as the id, so the stored one is read back; MAX finds it because this
        // is the only sheet inserted here.
        sheetId = peek("SELECT MAX(AMBULLIST_ID) FROM AMBULATLIST").toInt();
        // With 1 here a successful click gives two jobs, one sheet and then two more copies; with
        // 0 it gives just the first.
        execute("UPDATE COMMONDATA SET PRINT_N_COPY = 1");
        CommonVar.UserId = 7;
        CommonVar.DoctorId = 3;
        CommonVar.DirectPrint = true;
        // The two offsets differ, so a swap of left and top would show up in the recorded point.
        CommonVar.PrintOffsets[LocUser::offsetIndex("AmbListLeftMargin")] = 22;
        CommonVar.PrintOffsets[LocUser::offsetIndex("AmbListTopMargin")] = 7;
        ASSERT_TRUE(Folders::ensure(Folders::localDir()));
        ASSERT_TRUE(LocUser().create(1));
        ASSERT_TRUE(LocUser().write({{"AmbLPrinter", QStringLiteral("Кабинет")}}));

        savedPrint = AmbListPrint::printFunction();
        savedPreview = AmbListPrint::previewFunction();
        // The job is recorded before the result is returned, so a failed print still counts in
        // jobs. printerWorks is read at each call, which lets a test make the printer fail after
        // the window is open.
        AmbListPrint::printFunction() = [this](const report::ReportForm& form, const QString& printer, int copies) {
            jobs.push_back(job(form, printer, copies));
            return printerWorks;
        };
        AmbListPrint::previewFunction() = [this](const report::ReportForm& form, const QString& printer, QWidget*) {
            previews.push_back(job(form, printer, 0));
        };
    }
    // The lambdas hold this fixture's pointer and must be gone before it is destroyed. Posted
    // deletions are run by hand, since no event loop is running here to do it before the base
    // cleans up.
    void TearDown() override
    {
        AmbListPrint::printFunction() = savedPrint;
        AmbListPrint::previewFunction() = savedPreview;
        report::ReportPainter::closePreview();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ExamWindowTestBase::TearDown();
    }

    // Copies the values out while the hook runs, so the tests never need the form afterwards. Both
    // named elements must exist in the form, as their pointers are used unchecked.
    PrintJob job(const report::ReportForm& form, const QString& printer, int copies)
    {
        PrintJob j;
        j.printer = printer;
        j.copies = copies;
        j.anamnesis = form.element("TextAnamnesis")->text;
        j.doctor = form.element("DocName")->text;
        j.offset = QPointF(form.offsetLeft(), form.offsetTop());
        // Read in the middle of the print, the one moment when the panel is expected to be
        // disabled; without a window the default true stays.
        if (window) j.panelEnabled = window->BtnPanel->isEnabled();
        return j;
    }
    // Keeps the window in the member as well, because job() looks there for the button panel.
    TMDIChild* openSaved()
    {
        window = TMDIChild::OpenSavedSheet(sheetId, nullptr, &dm);
        return window;
    }
    // click() runs the handler before it returns, so results can be checked on the next line. A
    // disabled button ignores it.
    void clickPrint() { window->BitBtn4->click(); }

    int sheetId = 0;
    bool printerWorks = true;
    std::vector<PrintJob> jobs, previews;
    TMDIChild* window = nullptr;
    AmbListPrint::PrintFunction savedPrint;
    AmbListPrint::PreviewFunction savedPreview;
};

const QString kUnsaved = QStringLiteral("Преди да разпечатате амбулаторния лист, трябва да го запишите!");

}  // namespace

TEST_F(ExamWindowPrintTest, ASheetThatWasNeverSavedIsRefused)
{
    window = TMDIChild::CreateExamWindow(nullptr, &dm);
    clickPrint();
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].caption, "Внимание");
    EXPECT_EQ(messages.records[0].text, kUnsaved);
    EXPECT_TRUE(jobs.empty());
    EXPECT_TRUE(previews.empty());
    // The refusal comes before any report form is created in the window.
    EXPECT_EQ(window->findChild<TAmbListReport*>("Preview"), nullptr);
}

TEST_F(ExamWindowPrintTest, TheSavedRecordPrintsOnTheWorkstationsPrinterThenTwoMoreCopies)
{
    CommonVar.SubstituteDoctor = true;  // today a substitute examines; the sheet was saved without one
    openSaved();
    // An edit not saved yet does not reach the paper.
    window->findChild<QPlainTextEdit*>("DBMemo1")->setPlainText(QStringLiteral("Температура"));
    clickPrint();

    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].copies, 1);
    EXPECT_EQ(jobs[1].copies, 2);
    for (const PrintJob& j : jobs) {
        EXPECT_EQ(j.printer, "Кабинет");
        EXPECT_EQ(j.anamnesis, "Кашлица");
        // The name comes from the doctor's own row: CURRENT_ZAM_DOC is 0 in the stored sheet, so
        // neither SEC_DOCNAME nor today's substitute setting may change it.
        EXPECT_EQ(j.doctor, "Д-р Георги Стоянов");
        EXPECT_EQ(j.offset, QPointF(22, 7));
        EXPECT_FALSE(j.panelEnabled);
    }
    EXPECT_TRUE(window->BtnPanel->isEnabled());
    EXPECT_TRUE(previews.empty());

    // Without the practice's extra copies one sheet comes out; the window keeps one report form named "Preview".
    execute("UPDATE COMMONDATA SET PRINT_N_COPY = 0");
    clickPrint();
    // Two jobs from the first click plus one from this click; the same open window picks up the
    // changed PRINT_N_COPY.
    EXPECT_EQ(jobs.size(), 3u);
    EXPECT_EQ(window->findChildren<TAmbListReport*>("Preview").size(), 1);
}

TEST_F(ExamWindowPrintTest, AFailingPrinterIsToldForEachPrintAndTheWindowStaysUsable)
{
    openSaved();
    printerWorks = false;
    clickPrint();
    EXPECT_EQ(jobs.size(), 2u);  // the extra copies are still tried
    ASSERT_EQ(messages.records.size(), 2u);
    for (const auto& m : messages.records) {
        EXPECT_EQ(m.caption, "Внимание");
        EXPECT_EQ(m.text, AmbListPrint::kPrintError);
    }
    EXPECT_TRUE(window->BtnPanel->isEnabled());
    EXPECT_TRUE(window->isVisible());

    // A sheet another workstation removed meanwhile is not printed blank.
    execute("DELETE FROM AMBULATLIST");
    messages.records.clear();
    clickPrint();
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(messages.records[0].text.contains("не е намерен"));
    // Still the two from the first click: the missing row stops the print before the printer hook
    // is called.
    EXPECT_EQ(jobs.size(), 2u);
}

TEST_F(ExamWindowPrintTest, WithThePreviewSettingTheSheetGoesToThePreviewOnly)
{
    CommonVar.DirectPrint = false;
    openSaved();
    clickPrint();
    // One preview although PRINT_N_COPY is 1: the extra copies apply to direct printing only.
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].printer, "Кабинет");
    EXPECT_EQ(previews[0].anamnesis, "Кашлица");
    EXPECT_TRUE(jobs.empty());
}

TEST_F(ExamWindowPrintTest, APreviewAlreadyOpenIsClosedAndNothingPrints)
{
    openSaved();
    report::ReportForm other(report::PaperSize::A5);
    // Opens a real preview through ReportPainter, not through the recording hook, so the window
    // finds one already open.
    ASSERT_NE(report::ReportPainter::preview(other, QString(), false), nullptr);
    clickPrint();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(report::ReportPainter::openPreview(), nullptr);
    EXPECT_TRUE(jobs.empty());
    EXPECT_TRUE(messages.records.empty());

    clickPrint();  // the next click prints
    EXPECT_EQ(jobs.size(), 2u);
}

TEST_F(ExamWindowPrintTest, InHelpModeTheButtonOnlyPlaysItsHelp)
{
    window = TMDIChild::CreateExamWindow(nullptr, &dm);  // unsaved: outside help mode it would be refused
    setHelpMode(true);
    clickPrint();
    // Switched off before the checks so that help mode does not stay on for later tests.
    setHelpMode(false);
    EXPECT_TRUE(messages.records.empty());
    EXPECT_TRUE(jobs.empty());
}

TEST_F(ExamWindowPrintTest, ATextTheSheetCannotHoldIsNamedBeforeAnythingPrints)
{
    QStringList lines;
    for (int i = 1; i <= 40; ++i) lines << QStringLiteral("Ред %1").arg(i);  // more lines than the box holds
    execute("UPDATE AMBULATLIST SET TERAPY = ? WHERE AMBULLIST_ID = ?", {lines.join("\r\n"), sheetId});
    openSaved();

    // Refused: nothing prints.
    messages.answers = {false};
    clickPrint();
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].kind, ui::MessageRecord::Kind::Question);
    EXPECT_EQ(messages.records[0].caption, "Внимание");
    EXPECT_TRUE(messages.records[0].text.contains("\n  - Терапия")) << messages.records[0].text.toStdString();
    // The short anamnesis fits, so only the field that overflows is listed.
    EXPECT_FALSE(messages.records[0].text.contains("Анамнеза"));
    EXPECT_TRUE(jobs.empty());
    EXPECT_TRUE(window->BtnPanel->isEnabled());

    // Agreed: the sheet and its extra copies print, asked once.
    messages.records.clear();
    messages.answers = {true};
    clickPrint();
    EXPECT_EQ(messages.records.size(), 1u);
    // The refused click added nothing, so both jobs come from this one, under a single answer.
    EXPECT_EQ(jobs.size(), 2u);

    // The preview asks the same before it opens.
    CommonVar.DirectPrint = false;
    messages.records.clear();
    messages.answers = {false};
    // The window is the one opened for direct printing, so the mode is taken at the click and not
    // when the window opens.
    clickPrint();
    EXPECT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(previews.empty());
    messages.answers = {true};
    clickPrint();
    EXPECT_EQ(previews.size(), 1u);
}

TEST_F(ExamWindowPrintTest, AnamnesisAtItsColumnLimitPrintsWithoutAQuestion)
{
    QString anamnesis;
    while (anamnesis.size() < 348) anamnesis += QStringLiteral("Суха кашлица и хрема от три дни, температура до 38. ");
    // The phrase has 52 characters, so seven repeats give 364; cutting to 347 and adding one
    // letter gives exactly 348, ending in a letter wherever the cut falls.
    anamnesis.truncate(347);
    anamnesis += QStringLiteral("а");
    execute("UPDATE AMBULATLIST SET ANAMNEZA = ? WHERE AMBULLIST_ID = ?", {anamnesis, sheetId});
    openSaved();
    clickPrint();
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();
    ASSERT_EQ(jobs.size(), 2u);
    // The whole text must reach the form, not a shortened one.
    EXPECT_EQ(jobs[0].anamnesis, anamnesis);
}
