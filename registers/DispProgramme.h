#pragma once
// The dispensary programme as the control window reads it, without a window: the programme lines of
// DispSIMP_Childe.txt and DispSIMP_Old.txt (tab-separated, eight fields), the limits of DispControl.txt, the
// dispensary year and the period from which a required activity counts, and the filling of the control window
// from the database (one read-only transaction, every value bound; nothing is written).

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace quorvel {

namespace db {
class Database;
}  // namespace db

namespace dispprogramme {

inline const QString kChildrenFile = QStringLiteral("DispSIMP_Childe.txt");
inline const QString kAdultsFile = QStringLiteral("DispSIMP_Old.txt");
inline const QString kLimitsFile = QStringLiteral("DispControl.txt");

// One required item: the code before the first "/", the frequency after it (further "/" dropped).
struct Item {
    QString code;
    QString frequency;
};

struct ProgrammeLine {
    QString diagnosis;   // "I10" or "I10;E11" for a sheet with a second lead diagnosis
    QString speciality;  // two digits, leading zero kept
    QString length;      // months; "-1" for life or until recovery
    QString perYear;
    QString activities;
    std::vector<Item> tests, consultations, highSpecialised;
};

// The first count fields of a tab-separated line; missing ones are empty, further ones dropped.
QStringList fields(const QString& line, int count);
// The items of a field separated by ";"; the last one needs no ";", an empty field has none.
std::vector<Item> items(const QString& field);
ProgrammeLine parseLine(const QString& line);
// A test code "package.test": the package before the first ".", the test after it without further full stops.
std::pair<QString, QString> splitTestCode(const QString& code);
// The diagnosis text a programme line names: the lead code, and ";" with the second one when there is one.
QString diagnosisText(const QString& leadCode, const QString& secondCode);
// The logged-in doctor's speciality as programme lines write it: two digits.
QString specialityText(int specialityCode);

// The whole years of the programmes' age rule: days lived divided by 365 (a leap day lived brings it a day early).
int ageByDays(const QDate& born, const QDate& today);

// The dispensary year: this year when the current month is later than the entry's begin month, else the last.
int dispensaryYear(const QDate& begin, const QDate& today);
// The frequency as a number of times a year; nothing when it is not a positive number.
std::optional<double> frequencyValue(const QString& frequency);
// Tests and consultations: 1 January of the year from which records count. A frequency below 1 reaches back
// trunc(1/frequency) - 1 years; one that is not a positive number counts the dispensary year only.
QDate yearlyStart(const QString& frequency, int year);
// Highly specialised activities: the entry's begin day in the dispensary year (the year before when the
// frequency is below 1); 29 February stands for 1 March in a common year.
QDate highSpecialisedStart(const QString& frequency, int year, const QDate& begin);

// The most dispensary examinations DispControl.txt allows for the code: field 3 of the first line whose field 1
// is the code. Nothing without such a line or when field 3 is not a whole number.
std::optional<int> limitFor(const QStringList& lines, const QString& code);
// Whether the activities window warns: the grid's rows and the examination being recorded pass the limit.
bool overLimit(const std::optional<QStringList>& limitLines, const QString& code, int gridRows);

// The two programme files; either missing leaves the control window empty.
struct Programmes {
    std::optional<QStringList> children, adults;
    // Both files from the program folder.
    static Programmes load();
};

// A done activity as the trees show it: the top node and its children.
struct DoneNode {
    QString text;
    QStringList children;
};

// What the control window shows after one filling.
struct ControlView {
    QString beginDate;        // Label17
    QString perYear;          // Label12
    QString length;           // Label14
    QStringList memo;         // Memo1
    QStringList examinations; // ListBox2
    QString examinationsFrom; // Label19
    QStringList testsStandard, testsMissing;  // ListBox1, ListBox3
    std::vector<DoneNode> testsDone;          // TreeView1
    QString testsFrom;                        // Label22
    QStringList consultStandard, consultMissing;  // ListBox4, ListBox6
    std::vector<DoneNode> consultDone;            // TreeView2
    QString consultFrom;                          // Label24
    QStringList highStandard, highMissing;        // ListBox7, ListBox9
    std::vector<DoneNode> highDone;               // TreeView3
    QString highFrom;                             // Label26
};

inline const QString kNotRegistered =
    QStringLiteral("Пациента не е диспансеризиран по това заболяване или диспансеризацията е прекратена!");

// Fills the control window for a patient and a lead diagnosis (secondMkb -1: none) on the day today, for a
// doctor of that speciality.
ControlView readControl(db::Database& db, const Programmes& programmes, int patientId, int leadMkb, int secondMkb,
                        const QDate& today, int specialityCode);

}  // namespace dispprogramme
}  // namespace quorvel
