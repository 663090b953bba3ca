/*
 * Works out what the prophylaxis standard asks of a patient and compares it with the records. The
 * diagnosis code and the age together choose a band, and the band chooses the activities, the
 * tests, the immunisations and the period in which examinations are looked for. Those rules are
 * plain functions without database access; readCheck is the one that reads, calling them in turn
 * and collecting the result in a CheckView. Without a band it stops after the line on the
 * mismatch, so the later steps can rely on having one.
 */
#include "registers/ProfStandard.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/text/Formats.h"
#include "registers/DispProgramme.h"

namespace quorvel::profstandard {

namespace {

// One age band of the standard: the diagnosis code and the ages it is valid for, with the yearly
// number of examinations as display text.
struct BandRow {
    Band band;
    const char* code;
    int minAge, maxAge;  // inclusive; maxAge -1: no upper bound
    const char* perYear;
};

// Z00.1 stands on two rows, so the code alone does not settle the band: at age 0 it gives Infants,
// at age 1 OneYear. Rows with the same code must not overlap in age, or the first would hide the
// second. A new band needs a row here as well as its cases in the switches below.
const BandRow kBands[] = {
    {Band::Infants, "Z00.1", 0, 0, "12"},   {Band::OneYear, "Z00.1", 1, 1, "4"}, {Band::Preschool, "Z00.2", 2, 6, "2"},
    {Band::School, "Z00.3", 7, 17, "1"},    {Band::Adults, "Z00.0", 18, -1, "1"},
};

struct Mismatch {
    const char* code;
    const char* text;
};

// Each text ends with " : " because mismatchLine appends the age. For Z00.2 and Z00.3 the upper
// age named is the first one outside the band: 7 belongs to Z00.3 and 18 to Z00.0.
const Mismatch kMismatches[] = {
    {"Z00.1", "Z00.1 е код който се ползва за деца до 1 годишна възраст. Детето е на : "},
    {"Z00.2", "Z00.2 е код който се ползва за деца от 2 до 7 годишна възраст. Детето е на : "},
    {"Z00.3", "Z00.3 е код който се ползва за деца от 7 до 18 годишна възраст. Детето е на : "},
    {"Z00.0", "Z00.0 е код който се ползва за лица над 18 годишна възраст. Лицето е на : "},
};

// Gives null for a band without a row in kBands; examinationsPerYear uses the result unchecked, so
// the table must cover every band passed to it.
const BandRow* rowOf(Band band)
{
    for (const BandRow& r : kBands)
        if (r.band == band) return &r;
    return nullptr;
}

QStringList lines(std::initializer_list<const char*> texts)
{
    QStringList out;
    // The literals are Cyrillic in UTF-8, which a Latin-1 conversion would garble.
    for (const char* t : texts) out << QString::fromUtf8(t);
    return out;
}

// The adults' from-dates: 1 January of the year the patient turns n.
QDate turning(const QDate& born, int n) { return QDate(born.year() + n, 1, 1); }

}  // namespace

// The comparison is exact, so the caller trims first. Whatever is not one of the three letters
// counts as not male and leads to the women's activities and tests.
bool isMale(const QString& sex)
{
    // A Latin "M" typed for the Cyrillic one still means male, as in the fund's reports.
    return sex == QStringLiteral("М") || sex == QStringLiteral("м") || sex == QLatin1String("M");
}

QDate birthday(const QDate& born, int years)
{
    // QDate does not roll an impossible day over, it becomes invalid. That happens for 29 February
    // in a common year: born 29.02.2020, the first birthday is taken as 01.03.2021.
    const QDate d(born.year() + years, born.month(), born.day());
    if (d.isValid()) return d;
    return QDate(born.year() + years, 3, 1);
}

// Code and age must both fit, and no band comes back for an unknown code as well as for a known
// one at the wrong age. Z00.2 at 6 gives Preschool, at 7 nothing; Z00.3 at 7 gives School.
std::optional<Band> bandOf(const QString& code, int age)
{
    for (const BandRow& r : kBands)
        if (code == QLatin1String(r.code) && age >= r.minAge && (r.maxAge < 0 || age <= r.maxAge)) return r.band;
    return std::nullopt;
}

// Empty in two cases: the code suits the age, or the code is not one of the four. Z00.2 at 9 gives
// the Z00.2 text ending in "9", while a diagnosis from another chapter gives no line at all.
QString mismatchLine(const QString& code, int age)
{
    if (bandOf(code, age)) return {};
    for (const Mismatch& m : kMismatches)
        if (code == QLatin1String(m.code)) return QString::fromUtf8(m.text) + QString::number(age);
    return {};
}

QString examinationsPerYear(Band band) { return QString::fromUtf8(rowOf(band)->perYear); }

// The numbered lines for the memo. Age and sex make a difference for adults alone; the other bands
// have one fixed list each.
QStringList activities(Band band, int age, bool male)
{
    switch (band) {
    case Band::Infants:
        return lines({
            "1. Измерване на ръст, тегло /ежемесечно/",
            "2. Оценка на психическо развитие /ежемесечно/",
            "3. Измерване на обиколка на глава и гърди /През първите шест месеца след раждането - ежемесечно;един път "
            "на деветмесечна и на едногодишна възраст/",
            "4. Изследване на албумин в урината /Два пъти годишно - при навършване на шестмесечна и едногодишна "
            "възраст/",
            "5. Обща оценка на зрение /Два пъти годишно - на шестмесечна и едногодишна възраст/",
            "6. Обща оценка на слух /Два пъти годишно - на шестмесечна и едногодишна възраст/",
            "7. Клинично изследване за дисплазия на тазобедрените стави с определяне на риска от дисплазия /Два пъти - "
            "при навършване на един и четири месечна възраст/",
        });
    case Band::OneYear:
        // The empty first text becomes a blank line at the top of the memo.
        return lines({
            "",
            "1. Измерване на ръст, тегло, обиколка на гърди /- на всеки три месеца/",
            "2. Оценка на психическо развитие /- на всеки три месеца/",
        });
    case Band::Preschool:
        return lines({
            "1. Анамнеза и статус /Два пъти годишно - на всеки шест месеца/",
            "2. Измерване на ръст, тегло, обиколка на гърди /Два пъти годишно - на всеки шест месеца/",
            "3. Оценка на психическо развитие /Един път годишно/",
            "4. Изследване на физическо развитие /Един път годишно/",
            "5. Изследване на зрителната острота /Един път на пет години/",
        });
    case Band::School:
        return lines({
            "1. Измерване на ръст, тегло, гръдна обиколка /Един път годишно/",
            "2. Измерване на артериално налягане /Един път годишно/",
            "3. Оценка на физическо развитие /Един път годишно/",
            "4. Изследване за зрителна острота и цветоусещане /Един път годишно/",
            "5. Отклонения в развитието на опорно-двигателната система /Един път годишно/",
        });
    // The common list has six lines; a woman gets the seventh from the age of 30, so at 29 she
    // still has six.
    case Band::Adults: {
        QStringList out = lines({
            "1. Изчисляване на индекс на телесна маса /Един път годишно/",
            "2. Оценка на психичен статус /Един път годишно/",
            "3. Изследване острота на зрение /Един път годишно/",
            "4. Измерване на артериално налягане /Един път годишно/",
            "5. Електрокардиограма /Един път годишно/",
            "6. Изследване на урина с тест-ленти в кабинет за:- Протеин, Глюкоза, Кетонни тела, "
            "Уробилиноген/билирубин, pH, определяне на кръвна захар в лаборатория при наличие на рискови фактори "
            "/Един път годишно/",
        });
        // The first letter of this line is a Latin "M", as the standard writes it.
        if (!male && age >= 30) out << QString::fromUtf8("7. Mануално изследване на млечни жлези /Един път годишно/");
        return out;
    }
    }
    return {};
}

std::optional<ExaminationsFrom> examinationsFrom(Band band, const QDate& born, const QDate& today)
{
    switch (band) {
    case Band::Infants: return std::nullopt;
    case Band::OneYear: return ExaminationsFrom{birthday(born, 1), false};
    case Band::Preschool: return ExaminationsFrom{birthday(born, 2), false};
    case Band::School: return ExaminationsFrom{birthday(born, 7), false};
    case Band::Adults: return ExaminationsFrom{QDate(today.year(), 1, 1), true};
    }
    return std::nullopt;
}

// For the younger bands the warning is never raised, however few examinations there are.
bool usesThisYearWarning(Band band) { return band == Band::School || band == Band::Adults; }

// The tests due at this age, in the order they are listed. The frequency is display text; the
// search is limited by the from-date alone. A man of 48 born in 1977 gets 19 and 21 from
// 01.01.2017 and 01 from 01.01.2023.
std::vector<TestRequirement> tests(Band band, int age, bool male, const QDate& born)
{
    const QString every5 = QStringLiteral("Веднъж на 5 години"), every2 = QStringLiteral("Веднъж на 2 години");
    const QString g01 = QStringLiteral("01"), g10 = QStringLiteral("10");
    std::vector<TestRequirement> out;
    switch (band) {
    case Band::Infants:
        // Codes are strings because the leading zero is part of the value compared in the
        // database.
        out.push_back({g01, QStringLiteral("01"), QStringLiteral("2"), born});
        out.push_back({g01, QStringLiteral("09"), QStringLiteral("2"), born});
        break;
    case Band::Preschool: {
        const QString once = QStringLiteral("Един път на тригодишна възраст");
        out.push_back({g01, QStringLiteral("01"), once, birthday(born, 2)});
        out.push_back({g01, QStringLiteral("03"), once, birthday(born, 2)});
        break;
    }
    case Band::Adults:
        // The period opens on 1 January, not on the birthday. For someone born 20.11.1990 it
        // starts on 01.01.2020, so a test assigned in March 2020 already counts when the
        // requirement appears at 30. The three age ranges for test 01 do not overlap, so it is
        // listed at most once.
        if (age >= 30 && age <= 44) out.push_back({g01, QStringLiteral("01"), every5, turning(born, 30)});
        if (male && age >= 40) {
            out.push_back({g01, QStringLiteral("19"), every5, turning(born, 40)});
            out.push_back({g01, QStringLiteral("21"), every5, turning(born, 40)});
        }
        if (age >= 46 && age <= 64) out.push_back({g01, QStringLiteral("01"), every5, turning(born, 46)});
        // Women reach tests 19 and 21 ten years later than men, and their period starts later to
        // match.
        if (!male && age >= 50) {
            out.push_back({g01, QStringLiteral("19"), every5, turning(born, 50)});
            out.push_back({g01, QStringLiteral("21"), every5, turning(born, 50)});
        }
        if (male && age >= 50) out.push_back({g10, QStringLiteral("10"), every2, turning(born, 50)});
        // This is the one requirement for women that ends: it is still listed at 69 and gone at
        // 70.
        if (!male && age >= 50 && age <= 69) out.push_back({g10, QStringLiteral("03"), every2, turning(born, 50)});
        if (age >= 65) out.push_back({g01, QStringLiteral("01"), QStringLiteral("Ежегодно"), turning(born, 65)});
        break;
    // Nothing is asked in these bands, so the three test lists stay empty. The cases are written
    // out to keep the switch complete.
    case Band::OneYear:
    case Band::School: break;
    }
    return out;
}

// The list goes by band, not by exact age: a child of 2 also gets the lines for 6 and 7 years. The
// text is for display, the code is what readCheck looks up, so a wording can change without
// affecting the search.
std::vector<Immunisation> immunisations(Band band)
{
    // The texts mix two alphabets as the standard writes them: the dose numbers "ІІ", "ІІІ" and the first letter
    // of "ІV" are the Cyrillic І (U+0406); "I", "II", "III", "IV" and the "V" of "ІV" are Latin.
    const QString pdt = QStringLiteral("Имунизация против полиомиелит, дифтерия, тетанус, коклюш, хемофилус инфлуенце тип В ");
    const QString pneumo = QStringLiteral("Имунизация против пневмококови инфекции ");
    // Shared by OneYear and Preschool, so a fourth dose with no record is still listed as missing
    // after the second birthday.
    const Immunisation fourthDose{
        QStringLiteral("Реимунизация против полиомиелит, дифтерия, тетанус, коклюш, хемофилус инфлуенце тип В "
                       "(\u0406V прием - на 16-месечна възраст, не по-рано от една година след III прием)"),
        QStringLiteral("30")};
    switch (band) {
    case Band::Infants:
        return {
            {QStringLiteral("Имунизация против хепатит тип В (\u0406\u0406 прием - на 1-месечна възраст на детето) "),
             QStringLiteral("43")},
            {pdt + QStringLiteral("(I прием - на 2-месечна възраст на детето) "), QStringLiteral("27")},
            {pneumo + QStringLiteral("(I прием - на 2-месечна възраст на детето) "), QStringLiteral("48")},
            {pdt + QStringLiteral("(II прием - на 3-месечна възраст на детето) "), QStringLiteral("28")},
            {pneumo + QStringLiteral("(II прием - на 3-месечна възраст на детето) "), QStringLiteral("49")},
            {pdt + QStringLiteral("(III прием - на 4-месечна възраст на детето) "), QStringLiteral("29")},
            {pneumo + QStringLiteral("(III прием - на 4-месечна възраст на детето) "), QStringLiteral("50")},
            {QStringLiteral("Имунизация против хепатит тип В (\u0406\u0406\u0406 прием - на 6-месечна възраст на детето)"),
             QStringLiteral("44")},
            {QStringLiteral("Проверка за белег след БЦЖ имунизацията. На децата без белег се прави проба Манту (5 МЕ "
                            "ППД) и отрицателните се имунизират (БЦЖ - от 7-месечна възраст на детето)"),
             QStringLiteral("06")},
        };
    case Band::OneYear:
        return {
            {QStringLiteral("Реимунизация против пневмококи, не по-рано от 6 месеца след III-тия прием (IV прием)"),
             QStringLiteral("51")},
            {QStringLiteral("Имунизация против морбили, паротит и рубеола - на 13-месечна възраст "), QStringLiteral("45")},
            fourthDose,
        };
    case Band::Preschool:
        return {
            {QStringLiteral("Реимунизация против дифтерия, тетанус, коклюш и полиомиелит с комбинирана ваксина - на "
                            "6-годишна възраст "),
             QStringLiteral("25")},
            {QStringLiteral("Реимунизация против туберкулоза (след отрицателна проба Манту) - на 7-годишна възраст"),
             QStringLiteral("09")},
            fourthDose,
        };
    case Band::School:
        return {
            {QStringLiteral("Реимунизация против туберкулоза - БЦЖ (след отрицателна проба Манту) - на 11-годишна "
                            "възраст"),
             QStringLiteral("12")},
            {QStringLiteral("Реимунизация против морбили, паротит и рубеола - на 12-годишна възраст"), QStringLiteral("46")},
            {QStringLiteral("Реимунизация против тетанус и дифтерия - на 12-годишна възраст "), QStringLiteral("33")},
            {QStringLiteral("Реимунизация против тетанус и дифтерия - на 17-годишна възраст"), QStringLiteral("34")},
            {QStringLiteral("Реимунизация против туберкулоза - БЦЖ (след отрицателна проба Манту) - на 17-годишна "
                            "възраст"),
             QStringLiteral("15")},
        };
    // With no entries, the loops over immunisations in readCheck do nothing and the lists stay
    // empty.
    case Band::Adults: return {};
    }
    return {};
}

namespace {

// An absent map key gives an invalid QVariant and an SQL NULL a null one; both mean that there is
// no value.
bool present(const QVariant& v) { return v.isValid() && !v.isNull(); }

// The query must stand on a row and must have selected both columns.
QStringList sheetChildren(const db::Query& q)
{
    return {QStringLiteral("на дата ") + text::shortDate(q.field(QStringLiteral("OBSERV_DATA")).toDate()),
            QStringLiteral("с амб. лист N: ") + q.field(QStringLiteral("AMBULATLIST_NUM")).toString()};
}

}  // namespace

// Reads in a fixed order: diagnosis code, patient, band, examinations, tests, immunisations. Each
// early return hands back what has been filled so far, and every return commits first, so a new
// exit must do the same.
CheckView readCheck(db::Database& db, int patientId, int leadMkb, const QDate& today)
{
    CheckView v;
    db::Transaction t(db, db::TransactionParams::report());
    db::TransactionGuard guard(t);
    const QVariant code = db::scalar(t, QStringLiteral("SELECT MKB_CODE FROM MKB_CODE WHERE MKB_ID = ?"), {leadMkb});
    if (!present(code)) {
        v.stop = CheckView::Stop::NoCode;
        guard.commit();
        return v;
    }
    const QVariantMap person =
        db::firstRow(t, QStringLiteral("SELECT BORN_DATE, SEX FROM PATIENT WHERE PATIENT_ID = ?"), {patientId});
    const QVariant bornValue = person.value(QStringLiteral("BORN_DATE")), sexValue = person.value(QStringLiteral("SEX"));
    if (!present(bornValue) || !present(sexValue)) {
        // With both values missing the birth date is the one reported; the sex comes up once the
        // date has been entered.
        v.stop = !present(bornValue) ? CheckView::Stop::NoBirthDate : CheckView::Stop::NoSex;
        guard.commit();
        return v;
    }
    const QDate born = bornValue.toDate();
    const int age = dispprogramme::ageByDays(born, today);
    // Trimmed because isMale compares whole strings: a padded "М " would otherwise count as not
    // male.
    const bool male = isMale(sexValue.toString().trimmed());
    // Set before the band is looked for, so the window can show birth date and age even when the
    // code does not suit them.
    v.birthDate = text::shortDate(born);
    v.age = QString::number(age) + QStringLiteral(" г.");

    const QString leadCode = code.toString();
    const std::optional<Band> band = bandOf(leadCode, age);
    // Not a stop: v.stop is left alone and the caller shows the memo, which has the mismatch line
    // or, for a code outside the table, nothing. From here on band has a value.
    if (!band) {
        const QString mismatch = mismatchLine(leadCode, age);
        if (!mismatch.isEmpty()) v.memo << mismatch;
        guard.commit();
        return v;
    }
    v.perYear = examinationsPerYear(*band);
    v.memo = activities(*band, age, male);

    // Earlier examinations under the same diagnosis. "+ 0" keeps the engine on the patient's own index: the date
    // and diagnosis indexes would have it read every sheet of the practice in the range or with the diagnosis.
    {
        db::Query q(db, t);
        const std::optional<ExaminationsFrom> from = examinationsFrom(*band, born, today);
        // The number of parameters must follow the number of question marks: two without a date
        // limit, three with one.
        if (!from) {
            q.setSql(QStringLiteral("SELECT AMBULATLIST_NUM, OBSERV_DATA FROM AMBULATLIST WHERE PATIENT_ID = ? AND "
                                    "LEAD_MKB + 0 = ?"));
            q.setParams({patientId, leadMkb});
        } else {
            // The two statements differ only in ">=" and ">". The operator cannot be a parameter,
            // so the flag picks the text.
            q.setSql(from->inclusive ? QStringLiteral("SELECT AMBULATLIST_NUM, OBSERV_DATA FROM AMBULATLIST WHERE "
                                                      "PATIENT_ID = ? AND LEAD_MKB + 0 = ? AND OBSERV_DATA + 0 >= ?")
                                     : QStringLiteral("SELECT AMBULATLIST_NUM, OBSERV_DATA FROM AMBULATLIST WHERE "
                                                      "PATIENT_ID = ? AND LEAD_MKB + 0 = ? AND OBSERV_DATA + 0 > ?"));
            q.setParams({patientId, leadMkb, from->day});
        }
        // Starts as true where the warning applies and is cleared by the first suitable row below;
        // with no rows at all it therefore stays raised.
        v.noExaminationThisYear = usesThisYearWarning(*band);
        q.open();
        for (; !q.eof(); q.next()) {
            const QVariant num = q.field(QStringLiteral("AMBULATLIST_NUM")), date = q.field(QStringLiteral("OBSERV_DATA"));
            // A sheet lacking its number or its date is left out of the list, but for an adult it
            // can still clear the warning as long as it has a date.
            const bool listed = present(num) && present(date);
            if (listed)
                v.examinations << QStringLiteral("Дата на прегледа: ") + text::shortDate(date.toDate()) +
                                      QStringLiteral("  Номер на амб. лист ") + num.toString();
            // The children of 7 to 17 count a listed examination only; adults any row of this year.
            const bool counts = *band == Band::Adults || listed;
            // The year is compared even for adults, whose query has no upper limit: a sheet dated
            // next year is listed but does not clear this year's warning.
            if (counts && present(date) && date.toDate().year() == today.year()) v.noExaminationThisYear = false;
        }
    }

    // Each requirement is first translated from group and code into the database's own ids, then
    // looked for in the referrals. Only entries switched on in both code tables are taken.
    for (const TestRequirement& r : tests(*band, age, male, born)) {
        const QVariantMap found = db::firstRow(
            t,
            QStringLiteral("SELECT S.SUB_ID, S.OBS_NAME, P.OBSERV_ID FROM CODEOBSERVPACKET P JOIN SUB_OBS_CODE S ON "
                           "P.OBSERV_ID = S.OBS_ID WHERE P.OBSERV_CODE = ? AND S.OBS_SUB_CODE = ? AND P.ENABLED_YN = ? "
                           "AND S.ENABLED_YN = ?"),
            {r.group, r.code, QStringLiteral("Д"), QStringLiteral("Д")});
        // A test the code tables do not offer is passed over entirely: it appears neither in the
        // standard nor as done or missing.
        if (!present(found.value(QStringLiteral("SUB_ID"))) || !present(found.value(QStringLiteral("OBS_NAME"))) ||
            !present(found.value(QStringLiteral("OBSERV_ID"))))
            continue;
        const QString name = found.value(QStringLiteral("OBS_NAME")).toString();
        v.testsStandard << name + QStringLiteral("  -   ") + r.frequency;
        QString pairs;
        // A referral has six numbered pairs of columns and the test may be in any of them. The
        // loop gives "(M.OBSERV_ID1 = :OID AND M.OBS_SUB_CODE1 = :CODE) OR (M.OBSERV_ID2 = ..." up
        // to 6. Id and code are compared within the same pair, so an id from one slot cannot match
        // a code from another.
        for (int i = 1; i <= 6; ++i)
            pairs += QStringLiteral("%1(M.OBSERV_ID%2 = :OID AND M.OBS_SUB_CODE%2 = :CODE)")
                         .arg(i == 1 ? QString() : QStringLiteral(" OR "))
                         .arg(i);
        db::Query q(db, t);
        // The brackets around %1 are essential. AND binds tighter than OR, so without them the
        // pairs after the first would match referrals of any patient and any date.
        q.setSql(QStringLiteral("SELECT A.AMBULATLIST_NUM, A.OBSERV_DATA, A.KONSULT_OBS, A.DISP_OBS, A.PROFILAKT_OBS "
                                "FROM AMBULATLIST A JOIN MEDNAPRAVL M ON M.AMBLIST_ID = A.AMBULLIST_ID WHERE "
                                "M.PATIENT_ID = :PID AND A.OBSERV_DATA >= :FROMDATE AND (%1)")
                     .arg(pairs));
        // Named parameters, because :OID and :CODE occur six times each in the statement but are
        // bound once.
        q.bind(QStringLiteral("PID"), patientId);
        q.bind(QStringLiteral("FROMDATE"), r.from);
        q.bind(QStringLiteral("OID"), found.value(QStringLiteral("OBSERV_ID")));
        q.bind(QStringLiteral("CODE"), r.code);
        q.open();
        // Judged by the first row alone, without moving on, so the loop below still starts with
        // that row.
        const bool assigned = !q.eof() && present(q.field(QStringLiteral("AMBULATLIST_NUM"))) &&
                              present(q.field(QStringLiteral("OBSERV_DATA")));
        if (!assigned) {
            v.testsMissing << name + QStringLiteral(" - не е извършено!");
            continue;
        }
        // The join returns a row per referral, so a sheet with two matching referrals gives two
        // nodes.
        for (; !q.eof(); q.next()) {
            QStringList children = sheetChildren(q);
            // The three marks are independent: a sheet may get several of these lines or none. A
            // null mark reads as 0 and adds nothing.
            if (q.field(QStringLiteral("DISP_OBS")).toInt() == 1) children << QStringLiteral("вид на прегледа - диспансерен");
            if (q.field(QStringLiteral("KONSULT_OBS")).toInt() == 1)
                children << QStringLiteral("вид на прегледа - консултативен");
            if (q.field(QStringLiteral("PROFILAKT_OBS")).toInt() == 1)
                children << QStringLiteral("вид на прегледа - профилактичен");
            v.testsDone.push_back({name + QStringLiteral(" - извършено ..."), children});
        }
    }

    const std::vector<Immunisation> immun = immunisations(*band);
    // Unlike the tests, the standard is listed in full before any lookup, so a line stays even
    // when its code is not in the table.
    for (const Immunisation& i : immun) v.immunStandard << i.text;
    // No from-date is applied here: a dose recorded at any earlier age counts as done.
    for (const Immunisation& i : immun) {
        const QVariantMap found = db::firstRow(
            t, QStringLiteral("SELECT IMMUNPROG_ID, IMMUNPROG_NAME FROM CODEIMMUNIZATIONS WHERE IMMUNPROG_CODE = ? AND "
                              "ENABLED_YN = ?"),
            {i.code, QStringLiteral("Д")});
        const QVariant id = found.value(QStringLiteral("IMMUNPROG_ID"));
        // A code that is unknown or switched off stays in the standard list but is reported
        // neither as done nor as missing.
        if (!present(id)) continue;
        // The done and missing lists show the database's name for the immunisation, not the longer
        // wording of the standard.
        const QString name = found.value(QStringLiteral("IMMUNPROG_NAME")).toString();
        // The Mantoux slot (IMMUNTYPE_ID2) holds no immunisation and is not searched.
        const QVariantMap first = db::firstRow(
            t, QStringLiteral("SELECT OBSERV_DATA, AMBULATLIST_NUM FROM AMBULATLIST WHERE PATIENT_ID = ? AND "
                              "(IMMUNTYPE_ID = ? OR IMMUNTYPE_ID1 = ? OR IMMUNTYPE_ID3 = ?)"),
            {patientId, id, id, id});
        const QVariant date = first.value(QStringLiteral("OBSERV_DATA")), num = first.value(QStringLiteral("AMBULATLIST_NUM"));
        // One sheet is enough, so an immunisation has at most one done node. If that sheet lacks
        // its date or number, the immunisation goes to the missing list.
        if (present(date) && present(num))
            // The last letter of "извършенa" is a Latin "a", as the standard writes it.
            v.immunDone.push_back({name + QStringLiteral(" - извършен") + QLatin1String("a ..."),
                                   {QStringLiteral("на дата ") + text::shortDate(date.toDate()),
                                    QStringLiteral("с амб. лист N: ") + num.toString()}});
        else
            v.immunMissing << name + QStringLiteral(" - не е извършена");
    }
    guard.commit();
    return v;
}

}  // namespace quorvel::profstandard
