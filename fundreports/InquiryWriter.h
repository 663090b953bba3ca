#pragma once
// The elements of the questionnaire-card report, written one after another in the fund's order with a line break
// only after the tags the fund's reader expects one after, and the findings each value gives, the moment they
// are met. Rows come as the statements of InquiryReportSql give them, column by column in the orders below.

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace quorvel::fundreports {

class ReportFile;
class ReportFindings;

namespace inquirycols {
// The card's columns (InquiryReportSql::card()).
enum Card {
    KARDNUM, YEARS_OLD, HYPERTONIA, BLOODPRESURE, BLPRES_DIAST, CENTRAL_FAT, TALIA, PATHEIGHT, PATWEIGHT, HOLESTEROL,
    HDL, TRIGLICERIDI, BLOODSUGAR, NUMCIGAR, SMOKER, BADLIFE, ALCOHOL, DIABETPREGNANT, PLODOVER4, POLIKISTOZA,
    POLIPOZA, COLORECT_CARC, KRON, ULZEROZENKOLIT, HORMONZAMEST, DISPLAZBREST, SECRETONBREST, BLOOD_SECRETION,
    HAVE_HYPERTONY, DIABET, DIABET_TYPE2, NO_FAMANAM, FAMDIABET, FAMHERTILLNES, FAMCANCERCHERV, FAMCANCERPROSTAT,
    FAMCANCERBREST, FAMCANCERMATOCH, FAMCANCEROTHER, FULLFILLED, CardCount
};
// The patient's columns, after the sheet's or the strike-off's own.
enum Patient {
    PATIENT_ID, EGN, EGN_ENCH, IDENT_NUM, BORN_DATE, SEX, SOCIAL_NUMBER, COUNTRY_NUM, UDOST_DOCUMENT, UDOST_DATEIZD,
    UDOST_VALIDFROM, UDOST_VALIDTO, EUROP_HEALTHCARD, PERS_IDNUMBER, PAT_ACTIV, LOC_RZOK, HELT_REGION, NAME,
    SECOND_NAME, FAMILI_NAME, PatientCount
};
// A sheet of the month (InquiryReportSql::sheets()): its own columns, then the patient's from SheetPatient on.
enum Sheet { AMBULATLIST_NUM, OBSERV_DATA, ANKETAID, SheetPatient };
// A row struck off the register (InquiryReportSql::unregistered()): its own columns, then the patient's.
enum StrikeOff { PATHIENT_ID, ILLNES, DATE_UNREG, UNREG_REASON, StrikeOffPatient };

extern const char* const kCardNames[CardCount];
extern const char* const kPatientNames[PatientCount];
}  // namespace inquirycols

class InquiryWriter {
public:
    InquiryWriter(ReportFile& file, ReportFindings& findings) : f_(file), findings_(findings) {}

    // The declaration, the practice, the period and the doctor's name and UIN; `Doctor` is left open.
    void header(const QVariantMap& doctor, const QDate& first, const QDate& last);
    // One InquiryCard: the sheet's row (with its patient), the card's row, the register's disease groups of the
    // patient.
    void card(const QVariantList& sheet, const QVariantList& card, const QSet<int>& illnesses);
    // The register's strike-offs of the month: opened, one Patient each with its rows (all of one patient), closed.
    void beginUnregistered();
    void unregisteredPatient(const QList<QVariantList>& rows);
    void endUnregistered();
    // Closes `Doctor` and the document.
    void footer();

private:
    void patientData(const QVariantList& row, int offset);
    void inductionData(const QVariantList& card);

    // "<tag>1</tag>" or "<tag>0</tag>", straight into the file.
    void flagElement(const char* tag, bool on);
    // A value of our own making (a number, a date, a code): plain ASCII that needs no escaping.
    void asciiElement(const char* tag, const QString& value);

    void critical(const QString& text);
    void warning(const QString& text);
    // A finding about the sheet: its number and " !" follow, except in the strike-off block, which has no sheet.
    QString aboutSheet(const QString& text) const;
    // A finding about the patient: the personal number and " !" follow.
    QString aboutPatient(const QString& text) const { return text + egn_ + QStringLiteral("!"); }

    ReportFile& f_;
    ReportFindings& findings_;
    bool onSheet_ = false;
    QString sheetNumber_;
    QString egn_;
};

}  // namespace quorvel::fundreports
