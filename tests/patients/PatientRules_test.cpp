// The personal-number rules shared by the patient card, the import and the examination window, and the
// PATIENT table of a fresh main database.
#include "patients/PatientRules.h"

#include <gtest/gtest.h>

#include <QSet>
#include <functional>

#include "fixtures/MainDatabaseTest.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"

using namespace quorvel;
using namespace quorvel::patients;

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

TEST(PatientRules, AnalyseEgnReadsCheckDigitBirthDateAndSex)
{
    // Numbers with a right check digit unless the row says otherwise; "" as date means no date.
    const struct {
        const char* egn;
        bool checkDigitOk;
        const char* birth;  // dd.MM.yyyy
        const char* sex;
    } cases[] = {
        {"7504151238", true, "15.04.1975", "Ж"},  // ninth digit 3
        {"7504151243", true, "15.04.1975", "М"},  // ninth digit 4
        {"7504151201", true, "15.04.1975", "М"},  // ninth digit 0
        {"7504151239", false, "15.04.1975", "Ж"},  // wrong check digit: the other facts still hold
        {"7504151080", true, "15.04.1975", "М"},  // weighted sum leaves 10: check digit 0
        {"7504151081", false, "15.04.1975", "М"},
        // forty added to the month: the 2000s
        {"0544101233", true, "10.04.2005", "Ж"},
        {"0552101247", true, "10.12.2005", "М"},
        {"0550101248", true, "10.10.2005", "М"},
        // months that carry no month
        {"0500101236", true, "", "Ж"},  // 0
        {"0540101235", true, "", "Ж"},  // 40
        {"0513101242", true, "", "М"},  // 13
        {"0520101230", true, "", "Ж"},  // 20
        {"0525101233", true, "", "Ж"},  // 25: months 13 to 39 name no month
        {"0533101247", true, "", "М"},  // 33
        {"0553101236", true, "", "Ж"},  // 53
        {"0561101240", true, "", "М"},  // 61
        // days
        {"7501311230", true, "31.01.1975", "Ж"},
        {"9912311230", true, "31.12.1999", "Ж"},
        {"7504001243", true, "", "М"},  // day 0
        {"7504311233", true, "", "Ж"},  // 31 April
        {"9912321243", true, "", "М"},  // day 32
        // 29 February in each century
        {"0402291234", true, "29.02.1904", "Ж"},
        {"0002291230", true, "", "Ж"},  // 1900 is no leap year
        {"0042291244", true, "29.02.2000", "М"},
        {"0342291245", true, "", "М"},  // 2003
    };
    for (const auto& c : cases) {
        const EgnFacts f = analyseEgn(QString::fromLatin1(c.egn));
        SCOPED_TRACE(c.egn);
        EXPECT_TRUE(f.wellFormed);
        EXPECT_EQ(f.checkDigitOk, c.checkDigitOk);
        EXPECT_EQ(f.birthDate, *c.birth ? QDate::fromString(QString::fromLatin1(c.birth), "dd.MM.yyyy") : QDate());
        EXPECT_EQ(f.sex, q(c.sex));
        EXPECT_EQ(birthDateFromEgn(QString::fromLatin1(c.egn)), f.birthDate);
        EXPECT_EQ(sexFromEgn(QString::fromLatin1(c.egn)), f.sex);
    }
}

TEST(PatientRules, WhyANumberGivesNoRealBirthDate)
{
    const QDate today(2049, 1, 1);
    const QString lead = q("ЕГН не съдържа действителна дата на раждане: ");
    const struct {
        const char* egn;
        const char* problem;  // after the lead; null: none
    } cases[] = {
        {"7504151243", nullptr},
        {"4941011246", nullptr},  // born on the day itself
        {"4941021243", "02.01.2049 е след днешната дата."},
        {"7513041249", "месец 13 не съществува."},
        {"0500100040", "месец 00 не съществува."},
        {"0553101236", "месец 53 не съществува."},
        {"7504311249", "датата 31.04.1975 не съществува."},
        {"8602291241", "датата 29.02.1986 не съществува."},
        {"0542301233", "датата 30.02.2005 не съществува."},
        {"0522301233", "месец 22 не съществува."},
        {"7504001243", "датата 00.04.1975 не съществува."},
        // not a number of ten digits: its own checks speak for it
        {"751304124", nullptr},
        {"75130412490", nullptr},
        {"75a3041249", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(egnBirthDateProblem(q(c.egn), today), c.problem ? lead + q(c.problem) : QString()) << c.egn;
}

TEST(PatientRules, TextThatIsNotTenAsciiDigitsSaysNothing)
{
    const QString notNumbers[] = {
        QString(),
        q("750415123"),                // nine digits
        q("75041512380"),              // eleven
        q(" 7504151238"),              // leading blank
        q("7504151 38"),               // blank inside
        q("75041512З8"),               // Cyrillic З for 3
        q("٧٥٠٤١٥١٢٣٨"),               // Arabic-Indic digits
        q("７５０４１５１２３８"),     // full-width digits
    };
    for (const QString& egn : notNumbers) {
        SCOPED_TRACE(egn.toStdString());
        const EgnFacts f = analyseEgn(egn);
        EXPECT_FALSE(f.wellFormed);
        EXPECT_FALSE(f.checkDigitOk);
        EXPECT_FALSE(f.birthDate.isValid());
        EXPECT_TRUE(f.sex.isEmpty());
    }
}

TEST(PatientRules, SingleRulesReadOnlyTheDigitsTheyNeed)
{
    // The card checks the sex while the number is still being typed; the birth date needs six digits.
    EXPECT_EQ(sexFromEgn(q("750415123")), q("Ж"));
    EXPECT_EQ(sexFromEgn(q("750415124x")), q("М"));
    EXPECT_EQ(sexFromEgn(q("75041512")), QString());
    EXPECT_EQ(sexFromEgn(q("75041512x0")), QString());
    EXPECT_EQ(sexFromEgn(q("75041512٣0")), QString());  // a non-ASCII digit is no digit
    EXPECT_EQ(birthDateFromEgn(q("750415")), QDate(1975, 4, 15));
    EXPECT_EQ(birthDateFromEgn(q("75041")), QDate());
    EXPECT_EQ(birthDateFromEgn(q("7504x5123")), QDate());
}

TEST(PatientRules, ForeignerNumbersSkipCheckDigitAndSexTests)
{
    const struct {
        const char* egn;
        const char* sex;
        bool foreigner;
        bool checkAccepted;
        bool sexAccepted;
    } cases[] = {
        {"7504151243", "М", false, true, true},
        {"7504151243", "м", false, true, true},   // lower case as the card's field may hold
        {"7504151238", "Ж", false, true, true},
        {"7504151238", "ж", false, true, true},
        {"7504151243", "Ж", false, true, false},
        {"7504151243", "", false, true, false},   // a number with a sex needs a sex
        {"7504151243", "M", false, true, false},  // Latin M is no Cyrillic М
        {"7504151239", "Ж", false, false, true},
        {"7504151239", "М", true, true, true},    // ЕНЧ: neither test applies
        {"1234567890", "", true, true, true},
        {"75041512", "Ж", false, false, true},    // incomplete: no sex to compare yet, check digit fails
        {"", "", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.egn) + " " + c.sex + (c.foreigner ? " ЕНЧ" : ""));
        EXPECT_EQ(egnCheckDigitAccepted(QString::fromLatin1(c.egn), c.foreigner), c.checkAccepted);
        EXPECT_EQ(egnSexAccepted(QString::fromLatin1(c.egn), q(c.sex), c.foreigner), c.sexAccepted);
    }
}

// ---------------------------------------------------------------------------------------------------------
// The table

namespace {

struct TextColumn {
    const char* name;
    int width;
};

// Every text column with the width the program relies on.
const TextColumn kTextColumns[] = {
    {"EGN", 10}, {"NAME", 20}, {"SECOND_NAME", 20}, {"FAMILI_NAME", 20}, {"SEX", 1}, {"TOWN", 20},
    {"STREET", 30}, {"STREET_NUM", 7}, {"HOUSE_COMPLEX", 20}, {"BLOK", 7}, {"ENTRANCE", 2}, {"OBSHTINA", 20},
    {"OBLAST", 20}, {"TOWN_CODE", 5}, {"PAT_POSTE_CODE", 10}, {"PAT_P_BOX", 10}, {"PHONE", 20}, {"EMAIL", 80},
    {"AMB_CARTA", 10}, {"COMMONDATA", 500}, {"REGISTRATION_TYPE", 1}, {"LOC_RZOK", 2}, {"HELT_REGION", 2},
    {"RP_BOOK_NUM", 7}, {"KNMKB", 70}, {"HELT_BOOK", 10}, {"HELTH_BOOK_NUM", 20}, {"IDENT_NUM", 20},
    {"COUNTRY_NUM", 2}, {"SOCIAL_NUMBER", 20}, {"PERS_IDNUMBER", 20}, {"EUROP_HEALTHCARD", 20},
    {"UDOST_DOCUMENT", 6}, {"NOM_UDOST_DOC", 10}, {"OSIG_INST_CODE", 60}, {"OSIG_INST_NAME", 200},
    {"PARENT_EGN", 10}, {"PARENT_NAME", 30}, {"PARENT_SECOND_NAME", 30}, {"PARENT_FAMILY_NAME", 30},
    {"PARENT_SEX", 1}, {"PARENT_COUNTRY", 2}, {"PARENT_SOC_INSURANCE", 20}, {"PARENT_CODE_INSURANCE", 20},
    {"PARENT_NAME_INSURANCE", 200}, {"WOM_UNREG_REASON", 100}, {"WOMREG_MKB", 8}, {"WOMREG_GESTAC", 8},
    {"WOMREG_NAP_NUM", 8}, {"CH_UNREG_REASON", 100}, {"CHREG_MKB", 8}, {"CHREG_NAP_NUM", 8},
    {"PROFILAK_UNREG_REASON", 100}, {"PROFILAK_REG_MKB", 8},
};

const char* const kDateColumns[] = {
    "BORN_DATE", "REG_DATE", "END_REG_DATE", "OSCHECK_DATE", "KNDATA", "UDOST_DATEIZD", "UDOST_VALIDFROM",
    "UDOST_VALIDTO", "PARENT_BORNDATE", "WOMREG_DATE", "WOM_UNREG_DATE", "WOMREG_NAP_DATE", "CH_REG_DATE",
    "CH_UNREG_DATE", "CHREG_NAP_DATE", "PROFILAK_REG_DATE", "PROFILAK_UNREG_DATE",
};

// Integer columns besides the key and the immunisation flags, with the largest value a writer stores.
const struct {
    const char* name;
    int value;
} kIntColumns[] = {
    {"EGN_ENCH", 1}, {"NO_EGN", 1}, {"FLOOR", 99}, {"APARTMENT", 9999}, {"MARRIED_STATUS", 4},
    {"NATIONALITY", 4}, {"PAT_ACTIV", 3}, {"CHOISE_TYPE", 8}, {"ZOSL", 1}, {"FREE_OFCHARGE", 1},
    {"DISPANS", 1}, {"BAD_CONDITION", 1}, {"HELT_BOOK_NUM", 2147483647}, {"DOC_OWNER", 2147483647},
    {"PARENT_EGN_ENCH", 1},
};

// A text of exactly n characters, Cyrillic included, so that a byte-per-character column is what is tested.
QString textOfWidth(int n)
{
    const QString pattern = q("ЖЪЩЯ-Ab9.");
    QString s;
    while (s.size() < n) s += pattern;
    s.truncate(n);
    return s;
}

class PatientTableTest : public test::MainDatabaseTest {
protected:
    void SetUp() override
    {
        MainDatabaseTest::SetUp();
        dm.Patient.open();
    }

    // The committed row as another reader sees it.
    QVariantList committedRow(const QVariant& id, QStringList* names)
    {
        db::Transaction t(dm.SanvoroDB, db::TransactionParams::report());
        db::Query qu(dm.SanvoroDB, t);
        qu.setSql("SELECT * FROM PATIENT WHERE PATIENT_ID = ?");
        qu.setParams({id});
        qu.open();
        if (qu.eof()) return {};
        names->clear();
        for (int i = 0; i < qu.fieldCount(); ++i) *names << qu.fieldName(i);
        return qu.row();
    }

    QVariant postNew(const std::function<void()>& fill)
    {
        dm.Patient.append();
        applyNewPatientDefaults(dm.Patient);
        fill();
        if (!dm.Patient.post()) return {};
        dm.PatientTran.commit();
        return dm.Patient.value(dm.Patient.editRow(), "PATIENT_ID");
    }
};

}  // namespace

TEST_F(PatientTableTest, HoldsExactlyTheRegisterColumns)
{
    QSet<QString> expected{"PATIENT_ID"};
    for (const auto& c : kTextColumns) expected << QString::fromLatin1(c.name);
    for (const char* c : kDateColumns) expected << QString::fromLatin1(c);
    for (const auto& c : kIntColumns) expected << QString::fromLatin1(c.name);
    for (const QString& c : immunisationColumns()) expected << c;
    ASSERT_EQ(expected.size(), 1 + 54 + 17 + 15 + 99);  // no name listed twice
    expected << "OSCHECK_TRY";  // the background status check's time of its last try, written by it alone
    expected << "SAVE_MARK";    // the mark of the row's latest write
    expected << "FIRST_SAVE_MARK";  // the mark the row was first stored with, kept by the database itself
    expected << "IDENT_REPEAT";     // a foreigner's identifier held twice before the database refused it
    expected << "NAME_NORM";    // the first name as it is searched, kept by the database itself

    const QStringList& fields = dm.Patient.fields();
    const QSet<QString> actual(fields.begin(), fields.end());
    EXPECT_EQ(actual - expected, QSet<QString>()) << "columns no writer knows";
    EXPECT_EQ(expected - actual, QSet<QString>()) << "columns missing";
}

TEST_F(PatientTableTest, NewRowsWithTheDefaultsGetTheirOwnKeysAndNeedNoNumber)
{
    // Two new patients before anyone typed a personal number: the unique EGN must not refuse the second.
    const QVariant first = postNew([] {});
    const QVariant second = postNew([] {});
    ASSERT_TRUE(first.isValid());
    ASSERT_TRUE(second.isValid());
    EXPECT_GT(first.toInt(), 0);
    EXPECT_NE(first.toInt(), second.toInt());

    QStringList names;
    const QVariantList row = committedRow(second, &names);
    ASSERT_FALSE(row.isEmpty());
    const auto col = [&](const char* n) { return row.at(names.indexOf(QString::fromLatin1(n))); };
    EXPECT_FALSE(col("SEX").isValid()) << "no sex is assumed";
    EXPECT_EQ(col("ZOSL").toInt(), ZoslInsured);
    EXPECT_EQ(col("PAT_ACTIV").toInt(), PatActivRegistered);
    for (const char* f : {"EGN_ENCH", "NO_EGN", "PARENT_EGN_ENCH", "DISPANS", "FREE_OFCHARGE"}) {
        EXPECT_TRUE(col(f).isValid()) << f;
        EXPECT_EQ(col(f).toInt(), FlagNo) << f;
    }
    EXPECT_FALSE(col("EGN").isValid());
    EXPECT_FALSE(col("BORN_DATE").isValid());
}

TEST_F(PatientTableTest, StoresTheWidestValueOfEveryColumnUnchanged)
{
    const QDate date(2024, 2, 29);
    const QVariant id = postNew([&] {
        for (const auto& c : kTextColumns) dm.Patient.setValue(QString::fromLatin1(c.name), textOfWidth(c.width));
        for (const char* c : kDateColumns) dm.Patient.setValue(QString::fromLatin1(c), date);
        for (const auto& c : kIntColumns) dm.Patient.setValue(QString::fromLatin1(c.name), c.value);
        for (const QString& c : immunisationColumns()) dm.Patient.setValue(c, FlagYes);
    });
    ASSERT_TRUE(id.isValid()) << (messages.records.empty() ? "" : messages.records.back().text.toStdString());

    QStringList names;
    const QVariantList row = committedRow(id, &names);
    ASSERT_FALSE(row.isEmpty());
    const auto col = [&](const QString& n) { return row.at(names.indexOf(n)); };
    for (const auto& c : kTextColumns)
        EXPECT_EQ(col(QString::fromLatin1(c.name)).toString(), textOfWidth(c.width)) << c.name;
    for (const char* c : kDateColumns) EXPECT_EQ(col(QString::fromLatin1(c)).toDate(), date) << c;
    for (const auto& c : kIntColumns) EXPECT_EQ(col(QString::fromLatin1(c.name)).toInt(), c.value) << c.name;
    for (const QString& c : immunisationColumns()) EXPECT_EQ(col(c).toInt(), FlagYes) << c.toStdString();
}

TEST_F(PatientTableTest, ASecondRowWithTheSameNumberIsRefused)
{
    ASSERT_TRUE(postNew([&] { dm.Patient.setValue("EGN", q("7504151238")); }).isValid());

    dm.Patient.append();
    dm.Patient.setValue("EGN", q("7504151238"));
    try {
        dm.Patient.post();
        ADD_FAILURE() << "the duplicate was stored";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.isUniqueViolation()) << e.message().toStdString();
    }
    dm.Patient.cancel();
    dm.PatientTran.rollback();

    db::Transaction t(dm.SanvoroDB, db::TransactionParams::report());
    db::Query qu(dm.SanvoroDB, t);
    qu.setSql("SELECT COUNT(*) FROM PATIENT WHERE EGN = ?");
    qu.setParams({q("7504151238")});
    qu.open();
    EXPECT_EQ(qu.field(0).toInt(), 1);
}
