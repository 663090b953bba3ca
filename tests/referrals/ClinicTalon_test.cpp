// The referral for a clinical procedure without its window: the inputs as stored codes and marks (a table), the
// talon inserted then updated, reopened unchanged, a link naming no row, another workstation's change and two
// workstations inserting at once.
#include <gtest/gtest.h>

#include <ibase.h>
#include <thread>

#include "fixtures/MainDatabaseTest.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "referrals/ClinicTalon.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// A talon's inputs go through two stages: values() and fromRow() translate between the window's
// choices and the stored columns, and a ClinicTalon object carries them through open(), differs()
// and save(). open() decides whether the next save() inserts or updates, and save() reports what
// happened as an outcome with a message. The tests use the fixture's own connection as the other
// workstation, changing or deleting rows between open() and save(). The last one runs two real
// connections in parallel threads.
class ClinicTalonTest : public MainDatabaseTest {};

// A fixed date, so no expectation depends on the day the tests run.
const QDate kToday(2024, 5, 20);

}  // namespace

TEST(ClinicTalonRules, TheInputsAreStoredAsCodesAndMarks)
{
    struct Case {
        const char* name;
        // The members are, in order, the date, the index of the chosen entry, its text and the
        // mark. An index of -1 means no entry; mark 1 is planned, 0 is emergency and -1 is
        // neither.
        ClinicTalonInput in;
        // The code is the index plus one, written with two digits: index 6 gives "07". Index -1
        // gives "01", the same as the first entry.
        QString code;
        QVariant planned, emergency;
    };
    const Case cases[] = {
        {"the first entry, emergency", {kToday, 0, "Хрониохемодиализа", 0}, "01", QVariant(), 1},
        {"the seventh entry, planned", {kToday, 6, "x", 1}, "07", 1, QVariant()},
        {"the blank last entry", {kToday, 7, " ", -1}, "08", QVariant(), QVariant()},
        {"a typed text that chooses none", {kToday, -1, "диализа", -1}, "01", QVariant(), QVariant()},
        {"an empty text", {kToday, -1, "", 1}, "01", 1, QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap v = ClinicTalon::values(c.in);
        EXPECT_EQ(v.value("PROCED_NUM").toString(), c.code);
        // Both mark columns are compared in each case, the unset one as null and not as 0. This is
        // what lets an update clear the mark chosen earlier.
        EXPECT_EQ(v.value("PLANED"), c.planned);
        EXPECT_EQ(v.value("EMERGENCY"), c.emergency);
        EXPECT_EQ(v.value("TALON_DATE").toDate(), kToday);
    }
    // A stored row shows its entry and mark; "Планов" wins over "Спешен"; an unknown code chooses nothing.
    const ClinicTalonInput both =
        ClinicTalon::fromRow({{"TALON_DATE", kToday}, {"PROCED_NUM", "03"}, {"PLANED", 1}, {"EMERGENCY", 1}});
    // Code "03" leads back to index 2, the reverse of the table above.
    EXPECT_EQ(both.procedure, 2);
    EXPECT_EQ(both.mark, 1);
    const ClinicTalonInput odd = ClinicTalon::fromRow({{"PROCED_NUM", "12"}, {"EMERGENCY", 1}});
    EXPECT_EQ(odd.procedure, -1);
    EXPECT_EQ(odd.procedureText, ClinicTalon::placeholder());
    EXPECT_EQ(odd.mark, 0);
}

TEST_F(ClinicTalonTest, ANewTalonIsInsertedThenUpdatedAndReopensUnchanged)
{
    ClinicTalon talon(dm.SanvoroDB);
    // False means that no row was loaded; the object then stands for a new talon dated with the
    // day passed in.
    EXPECT_FALSE(talon.open(QVariant(), kToday));
    EXPECT_TRUE(talon.isNew());
    // An untouched new talon counts as unchanged, which requires the placeholder text and index -1
    // to match its starting state exactly.
    EXPECT_FALSE(talon.differs({kToday, -1, ClinicTalon::placeholder(), -1}));

    // Nothing chosen: refused, nothing stored.
    ClinicTalon::SaveOutcome out = talon.save({kToday, -1, ClinicTalon::placeholder(), 0});
    // values() alone would turn index -1 into "01", so save() has to refuse this input before it
    // writes.
    EXPECT_EQ(out.outcome, ClinicTalon::Outcome::NoProcedure);
    EXPECT_EQ(out.message, "Не сте избрали процедура!");
    EXPECT_EQ(peek("SELECT COUNT(*) FROM CLINIC_PROCED").toInt(), 0);

    const ClinicTalonInput first{kToday, 1, ClinicTalon::procedures()[1], 0};
    out = talon.save(first);
    ASSERT_EQ(out.outcome, ClinicTalon::Outcome::Inserted);
    const int key = talon.key().toInt();
    EXPECT_EQ(peek("SELECT PROCED_NUM FROM CLINIC_PROCED WHERE TALON_ID = ?", {key}).toString(), "02");
    // A successful save makes the saved input the new basis for differs().
    EXPECT_FALSE(talon.differs(first));

    const ClinicTalonInput second{kToday.addDays(1), 4, ClinicTalon::procedures()[4], 1};
    EXPECT_TRUE(talon.differs(second));
    // The same object now holds a key, so this save changes the existing row and the count stays
    // at one.
    ASSERT_EQ(talon.save(second).outcome, ClinicTalon::Outcome::Updated);
    EXPECT_EQ(talon.key().toInt(), key);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM CLINIC_PROCED").toInt(), 1);
    EXPECT_EQ(peek("SELECT PLANED FROM CLINIC_PROCED WHERE TALON_ID = ?", {key}).toInt(), 1);
    // The mark went from emergency to planned, so the old column has to become null again. If it
    // stayed at 1, the row would carry both marks.
    EXPECT_TRUE(peek("SELECT EMERGENCY FROM CLINIC_PROCED WHERE TALON_ID = ?", {key}).isNull());

    ClinicTalon again(dm.SanvoroDB);
    ASSERT_TRUE(again.open(key, kToday));
    // The stored date wins over the day passed to open(), which serves only new talons.
    EXPECT_EQ(again.stored().date, kToday.addDays(1));
    EXPECT_EQ(again.stored().procedure, 4);
    EXPECT_EQ(again.stored().mark, 1);
    EXPECT_FALSE(again.differs(second));

    // A link naming no row opens a new talon, never another one.
    ClinicTalon gone(dm.SanvoroDB);
    // The only row has the key itself, so key + 100 names none.
    EXPECT_FALSE(gone.open(key + 100, kToday));
    EXPECT_TRUE(gone.isNew());
    ASSERT_EQ(gone.save(first).outcome, ClinicTalon::Outcome::Inserted);
    EXPECT_NE(gone.key().toInt(), key);
    // The first row still holds "05", the code of index 4 from the second save, so the insert did
    // not touch it.
    EXPECT_EQ(peek("SELECT PROCED_NUM FROM CLINIC_PROCED WHERE TALON_ID = ?", {key}).toString(), "05");
}

TEST_F(ClinicTalonTest, AnotherWorkstationsChangeIsNotOverwritten)
{
    const int key = execute("INSERT INTO CLINIC_PROCED (TALON_ID, TALON_DATE, PROCED_NUM, PLANED) VALUES (0, ?, '03', 1) "
                            "RETURNING TALON_ID",
                            {kToday})
                        .toInt();
    ClinicTalon talon(dm.SanvoroDB);
    ASSERT_TRUE(talon.open(key, kToday));
    // Made after open(), so the talon still remembers "03" when it tries to save.
    execute("UPDATE CLINIC_PROCED SET PROCED_NUM = '06' WHERE TALON_ID = ?", {key});
    const ClinicTalon::SaveOutcome out = talon.save({kToday, 0, ClinicTalon::procedures()[0], 0});
    EXPECT_EQ(out.outcome, ClinicTalon::Outcome::ChangedElsewhere);
    EXPECT_FALSE(out.message.isEmpty());
    EXPECT_EQ(peek("SELECT PROCED_NUM FROM CLINIC_PROCED WHERE TALON_ID = ?", {key}).toString(), "06");

    // Deleted meanwhile: told, nothing inserted in its place.
    execute("DELETE FROM CLINIC_PROCED WHERE TALON_ID = ?", {key});
    ClinicTalon other(dm.SanvoroDB);
    execute("INSERT INTO CLINIC_PROCED (TALON_ID, TALON_DATE, PROCED_NUM) VALUES (0, ?, '01')", {kToday});
    const int second = peek("SELECT MAX(TALON_ID) FROM CLINIC_PROCED").toInt();
    // The row must exist at this moment and vanish only afterwards. Otherwise the object would be
    // a new talon and its save would insert.
    ASSERT_TRUE(other.open(second, kToday));
    execute("DELETE FROM CLINIC_PROCED WHERE TALON_ID = ?", {second});
    EXPECT_EQ(other.save({kToday, 2, ClinicTalon::procedures()[2], -1}).outcome, ClinicTalon::Outcome::Gone);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM CLINIC_PROCED").toInt(), 0);
}

// A new talon whose commit landed while its answer was lost is never told as not stored; another workstation changes
// it; the next "Запис" stores no second talon and says that it was stored and changed since.
TEST_F(ClinicTalonTest, ATalonWhoseAnswerWasLostIsStoredOnceAndToldSo)
{
    ClinicTalon talon(dm.SanvoroDB);
    talon.open(QVariant(), kToday);
    const ClinicTalonInput in{kToday, 2, ClinicTalon::procedures()[2], 1};
    // The hook throws once the commit has landed, so save() sees a broken connection although the
    // row is stored.
    referrals::ReferralRow::afterCommit = [] {
        throw db::DbError(db::DbError::Origin::Server, QStringLiteral("Error reading data from the connection."), -902,
                          isc_net_read_err);
    };
    ClinicTalon::SaveOutcome out = talon.save(in);
    // The hook is static and would also strike the second save below.
    referrals::ReferralRow::afterCommit = nullptr;
    EXPECT_EQ(out.outcome, ClinicTalon::Outcome::Failed);
    EXPECT_TRUE(out.message.contains(QStringLiteral("не е известно дали направлението е записано")))
        << out.message.toStdString();
    // The table holds only the row just committed, so no key is needed. The sent input had mark 1,
    // so this makes the row differ from what was sent.
    execute("UPDATE CLINIC_PROCED SET EMERGENCY = 1");

    out = talon.save(in);
    EXPECT_EQ(out.outcome, ClinicTalon::Outcome::Inserted);
    EXPECT_TRUE(out.message.startsWith(QStringLiteral("Направлението е записано"))) << out.message.toStdString();
    EXPECT_TRUE(out.message.contains(QStringLiteral("След това е променено"))) << out.message.toStdString();
    EXPECT_EQ(peek("SELECT COUNT(*) FROM CLINIC_PROCED").toInt(), 1);
    // The object has taken over the key of the row stored by the first attempt.
    EXPECT_EQ(talon.key().toInt(), peek("SELECT TALON_ID FROM CLINIC_PROCED").toInt());
}

TEST_F(ClinicTalonTest, TwoWorkstationsSavingAtOnceKeepTheirOwnKeys)
{
    db::Database a, b;
    a.connect(dbPath);
    b.connect(dbPath);
    std::vector<int> keysA, keysB;
    // Each round opens a new talon, so each successful save is an insert. A failed save adds no
    // key, and the size checks after the join then show it.
    const auto run = [&](db::Database& db, std::vector<int>& keys, int procedure) {
        for (int i = 0; i < 20; ++i) {
            ClinicTalon talon(db);
            talon.open(QVariant(), kToday);
            if (talon.save({kToday, procedure, ClinicTalon::procedures()[procedure], -1}).saved())
                keys.push_back(talon.key().toInt());
        }
    };
    std::thread ta([&] { run(a, keysA, 0); });
    std::thread tb([&] { run(b, keysB, 5); });
    // Both threads must end before the vectors are read, since nothing else guards them.
    ta.join();
    tb.join();
    ASSERT_EQ(keysA.size(), 20u);
    ASSERT_EQ(keysB.size(), 20u);
    // Each key is the row of that workstation's own insert.
    for (int k : keysA) EXPECT_EQ(peek("SELECT PROCED_NUM FROM CLINIC_PROCED WHERE TALON_ID = ?", {k}).toString(), "01");
    for (int k : keysB) EXPECT_EQ(peek("SELECT PROCED_NUM FROM CLINIC_PROCED WHERE TALON_ID = ?", {k}).toString(), "06");
    EXPECT_EQ(peek("SELECT COUNT(DISTINCT TALON_ID) FROM CLINIC_PROCED").toInt(), 40);
}
