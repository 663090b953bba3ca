#pragma once
// The prophylaxis standard, without a window: the fixed table of the five bands (chosen by the prophylactic lead
// code and the age in whole years), their activities, test requirements and immunisations, and the check that
// reads what the database already records for the patient (one read-only transaction, every value bound; nothing
// is written).

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace quorvel {

namespace db {
class Database;
}  // namespace db

namespace profstandard {

enum class Band { Infants, OneYear, Preschool, School, Adults };

// The requirement of a test at a given age and sex, with the day from which a referral counts.
struct TestRequirement {
    QString group;      // CODEOBSERVPACKET.OBSERV_CODE
    QString code;       // SUB_OBS_CODE.OBS_SUB_CODE
    QString frequency;  // shown after the test's name
    QDate from;
};

struct Immunisation {
    QString text;  // the standard's own text
    QString code;  // CODEIMMUNIZATIONS.IMMUNPROG_CODE
};

// The sex as the standard counts it: male for a Cyrillic or Latin "М"/"м", female otherwise.
bool isMale(const QString& sex);
// The Nth birthday; 29 February stands for 1 March in a common year.
QDate birthday(const QDate& born, int years);

// The band of a code at an age; nothing for a code of no band ("Z00") or an age outside the code's band.
std::optional<Band> bandOf(const QString& code, int age);
// The mismatch line of a code used outside its ages (the age appended); empty when the code fits or has no band.
QString mismatchLine(const QString& code, int age);

QString examinationsPerYear(Band band);
QStringList activities(Band band, int age, bool male);
// The day after which (infants: any day; adults: from which) earlier examinations are listed.
struct ExaminationsFrom {
    QDate day;
    bool inclusive = false;  // adults: on or after; the children: later than
};
std::optional<ExaminationsFrom> examinationsFrom(Band band, const QDate& born, const QDate& today);
// Whether the band shows "През текущата година няма извършен профилактичен преглед !" until an examination of
// this year is found.
bool usesThisYearWarning(Band band);
std::vector<TestRequirement> tests(Band band, int age, bool male, const QDate& born);
std::vector<Immunisation> immunisations(Band band);

// A done test or immunisation as the trees show it.
struct DoneNode {
    QString text;
    QStringList children;
};

// What the check window shows.
struct CheckView {
    enum class Stop { None, NoCode, NoBirthDate, NoSex };
    Stop stop = Stop::None;
    QString birthDate;                  // Label13
    QString age;                        // Label2, "4 г."
    QString perYear;                    // Label12; empty: the design text stays
    QStringList memo;                   // Memo1
    bool noExaminationThisYear = false; // Label14 shown
    QStringList examinations;           // ListBox2
    QStringList testsStandard, testsMissing;  // ListBox1, ListBox3
    std::vector<DoneNode> testsDone;          // TreeView1
    QStringList immunStandard, immunMissing;  // ListBox4, ListBox5
    std::vector<DoneNode> immunDone;          // TreeView2
};

inline const QString kNoBirthDate = QStringLiteral("Не е попълнена датата на раждане в личните данни на пациента!");
inline const QString kNoSex = QStringLiteral("Не е попълнен пола на пациента в личните данни на пациента!");

// The check of a patient whose sheet has this lead diagnosis, on the day today.
CheckView readCheck(db::Database& db, int patientId, int leadMkb, const QDate& today);

}  // namespace profstandard
}  // namespace quorvel
