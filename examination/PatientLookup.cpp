/*
 * Answers the examination window's questions about a patient, the logged-in doctor and sheet
 * numbers, with each read made by a short-lived Reader over the main database. A typed number goes
 * through find, which gives the PATIENT_ID that the sheet queries work on, while hint and
 * earlierExamsOf start from an id already known. The doctor's row and the parts read from the
 * number itself feed newPatientValues, which only builds a map and writes nothing. No result is
 * kept between calls, so each call sees the database as it then stands.
 */
#include "examination/PatientLookup.h"

#include "examination/CommittedRead.h"
#include "patients/PatientRules.h"
#include "platform/db/Query.h"
#include "platform/text/Formats.h"
#include "shell/CommonVar.h"
#include "shell/CommonVarHelpers.h"
#include "shell/DataModule1.h"

namespace quorvel {

namespace {

// Fixes the database to SanvoroDB. Callers use eof() and field() straight after construction, so
// the query has to be open and on its first row by then.
class Reader : public CommittedRead {
public:
    Reader(TDataModule1& dm, const QString& sql, const QVariantList& params) : CommittedRead(dm.SanvoroDB, sql, params) {}
};

// Null and blanks alone both become an empty string, so callers need only isEmpty() to tell a
// missing value.
QString str(const QVariant& v) { return v.isNull() ? QString() : v.toString().trimmed(); }

}  // namespace

PatientLookup::PatientLookup(TDataModule1& dm) : dm_(dm) {}

// Only the first row is read, so the ORDER BY decides which patient wins when a number is held
// twice: the lowest PATIENT_ID, the same one on every call.
std::optional<PatientLookup::Patient> PatientLookup::find(const QString& egn) const
{
    Reader r(dm_,
             QStringLiteral("SELECT PATIENT_ID, NAME, SECOND_NAME, FAMILI_NAME, RP_BOOK_NUM, PAT_ACTIV, ZOSL "
                            "FROM PATIENT WHERE EGN = ? ORDER BY PATIENT_ID"),
             {egn});
    if (r.q().eof()) return std::nullopt;
    Patient p;
    p.id = r.q().field("PATIENT_ID").toInt();
    p.firstName = str(r.q().field("NAME"));
    p.secondName = str(r.q().field("SECOND_NAME"));
    p.familyName = str(r.q().field("FAMILI_NAME"));
    // These three stay QVariant so that the caller can still tell a null column from a stored 0.
    p.rpBookNumber = r.q().field("RP_BOOK_NUM");
    p.active = r.q().field("PAT_ACTIV");
    p.insured = r.q().field("ZOSL");
    return p;
}

QString PatientLookup::foreignerNumber() const { return patients::newSubstituteNumber(dm_.SanvoroDB); }

QString PatientLookup::hint(int patientId) const
{
    QString hint;
    {
        Reader r(dm_, QStringLiteral("SELECT DISPANS FROM PATIENT WHERE PATIENT_ID = ?"), {patientId});
        // A missing patient and a null DISPANS both end as a null value here, and count as not
        // being on the register.
        const QVariant dispans = r.q().eof() ? QVariant() : r.q().field(0);
        if (!dispans.isNull() && dispans.toInt() != 0) hint = QStringLiteral("Диспансеризиран. ");
    }
    // "+ 0": read the patient's few sheets by their index; a plain MAX would walk the whole day index down to them.
    const auto latest = [&](const char* flag) {
        // A column name cannot be a bound parameter, so the flag is put into the text; it comes
        // only from the two literals below.
        Reader r(dm_,
                 QStringLiteral("SELECT MAX(OBSERV_DATA + 0) FROM AMBULATLIST WHERE PATIENT_ID = ? AND %1 = 1")
                     .arg(QLatin1String(flag)),
                 {patientId});
        // MAX over no sheets still returns one row, holding null, which toDate() turns into an
        // invalid date; the callers test for that.
        return r.q().eof() ? QDate() : r.q().field(0).toDate();
    };
    // At this point a non-empty hint means the patient is on the dispensary register, which spares
    // the others this query.
    if (!hint.isEmpty()) {
        const QDate disp = latest("DISP_OBS");
        if (disp.isValid()) hint += QStringLiteral("Последен диспанс. преглед: ") + text::shortDate(disp);
    }
    const QDate prof = latest("PROFILAKT_OBS");
    if (prof.isValid()) hint += QStringLiteral(" Последен профилакт. преглед: ") + text::shortDate(prof);
    return hint;
}

std::vector<PatientLookup::EarlierExam> PatientLookup::earlierExams(const QString& egn, int excludeSheetId) const
{
    // The patient the window binds for this number (the first of the register), so that a number held twice
    // neither fails the look-up nor mixes two patients' sheets.
    const auto patient = find(egn);
    if (!patient) return {};
    return earlierExamsOf(patient->id, excludeSheetId);
}

// The inner join drops a sheet whose LEAD_MKB is null or matches no code. Sheets of one day and
// time are ordered by their id, so the list keeps a fixed order.
std::vector<PatientLookup::EarlierExam> PatientLookup::earlierExamsOf(int patientId, int excludeSheetId) const
{
    // Through the PATIENT_ID index; the code comes by its key, so each sheet gives one line.
    Reader r(dm_,
             QStringLiteral("SELECT A.AMBULLIST_ID, A.OBSERV_DATA, A.OBSERV_TIME, A.AMBULATLIST_NUM, M.MKB_CODE "
                            "FROM AMBULATLIST A JOIN MKB_CODE M ON M.MKB_ID = A.LEAD_MKB "
                            "WHERE A.PATIENT_ID = ? AND A.AMBULLIST_ID <> ? "
                            "ORDER BY A.OBSERV_DATA DESC, A.OBSERV_TIME DESC, A.AMBULLIST_ID DESC"),
             {patientId, excludeSheetId});
    std::vector<EarlierExam> list;
    for (; !r.q().eof(); r.q().next()) {
        EarlierExam e;
        e.sheetId = r.q().field(0).toInt();
        e.date = r.q().field(1).toDate();
        if (!r.q().field(2).isNull()) e.time = r.q().field(2).toTime();
        e.number = r.q().field(3);
        e.leadCode = str(r.q().field(4));
        list.push_back(e);
    }
    return list;
}

// The parts a sheet lacks are left out together with their separators: without time and number,
// the sheet of 05.03.2024 reads "05.03.2024  J06.9".
QString PatientLookup::EarlierExam::caption() const
{
    QString text = text::shortDate(date);
    if (time.isValid()) text += QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm"));
    if (!number.isNull()) text += QStringLiteral("  № ") + number.toString();
    return text + QStringLiteral("  ") + leadCode;
}

PatientLookup::Doctor PatientLookup::doctor() const
{
    Reader r(dm_, QStringLiteral("SELECT REG_PROFF_NUM, LOC_RZOK, HELT_REG FROM DOCTORS WHERE PROFF_ID = ?"),
             {CommonVar.DoctorId});
    if (r.q().eof()) return {};
    // The values fill Doctor by position, so the SELECT's column order has to match the order of
    // the struct's members.
    return {str(r.q().field(0)), str(r.q().field(1)), str(r.q().field(2))};
}

// Looks the doctor up by USER_ID, whereas doctor() goes by PROFF_ID; the two ids are not
// interchangeable. A code of blanks only is trimmed to empty and so also gives the two blanks.
QString PatientLookup::specialityCode(int userId) const
{
    Reader r(dm_,
             QStringLiteral("SELECT C.DOCT_CODE FROM CODEDOCTORS C JOIN DOCTORS D ON D.SIMP_ID = C.DOCT_ID "
                            "WHERE D.USER_ID = ?"),
             {userId});
    const QString code = r.q().eof() ? QString() : str(r.q().field(0));
    return code.isEmpty() ? QStringLiteral("  ") : code.left(2);
}

// True means that no recent sheet was found. An unknown number, or a patient on the dispensary
// register, makes the inner SELECT null, which matches no sheet, so the request is due for them as
// well. The limit day itself does not count: for 11.03.2024 it is 31.01.2024, and a sheet of
// 01.02.2024 is the earliest that holds the request back.
bool PatientLookup::referralRequestDue(const QString& egn, const QDate& today) const
{
    Reader r(dm_,
             QStringLiteral("SELECT FIRST 1 A.AMBULLIST_ID FROM AMBULATLIST A WHERE A.PATIENT_ID = "
                            "(SELECT P.PATIENT_ID FROM PATIENT P WHERE P.EGN = ? AND (P.DISPANS IS NULL OR P.DISPANS = 0)) "
                            "AND A.OBSERV_DATA > ?"),
             {egn, today.addDays(-40)});
    return r.q().eof();
}

QString PatientLookup::simpNapQuery(const QString& egn, const QString& specialityCode)
{
    return QStringLiteral("<RECORD><PATIENT><PATID>") + EncodeEGN(egn) + QStringLiteral("</PATID><CODESPEC>") +
           specialityCode + QStringLiteral("</CODESPEC></PATIENT></RECORD>");
}

QDate PatientLookup::bornDate(const QString& egn) { return patients::birthDateFromEgn(egn); }

QString PatientLookup::sex(const QString& egn) { return patients::sexFromEgn(egn); }

// The keys are PATIENT column names. An empty value gets no key at all, so whoever uses the map
// can tell "not known" from a blank text.
QVariantMap PatientLookup::newPatientValues(const QString& egn, const Doctor& doctor, const QString& firstName,
                                            const QString& secondName, const QString& familyName)
{
    QVariantMap v;
    v.insert(QStringLiteral("EGN"), egn);
    v.insert(QStringLiteral("PAT_ACTIV"), 1);
    v.insert(QStringLiteral("DISPANS"), 0);
    v.insert(QStringLiteral("FREE_OFCHARGE"), 0);
    const QDate born = bornDate(egn);
    if (born.isValid()) v.insert(QStringLiteral("BORN_DATE"), born);
    if (!doctor.fundCode.isEmpty()) v.insert(QStringLiteral("LOC_RZOK"), doctor.fundCode);
    // The key differs from the doctor's own column, which is HELT_REG.
    if (!doctor.healthRegion.isEmpty()) v.insert(QStringLiteral("HELT_REGION"), doctor.healthRegion);
    const QString s = sex(egn);
    if (!s.isEmpty()) v.insert(QStringLiteral("SEX"), s);
    if (!firstName.isEmpty()) v.insert(QStringLiteral("NAME"), firstName);
    if (!secondName.isEmpty()) v.insert(QStringLiteral("SECOND_NAME"), secondName);
    if (!familyName.isEmpty()) v.insert(QStringLiteral("FAMILI_NAME"), familyName);
    return v;
}

bool PatientLookup::sheetNumberTaken(int sheetId, int sheetNumber, const QDate& date) const
{
    Reader r(dm_,
             QStringLiteral("SELECT FIRST 1 AMBULLIST_ID FROM AMBULATLIST WHERE AMBULATLIST_NUM = ? AND "
                            "AMBULLIST_ID <> ? AND OBSERV_DATA + 0 BETWEEN ? AND ?"),
             {sheetNumber, sheetId, QDate(date.year(), 1, 1), QDate(date.year(), 12, 31)});
    return !r.q().eof();
}

}  // namespace quorvel
