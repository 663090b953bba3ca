/*
 * Builds the month's XML report in one pass: the month checks, the doctor's header, the records of
 * the sheets, the closing tags, and last the choice of the file's final name. The run method
 * drives it all on one transaction, so the checks, the doctor's row, the column lists and the
 * sheets come from the same snapshot. Data faults don't end the writing: they go to the shared
 * findings, and what has gathered there decides at the end whether the file keeps the chosen name
 * or gets an error name. A sheet without a number, a cancelled choice, a file error or a database
 * error ends the run early. The output is sequential, so the order of the calls is the order of
 * the elements.
 */
#include "fundreports/MonthReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include "fundreports/DiagnosisSection.h"
#include "fundreports/IssuedReferrals.h"
#include "fundreports/LabReferrals.h"
#include "fundreports/MonthPreChecks.h"
#include "fundreports/MsgBoard.h"
#include "fundreports/PrescriptionSections.h"
#include "fundreports/SheetDocuments.h"
#include "fundreports/PrescriptionSlots.h"
#include "fundreports/ProcedureSection.h"
#include "fundreports/ReportText.h"
#include "fundreports/SheetHeadSection.h"
#include "fundreports/VisitSections.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "shell/CommonVar.h"

namespace quorvel::fundreports {

namespace {

// An invalid variant, such as a map gives for a key it lacks, counts as null just like a database
// null.
bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }
QString str(const QVariant& v) { return isNull(v) ? QString() : v.toString(); }

QString nameSafe(const QString& s)
{
    QString out = s;
    out.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return out;
}

// The names come from Firebird's system table in column order. They are stored there padded with
// blanks, hence the TRIM, and the table name must be given exactly as stored, in upper case. An
// unknown table gives an empty list.
QStringList columnsOf(db::Transaction& tra, const char* table)
{
    db::Query q(tra.database(), tra);
    q.setSql(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? "
                            "ORDER BY RDB$FIELD_POSITION"));
    q.setParams({QString::fromLatin1(table)});
    q.open();
    QStringList out;
    for (; !q.eof(); q.next()) out << q.field(0).toString();
    q.close();
    return out;
}

// A quoted identifier is matched exactly, so columns with reserved words or lower case in their
// names work too; a quote inside the name is doubled.
QString quoted(const QString& name) { return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); }

// The encoding named here is fixed text that agrees with the constructor's default, Cp1251; a
// change of that default has to be made here as well.
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>\r\n";
const char kRoot[] = "<Practice  xmlns:xdb=\"http://xmlns.oracle.com/xdb\" "
                     "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                     "xsi:noNamespaceSchemaLocation=\"PracticeSchema_NHIF.xsd\">\r\n";

}  // namespace

// Adding a month to the first day carries over the year: month 12 of 2023 gives 2023-12-01 and
// 2024-01-01, so last() is 2023-12-31.
ReportMonth ReportMonth::of(int month, int year)
{
    ReportMonth m;
    m.month = month;
    m.year = year;
    m.first = QDate(year, month, 1);
    m.next = m.first.addMonths(1);
    return m;
}

QString proposedFileName(const DoctorHeader& d, int year, int month)
{
    // Without a UIN this is the whole name, with no extension and no month.
    if (isNull(d.uin)) return QStringLiteral("Error");
    const QString start = isNull(d.practiceNumber) ? QStringLiteral("Error") : QStringLiteral("AL_") + nameSafe(str(d.practiceNumber));
    // Practice 1234567890, UIN 0987654321, speciality code "0155", March 2024 give
    // "AL_1234567890_0987654321_01_202403.xml": the code is cut to two characters and the month
    // padded to two digits.
    return QStringLiteral("%1_%2_%3_%4%5.xml")
        .arg(start, nameSafe(str(d.uin)), nameSafe(str(d.specialityCode).left(2)), QString::number(year))
        .arg(month, 2, 10, QLatin1Char('0'));
}

// The value is converted to a number first, so the text "1" counts too, while 0, 2 or text that is
// no number gives false.
bool markSet(const QVariant& v)
{
    if (isNull(v)) return false;
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok && n == 1;
}

bool documentsCondition(const std::function<QVariant(const QString&)>& field)
{
    for (const char* mark : {"EPIKRIZ", "FASTIZVEST", "ILL_LIST", "RECEPT_VISIT", "CONSULT_SIMP", "OBSERV_YN", "VSD_NAP"})
        if (markSet(field(QString::fromLatin1(mark)))) return true;
    // This column counts by being filled at all, whatever its value; the others must hold 1.
    if (!isNull(field(QStringLiteral("LKK_NUM")))) return true;
    return markSet(field(QStringLiteral("HOSPITALIZ")));
}

MonthReportWriter::MonthReportWriter(db::Database& db, ReportFindings& findings, FileEncoding encoding)
    : db_(db), findings_(findings), encoding_(encoding)
{
}

// The column lists are read from the database at each call, so a new column of the three tables
// joins the select by itself. The joins are inner: a sheet whose patient or doctor row is absent
// is not selected.
QString MonthReportWriter::recordQuerySql(db::Transaction& tra)
{
    QStringList select;
    QSet<QString> seen;
    const auto add = [&](const char* alias, const char* table, const QString& prefix) {
        for (const QString& c : columnsOf(tra, table)) {
            QString item = QLatin1String(alias) + QLatin1Char('.') + quoted(c);
            // The set keeps the plain names, not the aliases. PATIENT_ID stands in both the sheet
            // and the patient, so the second comes as P."PATIENT_ID" AS "P_PATIENT_ID" and the
            // plain name still means the sheet's.
            if (seen.contains(c)) item += QStringLiteral(" AS ") + quoted(prefix + c);
            seen.insert(c);
            select << item;
        }
    };
    // The sheet goes first so that its names stay without a prefix; the sections ask for columns
    // by these names, and another order would silently hand them another table's value.
    add("A", "AMBULATLIST", QString());
    add("P", "PATIENT", QStringLiteral("P_"));
    add("D", "DOCTORS", QStringLiteral("D_"));
    // The month's sheets are found by their date and their patient and doctor by key. "+ 0" keeps the engine from
    // starting at the doctors or the patients and walking every sheet one of them ever had, and from walking the
    // number index of every sheet ever written for the order: all of that grows with the years kept, not with
    // the month. The month's few thousand rows are sorted instead.
    return QStringLiteral("SELECT %1 FROM AMBULATLIST A "
                          "JOIN PATIENT P ON P.PATIENT_ID = A.PATIENT_ID + 0 "
                          "JOIN DOCTORS D ON D.PROFF_ID = A.DOC_ID + 0 "
                          "WHERE A.OBSERV_DATA >= ? AND A.OBSERV_DATA < ? AND (A.PAT_SIGN = 1 OR A.PAT_SIGN IS NULL) "
                          "ORDER BY A.AMBULATLIST_NUM + 0")
        .arg(select.join(QStringLiteral(", ")));
}

DoctorHeader MonthReportWriter::readDoctor(db::Transaction& tra, int doctorId)
{
    const QVariantMap row = db::firstRow(
        tra,
        QStringLiteral("SELECT D.REG_PROFF_NUM, D.PRACTIC_NAME, D.UNIC_DOC_ID, D.PROFF_EGN, D.FIRST_NAME, D.SECOND_NAME, "
                       "D.FAMILI_NAME, C.DOCT_CODE FROM DOCTORS D JOIN CODEDOCTORS C ON D.SIMP_ID = C.DOCT_ID "
                       "WHERE D.PROFF_ID = ?"),
        {doctorId});
    // The join to CODEDOCTORS is inner, so a doctor whose SIMP_ID has no match there yields no
    // row, and every field here stays null, not just the speciality code.
    DoctorHeader d;
    d.practiceNumber = row.value(QStringLiteral("REG_PROFF_NUM"));
    d.practiceName = row.value(QStringLiteral("PRACTIC_NAME"));
    d.uin = row.value(QStringLiteral("UNIC_DOC_ID"));
    d.egn = row.value(QStringLiteral("PROFF_EGN"));
    d.firstName = row.value(QStringLiteral("FIRST_NAME"));
    d.secondName = row.value(QStringLiteral("SECOND_NAME"));
    d.familyName = row.value(QStringLiteral("FAMILI_NAME"));
    d.specialityCode = row.value(QStringLiteral("DOCT_CODE"));
    return d;
}

// Writes everything from the XML declaration up to the place of the first sheet. A missing or
// malformed value is reported and the writing goes on, so one run shows all the header's faults
// together.
void MonthReportWriter::writeHead(ReportFile& file, const DoctorHeader& d, const ReportMonth& month)
{
    file.raw(kDeclaration);
    file.raw(kRoot);

    const QString practice = str(d.practiceNumber);
    file.element("PracticeCode", practice);
    // The empty case is tested first, so a missing number gets one message and not the one about
    // its length as well.
    if (practice.isEmpty())
        findings_.critical(QStringLiteral("Липсва номер на практиката!"));
    else if (LeadingTokenLength(practice) != 10)
        findings_.critical(QStringLiteral("Номера на практиката не е десет символен!"));

    // The name's element is left out when null, while the practice code, UIN and EGN are written
    // even when empty.
    if (isNull(d.practiceName))
        findings_.critical(QStringLiteral("Липсва име на практиката!"));
    else
        file.element("PracticeName", d.practiceName.toString());

    // Both dates are inclusive here, unlike the query's range: February 2024 gives 2024-02-01 and
    // 2024-02-29.
    file.element("DateFrom", month.first.toString(Qt::ISODate));
    file.element("DateTo", month.last().toString(Qt::ISODate));
    if (isNull(d.uin)) findings_.critical(QStringLiteral("Липсва уникалния номер на лекаря!"));
    file.element("ContrHA", QStringLiteral("0"));
    // Stays open for the sheets' records, which are nested in it; run() closes it after the last
    // one.
    file.raw("<Doctor>");

    file.element("UIN", str(d.uin));
    if (!isNull(d.uin) && LeadingTokenLength(str(d.uin)) != 10)
        findings_.critical(QStringLiteral("Вашия код за УИН е с брой символи различен от 10. Това е непозволено!"));

    file.element("EGN", str(d.egn));
    if (isNull(d.egn))
        findings_.critical(QStringLiteral("Липсва ЕГН на лекаря!"));
    else if (LeadingTokenLength(str(d.egn)) != 10)
        findings_.critical(QStringLiteral("ЕГН на лекаря не е десет символен!"));

    QString fullName;
    if (!isNull(d.firstName)) fullName = d.firstName.toString();
    if (!isNull(d.secondName)) fullName += QLatin1Char(' ') + d.secondName.toString();
    if (!isNull(d.familyName)) fullName += QLatin1Char(' ') + d.familyName.toString();
    file.element("FullName", fullName);
    if (isNull(d.firstName)) findings_.critical(QStringLiteral("Липсва първото име на лекаря!"));
    if (isNull(d.secondName)) findings_.criticalWithoutFlag(QStringLiteral("Липсва второто име на лекаря!"));
    if (isNull(d.familyName)) findings_.criticalWithoutFlag(QStringLiteral("Липсва фамилията на лекаря!"));

    // The length is checked on the whole leading token, so a three-character code is reported here
    // although the file name shows only its first two.
    const QString code = leadingToken(str(d.specialityCode));
    file.element("SIMPCode", code);
    file.lineBreak();
    if (isNull(d.specialityCode))
        findings_.critical(QStringLiteral("Липсва код на специалноста!"));
    else if (code.size() != 2)
        findings_.critical(QStringLiteral("Кода на специалноста на лекаря не е дву - символен!"));
}

// The section writers of one run, on its file and its transaction.
struct MonthReportWriter::Sections {
    SheetHeadSection head;
    // Members are constructed in the order of declaration, so each lookup must stand above the
    // sections that receive it; this one serves both the diagnoses and the documents.
    IcdLookup icd;
    DiagnosisSection diagnoses;
    ProcedureLookup procedureCodes;
    ProcedureSection procedures;
    PrescriptionReader prescriptions;
    TherapySection therapy;
    RpSection rp;
    VisitLookups visitLookups;
    VisitKindSection visitKind;
    VisitPurposeSection purposes;
    ReferralLookup referralLookup;
    IssuedReferralSection referrals;
    LabReferralLookup labLookup;
    LabReferralSection labReferrals;
    SheetDocumentsSection documents;
    Sections(ReportFile& file, ReportFindings& findings, db::Database& db, db::Transaction& tra, const ReportMonth& month,
             bool specialist, const QString& doctorRegion)
        : head(file, findings, specialist, doctorRegion), icd(db, tra), diagnoses(file, findings, icd, month),
          procedureCodes(db, tra), procedures(file, findings, procedureCodes), prescriptions(db, tra), therapy(file, findings),
          rp(file, findings), visitLookups(db, tra), visitKind(file, findings, visitLookups, specialist),
          purposes(file, findings, visitLookups), referralLookup(db, tra), referrals(file, findings, referralLookup),
          labLookup(db, tra), labReferrals(file, findings, labLookup),
          documents(file, findings, icd)
    {
    }
};

void MonthReportWriter::writeRecord(ReportFile& file, Sections& sections, const db::Query& sheet)
{
    // Reads the row the cursor stands on and holds the query by reference, so it is good only for
    // this record, until the caller moves on.
    const SheetField field = [&sheet](const QString& column) { return sheet.field(column); };

    sections.head.checkDuplicate(field);
    file.raw("<AmbList>\r\n");
    sections.head.write(field);
    sections.diagnoses.write(field);
    sections.procedures.write(field);
    // The sheet's prescriptions are read once for the therapy and for the prescriptions element.
    const SheetPrescriptions prescriptions = sections.prescriptions.read(field);
    sections.therapy.write(field, prescriptions);
    // The two visit sections take turns because their elements alternate in the file; grouping the
    // calls by section would change the order of the elements.
    sections.visitKind.writeVisit(field);
    sections.purposes.writePurposes(field);
    sections.visitKind.writeExamType(field);
    sections.purposes.writeImmunisations(field);
    // A sheet with no mark gets no Docs element at all. With RECEPT_VISIT alone set, the element
    // is written and both Izvestie and EtEpikriza are "0".
    if (documentsCondition(field)) {
        file.raw("<Docs>");
        sections.referrals.write(field);
        sections.labReferrals.write(field);
        sections.documents.write(field);
        sections.rp.write(field, prescriptions);
        file.element("Izvestie", markSet(field(QStringLiteral("FASTIZVEST"))) ? QStringLiteral("1") : QStringLiteral("0"));
        file.element("EtEpikriza", markSet(field(QStringLiteral("EPIKRIZ"))) ? QStringLiteral("1") : QStringLiteral("0"));
        file.raw("</Docs>");
    }
    // The value is constant; which sheets come here is settled by the query, which takes PAT_SIGN
    // of 1 or null.
    file.raw("<Sign>1</Sign>\r\n</AmbList>\r\n");
}

MonthReportWriter::Outcome MonthReportWriter::run(const ReportMonth& month, int doctorId, const ChooseFile& choose)
{
    // The results of an earlier run are cleared so that the getters speak of this one. The
    // findings belong to the caller and are not reset here.
    proposedName_.clear();
    chosenPath_.clear();
    writtenPath_.clear();
    error_.clear();
    sheetCount_ = 0;

    // Declared outside the try because the catch discards it and the closing steps after the
    // transaction still write to it.
    ReportFile file(encoding_);
    db::Transaction tra(db_, db::TransactionParams::snapshotReport());
    try {
        tra.start();
        MonthPreChecks checks(db_, tra, findings_, {CommonVar.IsSpecialist, duplicateTests_});
        if (checks.run(month) == MonthPreChecks::Result::SheetWithoutNumber) {
            tra.rollback();
            return Outcome::Stopped;
        }
        const DoctorHeader doctor = readDoctor(tra, doctorId);
        proposedName_ = proposedFileName(doctor, month.year, month.month);
        // The choice is asked for with the transaction open, after the checks have passed. An
        // empty callback counts as a cancelled dialog.
        chosenPath_ = choose ? choose(proposedName_) : QString();
        if (chosenPath_.isEmpty()) {
            tra.rollback();
            return Outcome::Cancelled;
        }
        if (!file.open(chosenPath_)) {
            error_ = file.error();
            tra.rollback();
            return Outcome::Failed;
        }
        writeHead(file, doctor, month);

        // Two checks of a sheet depend on the logged-in practice: its mode and the doctor's fund region.
        Sections sections(file, findings_, db_, tra, month, CommonVar.IsSpecialist, CommonVar.DoctorRzok);
        db::Query records(db_, tra);
        records.setSql(recordQuerySql(tra));
        // The order follows the two placeholders: for March 2024 the date is from 2024-03-01 up to
        // but not including 2024-04-01, so a time of day on the 31st would still fall inside.
        records.setParams({month.first, month.next});
        records.open();
        for (; !records.eof(); records.next()) {
            // Counted before the record is written, so after a database error the count includes
            // the sheet that was in work.
            ++sheetCount_;
            writeRecord(file, sections, records);
        }
        records.close();
        tra.rollback();  // read only: nothing to keep
    } catch (const db::DbError& e) {
        // Can be reached before the file was opened, since starting the transaction, the checks
        // and the doctor's row may throw too. The written path stays empty.
        file.discard();
        error_ = QStringLiteral("Грешка при четене от базата данни:\n%1").arg(e.message());
        return Outcome::Failed;
    }

    file.raw("</Doctor>\r\n</Practice>\r\n");
    const QFileInfo chosen(chosenPath_);
    // The error name is built from the proposed name, not from the one the user typed: "march.xml"
    // chosen in a folder becomes "ErrorAL_..." in that same folder. This must wait until all
    // sheets are written, as any of them may add a finding.
    const QString target = findings_.criticalFound()
                               ? chosen.absoluteDir().filePath(QStringLiteral("Error") + proposedName_)
                               : chosen.absoluteFilePath();
    // A failure returns here, before the removal below, so an earlier file of the chosen name is
    // not deleted by that step unless the error report was finished.
    if (!file.finish(target)) {
        error_ = file.error();
        return Outcome::Failed;
    }
    // The user agreed to replace the file of the chosen name; a report with errors must not be taken for it.
    if (target != chosen.absoluteFilePath() && QFile::exists(chosen.absoluteFilePath()))
        QFile::remove(chosen.absoluteFilePath());
    writtenPath_ = target;
    return Outcome::Written;
}

}  // namespace quorvel::fundreports
