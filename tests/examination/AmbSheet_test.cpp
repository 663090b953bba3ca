// The ambulatory sheet on a fresh main database: a new sheet with its defaults, its links to the documents and
// lists it names, and the record's own rules (the insurance reply's file name, the columns of its slots).
#include <gtest/gtest.h>

#include <QDate>
#include <QStringList>
#include <QVariantMap>

#include "examination/AmbSheet.h"
#include "fixtures/TestEnv.h"
#include "platform/db/Query.h"
#include "platform/db/SaveMark.h"

using namespace quorvel;

namespace {

// Gives each test its own home and main database, since the test framework builds a new fixture
// object for every test. Sheets and rows travel as maps from column name to value: insertSheet
// writes such a map, row reads one back, and sheetColumns asks the database catalogue which
// columns exist. Writes made through exec are committed at once, so a later row or exec call sees
// them.
class AmbSheetTest : public ::testing::Test {
protected:
    // Runs one committed statement; the first column of its result, if any.
    QVariant exec(const QString& sql, const QVariantList& params = {}) { return base.exec(sql, params); }
    QVariantMap row(const QString& sql, const QVariantList& params) { return test::firstRow(base.db(), sql, params); }
    // Inserts a sheet with these column values; its key, given by the database.
    int insertSheet(const QVariantMap& values)
    {
        QStringList marks;
        // One question mark per column. keys() and values() of the map run in the same key order,
        // so the nth mark receives the value of the nth column. Column names go into the text
        // because SQL cannot take them as parameters. An empty map would give invalid SQL.
        for (qsizetype i = 0; i < values.size(); ++i) marks << "?";
        return exec(QStringLiteral("INSERT INTO AMBULATLIST (%1) VALUES (%2) RETURNING AMBULLIST_ID")
                        .arg(values.keys().join(", "), marks.join(", ")),
                    values.values())
            .toInt();
    }
    QStringList sheetColumns()
    {
        // The transaction is declared before the query that uses it, so the query is destroyed
        // first when the function returns.
        db::Transaction t(base.db(), db::TransactionParams::report());
        db::Query q(base.db(), t);
        // The catalogue pads names with blanks to a fixed width; without TRIM no exact comparison
        // with a slot's column name would match.
        q.setSql("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'AMBULATLIST'");
        q.open();
        QStringList names;
        for (; !q.eof(); q.next()) names << q.field(0).toString();
        return names;
    }

    // Members are built in this order and destroyed in reverse, so home is in place for the whole
    // life of base.
    test::TempHome home;
    test::TestDatabase base;
};

}  // namespace

TEST_F(AmbSheetTest, ANewSheetIsStoredWithItsDefaultsAndEverythingElseEmpty)
{
    const QDate today(2024, 3, 5);
    const QVariantMap defaults = AmbSheet::newSheetDefaults(today);
    const int first = insertSheet(defaults);
    // The same map goes in twice: nothing in the defaults may stop a second sheet from being
    // stored beside the first.
    const int second = insertSheet(defaults);
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);  // key 0 asks the database for a new key every time

    // SELECT * brings back the columns the insert never named, which the last loop over the stored
    // row needs.
    const QVariantMap stored = row("SELECT * FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {first});
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(stored.value("AMBULAT_OBS").toInt(), 1);
    EXPECT_EQ(stored.value("PAT_SIGN").toInt(), 1);
    EXPECT_EQ(stored.value("OBSERV_DATA").toDate(), today);
    EXPECT_EQ(stored.value("TERAPY").toString(), QStringLiteral("Нереимбурсна:\r\nРеимбурсна:\r\n"));
    for (const char* flag : {"PAY_OBSERV", "OBSERV_YN", "DOMASH_OBS", "ILL_LIST", "NAET", "ZAMESTVASH", "REJECT_LIST",
                             "LKK_OSTRO_ZAB", "RECEPT_HOSPIT", "ECHO_GR", "RISKGROUP"}) {
        // A column missing from the row would also read as 0 through toInt, so its presence is
        // checked separately from its value.
        EXPECT_TRUE(stored.value(flag).isValid()) << flag;
        EXPECT_EQ(stored.value(flag).toInt(), 0) << flag;
    }
    // Every column the defaults leave out starts empty: the numbers, the links, the flags the save sets. The marks of
    // the row's writes are the database's own.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (it.key() == "AMBULLIST_ID" || defaults.contains(it.key()) || db::isMarkColumn(it.key())) continue;
        EXPECT_TRUE(it.value().isNull()) << it.key().toStdString() << " = " << it.value().toString().toStdString();
    }
    // The loop above skips whatever the defaults contain. These columns must therefore be absent
    // from the defaults themselves, or a preset number or link would slip past it.
    for (const char* empty : {"AMBULATLIST_NUM", "CURRENT_ZAM_DOC", "TALONTELK", "PATIENT_ID", "FIRSTRC_ID"})
        EXPECT_FALSE(defaults.contains(empty)) << empty;
}

TEST_F(AmbSheetTest, ASheetLinksOnlyToRowsThatExist)
{
    // Inserts a parent row and hands back its key. The inserts pass 0 as key and read the real one
    // through RETURNING; a statement that returned no row would give 0 and be reported with its
    // SQL.
    const auto key = [this](const QString& sql, const QVariantList& params = {}) {
        const int k = exec(sql, params).toInt();
        EXPECT_GT(k, 0) << sql.toStdString();
        return k;
    };
    const int patient = key("INSERT INTO PATIENT (PATIENT_ID, EGN) VALUES (0, '8001011234') RETURNING PATIENT_ID");
    const int user = key("INSERT INTO USERS (USER_ID, USER_NAME) VALUES (0, 'lekar') RETURNING USER_ID");
    // The doctor names a user, so the user row has to be inserted first.
    const int doctor = key("INSERT INTO DOCTORS (PROFF_ID, USER_ID) VALUES (0, ?) RETURNING PROFF_ID", {user});
    const int period = key("INSERT INTO PERIODS (PERIOD_ID, PERIOD_STATUS) VALUES (0, 'активен') RETURNING PERIOD_ID");
    const int opl = key("INSERT INTO OPL (PROFF_ID, UNIC_PROFF_NUM, REG_PROFF_NUM, PROFF_EGN, CODE_SIMP) "
                        "VALUES (0, '1234567890', '2201131234', '0000000000', '00') RETURNING PROFF_ID");
    const int mkb = key("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE) VALUES (0, 'J45.0') RETURNING MKB_ID");
    const int immun = key("INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE) VALUES (0, 'MMR') RETURNING IMMUNPROG_ID");
    const int proc = key("INSERT INTO CODEPROCEDURE (PROCEDURE_ID, PROCEDURE_CODE) VALUES (0, '89.03') RETURNING PROCEDURE_ID");
    const int rp = key("INSERT INTO RPFORM (RPFORM_ID, MONTH_RECEPT) VALUES (0, 0) RETURNING RPFORM_ID");
    const int tests = key("INSERT INTO MEDNAPRAVL (NAP_ID, DOC_TYPE, PRICE) VALUES (0, '1', 12.5) RETURNING NAP_ID");
    const int simp = key("INSERT INTO NAP_TO_SIMP (SIMP_NAP_ID, SEND_FOR, CONSULT_NO_DISP) VALUES (0, ?, 1) RETURNING SIMP_NAP_ID",
                         {QStringLiteral("Консулт")});
    const int vsd = key("INSERT INTO NAP_TO_VSD (VSD_NAP_ID, OBS_VSDCODE, BOLNICHNA) VALUES (0, '89.07', 0) RETURNING VSD_NAP_ID");
    const int prot = key("INSERT INTO MED_PROT (PROT_ID, DIAG_ID) VALUES (0, 0) RETURNING PROT_ID");
    const int talon = key("INSERT INTO CLINIC_PROCED (TALON_ID, PROCED_NUM) VALUES (0, '01') RETURNING TALON_ID");
    const int sick = key("INSERT INTO BOLNICH_LIST (BOLNICHEN_ID) VALUES (0) RETURNING BOLNICHEN_ID");
    const int green = key("INSERT INTO GREENRECEPT (GRREP_ID, MEDECINE1) VALUES (0, 'DIAZEPAM') RETURNING GRREP_ID");

    // The links the database keeps, with the row each points at.
    struct Link {
        QString column;
        // Key of a row that exists. The sheet is first stored with it, and the loop then moves the
        // link away from it.
        int target;
        // Used only in the failure message.
        QString table;
    };
    std::vector<Link> links{{"PATIENT_ID", patient, "PATIENT"},     {"DOC_ID", doctor, "DOCTORS"},
                            {"PERIOD_ID", period, "PERIODS"},       {"OWNER_ID", user, "USERS"},
                            {"OPL_DOC_ID", opl, "OPL"},             {"LEAD_MKB", mkb, "MKB_CODE"},
                            {"MED_PROTOK", prot, "MED_PROT"},       {"CLINICPROCED_ID", talon, "CLINIC_PROCED"}};
    // One parent row can serve several links, so all four columns point at the same diagnosis.
    for (int k = 1; k <= 4; ++k) links.push_back({QStringLiteral("ATTEND_MKB_%1").arg(k), mkb, "MKB_CODE"});
    for (const char* c : {"IMMUNTYPE_ID", "IMMUNTYPE_ID1", "IMMUNTYPE_ID2"}) links.push_back({c, immun, "CODEIMMUNIZATIONS"});
    // Only slots 0 to 5 belong in this list, because every entry must be refused a missing row
    // further down. Slots 6 to 8 are set on the sheet separately.
    for (int k = 0; k < 6; ++k) links.push_back({AmbSheet::kPrescriptionSlots[k].link, rp, "RPFORM"});
    for (const auto& slot : AmbSheet::kTestSlots) links.push_back({slot.link, tests, "MEDNAPRAVL"});
    for (int k = 1; k <= 6; ++k) links.push_back({QStringLiteral("OBMED_NAP_%1").arg(k), tests, "MEDNAPRAVL"});
    // Slots 0 to 2 are checked by the database; slot 3 is only filled in, below.
    for (int k = 0; k < 3; ++k) links.push_back({AmbSheet::kConsultationSlots[k].link, simp, "NAP_TO_SIMP"});
    for (int k = 1; k <= 3; ++k) links.push_back({QStringLiteral("C_SIMP_%1_ID").arg(k), proc, "CODEPROCEDURE"});

    QVariantMap sheet = AmbSheet::newSheetDefaults(QDate(2024, 3, 5));
    for (const Link& l : links) sheet.insert(l.column, l.target);
    // Links the save and the editors only test for being set.
    sheet.insert(AmbSheet::kConsultationSlots[3].link, simp);
    for (const auto& slot : AmbSheet::kHighSpecSlots) sheet.insert(slot.link, vsd);
    for (int k = 6; k < 9; ++k) sheet.insert(AmbSheet::kPrescriptionSlots[k].link, rp);
    sheet.insert("MED_PROTOK2", prot);
    sheet.insert("BOL_LIST_ID", sick);
    sheet.insert("GREENRP_ID", green);
    sheet.insert("ANKETAID", 777);  // a card in the documents database: no link the main database could keep
    // Storing the sheet with every link set is the first half of the test: links to existing rows
    // must be accepted together.
    const int id = insertSheet(sheet);
    ASSERT_GT(id, 0);

    for (const Link& l : links) {
        SCOPED_TRACE(l.column.toStdString());
        try {
            // With a target of 1 this tries 1001, a key the test did not insert. A refused update
            // leaves the sheet unchanged, so each column is tried on its own and the sheet still
            // names its prescription and patient for the deletes below.
            exec(QStringLiteral("UPDATE AMBULATLIST SET %1 = ? WHERE AMBULLIST_ID = ?").arg(l.column), {l.target + 1000, id});
            // Reached only if the update did not throw. The failure is not fatal, so the remaining
            // columns are still tried.
            ADD_FAILURE() << "a link to a missing " << l.table.toStdString() << " row was stored";
        } catch (const db::DbError& e) {
            // Other database errors, such as an unknown column, land here too; only a foreign key
            // violation proves the link is kept.
            EXPECT_TRUE(e.isForeignKeyViolation()) << e.message().toStdString();
        }
    }

    // A prescription or a patient an examination names cannot go; once the sheet is gone, they can.
    EXPECT_THROW(exec("DELETE FROM RPFORM WHERE RPFORM_ID = ?", {rp}), db::DbError);
    EXPECT_THROW(exec("DELETE FROM PATIENT WHERE PATIENT_ID = ?", {patient}), db::DbError);
    // The sheet must go before the rows it names. The two deletes after it repeat the refused
    // ones, and an exception from either would fail the test.
    exec("DELETE FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {id});
    exec("DELETE FROM RPFORM WHERE RPFORM_ID = ?", {rp});
    exec("DELETE FROM PATIENT WHERE PATIENT_ID = ?", {patient});
}

// Gathers the column names from the four slot tables and compares them with the catalogue, so a
// misspelled name is found here and not when a sheet is saved.
TEST_F(AmbSheetTest, EveryColumnOfTheSlotsIsAColumnOfTheSheet)
{
    const QStringList columns = sheetColumns();
    QStringList named;
    for (const auto& s : AmbSheet::kConsultationSlots) named << s.speciality << s.number << s.link;
    for (const auto& s : AmbSheet::kHighSpecSlots) named << s.speciality << s.number << s.link;
    for (const auto& s : AmbSheet::kTestSlots) named << s.number << s.link;
    for (const auto& s : AmbSheet::kPrescriptionSlots) {
        named << s.link << s.number;
        // The series column is optional: a slot without one holds null, which must not be looked
        // up as a name.
        if (s.series) named << s.series;
    }
    // The comparison is case-sensitive, so a slot must spell its column exactly as the catalogue
    // does.
    for (const QString& c : named) EXPECT_TRUE(columns.contains(c)) << c.toStdString();
    // removeDuplicates returns how many entries it dropped. Zero means no two slots share a
    // column, where one would overwrite the other's value.
    EXPECT_EQ(named.removeDuplicates(), 0);
}

TEST_F(AmbSheetTest, TheInsuranceReplyIsNamedAfterThePersonAndTheDay)
{
    const QDate day(2024, 3, 5);
    struct Case {
        QString number;
        QDate date;
        QString name;  // empty: no name
    };
    // The date is written as day, month and four-digit year, with leading zeros: 5 March 2024
    // becomes 05032024. An empty number, an invalid date, or a number with a path or a space in it
    // gives an empty name.
    const Case cases[] = {
        {"8001011234", day, "8001011234_05032024.xml"},
        {"AB1234567", QDate(2023, 12, 31), "AB1234567_31122023.xml"},
        {"", day, ""},
        {"8001011234", QDate(), ""},
        {"../../x", day, ""},  // the name is used as a file name in a folder
        {"8001 011234", day, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number.toStdString());
        EXPECT_EQ(AmbSheet::insuranceReplyFileName(c.number, c.date), c.name);
    }

    // The column holds the name of a citizen's reply in full.
    const QString name = AmbSheet::insuranceReplyFileName("8001011234", day);
    // Ten digits, an underscore, eight digits of date and the four characters of ".xml" make 23.
    EXPECT_EQ(name.size(), 23);
    QVariantMap sheet = AmbSheet::newSheetDefaults(day);
    sheet.insert("CheckOsig", name);
    const int id = insertSheet(sheet);
    // The database folds unquoted names to upper case, so the value is looked up as CHECKOSIG
    // although the statements write CheckOsig.
    EXPECT_EQ(row("SELECT CheckOsig FROM AMBULATLIST WHERE AMBULLIST_ID = ?", {id}).value("CHECKOSIG").toString(), name);
}
