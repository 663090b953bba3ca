// The schema scripts are the one description of a database: a database made by upgrading the oldest layout
// the program knows must have the very structure of one made from the scripts, as the system tables describe
// it. Also the pieces the upgrade is made of: statements found in a script by name, the column order, and the
// kind of error that says an object is missing.
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <functional>
#include <map>

#include "fixtures/TestEnv.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/SchemaProbe.h"
#include "platform/db/SchemaScript.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/DataModule2.h"
#include "shell/SchemaUpgrade.h"

using namespace quorvel;

namespace {

using Structure = std::map<QString, QString>;

// An invalid variant becomes the word null, so a missing value and an empty text stay apart in a
// description. Trimming is needed because the system tables pad their fixed-width names with
// blanks, and the names become keys here.
QString text(const QVariant& v) { return v.isValid() ? v.toString().trimmed() : QStringLiteral("null"); }

// Each call reads in a transaction of its own and returns all the rows at once, so nothing in the
// result hangs on the query or the transaction. The query is declared after the transaction it
// uses and is therefore destroyed before it.
std::vector<QVariantList> rowsOf(db::Database& db, const QString& sql, const QVariantList& params = {})
{
    db::Transaction t(db, db::TransactionParams::report());
    db::Query q(db, t);
    q.setSql(sql);
    q.setParams(params);
    q.open();
    return q.fetchAll();
}

// Every user object of the database at path, by kind and name, with what must be equal between two databases
// of one structure. Internal names the engine makes up (domains of columns, ids) are left out; the order of a
// table's columns counts.
Structure structureOf(const QString& path)
{
    // The function attaches on its own by path. The tests close their own attachment first, so
    // what is compared is what the file holds for a newcomer.
    db::Database db;
    db.connect(path);
    Structure s;
    // Several rows may share one key: the first starts the entry, later ones are appended after a
    // bar. With from = 1 the name in row[0] is left out, as it is already in the key. An index on
    // EGN of PATIENT gets its header row starting with "PATIENT 0 0 0", and its segment row then
    // adds " | EGN". Rows of one key must therefore arrive in a fixed order.
    const auto add = [&s](const QString& key, const QVariantList& row, int from) {
        QStringList parts;
        for (int i = from; i < row.size(); ++i) parts << text(row[i]);
        QString& entry = s[key];
        entry += (entry.isEmpty() ? QString() : QStringLiteral(" | ")) + parts.join(QLatin1Char(' '));
    };

    // No ORDER BY is needed where a key has a single row, since the map sorts by key. The system
    // flag of a user's object may be null as well as 0, hence the COALESCE here and in the queries
    // below.
    for (const auto& r : rowsOf(db, "SELECT RDB$RELATION_NAME, RDB$RELATION_TYPE, RDB$VIEW_SOURCE FROM RDB$RELATIONS "
                                    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"))
        add("table " + text(r[0]), r, 1);

    // Columns are numbered by counting rather than by RDB$FIELD_POSITION, which can have gaps once
    // a column has been dropped. Stored positions 0, 1 and 3 give #1, #2 and #3, the same as in a
    // table that never lost a column.
    QString table;
    int rank = 0;
    for (const auto& r :
         rowsOf(db, "SELECT rf.RDB$RELATION_NAME, rf.RDB$FIELD_NAME, f.RDB$FIELD_TYPE, f.RDB$FIELD_SUB_TYPE, "
                    "f.RDB$FIELD_LENGTH, f.RDB$FIELD_SCALE, f.RDB$FIELD_PRECISION, f.RDB$CHARACTER_LENGTH, "
                    "f.RDB$CHARACTER_SET_ID, COALESCE(rf.RDB$COLLATION_ID, f.RDB$COLLATION_ID), "
                    "COALESCE(rf.RDB$NULL_FLAG, f.RDB$NULL_FLAG, 0), rf.RDB$DEFAULT_SOURCE, f.RDB$COMPUTED_SOURCE "
                    "FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                    "JOIN RDB$RELATIONS r ON r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME "
                    "WHERE COALESCE(r.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY rf.RDB$RELATION_NAME, rf.RDB$FIELD_POSITION")) {
        // The count starts again with each table. This works only because the query sorts by table
        // first and by position second.
        if (text(r[0]) != table) {
            table = text(r[0]);
            rank = 0;
        }
        // The row is copied because the loop's one is const. The rank goes in at index 2, behind
        // the table and column names, and the description starts there: TALON_DATE, second in
        // CLINIC_PROCED, is described from "#2" on.
        QVariantList described = r;
        described.insert(2, QStringLiteral("#%1").arg(++rank));
        add("column " + table + "." + text(r[1]), described, 2);
    }

    // Only foreign keys have a row in RDB$REF_CONSTRAINTS, so the LEFT JOIN keeps primary and
    // unique keys in the result. A constraint declared without a name gets a numbered one from the
    // engine and would show up as a difference, so names in the scripts and in the upgrade must be
    // given and must agree.
    for (const auto& r :
         rowsOf(db, "SELECT rc.RDB$CONSTRAINT_NAME, rc.RDB$RELATION_NAME, rc.RDB$CONSTRAINT_TYPE, rc.RDB$INDEX_NAME, "
                    "ref.RDB$CONST_NAME_UQ, ref.RDB$UPDATE_RULE, ref.RDB$DELETE_RULE FROM RDB$RELATION_CONSTRAINTS rc "
                    "JOIN RDB$RELATIONS r ON r.RDB$RELATION_NAME = rc.RDB$RELATION_NAME "
                    "LEFT JOIN RDB$REF_CONSTRAINTS ref ON ref.RDB$CONSTRAINT_NAME = rc.RDB$CONSTRAINT_NAME "
                    "WHERE COALESCE(r.RDB$SYSTEM_FLAG, 0) = 0 AND rc.RDB$CONSTRAINT_TYPE <> ?",
                    {QStringLiteral("NOT NULL")}))  // not-null is a column's nullability, compared there
        add("constraint " + text(r[0]), r, 1);

    // This header row must be added before the segments below, or the two parts of an entry would
    // change places. An index on an expression has no segments and is told apart by its expression
    // source alone.
    for (const auto& r :
         rowsOf(db, "SELECT RDB$INDEX_NAME, RDB$RELATION_NAME, COALESCE(RDB$UNIQUE_FLAG, 0), COALESCE(RDB$INDEX_TYPE, 0), "
                    "COALESCE(RDB$INDEX_INACTIVE, 0), RDB$FOREIGN_KEY, RDB$EXPRESSION_SOURCE FROM RDB$INDICES "
                    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"))
        add("index " + text(r[0]), r, 1);
    // Sorting by position makes the order of columns within an index count: one on (A, B) differs
    // from one on (B, A).
    for (const auto& r : rowsOf(db, "SELECT s.RDB$INDEX_NAME, s.RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS s "
                                    "JOIN RDB$INDICES i ON i.RDB$INDEX_NAME = s.RDB$INDEX_NAME "
                                    "WHERE COALESCE(i.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY s.RDB$INDEX_NAME, s.RDB$FIELD_POSITION"))
        add("index " + text(r[0]), r, 1);

    // The source is compared as text, so a trigger the upgrade makes must match the script down to
    // the comments and line breaks in its body. The inactive flag is read too, because a trigger
    // switched off keeps the same source.
    for (const auto& r : rowsOf(db, "SELECT RDB$TRIGGER_NAME, RDB$RELATION_NAME, RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE, "
                                    "COALESCE(RDB$TRIGGER_INACTIVE, 0), RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS "
                                    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"))
        add("trigger " + text(r[0]), r, 1);

    // The procedure's source holds its body but not its parameters, so a changed parameter would
    // go unnoticed without the next query, which appends to the same entries.
    for (const auto& r : rowsOf(db, "SELECT RDB$PROCEDURE_NAME, RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES "
                                    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"))
        add("procedure " + text(r[0]), r, 1);
    // Parameter type 0 is input and 1 is output, and each kind is numbered from 0. Sorting by type
    // and then by number gives the inputs first and a stable description.
    for (const auto& r :
         rowsOf(db, "SELECT p.RDB$PROCEDURE_NAME, p.RDB$PARAMETER_NAME, p.RDB$PARAMETER_TYPE, p.RDB$PARAMETER_NUMBER, "
                    "f.RDB$FIELD_TYPE, f.RDB$FIELD_LENGTH, f.RDB$FIELD_SCALE, f.RDB$CHARACTER_LENGTH "
                    "FROM RDB$PROCEDURE_PARAMETERS p JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = p.RDB$FIELD_SOURCE "
                    "WHERE COALESCE(p.RDB$SYSTEM_FLAG, 0) = 0 "
                    "ORDER BY p.RDB$PROCEDURE_NAME, p.RDB$PARAMETER_TYPE, p.RDB$PARAMETER_NUMBER"))
        add("procedure " + text(r[0]), r, 1);

    for (const auto& r : rowsOf(db, "SELECT RDB$FUNCTION_NAME, RDB$DETERMINISTIC_FLAG, RDB$FUNCTION_SOURCE "
                                    "FROM RDB$FUNCTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"))
        add("function " + text(r[0]), r, 1);
    // The value a function returns is listed among its arguments, at position 0, so a change of
    // the return type is seen here as well.
    for (const auto& r :
         rowsOf(db, "SELECT a.RDB$FUNCTION_NAME, a.RDB$ARGUMENT_NAME, a.RDB$ARGUMENT_POSITION, f.RDB$FIELD_TYPE, "
                    "f.RDB$FIELD_LENGTH, f.RDB$CHARACTER_LENGTH FROM RDB$FUNCTION_ARGUMENTS a "
                    "JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = a.RDB$FIELD_SOURCE "
                    "WHERE COALESCE(a.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY a.RDB$FUNCTION_NAME, a.RDB$ARGUMENT_POSITION"))
        add("function " + text(r[0]), r, 1);

    // Only the start and the step are compared, not the current value: a generator that has
    // already handed out numbers is still the same structure.
    for (const auto& r : rowsOf(db, "SELECT RDB$GENERATOR_NAME, RDB$INITIAL_VALUE, RDB$GENERATOR_INCREMENT "
                                    "FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"))
        add("generator " + text(r[0]), r, 1);

    // The attachment is closed before returning, as a caller may delete the file and make it anew
    // under the same name.
    db.disconnect();
    return s;
}

// Each object that differs, named: missing from the upgraded database, only there, or described otherwise.
QStringList differences(const Structure& made, const Structure& upgraded)
{
    // The result is empty only when both maps hold the same names with the same descriptions. Each
    // line starts with the entry's name and a colon, and the tests look for that beginning.
    QStringList out;
    for (const auto& [name, description] : made) {
        const auto it = upgraded.find(name);
        if (it == upgraded.end()) out << name + ": missing after the upgrade";
        else if (it->second != description) out << name + ": new [" + description + "] upgraded [" + it->second + "]";
    }
    // The first pass has dealt with the names found in both maps, so this one reports only the
    // names absent from the new database and nothing appears twice.
    for (const auto& [name, description] : upgraded)
        if (!made.count(name)) out << name + ": only after the upgrade";
    return out;
}

// Gives each test a temporary home for its databases, a recorder of messages, and the means to age
// a new database and upgrade it again. The old layouts are made by taking things away from a
// database built by the current scripts, so anything the upgrade learns to add must also be
// dropped here, or its making goes untested.
class SchemaCompareTest : public ::testing::Test {
protected:
    // The shared variables are reset both before and after, so a test neither inherits what an
    // earlier one left nor leaves anything behind.
    void SetUp() override { ResetCommonVar(); }
    void TearDown() override { ResetCommonVar(); }

    // Statements run one by one in the order given, and the order matters: the engine refuses to
    // drop what something else still depends on.
    static void ddl(db::Database& db, const QStringList& statements)
    {
        for (const QString& sql : statements) test::executeImmediate(db, sql);
    }
    // Finds the key through the index that enforces it, as the constraint's own row does not name
    // its columns. Table and column are compared as data, so they must be written in capitals as
    // the engine stores them. The result is empty when the column has no foreign key.
    static QString foreignKeyName(db::Database& db, const QString& table, const QString& column)
    {
        const auto r = rowsOf(db,
                              "SELECT rc.RDB$CONSTRAINT_NAME FROM RDB$RELATION_CONSTRAINTS rc "
                              "JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = rc.RDB$INDEX_NAME "
                              "WHERE rc.RDB$RELATION_NAME = ? AND s.RDB$FIELD_NAME = ? AND rc.RDB$CONSTRAINT_TYPE = ?",
                              {table, column, QStringLiteral("FOREIGN KEY")});
        return r.empty() ? QString() : text(r.front().front());
    }

    // The oldest main database the program upgrades: none of what the upgrade adds is there yet.
    static void oldestMainLayout(db::Database& db)
    {
        // The foreign key goes before its column, and triggers and tables go before the generators
        // listed with them. The two shortened columns are dropped and added again because the
        // engine does not let a VARCHAR become shorter. An added column lands at the end, so
        // POSITION puts it back; otherwise the test would measure a wrong order of its own making.
        ddl(db, {"ALTER TABLE AMBULATLIST DROP CONSTRAINT " + foreignKeyName(db, "AMBULATLIST", "CLINICPROCED_ID"),
                 "ALTER TABLE AMBULATLIST DROP CLINICPROCED_ID",
                 "DROP TRIGGER PATHVALUESTRIG", "DROP TABLE PATHVALUES", "DROP GENERATOR GEN_PATHVALUES",
                 "DROP TRIGGER CLINICPROCTRIG", "DROP TABLE CLINIC_PROCED", "DROP GENERATOR GEN_CLINICPROC",
                 "ALTER TABLE COMMONDATA DROP OLD_USER", "ALTER TABLE COMMONDATA DROP STOPSHOW_NASTR",
                 "ALTER TABLE BOLNICH_LIST DROP RELATIONSHIP", "ALTER TABLE BOLNICH_LIST DROP GLEDAN_EGN",
                 "ALTER TABLE BOLNICH_LIST DROP EGN_ENCH_GLED",
                 "DROP PROCEDURE SECOND_AMB_LIST",
                 "DROP INDEX IX_PATIENT_NAME", "DROP INDEX IX_PATIENT_SECOND_NAME", "DROP INDEX IX_PATIENT_FAMILI_NAME",
                 "DROP INDEX IX_AMBULATLIST_OBSERV_DATA", "DROP INDEX IX_AMBULATLIST_NUM",
                 "DROP INDEX IX_AMBULATLIST_DAY_TIME", "DROP INDEX IX_PREGAN_PATIENT",
                 "DROP INDEX IX_DISP_PATIENTS_PATH",
                 // Diagnoses' names of at most 255 characters, in their place among the columns.
                 "ALTER TABLE MKB_CODE DROP DESEAS_NAME", "ALTER TABLE MKB_CODE ADD DESEAS_NAME VARCHAR(255)",
                 "ALTER TABLE MKB_CODE ALTER DESEAS_NAME POSITION 3",
                 // Tax numbers of at most ten characters.
                 "ALTER TABLE REPORTDATA DROP DAN_NUM", "ALTER TABLE REPORTDATA ADD DAN_NUM VARCHAR(10)",
                 "ALTER TABLE REPORTDATA ALTER DAN_NUM POSITION 20"});
        // Rows without the marks of the writes that stored them, and a foreigner's identifier held twice as well.
        for (const char* t : {"PATIENT", "AMBULATLIST", "RPFORM", "MEDNAPRAVL", "NAP_TO_SIMP", "NAP_TO_VSD"})
            ddl(db, {QStringLiteral("DROP TRIGGER %1_SAVE_MARK").arg(QLatin1String(t)),
                     QStringLiteral("ALTER TABLE %1 DROP FIRST_SAVE_MARK").arg(QLatin1String(t)),
                     QStringLiteral("ALTER TABLE %1 DROP SAVE_MARK").arg(QLatin1String(t))});
        // The index and the trigger go first, since a column can be dropped only when nothing
        // depends on it any more.
        ddl(db, {"DROP INDEX UQ_PATIENT_IDENT_NUM", "DROP TRIGGER PATIENT_IDENT_REPEAT",
                 "ALTER TABLE PATIENT DROP IDENT_REPEAT"});
        // Foreigners' substitute numbers drawn from the patients' keys.
        ddl(db, {QStringLiteral("DROP GENERATOR GEN_FOREIGNER_NUM")});
        // Patients' names searched as stored, and the month's lists reading the whole register.
        ddl(db, {"DROP INDEX IX_PATIENT_NAME_NORM", "DROP INDEX IX_PATIENT_BORN_DATE", "DROP INDEX IX_PATIENT_OSCHECK_TRY",
                 "DROP INDEX IX_PATIENT_DISPANS_SET", "DROP INDEX IX_PATIENT_REGISTERED_BORN",
                 "DROP INDEX IX_PATIENT_REGISTERED_SINCE", "DROP INDEX IX_PATIENT_MATERNAL_OPEN",
                 "DROP INDEX IX_PATIENT_CHILD_OPEN",
                 "DROP TRIGGER PATIENT_NAME_NORM", "DROP FUNCTION NORMAL_NAME",
                 "ALTER TABLE PATIENT DROP NAME_NORM"});
    }

    // The oldest documents database: cards without any of the later columns, no specialists' examinations.
    static void oldestDocumentsLayout(db::Database& db)
    {
        // The unique constraint covers KARDNUM, which is among the columns dropped next, so it has
        // to go first.
        QStringList drops{QStringLiteral("ALTER TABLE ANKETA DROP CONSTRAINT UQ_ANKETA_KARDNUM")};
        for (const char* c : {"NUMCIGAR", "HYPERTONIA", "BLPRES_DIAST", "BODYMI", "CENTRAL_FAT", "LDL", "VLDL",
                              "NO_FAMANAM", "NO_PERSANAM", "COLORECT_CARC", "DIABET_TYPE2", "HAVE_HYPERTONY",
                              "BLOOD_SECRETION", "KARDNUM", "FULLFILLED"})
            drops << QStringLiteral("ALTER TABLE ANKETA DROP ") + QLatin1String(c);
        drops << "DROP TRIGGER AMBLFROMSIMPTRIG" << "DROP TABLE AMBLFROMSIMP" << "DROP GENERATOR GEN_AMBLFROMSIMP";
        // Each name yields two statements, such as DROP TABLE EPIKRIZA and DROP GENERATOR
        // GEN_EPIKRIZA_ID. Dropping a table takes its triggers along, which frees the generator.
        for (const char* t : {"LECHEBPLAN", "FARMACMARSH", "EPIKRIZA", "DECLARACIA"})
            drops << QStringLiteral("DROP TABLE ") + QLatin1String(t) << QStringLiteral("DROP GENERATOR GEN_%1_ID").arg(QLatin1String(t));
        ddl(db, drops);
    }

    // Every call makes a new data module and a new upgrade, so a second call knows only what the
    // database itself tells it. The database is closed before returning, which lets the caller
    // open it by path, and the report is returned by value because the upgrade object ends here.
    SchemaUpgradeReport upgradeMain(const QString& path)
    {
        TDataModule1 dm;
        dm.connectDatabase(path);
        SchemaUpgrade up(dm);
        up.registration.serviceProgram.clear();  // the service is no part of the structure
        up.run();
        dm.SanvoroDB.disconnect();
        return up.report();
    }

    test::TempHome home;
    ui::RecordingSink messages;
};

QString joined(const QStringList& list) { return list.join(QLatin1Char('\n')); }

}  // namespace

// Ages one of two equal databases, puts data in it, upgrades it and compares it with the other.
// The data is there because a structure can come out right while the contents of a widened column
// are lost.
TEST_F(SchemaCompareTest, AnUpgradedMainDatabaseIsStructuredAsANewOne)
{
    const QString made = home.file("made.fdb");
    const QString upgraded = home.file("upgraded.fdb");
    test::createTestDatabase(made);
    test::createTestDatabase(upgraded);
    {
        db::Database db;
        db.connect(upgraded);
        oldestMainLayout(db);
        db.disconnect();
    }
    // Without this check the comparison at the end could pass merely because nothing had been
    // taken away. ASSERT ends the test at once, as the rest would prove nothing.
    ASSERT_FALSE(differences(structureOf(made), structureOf(upgraded)).isEmpty());  // the layout is older
    // 255 characters fill the old column completely. They are Cyrillic, two bytes each in UTF-8,
    // so a width reckoned in bytes instead of characters would not pass either.
    test::executeAt(upgraded, "INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME) VALUES (0, 'Y11.2', ?)",
                    {QString(255, QChar(u'я'))});
    test::executeAt(upgraded, "INSERT INTO REPORTDATA (RPDAT_ID, DAN_NUM) VALUES (0, '1234567890')");

    const SchemaUpgradeReport first = upgradeMain(upgraded);
    EXPECT_FALSE(first.changes.isEmpty());
    // The names widened, what they held kept, and the longest ICD-10 names fit.
    EXPECT_TRUE(first.changes.contains(QStringLiteral("Alter table MKB_CODE alter DESEAS_NAME type VARCHAR(%1)")
                                           .arg(kDiagnosisNameWidth)))
        << joined(first.changes).toStdString();
    EXPECT_EQ(test::peekAt(upgraded, "SELECT DESEAS_NAME FROM MKB_CODE WHERE MKB_CODE = 'Y11.2'").toString(),
              QString(255, QChar(u'я')));
    // Exactly as long as the new width, so a column narrower by even one character would refuse
    // the update.
    const QString longest(kDiagnosisNameWidth, QChar(u'ю'));
    test::executeAt(upgraded, "UPDATE MKB_CODE SET DESEAS_NAME = ? WHERE MKB_CODE = 'Y11.2'", {longest});
    EXPECT_EQ(test::peekAt(upgraded, "SELECT DESEAS_NAME FROM MKB_CODE WHERE MKB_CODE = 'Y11.2'").toString(), longest);
    // The tax number widened the same way: a VAT number fits, the number kept before stays.
    EXPECT_TRUE(first.changes.contains(QStringLiteral("Alter table REPORTDATA alter DAN_NUM type VARCHAR(12)")))
        << joined(first.changes).toStdString();
    EXPECT_EQ(test::peekAt(upgraded, "SELECT DAN_NUM FROM REPORTDATA").toString(), "1234567890");
    // Two letters and ten digits make 12 characters: exactly the new width, and two more than the
    // old column could take.
    test::executeAt(upgraded, "UPDATE REPORTDATA SET DAN_NUM = 'BG1234567890'");
    EXPECT_EQ(test::peekAt(upgraded, "SELECT DAN_NUM FROM REPORTDATA").toString(), "BG1234567890");
    EXPECT_FALSE(first.moved.isEmpty());  // added columns were put back where a new database has them

    // Both structures are read anew. The rows written above do not disturb the comparison, which
    // looks at system tables only and leaves out the generators' current values.
    const QStringList diff = differences(structureOf(made), structureOf(upgraded));
    EXPECT_TRUE(diff.isEmpty()) << joined(diff).toStdString();

    // An upgraded database must give the next run nothing to do. A step that fails to recognise
    // its own result would be repeated on each later run, and shows up here by name.
    const SchemaUpgradeReport second = upgradeMain(upgraded);
    EXPECT_TRUE(second.changes.isEmpty()) << joined(second.changes).toStdString();
    EXPECT_TRUE(second.moved.isEmpty()) << joined(second.moved).toStdString();
    EXPECT_TRUE(messages.records.empty());
}

TEST_F(SchemaCompareTest, AnUpgradedDocumentsDatabaseIsStructuredAsANewOne)
{
    const QString made = home.file("made-docs.fdb");
    const QString upgraded = home.file("upgraded-docs.fdb");
    test::createTestDatabase(made, QStringLiteral("documents"));
    test::createTestDatabase(upgraded, QStringLiteral("documents"));

    // One module stays attached throughout: the old layout is made through the same attachment the
    // upgrade then works on, so the upgrade must see structure changed under an open connection.
    TDataModule2 dm;
    dm.connectDatabase(upgraded);
    oldestDocumentsLayout(dm.MDocDatabase);
    dm.UpdateDocSanvoro();
    // That is 35 changes: 15 card columns, the trigger, table and generator of AMBLFROMSIMP, four
    // statements for each of the four other tables, and the unique constraint. Whoever adds a
    // column or table to the documents upgrade has to adjust this sum together with the old
    // layout.
    EXPECT_EQ(dm.lastChanges().size(), 15 + 3 + 4 * 4 + 1) << joined(dm.lastChanges()).toStdString();
    // The card columns came back at the end, and are moved among the earlier ones only where the order needs it.
    EXPECT_TRUE(dm.lastMoves().isEmpty()) << joined(dm.lastMoves()).toStdString();
    dm.MDocDatabase.disconnect();

    const QStringList diff = differences(structureOf(made), structureOf(upgraded));
    EXPECT_TRUE(diff.isEmpty()) << joined(diff).toStdString();
}

TEST_F(SchemaCompareTest, AnUpgradedDocumentsDatabaseGetsMiddleColumnsInTheirPlace)
{
    // Only a few card columns missing: the ones added go back among the others.
    const QString made = home.file("made-docs.fdb");
    const QString upgraded = home.file("upgraded-docs.fdb");
    test::createTestDatabase(made, QStringLiteral("documents"));
    test::createTestDatabase(upgraded, QStringLiteral("documents"));

    TDataModule2 dm;
    dm.connectDatabase(upgraded);
    // The constraint is dropped before KARDNUM, one of the two columns it covers. The other card
    // columns stay, so BODYMI and KARDNUM come back behind columns that belong after them.
    ddl(dm.MDocDatabase, {"ALTER TABLE ANKETA DROP BODYMI", "ALTER TABLE ANKETA DROP CONSTRAINT UQ_ANKETA_KARDNUM",
                          "ALTER TABLE ANKETA DROP KARDNUM"});
    dm.UpdateDocSanvoro();
    // The list is compared in order: the constraint comes last because it names KARDNUM, which has
    // to exist by then. The comparison is also exact in upper and lower case.
    EXPECT_EQ(dm.lastChanges(), (QStringList{"Alter table ANKETA add BodyMI varchar(20)", "Alter table ANKETA add KardNum integer",
                                             "ALTER TABLE ANKETA ADD CONSTRAINT UQ_ANKETA_KARDNUM UNIQUE (PATHIENTID, KARDNUM)"}));
    EXPECT_FALSE(dm.lastMoves().isEmpty());
    // Run again on the same module, so the two lists must describe the latest run only: changes
    // left over from the first would fail the checks below.
    dm.UpdateDocSanvoro();
    EXPECT_TRUE(dm.lastChanges().isEmpty());
    EXPECT_TRUE(dm.lastMoves().isEmpty());
    dm.MDocDatabase.disconnect();

    const QStringList diff = differences(structureOf(made), structureOf(upgraded));
    EXPECT_TRUE(diff.isEmpty()) << joined(diff).toStdString();
}

// Tests the comparison itself. If structureOf overlooked some kind of object, the upgrade tests
// would find no difference and pass for the wrong reason.
TEST_F(SchemaCompareTest, TheComparisonNamesEveryKindOfDifference)
{
    const QString made = home.file("made.fdb");
    test::createTestDatabase(made);
    const Structure reference = structureOf(made);

    // One change made to a new database; the statements run in order, as some need an earlier one.
    struct Case {
        const char* name;
        QStringList change;
        QString named;  // the entry the difference must name
    };
    // A change may bring more differences than the one named. Moving TALON_DATE from #2 to #5 also
    // shifts PROCED_NUM from #3 to #2 and the two columns after it. The key added without a name
    // is reported twice: the old name is missing, and the engine's own name is there only
    // afterwards. The generator can go only after the trigger that uses it.
    const Case cases[] = {
        {"column moved", {"ALTER TABLE CLINIC_PROCED ALTER COLUMN TALON_DATE POSITION 5"}, "column CLINIC_PROCED.TALON_DATE"},
        {"column longer", {"ALTER TABLE CLINIC_PROCED ALTER PROCED_NUM TYPE VARCHAR(8)"}, "column CLINIC_PROCED.PROCED_NUM"},
        {"column only in one", {"ALTER TABLE CUT_TALON_LKK ADD EXTRA INTEGER"}, "column CUT_TALON_LKK.EXTRA"},
        {"key under another name",
         {"ALTER TABLE PATHVALUES DROP CONSTRAINT FK_PATHVALUES_PATIENT",
          "ALTER TABLE PATHVALUES ADD FOREIGN KEY (PATIENT_ID) REFERENCES PATIENT (PATIENT_ID)"},
         "constraint FK_PATHVALUES_PATIENT"},
        {"index on another column", {"DROP INDEX IX_PATIENT_NAME", "CREATE INDEX IX_PATIENT_NAME ON PATIENT (EGN)"}, "index IX_PATIENT_NAME"},
        {"trigger switched off", {"ALTER TRIGGER CLINICPROCTRIG INACTIVE"}, "trigger CLINICPROCTRIG"},
        {"procedure body", {"ALTER PROCEDURE SECOND_AMB_LIST (PATIENT INTEGER, DATE_OB DATE, OB_TIME TIME, DOCTOR INTEGER, "
                            "PERIOD INTEGER, MKB INTEGER) RETURNS (LIST_ID INTEGER, OB_ANAMNEZA VARCHAR(348), "
                            "OB_CONDIT VARCHAR(348), OB_TERAPY VARCHAR(348)) AS BEGIN LIST_ID = NULL; END"},
         "procedure SECOND_AMB_LIST"},
        {"function body", {"ALTER FUNCTION NORMAL_NAME (S VARCHAR(80)) RETURNS VARCHAR(80) DETERMINISTIC AS BEGIN "
                           "RETURN S; END"},
         "function NORMAL_NAME"},
        {"generator gone", {"DROP TRIGGER SECURITY_BI", "DROP GENERATOR GEN_SECURITY_ID"}, "generator GEN_SECURITY_ID"},
        {"table gone", {"DROP TABLE CUT_TALON_LKK"}, "table CUT_TALON_LKK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = home.file("changed.fdb");
        // Each case starts from a fresh database, so that changes do not add up. On the first
        // round there is no file yet, and the failed removal does no harm.
        QFile::remove(path);
        test::createTestDatabase(path);
        {
            db::Database db;
            db.connect(path);
            ddl(db, c.change);
            db.disconnect();
        }
        const QStringList diff = differences(reference, structureOf(path));
        // The colon ends the name: without it, "index IX_PATIENT_NAME" would also match a
        // difference in IX_PATIENT_NAME_NORM. Any position will do, as other entries may differ
        // too.
        EXPECT_TRUE(std::any_of(diff.begin(), diff.end(), [&](const QString& d) { return d.startsWith(c.named + ":"); }))
            << joined(diff).toStdString();
    }
}

TEST(SchemaScript, FindsEachStatementByTheNameOfWhatItMakes)
{
    // The sample is uneven on purpose: a table name in small letters, a comment between columns, a
    // comma inside NUMERIC(9, 2), two blanks inside a quoted default, and bodies with semicolons
    // under another terminator. Splitting at every comma or semicolon would break it. The INSERT
    // makes no object and has to be passed over.
    const db::SchemaScript script(QStringLiteral(
        "-- Talons\n"
        "CREATE TABLE talons (\n"
        "  TALON_ID  INTEGER NOT NULL,\n"
        "  -- when it was cut\n"
        "  TALON_DATE    DATE,\n"
        "  Amount    NUMERIC(9, 2) DEFAULT 0,\n"
        "  NOTE      VARCHAR(20) DEFAULT 'a  b',\n"
        "  PATIENT_ID INTEGER,\n"
        "  CONSTRAINT PK_TALONS PRIMARY KEY (TALON_ID),\n"
        "  CONSTRAINT FK_TALONS_PATIENT FOREIGN KEY (PATIENT_ID) REFERENCES PATIENT (PATIENT_ID)\n"
        ");\n"
        "CREATE INDEX IX_TALONS_DATE ON TALONS (TALON_DATE);\n"
        "CREATE DESCENDING INDEX IX_TALONS_DESC ON TALONS (TALON_ID);\n"
        "CREATE SEQUENCE GEN_TALONS;\n"
        "INSERT INTO TALONS (TALON_ID) VALUES (0);\n"
        "SET TERM ^ ;\n"
        "CREATE TRIGGER TALONS_BI FOR TALONS ACTIVE BEFORE INSERT POSITION 0 AS\n"
        "BEGIN\n"
        "  -- a key of 0 is a new row\n"
        "  IF (NEW.TALON_ID = 0) THEN NEW.TALON_ID = GEN_ID(GEN_TALONS, 1);\n"
        "END^\n"
        "-- a talon's number as printed\n"
        "CREATE FUNCTION TALON_TEXT (N INTEGER) RETURNS VARCHAR(12) DETERMINISTIC AS\n"
        "BEGIN\n"
        "  RETURN LPAD(N, 12, '0');\n"
        "END^\n"
        "SET TERM ; ^\n"));

    // Comments go and runs of blanks shrink to one, but the quoted 'a  b' keeps both of its
    // blanks. The foreign key is left out while the primary key stays, so the table can be made
    // before the one it refers to.
    EXPECT_EQ(script.createTable("TALONS").toStdString(),
              "CREATE TABLE talons (TALON_ID INTEGER NOT NULL, TALON_DATE DATE, Amount NUMERIC(9, 2) DEFAULT 0, "
              "NOTE VARCHAR(20) DEFAULT 'a  b', PATIENT_ID INTEGER, CONSTRAINT PK_TALONS PRIMARY KEY (TALON_ID))");
    // Names come back in capitals however the script or the caller writes them, and the CONSTRAINT
    // lines are not taken for columns.
    EXPECT_EQ(script.columns("talons"), (QStringList{"TALON_ID", "TALON_DATE", "AMOUNT", "NOTE", "PATIENT_ID"}));
    EXPECT_EQ(script.columnDefinition("TALONS", "amount").toStdString(), "NUMERIC(9, 2) DEFAULT 0");
    // The key is asked for by its column and comes back as a statement of its own, carrying the
    // name the script gives it. That name is what keeps an upgraded database equal to a new one.
    EXPECT_EQ(script.foreignKey("TALONS", "PATIENT_ID"),
              "ALTER TABLE TALONS ADD CONSTRAINT FK_TALONS_PATIENT FOREIGN KEY (PATIENT_ID) REFERENCES PATIENT (PATIENT_ID)");
    EXPECT_EQ(script.index("IX_TALONS_DATE"), "CREATE INDEX IX_TALONS_DATE ON TALONS (TALON_DATE)");
    EXPECT_EQ(script.index("IX_TALONS_DESC"), "CREATE DESCENDING INDEX IX_TALONS_DESC ON TALONS (TALON_ID)");
    EXPECT_EQ(script.generator("GEN_TALONS"), "CREATE SEQUENCE GEN_TALONS");
    // The body stays as written: the database keeps it as the trigger's source.
    EXPECT_EQ(script.trigger("TALONS_BI"), "CREATE TRIGGER TALONS_BI FOR TALONS ACTIVE BEFORE INSERT POSITION 0 AS\n"
                                           "BEGIN\n"
                                           "  -- a key of 0 is a new row\n"
                                           "  IF (NEW.TALON_ID = 0) THEN NEW.TALON_ID = GEN_ID(GEN_TALONS, 1);\n"
                                           "END");
    // The comment standing before the function is not part of it, and neither is the terminator
    // after END.
    EXPECT_EQ(script.function("TALON_TEXT"), "CREATE FUNCTION TALON_TEXT (N INTEGER) RETURNS VARCHAR(12) DETERMINISTIC AS\n"
                                              "BEGIN\n"
                                              "  RETURN LPAD(N, 12, '0');\n"
                                              "END");

    // Each request fails for a reason of its own: an unknown table, an unknown column, a column
    // without a foreign key, and names that exist but belong to another kind of object.
    for (const auto& ask : std::vector<std::function<QString()>>{
             [&] { return script.createTable("NOPE"); },
             [&] { return script.columnDefinition("TALONS", "NOPE"); },
             [&] { return script.foreignKey("TALONS", "TALON_DATE"); },
             [&] { return script.trigger("GEN_TALONS"); },  // a generator is no trigger
             [&] { return script.procedure("TALONS_BI"); },
             [&] { return script.function("TALONS_BI"); },
         }) {
        // The error is caught by hand rather than with EXPECT_THROW, so that its kind can be
        // checked: it must be the program's own error and not one reported by the server.
        try {
            ask();
            ADD_FAILURE() << "an object the script lacks must not be made up";
        } catch (const db::DbError& e) {
            EXPECT_FALSE(e.isServerError());
        }
    }
}

// Reads the scripts the program ships, so a renamed object or a changed definition there is
// noticed without making a database.
TEST(SchemaScript, TheShippedScriptsHoldWhatTheUpgradesMake)
{
    const db::SchemaScript main = db::SchemaScript::shipped(QStringLiteral("main"));
    EXPECT_TRUE(main.createTable("PATHVALUES").startsWith("CREATE TABLE PATHVALUES (PATHVALUES_ID INTEGER NOT NULL, "));
    EXPECT_FALSE(main.createTable("PATHVALUES").contains("FOREIGN KEY"));  // added on its own after the table
    // A fixed count: adding a column to PATHVALUES in the script means changing it here too.
    EXPECT_EQ(main.columns("PATHVALUES").size(), 48);
    EXPECT_EQ(main.columnDefinition("BOLNICH_LIST", "RELATIONSHIP"), "VARCHAR(30)");
    EXPECT_TRUE(main.procedure("SECOND_AMB_LIST").startsWith("CREATE PROCEDURE SECOND_AMB_LIST ("));
    EXPECT_TRUE(main.function("NORMAL_NAME").startsWith("CREATE FUNCTION NORMAL_NAME ("));
    const db::SchemaScript documents = db::SchemaScript::shipped(QStringLiteral("documents"));
    EXPECT_TRUE(documents.trigger("AMBLFROMSIMPTRIG").startsWith("CREATE TRIGGER AMBLFROMSIMPTRIG FOR AMBLFROMSIMP"));
    EXPECT_EQ(documents.columnDefinition("ANKETA", "BodyMI"), "VARCHAR(20)");

    // Both scripts are loaded before this point, because from here on the data directory is one
    // that does not exist. A script that cannot be found must raise an error, since an empty one
    // would look like a database without objects.
    test::EnvVar nowhere("QUORVEL_DATA_DIR", QStringLiteral("/nonexistent/quorvel-data"));
    EXPECT_THROW(db::SchemaScript::shipped(QStringLiteral("main")), db::DbError);
}

TEST(SchemaScript, ColumnOrderStatementsMoveOnlyWhatIsOutOfPlace)
{
    // The order a table has, the order it should have, and the exact statements that lead from one
    // to the other.
    struct Case {
        const char* name;
        QStringList actual;
        QStringList wanted;
        QStringList statements;
    };
    // Positions count from 1, and each move is reckoned on the order the previous ones left. A D B
    // C becomes A B D C once B goes to 2, then A B C D once C goes to 3, so D needs no move. A
    // wanted column the table lacks takes no place: with B missing, C is rightly second. A column
    // unknown to the script ends up behind: A X C B becomes A B X C, then A B C X.
    const Case cases[] = {
        {"in order", {"A", "B", "C"}, {"A", "B", "C"}, {}},
        {"added at the end", {"A", "C", "B"}, {"A", "B", "C"}, {"ALTER TABLE T ALTER COLUMN B POSITION 2"}},
        {"two added at the end",
         {"A", "D", "B", "C"},
         {"A", "B", "C", "D"},
         {"ALTER TABLE T ALTER COLUMN B POSITION 2", "ALTER TABLE T ALTER COLUMN C POSITION 3"}},
        {"wanted but missing", {"A", "C"}, {"A", "B", "C"}, {}},
        {"own columns stay after", {"A", "X", "C", "B"}, {"A", "B", "C"},
         {"ALTER TABLE T ALTER COLUMN B POSITION 2", "ALTER TABLE T ALTER COLUMN C POSITION 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(db::columnOrderStatements("T", c.actual, c.wanted), c.statements);
    }
}

TEST_F(SchemaCompareTest, TheProbeTellsAMissingObjectFromAnyOtherFailure)
{
    const QString path = home.file("probe.fdb");
    test::createTestDatabase(path);
    db::Database db;
    db.connect(path);
    // One probe serves the whole test, so that anything it remembers from earlier questions has a
    // chance to be out of date in the later ones.
    db::SchemaProbe probe(db);

    EXPECT_TRUE(probe.column("PATIENT", "EGN"));
    EXPECT_FALSE(probe.column("PATIENT", "NO_SUCH_COLUMN"));
    // A missing table is an answer and not a failure: its columns simply do not exist.
    EXPECT_FALSE(probe.column("NO_SUCH_TABLE", "EGN"));
    // Text that is more than a plain name raises an error instead of being answered with false,
    // which an upgrade would take as a reason to add the column.
    EXPECT_THROW(probe.column("PATIENT", "EGN; DROP TABLE PATIENT"), db::DbError);
    EXPECT_TRUE(probe.table("patient"));
    EXPECT_FALSE(probe.table("NO_SUCH_TABLE"));
    EXPECT_TRUE(probe.generator("GEN_PATHVALUES"));
    EXPECT_TRUE(probe.trigger("PATHVALUESTRIG"));
    EXPECT_TRUE(probe.procedure("SECOND_AMB_LIST"));
    EXPECT_TRUE(probe.function("NORMAL_NAME"));
    EXPECT_FALSE(probe.function("SECOND_AMB_LIST"));  // a procedure is no function
    EXPECT_TRUE(probe.index("IX_PATIENT_NAME"));
    EXPECT_TRUE(probe.foreignKey("PATHVALUES", "PATIENT_ID"));
    EXPECT_FALSE(probe.foreignKey("PATHVALUES", "HEIGHT"));
    // The names come in the order of the table, which is what the reckoning of column moves needs
    // as its starting point.
    EXPECT_EQ(probe.columns("CLINIC_PROCED"),
              (QStringList{"TALON_ID", "TALON_DATE", "PROCED_NUM", "PLANED", "EMERGENCY", "SAVE_MARK", "FIRST_SAVE_MARK"}));

    // What was made after the names were read is found all the same: by another workstation, or through this
    // attachment.
    test::executeAt(path, "CREATE TABLE MADE_ELSEWHERE (ID INTEGER)");
    EXPECT_TRUE(probe.table("MADE_ELSEWHERE"));
    EXPECT_TRUE(probe.column("MADE_ELSEWHERE", "ID"));
    test::executeImmediate(db, "ALTER TABLE PATIENT ADD MADE_HERE INTEGER");
    EXPECT_TRUE(probe.column("PATIENT", "MADE_HERE"));
    // Asked before the index is made so that the probe has already said no once; that answer must
    // not be kept when the index appears two lines below.
    EXPECT_FALSE(probe.index("IX_MADE_HERE"));
    test::executeImmediate(db, "CREATE INDEX IX_MADE_HERE ON PATIENT (MADE_HERE)");
    EXPECT_TRUE(probe.index("IX_MADE_HERE"));

    // Hands back the error a statement ends in. If the statement succeeds, a client error is
    // returned instead, and the isServerError check below then fails, so a case that raises
    // nothing cannot pass unnoticed.
    const auto errorOf = [&db](const QString& sql) -> db::DbError {
        try {
            test::execute(db, sql);
        } catch (const db::DbError& e) {
            return e;
        }
        return db::DbError::client(QStringLiteral("no error"));
    };
    struct Case {
        const char* name;
        QString sql;
        bool missing;
    };
    // The last two are server errors as well, but nothing is missing in them. The duplicate insert
    // brings both of its equal keys, 5 and 5, in one statement, so it fails whatever rows the
    // table holds.
    const Case cases[] = {
        {"table unknown", "SELECT 1 FROM NO_SUCH_TABLE", true},
        {"column unknown", "SELECT NO_SUCH_COLUMN FROM PATIENT", true},
        {"procedure unknown", "EXECUTE PROCEDURE NO_SUCH_PROCEDURE", true},
        {"unique violation", "INSERT INTO CLINIC_PROCED (TALON_ID) SELECT 5 FROM RDB$DATABASE UNION ALL SELECT 5 FROM RDB$DATABASE", false},
        {"syntax", "SELEC 1 FROM PATIENT", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const db::DbError e = errorOf(c.sql);
        EXPECT_TRUE(e.isServerError()) << e.message().toStdString();
        EXPECT_EQ(e.isMissingObject(), c.missing) << e.message().toStdString();
    }
    // The wording alone does not decide: an error raised by the program with the server's very
    // phrase is still not a missing object.
    EXPECT_FALSE(db::DbError::client(QStringLiteral("Table unknown")).isMissingObject());
}
