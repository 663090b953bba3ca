// Slots 7 to 9 hold their prescriptions as firmly as slots 1 to 6: a database made before they were foreign keys
// gets them at its next upgrade, its keys naming no prescription let go first.
#include <QTemporaryDir>

#include "fixtures/MainDatabaseTest.h"
#include "platform/db/Query.h"
#include "shell/SchemaUpgrade.h"

namespace quorvel::test {
namespace {

class SlotKeysTest : public MainDatabaseTest {
protected:
    void upgrade()
    {
        SchemaUpgrade up(dm);
        up.registration.serviceProgram.clear();
        up.run();
    }
    QTemporaryDir units;
    EnvVar unitDir{"QUORVEL_SYSTEMD_USER_DIR", units.filePath("systemd-user")};
};

TEST_F(SlotKeysTest, UpgradeEmptiesDanglingKeysThenGuardsSlotsSevenToNine)
{
    for (const char* fk : {"FK_AMBL_SEVENRC_ID", "FK_AMBL_EITHRC_ID", "FK_AMBL_NINERC_ID"})
        executeImmediate(dm.SanvoroDB, QStringLiteral("ALTER TABLE AMBULATLIST DROP CONSTRAINT %1").arg(fk));
    execute("INSERT INTO RPFORM (RPFORM_ID, MED1_ID) VALUES (70, 1)");
    execute("INSERT INTO AMBULATLIST (AMBULLIST_ID, SEVENRC_ID, EITHRC_ID, NINERC_ID, REP_NUM_7) VALUES (1, 999, 70, 998, 5)");

    upgrade();
    EXPECT_TRUE(peek("SELECT SEVENRC_ID FROM AMBULATLIST WHERE AMBULLIST_ID = 1").isNull());
    EXPECT_TRUE(peek("SELECT NINERC_ID FROM AMBULATLIST WHERE AMBULLIST_ID = 1").isNull());
    EXPECT_EQ(peek("SELECT EITHRC_ID FROM AMBULATLIST WHERE AMBULLIST_ID = 1").toInt(), 70);
    EXPECT_EQ(peek("SELECT REP_NUM_7 FROM AMBULATLIST WHERE AMBULLIST_ID = 1").toInt(), 5) << "numbers stay";
    // The prescription slot 8 names can no longer be deleted, and slot 7 can name no missing one.
    EXPECT_ANY_THROW(execute("DELETE FROM RPFORM WHERE RPFORM_ID = 70"));
    EXPECT_ANY_THROW(execute("UPDATE AMBULATLIST SET SEVENRC_ID = 12345 WHERE AMBULLIST_ID = 1"));
    upgrade();  // a second run finds the keys in place
    EXPECT_EQ(peek("SELECT EITHRC_ID FROM AMBULATLIST WHERE AMBULLIST_ID = 1").toInt(), 70);
}

}  // namespace
}  // namespace quorvel::test
