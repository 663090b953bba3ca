/*
 * Turns one saved ambulatory sheet into a flat XML record and, in specialist mode, passes that
 * record on for posting. Both entry points open a report transaction, read the sheet's row through
 * readSheet and give it to recordOf, which looks up the doctor, the referring doctor, the patient
 * and the diagnosis codes in the same transaction and writes the elements in their order.
 * buildAmbLRecord returns the text to its caller. SendAmbLRecord first tests the mode, the
 * required fields and the network, and lets no exception out.
 */
#include "examination/AmbLRecord.h"

#include <QDate>
#include <QVariant>

#include "examination/RecordXml.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/os/NetworkProbe.h"
#include "platform/text/Formats.h"
#include "shell/CommonVar.h"
#include "shell/CommonVarHelpers.h"
#include "shell/Seams.h"

namespace quorvel {

namespace {

// A text of spaces alone counts as not set, so a sheet whose ANAMNEZA holds just blanks does not
// qualify for sending.
bool isSet(const QVariant& v) { return v.isValid() && !v.isNull() && !v.toString().trimmed().isEmpty(); }

// Surrounding spaces are kept here, unlike in isSet, which trims for its test: a text goes into
// the record as it was stored.
QString textOf(const QVariant& v) { return v.isValid() && !v.isNull() ? v.toString() : QString(); }

QString dateOf(const QVariant& v)
{
    const QDate d = v.toDate();
    // A null or unreadable date becomes an empty text, so its element carries no invented day.
    return v.isNull() || !d.isValid() ? QString() : text::shortDate(d);
}

// The columns of the sheet the record carries.
QVariantMap readSheet(db::Transaction& t, int sheetId)
{
    return db::firstRow(t,
                        QStringLiteral("SELECT PATIENT_ID, AMBULATLIST_NUM, OBSERV_DATA, LEAD_MKB, ATTEND_MKB_1, "
                                       "ATTEND_MKB_2, ATTEND_MKB_3, ATTEND_MKB_4, ANAMNEZA, REAL_CONDIT, OBSERV_DESCR, "
                                       "TERAPY FROM AMBULATLIST WHERE AMBULLIST_ID = ?"),
                        {sheetId});
}

QString recordOf(db::Transaction& t, const QVariantMap& sheet, int doctorId)
{
    const QVariant patientId = sheet.value(QStringLiteral("PATIENT_ID"));

    // The join is an inner one: when the doctor's SIMP_ID matches no row of CODEDOCTORS, no row
    // comes back and the names and numbers are empty along with the speciality code.
    const QVariantMap doctor = db::firstRow(
        t,
        QStringLiteral("SELECT D.REG_PROFF_NUM, D.UNIC_DOC_ID, D.FIRST_NAME, D.FAMILI_NAME, C.DOCT_CODE "
                       "FROM DOCTORS D JOIN CODEDOCTORS C ON D.SIMP_ID = C.DOCT_ID WHERE D.PROFF_ID = ?"),
        {doctorId});
    // The referring doctor of the patient's latest sheet that names one (this one included).
    const QVariantMap referring = db::firstRow(
        t,
        QStringLiteral("SELECT O.UNIC_PROFF_NUM FROM AMBULATLIST A JOIN OPL O ON A.OPL_DOC_ID = O.PROFF_ID "
                       "WHERE A.PATIENT_ID = ? ORDER BY A.OBSERV_DATA DESC"),
        {patientId});
    const QVariantMap patient = db::firstRow(
        t,
        QStringLiteral("SELECT EGN, IDENT_NUM, TOWN, LOC_RZOK, HELT_REGION, SEX, BORN_DATE, COUNTRY_NUM, EGN_ENCH "
                       "FROM PATIENT WHERE PATIENT_ID = ?"),
        {patientId});
    // The sheet stores the key of a diagnosis, while the record carries its code. An unset key
    // gives an empty text without a query.
    auto mkbCode = [&](const char* column) {
        const QVariant id = sheet.value(QString::fromLatin1(column));
        if (!isSet(id)) return QString();
        return textOf(db::scalar(t, QStringLiteral("SELECT MKB_CODE FROM MKB_CODE WHERE MKB_ID = ?"), {id}));
    };
    auto v = [](const QVariantMap& row, const char* column) { return textOf(row.value(QString::fromLatin1(column))); };

    RecordXml r;
    r.open("RECORD");
    r.open("DOCTOR");
    r.element("DOCRCZ", v(doctor, "REG_PROFF_NUM"));
    r.element("DOCUIN", v(doctor, "UNIC_DOC_ID"));
    r.element("FNAME", v(doctor, "FIRST_NAME"));
    r.element("FAMNAME", v(doctor, "FAMILI_NAME"));
    r.element("CODESPEC", v(doctor, "DOCT_CODE"));
    r.element("FORDOCUIN", v(referring, "UNIC_PROFF_NUM"));
    r.close("DOCTOR");

    r.open("PATIENT");
    const QString egn = v(patient, "EGN").trimmed();
    // A patient without an EGN gets an empty PATID; EncodeEGN is called just for a number that is
    // there.
    r.element("PATID", egn.isEmpty() ? QString() : EncodeEGN(egn));
    r.element("PATID_FORIGNER", v(patient, "IDENT_NUM"));
    r.element("TOWN", v(patient, "TOWN"));
    r.element("LOC_RZOK", v(patient, "LOC_RZOK"));
    r.element("HELT_REGION", v(patient, "HELT_REGION"));
    r.element("SEX", v(patient, "SEX"));
    r.element("BORN_DATE", dateOf(patient.value(QStringLiteral("BORN_DATE"))));
    r.element("NATIONALITY", v(patient, "COUNTRY_NUM"));
    const QVariant idType = patient.value(QStringLiteral("EGN_ENCH"));
    // An unset EGN_ENCH goes out as 0, so this element holds a number in either case.
    r.element("IDTYPE", QString::number(isSet(idType) ? idType.toInt() : 0));
    r.close("PATIENT");

    r.open("AMBDATA");
    r.element("AMBLNUM", v(sheet, "AMBULATLIST_NUM"));
    r.element("AMBLDATE", dateOf(sheet.value(QStringLiteral("OBSERV_DATA"))));
    r.element("LEADMKB", mkbCode("LEAD_MKB"));
    const struct {
        const char* element;
        const char* column;
    } accompanying[] = {{"DOPMKB1", "ATTEND_MKB_1"}, {"DOPMKB2", "ATTEND_MKB_2"}, {"DOPMKB3", "ATTEND_MKB_3"},
                        {"DOPMKB4", "ATTEND_MKB_4"}};
    // LEADMKB is written even when empty, but an accompanying diagnosis that is not set has no
    // element at all. The numbers do not close up: with the first and third set, the record holds
    // DOPMKB1 and DOPMKB3.
    for (const auto& a : accompanying)
        if (isSet(sheet.value(QString::fromLatin1(a.column)))) r.element(a.element, mkbCode(a.column));
    r.element("ANAMNESA", v(sheet, "ANAMNEZA"));
    r.element("OBEKTSAST", v(sheet, "REAL_CONDIT"));
    r.element("OBSERV", v(sheet, "OBSERV_DESCR"));
    r.element("TERAPY", v(sheet, "TERAPY"));
    r.close("AMBDATA");
    r.close("RECORD");
    return r.text();
}

}  // namespace

std::optional<QString> buildAmbLRecord(db::Database& db, int sheetId, int doctorId)
{
    db::Transaction t(db, db::TransactionParams::report());
    const QVariantMap sheet = readSheet(t, sheetId);
    // An empty row means that there is no such sheet; this is how the caller tells it from a
    // record with empty fields.
    if (sheet.isEmpty()) return std::nullopt;
    return recordOf(t, sheet, doctorId);
}

void SendAmbLRecord(db::Database& db, int sheetId)
{
    if (!CommonVar.IsSpecialist || sheetId <= 0) return;
    try {
        db::Transaction t(db, db::TransactionParams::report());
        const QVariantMap sheet = readSheet(t, sheetId);
        for (const char* column : {"ANAMNEZA", "REAL_CONDIT", "PATIENT_ID", "LEAD_MKB"})
            if (!isSet(sheet.value(QString::fromLatin1(column)))) return;
        // The network is probed after the sheet has passed the tests above, so a sheet that does
        // not qualify costs no probe.
        if (!os::NetworkProbe::isOnline()) return;
        // The record names the doctor who is logged in, not a doctor read from the sheet's row.
        seams::call(seams::PostAmbLRecord, recordOf(t, sheet, CommonVar.DoctorId));
    } catch (...) {
        // The sheet is saved; a record that cannot be made is not sent.
    }
}

}  // namespace quorvel
