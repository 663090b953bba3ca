// The service's status pass on a register of many years: a batch is chosen along the index of the tries and
// written along the personal numbers' index, reading the patients of the batch and not the whole register.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>

#include "fixtures/FormerPatients.h"
#include "fixtures/RecordReads.h"
#include "fixtures/TestEnv.h"
#include "platform/db/Database.h"
#include "service/StatusPass.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

TEST(StatusPass, ABatchIsChosenAndWrittenAlongTheIndexes)
{
    TempHome home;
    const QString path = home.file(QStringLiteral("main.fdb"));
    createTestDatabase(path);
    db::Database db;
    db.connect(path);
    execute(db, "INSERT INTO DOCTORS (PROFF_ID, REG_PROFF_NUM) VALUES (1, '2201123456')");
    // Due: never asked (the first batch), and answered long ago but asked since (after every one never asked).
    const QDate today = QDate::currentDate();
    executeImmediate(db, QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                                        "INSERT INTO PATIENT (PATIENT_ID, EGN, EGN_ENCH, NAME, OSCHECK_DATE, OSCHECK_TRY) "
                                        "VALUES (1 + :I, 7000000000 + :I, 1, 'ИВАН', IIF(MOD(:I, 2) = 0, NULL, DATE '%2'), "
                                        "IIF(MOD(:I, 2) = 0, NULL, TIMESTAMP '%3')); I = I + 1; END END")
                             .arg(2 * online::kBatchSize)
                             .arg(today.addYears(-1).toString(Qt::ISODate), today.addDays(-40).toString(Qt::ISODate)));
    addFormerPatients(db, 300, 1000, QDate(1960, 1, 1));  // answered today: not due

    service::StatusPass pass(db, 3);
    const TableReads before = tableReads(db, "PATIENT");
    const auto due = pass.selectDue(today);
    ASSERT_TRUE(due);
    ASSERT_EQ(due->patients.size(), online::kBatchSize);
    for (const online::BatchPatient& p : due->patients)
        EXPECT_EQ(p.personalNumber.toLongLong() % 2, 0) << "the never asked come first";
    QHash<QString, online::BatchOutcome> outcomes;
    for (const online::BatchPatient& p : due->patients) outcomes.insert(p.personalNumber, online::BatchOutcome::Insured);
    EXPECT_EQ(pass.write(outcomes, due->patients, today).rows, online::kBatchSize);
    const TableReads read = tableReads(db, "PATIENT") - before;
    EXPECT_EQ(read.sequential, 0);
    // The batch read, then each of its rows written twice (the try, the answer); and what the data layer fetches
    // ahead of the batch.
    EXPECT_LE(read.indexed, 2 * online::kBatchSize + 2 * online::kBatchSize);

    // The next batch: those answered long ago.
    const auto next = pass.selectDue(today);
    ASSERT_TRUE(next);
    ASSERT_EQ(next->patients.size(), online::kBatchSize);
    for (const online::BatchPatient& p : next->patients) EXPECT_EQ(p.personalNumber.toLongLong() % 2, 1);
    db.disconnect();
}

}  // namespace
