// The patient summary: which sheets, registrations and referrals of the patient fall into its sections for last
// and this year, how each line reads, the texts of empty sections, the trees' two states and the fading that a
// click stops.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include "examination/ExamFixture.h"
#include "examination/InformationForm.h"
#include "examination/PatientSummary.h"
#include "platform/db/Database.h"
#include "shell/CommonVar.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Fixture for the tests below. Patient 40 is the one read; patient 41 gets rows that would qualify
// too, so a query that forgets the patient filter shows up. The rows sit on and just beyond the
// edges of 01.01.2025 to 31.12.2026, and most rows are there to be left out for exactly one
// reason, so changing a single value here can empty an expectation of its meaning.
class PatientSummaryTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        seedPracticeWithPatient(QStringLiteral("8512151234"));
        // The seeded dates are literals, so the year is pinned instead of following the clock. The
        // form tests expect the matching range on their labels, and the direct reads pass 2026
        // themselves.
        CommonVar.CurrentYear = 2026;
        execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, PAT_ACTIV) VALUES (41, '8601011234', 'МАРИЯ', 1)");
        // These three have a name. Diagnosis 11, which the rows below also use, is not inserted
        // here; the test reads it back as J06.9.
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (20, 'I10', 'Хипертония', 'Д')");
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (21, 'E11', 'Диабет', 'Д')");
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (22, 'J44', 'ХОББ', 'Д')");
        // Two specialist codes with names, because the sections differ: the dispensary examination
        // prints the codes 05 and 08, the other examination and the specialist list print the
        // names.
        execute("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (1, '05', 'Кардиология')");
        execute("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (2, '08', 'Неврология')");
        // Registrations: open with a name, closed, open without a name, another patient's.
        execute("INSERT INTO DISP_PATIENTS (DISP_ID, PATH_ID, MKB_ID, BEGDATE) VALUES (0, 40, 20, '2020-01-01')");
        // The end date keeps E11 out of the registered diagnoses, although the same E11 still
        // shows among the diagnoses of sheet 101.
        execute("INSERT INTO DISP_PATIENTS (DISP_ID, PATH_ID, MKB_ID, BEGDATE, ENDDATE) VALUES (0, 40, 21, '2020-01-01', '2025-01-01')");
        execute("INSERT INTO DISP_PATIENTS (DISP_ID, PATH_ID, MKB_ID, BEGDATE) VALUES (0, 40, 11, '2021-01-01')");
        execute("INSERT INTO DISP_PATIENTS (DISP_ID, PATH_ID, MKB_ID, BEGDATE) VALUES (0, 41, 22, '2021-01-01')");
        // Lab-test referrals: linked in the period (types 4 and 6), not linked, linked before the period, linked
        // without tests, and another patient's.
        referral(1, 40, "2025-02-01", "4", 20, "ПКК");
        // A referral without a diagnosis: its line has to drop the whole diagnosis part and read
        // "05.05.2026 - Глюкоза". Type 6 has no text either, so nothing follows the tests.
        referral(2, 40, "2026-05-05", "6", QVariant(), "Глюкоза");
        // No sheet names referral 3 in any slot, so its date inside the period is not enough to
        // list it.
        referral(3, 40, "2026-05-06", "8", 21, "Креатинин");
        referral(4, 40, "2024-12-31", "1", 20, "Урина");
        referral(5, 40, "2026-06-01", "1", 20, QVariant());
        referral(6, 41, "2026-07-01", "12", 20, "ПКК");
        // Sheets: the period's first day (dispensary), the day before it, its last day (prophylactic), an other
        // examination, one with an empty dispensary mark, the day after the period, and another patient's.
        sheet(101, 40, "2025-01-01", 1, 1, 0, 20, {21, QVariant(), 22, QVariant()}, {"05", "08", "", ""}, "ЕКГ норма", 1);
        // Carries a dispensary mark, a specialist and a link to referral 4, so a period starting
        // one day early would change three sections at once.
        sheet(102, 40, "2024-12-31", 2, 1, 0, 20, {}, {"05", "", "", ""}, {}, 4);
        // Holds no specialist, which is why 31.12.2026 is missing from the expected specialist
        // list.
        sheet(103, 40, "2026-12-31", 3, 0, 1, 11, {}, {}, {}, 0);
        // Links referral 2 through the sixth slot, so a read that looks only at the first slot
        // loses it. The specialists stand in slots 1 and 3, and the gap between them must leave no
        // empty entry.
        sheet(104, 40, "2026-03-10", 4, 0, 0, 11, {}, {"05", "", "08", ""}, {}, 2, 6);
        // The dispensary mark is NULL, not 0. That keeps the sheet out of all three examination
        // sections, yet its specialist 08 still counts.
        sheet(105, 40, "2026-04-01", 5, QVariant(), 0, 11, {}, {"08", "", "", ""}, "без оплаквания", 0);
        // Both marks are set, so an end date one day too late would add a row to the dispensary
        // and to the prophylactic section.
        sheet(106, 40, "2027-01-01", 6, 1, 1, 20, {}, {"05", "", "", ""}, {}, 0);
        sheet(107, 41, "2026-02-02", 7, 0, 1, 20, {}, {"05", "", "", ""}, {}, 6);
        // Referral 5 is linked from the third slot of a sheet inside the period, so the only
        // reason left for its absence is that it has no tests.
        execute("UPDATE AMBULATLIST SET OBS_MED_NAP3_ID = 5 WHERE AMBULLIST_ID = 103");
    }
    // Windows still open are removed before the base fixture is taken down, since each form was
    // handed a pointer to the fixture's database.
    void TearDown() override
    {
        deleteTopLevelWindows<TInformationForm>();
        ExamWindowTestBase::TearDown();
    }
    // Takes the date as ISO text. A default QVariant for the diagnosis or the tests is stored as
    // NULL, which is how referrals 2 and 5 get their missing parts.
    void referral(int id, int patient, const char* date, const char* type, const QVariant& mkb, const QVariant& tests)
    {
        execute("INSERT INTO MEDNAPRAVL (NAP_ID, PATIENT_ID, NAP_DATE, DOC_TYPE, MKB_ID, OBSERV_NAME) VALUES (?, ?, ?, ?, ?, ?)",
                {id, patient, QDate::fromString(QLatin1String(date), Qt::ISODate), QLatin1String(type), mkb, tests});
    }
    // A sheet; labLink names the referral in the first test slot (or the slot given).
    void sheet(int id, int patient, const char* date, int number, const QVariant& disp, const QVariant& prof, int lead,
               QVariantList attend, QStringList simp, const QVariant& descr, int labLink, int slot = 1, int extra = 0)
    {
        // Pads with invalid variants, so the four reads by index below stay in range and unused
        // diagnosis slots are bound as NULL. A gap is given the same way: {21, QVariant(), 22}
        // fills slots 1 and 3.
        attend.resize(4);
        while (simp.size() < 4) simp << QString();
        QVariantList simpValues;
        // An empty text becomes NULL, so an unused specialist slot is stored as having no value
        // and not as an empty code.
        for (const QString& s : simp) simpValues << (s.isEmpty() ? QVariant() : QVariant(s));
        execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, AMBULATLIST_NUM, DISP_OBS, PROFILAKT_OBS, "
                "LEAD_MKB, ATTEND_MKB_1, ATTEND_MKB_2, ATTEND_MKB_3, ATTEND_MKB_4, SIMP_NUM_1, SIMP_NUM_2, SIMP_NUM_3, "
                "SIMP_NUM_4, OBSERV_DESCR) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {id, patient, QDate::fromString(QLatin1String(date), Qt::ISODate), number, disp, prof, lead, attend[0],
                 attend[1], attend[2], attend[3], simpValues[0], simpValues[1], simpValues[2], simpValues[3], descr});
        // Zero means no link. The slot number is part of a column name, which cannot be bound as a
        // parameter, so it is put into the statement text while both ids stay bound.
        if (labLink)
            execute(QStringLiteral("UPDATE AMBULATLIST SET OBS_MED_NAP%1_ID = ? WHERE AMBULLIST_ID = ?").arg(slot).toUtf8().constData(),
                    {labLink, id});
        if (extra) execute("UPDATE AMBULATLIST SET OBS_MED_NAP1_ID = ? WHERE AMBULLIST_ID = ?", {extra, id});
    }
};

TEST(PatientSummaryTypes, OnlyTheListedReferralTypesGetAText)
{
    // " 7" shows that blanks around the type are ignored. Types outside the list, an empty one and
    // a letter give an empty text, which can be appended to a line without a check.
    const std::pair<const char*, const char*> cases[] = {
        {"1", " / Остро заболяване /"}, {"4", " / Диспансерно наблюдение /"}, {" 7", " / Профилактика над 18 г. /"},
        {"12", " / Избор на друг специалист Детско здравеоп. /"}, {"6", ""}, {"8", ""}, {"13", ""}, {"", ""}, {"A", ""},
    };
    for (const auto& [type, text] : cases)
        EXPECT_EQ(PatientSummary::referralTypeText(QString::fromUtf8(type)), QString::fromUtf8(text)) << type;
}

TEST_F(PatientSummaryTest, EachSectionTakesThePeriodsRowsOfItsKind)
{
    // The year given is the last one of the period: 2026 reads from 01.01.2025 to 31.12.2026. The
    // key is passed as text, as the form holds it.
    const PatientSummaryData d = PatientSummary::read(dm.SanvoroDB, QStringLiteral("40"), 2026);
    EXPECT_EQ(d.dispensaryDiagnoses, QStringList{"I10 - Хипертония"});
    // Each referral is followed by an empty entry, so two referrals make four strings. Of the six
    // seeded, 3 has no link, 4 is linked only from 2024, 5 has no tests and 6 belongs to patient
    // 41.
    EXPECT_EQ(d.labReferrals, (QStringList{"01.02.2025 - МКБ I10 -   ПКК / Диспансерно наблюдение /", "",
                                           "05.05.2026 - Глюкоза", ""}));
    // ASSERT and not EXPECT, because the next lines index the first element.
    ASSERT_EQ(d.dispensaryExams.size(), 1u);
    EXPECT_EQ(d.dispensaryExams[0].text, "Дата: 01.01.2025 / Ал. N: 1");
    // The lead diagnosis comes first, then the filled slots in order: 20, 21 and 22 give I10, E11,
    // J44, and the empty second slot leaves no trace.
    EXPECT_EQ(d.dispensaryExams[0].children,
              (QStringList{"Диагнози: I10, E11, J44", "СИМП: 05; 08", "Данни от поле изследвания: ЕКГ норма"}));
    EXPECT_EQ(d.prophylacticExams, QStringList{"Дата: 31.12.2026 / Ал. N: 3"});
    // The sheet with an empty dispensary mark is no other examination either.
    ASSERT_EQ(d.otherExams.size(), 1u);
    EXPECT_EQ(d.otherExams[0].text, "Дата: 10.03.2026 / Ал. N: 4");
    // Sheet 104 has no examination text, yet the third line stays with nothing after its colon, so
    // an examination has three children in either case.
    EXPECT_EQ(d.otherExams[0].children,
              (QStringList{"Диагнози: J06.9", "СИМП: Кардиология; Неврология", "Данни от поле изследвания: "}));
    // Every sheet of the period that sent to a specialist, whatever its kind.
    EXPECT_EQ(d.specialistReferrals, "01.01.2025  -  Кардиология,Неврология,\n10.03.2026  -  Кардиология,Неврология,\n"
                                     "01.04.2026  -  Неврология,");
}

TEST_F(PatientSummaryTest, AKeyThatIsNoPatientsReadsNothing)
{
    // The key must be a whole number. "40 OR 1=1" starts with a valid patient's key, so reading
    // just the leading digits, or pasting the text into the statement, would return rows.
    for (const char* key : {"", "abc", "0", "40 OR 1=1", "999"}) {
        const PatientSummaryData d = PatientSummary::read(dm.SanvoroDB, QString::fromUtf8(key), 2026);
        EXPECT_TRUE(d.dispensaryDiagnoses.isEmpty() && d.labReferrals.isEmpty() && d.dispensaryExams.empty() &&
                    d.prophylacticExams.isEmpty() && d.otherExams.empty() && d.specialistReferrals.isEmpty())
            << key;
    }
}

TEST_F(PatientSummaryTest, EmptySectionsSayWhatIsMissing)
{
    execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, PAT_ACTIV) VALUES (42, '8701011234', 'ПЕТЪР', 1)");
    TInformationForm f(nullptr, &dm.SanvoroDB);
    // The caller sets the key first; CalcForm then reads the database and fills all the tabs.
    f.PatientKeyText = QStringLiteral("42");
    f.CalcForm();
    EXPECT_EQ(f.Memo1->toPlainText(), "Пациента не е диспансеризиран");
    EXPECT_EQ(f.Memo3->toPlainText(), "През текущата година няма правени изследвания!");
    EXPECT_EQ(f.Memo2->toPlainText(), "Липсва профилактичен преглед!");
    EXPECT_EQ(f.Memo2->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_EQ(f.Memo4->toPlainText(), "");
    for (QTreeWidget* t : {f.TreeView1, f.TreeView2}) {
        // An empty tree section keeps its titled root without children. A failed read leaves no
        // root at all, as the next test shows.
        ASSERT_EQ(t->topLevelItemCount(), 1);
        EXPECT_EQ(t->topLevelItem(0)->childCount(), 0);
    }
    EXPECT_EQ(f.TreeView1->topLevelItem(0)->text(0), "Диспансерни прегледи");
    EXPECT_EQ(f.TreeView2->topLevelItem(0)->text(0), "Консултативни прегледи");
    for (int tab = 1; tab <= 5; ++tab) {
        EXPECT_EQ(child<QLabel>(&f, QStringLiteral("FromLabel%1").arg(tab).toUtf8().constData())->text(), "01.01.2025");
        EXPECT_EQ(child<QLabel>(&f, QStringLiteral("ToLabel%1").arg(tab).toUtf8().constData())->text(), "31.12.2026");
    }

    // Refilled for another patient, nothing of the first one stays and the prophylactic line turns black.
    f.PatientKeyText = QStringLiteral("40");
    // The same form is filled a second time, so CalcForm has to reset what the first fill left:
    // the red colour, the missing-data texts and the old roots. A tree that was only appended to
    // would now count two.
    f.CalcForm();
    EXPECT_EQ(f.Memo2->toPlainText(), "Дата: 31.12.2026 / Ал. N: 3");
    EXPECT_EQ(f.Memo2->palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(f.Memo1->toPlainText(), "I10 - Хипертония");
    EXPECT_EQ(f.TreeView1->topLevelItemCount(), 1);
}

TEST_F(PatientSummaryTest, AFailedReadLeavesNothingOfTheLastPatientAndClaimsNoAbsence)
{
    db::Database offline;  // never connected: every read fails
    TInformationForm f(nullptr, &dm.SanvoroDB);
    f.PatientKeyText = QStringLiteral("40");
    f.CalcForm();
    // Proves that the form was filled before the connection is swapped; without it the empty memos
    // below would show nothing.
    ASSERT_EQ(f.Memo1->toPlainText(), "I10 - Хипертония");
    f.setDatabase(&offline);
    f.CalcForm();
    // One message for the whole refill, although several sections are read.
    EXPECT_EQ(messages.texts(), QStringList{"Няма връзка с базата данни"});
    // Empty, not "Пациента не е диспансеризиран" and the like: after a failed read the form cannot
    // know that something is missing.
    for (QPlainTextEdit* m : {f.Memo1, f.Memo2, f.Memo3, f.Memo4}) EXPECT_EQ(m->toPlainText(), "") << m->objectName().toStdString();
    EXPECT_EQ(f.TreeView1->topLevelItemCount(), 0);
    EXPECT_EQ(f.TreeView2->topLevelItemCount(), 0);
}

TEST_F(PatientSummaryTest, TheTreesOpenFullyOrOnlyToTheExaminations)
{
    for (bool expandAll : {false, true}) {
        // Set before the form is built and filled, so both passes start from a fresh window.
        CommonVar.ExpandTreesOn = expandAll;
        TInformationForm f(nullptr, &dm.SanvoroDB);
        f.PatientKeyText = QStringLiteral("40");
        f.CalcForm();
        for (QTreeWidget* t : {f.TreeView1, f.TreeView2}) {
            QTreeWidgetItem* root = t->topLevelItem(0);
            // One examination per tree, sheet 101 in the first and 104 in the second. The ASSERT
            // also guards the child(0) calls below.
            ASSERT_EQ(root->childCount(), 1) << t->objectName().toStdString();
            EXPECT_TRUE(root->isExpanded());
            EXPECT_EQ(root->child(0)->isExpanded(), expandAll) << t->objectName().toStdString();
            EXPECT_EQ(root->child(0)->childCount(), 3);
        }
    }
}

TEST_F(PatientSummaryTest, TheSummaryFadesToItsCloseUnlessClicked)
{
    TInformationForm f(nullptr, &dm.SanvoroDB);
    EXPECT_EQ(f.FadeLevel, 200);
    // The level counts in 255ths: 200 / 255 is about 0.78. The tolerance absorbs rounding of the
    // opacity, while the exact level is checked on its own.
    EXPECT_NEAR(f.windowOpacity(), 200 / 255.0, 0.01);
    EXPECT_FALSE(f.Timer1->isActive());  // off until the caller starts it
    EXPECT_EQ(f.Timer1->interval(), 100);

    // Leaves another page open so that showing the window has to bring it back to the first one.
    f.PageControl1->setCurrentIndex(3);
    f.show();
    EXPECT_EQ(f.PageControl1->currentIndex(), 0);
    // The ticks below are called directly, so the test does not wait for them. The timer is
    // started only to see that closing stops it.
    f.Timer1->start();
    // 200 down by 2 a tick: 85 ticks leave 30, still shown; the 86th goes below 30 and closes (8.6 s).
    for (int i = 0; i < 85; ++i) f.fadeTick();
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.FadeLevel, 30);
    EXPECT_NEAR(f.windowOpacity(), 30 / 255.0, 0.01);
    f.fadeTick();
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(f.Timer1->isActive());

    // A press into a memo, a tree or the window itself holds it at full opacity.
    for (QWidget* target : std::initializer_list<QWidget*>{f.Memo3->viewport(), f.TreeView2->viewport(), &f}) {
        f.show();
        // A half-faded level, so the return to 200 after the press can be seen.
        f.FadeLevel = 100;
        f.Timer1->start();
        // Qt delivers the mouse events of a memo or a tree to its viewport, so a handler on the
        // window alone would miss these presses.
        press(target, Qt::LeftButton);
        EXPECT_FALSE(f.Timer1->isActive()) << target->objectName().toStdString();
        EXPECT_EQ(f.FadeLevel, 200);
        EXPECT_NEAR(f.windowOpacity(), 200 / 255.0, 0.01);
    }
    f.BitBtn1->click();
    EXPECT_FALSE(f.isVisible());
}

}  // namespace
