#include "fundreports/SpecialistStatementGroup.h"

#include <algorithm>

namespace quorvel::fundreports {

QStringList SpecialistGroupRun::databases(const QStringList& lines)
{
    QStringList out;
    for (const QString& line : lines) {
        const QString path = line.trimmed();
        if (!path.isEmpty()) out << path;
    }
    return out;
}

void SpecialistGroupRun::add(SpecialistCounts& sums, const SpecialistCounts& one)
{
    for (const auto& [row, n] : one.grid1) sums.grid1[row] += n;
    for (const auto& [row, n] : one.standardsMonth) sums.standardsMonth[row] += n;
    for (const auto& [row, n] : one.standardsQuarter) sums.standardsQuarter[row] += n;
    for (const auto& [row, s] : one.moneyMonth) sums.moneyMonth[row] += s;
    for (const auto& [row, s] : one.moneyQuarter) sums.moneyQuarter[row] += s;

    for (const HighlySpecialised& h : one.highlySpecialised) {
        auto it = std::find_if(sums.highlySpecialised.begin(), sums.highlySpecialised.end(),
                               [&](const HighlySpecialised& e) { return e.code == h.code; });
        if (it == sums.highlySpecialised.end()) {
            if (sums.highlySpecialised.size() >= SpecialistCounts::kHighlySpecialisedRows) {
                if (h.sheets > 0) sums.beyondRows << (h.code + QLatin1Char(' ') + h.name).trimmed();
                continue;
            }
            sums.highlySpecialised << HighlySpecialised{h.code, h.name, h.price, 0};
            it = sums.highlySpecialised.end() - 1;
        } else if (h.price) {
            it->price = h.price;
        }
        it->sheets += h.sheets;
    }
    sums.beyondRows << one.beyondRows;
}

SpecialistCounts SpecialistGroupRun::run(const QStringList& paths, const SpecialistPeriod& period, int doctorId,
                                         const db::ConnectOptions& options,
                                         const std::function<void(int, int)>& afterEach)
{
    SpecialistCounts sums;
    int done = 0;
    for (const QString& path : paths) {
        try {
            db::Database database;
            database.connect(path, options);
            // The speciality's code is whatever the doctor has in that database; physiotherapy is never billed
            // in the joint figures.
            add(sums, SpecialistFigures(database).count(period, doctorId, 0, SpecialistFigures::Physiotherapy::Never));
            database.disconnect();
        } catch (const db::DbError& e) {
            throw GroupRunError(path, QString::fromUtf8(e.what()));
        }
        if (afterEach) afterEach(++done, int(paths.size()));
    }
    return sums;
}

}  // namespace quorvel::fundreports
