// The steps a document print of the examination window shares: an unsaved sheet or a link not yet stored refused,
// the kind's printer and offsets, the panel locked while printing directly, a failure told, and the preview.
#include <gtest/gtest.h>

#include <QFrame>

#include "examination/AmbListPrint.h"
#include "examination/DocumentPrint.h"
#include "examination/ExamFixture.h"
#include "examination/ExamWindow.h"
#include "platform/core/Folders.h"
#include "platform/report/ReportForm.h"
#include "shell/LocUser.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

const QString kMustSave = QStringLiteral("Преди да разпечатате рецептата, трябва да запишите амбулаторния лист!");

// Replaces the print and preview functions with ones that record their calls, so nothing reaches a
// real printer. A test must set window before it prints, because the recording function reads the
// state of its panel.
class DocumentPrintTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        execute("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (7, 'doc')");
        execute("INSERT INTO DOCTORS (PROFF_ID, USER_ID, FIRST_NAME, FAMILI_NAME) VALUES (3, 7, 'Георги', 'Стоянов')");
        execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, PAT_ACTIV, ZOSL) VALUES (40, '8512151234', 'ИВАН', 1, 1)");
        // FIRSTRC_ID is left out and so stays null, while REP_NUM_1 is 17. The refusal test
        // compares the window with exactly these two stored values.
        execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, DOC_ID, CURRENT_ZAM_DOC, AMBULATLIST_NUM, "
                "OBSERV_DATA, OBSERV_TIME, REP_NUM_1) VALUES (0, 40, 3, 0, 42, ?, '10:30:00', 17)",
                {QDate(2024, 3, 5)});
        sheetId = peek("SELECT MAX(AMBULLIST_ID) FROM AMBULATLIST").toInt();
        CommonVar.UserId = 7;
        CommonVar.DoctorId = 3;
        // The two offsets differ in size and sign, so swapping left and top would show.
        CommonVar.PrintOffsets[LocUser::offsetIndex("ReceptLeftMargin")] = -3;
        CommonVar.PrintOffsets[LocUser::offsetIndex("ReceptTopMargin")] = 9;
        ASSERT_TRUE(Folders::ensure(Folders::localDir()));
        ASSERT_TRUE(LocUser().create(1));
        ASSERT_TRUE(LocUser().write({{"ReceptPrinter", QStringLiteral("Рецепти")}}));
        // These functions are shared by the whole process. The originals are kept for TearDown,
        // because the lambdas below capture this fixture and must not be called after it is gone.
        savedPrint = AmbListPrint::printFunction();
        savedPreview = AmbListPrint::previewFunction();
        AmbListPrint::printFunction() = [this](const report::ReportForm& form, const QString& printer, int copies) {
            printed.push_back({printer, copies, QPointF(form.offsetLeft(), form.offsetTop())});
            // The panel is sampled in the middle of the print, the only moment when the lock can
            // be seen.
            panelDuringPrint = window->BtnPanel->isEnabled();
            return printerWorks;
        };
        AmbListPrint::previewFunction() = [this](const report::ReportForm&, const QString& printer, QWidget* parent) {
            // A preview has no copies or offsets to record here, so only the printer name matters
            // in this entry.
            previewed.push_back({printer, 0, {}});
            previewParent = parent;
        };
    }
    void TearDown() override
    {
        AmbListPrint::printFunction() = savedPrint;
        AmbListPrint::previewFunction() = savedPreview;
        ExamWindowTestBase::TearDown();
    }
    struct Job {
        QString printer;
        int copies;
        QPointF offset;
    };
    int sheetId = 0;
    TMDIChild* window = nullptr;
    bool printerWorks = true;
    // Starts as true, so the check for a locked panel passes only if the print function really ran
    // and found it disabled.
    bool panelDuringPrint = true;
    QWidget* previewParent = nullptr;
    std::vector<Job> printed, previewed;
    AmbListPrint::PrintFunction savedPrint;
    AmbListPrint::PreviewFunction savedPreview;
};

}  // namespace

// sheetStored compares the named columns of the window with the stored row, and each refusal shows
// one message. A new sheet has no row to compare with, so it is refused even with no columns
// named.
TEST_F(DocumentPrintTest, ANewSheetOrALinkNotYetStoredIsRefused)
{
    window = TMDIChild::CreateExamWindow(nullptr, &dm);
    EXPECT_FALSE(DocumentPrint(*window, DocKind::Recept).sheetStored(kMustSave));
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].caption, "Внимание");
    EXPECT_EQ(messages.records[0].text, kMustSave);

    messages.records.clear();
    window = TMDIChild::OpenSavedSheet(sheetId, nullptr, &dm);
    DocumentPrint saved(*window, DocKind::Recept);
    // Both columns agree with the row: null on both sides for FIRSTRC_ID and 17 for REP_NUM_1.
    EXPECT_TRUE(saved.sheetStored(kMustSave, {"FIRSTRC_ID", "REP_NUM_1"}));
    EXPECT_TRUE(messages.records.empty());

    // The window holds a link the stored row has not got yet, then a number that differs.
    ASSERT_TRUE(window->setFieldValue("FIRSTRC_ID", 5));
    EXPECT_FALSE(saved.sheetStored(kMustSave, {"FIRSTRC_ID", "REP_NUM_1"}));
    EXPECT_TRUE(saved.sheetStored(kMustSave, {"REP_NUM_1"}));  // columns not asked about do not matter
    // The link goes back to null, so the refusal that follows can only come from 18 against the
    // stored 17.
    ASSERT_TRUE(window->setFieldValue("FIRSTRC_ID", QVariant()));
    ASSERT_TRUE(window->setFieldValue("REP_NUM_1", 18));
    EXPECT_FALSE(saved.sheetStored(kMustSave, {"FIRSTRC_ID", "REP_NUM_1"}));
    // One message for each of the two refusals; the accepted call between them added none.
    EXPECT_EQ(messages.records.size(), 2u);

    // A sheet another workstation removed meanwhile prints nothing either.
    ASSERT_TRUE(window->setFieldValue("REP_NUM_1", 17));
    execute("DELETE FROM AMBULATLIST");
    EXPECT_FALSE(saved.sheetStored(kMustSave, {"REP_NUM_1"}));
}

// place puts the kind's offsets on the form, then output either prints directly or opens the
// preview, depending on its second argument.
TEST_F(DocumentPrintTest, DirectPrintUsesTheKindsPrinterAndOffsetsWithThePanelLocked)
{
    window = TMDIChild::OpenSavedSheet(sheetId, nullptr, &dm);
    DocumentPrint print(*window, DocKind::Recept);
    report::ReportForm form(report::PaperSize::Letter);
    print.place(form);
    EXPECT_EQ(QPointF(form.offsetLeft(), form.offsetTop()), QPointF(-3, 9));

    EXPECT_TRUE(print.output(form, true, 2));
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].printer, "Рецепти");
    EXPECT_EQ(printed[0].copies, 2);
    EXPECT_FALSE(panelDuringPrint);
    EXPECT_TRUE(window->BtnPanel->isEnabled());
    EXPECT_TRUE(previewed.empty());
    EXPECT_TRUE(messages.records.empty());

    // The fake printer reads this flag at each call, so from here on printing fails. The panel
    // must be unlocked after a failure too, or the window would stay unusable.
    printerWorks = false;
    EXPECT_FALSE(print.print(form));
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].text, AmbListPrint::kPrintError);
    EXPECT_TRUE(window->BtnPanel->isEnabled());

    // The printer still fails at this point, yet the preview succeeds, because it does not go
    // through the print function.
    EXPECT_TRUE(print.output(form, false));
    ASSERT_EQ(previewed.size(), 1u);
    EXPECT_EQ(previewed[0].printer, "Рецепти");
    EXPECT_EQ(previewParent, window);  // a child of the window: it goes when the window goes

    // The DocumentPrint object outlives its window here. It has to notice this and refuse, since
    // reading fields from a destroyed window would be undefined.
    delete window;
    window = nullptr;
    EXPECT_FALSE(print.windowAlive());
    EXPECT_FALSE(print.sheetStored(kMustSave));
}
