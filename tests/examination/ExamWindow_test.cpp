// The examination window on a fresh main database: a new sheet, the look-up of the typed personal number (known
// and unknown patient, the insurance check and the referral request through their seams), reopening a saved
// sheet, removing it, closing an unsaved one (and an untouched one, scrolled by the wheel), and the general
// practitioner's and specialist's layouts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <QAbstractSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <vector>

#include "examination/ExamFixture.h"
#include "examination/ExamWindow.h"
#include "examination/PatientLookup.h"
#include "fixtures/Wheel.h"
#include "patients/PatientForm.h"
#include "shell/FormRegistry.h"
#include "shell/Seams.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Patient 40's number, seeded in SetUp. By its digits it reads 15 December 1985, and the ninth
// digit, 3, is odd, which PatientLookup::sex turns into "Ж".
const QString kKnownEgn = QStringLiteral("8512151234");

// Every window test starts from the same small set of rows: one user, one speciality, one doctor,
// one diagnosis and one patient, with no sheets. The tests repeat the ids given here as plain
// numbers (40 for the patient, 11 for the diagnosis, "05" for the speciality), so changing a
// seeded value means changing the expectations too.
class ExamWindowTest : public ExamWindowTestBase {
protected:
    // The base class goes first, because the inserts below need the database it prepares.
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        execute("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (7, 'doc')");
        execute("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE) VALUES (5, '05')");
        // This row ties user 7 to speciality 5. Its values come back in the tests: "2300000001" as
        // rczNum of a health status request, "22" and "07" as the region fields of a new patient
        // card, and code "05", reached through SIMP_ID, in the referral XML.
        execute("INSERT INTO DOCTORS (PROFF_ID, USER_ID, REG_PROFF_NUM, LOC_RZOK, HELT_REG, SIMP_ID) "
                "VALUES (3, 7, '2300000001', '22', '07', 5)");
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (11, 'J06.9', 'Д')");
        // The flags describe the quiet case: active, insured and off the dispensary register, so a
        // look-up shows no message. Tests that need another case update this row before they type
        // the number.
        execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, PAT_ACTIV, ZOSL, DISPANS, "
                "RP_BOOK_NUM) VALUES (40, ?, 'ИВАН', 'ПЕТРОВ', 'ИВАНОВ', 1, 1, 0, '1234567')",
                {kKnownEgn});
        CommonVar.UserId = 7;
        CommonVar.DoctorId = 3;
        // Called after the rows and CommonVar are set, so that whatever it reads already includes
        // them.
        refillLocalCache();
    }
    // The seams are global and hold lambdas that capture a test's local variables by reference.
    // Left in place they would outlive those variables, and the next test would call into a dead
    // stack frame. They are emptied before the base class tears down, so nothing that happens
    // there can reach them either.
    void TearDown() override
    {
        seams::CheckHealthStatus = nullptr;
        seams::CheckHealthStatusNow = nullptr;
        seams::RequestSimpNap = nullptr;
        ExamWindowTestBase::TearDown();
    }
    // Registers the card under the name by which the program finds it and creates it, so a look-up
    // fills this instance. The factory captures the fixture and its dm, so it may run only during
    // the test. The result is null if the created form is not a TPatientForm.
    TPatientForm* patientCard()
    {
        FormRegistry::instance().registerFactory("PatientForm", [this] { return new TPatientForm(&dm); });
        return qobject_cast<TPatientForm*>(FormRegistry::instance().createRow(3));
    }
    // Saves a sheet straight to the table, past the window, and returns its id. The row goes in
    // with id 0 and the highest id is read back, so the caller gets the number the database gave
    // it. Every sheet has number 17, time 10:30, diagnosis 11 and the preventive mark; two sheets
    // in one year therefore share a number, which one test below relies on.
    int insertSheet(const QDate& date, int patientId = 40)
    {
        execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, OBSERV_TIME, AMBULATLIST_NUM, "
                "LEAD_MKB, ANAMNEZA, PROFILAKT_OBS) VALUES (0, ?, ?, '10:30:00', 17, 11, 'кашлица', 1)",
                {patientId, date});
        return peek("SELECT MAX(AMBULLIST_ID) FROM AMBULATLIST").toInt();
    }
};

// The counter runs over windows, not over saved sheets: two open windows raise it to 2 while
// AMBULATLIST stays empty.
TEST_F(ExamWindowTest, NewSheetsAreCountedAndStartUnpostedWithTheirDefaults)
{
    TMDIChild* first = TMDIChild::CreateExamWindow(nullptr, &dm);
    TMDIChild* second = TMDIChild::CreateExamWindow(nullptr, &dm);
    EXPECT_EQ(first->windowTitle(), "Преглед 1");
    EXPECT_EQ(second->windowTitle(), "Преглед 2");
    EXPECT_EQ(CommonVar.ExamCounter, 2);
    EXPECT_NE(first->objectName(), second->objectName());

    // Insert state together with id 0 means the row exists only in the window's own table; the
    // COUNT at the end confirms that nothing was posted.
    EXPECT_EQ(first->AmbList.state(), db::Table::State::Insert);
    EXPECT_EQ(first->fieldValue("AMBULLIST_ID").toInt(), 0);
    EXPECT_EQ(first->fieldValue("OBSERV_DATA").toDate(), QDate::currentDate());
    EXPECT_EQ(first->fieldValue("TERAPY").toString(), "Нереимбурсна:\r\nРеимбурсна:\r\n");
    EXPECT_TRUE(child<TDataSource>(first, "DataSource1")->enabled());
    EXPECT_EQ(child<QLineEdit>(first, "Edit1")->toolTip(), "Няма профилактичен преглед");
    EXPECT_EQ(peek("SELECT COUNT(*) FROM AMBULATLIST").toInt(), 0);
}

// The look-up waits for the tenth digit, so the number is typed in two steps to show the state
// just before and just after it.
TEST_F(ExamWindowTest, TypingAKnownNumberBindsThePatientAndFillsNamesHintAndEarlierExaminations)
{
    // The earlier sheet must be saved before the number is typed, since the look-up is what fills
    // the list and the hint.
    insertSheet(QDate(2024, 3, 5));
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    auto* edit1 = child<QLineEdit>(w, "Edit1");
    typeInto(edit1, "851215123x");  // a letter at the end is taken away and nothing is looked up
    EXPECT_EQ(edit1->text(), "851215123");
    EXPECT_TRUE(w->fieldValue("PATIENT_ID").isNull());

    // The tenth digit completes 8512151234 and sets off the look-up; the names, the booklet number
    // and the hint all follow from this one keystroke.
    typeInto(edit1, "4");
    EXPECT_EQ(w->fieldValue("PATIENT_ID").toInt(), 40);
    EXPECT_EQ(w->fieldValue("RCBOOK_NUM").toString(), "1234567");
    EXPECT_EQ(child<QLineEdit>(w, "Edit2")->text(), "ИВАН");
    EXPECT_EQ(child<QLineEdit>(w, "Edit3")->text(), "ПЕТРОВ");
    EXPECT_EQ(child<QLineEdit>(w, "Edit4")->text(), "ИВАНОВ");
    EXPECT_EQ(edit1->toolTip(), " Последен профилакт. преглед: 05.03.2024");
    auto* earlier = child<QComboBox>(w, "DBLookupComboBox29");
    // One saved sheet gives two entries: the sheet is item 1, so item 0 is not an examination. The
    // assertion stops the test before item 1 is read from a shorter list.
    ASSERT_EQ(earlier->count(), 2);
    EXPECT_EQ(earlier->itemText(1), "05.03.2024 10:30  № 17  J06.9");
    EXPECT_TRUE(w->PatientInsured);
    EXPECT_TRUE(messages.records.empty());
}

TEST_F(ExamWindowTest, PatientFlagsShowAtTheLookup)
{
    // All three flags are turned round at once, and each has its own effect: PAT_ACTIV 0 brings
    // the message, ZOSL 0 clears PatientInsured, and DISPANS 1 puts the register note in the hint.
    // No sheet is saved here, so the hint has no date of an earlier examination.
    execute("UPDATE PATIENT SET PAT_ACTIV = 0, ZOSL = 0, DISPANS = 1 WHERE PATIENT_ID = 40");
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    typeInto(child<QLineEdit>(w, "Edit1"), kKnownEgn);
    EXPECT_EQ(messages.texts(), QStringList{"Пациента е отписан!"});
    EXPECT_FALSE(w->PatientInsured);
    EXPECT_EQ(child<QLineEdit>(w, "Edit1")->toolTip(), "Диспансеризиран. ");
}

TEST_F(ExamWindowTest, AnUnknownNumberOffersThePatientCardWithANewPatient)
{
    // The card has to exist before the number is typed, as the look-up fills the registered one.
    TPatientForm* card = patientCard();
    ASSERT_NE(card, nullptr);
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    // The expected card values follow from the digits: 05 is the year, 41 is 40 + 1 and so January
    // of the 2000s, 15 is the day. The ninth digit, 4, is even, which gives "М".
    typeInto(child<QLineEdit>(w, "Edit1"), "0541153348");
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->windowTitle(), "Нов пациент");  // its own title, not the sheet's
    ASSERT_TRUE(card->card().isInserting());
    EXPECT_EQ(card->card().value("EGN").toString(), "0541153348");
    EXPECT_EQ(card->card().value("SEX").toString(), "М");
    EXPECT_EQ(card->card().value("BORN_DATE").toDate(), QDate(2005, 1, 15));
    // The region and the health region are not in the number; they are taken from the current
    // doctor's row, "22" and "07".
    EXPECT_EQ(card->card().value("LOC_RZOK").toString(), "22");
    EXPECT_EQ(card->card().value("HELT_REGION").toString(), "07");
    EXPECT_EQ(card->card().value("PAT_ACTIV").toInt(), 1);
    // The card only holds an insert that is not yet posted, so there is no patient id to bind and
    // the sheet stays without one.
    EXPECT_TRUE(w->fieldValue("PATIENT_ID").isNull());
}

// Uses plain TEST rather than the fixture, because both functions work from the number alone and
// need no database or window.
TEST(PatientLookupRules, BirthDateAndSexFromTheNumber)
{
    // A default QDate stands for "no valid date". The sex is expected even in those rows, because
    // it is read from the ninth digit whether or not the date makes sense. The month part 53 shows
    // the 2000s rule at its edge: 53 - 40 = 13, which is no month.
    struct Case {
        const char* egn;
        QDate born;
        const char* sex;
    } cases[] = {
        {"0541153348", QDate(2005, 1, 15), "М"},
        {"8512151234", QDate(1985, 12, 15), "Ж"},
        {"8521151234", QDate(), "Ж"},   // month part 21 is no month
        {"8500151234", QDate(), "Ж"},   // month 0
        {"8502301234", QDate(), "Ж"},   // 30 February
        {"0553011234", QDate(), "Ж"},   // month 13 of the 2000s
    };
    // The number is added to each failure message, since otherwise a failure in the loop would not
    // tell which row it came from.
    for (const Case& c : cases) {
        EXPECT_EQ(PatientLookup::bornDate(c.egn), c.born) << c.egn;
        EXPECT_EQ(PatientLookup::sex(c.egn), QString::fromUtf8(c.sex)) << c.egn;
    }
}

TEST_F(ExamWindowTest, TheInsuranceCheckStartsOncePerNumberWithItsRequest)
{
    CommonVar.AutoHealthStatusCheck = true;
    int started = 0;
    QString egn, rcz, file, window;
    // The seam stands in for the background check and only records the request. No reply comes
    // from it; the test sends one itself further down.
    seams::CheckHealthStatus = [&](const seams::HealthStatusRequest& r) {
        ++started;
        egn = r.egn;
        rcz = r.rczNum;
        file = r.replyFile;
        window = r.window;
    };
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    auto* edit1 = child<QLineEdit>(w, "Edit1");
    typeInto(edit1, kKnownEgn);
    // Emptying the box and typing the same number again must not start a second check in this
    // window, hence the expected count of 1.
    edit1->clear();
    typeInto(edit1, kKnownEgn);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(egn, kKnownEgn);
    EXPECT_EQ(rcz, "2300000001");
    // The reply file is named after the number and the day, for instance 8512151234_05032024.xml
    // on 5 March 2024. The same name must go both into the request and into the sheet's CheckOsig
    // field, so that the sheet points to its own reply.
    const QString expected = kKnownEgn + "_" + QDate::currentDate().toString("ddMMyyyy") + ".xml";
    EXPECT_EQ(file, expected);
    EXPECT_EQ(window, w->objectName());
    EXPECT_EQ(w->fieldValue("CheckOsig").toString(), expected);
    EXPECT_EQ(w->LastCheckedEgn, kKnownEgn);

    // The checker's outcome arrives later on the window's own thread.
    QMetaObject::invokeMethod(w, "HealthStatusReply", Qt::QueuedConnection, Q_ARG(QString, "здравноосигурен"),
                              Q_ARG(bool, true), Q_ARG(QString, "А"), Q_ARG(QString, "Б"), Q_ARG(QString, "В"));
    // The queued call above returns at once and has only posted an event; it is delivered here.
    // Without this line the title and the family name would still be the old ones. The slot is
    // found by name and argument types at run time, so a changed signature would show up here and
    // not when compiling.
    QApplication::processEvents();
    EXPECT_EQ(w->windowTitle(), "Преглед 1 - здравноосигурен");
    EXPECT_EQ(w->StatusFamilyName, "В");
}

// For a patient not yet in the database the window uses the other seam, which returns the names
// directly, so they are available while the new card is being filled.
TEST_F(ExamWindowTest, AnUnknownNumberIsCheckedAtOnceAndTheReplyNamesTheNewPatient)
{
    CommonVar.AutoHealthStatusCheck = true;
    patientCard();
    QStringList asked;
    // The three strings are first, middle and family name, in that order: the card takes the first
    // as NAME and the third as FAMILI_NAME.
    seams::CheckHealthStatusNow = [&](const seams::HealthStatusRequest& r) {
        asked = {r.egn, r.rczNum, r.replyFile};
        return QStringList{"МАРИЯ", "ГЕОРГИЕВА", "ДИМОВА"};
    };
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    // Differs from the seeded number only in its last digit, so no patient matches it.
    typeInto(child<QLineEdit>(w, "Edit1"), "8512151230");
    // If the seam was never called the list is empty, and this assertion stops the test before
    // asked[1] is read.
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[1], "2300000001");
    auto* card = FormRegistry::instance().get<TPatientForm>("PatientForm");
    EXPECT_EQ(card->card().value("NAME").toString(), "МАРИЯ");
    EXPECT_EQ(card->card().value("FAMILI_NAME").toString(), "ДИМОВА");
}

TEST_F(ExamWindowTest, ASpecialistsNewSheetAsksForAnElectronicReferralUnlessRecentlySeen)
{
    // Set before the window is created, so that the window opens as a specialist's.
    CommonVar.IsSpecialist = true;
    QStringList requests;
    seams::RequestSimpNap = [&](const seams::SimpNapRequest& r) {
        requests << r.xml;
        // Checked inside the callback, while the window that asks is still alive.
        EXPECT_NE(r.asking, nullptr);
    };
    // Off the dispensary register and seen 10 days ago: no request.
    insertSheet(QDate::currentDate().addDays(-10));
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    typeInto(child<QLineEdit>(w, "Edit1"), kKnownEgn);
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_FALSE(w->NapRequestPending);

    // On the dispensary register: the request goes out, once a window.
    execute("UPDATE PATIENT SET DISPANS = 1 WHERE PATIENT_ID = 40");
    // A second window is needed because each window sends at most one referral request; the clear
    // and retyping below check that limit.
    TMDIChild* w2 = TMDIChild::CreateExamWindow(nullptr, &dm);
    auto* edit1 = child<QLineEdit>(w2, "Edit1");
    typeInto(edit1, kKnownEgn);
    edit1->clear();
    typeInto(edit1, kKnownEgn);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests[0].startsWith("<RECORD><PATIENT><PATID>"));
    EXPECT_TRUE(requests[0].endsWith("</PATID><CODESPEC>05</CODESPEC></PATIENT></RECORD>"));
    // The opening tags take 8 + 9 + 7 = 24 characters, so the encoded number starts at index 24.
    // It is 20 characters long, two for each of the ten digits, and must decode to the number that
    // was typed.
    EXPECT_EQ(DecodeEGN(requests[0].mid(24, 20)), kKnownEgn);
}

// A request belongs to the window that made it: a later window's request does not change an earlier one that a
// background check may still be working on, and a referral request lets go of its window once that has closed.
TEST_F(ExamWindowTest, EachRequestKeepsItsOwnWindowAndValues)
{
    CommonVar.AutoHealthStatusCheck = true;
    CommonVar.IsSpecialist = true;
    execute("UPDATE PATIENT SET DISPANS = 1 WHERE PATIENT_ID = 40");
    // The requests are kept by value, so the first can be read again after the second window has
    // made its own. If the windows shared one request, both entries would show the second window's
    // name.
    std::vector<seams::HealthStatusRequest> checks;
    std::vector<seams::SimpNapRequest> referrals;
    seams::CheckHealthStatus = [&](seams::HealthStatusRequest r) { checks.push_back(std::move(r)); };
    seams::RequestSimpNap = [&](seams::SimpNapRequest r) { referrals.push_back(std::move(r)); };

    TMDIChild* first = TMDIChild::CreateExamWindow(nullptr, &dm);
    typeInto(child<QLineEdit>(first, "Edit1"), kKnownEgn);
    TMDIChild* second = TMDIChild::CreateExamWindow(nullptr, &dm);
    typeInto(child<QLineEdit>(second, "Edit1"), kKnownEgn);
    ASSERT_NE(first->objectName(), second->objectName());

    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0].window, first->objectName());
    EXPECT_EQ(checks[1].window, second->objectName());
    for (const auto& c : checks) {
        EXPECT_EQ(c.egn, kKnownEgn);
        EXPECT_EQ(c.rczNum, "2300000001");
    }

    ASSERT_EQ(referrals.size(), 2u);
    EXPECT_EQ(referrals[0].asking, first);
    EXPECT_EQ(referrals[1].asking, second);
    // Deletes the window at once instead of closing it, so no question is asked and no deferred
    // event has to be delivered before the next check.
    delete first;
    EXPECT_EQ(referrals[0].asking, nullptr);  // a late answer finds no window to write into
    EXPECT_EQ(referrals[1].asking, second);
}

// Filling the window from a saved row puts the number into Edit1 too, but that must not count as
// typing: no insurance check and no referral request may go out.
TEST_F(ExamWindowTest, ASavedSheetReopensForEditingWithoutAnyCheckAndOnlyOnce)
{
    CommonVar.AutoHealthStatusCheck = true;
    CommonVar.IsSpecialist = true;
    int calls = 0;
    // Both seams raise the same counter, so a single zero shows that neither was called.
    seams::CheckHealthStatus = [&](const seams::HealthStatusRequest&) { ++calls; };
    seams::RequestSimpNap = [&](const seams::SimpNapRequest&) { ++calls; };
    const int id = insertSheet(QDate(2024, 3, 5));
    // An arbitrary start value that shows the order: the window's name uses the counter as it
    // stands, AmbEdit4, and only then is it raised to 5.
    CommonVar.ExamCounter = 4;
    TMDIChild* w = TMDIChild::OpenSavedSheet(id, nullptr, &dm);
    EXPECT_EQ(w->objectName(), "AmbEdit4");
    EXPECT_EQ(CommonVar.ExamCounter, 5);
    EXPECT_EQ(w->windowTitle(), "Амбулаторен лист - редакция");
    EXPECT_EQ(w->AmbList.state(), db::Table::State::Edit);
    EXPECT_EQ(w->sheetId(), id);
    EXPECT_EQ(child<QLineEdit>(w, "Edit1")->text(), kKnownEgn);
    EXPECT_EQ(child<QLineEdit>(w, "Edit4")->text(), "ИВАНОВ");
    EXPECT_EQ(child<QDateEdit>(w, "DateTimePicker1")->date(), QDate(2024, 3, 5));
    EXPECT_EQ(child<QTimeEdit>(w, "DateTimePicker2")->time(), QTime(10, 30));
    EXPECT_EQ(child<QLineEdit>(w, "DBEdit16")->text(), "17");
    EXPECT_EQ(child<QComboBox>(w, "DBLookupComboBox14")->currentText(), "J06.9");
    EXPECT_EQ(child<QPlainTextEdit>(w, "DBMemo1")->toPlainText(), "кашлица");
    EXPECT_FALSE(child<QCheckBox>(w, "CheckBox6")->isChecked());
    EXPECT_TRUE(w->UserInputReady);
    EXPECT_EQ(calls, 0);

    // The same sheet again: the open window is the one, no second editor.
    EXPECT_EQ(TMDIChild::OpenSavedSheet(id, nullptr, &dm), w);
    // The counter has not moved, which shows that the second call returned the open window without
    // building another.
    EXPECT_EQ(CommonVar.ExamCounter, 5);

    // A sheet that is gone leaves an empty, inactive window.
    TMDIChild* gone = TMDIChild::OpenSavedSheet(id + 100, nullptr, &dm);
    // The call still returns a window when no row has the id, so a caller cannot tell from the
    // pointer that the sheet is gone; the disabled data source shows it.
    EXPECT_FALSE(gone->DataSource1->enabled());
    EXPECT_FALSE(child<QPlainTextEdit>(gone, "DBMemo1")->isEnabled());
}

// Three cases in turn: an unsaved sheet is refused with a message, a saved one with the question
// declined stays, and with the question accepted both the row and the window go.
TEST_F(ExamWindowTest, RemovingAsksFirstAndRefusesAnUnsavedSheet)
{
    TMDIChild* fresh = TMDIChild::CreateExamWindow(nullptr, &dm);
    child<QPushButton>(fresh, "BitBtn30")->click();
    EXPECT_EQ(messages.texts(), QStringList{"Амбулаторния лист не е записан. Не може да бъде изтрит!"});
    EXPECT_TRUE(fresh->isVisible());

    const int id = insertSheet(QDate(2024, 3, 5));
    TMDIChild* w = TMDIChild::OpenSavedSheet(id, nullptr, &dm);
    // The refusal from the first window is still recorded and would spoil the count of one message
    // below.
    messages.records.clear();
    messages.answers = {false};
    child<QPushButton>(w, "BitBtn30")->click();
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].kind, ui::MessageRecord::Kind::Question);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {id}).toInt(), 1);
    EXPECT_TRUE(w->isVisible());

    // A guarded pointer is needed because the window deletes itself; w must not be used after the
    // second click, while guard turns null.
    QPointer<TMDIChild> guard(w);
    messages.answers = {true};
    child<QPushButton>(w, "BitBtn30")->click();
    EXPECT_EQ(peek("SELECT COUNT(*) FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {id}).toInt(), 0);
    // The window is freed through a deferred delete, and no event loop is running in the test to
    // carry it out, so the event is delivered by hand. Without this the guard would still be set.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

// The answers are easy to mix up: true goes back to the sheet and leaves it open, false drops the
// changes and closes it. Neither saves the sheet.
TEST_F(ExamWindowTest, ClosingAnUnsavedSheetAsksAndCancelLeavesNoRow)
{
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    typeInto(child<QLineEdit>(w, "Edit1"), kKnownEgn);
    QPointer<TMDIChild> guard(w);

    messages.answers = {true};  // OK: go back to the sheet
    child<QPushButton>(w, "BitBtn2")->click();
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].text,
              "Последните корекции в амбулаторния лист не са записани. Желаете ли да ги запишете?");

    messages.answers = {false};  // Cancel: discard
    child<QPushButton>(w, "BitBtn2")->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(peek("SELECT COUNT(*) FROM AMBULATLIST").toInt(), 0);
}

// The question asked on the real box: Escape, the box's own close button and Enter go back to the sheet with all
// that was typed, and only the button named for it closes the sheet without its changes.
TEST_F(ExamWindowTest, OnlyTheButtonThatSaysSoClosesASheetWithTypedChanges)
{
    const QString discard = QStringLiteral("Не, затвори без запис");
    // Sends the key straight to the box, so the test does not depend on which window the platform
    // has made active.
    const auto press = [](QWidget* box, int key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(box, &e);
    };
    // Each case is one way to answer the box, with whether the sheet should then close. Only the
    // last one may close it.
    const struct Case {
        const char* what;
        std::function<void(QMessageBox*)> answer;
        bool closes;
    } cases[] = {
        {"Escape", [&](QMessageBox* box) { press(box, Qt::Key_Escape); }, false},
        {"the box's close button", [](QMessageBox* box) { box->close(); }, false},
        {"Enter", [&](QMessageBox* box) { press(box, Qt::Key_Return); }, false},
        {"the discarding button",
         [&](QMessageBox* box) {
             // The button is found by its text, so the test also fails if the wording changes and
             // no longer says that nothing is saved.
             for (QAbstractButton* b : box->buttons())
                 if (b->text() == discard) b->click();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        QPointer<TMDIChild> guard(w);
        typeInto(child<QLineEdit>(w, "Edit1"), kKnownEgn);
        child<QPlainTextEdit>(w, "DBMemo1")->setPlainText(QStringLiteral("Кашлица от три дни."));
        ASSERT_EQ(w->fieldValue("ANAMNEZA").toString(), "Кашлица от три дни.");

        // Without a sink the program shows a real QMessageBox instead of recording the text, and
        // that box is what this test is about.
        ui::setMessageSink(nullptr);  // the program's own boxes
        QString asked;
        QStringList buttons;
        // Has to be set up before the click, which does not return until the modal box is closed.
        // The timer then fires inside the box's own event loop and answers it. The captured locals
        // are still alive, since the click is still under way. If another kind of window or none
        // is active, asked stays empty and the check below fails.
        QTimer::singleShot(0, w, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            asked = box->text();
            // The texts are collected before the answer is given, because the answer closes the
            // box.
            for (QAbstractButton* b : box->buttons()) buttons << b->text();
            c.answer(box);
        });
        child<QPushButton>(w, "BitBtn5")->click();  // "Изход"
        // The recording sink must be back before w->close() further down, which takes its answer
        // from messages.answers.
        ui::setMessageSink(&messages);

        EXPECT_EQ(asked, "Последните корекции в амбулаторния лист не са записани. Желаете ли да ги запишете?");
        EXPECT_TRUE(buttons.contains("Да")) << buttons.join(" / ").toStdString();
        EXPECT_TRUE(buttons.contains(discard)) << buttons.join(" / ").toStdString();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (c.closes) {
            EXPECT_TRUE(guard.isNull());
            EXPECT_EQ(peek("SELECT COUNT(*) FROM AMBULATLIST").toInt(), 0);
            continue;
        }
        ASSERT_FALSE(guard.isNull());
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->fieldValue("PATIENT_ID").toInt(), 40);
        EXPECT_EQ(w->fieldValue("ANAMNEZA").toString(), "Кашлица от три дни.");
        EXPECT_EQ(child<QPlainTextEdit>(w, "DBMemo1")->toPlainText(), "Кашлица от три дни.");
        // The sheet has survived with its changes, so it is closed here by discarding them; the
        // next case then starts with no window left over.
        messages.answers = {false};  // done with this sheet
        w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(guard.isNull());
    }
}

TEST_F(ExamWindowTest, TheWheelOverANewSheetScrollsItAndItClosesWithoutAQuestion)
{
    // The doctor scrolls down to the buttons with the wheel, the pointer passing over the sheet's choice, date and
    // time boxes: none of them changes, so the sheet is as it opened.
    for (const bool specialist : {false, true}) {
        SCOPED_TRACE(specialist ? "specialist" : "general practitioner");
        CommonVar.IsSpecialist = specialist;
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        // Keyboard focus needs an active window; the focus check at the end of this test relies on
        // the same call.
        QApplication::setActiveWindow(w);
        QPointer<TMDIChild> guard(w);
        // A QScrollArea puts its content inside a viewport widget, so the area itself is two
        // parents up from SheetContent.
        auto* sheet = qobject_cast<QScrollArea*>(child<QWidget>(w, "SheetContent")->parentWidget()->parentWidget());
        ASSERT_NE(sheet, nullptr);
        QStringList turned;
        // Goes over every box that could take the wheel: combo boxes and spin boxes, the latter
        // including the date and time editors. Hidden and disabled ones are passed over, as the
        // pointer cannot turn them.
        for (QWidget* box : sheet->widget()->findChildren<QWidget*>()) {
            if ((!qobject_cast<QComboBox*>(box) && !qobject_cast<QAbstractSpinBox*>(box)) || !box->isVisible() ||
                !box->isEnabled())
                continue;
            sheet->ensureWidgetVisible(box);
            // Down and up again: one of the two scrolls, whatever the end the sheet is at.
            const int scrolled = sheet->verticalScrollBar()->value();
            test::turnWheelOver(box, -1);
            const int down = sheet->verticalScrollBar()->value();
            test::turnWheelOver(box, 1);
            // It is a failure only if neither turn moved the sheet. At the bottom, for example,
            // the turn down changes nothing but the turn up does, and that is enough. ADD_FAILURE
            // lets the loop go on, so one run names all the boxes that kept the wheel to
            // themselves.
            if (down == scrolled && sheet->verticalScrollBar()->value() == down)
                ADD_FAILURE() << "not scrolled over " << box->objectName().toStdString();
            turned << box->objectName();
        }
        // Makes sure the loop really reached these boxes; had it skipped them all, the test would
        // pass without checking anything.
        for (const char* name : {"DateTimePicker1", "DateTimePicker2", "DBLookupComboBox14", "DBComboBox2", "Cbox1"})
            EXPECT_TRUE(turned.contains(QLatin1String(name))) << name;
        if (specialist) {
            EXPECT_TRUE(turned.contains(QStringLiteral("DBComboBox1")));
        }
        EXPECT_EQ(w->fieldValue("OBSERV_DATA").toDate(), QDate::currentDate());
        // The time and the diagnosis are still null, so passing over their boxes did not write a
        // value into the sheet, and the close below has nothing to ask about.
        EXPECT_TRUE(w->fieldValue("OBSERV_TIME").isNull());
        EXPECT_TRUE(w->fieldValue("LEAD_MKB").isNull());
        messages.records.clear();
        child<QPushButton>(w, "BitBtn5")->click();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(messages.texts(), QStringList());
        EXPECT_TRUE(guard.isNull());
    }

    // A box the doctor has gone into takes the wheel: that is a change, and closing asks about it.
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    QApplication::setActiveWindow(w);
    auto* diagnosis = child<QComboBox>(w, "DBLookupComboBox14");
    diagnosis->setFocus(Qt::TabFocusReason);
    // Without focus the wheel would scroll the sheet as above, and the rest of the test would
    // check the wrong case.
    ASSERT_TRUE(diagnosis->hasFocus());
    test::turnWheelOver(diagnosis, -1);
    EXPECT_FALSE(w->fieldValue("LEAD_MKB").isNull());
    messages.records.clear();
    messages.answers = {false};
    child<QPushButton>(w, "BitBtn5")->click();
    EXPECT_EQ(messages.texts(),
              QStringList{"Последните корекции в амбулаторния лист не са записани. Желаете ли да ги запишете?"});
}

// The number check and the unsaved changes question meet here: with nothing unsaved the number in
// use keeps the window open, while discarding changes closes it in spite of the number.
TEST_F(ExamWindowTest, ClosingASheetWhoseNumberIsTakenThisYearKeepsItOpen)
{
    const int id = insertSheet(QDate(2024, 3, 5));
    insertSheet(QDate(2024, 11, 1));  // the same number 17 the same year
    TMDIChild* w = TMDIChild::OpenSavedSheet(id, nullptr, &dm);
    QPointer<TMDIChild> guard(w);
    // A reopened sheet is in Edit state, so it is taken out of it first; otherwise closing would
    // ask about changes instead of coming to the number.
    w->AmbList.cancel();  // browse: nothing unsaved
    child<QPushButton>(w, "BitBtn5")->click();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(messages.records.at(0).caption, "Внимание!");

    // With unsaved changes, Cancel to the question frees it all the same.
    messages.records.clear();
    w->setFieldValue("ANAMNEZA", "ново");
    messages.answers = {false};
    child<QPushButton>(w, "BitBtn5")->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    // The row still has the text it was inserted with, so the discarded "ново" never reached the
    // database.
    EXPECT_EQ(peek("SELECT ANAMNEZA FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {id}).toString(), "кашлица");
}

TEST_F(ExamWindowTest, UntickingTheConsultationsEmptiesTheirNumbersOnly)
{
    const int id = insertSheet(QDate(2024, 3, 5));
    // Fills both a referral number and a speciality code, to show that only the first is emptied.
    execute("UPDATE AMBULATLIST SET CONSULT_SIMP = 1, MED_NAP_1 = 5, SIMP_NUM_1 = '05' "
            "WHERE AMBULLIST_ID = ?",
            {id});
    TMDIChild* w = TMDIChild::OpenSavedSheet(id, nullptr, &dm);
    auto* box = child<QCheckBox>(w, "DBCheckBox23");
    EXPECT_TRUE(box->isChecked());
    // click() acts as the user does and sends clicked(), which setChecked() would not.
    box->click();
    EXPECT_TRUE(w->fieldValue("MED_NAP_1").isNull());
    EXPECT_EQ(w->fieldValue("SIMP_NUM_1").toString(), "05");
    EXPECT_FALSE(child<QWidget>(w, "BitBtn12")->isEnabled());
}

TEST_F(ExamWindowTest, TheSpecialistLayoutAddsTheReferralAndProcedures)
{
    // Both layouts are built from the same window class. The first list must follow the specialist
    // setting; the second must be there in both.
    for (bool specialist : {false, true}) {
        CommonVar.IsSpecialist = specialist;
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        for (const char* name : {"GroupBox3", "PanelOPL", "GroupBox15", "PanelSIMPDei"}) {
            EXPECT_EQ(child<QWidget>(w, name)->isVisible(), specialist) << name;
            EXPECT_EQ(child<QWidget>(w, name)->isEnabled(), specialist) << name;
        }
        for (const char* name : {"GroupBox2", "GroupBox1", "GroupBox13", "GroupBox14", "GroupBox8", "BtnPanel", "BitBtn1",
                                 "BitBtn2", "BitBtn4", "BitBtn5", "BitBtn30", "BitBtn42", "BitBtn43", "Edit2", "Edit3",
                                 "Edit4", "DBEdit16", "DBLookupComboBox14", "DBMemo5", "DateTimePicker1",
                                 "DateTimePicker2"})
            EXPECT_NE(child<QWidget>(w, name), nullptr) << name;
        EXPECT_EQ(child<QPushButton>(w, "BitBtn1")->text(), "Запис");
        EXPECT_EQ(child<QPushButton>(w, "BitBtn30")->text(), "Премахване!");
        EXPECT_TRUE(child<QLineEdit>(w, "Edit4")->isReadOnly());
        // Pictures are saved only when QUORVEL_SHOTS names a directory, so a normal run writes no
        // files. The number is typed first so that the picture shows a filled sheet.
        if (!qEnvironmentVariableIsEmpty("QUORVEL_SHOTS")) {
            typeInto(child<QLineEdit>(w, "Edit1"), kKnownEgn);
            w->resize(1000, 1500);
            w->grab().save(QDir(qEnvironmentVariable("QUORVEL_SHOTS"))
                               .filePath(specialist ? "exam-specialist.png" : "exam-gp.png"));
        }
    }
}

}  // namespace
