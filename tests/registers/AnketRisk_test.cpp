// The cardiovascular risk score over its band edges and gaps, and the findings text block by block, read from
// the card as the screen shows it.
#include <gtest/gtest.h>

#include "registers/AnketRisk.h"

using namespace quorvel;

namespace {

// The C locale reads a decimal point, so the numbers in the tables below can be written as in C++.
// The comma has its own check further down.
const QLocale kPoint = QLocale::c();

// Builds the card fields that the score reads. The numbers stay text, as on the screen, because
// the conversion by locale is part of what is tested. The order is sex, age, cholesterol, HDL,
// systolic pressure.
QVariantMap card(const QString& sex, const QString& age, const QString& chol, const QString& hdl, const QString& sys,
                 bool smoker = false, bool treated = false)
{
    return {{"SEX", sex},       {"YEARS_OLD", age}, {"HOLESTEROL", chol},       {"HDL", hdl},
            {"BLOODPRESURE", sys}, {"SMOKER", smoker ? 1 : 0}, {"HYPERTONIA", treated ? 1 : 0}};
}

// "М" here is the Cyrillic letter. The table below also has a case with the Latin one, which must
// give the same result.
const QString M = QStringLiteral("М"), W = QStringLiteral("Ж");

// Most rows keep the other values at zero points, so the total shows one band at a time. A man of
// 30 starts at -9; cholesterol 4.14 gives -5, so that band is worth 4. The bands do not touch:
// 5.16, 6.15 and 7.22 fall between two of them and give -9 again, meaning no points for
// cholesterol.
TEST(AnketRiskScore, PointsOverEveryBandEdgeAndGap)
{
    struct Case {
        QString sex, age, chol, hdl, sys;
        bool smoker, treated;
        // The sum over all the tables. For the woman of 45 with HDL 1.6 it is 3 for the age and -1
        // for the HDL, so 2; her cholesterol of 4.0 and pressure of 115 add nothing.
        int points;
    } cases[] = {
        // The worked examples.
        {M, "55", "5.5", "1.1", "135", true, false, 16},
        {W, "45", "4.0", "1.6", "115", false, false, 2},
        // Cholesterol bands for a man of 30 (age -9), HDL and pressure scoring 0.
        {M, "30", "4.13", "1.3", "110", false, false, -9},
        {M, "30", "4.14", "1.3", "110", false, false, -5},
        {M, "30", "5.15", "1.3", "110", false, false, -5},
        {M, "30", "5.16", "1.3", "110", false, false, -9},
        {M, "30", "5.17", "1.3", "110", false, false, -2},
        {M, "30", "6.1", "1.3", "110", false, false, -2},
        {M, "30", "6.15", "1.3", "110", false, false, -9},
        {M, "30", "6.2", "1.3", "110", false, false, 0},
        {M, "30", "7.2", "1.3", "110", false, false, 0},
        {M, "30", "7.22", "1.3", "110", false, false, -9},
        {M, "30", "7.24", "1.3", "110", false, false, 2},
        // 5.16 scores nothing in any age group either.
        {W, "65", "5.16", "1.3", "110", false, false, 12},
        // Ages outside the tables: no age, cholesterol or smoking points.
        {M, "80", "8", "1.3", "110", true, false, 0},
        {W, "19", "8", "1.3", "110", true, false, 0},
        {M, "79", "8", "1.3", "110", true, false, 13 + 1 + 1},
        {W, "20", "8", "1.3", "110", true, false, -7 + 13 + 9},
        // HDL edges.
        {M, "40", "3", "1.55", "110", false, false, -1},
        {M, "40", "3", "1.54", "110", false, false, 0},
        {M, "40", "3", "1.28", "110", false, false, 0},
        {M, "40", "3", "1.27", "110", false, false, 1},
        {M, "40", "3", "1.03", "110", false, false, 1},
        {M, "40", "3", "1.02", "110", false, false, 2},
        // Pressure bands and gaps, treated and untreated, both sexes (age 40, HDL 1.3: 0 points).
        {W, "40", "3", "1.3", "119", false, true, 0},
        {W, "40", "3", "1.3", "120", false, true, 3},
        {W, "40", "3", "1.3", "129.5", false, true, 0},
        {W, "40", "3", "1.3", "130", false, true, 4},
        {W, "40", "3", "1.3", "139.5", false, true, 0},
        {W, "40", "3", "1.3", "159", false, true, 5},
        {W, "40", "3", "1.3", "159.5", false, true, 0},
        {W, "40", "3", "1.3", "160", false, true, 6},
        {W, "40", "3", "1.3", "160", false, false, 4},
        {M, "40", "3", "1.3", "120", false, false, 0},
        {M, "40", "3", "1.3", "120", false, true, 1},
        {M, "40", "3", "1.3", "200", false, true, 3},
        // Any sex but "М" takes the women's tables; a Latin M is a man.
        {"", "45", "3", "1.3", "110", false, false, 3},
        {"M", "30", "3", "1.3", "110", false, false, -9},
    };
    for (const Case& c : cases) {
        const auto p = anketrisk::riskPoints(card(c.sex, c.age, c.chol, c.hdl, c.sys, c.smoker, c.treated), kPoint);
        // The optional has to hold a value before it is read below. It is empty only when a number
        // cannot be read; an age outside the tables still gives a total, as the 0 for a man of 80
        // shows.
        ASSERT_TRUE(p.has_value()) << c.chol.toStdString();
        EXPECT_EQ(*p, c.points) << c.sex.toStdString() << " " << c.age.toStdString() << " " << c.chol.toStdString()
                                << " " << c.hdl.toStdString() << " " << c.sys.toStdString();
    }
}

// Here -1 means below one per cent, not an error. Men leave it at 0 points and women at 9; the
// upper cap of 30 is reached at 17 points for men and 25 for women.
TEST(AnketRiskScore, PointsToPerCentWithTheCaps)
{
    const std::pair<int, int> men[] = {{-1, -1}, {0, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 3}, {11, 8},
                                       {15, 20}, {16, 25}, {17, 30}, {30, 30}};
    for (auto [points, percent] : men) EXPECT_EQ(anketrisk::percentOfPoints(true, points), percent) << points;
    const std::pair<int, int> women[] = {{8, -1}, {9, 1}, {12, 1}, {13, 2}, {15, 3}, {20, 11},
                                         {23, 22}, {24, 27}, {25, 30}, {40, 30}};
    for (auto [points, percent] : women) EXPECT_EQ(anketrisk::percentOfPoints(false, points), percent) << points;

    // Both steps together, with the worked examples of the points table: 16 points for the man
    // give 25 per cent, and 2 points for the woman lie below her first step and give -1.
    EXPECT_EQ(anketrisk::riskScore(card(M, "55", "5.5", "1.1", "135", true), kPoint), 25);
    EXPECT_EQ(anketrisk::riskScore(card(W, "45", "4.0", "1.6", "115"), kPoint), -1);
    // A comma where the locale has a comma.
    EXPECT_EQ(anketrisk::riskScore(card(M, "55", "5,5", "1,1", "135", true), QLocale(QLocale::Bulgarian)), 25);
}

// Spoils one of the four numbers at a time, once with no text and once with letters. The result
// must be no value at all, which is different from the -1 that stands for a very low risk.
TEST(AnketRiskScore, AValueThatCannotBeReadGivesNoScore)
{
    for (const char* column : {"YEARS_OLD", "HOLESTEROL", "HDL", "BLOODPRESURE"}) {
        // Rebuilt for each column, so the column spoiled before is good again and a missing score
        // can be put down to the current one.
        QVariantMap c = card(M, "55", "5.5", "1.1", "135");
        for (const QString& bad : {QString(), QStringLiteral("абв")}) {
            c.insert(QLatin1String(column), bad);
            EXPECT_FALSE(anketrisk::riskScore(c, kPoint).has_value()) << column;
        }
    }
}

// Starts from a card that raises no finding and replaces or adds the given fields, so each test
// below names only what matters to it. Overrides win because insert replaces the value of an
// existing key.
QVariantMap findingsCard(std::initializer_list<std::pair<const char*, QVariant>> values)
{
    // A card with no finding: young, normal values, nothing ticked.
    QVariantMap c{{"SEX", M},         {"YEARS_OLD", "30"}, {"HOLESTEROL", "4.5"}, {"HDL", "1.4"},
                  {"TRIGLICERIDI", "1.0"}, {"BLOODSUGAR", "5.0"}, {"BLOODPRESURE", "120"}, {"BLPRES_DIAST", "80"},
                  {"BODYMI", "22.000"}};
    for (const auto& [k, v] : values) c.insert(QLatin1String(k), v);
    return c;
}

// Joins the lines with line breaks, so that one search can cover several neighbouring lines and
// thereby their order as well.
QString text(const QVariantMap& c) { return anketrisk::findings(c, kPoint).join(QLatin1Char('\n')); }

// Compares the whole list, blank lines included: each block but the last is followed by two lines
// of a single blank. The score follows from the card: a man of 30 has -9, cholesterol 4.5 adds 4,
// and HDL 1.4 and pressure 120 add nothing, so -5 points, which prints as under 1 %.
TEST(AnketFindings, ACardWithoutFindingsShowsTheScoreAndTheNormalLines)
{
    const QStringList lines = anketrisk::findings(findingsCard({}), kPoint);
    EXPECT_EQ(lines, (QStringList{
                         "ОЦЕНКА НА СЪРДЕЧНО-СЪДОВИЯ РИСК(ТОЧКУВАНЕ ПО ФРАМИНГАМ) : под 1 %", " ", " ",
                         "ЛИПСВАТ ДАННИ ЗА ХИПЕРХОЛЕСТЕРОЛЕМИЯ. Холестерол : 4.5 mmol/l", " ", " ",
                         "ЛИПСВАТ ДАННИ ЗА ХИПЕРТРИГЛИЦЕРИДЕМИЯ. Триглицериди : 1.0 mmol/l", " ", " ",
                         "ЛИЦЕТО Е С НОРМАЛНО ТЕГЛО.",
                     }));
}

// Takes the blocks one at a time, each on a card with just the fields that trigger it. Where the
// conditions are listed, the expected text covers their order and the blank lines that close the
// block.
TEST(AnketFindings, EachBlockOnASmallCard)
{
    // Diabetes risk with its conditions in order.
    const QString diabetes = text(findingsCard({{"HAVE_HYPERTONY", 1}, {"HOLESTEROL", "6.3"}, {"BODYMI", "27.000"},
                                                {"FAMDIABET", 1}}));
    // The diabetes block comes first in the findings, before the score, hence startsWith. Its
    // conditions appear in a fixed order whatever the order of the fields, and the index "27.000"
    // is printed as 27.
    EXPECT_TRUE(diabetes.startsWith(
        "Пациента е рисков за диабет! Трябва да назначите изследване на кръвната захар на гладно. \n \nПредпоставки: \n"
        "Налична хипертония. \nОбщ холестерол: 6.3 mmol/l\nЗатлъстяване - ИТМ : 27\nРоднини по права линия със ЗД. \n \n \n"));
    // One value can feed several blocks: cholesterol 6.3 is a condition for diabetes above and
    // also reaches the high cholesterol band, which starts at 6.2.
    EXPECT_TRUE(diabetes.contains("ВИСОК РИСК ЗА ХИПЕРХОЛЕСТЕРОЛЕМИЯ. Холестерол : /6.3 mmol/l / "));
    EXPECT_TRUE(diabetes.contains("ЛИЦЕТО Е С НАДНОРМЕНО ТЕГЛО."));

    // The metabolic syndrome: triglycerides 1.8 and sugar 6.1 count two.
    const QString metabolic = text(findingsCard({{"CENTRAL_FAT", 1}, {"TRIGLICERIDI", "1.8"}, {"HDL", "1.5"},
                                                 {"BLOODSUGAR", "6.1"}}));
    EXPECT_TRUE(metabolic.contains("НАЛИЧИЕ НА МЕТАБОЛИТЕН СИНДРОМ. Желателно е пациента да се включи в рискови групи "
                                   "за инфаркт на миокарда, инсулт и диабет\n \nПредпоставки: \nКръвна захар на гладно: "
                                   "6.1 mmol/l\nТриглицериди: 1.8 mmol/l\n \n \n"));
    // HDL 1.5 is read but is not low enough to count, so the block must appear without an HDL
    // line. With 1.2 in the loop below it does count.
    EXPECT_FALSE(metabolic.contains("HDL холестерол"));
    // HDL 1.2 counts for a man as for a woman.
    for (const QString& sex : {M, W})
        EXPECT_TRUE(text(findingsCard({{"SEX", sex}, {"CENTRAL_FAT", 1}, {"HDL", "1.2"}, {"BLOODSUGAR", "6.5"}}))
                        .contains("HDL холестерол: 1.2 mmol/l"));
    // One condition is not enough, nor is any without central obesity.
    EXPECT_FALSE(text(findingsCard({{"CENTRAL_FAT", 1}, {"BLOODSUGAR", "6.5"}})).contains("МЕТАБОЛИТЕН"));
    // Both values are high enough to count, which makes two conditions; only the missing
    // CENTRAL_FAT keeps the block away.
    EXPECT_FALSE(text(findingsCard({{"TRIGLICERIDI", "1.8"}, {"BLOODSUGAR", "6.5"}})).contains("МЕТАБОЛИТЕН"));

    // Cholesterol and triglyceride bands, with their silent gaps.
    const std::pair<const char*, const char*> chol[] = {{"5.19", "ЛИПСВАТ ДАННИ ЗА ХИПЕРХОЛЕСТЕРОЛЕМИЯ"},
                                                        {"5.2", "Гранични стойности на холестерол : /5.2"},
                                                        {"6.15", ""},
                                                        {"6.2", "ВИСОК РИСК ЗА ХИПЕРХОЛЕСТЕРОЛЕМИЯ"}};
    // An entry without an expected line stands for a value between two bands, for which the block
    // must stay silent. 6.15 is past the borderline band and still below 6.2, so neither the
    // normal, the borderline nor the high wording may appear.
    for (auto [value, line] : chol) {
        const QString t = text(findingsCard({{"HOLESTEROL", value}}));
        if (*line) EXPECT_TRUE(t.contains(QString::fromUtf8(line))) << value;
        else EXPECT_FALSE(t.contains("ХОЛЕСТЕРОЛЕМИЯ") || t.contains("на холестерол")) << value;
    }
    const std::pair<const char*, const char*> trig[] = {{"1.69", "ЛИПСВАТ ДАННИ ЗА ХИПЕРТРИГЛИЦЕРИДЕМИЯ"},
                                                        {"1.75", ""},
                                                        {"1.8", "Гранични стойности на триглицериди : /1.8"},
                                                        {"2.3", "ВИСОК РИСК ЗА ХИПЕРТРИГЛИЦЕРИДЕМИЯ"}};
    // The same scheme for triglycerides: 1.69 is still normal, 1.8 is borderline, 2.3 is high, and
    // 1.75 lies between the first two and gives no line.
    for (auto [value, line] : trig) {
        const QString t = text(findingsCard({{"TRIGLICERIDI", value}}));
        if (*line) EXPECT_TRUE(t.contains(QString::fromUtf8(line))) << value;
        else EXPECT_FALSE(t.contains("ТРИГЛИЦЕРИДЕМИЯ")) << value;
    }

    // Colorectal carcinoma only above 50 and with a cause.
    EXPECT_FALSE(text(findingsCard({{"YEARS_OLD", "50"}, {"POLIPOZA", 1}})).contains("КОЛОРЕКТАЛЕН"));
    // Age alone is not a cause. At 51 without any other condition the block stays away, just as it
    // does at 50 with one.
    EXPECT_FALSE(text(findingsCard({{"YEARS_OLD", "51"}})).contains("КОЛОРЕКТАЛЕН"));
    // The age is listed first among the conditions, followed by the ticked causes. Two causes are
    // set to show that all that apply are printed, not just the first.
    EXPECT_TRUE(text(findingsCard({{"YEARS_OLD", "51"}, {"POLIPOZA", 1}, {"ALCOHOL", 1}}))
                    .contains("ЛИЦЕТО ПОПАДА В РИСКОВА ГРУПА ЗА НАЛИЧИЕ НА КОЛОРЕКТАЛЕН КАРЦИНОМ!\nПредпоставки: \n"
                              "Възраст над 50 години. \nПолипоза на дебелото черво.\nЗлоупотреба с алкохол.\n \n \n"));

    // Breast cancer for women only.
    EXPECT_TRUE(text(findingsCard({{"SEX", W}, {"HORMONZAMEST", 1}, {"BLOOD_SECRETION", 1}}))
                    .contains("НАЛИЧИЕ НА РАК НА МЛЕЧНАТА ЖЛЕЗА!\nПредпоставки: \nПродължителна хормонозаместителна "
                              "терапия.\nКървава секреция.\n \n \n"));
    // The base card is a man's, so the same tick that gives a woman the block gives nothing here.
    EXPECT_FALSE(text(findingsCard({{"HORMONZAMEST", 1}})).contains("МЛЕЧНАТА ЖЛЕЗА!"));

    // Prostate cancer above 45 for men with the family history.
    const QString prostate = QStringLiteral("НАЛИЧИЕ НА РАК НА ПРОСТАТАТА!");
    EXPECT_TRUE(text(findingsCard({{"YEARS_OLD", "46"}, {"FAMCANCERPROSTAT", 1}})).contains(prostate));
    EXPECT_FALSE(text(findingsCard({{"YEARS_OLD", "45"}, {"FAMCANCERPROSTAT", 1}})).contains(prostate));
    // At 60 the age condition is met and the family history is ticked, so the sex is the only
    // thing that can keep the block away.
    EXPECT_FALSE(text(findingsCard({{"YEARS_OLD", "60"}, {"SEX", W}, {"FAMCANCERPROSTAT", 1}})).contains(prostate));

    // Weight classes by the index, 40 itself without a line.
    const std::pair<const char*, const char*> weights[] = {
        {"18.4", "ПОДНОРМЕНО"}, {"24.9", "С НОРМАЛНО"}, {"29.9", "НАДНОРМЕНО"}, {"30", "ЗАТЛЪСТЯВАНЕ I СТЕПЕН"},
        {"39.9", "ЗАТЛЪСТЯВАНЕ II СТЕПЕН"}, {"41", "ЗАТЛЪСТЯВАНЕ III СТЕПЕН"}, {"40", ""}, {"24.95", ""}};
    // The weight line closes the findings, so only the last line is looked at. The bands leave
    // gaps here too: 24.95 lies between normal and overweight, and 40 between the second and third
    // degree. For those the last line belongs to some other block and must not open like a weight
    // line.
    for (auto [bmi, line] : weights) {
        const QStringList lines = anketrisk::findings(findingsCard({{"BODYMI", bmi}}), kPoint);
        const QString last = lines.isEmpty() ? QString() : lines.last();
        if (*line) EXPECT_TRUE(last.contains(QString::fromUtf8(line))) << bmi;
        else EXPECT_FALSE(last.startsWith("ЛИЦЕТО Е")) << bmi;
    }
}

// A value that cannot be read ends the block that needed it, and the blocks after it still run. So
// one empty field costs the score and the metabolic block, but not the cholesterol, triglyceride
// and weight lines.
TEST(AnketFindings, AnEmptyHdlStopsOnlyTheBlocksThatReadIt)
{
    // Triglycerides 1.8 and sugar 6.5 would be the two conditions the metabolic block needs, so
    // its absence below comes from the empty HDL and not from too few conditions.
    const QString t = text(findingsCard({{"HDL", ""}, {"CENTRAL_FAT", 1}, {"TRIGLICERIDI", "1.8"}, {"BLOODSUGAR", "6.5"}}));
    EXPECT_FALSE(t.contains("ОЦЕНКА НА СЪРДЕЧНО-СЪДОВИЯ РИСК"));
    EXPECT_FALSE(t.contains("МЕТАБОЛИТЕН"));  // the block stops at HDL, after its triglyceride test
    EXPECT_TRUE(t.contains("ЛИПСВАТ ДАННИ ЗА ХИПЕРХОЛЕСТЕРОЛЕМИЯ"));
    EXPECT_TRUE(t.contains("Гранични стойности на триглицериди"));
    EXPECT_TRUE(t.endsWith("ЛИЦЕТО Е С НОРМАЛНО ТЕГЛО."));
    // A block keeps the lines it added before the value it could not read.
    const QStringList lines = anketrisk::findings(findingsCard({{"HAVE_HYPERTONY", 1}, {"HOLESTEROL", "x"}}), kPoint);
    ASSERT_GE(lines.size(), 4);
    // The diabetes block adds its heading, a blank line, "Предпоставки: " and the hypertension
    // line at index 3, and then fails on the cholesterol "x". Those four lines stay.
    EXPECT_EQ(lines[3], "Налична хипертония. ");
    // The blank lines that close a block are not added once it has stopped, so the next entry
    // belongs to a later block.
    EXPECT_NE(lines[4], " ");
}

}  // namespace
