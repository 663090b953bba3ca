// The GP, specialist and ВСД price lists applied to fresh embedded databases: exact prices, empty and missing
// lines, a bad price rolling the whole pass back, unknown procedure codes, the version rules and the doctor's
// second database.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "fixtures/MainDatabaseTest.h"
#include "online/PriceListImport.h"
#include "online/UpdateCheck.h"
#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "UpdateTestKit.h"

using namespace quorvel;
using namespace quorvel::online;
using namespace quorvel::test;

namespace {

// A parsed price comes back as text with a dot, whichever separator it was written with, and
// without trailing zeros.
TEST(PriceText, ExactAndRoundedToSevenSignificantDigits)
{
    // The limit counts significant digits, not decimals. 123456,78 has eight, so it becomes
    // 123456.8, and 1,23456789 has nine, so it becomes 1.234568. The leading zero of 0,285 does
    // not count and nothing is cut. Blanks around the number are dropped.
    const std::pair<const char*, const char*> cases[] = {
        {"12,50", "12.5"}, {"123456,78", "123456.8"}, {"0,285", "0.285"}, {"7", "7"},
        {"1,23456789", "1.234568"}, {"12.50", "12.5"}, {" 3,10 ", "3.1"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(parsePrice(in), std::optional<QString>(out)) << in;
    // Empty text is no price here, yet an empty line in a GP list is accepted and leaves its
    // column alone. The importer therefore has to tell an empty line from a bad one; a missing
    // value from parsePrice does not settle it.
    for (const char* bad : {"", "abc", "-1", "1,2,3", "12лв"}) EXPECT_EQ(parsePrice(bad), std::nullopt) << bad;
}

// Shared ground for the list tests: the derived lab and drug fixtures reuse its set-up and its
// helpers, and add their own version column and rows.
class PriceListImportTest : public MainDatabaseTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the statement below already needs the open
        // test database.
        MainDatabaseTest::SetUp();
        QDir().mkpath(Folders::aktualizDir());
        // The starting versions must be known and older than the lists used below (01.03.2025). A
        // list is not applied when the version in force is NULL, as VersionRules shows, so without
        // this line the price tests would stop at the version check.
        execute("UPDATE COMMONDATA SET OPLPRICE_VER = ?, SIMPPRICE_VER = ?, VSD_VER = ?",
                {QStringLiteral("01.01.2025"), QStringLiteral("01.01.2025"), QStringLiteral("01.01.2025")});
    }
    // Puts the list in the update folder and applies it from there with a new importer. The name
    // matters as much as the text: the version comes from its digits, so OPL01032025.txt is the
    // list of 01.03.2025. An empty db means the fixture's own database.
    ImportOutcome run(int kind, const QString& name, const QByteArray& text, const QString& db = {})
    {
        const QString path = Folders::join(Folders::aktualizDir(), name);
        writeBytes(path, text);
        ImportRequest r;
        r.kind = kind;
        r.files = {path};
        r.homeDb = db.isEmpty() ? dbPath : db;
        // The two-specialties test looks for this same number in the stored list of doctors, so
        // the two must be changed together.
        r.doctorUin = QStringLiteral("1234567890");
        r.isSpecialist = true;
        return PriceListImporter().apply(r);
    }
    // Reads a price as text with two decimals, so that a column never filled ("null") can be told
    // from a price of zero ("0.00"). The column name is put into the statement itself because SQL
    // parameters can stand for values, not for names.
    QString price(const QString& column, const QString& path = {})
    {
        const QVariant v = peekAt(path.isEmpty() ? dbPath : path, QStringLiteral("SELECT %1 FROM COMMONDATA").arg(column));
        return v.isNull() ? QStringLiteral("null") : QString::number(v.toDouble(), 'f', 2);
    }
    // An applied list is taken out of the update folder and a refused one stays there, so this
    // tells the two endings apart on disk.
    bool waiting(const QString& name) const { return QFile::exists(Folders::join(Folders::aktualizDir(), name)); }
};

TEST_F(PriceListImportTest, GpListWithEmptyAndMissingLines)
{
    // Three different starting prices, so that a column the list must not touch can be recognised
    // by its own value afterwards.
    execute("UPDATE COMMONDATA SET OPL_PROFILACT_1_PRICE = 5, OPL_NODISPANS_PRICE = 6, OPL_NIGHT_PRICE = 7");
    const ImportOutcome o = run(KindGp, "OPL01032025.txt", "1,10\r\n2,20\r\n3,30\r\n4,40\r\n\r\n6,60\t\tnote\r\n7\r\n8\r\n9\r\n10,05\r\n");
    ASSERT_TRUE(o.applied) << o.message.toStdString();
    EXPECT_EQ(o.message, kImportDoneText);
    EXPECT_EQ(o.versionText, "01.03.2025");
    const QStringList& c = gpPriceColumns();
    EXPECT_EQ(price(c[0]), "1.10");
    EXPECT_EQ(price(c[4]), "5.00");  // empty line: unchanged
    EXPECT_EQ(price(c[5]), "6.60");
    EXPECT_EQ(price(c[9]), "10.05");
    EXPECT_EQ(price(c[10]), "6.00");  // beyond the file: unchanged
    EXPECT_EQ(price(c[16]), "7.00");
    EXPECT_EQ(peek("SELECT OPLPRICE_VER FROM COMMONDATA").toString(), "01.03.2025");
    EXPECT_FALSE(waiting("OPL01032025.txt"));
}

TEST_F(PriceListImportTest, BadPriceRollsTheWholePassBackAndNamesTheLine)
{
    // Two good lines come before the bad one, so the first column would hold 1.10 if prices were
    // kept as they are read. It must be NULL again, with the old version in force and the file
    // still waiting.
    const ImportOutcome o = run(KindGp, "OPL01032025.txt", "1,10\r\n2,20\r\nдве\r\n");
    EXPECT_FALSE(o.applied);
    EXPECT_EQ(o.message, "Файлът OPL01032025.txt, ред 3: „две“ не е цена");
    EXPECT_EQ(price(gpPriceColumns()[0]), "null");
    EXPECT_EQ(peek("SELECT OPLPRICE_VER FROM COMMONDATA").toString(), "01.01.2025");
    EXPECT_TRUE(waiting("OPL01032025.txt"));
}

TEST_F(PriceListImportTest, SpecialistListNeedsAllNineteenLines)
{
    QByteArray text;
    for (int i = 1; i <= 18; ++i) text += QByteArray::number(i) + ",50\r\n";
    // Eighteen good prices are still refused as a whole. A GP list may be shorter than its
    // columns, a specialist list may not.
    ImportOutcome o = run(KindSpecialist, "SMP01032025.txt", text);
    EXPECT_FALSE(o.applied);
    EXPECT_EQ(price("PRICE_CONSULT"), "null");
    EXPECT_EQ(peek("SELECT SIMPPRICE_VER FROM COMMONDATA").toString(), "01.01.2025");

    // The refused run left the version at 01.01.2025, so the same list can be tried again under
    // the same name once its last line is there.
    text += "19,50\r\n";
    o = run(KindSpecialist, "SMP01032025.txt", text);
    ASSERT_TRUE(o.applied) << o.message.toStdString();
    EXPECT_EQ(price("PRICE_CONSULT"), "1.50");
    EXPECT_EQ(price("PRICE_END_OBSERV"), "19.50");
    EXPECT_EQ(peek("SELECT SIMPPRICE_VER FROM COMMONDATA").toString(), "01.03.2025");
}

// A list goes in only over a known version older than its own. An equal or later version stops it,
// and so does a NULL one, which is not taken as "older than everything".
TEST_F(PriceListImportTest, VersionRules)
{
    struct Case {
        const char* what;
        // A default QVariant binds as NULL, which gives the case where no version is known.
        QVariant inForce;
        bool applied;
    };
    const Case cases[] = {
        {"no version known", QVariant(), false},
        {"the same list", QStringLiteral("01.03.2025"), false},
        {"a newer list in force", QStringLiteral("01.04.2025"), false},
        {"reset", QStringLiteral("01.01.2010"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sets both the version and the first price for each case, so no case depends on what the
        // one before it left behind.
        execute("UPDATE COMMONDATA SET OPLPRICE_VER = ?, OPL_CAPITAC_0_PRICE = NULL", {c.inForce});
        const ImportOutcome o = run(KindGp, "OPL01032025.txt", "4,25\r\n");
        EXPECT_EQ(o.applied, c.applied);
        EXPECT_EQ(price(gpPriceColumns()[0]), c.applied ? "4.25" : "null");
    }
}

TEST_F(PriceListImportTest, VsdSkipsUnknownCodesAndAppliesTheLastLine)
{
    // These two rows are the whole table, so the count of 2 at the end proves that the unknown
    // code 99.99 was passed over and not added.
    execute("INSERT INTO CODEPROCEDURE (PROCEDURE_ID, PROCEDURE_CODE, PRICE, VSD) VALUES (0, '05.31', 10, 1)");
    execute("INSERT INTO CODEPROCEDURE (PROCEDURE_ID, PROCEDURE_CODE, PRICE, VSD) VALUES (0, '06.11', 10, 1)");
    // The unknown code stands between two known ones, so the last line shows that the pass goes on
    // after skipping it.
    const ImportOutcome o = run(KindVsd, "VSD01032025.txt", "05.31\t45,60\r\n99.99\t1,00\r\n06.11\t12,345\r\n");
    ASSERT_TRUE(o.applied) << o.message.toStdString();
    EXPECT_EQ(peek("SELECT PRICE FROM CODEPROCEDURE WHERE PROCEDURE_CODE = '05.31'").toDouble(), 45.6);
    // parsePrice would keep 12,345 whole, as it has only five digits. The rounding to two
    // decimals, here up to 12.35, comes after the parsing.
    EXPECT_EQ(peek("SELECT PRICE FROM CODEPROCEDURE WHERE PROCEDURE_CODE = '06.11'").toDouble(), 12.35);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM CODEPROCEDURE").toInt(), 2);
    EXPECT_EQ(peek("SELECT VSD_VER FROM COMMONDATA").toString(), "01.03.2025");
    EXPECT_TRUE(o.notice.isEmpty());  // no DocName.txt: one specialty
}

TEST_F(PriceListImportTest, SecondDatabaseOfADoctorWithTwoSpecialties)
{
    const QString second = home.file("Second.gdb");
    createTestDatabase(second);
    // The second database has its own version column, which also needs a known, older value before
    // a list can go in.
    executeAt(second, "UPDATE COMMONDATA SET SIMPPRICE_VER = ?", {QStringLiteral("01.01.2025")});
    QByteArray text;
    for (int i = 1; i <= 19; ++i) text += QByteArray::number(i) + ",00\r\n";
    // Together with nastr.txt below this sets up the doctor with two specialties. The ВСД test has
    // no such file and gets no notice.
    writeBytes(Folders::join(Folders::programDir(), "DocName.txt"), "Д-р А\r\nД-р Б\r\nД-р В\r\n");
    struct Case {
        const char* what;
        QString line2;
        QString uins;
        bool secondWritten;
    };
    const Case cases[] = {
        {"doctor not listed", second, "", false},
        {"line 2 names the open database", dbPath, "1234567890", false},
        {"listed doctor", second, "111, 1234567890", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case applies the list to the open database and moves it to 01.03.2025. Without this
        // reset the next case would be refused as the same list.
        execute("UPDATE COMMONDATA SET SIMPPRICE_VER = ?", {QStringLiteral("01.01.2025")});
        writeBytes(Folders::join(Folders::programDir(), "nastr.txt"), (dbPath + "\r\n" + c.line2 + "\r\n").toLocal8Bit());
        // The numbers are separated by commas. In the last case the match is the second entry,
        // after a blank, so entries must be compared without the blanks around them.
        Settings::setValue(kSecondDbUinsKey, c.uins);
        const ImportOutcome o = run(KindSpecialist, "SMP01032025.txt", text);
        ASSERT_TRUE(o.applied) << o.message.toStdString();
        EXPECT_EQ(price("PRICE_CONSULT"), "1.00");
        EXPECT_EQ(price("PRICE_CONSULT", second), c.secondWritten ? "1.00" : "null");
        EXPECT_EQ(peekAt(second, "SELECT SIMPPRICE_VER FROM COMMONDATA").toString(),
                  c.secondWritten ? "01.03.2025" : "01.01.2025");
    }
    // The ВСД list asks a specialist with a second specialty to switch over.
    const ImportOutcome vsd = run(KindVsd, "VSD01032025.txt", "05.31\t1,00\r\n");
    // This run still has DocName.txt and the last case's nastr.txt and setting in place; the
    // notice is expected under those conditions.
    EXPECT_EQ(vsd.notice, kSecondSpecialtyText);
}

}  // namespace

namespace {

class LabPriceImportTest : public PriceListImportTest {
protected:
    void SetUp() override
    {
        PriceListImportTest::SetUp();
        // The base fixture sets the other three versions but not this one, and the lab lists are
        // checked against it.
        execute("UPDATE COMMONDATA SET MDD_VER = ?", {QStringLiteral("01.01.2025")});
        active = group("97", "Д");
        inactive = group("98", "Н");
        // Test 01 starts at price 3, so a refused list shows as 3 and an applied one as the list's
        // price. Both tests refer to the active group, which must exist first.
        execute("INSERT INTO SUB_OBS_CODE (SUB_ID, OBS_ID, OBS_SUB_CODE, OBS_NAME, PRICE, ENABLED_YN) "
                "VALUES (0, ?, '01', 'Known', 3, 'Д')", {active});
        execute("INSERT INTO SUB_OBS_CODE (SUB_ID, OBS_ID, OBS_SUB_CODE, OBS_NAME, PRICE, ENABLED_YN) "
                "VALUES (0, ?, '03', 'Retired', 9, 'Н')", {active});
    }
    QVariant group(const char* code, const char* enabled)
    {
        // The id goes in as 0 and RETURNING gives back the one the row really got, which later
        // rows and checks use. The flag is a Cyrillic letter, hence fromUtf8 for it, while the
        // code is plain Latin text.
        return execute("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE, OBSERV_NAME, ENABLED_YN) "
                       "VALUES (0, ?, 'G', ?) RETURNING OBSERV_ID",
                       {QString::fromLatin1(code), QString::fromUtf8(enabled)});
    }
    // Takes the tests as a flat list of group id, test code, group id, test code, and so on, for
    // the six pairs of columns. The price 77 is a marker that no sum of list prices here gives, so
    // a referral left alone can be recognised.
    QVariant referral(const QDate& date, const QVariantList& tests)
    {
        QVariantList params{date};
        // value() gives an empty QVariant past the end of the list, so pairs not passed are stored
        // as NULL and the parameters always number thirteen: the date and six pairs.
        for (int i = 0; i < 6; ++i) params << tests.value(2 * i) << tests.value(2 * i + 1);
        return execute("INSERT INTO MEDNAPRAVL (NAP_ID, NAP_DATE, OBSERV_ID1, OBS_SUB_CODE1, OBSERV_ID2, OBS_SUB_CODE2, "
                       "OBSERV_ID3, OBS_SUB_CODE3, OBSERV_ID4, OBS_SUB_CODE4, OBSERV_ID5, OBS_SUB_CODE5, OBSERV_ID6, "
                       "OBS_SUB_CODE6, PRICE) VALUES (0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 77) RETURNING NAP_ID",
                       params);
    }
    QVariant active, inactive;
};

TEST_F(LabPriceImportTest, LinesPriceKnownTestsAddNewOnesAndPassOverUnknownGroups)
{
    // The code splits at the dot into group and test: 97.02 is test 02 of group 97. The list has a
    // known test, a new one, a retired one, a line for an inactive group and one for a group that
    // does not exist. The closing END line is not taken as a bad line.
    const ImportOutcome o = run(KindLab, "MDD01032025.txt",
                                "97.01\tKnown\t4,10\r\n97.02\tНово изследване\t5,20\r\n97.03\tRetired again\t6\r\n"
                                "98.01\tInactive group\t1\r\n96.01\tNo group\t1\r\nEND\r\n");
    ASSERT_TRUE(o.applied) << o.message.toStdString();
    EXPECT_EQ(peek("SELECT PRICE FROM SUB_OBS_CODE WHERE OBS_ID = ? AND OBS_SUB_CODE = '01'", {active}).toDouble(), 4.1);
    EXPECT_EQ(peek("SELECT OBS_NAME FROM SUB_OBS_CODE WHERE OBS_ID = ? AND OBS_SUB_CODE = '02'", {active}).toString(),
              "Ново изследване");
    EXPECT_EQ(peek("SELECT ENABLED_YN FROM SUB_OBS_CODE WHERE OBS_ID = ? AND OBS_SUB_CODE = '02'", {active}).toString(), "Д");
    // A retired test stays retired; the list's test of that code comes in active beside it.
    EXPECT_EQ(peek("SELECT COUNT(*) FROM SUB_OBS_CODE WHERE OBS_ID = ? AND OBS_SUB_CODE = '03'", {active}).toInt(), 2);
    // The retired row keeps its own price of 9; the list's 6 must not reach it.
    EXPECT_EQ(peek("SELECT PRICE FROM SUB_OBS_CODE WHERE OBS_ID = ? AND OBS_SUB_CODE = '03' AND ENABLED_YN = 'Н'",
                   {active}).toDouble(), 9.0);
    // A group that is there but inactive gets no tests, just like one that is not there.
    EXPECT_EQ(peek("SELECT COUNT(*) FROM SUB_OBS_CODE WHERE OBS_ID = ?", {inactive}).toInt(), 0);
    EXPECT_EQ(peek("SELECT MDD_VER FROM COMMONDATA").toString(), "01.03.2025");
}

TEST_F(LabPriceImportTest, ReferralsFromTheFirstDayOfTheListsMonthAreRepriced)
{
    // Two pairs count: 4.10 + 0.85 = 4.95. The third lacks its group and the fourth its test code,
    // so they add nothing. Test 02 is new in this same list, so the tests must be stored before
    // the referrals are priced.
    const QVariant first = referral(QDate(2025, 3, 1), {active, "01", active, "02", QVariant(), "01", active, QVariant()});
    const QVariant before = referral(QDate(2025, 2, 28), {active, "01"});
    const QVariant empty = referral(QDate(2025, 3, 20), {});
    // The list is dated the 15th, but referrals count from the 1st of that month: the one of 1
    // March is repriced and the one of 28 February keeps 77.
    const ImportOutcome o = run(KindLab, "MDD15032025.txt", "97.01\tKnown\t4,10\r\n97.02\tNew\t0,85\r\n");
    ASSERT_TRUE(o.applied) << o.message.toStdString();
    EXPECT_EQ(peek("SELECT PRICE FROM MEDNAPRAVL WHERE NAP_ID = ?", {first}).toDouble(), 4.95);
    EXPECT_EQ(peek("SELECT PRICE FROM MEDNAPRAVL WHERE NAP_ID = ?", {before}).toDouble(), 77.0);
    EXPECT_EQ(peek("SELECT PRICE FROM MEDNAPRAVL WHERE NAP_ID = ?", {empty}).toDouble(), 0.0);
}

TEST_F(LabPriceImportTest, BadLineChangesNothing)
{
    // Dated inside the list's month, so it would be repriced to 4.10 if any part of the pass were
    // kept.
    referral(QDate(2025, 3, 2), {active, "01"});
    const ImportOutcome o = run(KindLab, "MDD01032025.txt", "97.01\tKnown\t4,10\r\n97.02\tNew\tмного\r\n");
    EXPECT_FALSE(o.applied);
    EXPECT_EQ(o.message, "Файлът MDD01032025.txt, ред 2: „много“ не е цена");
    EXPECT_EQ(peek("SELECT PRICE FROM SUB_OBS_CODE WHERE OBS_ID = ? AND OBS_SUB_CODE = '01'", {active}).toDouble(), 3.0);
    EXPECT_EQ(peek("SELECT MAX(PRICE) FROM MEDNAPRAVL").toDouble(), 77.0);
    EXPECT_EQ(peek("SELECT MDD_VER FROM COMMONDATA").toString(), "01.01.2025");
    EXPECT_TRUE(waiting("MDD01032025.txt"));
}

// A list saved in UTF-8 may hold characters the databases cannot hold (they keep text in Windows-1251): a test's name
// goes in by the rule the code-list update states (a letter in its plain form, another such character as "?") and the
// notice names it; a code with one is a bad line, nothing changed. Before, the database refused the text and the list
// failed with a database error.
TEST_F(LabPriceImportTest, ACharacterTheDatabasesCannotHoldIsNamed)
{
    // The cases run one after another on the same database, and the first one is applied, so the
    // later ones find its tests already stored.
    const struct {
        const char* what;
        int kind;
        const char* file;
        const char* text;
        bool applied;
        const char* says;  // in the notice when applied, in the message otherwise
        std::vector<std::pair<const char*, const char*>> names;  // test code in group 97 and its stored name
    } cases[] = {
        {"lab test names", KindLab, "MDD01032025.txt",
         "97.02\tβ-HCG в серума\t5,20\r\n97.04\tGlukose nach Müller\t1,00\r\n97.05\tГлюкоза\t1,00\r\n", true,
         "Базите данни пазят текста в кодиране Windows-1251, в което няма някои знаци от списъка. Те се записват така: "
         "буква с надреден знак — без него (ö като o), всеки друг такъв знак — като „?“. Това засяга: 97.02 („β“), "
         "97.04 („ü“).",
         {{"02", "?-HCG в серума"}, {"04", "Glukose nach Muller"}, {"05", "Глюкоза"}}},
        {"lab test code", KindLab, "MDD01032025.txt", "97.02\tГлюкоза\t1,00\r\n97.0é\tТест\t1,00\r\n", false,
         "Файлът MDD01032025.txt, ред 2: кодът „97.0é“ съдържа знака „é“, който базата данни не може да съхрани (тя "
         "пази текста в кодиране Windows-1251)",
         {}},
        {"procedure code", KindVsd, "VSD01032025.txt", "05.3ü\t1,00\r\n", false,
         "Файлът VSD01032025.txt, ред 1: кодът „05.3ü“ съдържа знака „ü“, който базата данни не може да съхрани", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case moves MDD_VER to 01.03.2025. Without the reset the second would be turned
        // away by the version rule and never reach its bad code.
        execute("UPDATE COMMONDATA SET MDD_VER = ?, VSD_VER = ?", {QStringLiteral("01.01.2025"), QStringLiteral("01.01.2025")});
        const ImportOutcome o = run(c.kind, QString::fromLatin1(c.file), QByteArray(c.text));
        EXPECT_EQ(o.applied, c.applied) << o.message.toStdString();
        // Looks for a part of the text, not the whole, so the expected words may be just the start
        // of a sentence, as in the procedure code case.
        EXPECT_TRUE((c.applied ? o.notice : o.message).contains(QString::fromUtf8(c.says)))
            << o.message.toStdString() << "\n" << o.notice.toStdString();
        for (const auto& [code, name] : c.names)
            EXPECT_EQ(peek("SELECT OBS_NAME FROM SUB_OBS_CODE WHERE OBS_ID = ? AND OBS_SUB_CODE = ?",
                           {active, QString::fromLatin1(code)}).toString(),
                      QString::fromUtf8(name));
        if (!c.applied) {
            EXPECT_EQ(peek("SELECT MDD_VER FROM COMMONDATA").toString(), "01.01.2025");
            EXPECT_EQ(peek("SELECT VSD_VER FROM COMMONDATA").toString(), "01.01.2025");
        }
    }
}

// A list saved in UTF-8 and damaged in one place: its names would go in garbled, so nothing is taken and the line is
// named.
TEST_F(LabPriceImportTest, ALineThatIsNotTextInTheFilesEncodingChangesNothing)
{
    QByteArray text = QStringLiteral("97.01\tПълна кръвна картина\t4,10\r\n97.02\tСкорост на утаяване\t5,20\r\n"
                                     "97.04\tГлюкоза в серума\t1,20\r\n")
                          .toUtf8();
    // The byte FF cannot occur in UTF-8 text, so one of them in the second line is enough to make
    // the file invalid. The lines before and after stay good.
    text.insert(text.indexOf("утаяване"), '\xFF');
    const ImportOutcome o = run(KindLab, "MDD01032025.txt", text);
    EXPECT_FALSE(o.applied);
    EXPECT_EQ(o.message.toStdString(),
              "Файлът MDD01032025.txt, ред 2: байтове, които не са текст в кодиране UTF-8; нищо не е променено.");
    EXPECT_EQ(peek("SELECT PRICE FROM SUB_OBS_CODE WHERE OBS_ID = ? AND OBS_SUB_CODE = '01'", {active}).toDouble(), 3.0);
    EXPECT_EQ(peek("SELECT MDD_VER FROM COMMONDATA").toString(), "01.01.2025");
}

}  // namespace

namespace {

class DrugListImportTest : public PriceListImportTest {
protected:
    void SetUp() override
    {
        PriceListImportTest::SetUp();
        execute("UPDATE COMMONDATA SET LEKARST_VER = ?", {QStringLiteral("01.01.2025")});
        // One drug starts inactive and the list brings it back, the other starts active and the
        // list leaves it out, so both changes of ACTIVE_MED can be seen.
        known = execute("INSERT INTO MEDLIST (MED_ID, NZOK_COD, SELL_NAME, ACTIVE_MED) VALUES (0, 'QA00001', 'Old', 'Н') "
                        "RETURNING MED_ID");
        removed = execute("INSERT INTO MEDLIST (MED_ID, NZOK_COD, SELL_NAME, ACTIVE_MED) VALUES (0, 'QA00002', 'Gone', 'Д') "
                          "RETURNING MED_ID");
        mkb1 = execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME) VALUES (0, 'X98.1', 'a') RETURNING MKB_ID");
        mkb2 = execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME) VALUES (0, 'X98.2', 'b') RETURNING MKB_ID");
        // A relation of the drug that drops out of the list: it must be gone after a successful
        // pass and still there after a failed one.
        execute("INSERT INTO MKB_MED_RELATION (MKB_ID, MED_ID, MKB, NZOK_COD) VALUES (?, ?, 'X98.2', 'QA00002')",
                {mkb2, removed});
    }
    static QByteArray drug(const char* code, const QByteArray& name, const char* group)
    {
        // A drug line has 18 fields separated by "|", and those not set stay empty but keep their
        // place. The tests vary the code (index 2), the name (3) and the group (12); the 100 at
        // index 14 comes back as PAY_NZOK_LEVEL.
        QList<QByteArray> f(18);
        f[0] = "A01AB03";
        f[1] = "Inter";
        f[2] = code;
        f[3] = name;
        f[5] = "500 mg";
        f[7] = "20";
        f[8] = "tabl.";
        f[12] = group;
        f[14] = "100";
        f[17] = "Rules";
        return f.join('|') + "\r\n";
    }
    // Drugs come as a set of three files with one date, handed over in the order drugs, diagnoses,
    // restrictions. Without withPre the third path is still in the request, but no file lies
    // there.
    ImportOutcome runDrugs(const QByteArray& dru, const QByteArray& mkb, bool withPre = true)
    {
        auto put = [](const char* name, const QByteArray& text) {
            const QString path = Folders::join(Folders::aktualizDir(), QString::fromLatin1(name));
            writeBytes(path, text);
            return path;
        };
        ImportRequest r;
        r.kind = KindDrugs;
        r.files = {put("DRU01032025.NDU", dru), put("MKB01032025.IDL", mkb),
                   withPre ? put("PRE01032025.DPU", "QA00001|1\r\n") : Folders::join(Folders::aktualizDir(), "PRE01032025.DPU")};
        r.homeDb = dbPath;
        return PriceListImporter().apply(r);
    }
    QString column(const char* col, const char* code)
    {
        return peek(QStringLiteral("SELECT %1 FROM MEDLIST WHERE NZOK_COD = ?").arg(QLatin1String(col)),
                    {QString::fromLatin1(code)}).toString();
    }
    QVariant known, removed, mkb1, mkb2;
};

TEST_F(DrugListImportTest, DrugsUpdatedAddedAndRetiredAndTheRelationRebuilt)
{
    const QByteArray longName(250, 'N');
    // Of the five relation lines two survive. QA00004 has a third field, QA09999 is not a listed
    // drug and Y00.0 is not a stored diagnosis, and none of these stops the pass.
    const ImportOutcome o = runDrugs(drug("QA00001", "Known new name", "2") + drug("QA00003", "New", "3") +
                                         drug("QA00004", "Four", "4") + drug("QA00005", longName, "7") + "END\r\n",
                                     "QA00001|X98.1\r\nQA00003|X98.2\r\nQA00004|X98.1|extra\r\nQA09999|X98.1\r\n"
                                     "QA00003|Y00.0\r\n");
    ASSERT_TRUE(o.applied) << o.message.toStdString();
    EXPECT_EQ(column("SELL_NAME", "QA00001"), "Known new name");
    EXPECT_EQ(peek("SELECT MED_ID FROM MEDLIST WHERE NZOK_COD = 'QA00001'"), known);  // the same row, updated
    EXPECT_EQ(column("ACTIVE_MED", "QA00001"), "Д");
    EXPECT_EQ(column("ACTIVE_MED", "QA00002"), "Н");  // no longer listed: kept, inactive
    EXPECT_EQ(column("SELL_NAME", "QA00002"), "Gone");
    // Groups 2, 3 and 4 are stored as 1A, 1B and 1C, while 7 goes in as it is.
    EXPECT_EQ(column("PREDPIS_GROUP", "QA00001"), "1A");
    EXPECT_EQ(column("PREDPIS_GROUP", "QA00003"), "1B");
    EXPECT_EQ(column("PREDPIS_GROUP", "QA00004"), "1C");
    EXPECT_EQ(column("PREDPIS_GROUP", "QA00005"), "7");
    // The name of 250 characters is cut to 200 and the drug is still accepted.
    EXPECT_EQ(column("SELL_NAME", "QA00005"), QString(200, 'N'));
    EXPECT_EQ(column("SINGLERP", "QA00004"), "0");
    EXPECT_EQ(column("PAY_NZOK_LEVEL", "QA00004"), "100");
    EXPECT_EQ(peek("SELECT COUNT(*) FROM MEDLIST WHERE ACTIVE_MED = 'Д'").toInt(), 4);  // the sample drugs retire too
    // The two good lines of the new list make up the whole table, so the relation from the set-up
    // was cleared away.
    EXPECT_EQ(peek("SELECT COUNT(*) FROM MKB_MED_RELATION").toInt(), 2);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM MKB_MED_RELATION WHERE NZOK_COD = 'QA00003' AND MKB_ID = ?", {mkb2}).toInt(), 1);
    EXPECT_EQ(peek("SELECT LEKARST_VER FROM COMMONDATA").toString(), "01.03.2025");
    // The drug and restrictions files are kept in the local folder under fixed names, without the
    // date, and the update folder is left empty.
    EXPECT_TRUE(readBytes(Folders::join(Folders::localDir(), "Drugs.NDU")).startsWith("A01AB03|Inter|QA00001"));
    EXPECT_EQ(readBytes(Folders::join(Folders::localDir(), "Drugs-presc.DPU")), "QA00001|1\r\n");
    EXPECT_TRUE(QDir(Folders::aktualizDir()).entryList(QDir::Files).isEmpty());
}

// The drug list in UTF-8: a drug's name with a letter the databases cannot hold goes in in its plain form and the
// notice names the drug; a fund code with one is a bad line, nothing changed. Before, the database refused the text and
// the list failed with a database error.
TEST_F(DrugListImportTest, ACharacterTheDatabasesCannotHoldIsNamed)
{
    const struct {
        const char* what;
        QByteArray drugs;
        bool applied;
        const char* says;  // in the notice when applied, in the message otherwise
    } cases[] = {
        {"a name", drug("QA00001", "Known", "2") + drug("QA00003", "Médoc Ñ", "3"), true, "Това засяга: QA00003 („éÑ“)."},
        {"a fund code", drug("QA00001", "Known", "2") + drug("QAé0003", "New", "3"), false,
         "Файлът DRU01032025.NDU, ред 2: кодът на лекарството съдържа знак, който базата данни не може да съхрани"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case is applied, so both the version and the name are put back. Otherwise the
        // second case would stop at the version rule, and "Old" would prove nothing.
        execute("UPDATE COMMONDATA SET LEKARST_VER = ?", {QStringLiteral("01.01.2025")});
        execute("UPDATE MEDLIST SET SELL_NAME = 'Old' WHERE NZOK_COD = 'QA00001'");
        const ImportOutcome o = runDrugs(c.drugs, "QA00001|X98.1\r\nQA00003|X98.2\r\n");
        EXPECT_EQ(o.applied, c.applied) << o.message.toStdString();
        EXPECT_TRUE((c.applied ? o.notice : o.message).contains(QString::fromUtf8(c.says)))
            << o.message.toStdString() << "\n" << o.notice.toStdString();
        EXPECT_EQ(column("SELL_NAME", "QA00001"), QString::fromLatin1(c.applied ? "Known" : "Old"));
        if (c.applied) {
            EXPECT_EQ(column("SELL_NAME", "QA00003"), "Medoc N");
        }
    }
}

TEST_F(DrugListImportTest, WithoutTheRestrictionsFileNothingIsApplied)
{
    // The other two files are good, so the missing third one alone holds the pass back, before any
    // drug is retired: QA00002 stays active.
    const ImportOutcome o = runDrugs(drug("QA00001", "X", "2"), "QA00001|X98.1\r\n", false);
    EXPECT_FALSE(o.applied);
    EXPECT_EQ(o.message, kCannotUpdateText);
    EXPECT_EQ(column("ACTIVE_MED", "QA00002"), "Д");
    EXPECT_EQ(peek("SELECT LEKARST_VER FROM COMMONDATA").toString(), "01.01.2025");
}

TEST_F(DrugListImportTest, FailureMidPassLeavesBothTablesAsTheyWere)
{
    // The exception must exist before the trigger that names it. The trigger lets the relation of
    // QA00001 in and stops that of QA00003, so the failure comes after the drugs and one relation
    // have been written.
    executeImmediate(dm.SanvoroDB, "CREATE EXCEPTION E_TEST_STOP 'stop'");
    executeImmediate(dm.SanvoroDB, "CREATE TRIGGER T_TEST_STOP FOR MKB_MED_RELATION BEFORE INSERT AS BEGIN "
                                   "IF (NEW.NZOK_COD = 'QA00003') THEN EXCEPTION E_TEST_STOP; END");
    // The test database comes with sample drugs of its own, so the number of active ones is taken
    // beforehand and not assumed.
    const int activeBefore = peek("SELECT COUNT(*) FROM MEDLIST WHERE ACTIVE_MED = 'Д'").toInt();
    const ImportOutcome o = runDrugs(drug("QA00001", "Changed", "2") + drug("QA00003", "New", "3"),
                                     "QA00001|X98.1\r\nQA00003|X98.2\r\n");
    EXPECT_FALSE(o.applied);
    // The message names the diagnoses file, where the pass stopped, yet the changes from the drugs
    // file must be undone with it.
    EXPECT_TRUE(o.message.startsWith("Грешка при прилагане на MKB01032025.IDL")) << o.message.toStdString();
    EXPECT_EQ(column("SELL_NAME", "QA00001"), "Old");
    EXPECT_EQ(peek("SELECT COUNT(*) FROM MEDLIST WHERE NZOK_COD = 'QA00003'").toInt(), 0);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM MEDLIST WHERE ACTIVE_MED = 'Д'").toInt(), activeBefore);
    // The one relation left is the row from the set-up, so clearing the old relations was rolled
    // back too.
    EXPECT_EQ(peek("SELECT COUNT(*) FROM MKB_MED_RELATION").toInt(), 1);
    EXPECT_EQ(peek("SELECT LEKARST_VER FROM COMMONDATA").toString(), "01.01.2025");
    EXPECT_EQ(QDir(Folders::aktualizDir()).entryList(QDir::Files).size(), 3);
}

}  // namespace
