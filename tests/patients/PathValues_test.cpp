// A patient's measurements and laboratory values: the decimal filter of the inputs under both kinds of locale,
// the save of one date (one row, one unit of work, a second workstation on the same date), the latest values and
// the blood-pressure rule, and the histories the charts draw.
#include <gtest/gtest.h>

#include <QLocale>
#include <chrono>
#include <thread>

#include "fixtures/MainDatabaseTest.h"
#include "patients/PathValues.h"

using namespace quorvel;

namespace {

const QLocale kComma(QLocale::Bulgarian, QLocale::Bulgaria);
const QLocale kPoint(QLocale::English, QLocale::UnitedStates);

struct FilterCase {
    const char* typed;
    const char* comma;  // what the input shows under a "," locale
    const char* point;  // under a "." locale
};

TEST(PathValuesFilter, KeepsDigitsAndTheLocaleSeparatorAtTheEnd)
{
    const FilterCase cases[] = {
        {"", "", ""},
        {"36", "36", "36"},
        {"36a", "36", "36"},          // a letter at the end goes at once
        {"36.6", "36,6", "36.6"},     // the separator typed either way
        {"36,6", "36,6", "36.6"},
        {"36.", "36,", "36."},
        {"3a6", "3a6", "3a6"},        // a letter inside stays until the save
        {"1.2.3", "1,2.3", "1.2.3"},  // only the first separator is turned
        {"1,2,3", "1,2,3", "1.2,3"},
        {"-", "", ""},
    };
    for (const FilterCase& c : cases) {
        EXPECT_EQ(PathValues::filterDecimal(QString::fromUtf8(c.typed), kComma), QString::fromUtf8(c.comma)) << c.typed;
        EXPECT_EQ(PathValues::filterDecimal(QString::fromUtf8(c.typed), kPoint), QString::fromUtf8(c.point)) << c.typed;
    }
}

TEST(PathValuesFilter, TheSaveTakesOnlyWholeNumbersOfTheLocale)
{
    EXPECT_EQ(PathValues::parse("36,6", kComma), 36.6);
    EXPECT_EQ(PathValues::parse("36.6", kPoint), 36.6);
    EXPECT_EQ(PathValues::parse("120", kPoint), 120.0);
    for (const char* bad : {"3a6", "1,2,3", "1.2.3", ",", "1 234", "1e99", "inf"}) {
        EXPECT_FALSE(PathValues::parse(QString::fromLatin1(bad), kComma)) << bad;
        EXPECT_FALSE(PathValues::parse(QString(QString::fromLatin1(bad)).replace(',', '.'), kPoint)) << bad;
    }
    // Shown in the general format with the locale's separator, as the column keeps it.
    EXPECT_EQ(PathValues::format(double(36.6f), kComma), "36,6");
    EXPECT_EQ(PathValues::format(double(36.6f), kPoint), "36.6");
    EXPECT_EQ(PathValues::format(1250.0, kComma), "1250");
}

class PathValuesTest : public test::MainDatabaseTest {
protected:
    void SetUp() override
    {
        MainDatabaseTest::SetUp();
        execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME) VALUES (40, '8001011234', 'ИВАН')");
        execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME) VALUES (41, '8001021234', 'МАРИЯ')");
    }
    static QStringList texts(std::initializer_list<std::pair<const char*, const char*>> filled)
    {
        QStringList t;
        for (int i = 0; i < PathValues::Count; ++i) t << QString();
        for (const auto& [column, text] : filled) t[PathValues::indexOf(QLatin1String(column))] = QString::fromUtf8(text);
        return t;
    }
    int rows(int patient) { return peek("SELECT COUNT(*) FROM PATHVALUES WHERE PATIENT_ID = ?", {patient}).toInt(); }
    void row(int patient, const QDate& d, const QString& columns, const QVariantList& values)
    {
        QString markers;
        for (int i = 0; i < values.size(); ++i) markers += QStringLiteral(", ?");
        execute(QStringLiteral("INSERT INTO PATHVALUES (PATHVALUES_ID, PATIENT_ID, OBSERV_DATA, %1) VALUES (0, ?, ?%2)")
                    .arg(columns, markers),
                QVariantList{patient, d} + values);
    }

    PathValues values{dm.SanvoroDB};
    const QDate day{2026, 3, 12};
};

TEST_F(PathValuesTest, OneDateIsOneRowWhateverTheSaves)
{
    // A new date with one value makes the row.
    auto out = values.save(40, day, texts({{"WEIGHT", "81,5"}}), kComma);
    EXPECT_TRUE(out.wrote);
    EXPECT_TRUE(out.createdRow);
    EXPECT_TRUE(out.heightText.isEmpty());
    EXPECT_EQ(rows(40), 1);
    EXPECT_FLOAT_EQ(peek("SELECT WEIGHT FROM PATHVALUES WHERE PATIENT_ID = 40").toFloat(), 81.5f);

    // The same date again updates that row and keeps what was stored before.
    out = values.save(40, day, texts({{"HEIGHT", "176"}, {"HDL", "1.2"}}), kPoint);
    EXPECT_TRUE(out.wrote);
    EXPECT_FALSE(out.createdRow);
    EXPECT_EQ(out.heightText, "176");
    EXPECT_EQ(rows(40), 1);
    const QVariantMap r = test::firstRow(dm.SanvoroDB, "SELECT * FROM PATHVALUES WHERE PATIENT_ID = 40");
    EXPECT_FLOAT_EQ(r["WEIGHT"].toFloat(), 81.5f);
    EXPECT_FLOAT_EQ(r["HEIGHT"].toFloat(), 176.f);
    EXPECT_FLOAT_EQ(r["HDL"].toFloat(), 1.2f);
    EXPECT_EQ(r["OBSERV_DATA"].toDate(), day);

    // Every input empty: no statement, nothing written.
    out = values.save(41, day, texts({}), kComma);
    EXPECT_FALSE(out.wrote);
    EXPECT_EQ(rows(41), 0);
}

TEST_F(PathValuesTest, ABadValueIsLeftOutAndTheOthersAreStored)
{
    const auto out = values.save(40, day, texts({{"HEIGHT", "1,7,5"}, {"WEIGHT", "80"}, {"LDL", "3a1"}, {"RR_UP", "130"}}), kComma);
    EXPECT_EQ(out.rejected, (std::vector<int>{PathValues::indexOf("HEIGHT"), PathValues::indexOf("LDL")}));
    EXPECT_TRUE(out.createdRow);
    EXPECT_TRUE(out.heightText.isEmpty());  // no height went in
    const QVariantMap r = test::firstRow(dm.SanvoroDB, "SELECT * FROM PATHVALUES WHERE PATIENT_ID = 40");
    EXPECT_TRUE(r["HEIGHT"].isNull());
    EXPECT_TRUE(r["LDL"].isNull());
    EXPECT_FLOAT_EQ(r["WEIGHT"].toFloat(), 80.f);
    EXPECT_FLOAT_EQ(r["RR_UP"].toFloat(), 130.f);

    // Nothing but bad values: no statement.
    const auto none = values.save(41, day, texts({{"HDL", "x1"}}), kComma);
    EXPECT_FALSE(none.wrote);
    EXPECT_EQ(rows(41), 0);
}

TEST_F(PathValuesTest, ASecondWorkstationOnTheSameDateMeetsTheOneRow)
{
    // The other workstation makes the date's row while our save runs and ends its work a moment later: our insert
    // waits for it, and then either finds its row taken by the key and updates that one (commit), or makes the
    // row itself (roll-back). Never two rows.
    for (const bool commits : {true, false}) {
        SCOPED_TRACE(commits ? "the other commits" : "the other rolls back");
        execute("DELETE FROM PATHVALUES");
        test::PendingChange other(dbPath, "INSERT INTO PATHVALUES (PATHVALUES_ID, PATIENT_ID, OBSERV_DATA, WEIGHT) "
                                          "VALUES (0, 40, ?, 70) RETURNING PATHVALUES_ID",
                                  {day});
        // It ends once our insert is seen waiting for its row.
        bool sawWaiting = false;
        std::thread ends([&] {
            sawWaiting = test::waitForStatementUnderWay(dbPath, QStringLiteral("INSERT INTO PATHVALUES"));
            if (commits) other.commit();
            else other.rollback();
        });
        const auto out = values.save(40, day, texts({{"HEIGHT", "170"}}), kComma);
        ends.join();
        EXPECT_TRUE(sawWaiting) << "the save did not wait for the other workstation's row";
        EXPECT_TRUE(out.wrote) << out.failure.toStdString();
        EXPECT_EQ(out.createdRow, !commits);  // only a row this save made takes the height into the findings
        EXPECT_EQ(rows(40), 1);
        EXPECT_FLOAT_EQ(peek("SELECT HEIGHT FROM PATHVALUES WHERE PATIENT_ID = 40").toFloat(), 170.f);
        EXPECT_EQ(peek("SELECT WEIGHT FROM PATHVALUES WHERE PATIENT_ID = 40").isNull(), !commits);
    }
}

TEST_F(PathValuesTest, ARowTheOtherWorkstationHoldsFailsTheWholeSave)
{
    values.save(40, day, texts({{"WEIGHT", "70"}}), kComma);
    test::PendingChange other(dbPath, "UPDATE PATHVALUES SET WEIGHT = 71 WHERE PATIENT_ID = 40");
    const auto out = values.save(40, day, texts({{"WEIGHT", "72"}, {"HDL", "1"}}), kComma);
    EXPECT_FALSE(out.wrote);
    EXPECT_FALSE(out.failure.isEmpty());
    other.rollback();
    EXPECT_FLOAT_EQ(peek("SELECT WEIGHT FROM PATHVALUES WHERE PATIENT_ID = 40").toFloat(), 70.f);
    EXPECT_TRUE(peek("SELECT HDL FROM PATHVALUES WHERE PATIENT_ID = 40").isNull());
}

TEST_F(PathValuesTest, TheLatestValueOfEachComesFromTheNewestRowThatHoldsIt)
{
    auto latest = values.latest(40);
    for (int i = 0; i < PathValues::Count; ++i) EXPECT_FALSE(latest.value[i]) << i;

    row(40, {2025, 1, 10}, "HEIGHT, WEIGHT, HDL, RR_DOWN, RR_UP", {170, 80, 1.1, 80, 120});
    row(40, {2026, 2, 1}, "WEIGHT, RR_DOWN", {78.5, 85});  // newer: only some values, the pressure half
    row(41, {2026, 3, 1}, "HEIGHT", {150});                // another patient
    latest = values.latest(40);
    EXPECT_EQ(*latest.value[PathValues::indexOf("HEIGHT")], 170);
    EXPECT_EQ(*latest.value[PathValues::indexOf("WEIGHT")], 78.5);
    EXPECT_FLOAT_EQ(float(*latest.value[PathValues::indexOf("HDL")]), 1.1f);
    EXPECT_FALSE(latest.value[PathValues::indexOf("LDL")]);
    // The newest diastolic value has no systolic one: no pressure, though an older row has both.
    EXPECT_FALSE(latest.value[PathValues::Diastolic]);
    EXPECT_FALSE(latest.value[PathValues::Systolic]);

    row(40, {2026, 3, 1}, "RR_DOWN, RR_UP", {90, 140});
    latest = values.latest(40);
    EXPECT_EQ(*latest.value[PathValues::Diastolic], 90);
    EXPECT_EQ(*latest.value[PathValues::Systolic], 140);
}

TEST_F(PathValuesTest, HistoriesRunOldestFirstAndSkipRowsWithoutTheValue)
{
    row(40, {2026, 3, 1}, "WEIGHT, RR_DOWN, RR_UP", {79, 85, 135});
    row(40, {2024, 5, 2}, "WEIGHT, RR_DOWN", {82, 90});  // no systolic: no pressure point
    row(40, {2025, 1, 7}, "HEIGHT", {170});               // no weight: no weight point
    row(40, {2025, 1, 8}, "WEIGHT, RR_DOWN, RR_UP", {81, 80, 125});

    const auto weight = values.history(40, "WEIGHT");
    ASSERT_EQ(weight.size(), 3u);
    EXPECT_EQ(weight[0].date, QDate(2024, 5, 2));
    EXPECT_EQ(weight[1].date, QDate(2025, 1, 8));
    EXPECT_EQ(weight[2].date, QDate(2026, 3, 1));
    EXPECT_EQ(weight[0].value, 82);
    EXPECT_EQ(weight[2].value, 79);

    const auto pressure = values.pressureHistory(40);
    ASSERT_EQ(pressure.size(), 2u);
    EXPECT_EQ(pressure[0].date, QDate(2025, 1, 8));
    EXPECT_EQ(pressure[0].value, 80);
    EXPECT_EQ(pressure[0].second, 125);
    EXPECT_EQ(pressure[1].second, 135);

    EXPECT_TRUE(values.history(41, "WEIGHT").empty());
    EXPECT_THROW(values.history(40, "WEIGHT FROM PATIENT --"), db::DbError);
}

}  // namespace
