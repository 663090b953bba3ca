/*
 * Builds the summary in three steps inside read(): the patient's key is parsed, the three
 * statements run one after another through a single query, and their rows are turned into display
 * text. The rows are read by position, so the column order in each SQL builder and the indexes
 * used on its rows must change together. For the sheets that order is held by SheetField. The
 * small helpers turn nulls and invalid dates into empty strings, so the line builders only have to
 * test for emptiness.
 */
#include "examination/PatientSummary.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/text/Formats.h"

namespace quorvel {

namespace {

QString trimmed(const QVariant& v) { return v.isNull() ? QString() : v.toString().trimmed(); }

QString dateText(const QVariant& v)
{
    const QDate d = v.toDate();
    return d.isValid() ? text::shortDate(d) : QString();
}

}  // namespace

// The patient's sheets of the period with every code and speciality name the sections show.
QString PatientSummary::sheetsSql()
{
    // The select list and the joins grow side by side so that each joined name has its column. The
    // result has the lead diagnosis code at position 5, the four attending codes at 6 to 9 and
    // four pairs of speciality code and name at 10 to 17.
    QString sql = QStringLiteral("SELECT A.OBSERV_DATA, A.AMBULATLIST_NUM, A.DISP_OBS, A.PROFILAKT_OBS, A.OBSERV_DESCR, "
                                 "L.MKB_CODE");
    QString joins = QStringLiteral(" FROM AMBULATLIST A LEFT JOIN MKB_CODE L ON L.MKB_ID = A.LEAD_MKB");
    for (int i = 1; i <= 4; ++i) {
        sql += QStringLiteral(", C%1.MKB_CODE").arg(i);
        // Left joins keep a sheet whose diagnosis or speciality slot is empty; an inner join would
        // drop it unless all slots were filled.
        joins += QStringLiteral(" LEFT JOIN MKB_CODE C%1 ON C%1.MKB_ID = A.ATTEND_MKB_%1").arg(i);
    }
    for (int i = 1; i <= 4; ++i) {
        sql += QStringLiteral(", A.SIMP_NUM_%1, S%1.DOCTSPEC_NAME").arg(i);
        joins += QStringLiteral(" LEFT JOIN CODEDOCTORS S%1 ON S%1.DOCT_CODE = A.SIMP_NUM_%1").arg(i);
    }
    // Adding 0 leaves the date unchanged but makes it an expression, which a plain index on
    // OBSERV_DATA cannot serve, so the patient condition is left to drive the search.
    return sql + joins +
           QStringLiteral(" WHERE A.PATIENT_ID = ? AND A.OBSERV_DATA + 0 BETWEEN ? AND ? "
                          "ORDER BY A.OBSERV_DATA, A.AMBULATLIST_NUM, A.AMBULLIST_ID");
}

// The patient's lab-test referrals of the period that a sheet issued.
QString PatientSummary::labReferralsSql()
{
    // Six comparisons joined by OR, one for each referral slot of a sheet; the first gets no OR in
    // front: "A.OBS_MED_NAP1_ID = M.NAP_ID OR A.OBS_MED_NAP2_ID = M.NAP_ID" and so on.
    QString links;
    for (int i = 1; i <= 6; ++i)
        links += QStringLiteral("%1A.OBS_MED_NAP%2_ID = M.NAP_ID").arg(i == 1 ? QString() : QStringLiteral(" OR ")).arg(i);
    // EXISTS instead of a join returns a referral once even when several sheets or slots point to
    // it.
    return QStringLiteral("SELECT M.NAP_DATE, K.MKB_CODE, M.OBSERV_NAME, M.DOC_TYPE FROM MEDNAPRAVL M "
                          "LEFT JOIN MKB_CODE K ON K.MKB_ID = M.MKB_ID "
                          "WHERE M.PATIENT_ID = ? AND M.NAP_DATE BETWEEN ? AND ? "
                          "AND EXISTS (SELECT 1 FROM AMBULATLIST A WHERE %1) ORDER BY M.NAP_DATE, M.NAP_ID")
        .arg(links);
}

QString PatientSummary::dispensarySql()
{
    // The inner join leaves out a registration whose diagnosis is not in MKB_CODE; a null ENDDATE
    // is what makes a registration open.
    return QStringLiteral("SELECT K.MKB_CODE, K.DESEAS_NAME FROM DISP_PATIENTS D JOIN MKB_CODE K ON K.MKB_ID = "
                          "D.MKB_ID WHERE D.PATH_ID = ? AND D.ENDDATE IS NULL ORDER BY D.BEGDATE, D.DISP_ID");
}

namespace {

// Positions in a row of sheetsSql(). Simp1 is 6 + 4 = 10, so the third referral (i = 2) has its
// code at 14 and its name at 15.
enum SheetField {
    Date, Number, Disp, Prof, Descr, Lead, Attend1, Simp1 = Attend1 + 4  // then code and name pairs
};

QString examLine(const QVariantList& r)
{
    return QStringLiteral("Дата: ") + dateText(r[Date]) + QStringLiteral(" / Ал. N: ") + trimmed(r[Number]);
}

// An examination with its diagnoses, its specialist referrals (codes or speciality names) and its findings.
SummaryNode examNode(const QVariantList& r, bool specialityNames, const QString& findingsCaption)
{
    SummaryNode n;
    n.text = examLine(r);
    QString codes = QStringLiteral("Диагнози: ") + trimmed(r[Lead]);
    for (int i = 0; i < 4; ++i) {
        const QString c = trimmed(r[Attend1 + i]);
        if (!c.isEmpty()) codes += QStringLiteral(", ") + c;
    }
    QStringList specialists;
    // The code decides whether a slot counts, even when names are shown, so a code without a
    // matching speciality adds an empty name.
    for (int i = 0; i < 4; ++i) {
        const QString code = trimmed(r[Simp1 + 2 * i]);
        if (code.isEmpty()) continue;
        specialists << (specialityNames ? trimmed(r[Simp1 + 2 * i + 1]) : code);
    }
    QString findings = findingsCaption;
    const QString descr = trimmed(r[Descr]);
    if (!descr.isEmpty()) findings += descr;
    // The node gets three child lines in every case; with no data a line holds just its caption.
    n.children = {codes, QStringLiteral("СИМП: ") + specialists.join(QStringLiteral("; ")), findings};
    return n;
}

bool isOne(const QVariant& v) { return !v.isNull() && v.toInt() == 1; }

}  // namespace

QString PatientSummary::referralTypeText(const QString& docType)
{
    bool ok = false;
    // Text that is not a number converts to 0, which has no case, so it ends in the default like
    // the types without a text, 6 and 8 among them.
    switch (docType.trimmed().toInt(&ok)) {
    case 1: return QStringLiteral(" / Остро заболяване /");
    case 2: return QStringLiteral(" / Хронично заболяване /");
    case 3: return QStringLiteral(" / Първонач. диспансеризация /");
    case 4: return QStringLiteral(" / Диспансерно наблюдение /");
    case 5: return QStringLiteral(" / Избор на друг специалист /");
    case 7: return QStringLiteral(" / Профилактика над 18 г. /");
    case 9: return QStringLiteral(" / Майчино здравеопазване /");
    case 10: return QStringLiteral(" / Детско здравеопазване /");
    case 11: return QStringLiteral(" / Избор на друг специалист АГ /");
    case 12: return QStringLiteral(" / Избор на друг специалист Детско здравеоп. /");
    default: return {};
    }
}

PatientSummaryData PatientSummary::read(db::Database& db, const QString& patientKey, int year)
{
    PatientSummaryData out;
    bool ok = false;
    const int patient = patientKey.trimmed().toInt(&ok);
    // An empty, non-numeric, zero or negative key returns before a transaction is started.
    if (!ok || patient <= 0) return out;
    const QDate from = periodStart(year), to = periodEnd(year);

    db::Transaction tra(db, db::TransactionParams::report());
    tra.start();
    db::Query q(db, tra);

    // The one query object is reused, so each result is fetched whole before the next setSql().
    q.setSql(dispensarySql());
    q.setParams({patient});
    q.open();
    for (const QVariantList& r : q.fetchAll()) {
        const QString code = trimmed(r[0]), name = trimmed(r[1]);
        if (!code.isEmpty() && !name.isEmpty()) out.dispensaryDiagnoses << code + QStringLiteral(" - ") + name;
    }

    q.setSql(labReferralsSql());
    q.setParams({patient, from, to});
    q.open();
    for (const QVariantList& r : q.fetchAll()) {
        const QString tests = trimmed(r[2]);
        // Without test names there is nothing to list, so the referral is skipped even if it has a
        // date and a diagnosis.
        if (tests.isEmpty()) continue;
        QString line;
        if (r[0].toDate().isValid()) line += dateText(r[0]) + QStringLiteral(" - ");
        const QString code = trimmed(r[1]);
        if (!code.isEmpty()) line += QStringLiteral("МКБ ") + code + QStringLiteral(" -   ");
        // With every part present the line reads like "<date> - МКБ I10 -   <tests> / Хронично
        // заболяване /"; a missing date or code takes its separator with it.
        line += tests + referralTypeText(trimmed(r[3]));
        out.labReferrals << line << QString();
    }

    q.setSql(sheetsSql());
    q.setParams({patient, from, to});
    q.open();
    QStringList specialistLines;
    for (const QVariantList& r : q.fetchAll()) {
        // A sheet whose dispensary or prophylactic mark is empty belongs to none of the examination sections.
        const bool disp = isOne(r[Disp]), prof = isOne(r[Prof]);
        const bool marked = !r[Disp].isNull() && !r[Prof].isNull();
        // The sections are not exclusive: a sheet with both marks at 1 is listed under both. The
        // null test guards only the last section, so a sheet with one mark at 1 and the other null
        // still appears under the mark it has.
        if (disp) out.dispensaryExams.push_back(examNode(r, false, QStringLiteral("Данни от поле изследвания: ")));
        if (prof) out.prophylacticExams << examLine(r);
        if (marked && !disp && !prof)
            out.otherExams.push_back(examNode(r, true, QStringLiteral("Данни от поле изследвания: ")));
        QString line;
        // Each name is followed by a comma, the last one too, so a sheet with a referral gives a
        // non-empty line even if the name is missing. A sheet without a valid date is left out
        // below.
        for (int i = 0; i < 4; ++i)
            if (!trimmed(r[Simp1 + 2 * i]).isEmpty()) line += trimmed(r[Simp1 + 2 * i + 1]) + QLatin1Char(',');
        if (!line.isEmpty() && r[Date].toDate().isValid())
            specialistLines << dateText(r[Date]) + QStringLiteral("  -  ") + line;
    }
    out.specialistReferrals = specialistLines.join(QLatin1Char('\n'));
    tra.commit();
    return out;
}

}  // namespace quorvel
