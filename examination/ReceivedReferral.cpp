/*
 * Answers questions about a received referral by reading the database and applying fixed rules,
 * without keeping state between calls. The primary visit look-up runs up to two stored procedures
 * through run() and merges their answers into one PrimaryVisit, while the age check works only on
 * the values it is given. The waiting list is read and deleted from separately, the reserved
 * entry's RESERV_ID linking the two.
 */
#include "examination/ReceivedReferral.h"

#include "examination/CommittedRead.h"

namespace quorvel::receivedreferral {

// Spaces around the kind are ignored but case is not, so "3a" gives 0.
int visitTypeGroup(const QString& blankKind)
{
    const QString k = blankKind.trimmed();
    if (k == QLatin1String("3")) return 2;
    if (k == QStringLiteral("3A") || k == QStringLiteral("3А")) return 3;  // Latin or Cyrillic A, as typed
    if (k == QLatin1String("6")) return 4;
    return 0;
}

namespace {

struct Attempt {
    QVariant listId, oplId, numOpl, firstVisitNum, observDate, firstVisitDate;
};

// One procedure with the dates of the sheet it names, in one statement.
Attempt run(db::Database& db, const char* procedure, const VisitQuery& q)
{
    // Ids of 0 or less mean "not given" and reach the procedure as NULL.
    const auto orNull = [](int v) { return v > 0 ? QVariant(v) : QVariant(); };
    // A procedure name cannot be a bound parameter, so it is put into the text; the callers pass
    // literals only. The left join keeps the procedure's row even when LIST_ID matches no sheet,
    // with null dates.
    CommittedRead r(db,
                    QStringLiteral("SELECT P.LIST_ID, P.OPL_ID, P.NUM_OPL, P.NUM_AMB_FIRSTVIS, A.OBSERV_DATA, A.DATE_FIRST_VIS "
                                   "FROM %1(?, ?, ?, ?, ?, ?) P LEFT JOIN AMBULATLIST A ON A.AMBULLIST_ID = P.LIST_ID")
                        .arg(QLatin1String(procedure)),
                    {q.patientId, q.date, q.time, orNull(q.doctorId), orNull(q.periodId), q.leadMkb});
    Attempt a;
    // No row leaves the fields as invalid variants, which set() treats the same as nulls.
    if (r.q().eof()) return a;
    a.listId = r.q().field(0);
    a.oplId = r.q().field(1);
    a.numOpl = r.q().field(2);
    a.firstVisitNum = r.q().field(3);
    a.observDate = r.q().field(4);
    a.firstVisitDate = r.q().field(5);
    return a;
}

bool set(const QVariant& v) { return v.isValid() && !v.isNull(); }

}  // namespace

PrimaryVisit findPrimaryVisit(db::Database& db, const VisitQuery& q)
{
    PrimaryVisit v;
    // The referring doctor, not the sheet key, decides whether the first look-up succeeded; a
    // sheet without one still leads to the second.
    Attempt a = run(db, "LAST_AMB_LIST", q);
    if (set(a.oplId)) {
        // The primary visit itself: its own date is the primary visit's.
        v.source = PrimaryVisit::Source::Primary;
        v.firstVisitDate = a.observDate;
    } else {
        // An earlier visit of any kind: the primary visit's date is the one that sheet names.
        a = run(db, "LAST_AMB_LIST_REAL", q);
        if (!set(a.listId)) return v;
        v.source = PrimaryVisit::Source::Earlier;
        // Without a referring doctor the source stays Earlier but no first visit date is given,
        // and takesOver() is then false.
        if (set(a.oplId)) v.firstVisitDate = a.firstVisitDate;
    }
    v.listId = a.listId;
    v.referringDoctor = a.oplId;
    v.referralNumber = a.numOpl;
    v.firstVisitNumber = a.firstVisitNum;
    return v;
}

bool primaryVisitTooOld(const QDate& examDate, const QDate& firstVisitDate, bool specialist, const QVariantMap& sheet)
{
    if (!specialist || !examDate.isValid() || !firstVisitDate.isValid()) return false;
    // Exactly 30 days is still in time: from 1 March to 31 March gives no warning, to 1 April (31
    // days) the marks below decide.
    if (firstVisitDate.daysTo(examDate) <= 30) return false;
    // A single mark of 1 suppresses the warning. A column absent from the map reads as an invalid
    // value and counts as unmarked.
    for (const char* c : {"WORK_EKSPERT", "RECEPT_HOSPIT", "VSD", "DISP_OBS", "PROFILAKT_OBS"}) {
        const QVariant v = sheet.value(QLatin1String(c));
        if (!v.isNull() && v.isValid() && v.toInt() == 1) return false;
    }
    return true;
}

const QStringList& waitingReferralColumns()
{
    static const QStringList columns = {
        QStringLiteral("OPL_NUM"),  QStringLiteral("OPLAMBLIST"), QStringLiteral("COD_SPEC"),   QStringLiteral("NAET"),
        QStringLiteral("ZAMESTVASH"), QStringLiteral("ZAM_UIN"),  QStringLiteral("DOC_TYPE"),   QStringLiteral("VISIT_TYPE"),
        QStringLiteral("NAPOPLDATA"), QStringLiteral("OPL_DOC_ID"),
    };
    return columns;
}

std::vector<WaitingEntry> waitingEntries(db::Database& db)
{
    QString columns;
    // The names come from the fixed list above, so the columns read here and those carried into
    // the sheet stay the same.
    for (const QString& c : waitingReferralColumns()) columns += QStringLiteral(", R.") + c;
    CommittedRead r(db, QStringLiteral("SELECT P.EGN, P.NAME, R.RESDATE, P.FAMILI_NAME, R.PATIENT_ID, R.RESERV_ID, "
                                       "R.OBSERVED%1 FROM RESERVT R JOIN PATIENT P ON P.PATIENT_ID = R.PATIENT_ID "
                                       "ORDER BY R.RESDATE, R.RESERV_ID")
                            .arg(columns));
    std::vector<WaitingEntry> out;
    for (; !r.q().eof(); r.q().next()) {
        WaitingEntry e;
        // Keys are put in upper case because lookups in the map, such as WaitingEntry::key(), are
        // case-sensitive.
        for (int i = 0; i < r.q().fieldCount(); ++i) e.values.insert(r.q().fieldName(i).toUpper(), r.q().field(i));
        out.push_back(std::move(e));
    }
    return out;
}

bool removeWaitingEntry(db::Database& db, const QVariant& reservId)
{
    // A missing key returns false without touching the database.
    if (reservId.isNull() || !reservId.isValid()) return false;
    return db::executeCommitted(db, QStringLiteral("DELETE FROM RESERVT WHERE RESERV_ID = ?"), {reservId}) > 0;
}

}  // namespace quorvel::receivedreferral
