// The register of kept commission coupons: the save (a new coupon once per insert, a listed one by its key and
// only while unchanged elsewhere), the list of a date range, and the two windows: "Запис" only for a new or
// edited coupon, a listed coupon keeping its date, a new coupon after an edit being a new row, the double click.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "fixtures/MainDatabaseTest.h"
#include "platform/db/Database.h"
#include "referrals/CutTalonForms.h"
#include "referrals/CutTalons.h"

using namespace quorvel;

namespace {

class CutTalonsTest : public test::MainDatabaseTest {
protected:
    int count() { return peek("SELECT COUNT(*) FROM CUT_TALON_LKK").toInt(); }
    QVariant add(const char* number, const QDate& date)
    {
        return execute("INSERT INTO CUT_TALON_LKK (TALON_ID, TALON_NUM, TALON_DATE) VALUES (0, ?, ?) RETURNING TALON_ID",
                       {QString::fromUtf8(number), date});
    }
};

}  // namespace

TEST_F(CutTalonsTest, TheListTakesBothEndsOfTheRangeInDateOrder)
{
    add("5", QDate(2024, 3, 31));
    add("1", QDate(2024, 3, 1));
    add("9", QDate(2024, 2, 29));
    add("3", QDate(2024, 3, 15));
    add("7", QDate(2024, 4, 1));
    CutTalons talons(dm.SanvoroDB);
    const struct {
        QDate from, to;
        std::vector<QString> numbers;
    } cases[] = {
        {{2024, 3, 1}, {2024, 3, 31}, {"1", "3", "5"}},
        {{2024, 3, 15}, {2024, 3, 15}, {"3"}},
        {{2024, 3, 31}, {2024, 3, 1}, {}},  // a reversed range lists nothing
        {{2023, 1, 1}, {2023, 12, 31}, {}},
        {{2024, 1, 1}, {2024, 12, 31}, {"9", "1", "3", "5", "7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from.toString().toStdString() + " " + c.to.toString().toStdString());
        std::vector<QString> numbers;
        for (const CutTalon& t : talons.list(c.from, c.to)) numbers.push_back(t.number);
        EXPECT_EQ(numbers, c.numbers);
    }
}

TEST_F(CutTalonsTest, ASaveInsertsOnceAndEditsByKeyOnlyWhatWasRead)
{
    CutTalons talons(dm.SanvoroDB);
    CutTalon t{{}, QStringLiteral("123"), QDate(2024, 5, 6)};
    EXPECT_EQ(talons.save(t, {}), CutTalons::Outcome::Inserted);
    ASSERT_FALSE(t.id.isNull());
    EXPECT_EQ(count(), 1);

    // A second workstation inserts at the same time: its own key.
    CutTalon u{{}, QStringLiteral("124"), QDate(2024, 5, 6)};
    db::Database second;
    second.connect(dbPath);
    CutTalons fromSecond(second);
    EXPECT_EQ(fromSecond.save(u, {}), CutTalons::Outcome::Inserted);
    EXPECT_NE(u.id, t.id);
    EXPECT_EQ(count(), 2);

    // Edited by key, the other row untouched.
    const CutTalon read = talons.read(t.id);
    CutTalon edited = read;
    edited.number = QStringLiteral("321");
    EXPECT_EQ(talons.save(edited, read), CutTalons::Outcome::Updated);
    EXPECT_EQ(peek("SELECT TALON_NUM FROM CUT_TALON_LKK WHERE TALON_ID = ?", {t.id}).toString(), "321");
    EXPECT_EQ(peek("SELECT TALON_NUM FROM CUT_TALON_LKK WHERE TALON_ID = ?", {u.id}).toString(), "124");

    // What another workstation changed since the read is not overwritten; a coupon gone is told.
    execute("UPDATE CUT_TALON_LKK SET TALON_DATE = ? WHERE TALON_ID = ?", {QDate(2024, 5, 7), t.id});
    const CutTalon asSaved = edited;
    edited.number = QStringLiteral("999");
    EXPECT_EQ(talons.save(edited, asSaved), CutTalons::Outcome::ChangedElsewhere);
    EXPECT_EQ(peek("SELECT TALON_NUM FROM CUT_TALON_LKK WHERE TALON_ID = ?", {t.id}).toString(), "321");
    execute("DELETE FROM CUT_TALON_LKK WHERE TALON_ID = ?", {u.id});
    CutTalon goneRow = u;
    EXPECT_EQ(talons.save(goneRow, u), CutTalons::Outcome::Gone);
    second.disconnect();
}

TEST_F(CutTalonsTest, TheWindowsEnterListAndEditCoupons)
{
    TCutLKKForm entry(nullptr, &dm);
    TSprTalLKK list(nullptr, &dm);
    list.setEntryWindow(&entry);

    // Outside a new or edited coupon "Запис" does nothing.
    EXPECT_FALSE(entry.BitBtn1Click());
    EXPECT_EQ(count(), 0);

    entry.startNew();
    EXPECT_EQ(entry.state(), TCutLKKForm::State::Insert);
    EXPECT_EQ(entry.DateTimePicker1->date(), QDate::currentDate());
    entry.DBEdit1->setText(QStringLiteral("77"));
    entry.DateTimePicker1->setDate(QDate(2024, 6, 3));
    entry.BitBtn1->click();
    EXPECT_EQ(count(), 1);
    // One save per insert: a second click stores nothing more.
    entry.BitBtn1->click();
    EXPECT_EQ(count(), 1);

    add("78", QDate(2024, 6, 20));
    list.DateTimePicker1->setDate(QDate(2024, 6, 1));
    list.DateTimePicker2->setDate(QDate(2024, 6, 30));
    list.BitBtn2->click();
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.DBGrid1->model()->index(0, 0).data().toString(), "77");
    EXPECT_EQ(list.DBGrid1->model()->index(0, 1).data().toString(), "03.06.2024");

    // The second coupon opened keeps its stored date; its number is changed in place.
    list.DBGrid1->setCurrentIndex(list.DBGrid1->model()->index(1, 0));
    list.DBGrid1DblClick();
    EXPECT_EQ(entry.DBEdit1->text(), "78");
    EXPECT_EQ(entry.DateTimePicker1->date(), QDate(2024, 6, 20));
    EXPECT_EQ(entry.state(), TCutLKKForm::State::Browse);
    entry.DBEdit1->setText(QStringLiteral("78A"));
    Q_EMIT entry.DBEdit1->textEdited(QStringLiteral("78A"));
    EXPECT_EQ(entry.state(), TCutLKKForm::State::Edit);
    entry.BitBtn1->click();
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(peek("SELECT TALON_DATE FROM CUT_TALON_LKK WHERE TALON_NUM = '78A'").toDate(), QDate(2024, 6, 20));

    // The next new coupon is a new row, the edited one unchanged.
    entry.startNew();
    entry.DBEdit1->setText(QStringLiteral("79"));
    entry.BitBtn1->click();
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM CUT_TALON_LKK WHERE TALON_NUM = '78A'").toInt(), 1);

    // A double click on an empty list does nothing.
    list.DateTimePicker1->setDate(QDate(2020, 1, 1));
    list.DateTimePicker2->setDate(QDate(2020, 1, 2));
    list.BitBtn2->click();
    EXPECT_EQ(list.rowCount(), 0);
    list.DBGrid1DblClick();
    EXPECT_TRUE(messages.texts().isEmpty());
}
