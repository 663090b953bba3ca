/*
 * Counts the marked examinations of each listed patient since New Year: one query groups the days
 * by patient, and two binary searches for each listed pair give the count without further reads.
 */
#include "reports/ExamOrdinal.h"

#include <QHash>
#include <algorithm>

#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace quorvel::reports {

std::vector<int> examinationOrdinals(db::Database& db, db::Transaction& tra, const QString& mark,
                                     const QVariant& markValue, const QDate& from, const QDate& to,
                                     const std::vector<std::pair<int, QDate>>& listed)
{
    std::vector<int> out;
    if (listed.empty()) return out;
    QHash<int, std::vector<QDate>> days;
    db::Query q(db, tra);
    q.setSql(QStringLiteral("SELECT a.PATIENT_ID, a.OBSERV_DATA FROM AMBULATLIST a WHERE ") + mark +
             QStringLiteral(" AND a.OBSERV_DATA BETWEEN ? AND ?"));
    // Starts at New Year, not at from, because earlier examinations of the year count as well.
    q.setParams({markValue, QDate(from.year(), 1, 1), to});
    q.open();
    while (!q.eof()) {
        days[q.field(0).toInt()].push_back(q.field(1).toDate());
        q.next();
    }
    q.close();
    for (auto it = days.begin(); it != days.end(); ++it) std::sort(it->begin(), it->end());
    out.reserve(listed.size());
    for (const auto& [patient, day] : listed) {
        const std::vector<QDate>& d = days[patient];
        const auto first = std::lower_bound(d.begin(), d.end(), QDate(day.year(), 1, 1));
        // With days 5 Jan, 3 Feb, 3 Feb and 9 Mar, a listed 3 Feb gives 3 - 0 = 3; a patient with
        // no days gives 0.
        const auto past = std::upper_bound(d.begin(), d.end(), day);
        out.push_back(int(past - first));
    }
    return out;
}

}  // namespace quorvel::reports
