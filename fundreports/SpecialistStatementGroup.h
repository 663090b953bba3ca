#pragma once
// The joint figures of a group practice: every doctor's database that nastr.txt lists is read on an attachment
// of its own (the program's main connection stays on the logged-in doctor's database for the other windows), the
// logged-in doctor's key is looked up in each, and the figures are added up. The highly specialised procedures
// are merged by code into at most seven rows.

#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

#include "fundreports/SpecialistFigures.h"
#include "platform/db/Database.h"

namespace quorvel::fundreports {

// A listed database that could not be opened or read; `path` names it for the user.
class GroupRunError : public std::runtime_error {
public:
    GroupRunError(QString path, const QString& reason)
        : std::runtime_error(reason.toStdString()), path(std::move(path)), reason(reason)
    {
    }
    QString path;
    QString reason;
};

class SpecialistGroupRun {
public:
    // The database paths among nastr.txt's lines, as every reader of the file takes them (shell/DatabaseLines.h).
    static QStringList databases(const QStringList& lines);

    // Adds one database's figures into the running sums. The financial report and the fee count are not part of
    // the joint figures and stay as they are. A procedure code already in the table adds its sheets there and
    // takes the later database's price when it has one; a new code takes the next free row of the seven; a code
    // with sheets that finds no row is named in beyondRows.
    static void add(SpecialistCounts& sums, const SpecialistCounts& one);

    // The joint figures of the listed databases in list order, each read in a snapshot of its own without the
    // physiotherapy rows. Throws GroupRunError naming the first database that fails; `afterEach` is told how many
    // are done.
    static SpecialistCounts run(const QStringList& paths, const SpecialistPeriod& period, int doctorId,
                                const db::ConnectOptions& options,
                                const std::function<void(int done, int total)>& afterEach = {});
};

}  // namespace quorvel::fundreports
