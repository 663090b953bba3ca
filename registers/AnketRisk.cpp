/*
 * Evaluates a questionnaire card in two ways: as a cardiovascular risk score and as a list of
 * finding lines. Both read the card through Reader, which throws Unreadable when a needed number
 * cannot be parsed, so the scoring and the findings need no check after each read. The score adds
 * points from five small lookups and turns the sum into a per cent by sex. The findings are
 * written block by block in a fixed order, and each block catches the exception itself, so one
 * empty box does not silence the blocks after it. The score is one section of the findings and
 * handles unreadable input on its own.
 */
#include "registers/AnketRisk.h"

#include <cmath>

#include "registers/AnketRules.h"

namespace quorvel::anketrisk {

namespace {

// Carries no data: the catching code needs to know just that a value was missing, not which one.
// It is caught inside this file by riskPoints and by the blocks of findings, and does not reach
// their callers.
struct Unreadable {};

// Typed access to the card's columns. It keeps references to the card and the locale, so it must
// not outlive either; here it is a local or a temporary within one expression. num and whole throw
// on unreadable input, while text, flag, male and female do not.
class Reader {
public:
    Reader(const QVariantMap& card, const QLocale& locale) : card_(card), locale_(locale) {}
    double num(const char* column) const
    {
        const QVariant v = card_.value(QLatin1String(column));
        const auto n = anketrules::number(v.toString(), locale_);
        // Empty text also ends here, so a box left blank is treated as unknown and never as 0,
        // which would otherwise count as a very low value.
        if (!n) throw Unreadable{};
        return *n;
    }
    int whole(const char* column) const
    {
        // Read as a whole number: a fraction is no age.
        bool ok = false;
        const int n = card_.value(QLatin1String(column)).toString().trimmed().toInt(&ok);
        if (!ok) throw Unreadable{};
        return n;
    }
    QString text(const char* column) const { return card_.value(QLatin1String(column)).toString(); }
    bool flag(const char* column) const { return card_.value(QLatin1String(column)).toInt() == 1; }
    bool male() const
    {
        // Accepts the Cyrillic letter and the Latin one, which look the same on screen but compare
        // as different characters.
        const QString s = text("SEX").trimmed();
        return s == QStringLiteral("М") || s == QLatin1String("M");
    }
    // This is not the opposite of male(): a blank sex is neither. Code that needs a woman must ask
    // this, as the breast cancer block does.
    bool female() const { return text("SEX").trimmed() == QStringLiteral("Ж"); }

private:
    const QVariantMap& card_;
    const QLocale& locale_;
};

// Ages 20 to 34 share the first entry, then each five years move one entry on. Age 52 gives (52 -
// 35) / 5 + 1 = 4, which is 6 points for either sex; age 79 gives 9, the last entry. The range
// test keeps the index inside the tables.
int agePoints(bool male, int age)
{
    static const int men[] = {-9, -4, 0, 3, 6, 8, 10, 11, 12, 13};
    static const int women[] = {-7, -3, 0, 3, 6, 8, 10, 12, 14, 16};
    if (age < 20 || age > 79) return 0;
    const int i = age < 35 ? 0 : (age - 35) / 5 + 1;
    return male ? men[i] : women[i];
}

// 0 for 20-39 ... 4 for 70-79; -1 outside.
int decade(int age)
{
    if (age < 20 || age > 79) return -1;
    // Ages 20 to 39 need their own case, because the formula alone would give -1 for age 20. From
    // 40 on it counts decades: 52 gives 2 and 79 gives 4.
    return age < 40 ? 0 : (age - 30) / 10;
}

// 0 below band A or in a gap, else 1 to 4.
int cholesterolBand(double c)
{
    if (c >= 4.14 && c <= 5.15) return 1;
    if (c >= 5.17 && c <= 6.1) return 2;
    if (c >= 6.2 && c <= 7.2) return 3;
    if (c >= 7.24) return 4;
    return 0;
}

// Rows are cholesterol bands, columns are age groups. Bands count from 1, so the row is band - 1,
// and the test for 0 must come before the lookup. A man of 52 with 5.5 has band 2 and age group 2,
// which gives 3 points.
int cholesterolPoints(bool male, int age, double c)
{
    static const int men[4][5] = {{4, 3, 2, 1, 0}, {7, 5, 3, 1, 0}, {9, 6, 4, 2, 1}, {11, 8, 5, 3, 1}};
    static const int women[4][5] = {{4, 3, 2, 1, 1}, {8, 6, 4, 2, 1}, {11, 8, 5, 3, 2}, {13, 10, 7, 4, 2}};
    const int d = decade(age), band = cholesterolBand(c);
    if (d < 0 || band == 0) return 0;
    return male ? men[band - 1][d] : women[band - 1][d];
}

// Points for smoking fall with age: 8 for a man of 30, 3 for one of 52. Checking d before the
// lookup keeps -1 from becoming an index.
int smokerPoints(bool male, int age, bool smoker)
{
    static const int men[] = {8, 5, 3, 1, 1};
    static const int women[] = {9, 7, 4, 2, 1};
    const int d = decade(age);
    if (!smoker || d < 0) return 0;
    return male ? men[d] : women[d];
}

// A high HDL lowers the total, so this is one of the two lookups that can make the sum smaller;
// the age table is the other. The limits are tested from the top down: 1.6 gives -1, 1.3 gives 0,
// 1.2 gives 1 and 0.9 gives 2.
int hdlPoints(double h)
{
    if (h >= 1.55) return -1;
    if (h > 1.27) return 0;
    if (h >= 1.03) return 1;
    return 2;
}

int pressurePoints(bool male, bool treated, double s)
{
    int column;
    if (s < 120) column = 0;
    else if (s <= 129) column = 1;
    else if (s < 130) return 0;
    else if (s <= 139) column = 2;
    else if (s < 140) return 0;
    else if (s <= 159) column = 3;
    else if (s < 160) return 0;
    else column = 4;
    static const int table[4][5] = {{0, 0, 1, 1, 2}, {0, 1, 2, 2, 3}, {0, 1, 2, 3, 4}, {0, 3, 4, 5, 6}};
    // The row combines sex and treatment: 0 and 1 for men, 2 and 3 for women, the odd rows for
    // treated pressure. A treated man at 135 reads row 1, column 2, which is 2 points.
    return table[(male ? 0 : 2) + (treated ? 1 : 0)][column];
}

const QString kBlank = QStringLiteral(" ");

}  // namespace

// A man of 52 who smokes, with cholesterol 5.5, HDL 1.2 and treated pressure of 135, gets 6 + 3 +
// 3 + 1 + 2 = 15. The numbers are read before their lookups run, so cholesterol, HDL and pressure
// must be readable even for an age that the tables do not cover.
std::optional<int> riskPoints(const QVariantMap& card, const QLocale& locale)
{
    const Reader r(card, locale);
    try {
        const bool male = r.male();
        const int age = r.whole("YEARS_OLD");
        int points = agePoints(male, age);
        points += cholesterolPoints(male, age, r.num("HOLESTEROL"));
        points += smokerPoints(male, age, r.flag("SMOKER"));
        points += hdlPoints(r.num("HDL"));
        points += pressurePoints(male, r.flag("HYPERTONIA"), r.num("BLOODPRESURE"));
        return points;
    } catch (const Unreadable&) {
        return std::nullopt;
    }
}

// The outer ranges are answered first, which leaves exactly 7 to 16 for men and 15 to 24 for
// women, the ten entries of each table. A man's 15 points read entry 8 and give 20, a woman's 20
// points read entry 5 and give 11. The result stops at 30, however high the sum.
int percentOfPoints(bool male, int points)
{
    if (male) {
        if (points < 0) return -1;
        if (points <= 4) return 1;
        if (points <= 6) return 2;
        if (points >= 17) return 30;
        static const int from7[] = {3, 4, 5, 6, 8, 10, 12, 16, 20, 25};
        return from7[points - 7];
    }
    if (points < 9) return -1;
    if (points <= 12) return 1;
    if (points <= 14) return 2;
    if (points >= 25) return 30;
    static const int from15[] = {3, 4, 5, 6, 8, 11, 14, 17, 22, 27};
    return from15[points - 15];
}

std::optional<int> riskScore(const QVariantMap& card, const QLocale& locale)
{
    const auto points = riskPoints(card, locale);
    if (!points) return std::nullopt;
    // Sex is read again here because riskPoints returns just the sum, and the same sum means a
    // different per cent for men and women.
    return percentOfPoints(Reader(card, locale).male(), *points);
}

QStringList findings(const QVariantMap& card, const QLocale& locale)
{
    const Reader r(card, locale);
    QStringList out;
    // Runs a body at once and swallows Unreadable alone. A return inside a body leaves that block
    // and not findings().
    auto block = [&](auto&& body) {
        try {
            body();
        } catch (const Unreadable&) {
            // The block ends here; the lines it added stay.
        }
    };
    const QString mmol = QStringLiteral(" mmol/l");

    block([&] {  // diabetes risk
        // The conditions are tested from left to right and stop at the first true one. With
        // HAVE_HYPERTONY set, the numbers are not read here, so a blank cholesterol stops the
        // block later, after the heading and the hypertension line are out. Without that flag, the
        // same blank ends the block before it writes a line.
        if (!(r.flag("HAVE_HYPERTONY") || r.num("HOLESTEROL") > 5.5 || r.num("TRIGLICERIDI") > 2.8 ||
              r.num("BODYMI") > 25 || r.flag("BADLIFE") || r.flag("FAMDIABET") || r.flag("PLODOVER4") ||
              r.flag("POLIKISTOZA") || r.flag("DIABETPREGNANT")))
            return;
        out << QStringLiteral("Пациента е рисков за диабет! Трябва да назначите изследване на кръвната захар на гладно. ")
            << kBlank << QStringLiteral("Предпоставки: ");
        if (r.flag("HAVE_HYPERTONY")) out << QStringLiteral("Налична хипертония. ");
        if (r.num("HOLESTEROL") > 5.5) out << QStringLiteral("Общ холестерол: ") + r.text("HOLESTEROL") + mmol;
        if (r.num("TRIGLICERIDI") > 2.8) out << QStringLiteral("Триглицериди: ") + r.text("TRIGLICERIDI") + mmol;
        const double bmi = r.num("BODYMI");
        if (bmi > 25) out << QStringLiteral("Затлъстяване - ИТМ : ") + QString::number(std::trunc(bmi), 'f', 0);
        if (r.flag("BADLIFE")) out << QStringLiteral("Заседнал начин на живот. ");
        if (r.flag("FAMDIABET")) out << QStringLiteral("Роднини по права линия със ЗД. ");
        if (r.flag("PLODOVER4")) out << QStringLiteral("Раждане на едър плод (над 4 кг). ");
        if (r.flag("POLIKISTOZA")) out << QStringLiteral("Анамнеза за овариална поликистоза. ");
        if (r.flag("DIABETPREGNANT")) out << QStringLiteral("Анамнеза за диабет по време на бременност. ");
        out << kBlank << kBlank;
    });

    block([&] {  // metabolic syndrome
        if (!r.flag("CENTRAL_FAT")) return;
        // The four values are read before the first line is written, so a single unreadable one
        // leaves this section out completely and not half finished.
        const bool trig = r.num("TRIGLICERIDI") > 1.7;
        const bool hdl = r.num("HDL") < 1.3;
        const bool diast = r.num("BLPRES_DIAST") >= 130;
        const bool sugar = r.num("BLOODSUGAR") >= 6.1;
        // Central obesity is already given at this point, and at least two of the four signs must
        // join it. Triglycerides of 2.0 with an HDL of 1.1 are enough.
        if (int(trig) + int(hdl) + int(diast) + int(sugar) < 2) return;
        out << QStringLiteral("НАЛИЧИЕ НА МЕТАБОЛИТЕН СИНДРОМ. Желателно е пациента да се включи в рискови групи за "
                              "инфаркт на миокарда, инсулт и диабет")
            << kBlank << QStringLiteral("Предпоставки: ");
        if (sugar) out << QStringLiteral("Кръвна захар на гладно: ") + r.text("BLOODSUGAR") + mmol;
        if (diast) out << QStringLiteral("Кръвно налягане: ") + r.text("BLOODPRESURE") + QLatin1Char('/') + r.text("BLPRES_DIAST");
        if (hdl) out << QStringLiteral("HDL холестерол: ") + r.text("HDL") + mmol;
        if (trig) out << QStringLiteral("Триглицериди: ") + r.text("TRIGLICERIDI") + mmol;
        out << kBlank << kBlank;
    });

    // This needs no block, as riskScore returns nothing on unreadable input and the section is
    // then left out. A negative score means below 1 per cent and must be worded, not printed as a
    // number.
    if (const auto score = riskScore(card, locale)) {
        const QString head = QStringLiteral("ОЦЕНКА НА СЪРДЕЧНО-СЪДОВИЯ РИСК(ТОЧКУВАНЕ ПО ФРАМИНГАМ) : ");
        out << (*score < 0 ? head + QStringLiteral("под 1 %") : head + QString::number(*score) + QStringLiteral(" %"))
            << kBlank << kBlank;
    }

    block([&] {  // cholesterol
        const double c = r.num("HOLESTEROL");
        // The line shows the text as typed and not the parsed number, so the digits and the
        // decimal separator match what the card shows.
        const QString v = r.text("HOLESTEROL");
        if (c < 5.2) out << QStringLiteral("ЛИПСВАТ ДАННИ ЗА ХИПЕРХОЛЕСТЕРОЛЕМИЯ. Холестерол : ") + v + mmol;
        else if (c < 6.1)
            out << QStringLiteral("Гранични стойности на холестерол : /") + v +
                       QStringLiteral(" mmol/l / за наличие на хиперхолестеролемия.");
        else if (c >= 6.2) out << QStringLiteral("ВИСОК РИСК ЗА ХИПЕРХОЛЕСТЕРОЛЕМИЯ. Холестерол : /") + v + QStringLiteral(" mmol/l / ");
        out << kBlank << kBlank;
    });

    block([&] {  // triglycerides
        const double t = r.num("TRIGLICERIDI");
        const QString v = r.text("TRIGLICERIDI");
        // For example, 1.2 is reported as normal, 2.0 as borderline and 2.3 as high.
        if (t < 1.7) out << QStringLiteral("ЛИПСВАТ ДАННИ ЗА ХИПЕРТРИГЛИЦЕРИДЕМИЯ. Триглицериди : ") + v + mmol;
        else if (t >= 1.8 && t < 2.3)
            out << QStringLiteral("Гранични стойности на триглицериди : /") + v +
                       QStringLiteral(" mmol/l / за наличие на хипертриглицеридемия.");
        else if (t >= 2.3) out << QStringLiteral("ВИСОК РИСК ЗА ХИПЕРТРИГЛИЦЕРИДЕМИЯ. Триглицериди : /") + v + QStringLiteral(" mmol/l / ");
        out << kBlank << kBlank;
    });

    block([&] {  // colorectal carcinoma
        static const std::pair<const char*, const char*> causes[] = {
            {"POLIPOZA", "Полипоза на дебелото черво."},
            {"COLORECT_CARC", "Вече опериран колоректален карцином."},
            {"KRON", "Морбус Крон."},
            {"ULZEROZENKOLIT", "улцерозен колит."},
            {"BADLIFE", "Заседнал начин на живот."},
            {"ALCOHOL", "Злоупотреба с алкохол."},
            {"DIABET_TYPE2", "Диабет 2 тип ."},
            {"FAMCANCERCHERV", "Рак на дебелото черво."},
            {"FAMCANCERPROSTAT", "Рак на простатата на дебелото черво."},
            {"FAMCANCERBREST", "Рак на млечната жлеза."},
            {"FAMCANCEROTHER", "Рак с друга локализация. Фамилна анамнеза."},
        };
        // Strictly above 50, matching the printed reason. Age is the one value here that can be
        // unreadable, and it is read before anything is written.
        if (r.whole("YEARS_OLD") <= 50) return;
        // The reasons are gathered first, because the heading may appear just when at least one is
        // set. They keep the order of the table.
        QStringList set;
        for (const auto& [flag, line] : causes)
            if (r.flag(flag)) set << QString::fromUtf8(line);
        if (set.isEmpty()) return;
        out << QStringLiteral("ЛИЦЕТО ПОПАДА В РИСКОВА ГРУПА ЗА НАЛИЧИЕ НА КОЛОРЕКТАЛЕН КАРЦИНОМ!")
            << QStringLiteral("Предпоставки: ") << QStringLiteral("Възраст над 50 години. ") << set << kBlank << kBlank;
    });

    block([&] {  // breast cancer
        static const std::pair<const char*, const char*> causes[] = {
            {"FAMCANCERBREST", "Рак на млечната жлеза. Фамилна анамнеза."},
            {"HORMONZAMEST", "Продължителна хормонозаместителна терапия."},
            {"DISPLAZBREST", "Доброкачествена дисплазия на млечната жлеза."},
            {"SECRETONBREST", "Зеленикава (mastopathia)."},
            {"BLOOD_SECRETION", "Кървава секреция."},
        };
        // A man or a card without a recognised sex leaves before the flags are looked at.
        if (!r.female()) return;
        QStringList set;
        for (const auto& [flag, line] : causes)
            if (r.flag(flag)) set << QString::fromUtf8(line);
        if (set.isEmpty()) return;
        out << QStringLiteral("ЛИЦЕТО ПОПАДА В РИСКОВА ГРУПА ЗА НАЛИЧИЕ НА РАК НА МЛЕЧНАТА ЖЛЕЗА!")
            << QStringLiteral("Предпоставки: ") << set << kBlank << kBlank;
    });

    block([&] {  // prostate cancer
        // Age is read first, so an unreadable one ends the block whatever the other two conditions
        // say. A man of 45 is not included, one of 46 is.
        if (r.whole("YEARS_OLD") > 45 && r.flag("FAMCANCERPROSTAT") && r.male())
            out << QStringLiteral("ЛИЦЕТО ПОПАДА В РИСКОВА ГРУПА ЗА НАЛИЧИЕ НА РАК НА ПРОСТАТАТА! Наличие на рак на "
                                  "простата в фамилната анамнеза.");
    });

    block([&] {  // weight class
        // A BODYMI made by anketrules::bodyMassIndex is already rounded to two significant digits,
        // so 24.6 arrives as 25 and counts as overweight.
        const double b = r.num("BODYMI");
        if (b < 18.5) out << QStringLiteral("ЛИЦЕТО Е С ПОДНОРМЕНО ТЕГЛО.");
        else if (b <= 24.9) out << QStringLiteral("ЛИЦЕТО Е С НОРМАЛНО ТЕГЛО.");
        else if (b >= 25 && b <= 29.9) out << QStringLiteral("ЛИЦЕТО Е С НАДНОРМЕНО ТЕГЛО.");
        else if (b >= 30 && b <= 34.9) out << QStringLiteral("ЛИЦЕТО Е СЪС ЗАТЛЪСТЯВАНЕ I СТЕПЕН.");
        else if (b >= 35 && b <= 39.9) out << QStringLiteral("ЛИЦЕТО Е СЪС ЗАТЛЪСТЯВАНЕ II СТЕПЕН.");
        else if (b > 40) out << QStringLiteral("ЛИЦЕТО Е СЪС ЗАТЛЪСТЯВАНЕ III СТЕПЕН.");
    });
    return out;
}

}  // namespace quorvel::anketrisk
