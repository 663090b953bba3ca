// The appointment book on a fresh appointment database made from the program's script: the slot grid for several
// lengths and day ranges, bookings placed at slot and off-slot times, the name typed into a slot, renaming,
// removal over a range, and what a second workstation's booking or change of the same slot leaves standing.
#include <gtest/gtest.h>

#include "fixtures/TestEnv.h"
#include "patients/ReservBook.h"

using namespace quorvel;

namespace {

const QDate kMon(2025, 3, 3);

class ReservBookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        doctor = ReservBook::ensureDoctor(base.db(), -1);
        other = ReservBook::ensureDoctor(base.db(), -1);
    }
    QVariant exec(const QString& sql, const QVariantList& params = {}) { return base.exec(sql, params); }
    int book(int doc, const QDate& day, const QTime& time, const QStringList& names, const QVariant& phone = {},
             const QVariant& age = {}, const QVariant& observed = {})
    {
        const QVariant person = exec("INSERT INTO PATIENT (PATIENT_ID, NAME, SECOND_NAME, FAMILI_NAME, PHONE, YEAR_OLD) "
                                     "VALUES (0, ?, ?, ?, ?, ?) RETURNING PATIENT_ID",
                                     {names.value(0), names.value(1), names.value(2), phone, age});
        return exec("INSERT INTO RESERVATION (RESERV_ID, PAT_ID, DOC_ID, RESERV_DAY, RESERV_TIME, SERV_ID, OBSERVED) "
                    "VALUES (0, ?, ?, ?, ?, 1, ?) RETURNING RESERV_ID",
                    {person, doc, day, time, observed})
            .toInt();
    }
    static int rowAt(const std::vector<SlotRow>& rows, const QDate& d, const QTime& t)
    {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].day == d && rows[i].time == t) return int(i);
        return -1;
    }
    test::TestDatabase base{QStringLiteral("appointments")};
    int doctor = 0, other = 0;
};

TEST(ReservBookGrid, SlotsForSeveralLengthsAndRanges)
{
    struct Case {
        int period, days;
        int gridRows;  // header included
        int filled;
        const char *first, *last;
    };
    const Case cases[] = {
        {30, 1, 24, 23, "08:00", "19:00"},   // one day: every row filled
        {30, 2, 48, 46, "08:00", "19:00"},   // two days: one row left empty at the end
        {20, 1, 36, 35, "08:00", "19:20"},
        {25, 1, 28, 27, "08:00", "18:50"},   // a length that does not divide the day
        {10, 31, 2232, 2201, "08:00", "19:40"},
        {720, 1, 1, 0, "", ""},               // one slot fits, the day shows none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.period << " min, " << c.days << " days");
        const QDate last = kMon.addDays(c.days - 1);
        EXPECT_EQ(reservbook::gridRowCount(kMon, last, c.period), c.gridRows);
        const std::vector<SlotRow> rows = reservbook::slotRows(kMon, last, c.period);
        ASSERT_EQ(int(rows.size()), c.gridRows - 1);
        const int filled = int(std::count_if(rows.begin(), rows.end(), [](const SlotRow& r) { return r.isSlot(); }));
        EXPECT_EQ(filled, c.filled);
        if (filled == 0) continue;
        EXPECT_EQ(rows.front().time.toString("HH:mm"), QString::fromLatin1(c.first));
        EXPECT_EQ(rows[size_t(filled - 1)].time.toString("HH:mm"), QString::fromLatin1(c.last));
        EXPECT_EQ(rows[size_t(filled - 1)].day, last);
    }
    EXPECT_TRUE(reservbook::slotRows(kMon, kMon, 0).empty());
    EXPECT_TRUE(reservbook::slotRows(kMon, kMon.addDays(-1), 20).empty());
}

TEST(ReservBookGrid, NamesAreSplitOnRunsOfBlanks)
{
    const std::pair<const char*, QStringList> cases[] = {
        {"Иван Петров Георгиев", {"Иван", "Петров", "Георгиев"}},
        {"  Иван    Петров \t Георгиев  ", {"Иван", "Петров", "Георгиев"}},
        {"Иван Петров Георгиев Четвърти", {"Иван", "Петров", "Георгиев"}},
        {"Иван", {"Иван", "", ""}},
        {"", {"", "", ""}},
        // A shown row saved again: the phone and age are not names.
        {"Иван / тел.0888123456 / възр.45 г.", {"Иван", "", ""}},
    };
    for (const auto& [typed, names] : cases) EXPECT_EQ(reservbook::splitName(QString::fromUtf8(typed)), names) << typed;
    EXPECT_EQ(reservbook::patientText({"Иван", "", "Георгиев"}, "0888", 45), QStringLiteral("Иван Георгиев / тел.0888 / възр.45 г."));
    EXPECT_EQ(reservbook::patientText({"Иван", "Петров", "Георгиев"}, "", QVariant()), QStringLiteral("Иван Петров Георгиев"));
}

TEST_F(ReservBookTest, BookingsAppearInTheirSlotsOnly)
{
    exec("UPDATE COMMON_DATA SET VISITPERIOD = 30");
    book(doctor, kMon, QTime(8, 30), {"Иван", "Петров", "Георгиев"}, "0888", 45, "Д");
    book(doctor, kMon, QTime(8, 45), {"Извън", "", "Часа"});          // not a slot start
    book(other, kMon, QTime(9, 0), {"Друг", "", "Лекар"});            // another doctor's
    book(doctor, kMon.addDays(1), QTime(9, 0), {"Утре", "", ""});     // outside the chosen day
    ReservBook rb(base.db(), doctor);
    const std::vector<SlotRow> rows = rb.show(kMon, kMon);
    ASSERT_EQ(rows.size(), 23u);
    int booked = 0;
    for (const SlotRow& r : rows) booked += r.patient.isEmpty() ? 0 : 1;
    EXPECT_EQ(booked, 1);
    const SlotRow& r = rows[size_t(rowAt(rows, kMon, QTime(8, 30)))];
    EXPECT_EQ(r.patient, QStringLiteral("Иван Петров Георгиев / тел.0888 / възр.45 г."));
    EXPECT_EQ(r.observed, QStringLiteral("Д"));

    exec("UPDATE COMMON_DATA SET VISITPERIOD = NULL");
    EXPECT_TRUE(rb.show(kMon, kMon).empty());
    exec("UPDATE COMMON_DATA SET VISITPERIOD = 0");  // would divide by nothing
    EXPECT_TRUE(rb.show(kMon, kMon).empty());
}

TEST_F(ReservBookTest, TypingANameBooksTheSlotAndRenamingKeepsTheBooking)
{
    // A person of a larger key already stored: the new booking must take its own person, not the largest key.
    exec("INSERT INTO PATIENT (PATIENT_ID, NAME) VALUES (1000, 'Чужд')");
    ReservBook rb(base.db(), doctor);
    std::vector<SlotRow> rows = rb.show(kMon, kMon);
    const int r = rowAt(rows, kMon, QTime(10, 0));
    ASSERT_GE(r, 0);
    rows[size_t(r)].patient = QStringLiteral("Мария  Иванова   Колева Четвърта");
    const int empty = rowAt(rows, kMon, QTime(10, 20));
    auto result = rb.save(rows, {r, empty});  // an edited row left empty books nobody
    EXPECT_EQ(result.saved, 1);
    EXPECT_TRUE(result.conflicts.empty());
    EXPECT_EQ(exec("SELECT COUNT(*) FROM RESERVATION").toInt(), 1);
    const QVariantMap b = test::firstRow(base.db(),
        "SELECT R.RESERV_ID, R.DOC_ID, R.SERV_ID, P.NAME, P.SECOND_NAME, P.FAMILI_NAME FROM RESERVATION R "
        "JOIN PATIENT P ON P.PATIENT_ID = R.PAT_ID WHERE R.RESERV_DAY = ? AND R.RESERV_TIME = ?",
        {kMon, QTime(10, 0)});
    EXPECT_EQ(b.value("DOC_ID").toInt(), doctor);
    EXPECT_EQ(b.value("SERV_ID").toInt(), 1);
    EXPECT_EQ(b.value("NAME").toString(), QStringLiteral("Мария"));
    EXPECT_EQ(b.value("SECOND_NAME").toString(), QStringLiteral("Иванова"));
    EXPECT_EQ(b.value("FAMILI_NAME").toString(), QStringLiteral("Колева"));
    const int reservId = b.value("RESERV_ID").toInt();

    // Renaming (the row as shown, with its phone) and then clearing the name keep the booking.
    rows = rb.show(kMon, kMon);
    rows[size_t(r)].patient = QStringLiteral("Мария Петрова Колева");
    rows[size_t(r)].observed = QStringLiteral("Д");
    EXPECT_EQ(rb.save(rows, {r}).saved, 1);
    rows[size_t(r)].patient.clear();
    EXPECT_EQ(rb.save(rows, {r}).saved, 1);  // the same rows saved twice: what was saved is the new "as read"
    const QVariantMap after = test::firstRow(base.db(),
        "SELECT R.RESERV_ID, R.OBSERVED, P.NAME, P.SECOND_NAME FROM RESERVATION R JOIN PATIENT P ON P.PATIENT_ID = R.PAT_ID");
    EXPECT_EQ(after.value("RESERV_ID").toInt(), reservId);
    EXPECT_EQ(after.value("OBSERVED").toString(), QStringLiteral("Д"));
    EXPECT_EQ(after.value("NAME").toString(), QString());
    EXPECT_EQ(exec("SELECT COUNT(*) FROM RESERVATION").toInt(), 1);
}

TEST_F(ReservBookTest, AnotherWorkstationsBookingOrChangeIsNotOverwritten)
{
    ReservBook here(base.db(), doctor);
    std::vector<SlotRow> rows = here.show(kMon, kMon);
    const int free = rowAt(rows, kMon, QTime(11, 0));
    const int taken = rowAt(rows, kMon, QTime(11, 20));
    book(doctor, kMon, QTime(11, 20), {"Първи", "", ""});
    rows = here.show(kMon, kMon);

    // Meanwhile: the free slot is booked there, the booked one renamed there.
    book(doctor, kMon, QTime(11, 0), {"Оттам", "", ""});
    exec("UPDATE PATIENT SET NAME = 'Преименуван' WHERE NAME = 'Първи'");
    rows[size_t(free)].patient = QStringLiteral("Оттук");
    rows[size_t(taken)].patient = QStringLiteral("Оттук Също");
    const auto result = here.save(rows, {free, taken});
    EXPECT_EQ(result.saved, 0);
    EXPECT_EQ(result.conflicts, (std::vector<int>{free, taken}));
    EXPECT_EQ(exec("SELECT COUNT(*) FROM RESERVATION").toInt(), 2);
    EXPECT_EQ(exec("SELECT COUNT(*) FROM PATIENT WHERE NAME IN ('Оттам', 'Преименуван')").toInt(), 2);
    EXPECT_EQ(exec("SELECT COUNT(*) FROM PATIENT WHERE NAME STARTING WITH 'Оттук'").toInt(), 0);
}

TEST_F(ReservBookTest, RemovalOverARangeTakesTheDoctorsBookingsAndTheirPersons)
{
    book(doctor, kMon, QTime(8, 0), {"А"});
    book(doctor, kMon.addDays(1), QTime(8, 20), {"Б"});
    book(doctor, kMon.addDays(2), QTime(8, 40), {"В"});  // after the range
    book(other, kMon, QTime(8, 0), {"Г"});               // another doctor's
    EXPECT_EQ(ReservBook(base.db(), doctor).remove(kMon, kMon.addDays(1)), 2);
    EXPECT_EQ(test::rowsAt(base.path(), "SELECT P.NAME FROM RESERVATION R JOIN PATIENT P ON P.PATIENT_ID = R.PAT_ID "
                                        "ORDER BY P.NAME"),
              (QStringList{"В", "Г"}));
    EXPECT_EQ(exec("SELECT COUNT(*) FROM PATIENT").toInt(), 2);
}

TEST_F(ReservBookTest, TheSlotLengthIsStoredOverTheValueAsRead)
{
    ReservBook rb(base.db(), doctor);
    const std::optional<int> read = rb.storedPeriod();
    EXPECT_EQ(read, 20);
    EXPECT_TRUE(rb.setVisitPeriod(15, read));
    EXPECT_EQ(rb.visitPeriod(), 15);
    EXPECT_FALSE(rb.setVisitPeriod(30, read));  // changed since it was read
    EXPECT_EQ(rb.visitPeriod(), 15);
}

}  // namespace
