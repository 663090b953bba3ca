/*
 * Reads a patient's earlier examinations and dispensary registrations for display, without writing
 * anything. Most queries go through rows(), which runs one statement in its own transaction and
 * hands back plain value lists that the callers turn into dates, month flags or text by column
 * position. The functions share no state and can be called in any order. Since values are taken by
 * position, a change to a SELECT list must be matched in the loop below it.
 */
#include "referrals/PatientHistory.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/text/Formats.h"

namespace quorvel::history {

namespace {

// The rows are fetched whole before the commit, so callers loop over them with neither query nor
// transaction open. The values in params must stand in the order of the question marks in sql.
std::vector<QVariantList> rows(db::Database& db, const QString& sql, const QVariantList& params)
{
    db::Transaction t(db, db::TransactionParams::report());
    db::Query q(db, t);
    q.setSql(sql);
    q.setParams(params);
    q.open();
    std::vector<QVariantList> all = q.fetchAll();
    t.commit();
    return all;
}

}  // namespace

std::vector<Examination> examinations(db::Database& db, const QVariant& patientId, Programme programme)
{
    QString sql = QStringLiteral("SELECT AMBULLIST_ID, OBSERV_DATA FROM AMBULATLIST WHERE PATIENT_ID = ?");
    QVariantList params{patientId};
    if (programme != Programme::All) {
        sql += QStringLiteral(" AND COMMPROG_NUM = ?");
        params << (programme == Programme::Children ? QStringLiteral("02") : QStringLiteral("01"));
    }
    // The key as second sort term gives two examinations of the same day a fixed order.
    sql += QStringLiteral(" ORDER BY OBSERV_DATA, AMBULLIST_ID");
    std::vector<Examination> list;
    for (const QVariantList& r : rows(db, sql, params)) list.push_back({r.value(0).toInt(), r.value(1).toDate()});
    return list;
}

// The patient's sheets come by the patient's index; "+ 0" keeps the engine from walking the whole date index
// for the order or reading every sheet of the practice since the date.
std::vector<QDate> dispensaryDates(db::Database& db, const QVariant& patientId)
{
    std::vector<QDate> dates;
    for (const QVariantList& r :
         rows(db, QStringLiteral("SELECT OBSERV_DATA FROM AMBULATLIST WHERE PATIENT_ID = ? AND DISP_OBS = 1 "
                                 "ORDER BY OBSERV_DATA + 0"),
              {patientId}))
        dates.push_back(r.value(0).toDate());
    return dates;
}

Texts texts(db::Database& db, int examinationId)
{
    const QVariantMap r = db::firstRow(db,
                                       QStringLiteral("SELECT LEADING_DIAG, ANAMNEZA, REAL_CONDIT, OBSERV_DESCR, TERAPY "
                                                      "FROM AMBULATLIST WHERE AMBULLIST_ID = ?"),
                                       {examinationId});
    // A NULL column, or one absent from the map, gives an empty string. The braces below fill
    // Texts by position, so their order must follow its fields.
    const auto s = [&](const char* c) { return r.value(QLatin1String(c)).toString(); };
    return {s("LEADING_DIAG"), s("ANAMNEZA"), s("REAL_CONDIT"), s("OBSERV_DESCR"), s("TERAPY")};
}

YearMonths months(db::Database& db, const QVariant& patientId, Kind kind, int workingYear)
{
    // A column name cannot be bound as a parameter, so it is put into the text with arg(); it
    // comes from these two literals.
    const QString column = kind == Kind::Prophylactic ? QStringLiteral("PROFILAKT_OBS") : QStringLiteral("DISP_OBS");
    YearMonths m;
    // The working year from its first day on; the year before, whole.
    const QDate from(workingYear - 1, 1, 1), previousEnd(workingYear - 1, 12, 31);
    for (const QVariantList& r :
         rows(db,
              QStringLiteral("SELECT DISTINCT EXTRACT(YEAR FROM OBSERV_DATA), EXTRACT(MONTH FROM OBSERV_DATA) "
                             "FROM AMBULATLIST WHERE PATIENT_ID = ? AND %1 = 1 AND OBSERV_DATA + 0 >= ?")
                  .arg(column),
              {patientId, from})) {
        const int year = r.value(0).toInt(), month = r.value(1).toInt();
        // The month becomes an array index below, so a value outside 1 to 12 must be dropped here.
        // With workingYear 2024, a row (2023, 11) sets previous[10] and a row (2024, 3) sets
        // working[2].
        if (month < 1 || month > 12) continue;
        if (year == workingYear - 1 && QDate(year, month, 1) <= previousEnd) m.previous[month - 1] = true;
        else if (year >= workingYear) m.working[month - 1] = true;
    }
    return m;
}

// The left join keeps a registration whose diagnosis has no row in MKB_CODE; its code is then
// printed empty, as is an invalid date. A patient without registrations gets the opening label
// alone.
QString dispensaryLine(db::Database& db, const QVariant& patientId)
{
    QString line = QStringLiteral("Дата на диспансеризиране:  ");
    for (const QVariantList& r :
         rows(db,
              QStringLiteral("SELECT M.MKB_CODE, D.BEGDATE FROM DISP_PATIENTS D LEFT JOIN MKB_CODE M ON M.MKB_ID = D.MKB_ID "
                             "WHERE D.PATH_ID = ? ORDER BY D.BEGDATE, D.DISP_ID"),
              {patientId}))
        line += QStringLiteral("МКБ: ") + r.value(0).toString().trimmed() + QStringLiteral(", Дата:  ") +
                (r.value(1).toDate().isValid() ? text::shortDate(r.value(1).toDate()) : QString()) + QStringLiteral(" / ");
    return line;
}

}  // namespace quorvel::history
