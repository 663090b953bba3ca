// A specialist's received referral on the examination window: the blank kind narrows the kinds of disease, a
// secondary visit takes the primary visit's referral data over (with the 30-day warning), both visit sub-kind
// boxes refuse a choice before the patient and the diagnosis, and the waiting list carries an announced patient
// into the sheet.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTextBrowser>

#include "examination/ExamControls.h"
#include "examination/ExamFixture.h"
#include "examination/ExamWindow.h"
#include "examination/OrderPathForm.h"
#include "examination/ReceivedReferral.h"
#include "examination/WebSprav.h"
#include "platform/core/Folders.h"
#include "shell/CommonVar.h"
#include "shell/FormRegistry.h"
#include "shell/Seams.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

const QString kEgn = QStringLiteral("8512151234");

// Fixture for the examination window of a specialist. The tests drive real controls found by
// object name and then read the record's fields and the collected messages. Patient 40, doctor 3
// and diagnosis 11 recur throughout, while opl is the referring doctor that earlier sheets and
// waiting-list entries point to.
class ReceivedReferralTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        seedPracticeWithPatient(kEgn);
        // The 30-day warning is given to specialists only; the exemption test switches this off to
        // show it.
        CommonVar.IsSpecialist = true;
        // A do-nothing handler takes the place of the real request while these tests run. It is
        // global, so TearDown has to take it out again or it would reach into other tests.
        seams::RequestSimpNap = [](const seams::SimpNapRequest&) {};
        // The row is inserted with 0 and its real key taken from RETURNING, so the tests compare
        // with opl and never with a fixed number.
        opl = execute("INSERT INTO OPL (PROFF_ID, UNIC_PROFF_NUM, REG_PROFF_NUM, FIRST_NAME, FAMILI_NAME, PROFF_EGN, "
                      "CODE_SIMP) VALUES (0, '1800000011', '2301234567', 'Петър', 'Димов', '0000000000', '00') "
                      "RETURNING PROFF_ID")
                  .toInt();
    }
    void TearDown() override
    {
        seams::RequestSimpNap = nullptr;
        ExamWindowTestBase::TearDown();
    }
    // The codes the kinds-of-disease box lists, the empty row left out.
    static QStringList listedCodes(TMDIChild* w)
    {
        QStringList codes;
        auto* box = child<QComboBox>(w, "DBLookupComboBox36");
        // Starts at 1 because row 0 is the empty choice. The code is read from the item's user
        // data, since the visible text is the name of the kind.
        for (int i = 1; i < box->count(); ++i) codes << box->itemData(i, Qt::UserRole).toString();
        return codes;
    }
    // Builds the expected list straight from the table, apart from the window's own filter. peek
    // hands back one value, so the rows are fetched one at a time: ROWS 1 TO 1, then ROWS 2 TO 2.
    // Trimming removes any padding of the stored code.
    QStringList codesOfGroup(int group)
    {
        QStringList codes;
        const int n = peek("SELECT COUNT(*) FROM VISIT_TYPE WHERE ACTIVE_CODE = ?", {group}).toInt();
        for (int i = 0; i < n; ++i)
            codes << peek("SELECT VISIT_CODE FROM VISIT_TYPE WHERE ACTIVE_CODE = ? ROWS " + QString::number(i + 1) +
                              " TO " + QString::number(i + 1),
                          {group})
                         .toString()
                         .trimmed();
        return codes;
    }
    // An earlier sheet of the patient with the lead diagnosis 11.
    int earlierSheet(const QDate& date, const QVariant& subKind, const QVariant& oplDoc, int number,
                     const QVariant& firstNumber = {}, const QVariant& firstDate = {}, int doctor = 3)
    {
        // The referral number is the sheet number padded to seven digits, 501 giving "0000501", so
        // an expected number also tells which sheet it was taken from. The first-visit number and
        // date stay NULL unless given, as on a primary visit.
        return execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, DOC_ID, LEAD_MKB, OBSERV_DATA, OBSERV_TIME, "
                       "AMBULATLIST_NUM, AMB_OBS_SUB, OPL_DOC_ID, OPL_NUM, AMBLIST_FIRSTVISIT_NUM, DATE_FIRST_VIS) "
                       "VALUES (0, 40, ?, 11, ?, '09:00', ?, ?, ?, ?, ?, ?) RETURNING AMBULLIST_ID",
                       {doctor, date, number, subKind, oplDoc, QStringLiteral("%1").arg(number, 7, 10, QLatin1Char('0')),
                        firstNumber, firstDate})
            .toInt();
    }
    // A new sheet of the patient with the lead diagnosis set.
    TMDIChild* newSheetWithDiagnosis()
    {
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        // Typing the number is what loads the patient, and both sub-kind boxes refuse a choice
        // until patient and diagnosis are there.
        typeInto(child<QLineEdit>(w, "Edit1"), kEgn);
        w->setFieldValue("LEAD_MKB", 11);
        // Drops whatever the preparation reported, so a test sees only the messages of its own
        // step.
        messages.records.clear();
        return w;
    }

    int opl = 0;
};

}  // namespace

TEST(ReceivedReferralRules, TheBlankKindNamesItsGroupOfKinds)
{
    // 0 stands for no group, given for an empty or unlisted blank kind. Blanks around the kind are
    // ignored, while "3" and "3A" are different groups.
    const std::pair<const char*, int> cases[] = {{"3", 2}, {"3A", 3}, {"6", 4}, {"", 0}, {"5", 0}, {" 3 ", 2}};
    for (const auto& [kind, group] : cases) EXPECT_EQ(receivedreferral::visitTypeGroup(kind), group) << kind;
}

TEST_F(ReceivedReferralTest, TheBlankKindNarrowsTheKindsOfDiseaseAndAnEmptyOneKeepsThem)
{
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    // Before any blank kind: every kind of every group, each once (the groups share their kinds).
    const QStringList all = listedCodes(w);
    EXPECT_EQ(all.size(), peek("SELECT COUNT(*) FROM (SELECT DISTINCT VISIT_CODE, VISIT_NAME FROM VISIT_TYPE)").toInt());
    // The set has as many members as the list, so no code is shown twice even though the groups
    // share them.
    EXPECT_EQ(QSet<QString>(all.cbegin(), all.cend()).size(), all.size());
    auto* kind = child<QComboBox>(w, "DBComboBox1");
    // The order matters: the empty kind comes right after "6" and must still show group 4, and "3"
    // afterwards proves that the list can move on from there.
    const std::pair<const char*, int> steps[] = {{"3A", 3}, {"6", 4}, {"", 4}, {"3", 2}};
    for (const auto& [text, group] : steps) {
        // The empty kind is chosen through its row, index 0, as a user would do it.
        if (*text) kind->setCurrentText(text);
        else kind->setCurrentIndex(0);
        EXPECT_EQ(listedCodes(w), codesOfGroup(group)) << "blank " << text;
        // Clearing the kind empties the field to NULL although the list keeps its last filter.
        EXPECT_EQ(w->fieldValue("DOC_TYPE"), *text ? QVariant(QString::fromLatin1(text)) : QVariant()) << text;
    }
    // Fixed contents for two groups. Without them the comparisons above would also pass if both
    // the table and the box were empty.
    EXPECT_EQ(codesOfGroup(4), (QStringList{"61", "62", "63", "64"}));
    EXPECT_EQ(codesOfGroup(2).size(), 10);

    // The chosen kind reaches the record.
    auto* disease = child<TDBLookupComboBox>(w, "DBLookupComboBox36");
    // With row 0 empty, index 2 is the second kind of the current group, and its code has to land
    // in the field.
    disease->setCurrentIndex(2);
    EXPECT_EQ(w->fieldValue("VISIT_TYPE").toString(), "2");
}

TEST_F(ReceivedReferralTest, AReopenedSheetAndAReceivedReferralFilterByTheirBlankKind)
{
    const int id = execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, DOC_ID, OBSERV_DATA, OBSERV_TIME, "
                           "AMBULATLIST_NUM, DOC_TYPE, VISIT_TYPE) VALUES (0, 40, 3, ?, '10:00', 12, '3A', '2') "
                           "RETURNING AMBULLIST_ID",
                           {QDate::currentDate()})
                       .toInt();
    TMDIChild* reopened = TMDIChild::OpenSavedSheet(id, nullptr, &dm);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(child<QComboBox>(reopened, "DBComboBox1")->currentText(), "3A");
    // Opening the sheet applies the filter by itself; nobody touches the blank-kind box.
    EXPECT_EQ(listedCodes(reopened), codesOfGroup(3));
    EXPECT_EQ(child<QComboBox>(reopened, "DBLookupComboBox36")->currentText(), "Хронично заболяване");
    EXPECT_EQ(reopened->fieldValue("VISIT_TYPE").toString(), "2");  // showing it changed nothing

    // The received electronic referral writes the blank kind "3" and runs the handler by its name.
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    // Starts from group 4, so the group 2 expected at the end can come only from the steps that
    // follow.
    child<QComboBox>(w, "DBComboBox1")->setCurrentText("6");
    w->setFieldValue("DOC_TYPE", QStringLiteral("3"));
    // The handler is called by name at run time, so renaming it or making it non-invokable still
    // compiles. This check turns that into a clear failure.
    ASSERT_GE(w->metaObject()->indexOfMethod("DBComboBox1Change()"), 0);
    QMetaObject::invokeMethod(w, "DBComboBox1Change", Qt::DirectConnection);
    EXPECT_EQ(listedCodes(w), codesOfGroup(2));
}

TEST_F(ReceivedReferralTest, ASecondaryVisitTakesThePrimaryVisitsReferralData)
{
    const QDate today = QDate::currentDate();
    // An invalid variant stands for a field that must stay NULL. The number also decides whether a
    // referring doctor is expected.
    struct Expect {
        QVariant number, firstNumber, firstDate;
        QStringList messages;
    };
    struct Case {
        const char* what;
        std::function<void()> seed;
        Expect expect;
    };
    const QString tooOld = QStringLiteral("Първичния преглед е на повече от 30 дена!");
    const QString noEarlier = QStringLiteral("Липсват данни за предходен преглед! Вероятно това не е вторичен преглед!");
    // A primary visit gives its own number and date as the first visit: sheet 501 yields 501. An
    // earlier secondary visit passes on the first visit it recorded, 77 and 60 days ago, while the
    // referral number is still its own, 0000503. A sheet of another doctor gives only the referral
    // number and the referring doctor, leaving the first-visit fields empty.
    const Case cases[] = {
        {"the primary visit of this doctor",
         [&] { earlierSheet(today.addDays(-10), QStringLiteral("първичен"), opl, 501); },
         {QStringLiteral("0000501"), 501, today.addDays(-10), {}}},
        {"a primary visit 45 days ago",
         [&] { earlierSheet(today.addDays(-45), QVariant(), opl, 502); },
         {QStringLiteral("0000502"), 502, today.addDays(-45), {tooOld}}},
        {"only an earlier secondary visit: its own primary data, no 30-day warning",
         [&] { earlierSheet(today.addDays(-50), QStringLiteral("вторичен"), opl, 503, 77, today.addDays(-60)); },
         {QStringLiteral("0000503"), 77, today.addDays(-60), {}}},
        {"only another doctor's visit",
         [&] { earlierSheet(today.addDays(-5), QStringLiteral("първичен"), opl, 504, QVariant(), QVariant(), 9); },
         {QStringLiteral("0000504"), QVariant(), QVariant(), {}}},
        {"no earlier examination", [] {}, {QVariant(), QVariant(), QVariant(), {noEarlier}}},
    };
    // Doctor 9 signs the sheet in the case of another doctor's visit, while the other seeded
    // sheets belong to doctor 3.
    execute("INSERT INTO DOCTORS (PROFF_ID, USER_ID) VALUES (9, NULL)");
    for (const Case& c : cases) {
        // Every case sees just the sheet it seeds, otherwise the visit 10 days ago would also
        // answer the later cases.
        execute("DELETE FROM AMBULATLIST");
        c.seed();
        TMDIChild* w = newSheetWithDiagnosis();
        // Choosing the sub-kind starts the search for the earlier sheet, so the sheet and the
        // diagnosis have to be in place by now.
        child<QComboBox>(w, "DBComboBox2")->setCurrentText("вторичен");
        EXPECT_EQ(messages.texts(), c.expect.messages) << c.what;
        // The choice stands even when no earlier examination was found; the message informs and
        // does not refuse.
        EXPECT_EQ(w->fieldValue("AMB_OBS_SUB").toString(), "вторичен") << c.what;
        EXPECT_EQ(w->fieldValue("OPL_NUM"), c.expect.number) << c.what;
        EXPECT_EQ(w->fieldValue("OPL_DOC_ID"), c.expect.number.isNull() ? QVariant() : QVariant(opl)) << c.what;
        EXPECT_EQ(w->fieldValue("AMBLIST_FIRSTVISIT_NUM"), c.expect.firstNumber) << c.what;
        EXPECT_EQ(w->fieldValue("DATE_FIRST_VIS"), c.expect.firstDate) << c.what;
        // The picker cannot show an empty date, so it is compared only when there is one to copy.
        if (c.expect.firstDate.isValid()) {
            EXPECT_EQ(child<QDateEdit>(w, "DateTimePicker3")->date(), c.expect.firstDate.toDate()) << c.what;
        }
        if (!c.expect.messages.isEmpty() && c.expect.messages[0] == tooOld) {
            EXPECT_EQ(messages.records[0].caption, "Внимание!");
        }
        // The program wrote the referral number: the referring-doctor window does not open from it.
        EXPECT_EQ(w->findChild<QWidget*>("OPLName"), nullptr) << c.what;
        messages.records.clear();
        // The next case opens a fresh window, and the search above for the referring-doctor window
        // must not meet an old one.
        deleteTopLevelWindows<TMDIChild>();
    }
}

TEST_F(ReceivedReferralTest, EachExemptionSilencesTheThirtyDayWarning)
{
    // 45 days is past the limit of 30, so the same sheet would bring the warning if no exemption
    // applied.
    earlierSheet(QDate::currentDate().addDays(-45), QStringLiteral("първичен"), opl, 601);
    for (const char* flag : {"WORK_EKSPERT", "RECEPT_HOSPIT", "VSD", "DISP_OBS", "PROFILAKT_OBS"}) {
        TMDIChild* w = newSheetWithDiagnosis();
        // The mark goes in before the sub-kind, because the warning is decided at the moment of
        // that choice.
        w->setFieldValue(flag, 1);
        child<QComboBox>(w, "DBComboBox2")->setCurrentText("вторичен");
        EXPECT_TRUE(messages.texts().isEmpty()) << flag << messages.texts().join('|').toStdString();
        // The exemption silences only the message. The first-visit data is still copied.
        EXPECT_EQ(w->fieldValue("AMBLIST_FIRSTVISIT_NUM").toInt(), 601) << flag;
        messages.records.clear();
    }
    // A general practitioner is not warned either.
    CommonVar.IsSpecialist = false;
    TMDIChild* w = newSheetWithDiagnosis();
    child<QComboBox>(w, "DBComboBox2")->setCurrentText("вторичен");
    EXPECT_TRUE(messages.texts().isEmpty());
}

// Each box is tried twice, without a patient and then with a patient but no diagnosis. The patient
// is checked first, so with both missing only the patient's message appears.
TEST_F(ReceivedReferralTest, BothSubKindBoxesRefuseWithoutPatientOrDiagnosis)
{
    struct Case {
        const char* box;
        const char* column;
        bool patient;
        QString message;
    } cases[] = {
        {"DBComboBox2", "AMB_OBS_SUB", false, "Данните за пациента не са попълнени!!"},
        {"DBComboBox2", "AMB_OBS_SUB", true, "Данните за вида на заболяването не са попълнени!"},
        {"DBComboBox3", "DOM_OBS_SUB", false, "Данните за пациента не са попълнени!!"},
        {"DBComboBox3", "DOM_OBS_SUB", true, "Данните за вида на заболяването не са попълнени!"},
    };
    for (const Case& c : cases) {
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        if (c.patient) typeInto(child<QLineEdit>(w, "Edit1"), kEgn);
        // Loading the patient may report something of its own; the refusal has to be counted
        // alone.
        messages.records.clear();
        auto* box = child<QComboBox>(w, c.box);
        box->setCurrentText("вторичен");
        // Exactly one message: putting the box back to empty is a change as well and must not ask
        // a second time.
        EXPECT_EQ(messages.texts(), QStringList{c.message}) << c.box << c.patient;
        EXPECT_EQ(messages.records.at(0).caption, "Внимание");
        EXPECT_TRUE(w->fieldValue(c.column).isNull()) << c.box;
        // Both the box and the field have to be empty, or the window would show a choice that the
        // record does not hold.
        EXPECT_EQ(box->currentText(), "") << c.box;
    }
    // With both, the home box takes its choice and asks nothing.
    TMDIChild* w = newSheetWithDiagnosis();
    child<QComboBox>(w, "DBComboBox3")->setCurrentText("вторичен");
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(w->fieldValue("DOM_OBS_SUB").toString(), "вторичен");
}

TEST_F(ReceivedReferralTest, TheWaitingListCarriesAnEntryIntoTheSheetAndDeletesIt)
{
    // No personal number on purpose: the entry of this patient tests what happens when there is
    // nothing to type into the number field.
    execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME) VALUES (41, NULL, 'МАРИЯ', 'ДИМОВА')");
    const QDate referralDate(2026, 3, 2);
    const QString columns = QStringLiteral(
        "RESERV_ID, PATIENT_ID, RESDATE, OBSERVED, OPL_NUM, OPLAMBLIST, COD_SPEC, NAET, ZAMESTVASH, ZAM_UIN, DOC_TYPE, "
        "VISIT_TYPE, NAPOPLDATA, OPL_DOC_ID");
    const int withAll = execute("INSERT INTO RESERVT (" + columns +
                                    ") VALUES (0, 40, ?, 0, '0001234', 88, '05', 1, NULL, '1800000022', '3A', '2', ?, ?) "
                                    "RETURNING RESERV_ID",
                                {QDate(2026, 3, 1), referralDate, opl})
                            .toInt();
    // Almost everything is NULL, and OBSERVED is 1 where the other entry has 0, so the list is
    // expected to show both.
    const int bare = execute("INSERT INTO RESERVT (" + columns +
                                 ") VALUES (0, 41, ?, 1, NULL, NULL, NULL, NULL, NULL, NULL, '6', '61', NULL, NULL) "
                                 "RETURNING RESERV_ID",
                             {QDate(2026, 3, 3)})
                         .toInt();

    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    auto* label = child<TClickLabel>(w, "VisitLabel");
    EXPECT_EQ(label->text(), "Очакващи за преглед >>");
    emit label->clicked();
    // The list is a child of the examination window under this name, which is also how the test
    // counts the open ones.
    auto* list = w->findChild<TOrderPathForm*>("PathOrder");
    ASSERT_NE(list, nullptr);
    emit label->clicked();  // a second click opens no second list
    EXPECT_EQ(w->findChildren<TOrderPathForm*>().size(), 1);
    // Row 0 is the full entry and row 1 the bare one; the double clicks and the removal below rely
    // on that order.
    ASSERT_EQ(list->DBGrid1->rowCount(), 2);
    EXPECT_EQ(list->DBGrid1->item(0, 1)->text(), "ИВАН");
    EXPECT_EQ(list->DBGrid1->item(1, 2)->text(), "ДИМОВА");

    // The entry with everything: the patient found by his number, the referral copied, the picker on its date.
    list->DBGrid1DblClick(0);
    EXPECT_EQ(child<QLineEdit>(w, "Edit1")->text(), kEgn);
    EXPECT_EQ(w->fieldValue("PATIENT_ID").toInt(), 40);
    EXPECT_EQ(w->fieldValue("OPL_NUM").toString(), "0001234");
    EXPECT_EQ(w->fieldValue("OPLAMBLIST").toInt(), 88);
    EXPECT_EQ(w->fieldValue("NAET").toInt(), 1);
    EXPECT_EQ(w->fieldValue("ZAM_UIN").toString(), "1800000022");
    EXPECT_EQ(w->fieldValue("DOC_TYPE").toString(), "3A");
    EXPECT_EQ(w->fieldValue("OPL_DOC_ID").toInt(), opl);
    EXPECT_EQ(w->fieldValue("NAPOPLDATA").toDate(), referralDate);
    EXPECT_EQ(child<QDateEdit>(w, "DateTimePicker4")->date(), referralDate);
    // The kind "2" shows its name only if the box lists it, so the copied blank kind "3A" must
    // have filtered the box as well.
    EXPECT_EQ(child<QComboBox>(w, "DBLookupComboBox36")->currentText(), "Хронично заболяване");

    // No personal number, no referral date: the field and the picker stay, the empty values are copied.
    list->DBGrid1DblClick(1);
    // The number of the first patient stays because the second entry has none to put in its place.
    EXPECT_EQ(child<QLineEdit>(w, "Edit1")->text(), kEgn);
    // The picker keeps the old date while the field under it is NULL, so the field and not the
    // picker tells whether there is a referral date.
    EXPECT_EQ(child<QDateEdit>(w, "DateTimePicker4")->date(), referralDate);
    EXPECT_TRUE(w->fieldValue("OPL_NUM").isNull());
    EXPECT_TRUE(w->fieldValue("NAPOPLDATA").isNull());
    EXPECT_EQ(w->fieldValue("VISIT_TYPE").toString(), "61");

    // "Премахни": gone for another workstation at once, and from the list; the other entry stays.
    list->DBGrid1->setCurrentCell(0, 1);
    // The button acts on the current row, set just before to the full entry.
    list->BitBtn1->click();
    EXPECT_EQ(peek("SELECT COUNT(*) FROM RESERVT WHERE RESERV_ID = ?", {withAll}).toInt(), 0);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM RESERVT WHERE RESERV_ID = ?", {bare}).toInt(), 1);
    ASSERT_EQ(list->DBGrid1->rowCount(), 1);
    // The remaining entry moves up to row 0.
    EXPECT_EQ(list->DBGrid1->item(0, 1)->text(), "МАРИЯ");

    // Closed, the list can be opened again.
    list->close();
    // Qt carries out a deferred delete only when the event loop gets to it, and no loop runs here.
    // Flushing it by hand removes the closed list, so the lookup after the next click finds a new
    // one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    emit label->clicked();
    EXPECT_NE(w->findChild<TOrderPathForm*>("PathOrder"), nullptr);
}

TEST_F(ReceivedReferralTest, ThePageWindowKeepsItsMarginsAndAnExaminationsCloseHidesIt)
{
    auto& r = FormRegistry::instance();
    // The factory has to be registered before createRow, and the page is then fetched by the same
    // name.
    r.registerFactory(QStringLiteral("WebSprav"), [] { return new TWebSprav; });
    r.createRow(72);
    auto* page = r.get<TWebSprav>(QStringLiteral("WebSprav"));
    ASSERT_NE(page, nullptr);
    page->show();
    page->resize(500, 400);
    // A window of 500 by 400 leaves 40 pixels across and 36 down for the margins: 460 by 364.
    EXPECT_EQ(page->WebBrowser1->size(), QSize(460, 364));
    EXPECT_TRUE(page->windowTitle().isEmpty());
    // Hidden again, so that the help button alone can make it visible later.
    page->hide();

    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    // The "?" beside the clinical pathway, as the doctor presses it.
    auto* help = w->findChild<QPushButton*>("BitBtn69");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text(), "?");
    EXPECT_EQ(help->toolTip(), "Помощна информация за клиничните пътеки");
    help->click();  // no clinical-pathway page in this practice: nothing shows
    EXPECT_FALSE(page->isVisible());
    // Written between two clicks on the same window: the button looks for the page at each press,
    // so a practice can add it without reopening the sheet.
    writeFile(QDir(Folders::dataDir()).filePath("ClinicPath.htm"), "<html><head><meta charset=\"utf-8\"></head><body><p>Пътеки</p></body></html>");
    help->click();
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(page->WebBrowser1->toPlainText().contains(QStringLiteral("Пътеки")));
    w->close();
    // The page belongs to the registry and not to the sheet, so closing the sheet only hides it
    // and the pointer can still be read.
    EXPECT_FALSE(page->isVisible());
}
