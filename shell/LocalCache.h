#pragma once
// The workstation's local copies of twelve code lists of the main database, so that pickers, lookups and the
// prescription checks read them without the database server. The cache files lie in Data/Local; pristine empty
// copies of the same files in Data/LocalOriginal repair the cache; the maker's download area can refresh the
// pristine copies. The refill and the repair are methods of TDataModule1 (LoadLokalDB, BigSwitch, CopyLokalDB,
// GetLokalFromNet, in shell/LocalCache.cpp); this header holds what they share with the setup program.

#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

#include "platform/localdb/LocalTable.h"

namespace quorvel::localcache {

// One mirrored code list: the cache file with its columns, and the source table with the column read into
// each local column (same position).
struct Mirror {
    localdb::TableDef local;
    QString sourceTable;
    QStringList sourceColumns;
    QString sourceKey;  // the rows are copied in key order; empty: the table's own order

    const QString& fileName() const { return local.fileName; }
};

// The twelve mirrors in the order of the full refill.
const std::vector<Mirror>& mirrors();
// The mirror of that file name (exact spelling); null for any other name.
const Mirror* mirror(const QString& fileName);
// The pristine copies fetched by a repair, in their order (one of them twice).
const QStringList& downloadOrder();

QString cachePath(const QString& fileName);     // Data/Local/<name>
QString pristinePath(const QString& fileName);  // Data/LocalOriginal/<name>

// The maker's download area (a setting, "http://host/path/"); empty when the installation has none.
constexpr const char* kDownloadBaseUrlKey = "Maker/DownloadBaseUrl";
// The address of a pristine copy: the download area, "quorvelfiles/" and the file name; empty without a
// download area.
QString downloadUrl(const QString& fileName);

// A download that failed for a reason other than the server's refusal or its closing of the connection.
class DownloadError : public std::runtime_error {
public:
    explicit DownloadError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

// Makes the pristine copy from the program's own definition when it is missing or is not a sound table of the
// mirror's columns (a repair from a damaged copy would only bring the damage back). False when it cannot be
// made.
bool ensurePristineCopy(const Mirror& m, QString* error = nullptr);

// A new workstation: the two folders, every pristine copy, and a cache file for each one that is missing
// (existing cache files are left for the log-in to refill).
bool prepareWorkstationTables(QString* error = nullptr);

}  // namespace quorvel::localcache
