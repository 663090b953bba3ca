#pragma once
// The month's insurance-status replies handed to the fund: the reply file of every unpaid examination of the
// month is copied from the reply folder into "Osig_<month>" inside a folder the user picks. Only plain file names
// of the reply folder are read, and nothing is written outside the month's folder.

#include <QString>
#include <QStringList>
#include <functional>

#include "fundreports/MonthReport.h"

namespace quorvel::db {
class Database;
}

namespace quorvel::fundreports {

struct StatusExportResult {
    int copied = 0;          // copies made (a reply named by two examinations counts twice)
    QStringList notCopied;   // names found but not copied, each once, in the order met
    bool ok() const { return notCopied.isEmpty(); }
};

class StatusExport {
public:
    // "Osig_" and the month number without a leading zero, inside the chosen folder.
    static QString targetFolder(const QString& chosenFolder, int month);

    // The reply names of the month's unpaid examinations (null and empty names left out), in the order the
    // database gives them, read in one read-only transaction.
    static QStringList replyNames(db::Database& db, const ReportMonth& month);

    // Copies the named replies from sourceFolder into the month's folder inside chosenFolder, replacing a file of
    // the same name there. A name that is not a plain file name, or whose copy fails, is counted as not copied;
    // a name without a file in the source folder is passed over. The month's folder is made only when a reply is
    // found. onFile hears each name as it is copied.
    static StatusExportResult copyReplies(const QStringList& names, const QString& sourceFolder, const QString& chosenFolder,
                                          int month, const std::function<void(const QString&)>& onFile = {});
};

}  // namespace quorvel::fundreports
