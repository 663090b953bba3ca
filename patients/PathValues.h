#pragma once
// A patient's measurements and laboratory values (PATHVALUES), without a window: the 45 values with their captions
// and messages, the decimal filter of the inputs, the latest stored value of each, the save of one examination
// date and the history that a chart draws.
//
// All values of one patient and one date live in one row. The save is one unit of work: the texts are converted
// first (a text that is no number is left out and named in the outcome), then the date's row is written once,
// every value bound as a number, and a failure leaves nothing half-written. The key (PATIENT_ID, OBSERV_DATA) keeps
// two workstations from making two rows of one date; on an older database that already has two such rows the
// save updates the newer one.

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

namespace quorvel {

namespace db {
class Database;
}  // namespace db

struct PathValueDef {
    const char* column;
    const char* caption;     // beside the latest-value label
    const char* unit;        // beside the input; empty: none
    const char* input;       // the input's name
    const char* latest;      // the latest-value label's name
    const char* message;     // when the text is no number
    const char* chartButton; // the chart button's name; empty for the blood-pressure pair (one button for both)
    const char* chartTitle;
    bool laboratory;         // in the laboratory group (else anthropometric and blood pressure)
};

class PathValues {
public:
    static constexpr int Count = 45;
    static constexpr int Height = 0;     // HEIGHT
    static constexpr int Diastolic = 43; // RR_DOWN
    static constexpr int Systolic = 44;  // RR_UP

    // The 45 values in the order the save takes them.
    static const std::vector<PathValueDef>& values();
    static int indexOf(const QString& column);

    // The input filter, applied at every change of an input's text: the last character goes when it is neither a
    // digit nor a separator, and the first separator of the other kind becomes the locale's. Characters inside the
    // text are left to the save.
    static QString filterDecimal(const QString& text, const QLocale& locale);
    // The text as a number with the locale's separator; nothing when it is no number (letters, two separators, a
    // group separator).
    static std::optional<double> parse(const QString& text, const QLocale& locale);
    // A stored value as the window shows it: general format, up to 15 significant digits, the locale's separator.
    // The columns hold 32-bit numbers, so the value is first taken back to the shortest decimal that the column
    // stores for it (36.6, not 36.5999984741211).
    static QString format(double stored, const QLocale& locale);

    explicit PathValues(db::Database& db) : db_(db) {}

    // The latest stored value of each of the 45 values (the newest row by date that holds it), read in one
    // read-only transaction. The blood-pressure pair comes only from the newest row with a diastolic value, and
    // only when that row also has the systolic one; otherwise both are unset.
    struct Latest {
        std::optional<double> value[Count];
    };
    Latest latest(int patientId);

    struct SaveOutcome {
        bool wrote = false;          // a statement ran and was committed
        bool createdRow = false;     // the row of that date did not exist and this save made it
        std::vector<int> rejected;   // values whose text is no number, in the table's order (not stored)
        QString heightText;          // the saved height in general format; empty when none was saved
        QString failure;             // the database refused the save; nothing was stored
    };
    // Stores every non-empty text (texts[i] belongs to values()[i]) into the patient's row of that date.
    SaveOutcome save(int patientId, const QDate& date, const QStringList& texts, const QLocale& locale);

    struct Point {
        QDate date;
        double value = 0;   // the single value, or the diastolic one
        double second = 0;  // the systolic one of the blood-pressure history
    };
    // The patient's stored values of the column, oldest first; rows without the value or the date add nothing.
    std::vector<Point> history(int patientId, const QString& column);
    // The blood-pressure history: only rows with the date and both values.
    std::vector<Point> pressureHistory(int patientId);

private:
    db::Database& db_;
};

}  // namespace quorvel
