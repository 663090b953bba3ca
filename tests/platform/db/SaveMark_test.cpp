// The marks of the rows a save whose answer was lost finds again, as the tables' triggers keep them against every
// writer, and what such a save reads from them; and a new row's key that another program took by giving a row that
// key itself, drawn again.
#include <gtest/gtest.h>

#include "fixtures/TestEnv.h"
#include "platform/db/DrawnKey.h"
#include "platform/db/Query.h"
#include "platform/db/SaveMark.h"

using namespace quorvel;
using namespace quorvel::db;

namespace {

// Each marked table with its key, the generator its trigger draws from and a column another program may write.
struct Marked {
    const char* table;
    const char* key;
    const char* generator;
    const char* other;
};
const Marked kTables[] = {
    {"PATIENT", "PATIENT_ID", "GEN_PATIENT_ID", "ZOSL"},
    {"AMBULATLIST", "AMBULLIST_ID", "GEN_AMBULATLIST_ID", "PAY_OBSERV"},
    {"RPFORM", "RPFORM_ID", "GEN_RPFORM_ID", "MONTH_RECEPT"},
    {"MEDNAPRAVL", "NAP_ID", "GEN_MEDNAPRAVL_ID", "NAP_NUM"},
    {"NAP_TO_SIMP", "SIMP_NAP_ID", "GEN_NAP_TO_SIMP_ID", "CONSULT_NO_DISP"},
    {"NAP_TO_VSD", "VSD_NAP_ID", "GEN_NAP_TO_VSD_ID", "CONSULT_NO_DISP"},
    {"CLINIC_PROCED", "TALON_ID", "GEN_CLINICPROC", "PLANED"},
};

}  // namespace

TEST(SaveMark, EveryWriteOfAMarkedRowLeavesItsOwnMarkAndTheFirstStays)
{
    test::TestDatabase tdb;
    Database& db = tdb.db();
    for (const Marked& m : kTables) {
        const QString table = QLatin1String(m.table), key = QLatin1String(m.key);
        SCOPED_TRACE(m.table);
        ASSERT_STREQ(m.table, kMarkedTables[&m - kTables]);
        const QString marks = QStringLiteral("SELECT SAVE_MARK, FIRST_SAVE_MARK FROM %1 WHERE %2 = ?").arg(table, key);
        const auto row = [&](const QVariant& id) { return firstRow(db, marks, {id}); };
        const QString set =
            QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(table, QLatin1String(m.other), key);

        // A save's insert keeps its own mark as both marks.
        const QString own = newSaveMark();
        const QVariant saved = test::execute(
            db, QStringLiteral("INSERT INTO %1 (%2, SAVE_MARK) VALUES (0, ?) RETURNING %2").arg(table, key), {own});
        EXPECT_EQ(row(saved).value("SAVE_MARK").toString(), own);
        EXPECT_EQ(row(saved).value("FIRST_SAVE_MARK").toString(), own);
        EXPECT_EQ(lostSave(db, table, key, saved, own, true), LostSave::Stored);
        EXPECT_EQ(lostSave(db, table, key, saved, own, false), LostSave::Stored);

        // Another program's write that says nothing of marks gets one of its own; the first stays.
        test::execute(db, set, {1, saved});
        const QString latest = row(saved).value("SAVE_MARK").toString();
        EXPECT_EQ(latest.size(), 32);
        EXPECT_NE(latest, own);
        EXPECT_EQ(row(saved).value("FIRST_SAVE_MARK").toString(), own);
        EXPECT_EQ(lostSave(db, table, key, saved, own, true), LostSave::StoredChangedSince);
        EXPECT_EQ(lostSave(db, table, key, saved, own, false), LostSave::NotStored) << "a change written over";
        // Each such write a new one, also one that writes the mark it found.
        test::execute(db, QStringLiteral("UPDATE %1 SET SAVE_MARK = SAVE_MARK WHERE %2 = ?").arg(table, key), {saved});
        EXPECT_NE(row(saved).value("SAVE_MARK").toString(), latest);

        // A save's change keeps its own mark; nobody changes the first one.
        const QString edit = newSaveMark();
        test::execute(db,
                      QStringLiteral("UPDATE %1 SET SAVE_MARK = ?, FIRST_SAVE_MARK = ? WHERE %2 = ?").arg(table, key),
                      {edit, edit, saved});
        EXPECT_EQ(row(saved).value("SAVE_MARK").toString(), edit);
        EXPECT_EQ(row(saved).value("FIRST_SAVE_MARK").toString(), own);
        EXPECT_EQ(lostSave(db, table, key, saved, edit, false), LostSave::Stored);
        EXPECT_EQ(lostSave(db, table, key, saved, edit, true), LostSave::NotStored) << "not the save that stored it";

        // Another program's insert: marks of its own, which no save of ours takes for its own.
        const QVariant theirs =
            test::execute(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (0) RETURNING %2").arg(table, key));
        const QVariantMap t = row(theirs);
        EXPECT_EQ(t.value("SAVE_MARK").toString().size(), 32);
        EXPECT_EQ(t.value("SAVE_MARK"), t.value("FIRST_SAVE_MARK"));
        EXPECT_EQ(lostSave(db, table, key, theirs, own, true), LostSave::NotStored);
        // No row of the key, or no mark to look for.
        EXPECT_EQ(lostSave(db, table, key, 999999, own, true), LostSave::NotStored);
        EXPECT_EQ(lostSave(db, table, key, saved, QString(), true), LostSave::NotStored);
    }
}

TEST(SaveMark, ANewRowsKeyAnotherProgramGaveItselfIsDrawnAgain)
{
    test::TestDatabase tdb;
    Database& db = tdb.db();
    for (const Marked& m : kTables) {
        const QString table = QLatin1String(m.table), key = QLatin1String(m.key);
        SCOPED_TRACE(m.table);
        // Another program stores rows under the next keys the generator would draw.
        const QString current = QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(QLatin1String(m.generator));
        const int next = scalar(db, current).toInt() + 1;
        for (int k = next; k < next + 3; ++k)
            test::execute(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(table, key), {k});

        Transaction tra(db);
        const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (0) RETURNING %2").arg(table, key);
        int draws = 0;
        const QVariant drawn = drawingKey(table, key, [&] {
            ++draws;
            return scalar(tra, insert);
        });
        tra.commit();
        EXPECT_EQ(draws, 4);
        EXPECT_EQ(drawn.toInt(), next + 3);
        EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 4) << "all kept";
    }

    // Any other refusal goes on as it came; so does a key every draw finds taken, in the program's words.
    Transaction tra(db);
    try {
        drawingKey(QStringLiteral("PATIENT"), QStringLiteral("PATIENT_ID"), [&] {
            return scalar(tra, "INSERT INTO PATIENT (PATIENT_ID, EGN) VALUES (0, '8001010008') RETURNING PATIENT_ID");
        });
        drawingKey(QStringLiteral("PATIENT"), QStringLiteral("PATIENT_ID"), [&] {
            return scalar(tra, "INSERT INTO PATIENT (PATIENT_ID, EGN) VALUES (0, '8001010008') RETURNING PATIENT_ID");
        });
        FAIL() << "a repeated personal number is no taken key";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.violates(QStringLiteral("UQ_PATIENT_EGN"))) << e.message().toStdString();
        EXPECT_FALSE(e.isTakenKey(QStringLiteral("PATIENT_ID")));
    }
    const QVariant held = scalar(tra, "SELECT MIN(PATIENT_ID) FROM PATIENT");
    int draws = 0;
    try {
        drawingKey(QStringLiteral("PATIENT"), QStringLiteral("PATIENT_ID"), [&] {
            ++draws;
            return scalar(tra, "INSERT INTO PATIENT (PATIENT_ID) VALUES (?) RETURNING PATIENT_ID", {held});
        });
        FAIL() << "a key that stays taken ends the draws";
    } catch (const DbError& e) {
        EXPECT_EQ(draws, kKeyDraws);
        EXPECT_EQ(e.message(), keysTakenText(QStringLiteral("PATIENT")));
    }
}
