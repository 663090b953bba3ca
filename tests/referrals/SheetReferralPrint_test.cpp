// The examination window's ВСД, hospitalisation and clinical-procedure buttons on a saved sheet: the print steps
// of each (refusals, an open preview, printer and offsets, direct print or the preview), the blanks filled from the
// database, and the clinical-procedure editor's life (no patient, save and link, later saves, the close question's
// three answers, brought forward while open, two sheets' editors linking their own talons).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QRadioButton>

#include "ReferralFixture.h"
#include "examination/AmbListPrint.h"
#include "platform/core/Folders.h"
#include "platform/report/ReportPainter.h"
#include "referrals/ClinicTalon.h"
#include "referrals/TClinicProced.h"
#include "shell/ContextHelp.h"
#include "shell/LocUser.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// The four refusal texts are compared as a whole one-element list, so a test also fails when a
// second message follows the expected one. Two of them differ in a few words only: this one
// answers for an unsaved sheet, kSaveHospital does so on the hospitalisation button.
const QString kSaveSheet = QStringLiteral("Преди да разпечатате направление, трябва да запишите амбулаторния лист!");
const QString kSaveReferral = QStringLiteral("Преди да разпечатате направление, трябва да го запишите!");
const QString kSaveHospital =
    QStringLiteral("Преди да разпечатате направление за хоспитализация, трябва да запишите амбулаторния лист!");
const QString kSaveTalon =
    QStringLiteral("Преди да разпечатате направлението за клинична процедура, трябва да го запишите!");

// Drives the real buttons of an examination window against a real database, but swaps the print
// function, the preview function and the editor's close question for recorders. A click therefore
// ends either in a message or in an entry of jobs, and the tests read both.
class SheetReferralPrintTest : public ReferralTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first: the statements below update doctor 3 and patient 40, which
        // nothing in this fixture inserts.
        ReferralTest::SetUp();
        // First and family name are stored apart so that the forms have to join them; the ВСД form
        // is expected to give "Д-р Георги Стоянов", the clinical-procedure form the same name
        // without the title.
        execute("UPDATE DOCTORS SET FIRST_NAME = ?, FAMILI_NAME = ?, UNIC_DOC_ID = '1800000011', PRACTIC_NAME = ? "
                "WHERE PROFF_ID = 3",
                {QStringLiteral("Георги"), QStringLiteral("Стоянов"), QStringLiteral("АИПСМП Здраве")});
        execute("UPDATE PATIENT SET BORN_DATE = ?, SEX = 'M', LOC_RZOK = '22', EGN_ENCH = 0 WHERE PATIENT_ID = 40",
                {QDate(1985, 12, 15)});
        // The referral must exist before the sheet, because its key goes into the sheet's
        // VSD_NAP1_ID. Its diagnosis is row 12 while the sheet's own is row 11, which lets the
        // tests tell whose diagnosis was printed.
        vsdId = execute("INSERT INTO NAP_TO_VSD (VSD_NAP_ID, NAP_DATE, MKB_ID, OBS_VSDCODE, BOLNICHNA, CONSULT_NO_DISP, "
                        "SEND_FOR) VALUES (0, ?, 12, '02.13', 1, 2, ?) RETURNING VSD_NAP_ID",
                        {QDate(2024, 3, 5), QStringLiteral("Ехокардиография")})
                    .toInt();
        // ВСД slot 1 saved whole, slot 2 with a number and no referral; a pathway, an emergency, no talon.
        sheetId = execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, DOC_ID, CURRENT_ZAM_DOC, AMBULATLIST_NUM, "
                          "OBSERV_DATA, LEAD_MKB, LEADING_DIAG, VSD_NAP, SIMP_NUM_3, MED_NAP_3, VSD_NAP1_ID, SIMP_NUM_4, "
                          "MED_NAP_4, HOSPITALIZ, EMERG_HOSPIT, CLINIC_PATH) "
                          "VALUES (0, 40, 3, 0, 41, ?, 11, ?, 1, '05', 123, ?, '05', 124, 1, 1, '7') "
                          "RETURNING AMBULLIST_ID",
                          {QDate(2024, 3, 5), QStringLiteral("Остра инфекция"), vsdId})
                      .toInt();

        // The four offsets all differ, so a swapped left and top, or one form using the other's
        // pair, shows up in the recorded position.
        CommonVar.PrintOffsets[LocUser::offsetIndex("SIMPNapLeftMargin")] = 20;
        CommonVar.PrintOffsets[LocUser::offsetIndex("SIMPNapTopMargin")] = 5;
        CommonVar.PrintOffsets[LocUser::offsetIndex("HospitLeftMargin")] = 7;
        CommonVar.PrintOffsets[LocUser::offsetIndex("HospitTopMargin")] = 22;
        ASSERT_TRUE(Folders::ensure(Folders::localDir()));
        ASSERT_TRUE(LocUser().create(1));
        // Two different printer names let a recorded job show which setting the button looked up.
        ASSERT_TRUE(LocUser().write({{"SIMPPrinter", QStringLiteral("Направления")},
                                     {"HospitPrinter", QStringLiteral("Болница")}}));
        // The hooks are returned by reference and outlive a single test, so the current functions
        // are kept here for TearDown to put back.
        savedPrint = AmbListPrint::printFunction();
        savedPreview = AmbListPrint::previewFunction();
        // Stands in for direct printing and reports success. The panel's state is read inside the
        // call because it is only of interest while the job is being handed over; the window
        // pointer is tested first as it starts out null.
        AmbListPrint::printFunction() = [this](const report::ReportForm& form, const QString& printer, int) {
            jobs.push_back({true, printer, form, window && window->BtnPanel->isEnabled()});
            return true;
        };
        // Records the preview without opening one, so a later click isn't taken for the closing of
        // a preview. Tests that need an open preview call ReportPainter::preview themselves.
        AmbListPrint::previewFunction() = [this](const report::ReportForm& form, const QString& printer, QWidget* parent) {
            jobs.push_back({false, printer, form, window && window->BtnPanel->isEnabled()});
            previewParent = parent;
        };
        savedQuestion = TClinicProced::closeQuestion();
        // Replaces the modal question, which would otherwise wait for a user. It counts how often
        // it was asked and returns whatever the test last put in answer.
        TClinicProced::closeQuestion() = [this](QWidget*) {
            ++questions;
            return answer;
        };
    }
    void TearDown() override
    {
        // The recorders capture this fixture, so they have to be gone before it is destroyed; left
        // in place, a print in a later test would call into a dead object.
        AmbListPrint::printFunction() = savedPrint;
        AmbListPrint::previewFunction() = savedPreview;
        TClinicProced::closeQuestion() = savedQuestion;
        report::ReportPainter::closePreview();
        ReferralTest::TearDown();
    }
    TMDIChild* saved()
    {
        // Sets the pointer that click(), editor() and the recorders work on. It overwrites the old
        // value without deleting it, so tests delete the previous window before calling this
        // again.
        window = TMDIChild::OpenSavedSheet(sheetId, nullptr, &dm);
        return window;
    }
    void click(const char* button) { child<QPushButton>(window, button)->click(); }
    QString text(const char* label) const
    {
        const report::Element* e = jobs.back().form.element(QString::fromUtf8(label));
        return e ? e->text : QStringLiteral("<none>");
    }
    // A child waiting for its deferred deletion is still found, which is why the tests deliver
    // those events before expecting null here.
    TClinicProced* editor() const { return window->findChild<TClinicProced*>("ClinicProcFor"); }

    struct Job {
        bool direct;
        QString printer;
        // Held by value, so the filled form can still be examined after the print step has
        // finished with its own.
        report::ReportForm form;
        bool panelEnabled;
    };
    int vsdId = 0, sheetId = 0, questions = 0;
    // Stay is the default, so a question nobody expected leaves the editor open and the following
    // check for its absence fails.
    TClinicProced::CloseAnswer answer = TClinicProced::CloseAnswer::Stay;
    TMDIChild* window = nullptr;
    QWidget* previewParent = nullptr;
    std::vector<Job> jobs;
    AmbListPrint::PrintFunction savedPrint;
    AmbListPrint::PreviewFunction savedPreview;
    std::function<TClinicProced::CloseAnswer(QWidget*)> savedQuestion;
};

}  // namespace

TEST_F(SheetReferralPrintTest, TheButtonsAndTheHospitalisationFieldsAreInTheWindow)
{
    saved();
    // The last column says whether the button sits on BtnPanel. Two buttons share the caption
    // "Клинична процедура": BitBtn74 on the panel prints, BitBtn72 outside it opens the editor.
    const std::tuple<const char*, const char*, bool> buttons[] = {
        {"BitBtn29", "П-т ВСД 1", true},          {"BitBtn23", "П-т ВСД 2", true},
        {"BitBtn47", "Хоспитализация", true},     {"BitBtn74", "Клинична процедура", true},
        {"BitBtn72", "Клинична процедура", false}};
    for (const auto& [name, caption, onPanel] : buttons) {
        auto* b = child<QPushButton>(window, name);
        EXPECT_EQ(b->text(), QString::fromUtf8(caption)) << name;
        EXPECT_EQ(window->BtnPanel->isAncestorOf(b), onPanel) << name;
    }
    EXPECT_EQ(child<QPushButton>(window, "BitBtn23")->toolTip(), "Печат на направление за ВСД - две");
    auto* group = child<QGroupBox>(window, "GroupBox8");
    for (const char* name : {"DBCheckBox37", "DBCheckBox38", "DBCheckBox39", "DBEdit49"})
        EXPECT_TRUE(group->isAncestorOf(child<QWidget>(window, name))) << name;
    // The two ticks come from the two 1 values in HOSPITALIZ and EMERG_HOSPIT of the inserted row;
    // the third box has no value there and stays clear.
    EXPECT_TRUE(child<QCheckBox>(window, "DBCheckBox37")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(window, "DBCheckBox38")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(window, "DBCheckBox39")->isChecked());
    EXPECT_EQ(child<QLineEdit>(window, "DBEdit49")->text(), "7");
}

TEST_F(SheetReferralPrintTest, TheHighSpecialisedReferralPrintsOnTheSpecialistPrinter)
{
    // A new sheet has no row yet, so the refusal is about the sheet, before any referral comes
    // into it.
    window = sheet();
    click("BitBtn29");
    EXPECT_EQ(messages.texts(), QStringList{kSaveSheet});
    delete window;
    messages.records.clear();

    saved();
    // The sheet itself is stored here, so the answer moves on to the referral: slot 2 has number
    // 124 but no linked row.
    click("BitBtn23");
    EXPECT_EQ(messages.texts(), QStringList{kSaveReferral});
    EXPECT_TRUE(jobs.empty());
    messages.records.clear();

    // A click while a preview is open only closes it.
    report::ReportPainter::preview(report::ReportForm(), {}, false, window);
    click("BitBtn29");
    // No event loop runs in the test, so the closed preview's deferred deletion has to be
    // delivered by hand before its absence can be checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(report::ReportPainter::openPreview(), nullptr);
    EXPECT_TRUE(jobs.empty());

    CommonVar.DirectPrint = true;
    click("BitBtn29");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0].direct);
    // The panel is disabled while the job is handed over, which keeps a second click from starting
    // another print.
    EXPECT_FALSE(jobs[0].panelEnabled);
    EXPECT_EQ(jobs[0].printer, "Направления");
    EXPECT_EQ(QPointF(jobs[0].form.offsetLeft(), jobs[0].form.offsetTop()), QPointF(20, 5));
    // After a direct print the form object is gone from the window; after the preview further down
    // it is still there, since it has to live as long as it can be looked at.
    EXPECT_EQ(window->findChild<QObject*>("VSDNapQ"), nullptr);
    // Numbers are padded with zeros to the count of boxes, with a blank after each digit: 123 in
    // six boxes gives "0 0 0 1 2 3 ", and sheet number 41 gives "0 0 0 0 4 1 ".
    EXPECT_EQ(text("QRLabel1"), "0 0 0 1 2 3 ");
    EXPECT_EQ(text("QRLabel2"), "0 0 0 0 4 1 ");
    EXPECT_EQ(text("QRLabel85"), "0 5 ");
    EXPECT_EQ(text("QRLabel7"), "Кардиология");
    // This is I10, the referral's own diagnosis from row 12, not the sheet's lead diagnosis J06.9.
    // The blanks around it fill the boxes left empty.
    EXPECT_EQ(text("QRLabel4"), " I 1 0     ");
    // The code 02.13 is split at the dot over two labels, "0 2 " here and "1 3 " in the next.
    EXPECT_EQ(text("QRLabel77"), "0 2 ");
    EXPECT_EQ(text("QRLabel91"), "1 3 ");
    EXPECT_EQ(text("QRLabel89"), "X");
    EXPECT_EQ(text("QRLabel64"), "X");
    EXPECT_EQ(text("QRLabel15"), "Д-р Георги Стоянов");
    EXPECT_EQ(text("QRDBText2"), "Ехокардиография");

    CommonVar.DirectPrint = false;
    click("BitBtn29");
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_FALSE(jobs[1].direct);
    // The preview has to belong to the examination window, as its owner.
    EXPECT_EQ(previewParent, window);
    EXPECT_NE(window->findChild<QObject*>("VSDNapQ"), nullptr);
    EXPECT_TRUE(messages.texts().isEmpty());

    // Help mode plays the video and prints nothing.
    setHelpMode(true);
    click("BitBtn29");
    setHelpMode(false);
    EXPECT_EQ(jobs.size(), 2u);
}

TEST_F(SheetReferralPrintTest, TheHospitalisationReferralIsAlwaysPreviewed)
{
    window = sheet();
    click("BitBtn47");
    EXPECT_EQ(messages.texts(), QStringList{kSaveHospital});
    delete window;
    messages.records.clear();

    saved();
    // A pathway typed but not saved would print a referral that matches nothing on record.
    child<QLineEdit>(window, "DBEdit49")->setText("123");
    // The edit and the record behind it both hold 123 now, while the stored row still says 7; that
    // difference is what the button must notice.
    ASSERT_TRUE(window->setFieldValue("CLINIC_PATH", "123"));
    click("BitBtn47");
    EXPECT_EQ(messages.texts(), QStringList{kSaveHospital});
    EXPECT_TRUE(jobs.empty());
    delete window;
    messages.records.clear();

    // A fresh window drops the unsaved 123, so the print below shows the stored pathway again.
    saved();
    CommonVar.DirectPrint = true;
    // Unlike the pathway, an unsaved diagnosis text doesn't stop the print: QRLabel20 below shows
    // this text and not the stored "Остра инфекция".
    child<QPlainTextEdit>(window, "DBMemo5")->setPlainText(QStringLiteral("Пневмония"));
    click("BitBtn47");
    ASSERT_EQ(jobs.size(), 1u);
    // DirectPrint is on and the job is still a preview, so this button doesn't follow the setting.
    EXPECT_FALSE(jobs[0].direct);
    EXPECT_EQ(jobs[0].printer, "Болница");
    EXPECT_EQ(QPointF(jobs[0].form.offsetLeft(), jobs[0].form.offsetTop()), QPointF(7, 22));
    EXPECT_NE(window->findChild<QObject*>("HospPrev"), nullptr);
    // Pathway 7 fills three boxes as 007.
    EXPECT_EQ(text("QRLabel1"), "0 0 7 ");
    EXPECT_EQ(text("QRLabel2"), "x");
    EXPECT_EQ(text("QRLabel15"), "");
    // J06.9 is split at the dot: the part before it goes here, the 9 into QRLabel212.
    EXPECT_EQ(text("QRLabel19"), "J 0 6 ");
    EXPECT_EQ(text("QRLabel212"), "9 ");
    EXPECT_EQ(text("QRLabel20"), "Пневмония");
    EXPECT_EQ(text("QRLabel3"), "ИВАН ПЕТРОВ ИВАНОВ");
    EXPECT_EQ(text("QRDBText1"), "М");
    EXPECT_EQ(text("QRLabel14"), "1");
    EXPECT_EQ(text("QRLabel9"), "Д-р Георги Стоянов");
    EXPECT_EQ(text("QRLabel25"), "0 5 ");

    // Without a lead diagnosis the rest still prints.
    delete window;
    execute("UPDATE AMBULATLIST SET LEAD_MKB = NULL WHERE AMBULLIST_ID = ?", {sheetId});
    saved();
    click("BitBtn47");
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(text("QRLabel19"), "");
    EXPECT_EQ(text("QRLabel3"), "ИВАН ПЕТРОВ ИВАНОВ");
    EXPECT_EQ(window->findChildren<QObject*>("HospPrev").size(), 1);

    report::ReportPainter::preview(report::ReportForm(), {}, false, window);
    click("BitBtn47");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(report::ReportPainter::openPreview(), nullptr);
    EXPECT_EQ(jobs.size(), 2u);
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(SheetReferralPrintTest, TheClinicalProcedureEditorSavesLinksAndAsksBeforeClosing)
{
    // No patient: nothing opens.
    window = TMDIChild::CreateExamWindow(nullptr, &dm);
    click("BitBtn72");
    EXPECT_EQ(messages.texts(), QStringList{"Не сте въвели пациент!"});
    EXPECT_EQ(editor(), nullptr);
    delete window;
    messages.records.clear();

    saved();
    click("BitBtn72");
    TClinicProced* e = editor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->windowTitle(), "Направление за клинична процедура");
    // -1 stands for a talon without a row; the first successful save replaces it with the key.
    EXPECT_EQ(e->TalonId(), -1);
    EXPECT_EQ(e->DateTimePicker1->date(), QDate::currentDate());
    EXPECT_EQ(e->ComboBox1->currentText(), "Процедура");
    EXPECT_EQ(e->ComboBox1->count(), 8);
    // The date and the prompt set on opening don't count as changes, otherwise leaving an
    // untouched editor would raise the question.
    EXPECT_FALSE(e->TalonChanged());

    // "Изход" without changes closes without the question.
    e->BitBtn2->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(questions, 0);

    click("BitBtn72");
    e = editor();
    // Saving without a chosen procedure is refused, and the same editor stays usable for the
    // choice that follows.
    e->BitBtn1->click();
    EXPECT_EQ(messages.texts(), QStringList{"Не сте избрали процедура!"});
    messages.records.clear();
    choose(e->ComboBox1, ClinicTalon::procedures()[2]);
    e->Planned->click();
    // Clicking the opening button again brings the same editor forward with what is typed.
    click("BitBtn72");
    ASSERT_EQ(editor(), e);
    EXPECT_EQ(e->ComboBox1->currentIndex(), 2);
    e->BitBtn1->click();
    const int key = e->TalonId();
    ASSERT_GT(key, 0);
    // Saving also puts the key into the window's record. The sheet's own row doesn't have it until
    // the sheet is saved, which the print test further down relies on.
    EXPECT_EQ(window->fieldValue("CLINICPROCED_ID").toInt(), key);
    // The stored number is the position in the list plus one, in two digits: entry 2 becomes "03",
    // entry 7 becomes "08".
    EXPECT_EQ(peek("SELECT PROCED_NUM FROM CLINIC_PROCED WHERE TALON_ID = ?", {key}).toString(), "03");
    EXPECT_FALSE(e->TalonChanged());

    // A later save updates the same row.
    e->Emergency->click();
    e->BitBtn1->click();
    EXPECT_EQ(e->TalonId(), key);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM CLINIC_PROCED").toInt(), 1);
    EXPECT_EQ(peek("SELECT EMERGENCY FROM CLINIC_PROCED WHERE TALON_ID = ?", {key}).toInt(), 1);

    // A changed mark: Cancel stays open with the change, No closes without saving.
    e->Planned->click();
    answer = TClinicProced::CloseAnswer::Stay;
    e->BitBtn2->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(editor(), e);
    EXPECT_TRUE(e->Planned->isChecked());
    answer = TClinicProced::CloseAnswer::Drop;
    e->BitBtn2->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editor(), nullptr);
    // One question for Stay and one for Drop; the exit without changes at the start added none.
    EXPECT_EQ(questions, 2);
    // Null shows two things: the save with Emergency left no planned mark in the row, and the
    // dropped click on Planned never reached it.
    EXPECT_TRUE(peek("SELECT PLANED FROM CLINIC_PROCED WHERE TALON_ID = ?", {key}).isNull());

    // Reopened: the stored talon, unchanged; Yes saves and closes.
    click("BitBtn72");
    e = editor();
    EXPECT_EQ(e->TalonId(), key);
    EXPECT_EQ(e->ComboBox1->currentIndex(), 2);
    EXPECT_TRUE(e->Emergency->isChecked());
    EXPECT_FALSE(e->TalonChanged());
    e->DateTimePicker1->setDate(QDate(2024, 6, 1));
    choose(e->ComboBox1, ClinicTalon::procedures()[7]);
    answer = TClinicProced::CloseAnswer::Save;
    e->BitBtn2->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(peek("SELECT PROCED_NUM FROM CLINIC_PROCED WHERE TALON_ID = ?", {key}).toString(), "08");
    EXPECT_EQ(peek("SELECT TALON_DATE FROM CLINIC_PROCED WHERE TALON_ID = ?", {key}).toDate(), QDate(2024, 6, 1));

    // Another workstation's change is told and kept; the editor stays with the doctor's input.
    click("BitBtn72");
    e = editor();
    // The row changes from 08 to 05 after the editor has loaded it, so the save below finds
    // something other than what it started from.
    execute("UPDATE CLINIC_PROCED SET PROCED_NUM = '05' WHERE TALON_ID = ?", {key});
    e->Planned->click();
    e->BitBtn1->click();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains("друга работна станция"));
    EXPECT_EQ(peek("SELECT PROCED_NUM FROM CLINIC_PROCED WHERE TALON_ID = ?", {key}).toString(), "05");
    EXPECT_TRUE(e->Planned->isChecked());
    // The refused save doesn't mark the talon as saved, so closing would still ask about the
    // doctor's input.
    EXPECT_TRUE(e->TalonChanged());
}

TEST_F(SheetReferralPrintTest, TwoSheetsEditorsLinkTheirOwnTalons)
{
    TMDIChild* first = sheet();
    TMDIChild* second = sheet();
    child<QPushButton>(first, "BitBtn72")->click();
    child<QPushButton>(second, "BitBtn72")->click();
    // Each editor is looked up under its own sheet; both carry the same object name.
    auto* a = first->findChild<TClinicProced*>("ClinicProcFor");
    auto* b = second->findChild<TClinicProced*>("ClinicProcFor");
    ASSERT_TRUE(a && b);
    choose(a->ComboBox1, ClinicTalon::procedures()[0]);
    choose(b->ComboBox1, ClinicTalon::procedures()[5]);
    // The second sheet's editor saves first, so a link that went to the latest opened or the first
    // opened window would land on the wrong sheet.
    b->BitBtn1->click();
    a->BitBtn1->click();
    const QVariant ka = first->fieldValue("CLINICPROCED_ID"), kb = second->fieldValue("CLINICPROCED_ID");
    ASSERT_FALSE(ka.isNull());
    EXPECT_NE(ka, kb);
    EXPECT_EQ(peek("SELECT PROCED_NUM FROM CLINIC_PROCED WHERE TALON_ID = ?", {ka}).toString(), "01");
    EXPECT_EQ(peek("SELECT PROCED_NUM FROM CLINIC_PROCED WHERE TALON_ID = ?", {kb}).toString(), "06");
}

TEST_F(SheetReferralPrintTest, TheClinicalProcedureFormIsPreviewedFromTheLoggedInDoctor)
{
    window = sheet();
    click("BitBtn74");
    EXPECT_EQ(messages.texts(), QStringList{kSaveSheet});
    delete window;
    messages.records.clear();

    saved();
    click("BitBtn74");
    EXPECT_EQ(messages.texts(), QStringList{kSaveTalon});
    messages.records.clear();
    // A talon linked in the window but not saved with the sheet yet.
    click("BitBtn72");
    choose(editor()->ComboBox1, ClinicTalon::procedures()[0]);
    editor()->BitBtn1->click();
    click("BitBtn74");
    // The window's record has the talon key but the stored sheet doesn't, so the message changes
    // from saving the talon to saving the sheet.
    EXPECT_EQ(messages.texts(), QStringList{kSaveSheet});
    EXPECT_TRUE(jobs.empty());
    const int key = editor()->TalonId();
    // The talon was just saved and has no changes, so it closes without the question, whose answer
    // is still Stay.
    editor()->close();
    delete window;
    messages.records.clear();

    execute("UPDATE CLINIC_PROCED SET PLANED = 1, TALON_DATE = ? WHERE TALON_ID = ?", {QDate(2024, 5, 20), key});
    // Writes the link straight into the sheet's row, as saving the sheet would have to, so that
    // the reopened window and the database agree.
    execute("UPDATE AMBULATLIST SET CLINICPROCED_ID = ? WHERE AMBULLIST_ID = ?", {key, sheetId});
    saved();
    CommonVar.DirectPrint = true;
    CommonVar.IsSpecialist = true;
    click("BitBtn74");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_FALSE(jobs[0].direct);
    // This form has no printer of its own, and its offsets are 10 and 10, not one of the pairs set
    // up for the other two; it is a preview even with DirectPrint on.
    EXPECT_EQ(jobs[0].printer, "");
    EXPECT_EQ(QPointF(jobs[0].form.offsetLeft(), jobs[0].form.offsetTop()), QPointF(10, 10));
    EXPECT_EQ(previewParent, window);
    EXPECT_NE(window->findChild<QObject*>("ClinicProcRep"), nullptr);
    EXPECT_EQ(text("QRLabel27"), "2");
    // The first procedure gives number 01 in boxes, with its name in the next label.
    EXPECT_EQ(text("QRLabel34"), "0 1 ");
    EXPECT_EQ(text("QRLabel35"), "Хрониохемодиализа");
    EXPECT_EQ(text("QRLabel37"), "X");
    EXPECT_EQ(text("QRLabel41"), "2 0 ");
    EXPECT_EQ(text("QRLabel22"), "Георги Стоянов");
    EXPECT_EQ(text("QRLabel32"), "АИПСМП Здраве");
    EXPECT_EQ(text("QRLabel17"), "ИВАН ПЕТРОВ ИВАНОВ");
    EXPECT_EQ(text("QRLabel4"), "М");
    EXPECT_EQ(text("QRLabel7"), "X");

    // The sender is the logged-in doctor: without his speciality row his boxes are empty.
    execute("UPDATE DOCTORS SET SIMP_ID = NULL WHERE PROFF_ID = 3");
    click("BitBtn74");
    // The window wasn't reopened, so the doctor's data must be read anew at each click for the
    // emptied label to appear.
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(text("QRLabel22"), "");
    EXPECT_EQ(text("QRLabel27"), "2");
    // Two prints from one window leave one form object: the second replaced the first.
    EXPECT_EQ(window->findChildren<QObject*>("ClinicProcRep").size(), 1);
    EXPECT_TRUE(messages.texts().isEmpty());
}
