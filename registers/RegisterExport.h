#pragma once
// What every register export to the fund's workbooks shares: the findings board's first and last lines, the
// red "export running" label, the check that no other workbook export is being written (and the token that
// holds that for the whole run), the doctor heading, the output name built from the doctor record, the fund's
// template replayed into the workbook, cells written as text by "A1" address, and the test-code list of an
// examination's lab referrals. Each export keeps its own rows, checks and lines; this class keeps the frame.
//
// A run, in the usual order:
//   RegisterExportFrame frame(TBordMessage::shared(), ExportLabel, [dm] { return dm->ExcelRun(); });
//   if (!frame.start()) return;                        // board: start line only; another export is running
//   ... checks -> frame.add(line) ...
//   ExportDoctor doctor = ExportDoctor::read(tra, userId);
//   if (!frame.prepareOutput(doctor, prefix, withSpeciality) || !frame.loadTemplate(name)) { message; finish }
//   ... frame.sheet(0) / frame.sheet(1) filled with putCell ...
//   frame.save() -> frame.outputPath() opened with office::WorkbookWriter::openInDesktop
//   frame.finish();                                    // label hidden, end line
//
// The workbook is written only at save(), under a temporary name renamed over the output, readable by the owner
// only; nothing half-written ever stands under the output name. Destroying the frame without finish() (an error
// thrown mid-run) hides the label, drops the workbook unsaved and gives the token back; the board then lacks its
// end line, which tells the user that the export did not finish.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace quorvel {

class TBordMessage;

namespace db {
class Transaction;
}  // namespace db

namespace office {
class ExportToken;
class WorkbookWriter;
class Worksheet;
}  // namespace office

// The logged-in user's doctor row with its speciality (DOCTORS joined with CODEDOCTORS on SIMP_ID = DOCT_ID).
// Values are as read: a missing one is an invalid QVariant.
struct ExportDoctor {
    bool found = false;
    QVariant doctCode, doctSpecName, firstName, secondName, familiName, regProffNum, unicDocId, zamDocUin;

    // The first row for DOCTORS.USER_ID = userId; found stays false when there is none. Read in the caller's
    // transaction (started when it is not), which stays open: an export reads everything in one snapshot.
    static ExportDoctor read(db::Transaction& tra, int userId);

    // First two characters of DOCT_CODE (empty when none).
    QString specialityPrefix() const;
    // FIRST_NAME, SECOND_NAME and FAMILI_NAME joined by single blanks; null unless all three are present.
    QVariant fullName() const;
    // The heading cells A..F of the row: registration number, UIN, full name, speciality prefix, speciality
    // name, substitute's UIN; each only when its value is present (the template's cell stays otherwise).
    void writeHeading(office::Worksheet& sheet, int row) const;
};

// The letters and digits of a value, nothing else: what of a doctor record may stand in a file name.
QString cleanNamePart(const QVariant& value);

// A value as the fund's workbooks take it, as text: dates (and date-times) "dd.MM.yyyy", whole numbers as
// digits, texts as they are (CHAR padding was trimmed by the data layer). Null for a null value.
QString exportText(const QVariant& value);
// Whether a source value counts as missing: null, invalid or an empty text.
bool isMissing(const QVariant& value);
// Writes the value as a text cell; a missing value leaves the template's cell as it is.
void putCell(office::Worksheet& sheet, const QString& address, const QVariant& value);
void putCell(office::Worksheet& sheet, int row, int column, const QVariant& value);

// The tests of an examination's lab referrals: for each referral in slot order and each of its test slots 1..6,
// the first two characters of the slot group's OBSERV_CODE, ".", and the slot's sub-code, when both are there;
// joined by ";" with none in front. The referrals of a whole export are read at once, in a few statements.
class TestCodeLists {
public:
    // Reads the lab referrals (MEDNAPRAVL.NAP_ID) among the given keys, with their slots' group codes, in the
    // caller's transaction (left open). Null and repeated keys are skipped; keys of no row give no tests.
    void load(db::Transaction& tra, const QVariantList& referralIds);
    // The list for one examination's referrals in slot order (OBS_MED_NAP1_ID .. OBS_MED_NAP6_ID values).
    QString list(const QVariantList& referralIdsInSlotOrder) const;
    // The items of one referral, in slot order.
    QStringList items(int referralId) const { return items_.value(referralId); }

    // One item, empty unless both parts are present.
    static QString item(const QString& observCode, const QString& subCode);

private:
    QHash<int, QStringList> items_;
};

// Reads keys for an "IN (...)" in slices: every key a bound parameter, the statement text only markers. fn gets
// the markers text ("?,?,?") and the slice's keys. Null and repeated keys are dropped.
void forKeySlices(const QVariantList& keys, const std::function<void(const QString& markers, const QVariantList& slice)>& fn,
                  int sliceSize = 200);

// The same for text keys (personal numbers, codes): empty and repeated texts dropped.
void forKeyTexts(const QVariantList& keys, const std::function<void(const QString& markers, const QVariantList& slice)>& fn,
                 int sliceSize = 200);

class RegisterExportFrame {
public:
    // board: the findings board (null: lines are only kept for findings()); runningLabel: the window's red
    // label (may be null); excelRun: answers whether another workbook export is being written and tells the
    // user so (TDataModule1::ExcelRun); empty asks office::exportRunning quietly.
    RegisterExportFrame(TBordMessage* board, QWidget* runningLabel, std::function<bool()> excelRun = {});
    ~RegisterExportFrame();
    RegisterExportFrame(const RegisterExportFrame&) = delete;
    RegisterExportFrame& operator=(const RegisterExportFrame&) = delete;

    // begin(), then refuse when another export runs (false: the board holds the start line only), then take
    // the token and show the label.
    bool start();
    // The pieces of start(), for an export whose order differs.
    void begin();                 // board shown, emptied, "Начало на експорта!"
    bool anotherExportRunning();  // through excelRun
    void takeToken();             // held until the frame goes
    void showRunning();           // the red label shown and painted at once

    // One finding on the board.
    void add(const QString& line);
    void add(const QStringList& lines);
    // Every line this run put on the board, the start line included.
    const QStringList& lines() const { return lines_; }

    // The output file: the user-data folder, the prefix, the registration number, "_", the UIN and, when asked,
    // "_" and the speciality prefix, then ".xlsx"; each part from the doctor record kept to letters and digits.
    // False, with a message in error(), when the doctor row is missing or a part is left empty.
    bool prepareOutput(const ExportDoctor& doctor, const QString& prefix, bool withSpeciality);
    const QString& outputPath() const { return outputPath_; }

    // Replays data/templates/<name>.json into a fresh workbook. False, with a message in error(), when the
    // description is missing or damaged; nothing is then written.
    bool loadTemplate(const QString& name);
    // Sheets of the loaded workbook, from 0.
    office::Worksheet& sheet(int index);
    office::WorkbookWriter& book();

    // Writes the workbook to outputPath() (temporary name, owner-only, renamed over an older file). False, with
    // a message in error(); nothing half-written is then left.
    bool save();

    // Label hidden, "Край на експорта!" added.
    void finish();
    bool finished() const { return finished_; }

    const QString& error() const { return error_; }

private:
    TBordMessage* board_;
    QWidget* label_;
    std::function<bool()> excelRun_;
    std::unique_ptr<office::ExportToken> token_;
    std::unique_ptr<office::WorkbookWriter> book_;
    QStringList lines_;
    QString outputPath_;
    QString error_;
    bool finished_ = false;
};

}  // namespace quorvel
