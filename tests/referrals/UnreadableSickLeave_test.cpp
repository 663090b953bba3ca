// A stored sick-leave sheet that cannot be read when its dialog opens (here a database account whose grant on the
// sheets' table is withheld) opens nothing: the doctor is told, and no new sheet, journal number or link is made.
#include <gtest/gtest.h>

#include "ReferralFixture.h"
#include "fixtures/WithheldTables.h"
#include "referrals/TBolnichenF.h"

namespace quorvel::test {
namespace {

class UnreadableSickLeaveTest : public ReferralTest {};

TEST_F(UnreadableSickLeaveTest, AStoredSheetThatCannotBeReadOpensNothing)
{
    const int stored =
        execute("INSERT INTO BOLNICH_LIST (BOLNICHEN_ID, B_LIST_N, WORK_PLACE) VALUES (0, 5, 'Завод') RETURNING BOLNICHEN_ID")
            .toInt();
    execute("UPDATE COUNTERS SET BOLNICH_ALJURNAL = 5");

    TDataModule1 clerk;
    connectWithheld(clerk, dbPath, {"BOLNICH_LIST"});
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &clerk);
    w->setFieldValue("PATIENT_ID", 40);
    w->setFieldValue("LEAD_MKB", 11);
    w->setFieldValue("ILL_LIST", 1);
    w->setFieldValue("BOL_LIST_ID", stored);
    messages.records.clear();
    child<QPushButton>(w, "BitBtn62")->click();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(
        QStringLiteral("Болничният лист не може да бъде прочетен от базата данни и не е отворен.")))
        << messages.texts()[0].toStdString();
    EXPECT_EQ(w->findChild<TBolnichenF*>("BolnichL"), nullptr);
    EXPECT_EQ(w->fieldValue("BOL_LIST_ID").toInt(), stored);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM BOLNICH_LIST").toInt(), 1);
    EXPECT_EQ(peek("SELECT BOLNICH_ALJURNAL FROM COUNTERS").toInt(), 5);
    delete w;
}

}  // namespace
}  // namespace quorvel::test
