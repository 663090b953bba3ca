// The questionnaire card's rules: derived values in a point and a comma locale, the stored whole numbers, central
// obesity at and above its bounds, the laboratory boxes' clean-up, the dispensary presets and the two texts handed
// to the examination record.
#include <gtest/gtest.h>

#include "registers/AnketRules.h"

using namespace quorvel;
using namespace quorvel::anketrules;

namespace {

// The same typed text can be a number under one of these locales and not under the other, so the
// locale is passed to each rule and the program's default is never relied on.
const QLocale kPoint = QLocale::c();
const QLocale kComma(QLocale::Bulgarian, QLocale::Bulgaria);

TEST(AnketRules, DerivedValues)
{
    // The index is rounded to a whole number and then written with three decimals in the locale's
    // separator: 72 / 1.70² = 24.91 gives 25.000, and 55.5 / 1.80² = 17.13 gives 17,000.
    EXPECT_EQ(bodyMassIndex(QStringLiteral("170"), QStringLiteral("72"), kPoint), QStringLiteral("25.000"));
    EXPECT_EQ(bodyMassIndex(QStringLiteral("170"), QStringLiteral("72"), kComma), QStringLiteral("25,000"));
    EXPECT_EQ(bodyMassIndex(QStringLiteral("180"), QStringLiteral("55,5"), kComma), QStringLiteral("17,000"));
    // An empty box, a text that is no number and a zero height each give no value at all, not a
    // zero.
    for (auto [h, w] : {std::pair{"", "72"}, {"170", "abc"}, {"0", "72"}})
        EXPECT_FALSE(bodyMassIndex(QString::fromUtf8(h), QString::fromUtf8(w), kPoint)) << h << " " << w;

    // In numbers: 5.2 - 1.3 - 1.5 / 2.2 = 3.218.
    const std::optional<double> l = ldl(QStringLiteral("5.2"), QStringLiteral("1.3"), QStringLiteral("1.5"), kPoint);
    ASSERT_TRUE(l);
    EXPECT_NEAR(*l, 3.218, 0.001);
    EXPECT_EQ(storedWhole(*l), 3);
    // VLDL is worked out from the already rounded LDL, as the card stores it: 5.2 - 1.3 - 3.
    const std::optional<double> v = vldl(QStringLiteral("5.2"), QStringLiteral("1.3"), QString::number(storedWhole(*l)), kPoint);
    ASSERT_TRUE(v);
    EXPECT_EQ(storedWhole(*v), 1);  // 0.9
    // Halves go away from zero, on the negative side too; rounding to the even neighbour would
    // give 2 and 0 here.
    EXPECT_EQ(storedWhole(2.5), 3);
    EXPECT_EQ(storedWhole(-0.5), -1);
    // One value that the locale cannot read is enough to leave the result without a value.
    EXPECT_FALSE(ldl(QStringLiteral("5,2"), QStringLiteral("1.3"), QStringLiteral("1.5"), kPoint));
    EXPECT_TRUE(ldl(QStringLiteral("5,2"), QStringLiteral("1,3"), QStringLiteral("1,5"), kComma));

    struct Waist {
        const char* sex;
        const char* waist;
        bool obese;
    };
    // The bounds themselves, 102 for a man and 88 for a woman, do not count as obesity. A man may
    // be marked with the Cyrillic or the Latin letter, and without a sex or a waist the answer is
    // false.
    const Waist waists[] = {{"М", "102", false}, {"М", "102.5", true}, {"M", "103", true}, {"Ж", "88", false},
                            {"Ж", "89", true},   {"", "120", false},   {"Ж", "", false}};
    for (const Waist& c : waists)
        EXPECT_EQ(centralObesity(QString::fromUtf8(c.sex), QString::fromUtf8(c.waist), kPoint), c.obese)
            << c.sex << " " << c.waist;
}

TEST(AnketRules, LaboratoryBoxes)
{
    struct Case {
        const QLocale* locale;
        const char* typed;
        const char* kept;
    };
    // A foreign separator is turned into the locale's own and a trailing letter is dropped. With
    // two separators only the first is changed, so "5,3,1" keeps its second comma.
    const Case cases[] = {
        {&kPoint, "5,3", "5.3"}, {&kPoint, "5.3a", "5.3"}, {&kPoint, "5.3", "5.3"},   {&kPoint, "", ""},
        {&kComma, "5.3", "5,3"}, {&kComma, "5,3x", "5,3"}, {&kPoint, "5,3,1", "5.3,1"}, {&kPoint, "x", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cleanLabEntry(QString::fromUtf8(c.typed), *c.locale), QString::fromUtf8(c.kept)) << c.typed;
}

TEST(AnketRules, PresetsAndTextsForTheRecord)
{
    EXPECT_EQ(newCardFlags().size(), 28);
    // E10 is recognised with a subcode, and J45 adds no key of its own.
    const QVariantMap diabetes = dispensaryPresets({QStringLiteral("E10.5"), QStringLiteral("J45")});
    EXPECT_EQ(diabetes, (QVariantMap{{"DIABET", 1}}));
    const QVariantMap both = dispensaryPresets({QStringLiteral("E11"), QStringLiteral("I16")});
    EXPECT_EQ(both, (QVariantMap{{"DIABET_TYPE2", 1}, {"HAVE_HYPERTONY", 1}, {"HYPERTONIA", 1}}));
    // I16 sets two flags above, but I16.0 sets none.
    EXPECT_TRUE(dispensaryPresets({QStringLiteral("I16.0"), QStringLiteral("E12"), QStringLiteral("I09")}).isEmpty());

    // The sentences come in an order fixed by the rule, not in the map's, which sorts by key and
    // would put BLOOD_SECRETION first.
    EXPECT_EQ(historyText({{"SMOKER", 1}, {"KRON", 1}, {"CENTRAL_FAT", 1}, {"BLOOD_SECRETION", 1}}, QStringLiteral("20")),
              QStringLiteral("Пушач. 20 цигари за ден.Централно затлъстяване.Болест на Крон.Секреция от гърдата - "
                             "кървава."));
    // A flag stored as 0 counts as not set, while the cigarettes sentence depends on the number
    // alone.
    EXPECT_EQ(historyText({{"SMOKER", 0}}, QStringLiteral("5")), QStringLiteral("5 цигари за ден."));
    EXPECT_EQ(historyText({}, QString()), QString());

    EXPECT_EQ(findingsText({{"BLOODPRESURE", "140"}, {"BLPRES_DIAST", "90"}, {"TALIA", "95"}, {"HDL", "1.3"}}),
              QStringLiteral("RR : 140/90. талия : 95. HDL : 1.3. "));
    // A systolic value without its diastolic one writes no pressure at all.
    EXPECT_EQ(findingsText({{"BLOODPRESURE", "140"}, {"BODYMI", "25.000"}}), QStringLiteral("ИТМ : 25.000. "));
}

}  // namespace
