// The specialist's monthly check and inventory: the board lines of the checks and the rows of the six sections,
// over sheets made to measure.

#include <gtest/gtest.h>

#include "fundreports/SpecialistCheck.h"

namespace quorvel::test {
namespace {

using fundreports::InventoryMonth;
using fundreports::MonthSheet;

// Builds month sheets in memory and pins the exact output of three functions: the check that
// returns fault lines, the routine that turns a visit time into minutes, and the listing that
// spreads sheets over six sections. sheet() yields one valid primary and secondary() derives a
// return visit from it, so a test alters a few fields and an unexpected line or row fails the
// whole-list comparison. Rows are compared as short strings made by listed(). The shared month
// must cover the dates both builders set, 3 and 17 March 2026.
const InventoryMonth kMarch{2026, 3};
// A sheet holds its kind as text, in ambKind or, for a home visit, in homeKind; the home cases
// clear the first when they fill the second.
const QString P = QStringLiteral("първичен"), S = QStringLiteral("вторичен");

// A clean, listable, unpaid non-dispensary primary of patient 1 on 3 March at 09:00, number n; tests change what
// they need.
MonthSheet sheet(int n)
{
    // Sheets built here share patient 1, the date and the time, so two of them are two primaries
    // of one patient at the same moment. A test about other patients or gaps between visits must
    // reset those fields.
    MonthSheet s;
    s.number = n;
    s.patientId = 1;
    s.date = QDate(2026, 3, 3);
    s.time = QTime(9, 0);
    s.oplDoctor = 7;
    s.oplNumber = QStringLiteral("123");
    s.paid = 0;
    s.signedByPatient = 1;
    s.ambKind = P;
    s.dispensary = 0;
    s.vsd = 0;
    s.leadDiagnosis = n;  // a diagnosis of its own: no duplicate primaries unless a test says so
    s.patientFound = true;
    s.patientActive = 1;
    s.egn = QStringLiteral("8001011234");
    s.name = QStringLiteral("Иван");
    s.secondName = QStringLiteral("Петров");
    s.familyName = QStringLiteral("Иванов");
    s.referrerFound = true;
    s.referrerFirstName = QStringLiteral("Мария");
    s.referrerFamilyName = QStringLiteral("Петрова");
    s.referrerRegistration = QStringLiteral("2200000001");
    return s;
}

// Keeps patient 1, 09:00 and the unpaid, non-dispensary state of sheet(n), and moves the visit to
// 17 March, after the default primary of the 3rd. The first visit is only named, by date and
// number: no such primary exists unless the test passes one in as well.
MonthSheet secondary(int n, const QDate& firstVisit, const QVariant& firstNumber)
{
    MonthSheet s = sheet(n);
    s.ambKind = S;
    s.date = QDate(2026, 3, 17);
    s.firstVisitDate = firstVisit;
    s.firstVisitNumber = firstNumber;
    return s;
}

// One sheet, number 5, is altered per row and the whole list is compared, so a row also proves
// that no second line appears. That matters for secondaries: with the first-visit number or date
// missing, only the missing-value line comes, not the wrong-first-visit line too. An empty
// payment, signature or activity field is no fault; only an explicit value is.
TEST(SpecialistCheck, EachFaultGivesItsOneLine)
{
    struct Case {
        const char* what;
        // Gets the sheet by reference and may replace it whole, as the secondary rows do. Those
        // must pass 5 again, because the expected lines quote the sheet number.
        std::function<void(MonthSheet&)> change;
        QString line;  // empty: no line
    };
    const Case cases[] = {
        {"no referring doctor", [](MonthSheet& s) { s.oplDoctor = QVariant(); },
         "Липсва от кой лекар е изпратен пациента в АЛ N: 5"},
        {"no referral number", [](MonthSheet& s) { s.oplNumber = QVariant(); }, "Липсва номер на направление от ОПЛ в АЛ N: 5"},
        {"blank referral number", [](MonthSheet& s) { s.oplNumber = QStringLiteral("  "); },
         "Липсва номер на направление от ОПЛ в АЛ N: 5"},
        {"paid", [](MonthSheet& s) { s.paid = 1; }, "Платен преглед с  АЛ N: 5"},
        {"payment empty", [](MonthSheet& s) { s.paid = QVariant(); }, ""},
        {"not signed", [](MonthSheet& s) { s.signedByPatient = 0; }, "Не подписан от пациента преглед с  АЛ N: 5"},
        {"signature empty", [](MonthSheet& s) { s.signedByPatient = QVariant(); }, ""},
        {"patient struck off", [](MonthSheet& s) { s.patientActive = 0; }, "Отписан пациент с ЕГН : 8001011234"},
        {"patient activity empty", [](MonthSheet& s) { s.patientActive = QVariant(); }, ""},
        {"struck off without a personal number", [](MonthSheet& s) { s.patientActive = 0; s.egn = QVariant(); }, ""},
        {"secondary without first-visit number", [](MonthSheet& s) { s = secondary(5, QDate(2026, 3, 3), QVariant()); },
         "Липсва номер на АЛ от първичен преглед при вторичния преглед - АЛ N: 5"},
        {"secondary naming no such first visit", [](MonthSheet& s) { s = secondary(5, QDate(2026, 3, 3), 99); },
         "Грешно указан първичен преглед в АЛ N: 5"},
        {"secondary without first-visit date", [](MonthSheet& s) { s = secondary(5, QDate(), 4); },
         "Липсва дата на първичния преглед при вторичния преглед АЛ N: 5"},
        {"secondary whose first visit was before the month", [](MonthSheet& s) { s = secondary(5, QDate(2026, 2, 20), 1); }, ""},
        {"home secondary is not checked for its first visit", [](MonthSheet& s) { s = secondary(5, QDate(2026, 3, 3), 99); s.ambKind.clear(); s.homeKind = S; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MonthSheet s = sheet(5);
        c.change(s);
        const QStringList lines = fundreports::specialistCheckFindings({s}, kMarch);
        // An empty expectation has to become an empty list: a list holding one blank string has
        // size 1 and would not equal it.
        EXPECT_EQ(lines, c.line.isEmpty() ? QStringList() : QStringList{c.line});
    }

    // A secondary dated 10 March whose first visit is said to be 12 March: the first visit exists (number 4 on
    // 12 March), and only the date order is wrong.
    MonthSheet first = sheet(4);
    first.date = QDate(2026, 3, 12);
    MonthSheet late = secondary(5, QDate(2026, 3, 12), 4);
    late.date = QDate(2026, 3, 10);
    EXPECT_EQ(fundreports::specialistCheckFindings({first, late}, kMarch),
              QStringList{"Датата на първичния преглед е по-голяма от датата на вторичния преглед в АЛ N: 5"});
}

TEST(SpecialistCheck, LinesFollowTheCheckOrderThenTheSheetNumber)
{
    // Both sheets lack the referring doctor and have one further fault. Lines are grouped by
    // check, so sheet 11's missing doctor comes before sheet 10's payment; finishing one sheet
    // before starting the next would put both lines of 10 first.
    MonthSheet a = sheet(10), b = sheet(11);
    a.paid = 1;
    a.oplDoctor = QVariant();
    b.oplDoctor = QVariant();
    b.signedByPatient = 0;
    EXPECT_EQ(fundreports::specialistCheckFindings({a, b}, kMarch),
              (QStringList{"Липсва от кой лекар е изпратен пациента в АЛ N: 10", "Липсва от кой лекар е изпратен пациента в АЛ N: 11",
                           "Платен преглед с  АЛ N: 10", "Не подписан от пациента преглед с  АЛ N: 11"}));
    // Two primaries of one patient on the same day pass, since their diagnoses differ.
    EXPECT_TRUE(fundreports::specialistCheckFindings({sheet(1), sheet(2)}, kMarch).isEmpty());
}

TEST(SpecialistCheck, DuplicatePrimariesAreFoundWhateverLiesBetweenThem)
{
    // Patient 1 has three primaries; 120 and 131 share a diagnosis, 125 (between them by number) has another.
    MonthSheet a = sheet(120), b = sheet(125), c = sheet(131), other = sheet(122);
    // The pair is matched on patient and diagnosis, so 122 and 125 lying between do not hide it,
    // as comparing only neighbouring sheets would. The line names the later number first: 131,120.
    a.leadDiagnosis = c.leadDiagnosis = 40;
    b.leadDiagnosis = 41;
    other.patientId = 2;  // another patient, same diagnosis: no line
    other.leadDiagnosis = 40;
    EXPECT_EQ(fundreports::specialistCheckFindings({a, other, b, c}, kMarch),
              QStringList{"Два първични прегледа на един и същи пациент - АЛ N: 131,120"});

    // Three of one kind: each one against the one before.
    MonthSheet d = sheet(140);
    // With 120, 131 and 140 alike, the lines pair 131 with 120 and 140 with 131, but not 140 with
    // 120: three equal primaries give two lines.
    d.leadDiagnosis = 40;
    EXPECT_EQ(fundreports::specialistCheckFindings({a, c, d}, kMarch),
              (QStringList{"Два първични прегледа на един и същи пациент - АЛ N: 131,120",
                           "Два първични прегледа на един и същи пациент - АЛ N: 140,131"}));
    // Different diagnoses, or none: no line.
    MonthSheet e = sheet(150), f = sheet(151);
    // Two empty diagnoses do not count as equal, although 150 and 151 belong to the same patient.
    e.leadDiagnosis = QVariant();
    f.leadDiagnosis = QVariant();
    EXPECT_TRUE(fundreports::specialistCheckFindings({sheet(1), sheet(2), e, f}, kMarch).isEmpty());
}

TEST(SpecialistCheck, DurationsComeFromTheNextVisitOfTheDay)
{
    // The gap runs to the next strictly later time and drops spare seconds: 09:00 to 09:14:59
    // gives 14, while 09:14:59 skips its twin and reaches 09:40 after 25 minutes 1 second, giving
    // 25. The last visit has no successor and gets 28, an unknown time gets 21. A time absent from
    // the list still works: 08:00 is 60 minutes before 09:00.
    const std::vector<QTime> day{QTime(9, 0), QTime(9, 14, 59), QTime(9, 14, 59), QTime(9, 40)};
    struct Case {
        QTime time;
        const char* minutes;
    } cases[] = {{QTime(9, 0), "14"}, {QTime(9, 14, 59), "25"}, {QTime(9, 40), "28"}, {QTime(), "21"}, {QTime(8, 0), "60"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time.toString().toStdString());
        EXPECT_EQ(fundreports::examinationMinutes(c.time, day), QString::fromLatin1(c.minutes));
    }
}

// The list as (section, number, follow-up, duration) for comparison.
QStringList listed(const std::vector<MonthSheet>& sheets)
{
    QStringList out;
    // Section 1, sheet 21, a follow-up of 20 minutes reads "1:21f:20". r.sheet is dereferenced
    // while sheets is still alive, and only text leaves the function.
    for (const auto& r : fundreports::specialistInventoryRows(sheets, kMarch))
        out << QStringLiteral("%1:%2%3:%4").arg(r.section).arg(r.sheet->number.toInt()).arg(r.followUp ? "f" : "").arg(r.duration);
    return out;
}

TEST(SpecialistCheck, SheetsLandInTheirSections)
{
    struct Case {
        const char* what;
        std::function<void(MonthSheet&)> change;
        QStringList rows;
    };
    // A lone sheet has no later visit that day, hence 28, or 21 without a time. A non-dispensary
    // secondary stands by itself only if its first visit precedes the month; otherwise it needs a
    // primary to stand under. An empty payment is read as unpaid, but an empty dispensary flag
    // drops the sheet. The high-tech flag adds a row in section 6 and leaves the ordinary row in
    // place.
    const Case cases[] = {
        {"non-dispensary primary", [](MonthSheet&) {}, {"1:5:28"}},
        {"home primary", [](MonthSheet& s) { s.ambKind.clear(); s.homeKind = P; }, {"1:5:28"}},
        {"paid", [](MonthSheet& s) { s.paid = 1; }, {}},
        {"payment empty is unpaid", [](MonthSheet& s) { s.paid = QVariant(); }, {"1:5:28"}},
        {"no referring doctor", [](MonthSheet& s) { s.referrerFound = false; }, {}},
        {"no patient row", [](MonthSheet& s) { s.patientFound = false; }, {}},
        {"dispensary kind empty", [](MonthSheet& s) { s.dispensary = QVariant(); }, {}},
        {"secondary, first visit before the month", [](MonthSheet& s) { s = secondary(5, QDate(2026, 2, 20), 1); }, {"2:5:28"}},
        {"secondary without time", [](MonthSheet& s) { s = secondary(5, QDate(2026, 2, 20), 1); s.time = QTime(); }, {"2:5:21"}},
        {"secondary, first visit in the month, no primary", [](MonthSheet& s) { s = secondary(5, QDate(2026, 3, 3), 1); }, {}},
        {"dispensary primary", [](MonthSheet& s) { s.dispensary = 1; }, {"3:5:28"}},
        {"dispensary secondary, first visit before", [](MonthSheet& s) { s = secondary(5, QDate(2026, 2, 1), 1); s.dispensary = 1; }, {"5:5:28"}},
        {"high-tech sheet also in its own section", [](MonthSheet& s) { s.vsd = 1; }, {"1:5:28", "6:5:28"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MonthSheet s = sheet(5);
        c.change(s);
        EXPECT_EQ(listed({s}), c.rows);
    }
}

TEST(SpecialistCheck, FollowUpsStandOnceUnderTheirFirstVisit)
{
    // Patient 1: primaries 10 (3 March 09:00) and 12 (5 March); secondaries 20 naming 12 and 21 naming nothing
    // known. Patient 2: primary 11 and secondary 22 naming 11. Patient 3: a secondary 23 with no primary here.
    MonthSheet p10 = sheet(10), p12 = sheet(12), p11 = sheet(11);
    p12.date = QDate(2026, 3, 5);
    p11.patientId = 2;
    p11.time = QTime(9, 30);
    // Sheet 21 names number 99, which no sheet has, and still lands under primary 10 of the same
    // patient, whose date it gives. Sheet 23 finds no primary of patient 3 and gets no row.
    MonthSheet s20 = secondary(20, QDate(2026, 3, 5), 12), s21 = secondary(21, QDate(2026, 3, 3), 99),
               s22 = secondary(22, QDate(2026, 3, 3), 11), s23 = secondary(23, QDate(2026, 3, 3), 5);
    s22.patientId = 2;
    s23.patientId = 3;
    s21.time = QTime();
    // Sheet 10 lasts 30 minutes because the next visit, at 09:30, is patient 2's: gaps run across
    // patients. Follow-ups get 20 whatever their time, even 21, which has none.
    EXPECT_EQ(listed({p10, p11, p12, s20, s21, s22, s23}),
              (QStringList{"1:10:30", "1:21f:20", "1:11:28", "1:22f:20", "1:12:28", "1:20f:20"}));

    // Dispensary follow-ups go under dispensary primaries only.
    MonthSheet d10 = sheet(10), d20 = secondary(20, QDate(2026, 3, 3), 10), n21 = secondary(21, QDate(2026, 3, 3), 10);
    d10.dispensary = d20.dispensary = 1;
    // n21 names number 10 correctly but is not dispensary, so it is kept out of section 3 and has
    // no other section to go to.
    EXPECT_EQ(listed({d10, d20, n21}), (QStringList{"3:10:28", "3:20f:20"}));
}

TEST(SpecialistCheck, DispensarySecondariesOfTheMonthNeedANonDispensaryPrimary)
{
    // Section 4 asks whether the number a dispensary secondary names belongs to one of the month's unpaid
    // non-dispensary primaries, listable or not.
    MonthSheet unlisted = sheet(30);
    unlisted.referrerFound = false;  // not listable, still counts
    unlisted.patientId = 9;
    // Only the number is looked up: sheet 30 belongs to patient 9 and the secondary naming it to
    // patient 8. No sheet has number 31, so the orphan gets no row.
    MonthSheet named = secondary(40, QDate(2026, 3, 3), 30), orphan = secondary(41, QDate(2026, 3, 3), 31);
    named.dispensary = orphan.dispensary = 1;
    named.patientId = orphan.patientId = 8;
    EXPECT_EQ(listed({unlisted, named, orphan}), QStringList{"4:40:28"});

    // Payment alone takes 30 out of the primaries that count, so the secondary loses its row
    // although nothing on it has changed.
    MonthSheet paidPrimary = unlisted;
    paidPrimary.paid = 1;
    EXPECT_TRUE(listed({paidPrimary, named}).isEmpty());
}

}  // namespace
}  // namespace quorvel::test
