// What the log-in press reads of a practice's large tables in the whole program, every part registered as
// quorveldesk registers them: no statement of the first press or of a later one reads the patients, the sheets or
// the prescriptions through, so that the log-in takes as long with a hundred thousand patients as with a hundred;
// and the repairs it runs still mend what they find.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <utility>
#include <vector>

#include "app/DeskProgram.h"
#include "platform/db/Database.h"
#include "platform/db/StatementPlans.h"
#include "shell/DataModule1.h"

using namespace quorvel;

namespace {

// The streams of a plan that read a large table through: the table named in the plan, or an alias the statement
// gives it.
QStringList wholeTableReads(const QString& sql, const QString& plan)
{
    static const QStringList tables{QStringLiteral("PATIENT"), QStringLiteral("AMBULATLIST"), QStringLiteral("RPFORM")};
    QStringList streams = tables;
    static const QRegularExpression aliased(QStringLiteral(R"(\b(PATIENT|AMBULATLIST|RPFORM)\s+(?:AS\s+)?(\w+))"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (auto it = aliased.globalMatch(sql); it.hasNext();) {
        const QString alias = it.next().captured(2).toUpper();
        static const QStringList words{"WHERE", "JOIN", "LEFT", "INNER", "ON", "SET", "ORDER", "GROUP", "UNION", "ROWS"};
        if (!words.contains(alias)) streams << alias;
    }
    QStringList found;
    static const QRegularExpression natural(QStringLiteral(R"((\w+) NATURAL)"));
    for (auto it = natural.globalMatch(plan); it.hasNext();) {
        const QString stream = it.next().captured(1).toUpper();
        if (streams.contains(stream)) found << stream;
    }
    return found;
}

TEST(LoginPlans, NoStatementOfTheLogInReadsTheLargeTablesThrough)
{
    std::vector<std::pair<QString, QString>> plans;
    TDataModule1* dm = nullptr;
    const int marked = 9001;
    test::DeskProgram desk(test::DeskProgram::Practice::GeneralPractitioner, [&] {
        // A practice with a history: patients, most of them long unregistered, their sheets and prescriptions,
        // and one patient an older version's killed list placement left marked.
        test::releaseOtherWorkstation();
        db::Database db;
        db.connect(setup::firstMainDatabasePath());
        test::executeImmediate(db,
                               "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= 2000) DO BEGIN "
                               "INSERT INTO PATIENT (PATIENT_ID, EGN, SEX, BORN_DATE, REG_DATE, PAT_ACTIV) VALUES (:i, "
                               "7000000000 + :i, 'Ж', DATE '1970-01-01', DATE '2015-03-01', IIF(MOD(:i, 20) = 0, 1, 0)); "
                               "INSERT INTO RPMED (RPMED_ID) VALUES (:i); "
                               "INSERT INTO RPFORM (RPFORM_ID, MED1_ID) VALUES (:i, :i); "
                               "INSERT INTO AMBULATLIST (AMBULLIST_ID, PATIENT_ID, OBSERV_DATA, FIRSTRC_ID) VALUES (:i, :i, "
                               "DATE '2024-01-01' + MOD(:i, 300), :i); i = i + 1; END END");
        test::execute(db, "INSERT INTO PATIENT (PATIENT_ID, EGN, SEX, BORN_DATE, REG_DATE, PAT_ACTIV) VALUES (?, ?, 'М', ?, ?, 3)",
                      {marked, "7504161234", QDate(1975, 4, 16), QDate(2010, 5, 5)});
        db.disconnect();
        dm = FormRegistry::instance().get<TDataModule1>(QStringLiteral("DataModule1"));
        ASSERT_NE(dm, nullptr);
        db::setPlanObserver(dm->SanvoroDB, [&plans](const QString& sql, const QString& plan) { plans.emplace_back(sql, plan); });
    });
    ASSERT_NE(dm, nullptr);
    ASSERT_NE(CommonVar.UserId, 0);
    desk.logInAgain();
    db::setPlanObserver(dm->SanvoroDB, {});

    ASSERT_FALSE(plans.empty());
    bool markFoundByIndex = false;
    for (const auto& [sql, plan] : plans) {
        EXPECT_TRUE(wholeTableReads(sql, plan).isEmpty()) << sql.toStdString() << "\n" << plan.toStdString();
        markFoundByIndex = markFoundByIndex || (sql.contains(QLatin1String("PAT_ACTIV")) && plan.contains(QLatin1String("IX_PATIENT_REGISTERED")));
    }
    EXPECT_TRUE(markFoundByIndex);
    // The mark is mended: the person was on that list and is registered again.
    EXPECT_EQ(test::peekAt(setup::firstMainDatabasePath(), "SELECT PAT_ACTIV FROM PATIENT WHERE PATIENT_ID = ?", {marked}).toInt(), 1);
    EXPECT_EQ(test::peekAt(setup::firstMainDatabasePath(), "SELECT COUNT(*) FROM PATIENT WHERE PAT_ACTIV = 1").toInt(), 101);
}

TEST(LoginPlans, TheStreamsOfAPlanThatReadATableThrough)
{
    const struct {
        const char *sql, *plan;
        QStringList found;
    } cases[] = {
        {"SELECT 1 FROM PATIENT WHERE PAT_ACTIV = 1", "PLAN (PATIENT NATURAL)", {"PATIENT"}},
        {"SELECT 1 FROM PATIENT P JOIN AMBULATLIST A ON A.PATIENT_ID = P.PATIENT_ID",
         "PLAN JOIN (A NATURAL, P INDEX (PK_PATIENT))", {"A"}},
        {"SELECT 1 FROM PATIENT WHERE EGN = ?", "PLAN (PATIENT INDEX (UQ_PATIENT_EGN))", {}},
        {"SELECT 1 FROM DOCTORS", "PLAN (DOCTORS NATURAL)", {}},
        {"UPDATE RPFORM SET MED1_ID = NULL", "PLAN (RPFORM NATURAL)", {"RPFORM"}},
    };
    for (const auto& c : cases) EXPECT_EQ(wholeTableReads(c.sql, c.plan), c.found) << c.sql;
}

}  // namespace
