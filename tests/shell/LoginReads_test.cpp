// What the connection at every log-in reads of a large practice: its repairs find the patients and the
// prescriptions they mend through indexes, so that the log-in takes as long with a hundred thousand patients as
// with a hundred; and they still mend every row that needs it.
#include <gtest/gtest.h>

#include <QUdpSocket>
#include <utility>
#include <vector>

#include "fixtures/MainDatabaseTest.h"
#include "platform/db/Query.h"
#include "platform/db/StatementPlans.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"

using namespace quorvel;

namespace {

class LoginReadsTest : public test::OfflineDataModuleTest {
protected:
    void SetUp() override
    {
        OfflineDataModuleTest::SetUp();
        // The background service counts as installed, so the schema upgrade starts no program.
        test::installServiceUnit();
        ASSERT_TRUE(test::announceTo(receiver));
        CommonVar.DbPath = dbPath;
        dm.connectRetryPauseMs = 0;
    }

    // The statements the connection prepares, each with the engine's plan for it.
    std::vector<std::pair<QString, QString>> connectWatched()
    {
        std::vector<std::pair<QString, QString>> plans;
        db::setPlanObserver(dm.SanvoroDB, [&plans](const QString& sql, const QString& plan) { plans.emplace_back(sql, plan); });
        dm.DataModuleInit();
        db::setPlanObserver(dm.SanvoroDB, {});
        return plans;
    }

    QUdpSocket receiver;
    test::EnvVar units{"QUORVEL_SYSTEMD_USER_DIR", home.file("systemd-user")};
};

TEST_F(LoginReadsTest, TheRepairsFindTheRowsTheyMendThroughIndexes)
{
    // Many complete patients and prescriptions, and among them one of each kind the connection mends.
    test::executeImmediate(dm.SanvoroDB,
                           "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= 2000) DO BEGIN "
                           "INSERT INTO PATIENT (PATIENT_ID, EGN, SEX, BORN_DATE, REG_DATE) VALUES (:i, 7000000000 + :i, "
                           "'Ж', DATE '1970-01-01', DATE '2015-03-01'); "
                           "INSERT INTO RPMED (RPMED_ID) VALUES (:i); "
                           "INSERT INTO RPFORM (RPFORM_ID, MED1_ID) VALUES (:i, :i); i = i + 1; END END");
    const int latin = 5001, incomplete = 5002;
    execute("INSERT INTO PATIENT (PATIENT_ID, EGN, SEX, BORN_DATE, REG_DATE) VALUES (?, ?, ?, ?, ?)",
            {latin, "7504161234", "M", QDate(1975, 4, 16), QDate(2010, 5, 5)});
    execute("INSERT INTO PATIENT (PATIENT_ID, EGN, SEX, BORN_DATE, REG_DATE) VALUES (?, ?, NULL, NULL, NULL)",
            {incomplete, "7504151234"});
    execute("INSERT INTO RPFORM (RPFORM_ID) VALUES (5000)");

    const auto plans = connectWatched();

    // Each repair went through its index, and nothing read either table through.
    for (const char* index : {"IX_PATIENT_LATIN_SEX", "IX_PATIENT_INCOMPLETE", "IX_RPFORM_NO_DRUG"})
        EXPECT_TRUE(std::any_of(plans.begin(), plans.end(), [index](const auto& p) { return p.second.contains(QLatin1String(index)); }))
            << index;
    for (const auto& [sql, plan] : plans) {
        if (sql.contains(QLatin1String("FIRST 1 "), Qt::CaseInsensitive)) continue;  // stops at the first row it meets
        EXPECT_FALSE(plan.contains(QLatin1String("PATIENT NATURAL"))) << sql.toStdString() << "\n" << plan.toStdString();
        EXPECT_FALSE(plan.contains(QLatin1String("RPFORM NATURAL"))) << sql.toStdString() << "\n" << plan.toStdString();
    }

    // And what they mend is mended.
    EXPECT_EQ(peek("SELECT SEX FROM PATIENT WHERE PATIENT_ID = ?", {latin}).toString(), QStringLiteral("М"));
    EXPECT_EQ(peek("SELECT SEX FROM PATIENT WHERE PATIENT_ID = ?", {incomplete}).toString(), QStringLiteral("Ж"));
    EXPECT_EQ(peek("SELECT BORN_DATE FROM PATIENT WHERE PATIENT_ID = ?", {incomplete}).toDate(), QDate(1975, 4, 15));
    EXPECT_EQ(peek("SELECT REG_DATE FROM PATIENT WHERE PATIENT_ID = ?", {incomplete}).toDate(), QDate(2008, 1, 1));
    EXPECT_EQ(peek("SELECT COUNT(*) FROM RPFORM WHERE RPFORM_ID = 5000").toInt(), 0);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM RPFORM").toInt(), 2000);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM PATIENT WHERE SEX = 'М'").toInt(), 1);
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join('\n').toStdString();

    // A connection with nothing to mend writes nothing: no patient row gets a new version.
    const QVariant versions = peek("SELECT SUM(RDB$RECORD_VERSION) FROM PATIENT");
    connectWatched();
    EXPECT_EQ(peek("SELECT SUM(RDB$RECORD_VERSION) FROM PATIENT"), versions);
}

}  // namespace
