// The upgrade of the main database on a fresh embedded database and on an older layout made from it, and the
// log-on registration of the background service against a private settings folder and unit folder.
#include <gtest/gtest.h>

#include <QProgressDialog>
#include <QRegularExpression>

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <limits>

#include "fixtures/MainDatabaseTest.h"
#include "platform/core/Settings.h"
#include "platform/db/Query.h"
#include "platform/db/SaveMark.h"
#include "platform/os/Registry.h"
#include "platform/os/ServiceInstaller.h"
#include "platform/os/ServiceManager.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Progress.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/SchemaUpgrade.h"

using namespace quorvel;

namespace {

// The two letters look the same on screen but are different code points, so a comparison or a
// query for one never finds the other. The upgrade is expected to turn the Latin one in
// PATIENT.SEX into the Cyrillic one.
const QString kLatinM = QStringLiteral("M");
const QString kCyrillicM = QStringLiteral("М");

// The tests make an older layout by dropping from a fresh database what the upgrade is able to
// make, then call upgrade() and compare three things: the report's texts, the system catalog and
// the stored rows. The helpers work on dm's own attachment but in transactions of their own, so
// what they write is committed before the upgrade starts and what they read is what the upgrade
// has committed.
class SchemaUpgradeTest : public test::MainDatabaseTest {
protected:
    // Runs statements on the module's own attachment, each committed (the test's setup and its checks).
    void exec(const QString& sql, const QVariantList& params = {}) { test::execute(dm.SanvoroDB, sql, params); }
    // Structure statements take no parameters, so the names of tables and columns are joined into
    // the text itself. They come from the tests' own literals.
    void ddl(const QString& sql) { test::executeImmediate(dm.SanvoroDB, sql); }
    // A new transaction for each call sees what was committed up to then, including the upgrade's
    // work. The rows are fetched before the commit, because the commit ends the cursor they come
    // from.
    std::vector<QVariantList> rows(const QString& sql, const QVariantList& params = {})
    {
        db::Transaction t(dm.SanvoroDB, db::TransactionParams::report());
        db::Query q(dm.SanvoroDB, t);
        q.setSql(sql);
        q.setParams(params);
        q.open();
        auto all = q.fetchAll();
        t.commit();
        return all;
    }
    // Gives the first column of the first row. When there is no row the result is an invalid
    // QVariant, whose toInt() is 0 and whose isNull() is true, so a check for 0 or for null holds
    // for a missing row as well.
    QVariant value(const QString& sql, const QVariantList& params = {})
    {
        const auto r = rows(sql, params);
        return r.empty() ? QVariant() : r.front().value(0);
    }
    // The catalog keeps unquoted names in upper case and the comparison is exact, so the name has
    // to be given in upper case. The same goes for hasColumn().
    bool hasTable(const QString& table)
    {
        return !rows("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?", {table}).empty();
    }
    bool hasColumn(const QString& table, const QString& column)
    {
        return !rows("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? AND RDB$FIELD_NAME = ?",
                     {table, column})
                    .empty();
    }
    // A foreign key is tied to its column through the index that carries it: the constraint names
    // the index, and the index's segments name the columns. Other things that depend on the
    // column, such as a trigger or an index of its own, are not looked for here and have to be
    // dropped by the caller first.
    void dropColumn(const QString& table, const QString& column)
    {
        // Constraints on the column go first, as an older database never had them.
        const auto constraints =
            rows("SELECT rc.RDB$CONSTRAINT_NAME FROM RDB$RELATION_CONSTRAINTS rc "
                 "JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = rc.RDB$INDEX_NAME "
                 "WHERE rc.RDB$RELATION_NAME = ? AND s.RDB$FIELD_NAME = ? AND rc.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'",
                 {table, column});
        // The catalog pads names with blanks to a fixed width, so the name is trimmed before it
        // goes into the statement.
        for (const auto& c : constraints) ddl("ALTER TABLE " + table + " DROP CONSTRAINT " + c.front().toString().trimmed());
        ddl("ALTER TABLE " + table + " DROP " + column);
    }
    // The trigger goes while its table is still there, as dropping the table takes the table's
    // triggers along and a later DROP TRIGGER would find none. The generator belongs to no table
    // and would outlive it, which is the half-made state the test of a run cut short builds on
    // purpose.
    void dropTable(const QString& table, const QString& trigger, const QString& generator)
    {
        ddl("DROP TRIGGER " + trigger);
        ddl("DROP TABLE " + table);
        ddl("DROP GENERATOR " + generator);
    }

    // Examinations as an older database keeps them: no talon link.
    void oldExaminationTables()
    {
        // Asking first lets a test call this on a database that has no such table or column.
        // Without the column, the next upgrade adds it and is thereby also the run that may write
        // the activity list.
        if (hasColumn("AMBULATLIST", "CLINICPROCED_ID")) dropColumn("AMBULATLIST", "CLINICPROCED_ID");
    }

    // Records one doctor with a speciality. The speciality goes in with key 0 and is then found by
    // its code, so the doctor's SIMP_ID is right whatever key the database gave the row. The code
    // must not be there already, because a subselect that finds two rows is an error.
    void setDoctor(const QString& specialityCode)
    {
        exec("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (0, ?, ?)", {specialityCode, "спец."});
        exec("INSERT INTO DOCTORS (PROFF_ID, SIMP_ID, FIRST_NAME) VALUES (0, "
             "(SELECT DOCT_ID FROM CODEDOCTORS WHERE DOCT_CODE = ?), ?)",
             {specialityCode, "Мария"});
    }

    // Each call makes a new SchemaUpgrade, so nothing kept in the object carries over from one run
    // to the next; what a second run finds done, it finds in the database. The report is returned
    // by value because the object ends with the call.
    SchemaUpgradeReport upgrade()
    {
        SchemaUpgrade up(dm);
        up.registration.serviceProgram.clear();  // the service part is tested on its own
        up.run();
        return up.report();
    }

    // Members are initialised in the order they are declared, so the folder has to stand before
    // the variable that takes its path from it.
    QTemporaryDir units;
    test::EnvVar unitDir{"QUORVEL_SYSTEMD_USER_DIR", units.filePath("systemd-user")};
};

}  // namespace

TEST_F(SchemaUpgradeTest, ACurrentDatabaseIsLeftAsItIsRunAfterRun)
{
    // The service counts as installed, so the program's own run starts nothing here.
    test::installServiceUnit();

    // This goes through UpdateSanvoro(), the way the program itself runs the upgrade, so the
    // report is read from lastReport(). The second pass shows that the first left behind no change
    // to make, no raised flag and no open transaction.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        dm.UpdateSanvoro();
        EXPECT_TRUE(SchemaUpgrade::lastReport().changes.isEmpty()) << SchemaUpgrade::lastReport().changes.join("\n").toStdString();
        EXPECT_FALSE(CommonVar.SchemaUpgrading);
        EXPECT_FALSE(dm.CommQuTrans.isActive());
    }
    // Steps on tables this database does not keep are reported, not failed.
    EXPECT_EQ(SchemaUpgrade::lastReport().skipped.size(), int(!hasTable("AMBULATLIST")) + int(!hasTable("RPFORM")));
    // An upgrade with nothing to do must not show the user anything.
    EXPECT_TRUE(messages.records.empty());
}

// The rows are written before the columns and tables are dropped, so they have to come through the
// whole upgrade unharmed. Afterwards the test looks at the report, the catalog, the old rows and
// the behaviour of the new tables, and finally runs the upgrade again.
TEST_F(SchemaUpgradeTest, AnOlderDatabaseGetsItsStructureBackAndKeepsItsData)
{
    exec("UPDATE COMMONDATA SET PRINT_PREV = 1");
    // Of the two patients one has the Latin letter and one a value that needs no repair, so the
    // expected count of repaired rows is 1, not 2.
    exec("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SEX) VALUES (0, ?, ?, ?)", {"8001011234", "Иван", kLatinM});
    exec("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SEX) VALUES (0, ?, ?, ?)", {"8502021234", "Елена", "Ж"});
    exec("INSERT INTO BOLNICH_LIST (BOLNICHEN_ID, B_LIST_N, NOTES) VALUES (0, 17, ?)", {"домашно лечение"});
    dropColumn("COMMONDATA", "OLD_USER");
    dropColumn("COMMONDATA", "STOPSHOW_NASTR");
    dropColumn("COMMONDATA", "MKB_VER");
    dropColumn("BOLNICH_LIST", "RELATIONSHIP");
    dropColumn("BOLNICH_LIST", "GLEDAN_EGN");
    dropColumn("BOLNICH_LIST", "EGN_ENCH_GLED");
    oldExaminationTables();  // the talon link goes before the talons
    dropTable("PATHVALUES", "PATHVALUESTRIG", "GEN_PATHVALUES");
    dropTable("CLINIC_PROCED", "CLINICPROCTRIG", "GEN_CLINICPROC");

    const SchemaUpgradeReport first = upgrade();

    // The report holds the statements word for word, capitals included, so rewording one in the
    // upgrade means changing it here too. Their order is not checked, and the long CREATE TABLE
    // texts are left out; the columns looked up further down stand for them.
    const QStringList structure{
        "Alter table COMMONDATA add OLD_USER integer",
        "Alter table COMMONDATA add STOPSHOW_NASTR integer",
        "Alter table COMMONDATA add MKB_VER varchar(20)",
        "CREATE GENERATOR GEN_PATHVALUES",
        "ALTER TABLE PATHVALUES ADD CONSTRAINT FK_PATHVALUES_PATIENT FOREIGN KEY (PATIENT_ID) REFERENCES PATIENT (PATIENT_ID)",
        "CREATE GENERATOR GEN_CLINICPROC",
        "Alter table AMBULATLIST add CLINICPROCED_ID integer",
        "ALTER TABLE AMBULATLIST ADD CONSTRAINT FK_AMBL_CLINICPROCED_ID FOREIGN KEY (CLINICPROCED_ID) REFERENCES CLINIC_PROCED (TALON_ID)",
        "Alter table BOLNICH_LIST add RELATIONSHIP varchar(30)",
        "Alter table BOLNICH_LIST add GLEDAN_EGN varchar(10)",
        "Alter table BOLNICH_LIST add EGN_ENCH_GLED integer",
    };
    for (const QString& s : structure) EXPECT_TRUE(first.changes.contains(s)) << s.toStdString();
    EXPECT_TRUE(first.changes.contains("PATIENT.SEX Latin M made Cyrillic: 1"));
    EXPECT_FALSE(CommonVar.SchemaUpgrading);

    for (const auto& [table, column] : std::vector<std::pair<QString, QString>>{{"COMMONDATA", "OLD_USER"},
                                                                                {"COMMONDATA", "STOPSHOW_NASTR"},
                                                                                {"COMMONDATA", "MKB_VER"},
                                                                                {"BOLNICH_LIST", "RELATIONSHIP"},
                                                                                {"BOLNICH_LIST", "GLEDAN_EGN"},
                                                                                {"BOLNICH_LIST", "EGN_ENCH_GLED"},
                                                                                {"AMBULATLIST", "CLINICPROCED_ID"},
                                                                                {"PATHVALUES", "BILIURBIN_DIREKT"},
                                                                                {"PATHVALUES", "LEUKOCITI"},
                                                                                {"CLINIC_PROCED", "EMERGENCY"}})
        EXPECT_TRUE(hasColumn(table, column)) << table.toStdString() << "." << column.toStdString();
    // The two PATHVALUES columns named above are a sample. The count covers the rest: a column
    // added to the table or left out of it shows up here.
    EXPECT_EQ(value("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'PATHVALUES'").toInt(), 48);

    // The data was kept, the Latin letter repaired.
    EXPECT_EQ(value("SELECT PRINT_PREV FROM COMMONDATA").toInt(), 1);
    EXPECT_EQ(value("SELECT SEX FROM PATIENT WHERE EGN = ?", {"8001011234"}).toString(), kCyrillicM);
    // The repair must touch only the Latin M; any other value stays as it was stored.
    EXPECT_EQ(value("SELECT SEX FROM PATIENT WHERE EGN = ?", {"8502021234"}).toString(), "Ж");
    EXPECT_EQ(value("SELECT NOTES FROM BOLNICH_LIST WHERE B_LIST_N = 17").toString(), "домашно лечение");

    // New tables number their rows and keep their links.
    const int patient = value("SELECT PATIENT_ID FROM PATIENT WHERE EGN = ?", {"8001011234"}).toInt();
    // The row is inserted with key 0 and read back with a greater one, which shows that both the
    // trigger and its generator were made.
    exec("INSERT INTO PATHVALUES (PATHVALUES_ID, PATIENT_ID, HEIGHT) VALUES (0, ?, 181.5)", {patient});
    EXPECT_GT(value("SELECT PATHVALUES_ID FROM PATHVALUES").toInt(), 0);
    // Two patients were inserted, so patient + 1000 is the key of nobody. The insert can be
    // refused only if the foreign key really came with the table.
    EXPECT_THROW(exec("INSERT INTO PATHVALUES (PATHVALUES_ID, PATIENT_ID) VALUES (0, ?)", {patient + 1000}), db::DbError);
    exec("INSERT INTO CLINIC_PROCED (TALON_ID, PROCED_NUM) VALUES (0, ?)", {"P12"});
    const int talon = value("SELECT TALON_ID FROM CLINIC_PROCED").toInt();
    EXPECT_GT(talon, 0);
    // The same two checks for the talon link: an examination naming an existing talon is taken,
    // one naming a key far past it is refused.
    exec("INSERT INTO AMBULATLIST (AMBULLIST_ID, CLINICPROCED_ID) VALUES (1, ?)", {talon});
    EXPECT_THROW(exec("INSERT INTO AMBULATLIST (AMBULLIST_ID, CLINICPROCED_ID) VALUES (2, ?)", {talon + 1000}), db::DbError);

    // No doctor yet: the practice counts as general, so the activity list was written.
    EXPECT_EQ(value("SELECT COUNT(*) FROM VSD_CODE").toInt(), 59);

    // On the second run each step has to recognise its own result in the database. A step that
    // cannot would repeat its change at every log-in.
    const SchemaUpgradeReport second = upgrade();
    EXPECT_TRUE(second.changes.isEmpty()) << second.changes.join("\n").toStdString();
}

TEST_F(SchemaUpgradeTest, AnOlderDatabaseGetsTheLastExaminationProcedureAndItsIndexes)
{
    // Each name, used to drop the index, stands beside the exact statement the upgrade must report
    // for it. The computed indexes give a value for the rows that are searched for and null for
    // the others: SEX = 'M' gives 1 and any other sex null, while NULLIF(PAT_ACTIV, 0) turns 0
    // into null and leaves other values as they are.
    const std::pair<const char*, const char*> indexes[] = {
        {"IX_PATIENT_NAME", "CREATE INDEX IX_PATIENT_NAME ON PATIENT (NAME)"},
        {"IX_PATIENT_SECOND_NAME", "CREATE INDEX IX_PATIENT_SECOND_NAME ON PATIENT (SECOND_NAME)"},
        {"IX_PATIENT_FAMILI_NAME", "CREATE INDEX IX_PATIENT_FAMILI_NAME ON PATIENT (FAMILI_NAME)"},
        {"IX_AMBULATLIST_OBSERV_DATA", "CREATE INDEX IX_AMBULATLIST_OBSERV_DATA ON AMBULATLIST (OBSERV_DATA)"},
        {"IX_AMBULATLIST_NUM", "CREATE INDEX IX_AMBULATLIST_NUM ON AMBULATLIST (AMBULATLIST_NUM)"},
        {"IX_AMBULATLIST_DAY_TIME",
         "CREATE DESCENDING INDEX IX_AMBULATLIST_DAY_TIME ON AMBULATLIST (OBSERV_DATA, OBSERV_TIME)"},
        {"IX_PREGAN_PATIENT", "CREATE INDEX IX_PREGAN_PATIENT ON PREGAN (PATIENT_ID)"},
        {"IX_AMBULATLIST_VSD_NAP2", "CREATE INDEX IX_AMBULATLIST_VSD_NAP2 ON AMBULATLIST (VSD_NAP2_ID)"},
        {"IX_MEDNAPRAVL_PATIENT", "CREATE INDEX IX_MEDNAPRAVL_PATIENT ON MEDNAPRAVL (PATIENT_ID)"},
        {"IX_DISP_PATIENTS_PATH", "CREATE INDEX IX_DISP_PATIENTS_PATH ON DISP_PATIENTS (PATH_ID)"},
        {"IX_PATIENT_LATIN_SEX", "CREATE INDEX IX_PATIENT_LATIN_SEX ON PATIENT COMPUTED BY (IIF(SEX = 'M', 1, NULL))"},
        {"IX_PATIENT_INCOMPLETE", "CREATE INDEX IX_PATIENT_INCOMPLETE ON PATIENT COMPUTED BY (IIF(REG_DATE IS NULL OR "
                                  "SEX IS NULL OR BORN_DATE IS NULL, 1, NULL))"},
        {"IX_RPFORM_NO_DRUG", "CREATE INDEX IX_RPFORM_NO_DRUG ON RPFORM COMPUTED BY (IIF(MED1_ID IS NULL AND MED2_ID IS "
                              "NULL AND MED3_ID IS NULL, 1, NULL))"},
        {"IX_PATIENT_REGISTERED", "CREATE INDEX IX_PATIENT_REGISTERED ON PATIENT COMPUTED BY (NULLIF(PAT_ACTIV, 0))"},
        {"IX_PATIENT_EGN_DESC", "CREATE DESCENDING INDEX IX_PATIENT_EGN_DESC ON PATIENT (EGN)"},
        {"IX_PATIENT_IDENT_NUM", "CREATE INDEX IX_PATIENT_IDENT_NUM ON PATIENT (IDENT_NUM)"},
    };
    ddl("DROP PROCEDURE SECOND_AMB_LIST");
    for (const auto& [name, statement] : indexes) ddl(QStringLiteral("DROP INDEX ") + QLatin1String(name));

    const SchemaUpgradeReport first = upgrade();
    // The procedure is matched by its beginning, since its statement carries the whole body. The
    // index statements are short and are compared in full.
    EXPECT_TRUE(std::any_of(first.changes.begin(), first.changes.end(),
                            [](const QString& c) { return c.startsWith("CREATE PROCEDURE SECOND_AMB_LIST"); }));
    for (const auto& [name, statement] : indexes) EXPECT_TRUE(first.changes.contains(QLatin1String(statement))) << name;

    // The procedure answers as the schema script's does.
    exec("INSERT INTO PATIENT (PATIENT_ID, EGN) VALUES (5, '8001011234')");
    exec("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE) VALUES (9, 'I10')");
    exec("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, LEAD_MKB, OBSERV_DATA, OBSERV_TIME, ANAMNEZA) "
         "VALUES (1, 5, 9, ?, '09:00', 'главоболие')",
         {QDate(2024, 3, 1)});
    // The stored examination is of 1 March at 09:00 and the question is put for 2 March at 10:00,
    // with the same patient 5 and diagnosis 9, so the answer has to be examination 1 with its
    // text.
    const auto r = rows("EXECUTE PROCEDURE SECOND_AMB_LIST(5, ?, '10:00', 1, 1, 9)", {QDate(2024, 3, 2)});
    // An ASSERT, because the lines below read r[0], which must not happen on an empty result.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].value(0).toInt(), 1);
    EXPECT_EQ(r[0].value(1).toString(), "главоболие");

    const SchemaUpgradeReport second = upgrade();
    EXPECT_TRUE(second.changes.isEmpty()) << second.changes.join("\n").toStdString();
}

// Each case gets a database of its own with one activity already in it, sets the speciality flag,
// and runs the upgrade twice: once with the talon link missing and once with it there.
TEST_F(SchemaUpgradeTest, TheActivityListIsWrittenOnlyForAGeneralPractice)
{
    const QString doppler = "88.77";
    struct Case {
        const char* name;
        const char* specialityCode;  // nullptr: no doctor recorded
        bool specialistBefore;
        bool specialistAfter;
        // 59 is the number of different codes after the list was written, the code that was there
        // before among them. 1 means that the test's own row is still alone.
        int rowsAfter;
    };
    // Where a doctor is recorded, the flag starts out opposite to what is expected, so the right
    // answer can come only from his code; without a doctor the earlier flag stands. Two of the
    // codes begin with a zero and yet differ, 0000000001 being general and 0100000000 a
    // specialist's, so the first digit alone does not decide.
    const Case cases[] = {
        {"general practitioner", "0000000001", true, false, 59},
        {"specialist", "1500000000", false, true, 1},
        {"specialist by a single zero", "0100000000", false, true, 1},
        {"no doctor yet, known specialist", nullptr, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The attachment has to be given up before the database under the same path is made anew.
        // A shared database would carry the doctor and the activity rows of one case into the
        // next.
        dm.SanvoroDB.disconnect();
        test::createTestDatabase(dbPath);
        dm.connectDatabase(dbPath);
        // Without this the list would stay unwritten in every case, and the specialists' cases
        // would pass for the wrong reason. The check that the link was added guards the same
        // point.
        oldExaminationTables();
        exec("INSERT INTO VSD_CODE (VSD_ID, VSD_OBS_CODE, VSD_NAME) VALUES (0, ?, ?)", {doppler, "стар текст"});
        if (c.specialityCode) setDoctor(QString::fromLatin1(c.specialityCode));
        // CommonVar is shared by the whole process and is not renewed with the database, so each
        // case sets the flag itself.
        CommonVar.IsSpecialist = c.specialistBefore;

        const SchemaUpgradeReport report = upgrade();

        EXPECT_TRUE(report.changes.contains("Alter table AMBULATLIST add CLINICPROCED_ID integer"));
        EXPECT_EQ(CommonVar.IsSpecialist, c.specialistAfter);
        EXPECT_EQ(value("SELECT COUNT(*) FROM VSD_CODE").toInt(), c.rowsAfter);
        const auto doppl = rows("SELECT VSD_NAME FROM VSD_CODE WHERE VSD_OBS_CODE = ?", {doppler});
        ASSERT_EQ(doppl.size(), 1u);  // the row there took the name; no second 88.77
        EXPECT_EQ(doppl.front().value(0).toString(), c.specialistAfter ? QStringLiteral("стар текст")
                                                                       : QStringLiteral("Доплерова сонография на периферни съдове"));
        if (!c.specialistAfter) {
            // A code met twice ends with its later name.
            EXPECT_EQ(value("SELECT VSD_NAME FROM VSD_CODE WHERE VSD_OBS_CODE = ?", {"85.0"}).toString(),
                      "Инцизия на гръдна жлеза");
            EXPECT_EQ(value("SELECT VSD_NAME FROM VSD_CODE WHERE VSD_OBS_CODE = ?", {"Z01.5"}).toString(),
                      "Кожно-алергично тестуване");
            // Together with the row count of 59 this shows that no code stands in the table twice.
            EXPECT_EQ(value("SELECT COUNT(DISTINCT VSD_OBS_CODE) FROM VSD_CODE").toInt(), 59);
        }
        // Only the run that adds the talon link writes the list.
        exec("DELETE FROM VSD_CODE WHERE VSD_OBS_CODE = ?", {"67.32"});
        // The last case has no doctor, so with the flag still set the practice would count as a
        // specialist's and the list would stay away for that reason. Cleared, the flag leaves the
        // talon link, present by now, as the thing that holds the list back.
        CommonVar.IsSpecialist = false;
        upgrade();
        EXPECT_EQ(value("SELECT COUNT(*) FROM VSD_CODE WHERE VSD_OBS_CODE = ?", {"67.32"}).toInt(), 0);
    }
}

// A prescription without a drug is removed in two steps over two runs when an examination names
// it: the first run clears the links, the next deletes the row. Those that nothing names are
// deleted at once, up to a fixed number in a run.
TEST_F(SchemaUpgradeTest, EmptyPrescriptionsGoInBatchesAndLinkedOnesAreFirstLetGo)
{
    const QString empty = "SELECT COUNT(*) FROM RPFORM WHERE MED1_ID IS NULL AND MED2_ID IS NULL AND MED3_ID IS NULL";
    oldExaminationTables();
    // 150 rows suit a batch of 75 up to 150: the first run leaves 150 less the batch, and the
    // second has to clear that rest. A batch of 100, for instance, would leave 50 and then 0. A
    // batch outside this range needs another number of rows here.
    for (int id = 1; id <= 150; ++id) exec("INSERT INTO RPFORM (RPFORM_ID) VALUES (?)", {id});
    exec("INSERT INTO RPFORM (RPFORM_ID, MED2_ID) VALUES (500, 7)");  // has a drug: never touched

    upgrade();
    EXPECT_EQ(value(empty).toInt(), 150 - SchemaUpgrade::EmptyPrescriptionBatch);
    upgrade();
    EXPECT_EQ(value(empty).toInt(), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM RPFORM WHERE RPFORM_ID = 500").toInt(), 1);

    // Named from the ninth slot of one examination and the first of another: let go of now, removed next time.
    exec("INSERT INTO RPFORM (RPFORM_ID) VALUES (600)");
    // One examination names both kinds: the empty prescription 600 and the filled one 500. Only
    // the link to 600 may be cleared, so clearing whole examinations instead of single slots would
    // fail below.
    exec("INSERT INTO AMBULATLIST (AMBULLIST_ID, NINERC_ID, FIRSTRC_ID) VALUES (1, 600, 500)");
    exec("INSERT INTO AMBULATLIST (AMBULLIST_ID, FIRSTRC_ID) VALUES (2, 600)");

    const SchemaUpgradeReport first = upgrade();
    // Compared as a whole list, so the order counts: the links are cleared column by column,
    // FIRSTRC_ID before NINERC_ID, although the NINERC_ID link was stored first. It also shows
    // that 600 is not deleted in the same run.
    EXPECT_EQ(first.changes, (QStringList{"AMBULATLIST.FIRSTRC_ID = RPFORM 600 cleared",
                                          "AMBULATLIST.NINERC_ID = RPFORM 600 cleared"}));
    EXPECT_EQ(value("SELECT COUNT(*) FROM RPFORM WHERE RPFORM_ID = 600").toInt(), 1);
    EXPECT_TRUE(value("SELECT NINERC_ID FROM AMBULATLIST WHERE AMBULLIST_ID = 1").isNull());
    EXPECT_EQ(value("SELECT FIRSTRC_ID FROM AMBULATLIST WHERE AMBULLIST_ID = 1").toInt(), 500);
    EXPECT_TRUE(value("SELECT FIRSTRC_ID FROM AMBULATLIST WHERE AMBULLIST_ID = 2").isNull());

    // Nothing names 600 any more, so it goes now. One row is left in the table, the filled
    // prescription 500.
    EXPECT_EQ(upgrade().changes, QStringList{"RPFORM 600 deleted"});
    EXPECT_EQ(value("SELECT COUNT(*) FROM RPFORM").toInt(), 1);
}

// The prescription is being filled in by a transaction that has not committed, so what others can
// read of it and what it is about to become differ.
TEST_F(SchemaUpgradeTest, APrescriptionSomeoneIsEditingKeepsItsLinks)
{
    oldExaminationTables();
    exec("INSERT INTO RPFORM (RPFORM_ID) VALUES (7)");
    exec("INSERT INTO AMBULATLIST (AMBULLIST_ID, THIRDRC_ID) VALUES (1, 7)");
    dm.CommQuTrans.setParams(db::TransactionParams::writer(1));

    // Another workstation is filling in the prescription right now.
    test::PendingChange editing(dbPath, "UPDATE RPFORM SET MED1_ID = 42 WHERE RPFORM_ID = 7");

    // To this run prescription 7 still looks empty, as the 42 is not committed, and so it is
    // picked for clearing. Only the lock on the row shows that someone is at work on it. It has to
    // be reported as busy and its link left alone, or the finished prescription would belong to no
    // examination.
    const SchemaUpgradeReport report = upgrade();
    EXPECT_TRUE(report.changes.contains("RPFORM 7 busy"));
    EXPECT_EQ(value("SELECT THIRDRC_ID FROM AMBULATLIST").toInt(), 7);

    editing.commit();
    // After the commit the prescription has a drug and is no longer among the empty ones, so this
    // run leaves both the row and the link from the examination.
    upgrade();
    EXPECT_EQ(value("SELECT MED1_ID FROM RPFORM WHERE RPFORM_ID = 7").toInt(), 42);
    EXPECT_EQ(value("SELECT THIRDRC_ID FROM AMBULATLIST").toInt(), 7);
}

// Each case takes away a part of what the upgrade makes, as if a run had stopped between two
// statements. The next run must make just the missing parts, which works only if each part is
// looked for by itself and not taken as present because the table is.
TEST_F(SchemaUpgradeTest, ARunCutShortIsCompletedByTheNextOne)
{
    struct Case {
        const char* name;
        // Does the damage on the fresh database. The functions capture by reference, so they may
        // be called only while this test's locals live, as the loop below does.
        std::function<void()> cut;
        // The changes the next run must report, in this order and with nothing besides, after the
        // shortening done in the loop.
        QStringList changes;
    };
    // Drops the foreign key but keeps the column, unlike dropColumn(). Exactly one key is
    // expected; a failing ASSERT leaves this function only, not the test around it.
    const auto dropKey = [this](const QString& table, const QString& column) {
        const auto c = rows("SELECT rc.RDB$CONSTRAINT_NAME FROM RDB$RELATION_CONSTRAINTS rc "
                            "JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = rc.RDB$INDEX_NAME "
                            "WHERE rc.RDB$RELATION_NAME = ? AND s.RDB$FIELD_NAME = ? AND rc.RDB$CONSTRAINT_TYPE = ?",
                            {table, column, "FOREIGN KEY"});
        ASSERT_EQ(c.size(), 1u);
        ddl("ALTER TABLE " + table + " DROP CONSTRAINT " + c.front().front().toString().trimmed());
    };
    // The statement goes on with the whole list of columns, so the beginning serves both as the
    // expected text and as the mark by which the loop shortens the real one.
    const QString pathTable = "CREATE TABLE PATHVALUES (PATHVALUES_ID INTEGER NOT NULL";
    // Each list follows from what the case drops. Dropping the whole table takes its key, its
    // trigger and its unique index along, so all of them come back, while the generator stays and
    // is not reported. Where just the trigger and the key go, the index is still there and must
    // not be made again.
    const Case cases[] = {
        {"generator made, table not",
         [&] {
             ddl("DROP TRIGGER PATHVALUESTRIG");
             ddl("DROP TABLE PATHVALUES");
         },
         {pathTable, "ALTER TABLE PATHVALUES ADD CONSTRAINT FK_PATHVALUES_PATIENT FOREIGN KEY (PATIENT_ID) REFERENCES PATIENT (PATIENT_ID)",
          "CREATE TRIGGER PATHVALUESTRIG", "CREATE UNIQUE INDEX UQ_PATHVALUES_PATIENT_DATE ON PATHVALUES (PATIENT_ID, OBSERV_DATA)"}},
        {"table made, its key refused and the rest never run",
         [&] {
             ddl("DROP TRIGGER PATHVALUESTRIG");
             dropKey("PATHVALUES", "PATIENT_ID");
         },
         {"ALTER TABLE PATHVALUES ADD CONSTRAINT FK_PATHVALUES_PATIENT FOREIGN KEY (PATIENT_ID) REFERENCES PATIENT (PATIENT_ID)",
          "CREATE TRIGGER PATHVALUESTRIG"}},
        {"talon table without numbering", [&] { ddl("DROP TRIGGER CLINICPROCTRIG"); }, {"CREATE TRIGGER CLINICPROCTRIG"}},
        {"talon column added, its key refused",
         [&] {
             // The column is put back bare, without its key. That still counts as an unfinished
             // step: the key is added and the activity list, which belongs to the same step, is
             // written.
             oldExaminationTables();
             ddl("ALTER TABLE AMBULATLIST ADD CLINICPROCED_ID INTEGER");
         },
         {"ALTER TABLE AMBULATLIST ADD CONSTRAINT FK_AMBL_CLINICPROCED_ID FOREIGN KEY (CLINICPROCED_ID) REFERENCES CLINIC_PROCED (TALON_ID)",
          "VSD_CODE 67.32 added"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dm.SanvoroDB.disconnect();
        test::createTestDatabase(dbPath);
        dm.connectDatabase(dbPath);
        c.cut();

        const SchemaUpgradeReport report = upgrade();
        // Only what was missing is made; the trigger and table statements are matched by their beginning.
        QStringList made;
        for (const QString& change : report.changes) {
            // The activity list reports a change for each code. One code is kept as a sign that
            // the list was written, and the others are passed over to keep the expected lists
            // short.
            if (change.startsWith("VSD_CODE") && change != "VSD_CODE 67.32 added") continue;
            // Three words are kept of a trigger's statement, the last being its name: "CREATE
            // TRIGGER PATHVALUESTRIG" and no more.
            made << (change.startsWith("CREATE TRIGGER") ? change.section(' ', 0, 2)
                     : change.startsWith(pathTable)      ? pathTable
                                                         : change);
        }
        EXPECT_EQ(made, c.changes);
        // Both tables are tried in each case, whichever was cut. A row stored under key 0 would
        // mean that its numbering trigger is missing, and the smallest key would then be 0.
        exec("INSERT INTO PATHVALUES (PATHVALUES_ID) VALUES (0)");
        exec("INSERT INTO CLINIC_PROCED (TALON_ID) VALUES (0)");
        EXPECT_GT(value("SELECT MIN(PATHVALUES_ID) FROM PATHVALUES").toInt(), 0);
        EXPECT_GT(value("SELECT MIN(TALON_ID) FROM CLINIC_PROCED").toInt(), 0);
        EXPECT_TRUE(upgrade().changes.isEmpty());
    }
}

// A failing step must not be passed over as done: the error goes up to the caller, with the flag
// and the transaction put back in order on the way.
TEST_F(SchemaUpgradeTest, FailuresEndTheRunAndReachTheCaller)
{
    dropColumn("COMMONDATA", "STOPSHOW_NASTR");
    // Set before the second data module connects, so that it logs in as this user. dm keeps its
    // own attachment and its rights, which the grant and the last checks need.
    Settings::setValue(Settings::DbUser, "CLERK");
    TDataModule1 clerk;
    clerk.connectDatabase(dbPath);

    // The structure is read from the catalog, which any user may read: the column is known to be missing
    // whether or not this user may read the table, and its change, refused for want of rights, ends the run.
    for (const char* grant : {"", "GRANT SELECT ON COMMONDATA TO CLERK"}) {
        SCOPED_TRACE(grant);
        // The first round has no rights at all and the second may read the table. The grant is
        // made through dm and committed, so the clerk's next statement already finds it.
        if (*grant) exec(QString::fromLatin1(grant));
        try {
            clerk.UpdateSanvoro();
            FAIL() << "the change's error must reach the caller";
        } catch (const db::DbError& e) {
            // A refusal for want of rights has to be told apart from a missing table or column, or
            // it might be taken for something this database does not keep.
            EXPECT_TRUE(e.isServerError());
            EXPECT_FALSE(e.isMissingObject());
            EXPECT_TRUE(e.message().contains(QLatin1String("no permission"))) << e.message().toStdString();
        }
        // The report of the failed run claims no change, and the flag is down again although the
        // run ended by an exception.
        EXPECT_TRUE(SchemaUpgrade::lastReport().changes.isEmpty());
        EXPECT_FALSE(CommonVar.SchemaUpgrading);
    }
    EXPECT_FALSE(clerk.CommQuTrans.isActive());
    EXPECT_FALSE(clerk.fatalPathRan());
    // Read through dm, so this is what the database really holds and not what the clerk's
    // attachment believes.
    EXPECT_FALSE(hasColumn("COMMONDATA", "STOPSHOW_NASTR"));
    // Telling the user is left to the caller; the upgrade itself shows no message for the error it
    // passes on.
    EXPECT_TRUE(messages.records.empty());
}

// ---------------------------------------------------------------------------------------------------------------

namespace {

// The registration works here on a private home and unit folder, with a recorder in place of the
// function that starts programs. A test can then check three things apart: what was launched,
// which value stands in the registry file, and whether the registry was written to at all.
class ServiceRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list of calls is static and so shared by all tests in the process; what earlier ones
        // left has to go.
        os::Registry::calls().clear();
        // An empty file will do for the service program, as the recorder below never runs it.
        test::writeFile(fakeProgram, {});
        registration.serviceProgram = fakeProgram;
        // Notes the program and its arguments as one line and answers true, as a launch that
        // succeeded.
        registration.launch = [this](const QString& program, const QStringList& arguments) {
            launched << program + " " + arguments.join(" ");
            return true;
        };
    }

    // Puts a value in place as an earlier run would have left it. The list of calls is emptied at
    // the end, so that this preparation is not taken for a write by the code under test.
    void setRunValue(const QString& text)
    {
        os::Registry r(os::Registry::Root::LocalMachine);
        ASSERT_TRUE(r.openKey(os::Registry::RunKey, false));
        r.writeString("Quorvel", text);
        os::Registry::calls().clear();
    }
    // Reads the registry's file directly instead of through os::Registry. That checks what really
    // was stored, and it adds nothing to the list of calls.
    QVariant runValue()
    {
        QSettings s(os::Registry::filePath(), QSettings::IniFormat);
        return s.value("HKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/Run/Quorvel");
    }
    bool wrote() const { return !os::Registry::calls().filter("writeString").isEmpty(); }

    // Stands before fakeProgram, which takes its path from it when the members are initialised.
    test::TempHome home;
    QTemporaryDir units;
    test::EnvVar unitDir{"QUORVEL_SYSTEMD_USER_DIR", units.filePath("systemd-user")};
    QString fakeProgram = home.file("quorvelsvc");
    ui::RecordingSink messages;
    ServiceRegistration registration;
    QStringList launched;
    QStringList log;
};

}  // namespace

// The cases follow the value through its life. With no value the plain start command is written,
// and the installer is launched if the service is missing. Any other text found later is replaced
// once by the "echo off" form, and that form is left alone.
TEST_F(ServiceRegistrationTest, TheRunValueAsTheProgramFindsIt)
{
    struct Case {
        const char* name;
        bool program;
        const char* before;  // nullptr: no value
        bool installed;
        bool launches;
        const char* after;  // nullptr: no value
        bool writes;
    };
    // The launch hangs on the value as well as on the service: when the service is gone but a
    // value exists, nothing is launched. The column for writes tells a value left alone from one
    // written again with the same text, which the stored value alone cannot show.
    const Case cases[] = {
        {"first time, no service", true, nullptr, false, true, "sc start QuorvelService", true},
        {"first time, service already there", true, nullptr, true, false, "sc start QuorvelService", true},
        {"later run", true, "sc start QuorvelService", true, false, "echo off sc start QuorvelService", true},
        {"later run, service gone", true, "sc start QuorvelService", false, false, "echo off sc start QuorvelService", true},
        {"already rewritten", true, "echo off sc start QuorvelService", true, false, "echo off sc start QuorvelService", false},
        {"something else", true, "other", true, false, "echo off sc start QuorvelService", true},
        {"no service program", false, nullptr, false, false, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one home, so the registry file, the unit file and both records are put
        // back for each. The temporary object ends with this statement and thereby writes the
        // emptied file out before anything else reads it.
        QSettings(os::Registry::filePath(), QSettings::IniFormat).clear();
        QFile::remove(os::ServiceInstaller::unitFilePath(os::QuorvelServiceName));
        if (c.before) setRunValue(QString::fromUtf8(c.before));
        if (c.installed) test::installServiceUnit();
        os::Registry::calls().clear();
        launched.clear();
        // An empty path stands for an installation without the service program.
        registration.serviceProgram = c.program ? fakeProgram : QString();

        registration.run(log);

        EXPECT_EQ(launched, c.launches ? QStringList{fakeProgram + " /install /silent"} : QStringList());
        EXPECT_EQ(runValue(), c.after ? QVariant(QString::fromUtf8(c.after)) : QVariant());
        EXPECT_EQ(wrote(), c.writes) << os::Registry::calls().join(", ").toStdString();
        // Without the program the registry must not even be opened, which asks for more than the
        // absence of a write.
        if (!c.program) {
            EXPECT_TRUE(os::Registry::calls().isEmpty());
        }
    }
    EXPECT_TRUE(messages.records.empty());
}

TEST_F(ServiceRegistrationTest, WhenTheServicesCannotBeListedTheUserIsToldAndNothingIsWritten)
{
    // The unit folder is a plain file: nobody can tell which services are installed.
    test::EnvVar broken("QUORVEL_SYSTEMD_USER_DIR", fakeProgram);
    // Not knowing is not the same as not installed. Launching the installer on a guess could set
    // up a service that is already there, and writing the value would make the next run look like
    // a later one, which never launches the installer.
    registration.run(log);

    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].caption, "Внимание!");
    // The text has a place for the folder that could not be read, so the user learns which one it
    // is.
    EXPECT_EQ(messages.records[0].text, QString::fromUtf8(ServiceRegistration::NoRightsText).arg(os::systemdUserUnitDir()));
    EXPECT_TRUE(launched.isEmpty());
    EXPECT_FALSE(wrote());
    EXPECT_FALSE(runValue().isValid());
}

TEST_F(ServiceRegistrationTest, TheRealServiceProgramInstallsItselfWithoutBeingWaitedFor)
{
    const QString program = test::builtProgram("service/quorvelsvc");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    // A systemctl of the test's own, so no real user session is told about a unit in a temporary folder.
    QTemporaryDir bin;
    test::writeProgram(bin.filePath("systemctl"), "#!/bin/sh\nexit 0\n");
    test::EnvVar path("PATH", bin.path());

    // A registration of its own rather than the fixture's, whose launch function only records and
    // would never start the program.
    ServiceRegistration real;
    real.serviceProgram = program;
    real.run(log);

    // The value is there as soon as run() returns, whether or not the installer has finished by
    // then.
    EXPECT_EQ(runValue().toString(), "sc start QuorvelService");
    const QString unit = os::ServiceInstaller::unitFilePath(os::QuorvelServiceName);
    // The installer runs on its own, so the unit file appears some time after run() has returned.
    // The loop looks for it every 50 ms and gives up after the limit meant for slow machines.
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(unit) && timer.elapsed() < test::kSlowMachineMs) QThread::msleep(50);
    ASSERT_TRUE(QFileInfo::exists(unit));
    QFile f(unit);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The unit names the program by its canonical path, with links resolved, and in quotation
    // marks. The path is brought to the same form here before comparing.
    EXPECT_TRUE(f.readAll().contains("ExecStart=\"" + QFileInfo(program).canonicalFilePath().toUtf8() + "\""));
}

// A unique index cannot be made over repeated values, so the upgrade has to look for them first
// and report the index as skipped. The rows are then cleared pair by pair until it can be made.
TEST_F(SchemaUpgradeTest, MeasurementsGetTheirDateKeyOnlyWhereNoDateHasTwoRows)
{
    const QString key = "UQ_PATHVALUES_PATIENT_DATE";
    const auto hasKey = [&] { return !rows("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?", {key}).empty(); };
    ddl("DROP INDEX " + key);
    exec("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME) VALUES (40, '8001011234', 'Иван')");
    const QDate day(2026, 3, 12);
    // Two rows of one patient and one day, one with the height and the other with the weight.
    // Neither can be dropped without losing a measurement, which is why the upgrade leaves both.
    exec("INSERT INTO PATHVALUES (PATHVALUES_ID, PATIENT_ID, OBSERV_DATA, HEIGHT) VALUES (0, 40, ?, 170)", {day});
    exec("INSERT INTO PATHVALUES (PATHVALUES_ID, PATIENT_ID, OBSERV_DATA, WEIGHT) VALUES (0, 40, ?, 80)", {day});
    // The key takes two rows of one patient without a date for two of one date as well.
    exec("INSERT INTO PATHVALUES (PATHVALUES_ID, PATIENT_ID) VALUES (0, 40)");
    exec("INSERT INTO PATHVALUES (PATHVALUES_ID, PATIENT_ID) VALUES (0, 40)");

    const SchemaUpgradeReport held = upgrade();
    EXPECT_FALSE(hasKey());
    EXPECT_TRUE(held.skipped.contains(key + ": two rows of one patient and date")) << held.skipped.join("\n").toStdString();
    EXPECT_EQ(value("SELECT COUNT(*) FROM PATHVALUES").toInt(), 4);  // nothing of the practice's data goes

    // This leaves one row of that day and the two without a date. The pair without a date still
    // holds the index back, as the next check shows.
    exec("DELETE FROM PATHVALUES WHERE HEIGHT IS NOT NULL");
    EXPECT_TRUE(upgrade().skipped.contains(key + ": two rows of one patient and date"));
    // Takes one of the two rows without a date; they were inserted last and so have the highest
    // keys. One dated and one undated row remain, and no pair is repeated.
    exec("DELETE FROM PATHVALUES WHERE OBSERV_DATA IS NULL AND PATHVALUES_ID = (SELECT MAX(PATHVALUES_ID) FROM PATHVALUES)");
    const SchemaUpgradeReport made = upgrade();
    EXPECT_TRUE(hasKey());
    EXPECT_TRUE(made.changes.contains("CREATE UNIQUE INDEX " + key + " ON PATHVALUES (PATIENT_ID, OBSERV_DATA)"))
        << made.changes.join("\n").toStdString();
    // The dated row is still stored, so a second one for the same patient and day now meets the
    // index.
    EXPECT_THROW(exec("INSERT INTO PATHVALUES (PATHVALUES_ID, PATIENT_ID, OBSERV_DATA) VALUES (0, 40, ?)", {day}),
                 db::DbError);
    EXPECT_TRUE(upgrade().changes.isEmpty());
}

// The received referral of a specialist: the kinds of disease of the blanks "3", "3A" and "6", the look-up of the
// primary visit and the waiting list reach an older database once; a group the practice already keeps stays.
TEST_F(SchemaUpgradeTest, AnOlderDatabaseGetsTheReceivedReferralsKindsLookUpsAndWaitingListOnce)
{
    // The three groups are emptied and one of them gets a row of the practice's own. That one has
    // to stay at 1 row, while the empty ones are filled with 10 and 4.
    exec("DELETE FROM VISIT_TYPE WHERE ACTIVE_CODE IN (2, 3, 4)");
    exec("INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('1', ?, 3)", {QStringLiteral("своя")});
    ddl("DROP PROCEDURE LAST_AMB_LIST");
    ddl("DROP PROCEDURE LAST_AMB_LIST_REAL");
    dropTable("RESERVT", "RESERVT_BI", "GEN_RESERVT_ID");
    dropTable("RISKREG", "RISKREG_BI", "GEN_RISKREG_ID");

    const SchemaUpgradeReport first = upgrade();
    // Asks the database anew at each call, so the same function serves after the second run too.
    const auto count = [&](int group) { return value("SELECT COUNT(*) FROM VISIT_TYPE WHERE ACTIVE_CODE = ?", {group}).toInt(); };
    EXPECT_EQ(count(2), 10);
    EXPECT_EQ(count(3), 1);
    EXPECT_EQ(count(4), 4);
    EXPECT_EQ(value("SELECT VISIT_NAME FROM VISIT_TYPE WHERE ACTIVE_CODE = 4 AND VISIT_CODE = '64'").toString(),
              "подготовка за ТЕЛК/НЕЛК");
    for (const char* procedure : {"LAST_AMB_LIST", "LAST_AMB_LIST_REAL"})
        EXPECT_TRUE(std::any_of(first.changes.begin(), first.changes.end(), [&](const QString& c) {
            // The blank after the name matters: without it the statement for LAST_AMB_LIST_REAL
            // would also pass for LAST_AMB_LIST.
            return c.startsWith(QStringLiteral("CREATE PROCEDURE %1 ").arg(QLatin1String(procedure)));
        })) << procedure;
    ASSERT_TRUE(hasTable("RESERVT"));
    // Key 0 again asks the new table's trigger for a number, and the same is tried for RISKREG
    // below.
    exec("INSERT INTO RESERVT (RESERV_ID, RESDATE) VALUES (0, ?)", {QDate(2024, 3, 1)});
    EXPECT_GT(value("SELECT RESERV_ID FROM RESERVT").toInt(), 0);
    ASSERT_TRUE(hasTable("RISKREG"));
    exec("INSERT INTO RISKREG (RISK_ID, PATHIENT_ID, ILLNES, DATE_REG) VALUES (0, 5, 1, ?)", {QDate(2024, 3, 1)});
    EXPECT_GT(value("SELECT RISK_ID FROM RISKREG").toInt(), 0);

    // The procedures answer as the schema script's do: a primary visit with a referring doctor, then any visit.
    exec("INSERT INTO PATIENT (PATIENT_ID, EGN) VALUES (5, '8001011234')");
    exec("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE) VALUES (9, 'I10')");
    exec("INSERT INTO OPL (PROFF_ID, UNIC_PROFF_NUM, REG_PROFF_NUM) VALUES (4, '1800000011', '2301234567')");
    // The only examination is marked as a secondary visit. The two procedures therefore have to
    // differ: the first finds nothing, the second finds it together with its doctor, 4.
    exec("INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, LEAD_MKB, OBSERV_DATA, OBSERV_TIME, AMBULATLIST_NUM, "
         "OPL_DOC_ID, AMB_OBS_SUB) VALUES (1, 5, 9, ?, '09:00', 31, 4, ?)",
         {QDate(2024, 3, 1), QStringLiteral("вторичен")});
    // EXECUTE PROCEDURE gives one row even when nothing was found, so an empty answer shows as a
    // null in the row and not as an absent row.
    const auto primary = rows("EXECUTE PROCEDURE LAST_AMB_LIST(5, ?, ?, NULL, NULL, 9)", {QDate(2024, 3, 2), QTime(10, 0)});
    ASSERT_EQ(primary.size(), 1u);
    EXPECT_TRUE(primary[0].value(0).isNull());  // a secondary visit is no primary one
    const auto any = rows("SELECT LIST_ID, OPL_ID FROM LAST_AMB_LIST_REAL(5, ?, ?, NULL, NULL, 9)",
                          {QDate(2024, 3, 2), QTime(10, 0)});
    ASSERT_EQ(any.size(), 1u);
    EXPECT_EQ(any[0].value(0).toInt(), 1);
    EXPECT_EQ(any[0].value(1).toInt(), 4);

    const SchemaUpgradeReport second = upgrade();
    EXPECT_TRUE(second.changes.isEmpty()) << second.changes.join("\n").toStdString();
    EXPECT_EQ(count(2), 10);
    EXPECT_EQ(count(4), 4);
}

// An older database's patients as older programs and the fund's lists stored their names: the upgrade fills the
// names as they are searched (keys far apart included), shows how far it got when there are many, makes the
// name's index only then, and a second run changes nothing. Names written since are kept by the database itself.
TEST_F(SchemaUpgradeTest, TheStoredNamesAreMadeSearchableOnce)
{
    // The order follows what depends on what: the index needs the column, and the trigger uses
    // both the function and the column. The database refuses to drop a thing that something else
    // still needs.
    for (const char* drop : {"DROP INDEX IX_PATIENT_NAME_NORM", "DROP TRIGGER PATIENT_NAME_NORM",
                             "DROP FUNCTION NORMAL_NAME", "ALTER TABLE PATIENT DROP NAME_NORM"})
        ddl(QString::fromLatin1(drop));
    // The searched form is the name in capitals, without blanks at the ends, with single blanks
    // between words and with Latin look-alikes made Cyrillic. In "xyz" the X and the Y have a
    // Cyrillic twin and are changed, while the Z has none and stays Latin.
    const struct {
        // The keys are spread on purpose: a negative one, one just past a batch and the largest
        // possible one. A fill that counts up from 1 or walks through the whole range of keys step
        // by step would miss some or hardly end.
        qint64 key;
        QVariant name;
        QVariant searched;
    } patients[] = {
        {-7, QStringLiteral("Иванка"), QStringLiteral("ИВАНКА")},
        {1, QStringLiteral(" ИBAНКА "), QStringLiteral("ИВАНКА")},  // a Latin B and A
        {2, QStringLiteral("  иван   петров "), QStringLiteral("ИВАН ПЕТРОВ")},
        {3, QStringLiteral("xyz"), QStringLiteral("ХУZ")},  // the look-alikes only
        {SchemaUpgrade::NormalNameBatch + 1, QStringLiteral("Мария"), QStringLiteral("МАРИЯ")},
        {std::numeric_limits<qint32>::max(), QStringLiteral("Петър"), QStringLiteral("ПЕТЪР")},
        {5, QVariant(), QVariant()},
    };
    for (const auto& p : patients) exec("INSERT INTO PATIENT (PATIENT_ID, NAME) VALUES (?, ?)", {p.key, p.name});
    // Enough further patients for the fill to take more than one step.
    const qint64 many = SchemaUpgrade::NormalNameBatch + 100;
    // One block inserts them on the server, far quicker than a statement for each. Their keys
    // start at 1000001, away from the hand-made patients.
    test::executeImmediate(dm.SanvoroDB, QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO "
                                                        "BEGIN INSERT INTO PATIENT (PATIENT_ID, NAME) VALUES (1000000 + :I, "
                                                        "'ГЕОРГИ'); I = I + 1; END END")
                                             .arg(many));

    // The progress windows shown while it lives.
    class ProgressShows : public QObject {
    public:
        // A filter on the application sees the events of every window, so the upgrade's progress
        // window is noticed without the test holding a pointer to it.
        ProgressShows() { QCoreApplication::instance()->installEventFilter(this); }
        ~ProgressShows() override { QCoreApplication::instance()->removeEventFilter(this); }
        int count = 0;
        QString lastText;  // what the window said as it went

    protected:
        bool eventFilter(QObject* o, QEvent* e) override
        {
            // Other objects' events pass through untouched. The answer is false here and at the
            // end as well, since the filter only watches and must not swallow an event.
            if (o->objectName() != QLatin1String(ui::ProgressWindow::kObjectName)) return false;
            if (e->type() == QEvent::Show) ++count;
            // The text is taken when the window hides: by then it has been through the work, and
            // after the upgrade the window may no longer exist.
            if (e->type() == QEvent::Hide)
                if (auto* d = qobject_cast<QProgressDialog*>(o)) lastText = d->labelText();
            return false;
        }
    } shows;
    const SchemaUpgradeReport first = upgrade();
    // Seven patients were entered by hand and one of them has no name, so 6 are filled besides the
    // many.
    const qsizetype filled = first.changes.indexOf(QStringLiteral("PATIENT.NAME_NORM filled: %1").arg(many + 6));
    ASSERT_GE(filled, 0) << first.changes.join("\n").toStdString();
    // The index has to be the very next change after the fill. Made earlier, it would be there
    // while names are still missing from it.
    EXPECT_EQ(first.changes.indexOf(QStringLiteral("CREATE INDEX IX_PATIENT_NAME_NORM ON PATIENT (NAME_NORM)")), filled + 1);
    // One window for the whole fill, not one for each step.
    EXPECT_EQ(shows.count, 1);
    // It said about how long the work had still to go.
    EXPECT_TRUE(shows.lastText.contains(QRegularExpression("Остава(т около \\d+ мин| около минута| по-малко от минута)\\.")))
        << shows.lastText.toStdString();
    for (const auto& p : patients)
        EXPECT_EQ(value("SELECT NAME_NORM FROM PATIENT WHERE PATIENT_ID = ?", {p.key}), p.searched) << p.key;
    EXPECT_EQ(value("SELECT COUNT(*) FROM PATIENT WHERE NAME_NORM = 'ГЕОРГИ'").toLongLong(), many);

    // Now the trigger has to do the work by itself: the name has a blank in front, small letters
    // and a Latin e, and comes out as Cyrillic capitals.
    exec("UPDATE PATIENT SET NAME = ' eлена' WHERE PATIENT_ID = 1");
    EXPECT_EQ(value("SELECT NAME_NORM FROM PATIENT WHERE PATIENT_ID = 1").toString(), "ЕЛЕНА");
    const SchemaUpgradeReport second = upgrade();
    EXPECT_TRUE(second.changes.isEmpty()) << second.changes.join("\n").toStdString();
}

// A patient being saved on another workstation while the names are filled: his range waits for the next log-in,
// and so does the index, so that a database with the index has every name in it; the log-in goes on meanwhile.
TEST_F(SchemaUpgradeTest, ANameHeldElsewhereLeavesTheSearchIndexToTheNextRun)
{
    for (const char* drop : {"DROP INDEX IX_PATIENT_NAME_NORM", "DROP TRIGGER PATIENT_NAME_NORM",
                             "DROP FUNCTION NORMAL_NAME", "ALTER TABLE PATIENT DROP NAME_NORM"})
        ddl(QString::fromLatin1(drop));
    const qint64 held = 1, apart = 1 + SchemaUpgrade::NormalNameBatch;  // in ranges of their own
    exec("INSERT INTO PATIENT (PATIENT_ID, NAME) VALUES (?, 'Иван')", {held});
    exec("INSERT INTO PATIENT (PATIENT_ID, NAME) VALUES (?, 'Мария')", {apart});

    db::Database other;
    other.connect(dbPath);
    db::Transaction saving(other);
    db::Query hold(other, saving);
    // The phone is changed, not the name, because what matters is the lock: while this update is
    // uncommitted, nobody else can write to the row.
    hold.setSql("UPDATE PATIENT SET PHONE = '0888' WHERE PATIENT_ID = ?");
    hold.setParams({held});
    hold.open();
    const SchemaUpgradeReport first = upgrade();
    EXPECT_TRUE(first.changes.contains("PATIENT.NAME_NORM busy")) << first.changes.join("\n").toStdString();
    // One name was filled, that of the patient in the other range. The busy range costs its own
    // patients only, not the whole fill.
    EXPECT_TRUE(first.changes.contains("PATIENT.NAME_NORM filled: 1"));
    EXPECT_FALSE(value("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_PATIENT_NAME_NORM'").isValid());
    EXPECT_EQ(value("SELECT NAME_NORM FROM PATIENT WHERE PATIENT_ID = ?", {apart}).toString(), "МАРИЯ");
    saving.commit();
    other.disconnect();

    const SchemaUpgradeReport second = upgrade();
    // Again 1: the patient held before is filled now, and the other one, done in the first run, is
    // not counted twice.
    EXPECT_TRUE(second.changes.contains("PATIENT.NAME_NORM filled: 1")) << second.changes.join("\n").toStdString();
    EXPECT_TRUE(second.changes.contains("CREATE INDEX IX_PATIENT_NAME_NORM ON PATIENT (NAME_NORM)"));
    EXPECT_EQ(value("SELECT NAME_NORM FROM PATIENT WHERE PATIENT_ID = ?", {held}).toString(), "ИВАН");
    EXPECT_TRUE(upgrade().changes.isEmpty());
}

// An older database: no first marks, no trigger giving every write of a marked row its mark, and one foreigner's
// identifier held by two patients. A workstation still on the older program saves a patient while the upgrade runs.
// The upgrade adds the marks and their triggers, leaves the two patients as they are, names them to the doctor once,
// and from then on the database refuses a repeated identifier, whichever program writes it.
TEST_F(SchemaUpgradeTest, AnOlderDatabaseGetsTheMarksOfEveryWriteAndRefusesARepeatedIdentifierFromThenOn)
{
    // The trigger goes before the column it writes, as the column cannot be dropped while the
    // trigger depends on it.
    for (const char* table : db::kMarkedTables) {
        ddl(db::saveMarkTrigger(QLatin1String(table)).prepend("DROP TRIGGER "));
        dropColumn(QLatin1String(table), "FIRST_SAVE_MARK");
    }
    // The unique index is computed from IDENT_REPEAT, so it and the trigger have to go before that
    // column does.
    ddl("DROP INDEX UQ_PATIENT_IDENT_NUM");
    ddl("DROP TRIGGER PATIENT_IDENT_REPEAT");
    dropColumn("PATIENT", "IDENT_REPEAT");
    // Makes a patient with an EGN built from his key, 10 giving 0000000010, so the keys need two
    // digits for the number to have ten. The mark 'older' is one the test can recognise later.
    const auto foreigner = [this](int key, const char* name, const QVariant& ident) {
        exec("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME, IDENT_NUM, SAVE_MARK) "
             "VALUES (?, ?, ?, 'SMITH', ?, 'older')",
             {key, QStringLiteral("00000000%1").arg(key), QString::fromLatin1(name), ident});
    };
    foreigner(10, "JOHN", "DE1");
    foreigner(11, "JANE", " DE1");  // a blank before it: the same identifier
    foreigner(12, "MARK", "DE2");
    foreigner(13, "ANNA", "");
    // These two have an identifier that is empty or just blanks. They must not count as two
    // holders of the same one, or the message and the index would take them for a repetition.
    foreigner(14, "OTTO", "  ");

    // A workstation on the older program in the middle of a save: the columns and triggers go in meanwhile, the index
    // waits for the next log-in (the table is in use), and nothing is told yet.
    db::Database older;
    older.connect(dbPath);
    db::Transaction saving(older);
    db::Query meanwhile(older, saving);
    // The insert stays uncommitted during the first upgrade, which keeps the PATIENT table in use.
    // Its commit comes only after that run.
    meanwhile.setSql("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME) VALUES (20, '0000000020', 'PETAR')");
    meanwhile.open();
    const SchemaUpgradeReport first = upgrade();
    saving.commit();
    for (const char* table : db::kMarkedTables) {
        EXPECT_TRUE(hasColumn(QLatin1String(table), "FIRST_SAVE_MARK")) << table;
        EXPECT_TRUE(value("SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?",
                          {db::saveMarkTrigger(QLatin1String(table))})
                        .isValid())
            << table;
    }
    EXPECT_TRUE(first.skipped.contains("UQ_PATIENT_IDENT_NUM: busy or repeated meanwhile"))
        << first.skipped.join("\n").toStdString();
    // The doctor is told when the index is made, not when it is put off; otherwise he would hear
    // of the same patients at each log-in until then.
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join(" / ").toStdString();

    const SchemaUpgradeReport second = upgrade();
    // The expression is null for whoever is marked as a repeated holder and for a blank
    // identifier, and a unique index takes any number of nulls. Patient 10 thus stands in it as
    // DE1 and patient 11 as null, so the index can be made without changing either identifier.
    EXPECT_TRUE(second.changes.contains("CREATE UNIQUE INDEX UQ_PATIENT_IDENT_NUM ON PATIENT COMPUTED BY "
                                        "(IIF(IDENT_REPEAT = 1, NULL, NULLIF(TRIM(IDENT_NUM), '')))"))
        << second.changes.join("\n").toStdString();
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(messages.records[0].text.contains("DE1: JOHN SMITH (0000000010), JANE SMITH (0000000011)"))
        << messages.records[0].text.toStdString();
    EXPECT_FALSE(messages.records[0].text.contains("DE2"));
    // One holder stays unmarked, so that his identifier is in the index and guards against further
    // repetition. Only the second one gets the mark.
    EXPECT_FALSE(value("SELECT IDENT_REPEAT FROM PATIENT WHERE PATIENT_ID = 10").isValid());
    EXPECT_EQ(value("SELECT IDENT_REPEAT FROM PATIENT WHERE PATIENT_ID = 11").toInt(), 1);

    // Run again: nothing to do, nothing told again.
    messages.records.clear();
    EXPECT_TRUE(upgrade().changes.isEmpty());
    EXPECT_TRUE(messages.records.empty());

    // A repeated identifier is refused, blanks around it or not; blank identifiers are none.
    const auto refused = [this](const QString& sql) {
        try {
            exec(sql);
        } catch (const db::DbError& e) {
            return e.violates("UQ_PATIENT_IDENT_NUM");
        }
        return false;
    };
    EXPECT_TRUE(refused("INSERT INTO PATIENT (PATIENT_ID, EGN, IDENT_NUM) VALUES (30, '0000000030', 'DE1')"));
    // The blank at the end is trimmed by the index's expression, so 'DE2 ' meets the DE2 of
    // patient 12.
    EXPECT_TRUE(refused("INSERT INTO PATIENT (PATIENT_ID, EGN, IDENT_NUM) VALUES (31, '0000000031', 'DE2 ')"));
    exec("INSERT INTO PATIENT (PATIENT_ID, EGN, IDENT_NUM) VALUES (32, '0000000032', '')");
    // The second holder of one changes his identifier: one like any other's from then on.
    exec("UPDATE PATIENT SET IDENT_NUM = 'DE3' WHERE PATIENT_ID = 11");
    // The new identifier clears the mark, which brings this patient under the index. The next line
    // relies on it: with the mark still set, going back to DE1 would be accepted.
    EXPECT_FALSE(value("SELECT IDENT_REPEAT FROM PATIENT WHERE PATIENT_ID = 11").isValid());
    EXPECT_TRUE(refused("UPDATE PATIENT SET IDENT_NUM = 'DE1' WHERE PATIENT_ID = 11"));

    // Every write by any program leaves a mark of its own: the older program's, which leaves the mark it read.
    test::execute(older, "UPDATE PATIENT SET PHONE = '0888', SAVE_MARK = SAVE_MARK WHERE PATIENT_ID = 10");
    const QVariantMap marked = test::firstRow(dm.SanvoroDB, "SELECT SAVE_MARK, FIRST_SAVE_MARK FROM PATIENT WHERE "
                                                            "PATIENT_ID = 10");
    // The older program wrote back the mark it had read. The trigger has to replace it, or another
    // workstation comparing marks would not see that the row changed.
    EXPECT_NE(marked.value("SAVE_MARK").toString(), "older");
    EXPECT_EQ(marked.value("SAVE_MARK").toString().size(), 32);
    EXPECT_FALSE(marked.value("FIRST_SAVE_MARK").isValid()) << "stored before: no save looks for its first mark";
    const QVariantMap fresh =
        test::firstRow(older, "SELECT SAVE_MARK, FIRST_SAVE_MARK FROM PATIENT WHERE EGN = '0000000032'");
    // This patient was inserted without any mark after the upgrade, so the trigger gave both and
    // they are the same. A later write would change SAVE_MARK.
    EXPECT_EQ(fresh.value("FIRST_SAVE_MARK"), fresh.value("SAVE_MARK"));
    older.disconnect();
}

namespace {

// A database whose function of searched names an earlier version made with another body (its look-alike letters
// listed twice) takes the body of this version once; what the names are searched as stays.
TEST_F(SchemaUpgradeTest, TheSearchedNamesFunctionTakesTheScriptsBodyOnce)
{
    // The name is stored while the function still has the script's body, so its searched form is
    // already written when the body is replaced.
    exec("INSERT INTO PATIENT (PATIENT_ID, NAME) VALUES (1, ' иBaн ')");
    // ALTER keeps the function in place, since the trigger that uses it would stop a DROP. This
    // body replaces A and B only, which is enough for the name above but not for other
    // look-alikes.
    ddl("ALTER FUNCTION NORMAL_NAME (S VARCHAR(80)) RETURNS VARCHAR(80) DETERMINISTIC AS DECLARE R VARCHAR(80); BEGIN "
        "R = TRIM(UPPER(S)); WHILE (POSITION('  ' IN R) > 0) DO R = REPLACE(R, '  ', ' '); "
        "IF (R SIMILAR TO '%[ABCEHKMOPTXY]%') THEN R = REPLACE(REPLACE(R, 'A', 'А'), 'B', 'В'); RETURN R; END");
    const SchemaUpgradeReport first = upgrade();
    // Exactly one such change: the body is compared with the script's and taken over once.
    ASSERT_EQ(first.changes.filter("ALTER FUNCTION NORMAL_NAME").size(), 1) << first.changes.join("\n").toStdString();
    const QString body = value("SELECT RDB$FUNCTION_SOURCE FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = 'NORMAL_NAME'").toString();
    EXPECT_TRUE(body.contains("'%[A-Z]%'")) << body.toStdString();
    EXPECT_TRUE(body.contains("'Y', 'У'")) << body.toStdString();  // Cyrillic letters read back as they were written
    // None of these letters is replaced by the older body, which would give Latin capitals. The
    // Cyrillic answer shows that the new body is the one running.
    EXPECT_EQ(value("SELECT NORMAL_NAME('xyhk') FROM RDB$DATABASE").toString(), "ХУНК");
    // Changing the function does not rewrite stored names, and here it does not need to, as both
    // bodies give the same result for this one.
    EXPECT_EQ(value("SELECT NAME_NORM FROM PATIENT WHERE PATIENT_ID = 1").toString(), "ИВАН");
    EXPECT_TRUE(upgrade().changes.isEmpty());
}

}  // namespace
