// A new questionnaire card's presets: dispensary flags from every entry of the patient and the newest non-empty
// measurement of each kind; and the card number among the patient's cards in the documents database.
#include <gtest/gtest.h>

#include "RegisterFixture.h"
#include "registers/AnketCard.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Gives each test patient 70 and three diagnosis codes, with no entries and no measurements yet;
// the tests add those themselves.
class AnketCardTest : public RegisterTest {
protected:
    void SetUp() override
    {
        RegisterTest::SetUp();
        execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME) VALUES (70, '5001011234', 'ПЕТЪР')");
        // E10.5 is the diabetes case. I16 and I16.0 lie on the two sides of the upper edge of the
        // hypertension range: the first still counts, the second does not.
        for (auto [id, code] : {std::pair{41, "E10.5"}, {42, "I16"}, {43, "I16.0"}})
            execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, ACTIVE_MKB) VALUES (?, ?, 'Д')", {id, QString::fromUtf8(code)});
    }
    // Stores one measurement row with a single value and the other kinds left null. The column
    // name is put in as text because SQL cannot bind an identifier; the day and the value are
    // bound.
    void measure(const QDate& day, const char* column, double value)
    {
        execute(QStringLiteral("INSERT INTO PATHVALUES (PATIENT_ID, OBSERV_DATA, %1) VALUES (70, ?, ?)").arg(QLatin1String(column)),
                {day, value});
    }
};

TEST_F(AnketCardTest, PresetsFromEntriesAndTheNewestMeasurements)
{
    // With nothing recorded the result has no keys at all, rather than keys with zeros, so the
    // caller can tell "unknown" from a value.
    EXPECT_TRUE(anketcard::newCardPresets(dm.SanvoroDB, 70, QLocale::c()).isEmpty());
    entry(70, 41, 1, QDate(2020, 1, 1), QDate(2021, 1, 1), QStringLiteral("Други"));  // ended entries count too
    entry(70, 43, 2, QDate(2020, 1, 1));
    measure({2023, 1, 1}, "HEIGHT", 170);
    // The newest height is 171. The rows added below are later but hold no height, so taking
    // simply the patient's last row would lose it.
    measure({2024, 1, 1}, "HEIGHT", 171);
    measure({2024, 2, 1}, "WEIGHT", 80.5);
    // 89.6 must come out as 90 below: the pressure is rounded to a whole number, not cut to 89.
    measure({2022, 1, 1}, "RR_DOWN", 89.6);
    measure({2024, 3, 1}, "HOLESTEROL_COMMON", 5.2);
    QVariantMap card = anketcard::newCardPresets(dm.SanvoroDB, 70, QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
    EXPECT_EQ(card.value("DIABET").toInt(), 1);
    EXPECT_FALSE(card.contains("HYPERTONIA"));  // I16.0 lies beyond I16
    EXPECT_DOUBLE_EQ(card.value("PATHEIGHT").toDouble(), 171);
    EXPECT_DOUBLE_EQ(card.value("PATWEIGHT").toDouble(), 80.5);
    EXPECT_EQ(card.value("BLPRES_DIAST").toInt(), 90);
    // Cholesterol arrives as text in the given locale, "5,2" here and "5.2" with the C locale
    // further down.
    EXPECT_EQ(card.value("HOLESTEROL").toString(), QStringLiteral("5,2"));
    EXPECT_FALSE(card.contains("TALIA"));

    // The same patient now also has I16 itself, which sets two fields together, HYPERTONIA and
    // HAVE_HYPERTONY.
    entry(70, 42, 3, QDate(2022, 1, 1));
    card = anketcard::newCardPresets(dm.SanvoroDB, 70, QLocale::c());
    EXPECT_EQ(card.value("HYPERTONIA").toInt(), 1);
    EXPECT_EQ(card.value("HAVE_HYPERTONY").toInt(), 1);
    EXPECT_EQ(card.value("HOLESTEROL").toString(), QStringLiteral("5.2"));
}

// The next number is the patient's highest plus one, not a count: cards 1 and 4 give 5, where
// counting would give 3. Patient 71's number 9 has no effect, and a patient without cards starts
// at 1.
TEST_F(AnketCardTest, CardNumbersCountPerPatient)
{
    const QString path = home.file(QStringLiteral("docs.gdb"));
    test::createTestDatabase(path, QStringLiteral("documents"));
    db::Database docs;
    docs.connect(path);
    EXPECT_EQ(anketcard::nextCardNumber(docs, 70), 1);
    db::executeCommitted(docs, QStringLiteral("INSERT INTO ANKETA (ANKETA_ID, PATHIENTID, KARDNUM) VALUES (0, 70, 1)"));
    db::executeCommitted(docs, QStringLiteral("INSERT INTO ANKETA (ANKETA_ID, PATHIENTID, KARDNUM) VALUES (0, 70, 4)"));
    db::executeCommitted(docs, QStringLiteral("INSERT INTO ANKETA (ANKETA_ID, PATHIENTID, KARDNUM) VALUES (0, 71, 9)"));
    EXPECT_EQ(anketcard::nextCardNumber(docs, 70), 5);
    EXPECT_EQ(anketcard::nextCardNumber(docs, 72), 1);
    docs.disconnect();
}

}  // namespace
