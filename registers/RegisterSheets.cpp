/*
 * Builds the SQL for the register rows and the period's examinations and turns the values read
 * into the workbooks' texts. A selection function gives condition, bound values and order;
 * readRegister wraps them in a statement, while readExaminations assembles its own from the
 * examination kind. Values are taken from the rows by position, so the column lists and the code
 * that reads them must change together. The queries run in the caller's transaction, which is
 * neither committed nor rolled back here.
 */
#include "registers/RegisterSheets.h"

#include "patients/PatientIndexes.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "registers/PatientRegister.h"
#include "registers/RegisterExport.h"

namespace quorvel::registersheets {

namespace {

// Gives seven columns in one order whatever the register: code, inclusion date, striking-off date
// and reason, referral number and date, week. A column that a register lacks is selected as a
// typed NULL, so positions 6 to 12 mean the same to readRegister in each case.
QString registerColumns(Register reg)
{
    switch (reg) {
    case Register::Maternal:
        return QStringLiteral("WOMREG_MKB, WOMREG_DATE, WOM_UNREG_DATE, WOM_UNREG_REASON, WOMREG_NAP_NUM, "
                              "WOMREG_NAP_DATE, WOMREG_GESTAC");
    case Register::Child:
        return QStringLiteral("CHREG_MKB, CH_REG_DATE, CH_UNREG_DATE, CH_UNREG_REASON, CHREG_NAP_NUM, CHREG_NAP_DATE, "
                              "CAST(NULL AS VARCHAR(8))");
    case Register::Prophylaxis:
        return QStringLiteral("PROFILAK_REG_MKB, PROFILAK_REG_DATE, PROFILAK_UNREG_DATE, PROFILAK_UNREG_REASON, "
                              "CAST(NULL AS VARCHAR(8)), CAST(NULL AS DATE), CAST(NULL AS VARCHAR(8))");
    }
    // A new register needs a case above: an empty list would leave the SELECT with a comma right
    // before FROM.
    return {};
}

// Repeats the pattern for slots 1 to 6: "A.MED_NAP_%1" becomes "A.MED_NAP_1, A.MED_NAP_2, ...
// A.MED_NAP_6".
QString slotColumns(const char* pattern)
{
    QStringList columns;
    for (int k = 1; k <= 6; ++k) columns << QString::fromLatin1(pattern).arg(k);
    return columns.join(QStringLiteral(", "));
}

}  // namespace

// Each register's patients along an index of the registered patients (their birth dates, where the register bounds
// them by age): the register's rows, however many patients the practice ever had. They are sorted once read: an
// order of one column would have the engine walk that column's index over the whole register instead (the second
// column only orders rows the first leaves alike).
RegisterSelection maternalSelection()
{
    return {QStringLiteral("WOMREG_DATE IS NOT NULL AND %1").arg(patients::onRegister()), {}, QStringLiteral("PATIENT_ID, EGN")};
}

RegisterSelection childSelection(int workingYear, const QString& fund)
{
    // The bound values follow the order of the markers: birth bound first, fund second.
    return {QStringLiteral("%1 >= ? AND LOC_RZOK = ? AND CH_REG_DATE IS NOT NULL").arg(patients::registeredBirthDate()),
            {patientregisters::adultBound(workingYear), fund},
            QStringLiteral("EGN, PATIENT_ID")};
}

RegisterSelection prophylaxisSelection(int workingYear, bool adultsOnly)
{
    // Without the inclusion-date condition the list holds adults in and out of the register. Both
    // branches use "<" where childSelection uses ">=" on the same bound, so for one working year a
    // birth date falls on one side only.
    if (adultsOnly)
        return {QStringLiteral("%1 < ?").arg(patients::registeredBirthDate()), {patientregisters::adultBound(workingYear)},
                QStringLiteral("EGN, PATIENT_ID")};
    return {QStringLiteral("%1 < ? AND PROFILAK_REG_DATE IS NOT NULL").arg(patients::registeredBirthDate()),
            {patientregisters::adultBound(workingYear)},
            QStringLiteral("EGN, PATIENT_ID")};
}

std::vector<RegisterEntry> readRegister(db::Transaction& tra, Register reg, const RegisterSelection& selection)
{
    db::Query q(tra.database(), tra);
    // The three texts go in with one arg() call, which does not search inserted text for further
    // place marks. Only the condition brings "?" markers, so selection.params can be bound as it
    // stands.
    q.setSql(QStringLiteral("SELECT EGN, EGN_ENCH, BORN_DATE, NAME, SECOND_NAME, FAMILI_NAME, %1 FROM PATIENT WHERE %2 "
                            "ORDER BY %3")
                 .arg(registerColumns(reg), selection.condition, selection.order));
    q.setParams(selection.params);
    std::vector<RegisterEntry> rows;
    q.open();
    // The braces fill RegisterEntry in the order its fields are declared: r[0] to r[5] are the
    // person, r[6] to r[12] come from registerColumns. Moving a field in the struct would shift
    // values without a compile error, as all are QVariant.
    for (const QVariantList& r : q.fetchAll())
        rows.push_back({r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12]});
    return rows;
}

// The statement starts from five fixed columns and the six lab links; each kind then appends its
// own columns, joins and conditions. Every "?" added to the condition needs its value added to
// params in the same order, for example from, to, bornFrom, 1 for the children's kinds.
std::vector<ExamRecord> readExaminations(db::Transaction& tra, const ExamSelection& selection)
{
    const bool maternal = selection.kind == ExamKind::MaternalProgramme;
    const bool child = selection.kind == ExamKind::ChildProphylaxis || selection.kind == ExamKind::ChildCare;
    const bool adult = selection.kind == ExamKind::AdultProphylaxis;

    QString select = QStringLiteral("P.EGN, A.AMBULATLIST_NUM, A.OBSERV_DATA, M.MKB_CODE, A.GESTAC_WEEK, ") +
                     slotColumns("A.OBS_MED_NAP%1_ID");
    QString joins;
    QString where = QStringLiteral("A.OBSERV_DATA BETWEEN ? AND ?");
    QVariantList params{selection.from, selection.to};
    if (maternal) {
        // The flag matches by EGN, so any PATIENT row of the same person counts. EXISTS yields a
        // single 1 or 0, where a join would repeat the examination for each matching row.
        select += QStringLiteral(", %1, %2, C1.PROCEDURE_CODE, C2.PROCEDURE_CODE, C3.PROCEDURE_CODE, "
                                 "CASE WHEN EXISTS (SELECT 1 FROM PATIENT R WHERE R.EGN = P.EGN AND R.WOMREG_MKB = "
                                 "M.MKB_CODE) THEN 1 ELSE 0 END")
                      .arg(slotColumns("A.SIMP_NUM_%1"), slotColumns("A.MED_NAP_%1"));
        // Left joins keep an examination whose procedure slots are empty; its codes come back
        // null. For i = 2 the text is "LEFT JOIN CODEPROCEDURE C2 ON C2.PROCEDURE_ID =
        // A.C_SIMP_2_ID".
        for (int i = 1; i <= 3; ++i)
            joins += QStringLiteral(" LEFT JOIN CODEPROCEDURE C%1 ON C%1.PROCEDURE_ID = A.C_SIMP_%1_ID").arg(i);
        where += QStringLiteral(" AND A.COMMPROG_NUM = ?");
        params << QStringLiteral("01");
    } else if (adult) {
        select += QStringLiteral(", %1, CASE WHEN EXISTS (SELECT 1 FROM PATIENT R WHERE R.EGN = P.EGN AND "
                                 "R.PROFILAK_REG_DATE IS NOT NULL) THEN 1 ELSE 0 END")
                      .arg(slotColumns("A.NAP_OBSERV_%1"));
        where += QStringLiteral(" AND A.PROFILAKT_OBS = ? AND A.NOT_DISPANS_18 = ?");
        params << 1 << 1;
    } else if (child) {
        select += QStringLiteral(", I0.IMMUNPROG_CODE, I1.IMMUNPROG_CODE, I2.IMMUNPROG_CODE");
        joins += QStringLiteral(" LEFT JOIN CODEIMMUNIZATIONS I0 ON I0.IMMUNPROG_ID = A.IMMUNTYPE_ID"
                                " LEFT JOIN CODEIMMUNIZATIONS I1 ON I1.IMMUNPROG_ID = A.IMMUNTYPE_ID1"
                                " LEFT JOIN CODEIMMUNIZATIONS I2 ON I2.IMMUNPROG_ID = A.IMMUNTYPE_ID2");
        where += QStringLiteral(" AND P.BORN_DATE >= ?");
        params << selection.bornFrom;
        // Either branch adds exactly one marker, served by the 1 appended below. The brackets keep
        // the OR terms under the date and birth-date conditions; without them any immunisation of
        // any period would match.
        if (selection.kind == ExamKind::ChildProphylaxis) {
            where += QStringLiteral(" AND A.PROFILAKT_OBS = ?");
        } else {
            where += QStringLiteral(" AND (A.PROFILAKT_OBS = ? OR A.IMMUNTYPE_ID IS NOT NULL OR A.IMMUNTYPE_ID1 IS NOT "
                                    "NULL OR A.IMMUNTYPE_ID2 IS NOT NULL)");
        }
        params << 1;
    }

    db::Query q(tra.database(), tra);
    // These are inner joins, so an examination with no matching patient or leading diagnosis code
    // is left out. %2 follows LEAD_MKB directly, hence the blank at the start of each join text.
    q.setSql(QStringLiteral("SELECT %1 FROM AMBULATLIST A JOIN PATIENT P ON P.PATIENT_ID = A.PATIENT_ID "
                            "JOIN MKB_CODE M ON M.MKB_ID = A.LEAD_MKB%2 WHERE %3")
                 .arg(select, joins, where));
    q.setParams(params);
    std::vector<ExamRecord> exams;
    q.open();
    for (const QVariantList& r : q.fetchAll()) {
        ExamRecord e;
        e.egn = r[0];
        e.sheetNumber = r[1];
        e.date = r[2];
        e.mkbCode = r[3];
        e.gestationWeek = r[4];
        // c walks on through the columns in SELECT order. Lab links take 5 to 10; the maternal
        // kind goes on with 11 to 16, 17 to 22, 23 to 25 and the flag at 26, the adult kind with
        // 11 to 16 and the flag at 17, the children's kinds with 11 to 13.
        int c = 5;
        for (size_t k = 0; k < 6; ++k) e.labLinks[k] = r[c++];
        if (maternal) {
            for (size_t k = 0; k < 6; ++k) e.specialityCodes[k] = r[c++];
            for (size_t k = 0; k < 6; ++k) e.specialistNumbers[k] = r[c++];
            for (size_t k = 0; k < 3; ++k) e.procedureCodes[k] = r[c++];
            e.registeredWithCode = r[c++].toInt() == 1;
        } else if (adult) {
            for (size_t k = 0; k < 6; ++k) e.labNumbers[k] = r[c++];
            e.registered = r[c++].toInt() == 1;
        } else if (child) {
            for (size_t k = 0; k < 3; ++k) e.immunisationCodes[k] = r[c++];
        }
        exams.push_back(std::move(e));
    }
    return exams;
}

// Empty slots stay in as nulls, so a link's position still tells its slot.
QVariantList labLinks(const ExamRecord& exam) { return QVariantList(exam.labLinks.begin(), exam.labLinks.end()); }

// Slot positions are lost here, and a key that several examinations share appears several times;
// TestCodeLists::load drops the repeats.
QVariantList labReferralKeys(const std::vector<ExamRecord>& exams)
{
    QVariantList keys;
    for (const ExamRecord& e : exams)
        for (const QVariant& link : e.labLinks)
            if (isSet(link)) keys << link;
    return keys;
}

// Mirrors childSelection with the inclusion date reversed: given the same bound and fund, no
// PATIENT row is in both lists.
QStringList childrenOutsideRegister(db::Transaction& tra, const QDate& bornFrom, const QString& fund)
{
    db::Query q(tra.database(), tra);
    // The registered children along the index of the registered patients' birth dates: not the children the
    // practice ever had.
    q.setSql(QStringLiteral("SELECT EGN, NAME, SECOND_NAME, FAMILI_NAME FROM PATIENT WHERE %1 >= ? AND LOC_RZOK = ? "
                            "AND CH_REG_DATE IS NULL ORDER BY EGN, PATIENT_ID")
                 .arg(patients::registeredBirthDate()));
    q.setParams({bornFrom, fund});
    QStringList out;
    q.open();
    for (const QVariantList& r : q.fetchAll()) {
        // An empty personal number counts as missing too. With no name parts either, the line is
        // "()".
        if (!isMissing(r[0]))
            out << r[0].toString();
        else
            out << QStringLiteral("(%1)").arg(joinedName(r[1], r[2], r[3]));
    }
    return out;
}

bool isSet(const QVariant& v) { return v.isValid() && !v.isNull(); }

// Missing parts are dropped before joining, so first and family name without a second one give a
// single blank between them.
QString joinedName(const QVariant& first, const QVariant& second, const QVariant& family)
{
    QStringList parts;
    for (const QVariant* p : {&first, &second, &family})
        if (!isMissing(*p)) parts << p->toString();
    return parts.join(QLatin1Char(' '));
}

// Slot order is kept and repeats are not removed: "01A", nothing and "02" give "01;02".
QString immunisationCodes(const ExamRecord& exam)
{
    QStringList items;
    for (const QVariant& code : exam.immunisationCodes)
        if (!isMissing(code)) items << code.toString().left(2);
    return items.join(QLatin1Char(';'));
}

// With links in slots 1 and 3 but numbers in slots 1 and 2, only slot 1's number is listed.
// readExaminations fills labNumbers for the adult kind alone, so its other records give an empty
// text.
QString labReferralNumbers(const ExamRecord& exam)
{
    QStringList items;
    for (size_t k = 0; k < 6; ++k)
        if (isSet(exam.labLinks[k]) && isSet(exam.labNumbers[k])) items << exportText(exam.labNumbers[k]);
    return items.join(QLatin1Char(';'));
}

// The length test comes first so that the indexes are never read past the end. "88.72" is marked;
// "88.7" is not, having only four characters.
bool procedureMarked(const QString& code)
{
    return code.size() > 4 && code[0] == QLatin1Char('8') && code[1] == QLatin1Char('8') && code[3] == QLatin1Char('7');
}

}  // namespace quorvel::registersheets
