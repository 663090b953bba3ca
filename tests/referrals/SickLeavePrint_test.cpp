// "Болничен" on the examination window: the refusals in their order (sheet not saved, no linked sheet, a link
// that is not stored, no diagnosis, no card number, no birth date), a click that closes an open preview, the
// sick-leave printer and offsets, a direct print, the preview, and the sheet filled from the database.
#include <gtest/gtest.h>

#include <QApplication>

#include "ReferralFixture.h"
#include "examination/AmbListPrint.h"
#include "platform/core/Folders.h"
#include "platform/report/ReportPainter.h"
#include "shell/ContextHelp.h"
#include "shell/LocUser.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// The refusal texts are compared exactly and as the single message shown, so each also proves that
// the checks stop at the first failure.
const QString kSaveSheet = QStringLiteral("Преди да разпечатате болничен, трябва да запишите амбулаторния лист!");
const QString kSaveLeave = QStringLiteral("Преди да разпечатате болничен, трябва да го запишите!");
const QString kNoDiagnosis = QStringLiteral("Липсва диагноза на болничния лист!");
const QString kNoCard = QStringLiteral(
    "Не сте попълнили номера на личната амбулаторна карта! Щракнете на въпросителната зад ЕГН на пациента, за да "
    "влезете в личните данни на пациента, и там попълнете полето „Лична амб. карта“.");
const QString kNoBirth = QStringLiteral("Некоректна дата на раждане! (Запишете амбулаторния лист!)");

// Builds one stored sheet with a linked sick leave that passes every check, and records prints and
// previews in jobs instead of carrying them out. The refusal test then breaks one value at a time.
class SickLeavePrintTest : public ReferralTest {
protected:
    void SetUp() override
    {
        ReferralTest::SetUp();
        execute("UPDATE DOCTORS SET FIRST_NAME = ?, FAMILI_NAME = ?, REG_PROFF_NUM = '2201', PRACTIC_NAME = ? "
                "WHERE PROFF_ID = 3",
                {QStringLiteral("Георги"), QStringLiteral("Стоянов"), QStringLiteral("АИПСМП Здраве")});
        execute("UPDATE PATIENT SET BORN_DATE = ?, SEX = 'M', EGN_ENCH = 0, AMB_CARTA = '777' WHERE PATIENT_ID = 40",
                {QDate(1980, 6, 15)});
        // Inserted before the examination sheet, which needs the returned key for its BOL_LIST_ID.
        leaveId = execute("INSERT INTO BOLNICH_LIST (BOLNICHEN_ID, B_LIST_N, BOLNICH_DATA, REJIME, REJ_HOME, REASON) "
                          "VALUES (0, 42, ?, ?, 5, ?) RETURNING BOLNICHEN_ID",
                          {QDate(2012, 3, 5), QStringLiteral("Домашен - стаен"), QStringLiteral("Общо заболяване")})
                      .toInt();
        // The period from 5 to 11 March counts both end days, which agrees with the 7 in
        // NUMHOSP_DAY.
        sheetId = execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, DOC_ID, CURRENT_ZAM_DOC, AMBULATLIST_NUM, "
                          "OBSERV_DATA, LEAD_MKB, LEADING_DIAG, ILL_LIST, FIRSTLIST, SECONDLIST, NUMHOSP_DAY, "
                          "BOLLNICH_OT, BOLLNICH_DO, HOSPIT_MKB, BOL_LIST_ID) "
                          "VALUES (0, 40, 3, 0, 41, ?, 11, ?, 1, 1, 0, 7, ?, ?, 11, ?) RETURNING AMBULLIST_ID",
                          {QDate(2012, 3, 5), QStringLiteral("Остра инфекция"), QDate(2012, 3, 5), QDate(2012, 3, 11),
                           leaveId})
                      .toInt();
        CommonVar.PrintOffsets[LocUser::offsetIndex("BolLeftPrinter")] = 6;
        CommonVar.PrintOffsets[LocUser::offsetIndex("BolTopPrinter")] = 9;
        ASSERT_TRUE(Folders::ensure(Folders::localDir()));
        ASSERT_TRUE(LocUser().create(1));
        ASSERT_TRUE(LocUser().write({{"BolPrinter", QStringLiteral("Матричен")}}));
        // Kept for TearDown, since the recorders below replace functions shared with other tests
        // and capture this fixture.
        savedPrint = AmbListPrint::printFunction();
        savedPreview = AmbListPrint::previewFunction();
        AmbListPrint::printFunction() = [this](const report::ReportForm& form, const QString& printer, int) {
            // The panel's state is taken during the call; after the click it is enabled again and
            // would tell nothing.
            jobs.push_back({true, printer, form, window && window->BtnPanel->isEnabled()});
            return true;
        };
        AmbListPrint::previewFunction() = [this](const report::ReportForm& form, const QString& printer, QWidget*) {
            jobs.push_back({false, printer, form, window && window->BtnPanel->isEnabled()});
        };
    }
    void TearDown() override
    {
        AmbListPrint::printFunction() = savedPrint;
        AmbListPrint::previewFunction() = savedPreview;
        // An open preview has the window as its parent, so it is closed before the window goes;
        // the window in turn goes before the base class takes down the data it was opened with.
        report::ReportPainter::closePreview();
        delete window;
        ReferralTest::TearDown();
    }
    void reopen()
    {
        // A new window is what makes changed rows visible to the next click. On the first call the
        // pointer is null and the delete does nothing; messages are cleared so that a test sees
        // those of its own click.
        delete window;
        window = TMDIChild::OpenSavedSheet(sheetId, nullptr, &dm);
        messages.records.clear();
    }
    void click() { child<QPushButton>(window, "BitBtn63")->click(); }
    QString text(const char* label) const
    {
        const report::Element* e = jobs.back().form.element(QString::fromUtf8(label));
        return e ? e->text : QStringLiteral("<none>");
    }

    struct Job {
        bool direct;
        QString printer;
        report::ReportForm form;
        bool panelEnabled;
    };
    int leaveId = 0, sheetId = 0;
    TMDIChild* window = nullptr;
    std::vector<Job> jobs;
    AmbListPrint::PrintFunction savedPrint;
    AmbListPrint::PreviewFunction savedPreview;
};

}  // namespace

TEST_F(SickLeavePrintTest, TheSheetPrintsFromTheDatabaseOnTheSickLeavePrinter)
{
    reopen();
    auto* button = child<QPushButton>(window, "BitBtn63");
    EXPECT_EQ(button->text(), "Болничен");
    EXPECT_EQ(button->toolTip(), "Печат на болничен лист");

    CommonVar.DirectPrint = true;
    click();
    // When no job arrives, the refusal messages are printed with the failure and show which check
    // stopped it.
    ASSERT_EQ(jobs.size(), 1u) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(jobs[0].direct);
    EXPECT_FALSE(jobs[0].panelEnabled);
    EXPECT_TRUE(window->BtnPanel->isEnabled());
    EXPECT_EQ(jobs[0].printer, "Матричен");
    EXPECT_EQ(QPointF(jobs[0].form.offsetLeft(), jobs[0].form.offsetTop()), QPointF(6, 9));
    // Number 42 is padded to eight digits, with two blanks after each to match the printed boxes;
    // other labels use other spacing, such as three blanks in QRLabel7.
    EXPECT_EQ(text("QRLabel15"), "0  0  0  0  0  0  4  2  ");
    EXPECT_EQ(text("QRLabel3"), "X");
    EXPECT_EQ(text("QRLabel1"), "");
    EXPECT_EQ(text("QRLabel4"), "X");
    EXPECT_EQ(text("QRLabel17"), "X");
    EXPECT_EQ(text("QRDBText18"), "777");
    EXPECT_EQ(text("ALNum"), "41");
    EXPECT_EQ(text("QRLabel9"), "ИВАН  ПЕТРОВ  ИВАНОВ");
    EXPECT_EQ(text("QRLabel20"), "Георги Стоянов");
    EXPECT_EQ(text("QRLabel7"), "2   2   0   1   ");
    // Here the dot of J06.9 takes a box of its own, unlike the hospitalisation form, which splits
    // the code at the dot.
    EXPECT_EQ(text("QRLabel41"), "J  0  6  .  9  ");
    EXPECT_EQ(text("QRLabel24"), "0  0  7  ");
    // The seven days appear twice, as 007 in boxes and here as a word.
    EXPECT_EQ(text("Days"), "седем");
    // Age on the sheet's date, not today's: 2012 less 1980 is 32, less one because 15 June hasn't
    // come by 5 March, so 31.
    EXPECT_EQ(text("YOld"), "3  1  ");
    EXPECT_EQ(text("QRLabel36"), "X");
    EXPECT_EQ(text("QRLabel12"), "0  0  5  ");
    // The first day as day, month and two-digit year: 5 March 2012 gives 050312. The last day
    // follows as 110312.
    EXPECT_EQ(text("QRLabel21"), "0  5  0  3  1  2  ");
    EXPECT_EQ(text("QRLabel8"), "1  1  0  3  1  2  ");
    // The form stays with the window until the next print.
    EXPECT_NE(window->findChild<QObject*>("BolQu"), nullptr);

    CommonVar.DirectPrint = false;
    click();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_FALSE(jobs[1].direct);
    // The second print replaced the form left by the first, so the window doesn't gather them.
    EXPECT_EQ(window->findChildren<QObject*>("BolQu").size(), 1);
    EXPECT_TRUE(messages.texts().isEmpty());

    // A click while a preview is open only closes it.
    report::ReportPainter::preview(report::ReportForm(), {}, false, window);
    click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(report::ReportPainter::openPreview(), nullptr);
    EXPECT_EQ(jobs.size(), 2u);

    // Help mode plays the video and prints nothing.
    setHelpMode(true);
    click();
    setHelpMode(false);
    EXPECT_EQ(jobs.size(), 2u);
}

TEST_F(SickLeavePrintTest, EachRefusalStopsThePrint)
{
    // A new sheet is not saved.
    window = sheet();
    click();
    EXPECT_EQ(messages.texts(), QStringList{kSaveSheet});

    // One broken value and the refusal it must give; name appears in the failure output through
    // SCOPED_TRACE.
    struct Case {
        const char* name;
        const char* sql;
        QString message;
    };
    const Case cases[] = {
        {"no linked sheet", "UPDATE AMBULATLIST SET BOL_LIST_ID = NULL", kSaveLeave},
        {"a link to a sheet that is gone", "UPDATE AMBULATLIST SET BOL_LIST_ID = 9999", kSaveLeave},
        {"no diagnosis of the sheet", "UPDATE AMBULATLIST SET HOSPIT_MKB = NULL", kNoDiagnosis},
        {"no card number", "UPDATE PATIENT SET AMB_CARTA = NULL", kNoCard},
        {"no birth date", "UPDATE PATIENT SET BORN_DATE = NULL", kNoBirth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row is changed before the window opens, so window and database agree and the refusal
        // comes from the value itself, not from an unsaved change.
        execute(c.sql);
        reopen();
        click();
        EXPECT_EQ(messages.texts(), QStringList{c.message});
        EXPECT_TRUE(jobs.empty());
        // Put the row back for the next case.
        execute("UPDATE AMBULATLIST SET BOL_LIST_ID = ?, HOSPIT_MKB = 11", {leaveId});
        // Without this the earlier fault would hide the next: a link left NULL would still answer
        // kSaveLeave when the missing diagnosis is tried.
        execute("UPDATE PATIENT SET AMB_CARTA = '777', BORN_DATE = ?", {QDate(1980, 6, 15)});
    }

    // A link given in the window but not saved prints nothing.
    reopen();
    // The same 9999 stored in the row gave kSaveLeave above. Here the row still holds the good
    // link, so the difference between window and database is reported first.
    ASSERT_TRUE(window->setFieldValue("BOL_LIST_ID", 9999));
    click();
    EXPECT_EQ(messages.texts(), QStringList{kSaveSheet});
    EXPECT_TRUE(jobs.empty());
}
