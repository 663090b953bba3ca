/*
 * Adds up one doctor's figures over several databases into a single set of counts. The run takes
 * the paths in order, connects to each in turn, counts the period there and merges the result into
 * running sums. A failure in one database ends the run with an error naming its path, so partial
 * sums are never returned. An empty path list gives empty sums.
 */
#include "fundreports/SpecialistStatementGroup.h"

#include <algorithm>
#include <optional>

#include "shell/DatabaseLines.h"

namespace quorvel::fundreports {

QStringList SpecialistGroupRun::databases(const QStringList& lines) { return nastr::databaseLines(lines).paths(); }

void SpecialistGroupRun::add(SpecialistCounts& sums, const SpecialistCounts& one)
{
    for (const auto& [row, n] : one.grid1) sums.grid1[row] += n;
    for (const auto& [row, n] : one.standardsMonth) sums.standardsMonth[row] += n;
    for (const auto& [row, n] : one.standardsQuarter) sums.standardsQuarter[row] += n;
    for (const auto& [row, s] : one.moneyMonth) sums.moneyMonth[row] += s;
    for (const auto& [row, s] : one.moneyQuarter) sums.moneyQuarter[row] += s;

    // Rows are matched by code and limited in number, so the order of the databases decides which
    // codes get one. Once the rows are full, a new code with sheets is only named in beyondRows,
    // while codes already held keep adding up.
    for (const HighlySpecialised& h : one.highlySpecialised) {
        auto it = std::find_if(sums.highlySpecialised.begin(), sums.highlySpecialised.end(),
                               [&](const HighlySpecialised& e) { return e.code == h.code; });
        if (it == sums.highlySpecialised.end()) {
            if (sums.highlySpecialised.size() >= SpecialistCounts::kHighlySpecialisedRows) {
                if (h.sheets > 0) sums.beyondRows << (h.code + QLatin1Char(' ') + h.name).trimmed();
                continue;
            }
            // Starts at 0 because the common addition below adds the sheets; the iterator is taken
            // anew since appending can move the elements.
            sums.highlySpecialised << HighlySpecialised{h.code, h.name, h.price, 0};
            it = sums.highlySpecialised.end() - 1;
        } else if (h.price) {
            // The last price given wins for the whole row: 3 sheets at 10, then 2 at 12, become 5
            // at 12.
            it->price = h.price;
        }
        it->sheets += h.sheets;
    }
    sums.beyondRows << one.beyondRows;
}

namespace {

// The counts are meaningful only while error is empty.
struct Outcome {
    SpecialistCounts counts;
    std::optional<QString> error;
};

Outcome figuresOf(const QString& path, const SpecialistPeriod& period, int doctorId, const db::ConnectOptions& options)
{
    Outcome out;
    try {
        db::Database database;
        database.connect(path, options);
        // The speciality's code is whatever the doctor has in that database; physiotherapy is never billed in the
        // joint figures.
        out.counts = SpecialistFigures(database).count(period, doctorId, 0, SpecialistFigures::Physiotherapy::Never);
        database.disconnect();
    } catch (const std::exception& e) {
        out.error = QString::fromUtf8(e.what());
    }
    return out;
}

}  // namespace

SpecialistCounts SpecialistGroupRun::run(const QStringList& paths, const SpecialistPeriod& period, int doctorId,
                                         const db::ConnectOptions& options,
                                         const std::function<void(int, int)>& afterEach)
{
    // One database after another: reading them side by side on worker threads was measured no faster on the
    // embedded engine.
    SpecialistCounts sums;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const Outcome out = figuresOf(paths[i], period, doctorId, options);
        if (out.error) throw GroupRunError(paths[i], *out.error);
        add(sums, out.counts);
        // Reports progress after the merge, counting from 1: three paths give (1, 3), (2, 3), (3,
        // 3).
        if (afterEach) afterEach(int(i) + 1, int(paths.size()));
    }
    return sums;
}

}  // namespace quorvel::fundreports
