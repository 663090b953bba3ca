#pragma once
// The printed ambulatory sheet: the fund's A4 form "АМБУЛАТОРЕН ЛИСТ" as a page model (captions, boxes, lines
// and the data labels over them, in millimetres from the top-left corner of the printable band) and its fill from
// one saved sheet. The window only asks for it, places it by the workstation's offsets and sends it to the
// printer or the preview; tests drive it without a window.
//
// The layout on its own is the overlay for pre-printed paper: only the data labels are on, each showing its
// placeholder ("0 0 0 0 0 0" for six boxes, "x" for a check box). showWholeForm() switches on every caption, line
// and box of the form and frames the check boxes, so that the whole sheet prints on plain paper; fill() then sets
// every data label from the record, empty where the record has nothing.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <array>
#include <memory>
#include <optional>
#include <utility>

#include "platform/report/ReportForm.h"

namespace quorvel {

namespace db {
class Database;
}

// What the fill reads besides the sheet's own row. The database's answers come from DbAmbListLookups (in the
// report's read transaction); tests may answer from a table of their own.
class AmbListLookups {
public:
    virtual ~AmbListLookups() = default;

    struct ReferringDoctor {
        QString regNum, uin, speciality;  // REG_PROFF_NUM, UNIC_PROFF_NUM, CODE_SIMP of OPL
    };
    struct TestCode {
        QString packet;  // CODEOBSERVPACKET.OBSERV_CODE
        QString sub;     // the referral's OBS_SUB_CODEk
    };

    virtual std::optional<ReferringDoctor> referringDoctor(int oplId) = 0;
    virtual QString mkbCode(int mkbId) = 0;               // MKB_CODE.MKB_CODE
    virtual QString immunisationCode(int immunId) = 0;    // CODEIMMUNIZATIONS.IMMUNPROG_CODE
    virtual QString procedureCode(int procedureId) = 0;   // CODEPROCEDURE.PROCEDURE_CODE
    virtual QString highSpecCode(int vsdReferralId) = 0;  // NAP_TO_VSD.OBS_VSDCODE
    // The six tests of a laboratory referral (MEDNAPRAVL), in the order of the referral.
    virtual std::array<TestCode, 6> tests(int referralId) = 0;
};

// The rules that turn stored values into the texts of the form's fields.
namespace AmbListFormat {

// One blank after every character, so that each character falls into its own printed box.
QString boxed(const QString& text);
// A whole number in decimal with "0" in front until it has at least `digits` digits; longer numbers print whole.
// A stored text that is no number keeps its characters and gets the zeros in front. Empty for an empty value.
QString zeroPadded(const QVariant& value, int digits);
// A whole number as text; empty for an empty value.
QString wholeNumber(const QVariant& value);
// "dd", "mm", "yyyy" of a date; three empty texts for no date.
std::array<QString, 3> dateParts(const QVariant& date);
// A diagnosis code in its 3-box and 2-box fields: the characters before the first "." within the first five, and
// up to two characters after it; a code without such a "." fills the first field with its first five characters
// (blanks included) and leaves the second empty.
std::pair<QString, QString> diagnosisParts(const QString& code);
// A highly specialised activity's code around its printed ".": characters 1-2 and 4-5.
std::pair<QString, QString> highSpecParts(const QString& code);
// The kind of disease on the referral: 61, 62 and 63 print as 6, 64 as 8, anything else as stored.
QString referralType(const QVariant& visitType);
// A procedure code padded with blanks on the left to six characters, so that it ends at the right edge.
QString procedureCode(const QString& code);
// "x" when the value is 1, empty otherwise (also when it is empty).
QString check(const QVariant& value);

}  // namespace AmbListFormat

class TAmbListReport : public QObject {
    Q_OBJECT
public:
    explicit TAmbListReport(QObject* owner = nullptr);

    report::ReportForm& form() { return form_; }
    const report::ReportForm& form() const { return form_; }

    // The workstation's offsets of the ambulatory sheet take the place of the layout's own margins.
    void setPage(double leftMm, double topMm);

    // The whole form on plain paper: every fixed caption, line and box switched on, the check boxes framed.
    void showWholeForm();

    // The empty blank of a test print: the whole form as showWholeForm() makes it, and no data at all. The data
    // labels print nothing, neither values nor the layout's placeholders.
    void showBlank();
    // A copy of the page model of the empty blank, not yet placed by any offset.
    static std::unique_ptr<report::ReportForm> blank();

    // Reads the sheet with this key in a read transaction of its own and fills the form. False (and nothing filled)
    // when the database has no such sheet. Database errors are thrown (db::DbError).
    bool load(db::Database& db, int sheetId, bool isSpecialist);

    // Fills every data label from one row of PreviewQu. For a general practitioner the referring doctor's numbers
    // are switched off.
    void fill(const QVariantMap& row, AmbListLookups& lookups, bool isSpecialist);

    // PreviewQu: the sheet (AMBULATLIST) joined with its patient (PATIENT), its doctor (DOCTORS, with the names as
    // DOC_NAME, DOC_SEC_NAME and DOC_FAM_NAME) and the doctor's speciality (CODEDOCTORS.DOCT_CODE); one parameter,
    // the sheet's key.
    static QString previewSql();

    // The names of the form's parts.
    const QStringList& fixedElements() const { return fixed_; }
    const QStringList& dataLabels() const { return data_; }
    const QStringList& checkBoxes() const { return checks_; }
    // The layout's placeholder of a data label.
    QString placeholder(const QString& label) const { return placeholders_.value(label).toString(); }

    // The fields whose text does not print whole even in the smallest size the form allows, by the names the
    // user knows them by, in the order of the form and each once; empty when everything prints.
    QStringList shortenedFields() const;
    // The name by which the user knows the field of a data label ("Анамнеза", "Придружаващо заболяване 2").
    static QString fieldCaption(const QString& label);

private:
    friend class AmbListLayout;
    void set(const char* label, const QString& text);
    void set(const QString& label, const QString& text);

    report::ReportForm form_;
    QStringList fixed_;
    QStringList data_;
    QStringList checks_;
    QVariantMap placeholders_;
};

// Makes the empty blank the test print of the ambulatory sheet in the print settings window.
void registerAmbListTestPrint();

}  // namespace quorvel
