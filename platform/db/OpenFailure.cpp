/*
 * Turns an engine error and a database path into one phrase; the tests run in order and the first
 * match wins. Lock conflicts and shutdowns are told from the error alone. Then the path decides
 * whether server codes are read or the local file is looked at, its first bytes by
 * startsLikeADatabase(). What matches nothing gets the phrase that names the log.
 */
#include "platform/db/OpenFailure.h"

#include <QFile>
#include <QFileInfo>
#include <ibase.h>

#include "platform/db/DbError.h"
#include "platform/db/ServerPath.h"

namespace quorvel::db {

bool startsLikeADatabase(const QString& path)
{
    constexpr qint64 kSmallestPage = 1024;
    constexpr char kHeaderPageType = 1;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return true;
    const QByteArray head = f.read(kSmallestPage);
    // The size is compared first, so at(0) is not reached on an empty read; a file of 1023 bytes
    // fails whatever its first byte is.
    return head.size() == kSmallestPage && head.at(0) == kHeaderPageType;
}

QString failureReason(const QString& path, const DbError& error)
{
    if (error.isLockConflict())
        return QStringLiteral("друго работно място променя същите данни в момента; опитайте отново след малко");
    const long code = error.gdsCode();
    if (code == isc_shutdown || code == isc_shutinprog || code == isc_att_shutdown)
        return QStringLiteral("базата данни е спряна за поддръжка (архивиране или поправка); опитайте отново по-късно");
    // A server's path skips the file checks below even when none of its codes match: isc_wrong_ods
    // from a server goes on to the general tests at the end.
    if (const std::optional<ServerPath> server = serverPathOf(path.trimmed())) {
        if (code == isc_login)
            return QStringLiteral("сървърът %1 не прие потребителя и паролата от настройките на програмата")
                .arg(server->host);
        if (error.isUnanswered() || code == isc_network_error || code == isc_net_read_err ||
            code == isc_net_write_err || code == isc_conn_lost)
            return QStringLiteral("сървърът %1 не отговаря").arg(server->host);
        if (code == isc_io_error) return QStringLiteral("сървърът %1 няма такъв файл на база данни").arg(server->host);
    } else if (code == isc_io_error || code == isc_bad_db_format || code == isc_wrong_ods || code == 0) {
        const QFileInfo file(path.trimmed());
        if (!file.exists()) return QStringLiteral("файлът не съществува");
        if (file.isDir()) return QStringLiteral("това е папка, а не файл на база данни");
        // A file that cannot be opened passes startsLikeADatabase(), so with isc_io_error it
        // reaches the permission test below instead of being called damaged.
        if (code == isc_bad_db_format || code == isc_wrong_ods || !startsLikeADatabase(file.filePath()))
            return QStringLiteral("файлът не е база данни на програмата или е повреден");
        if (!file.isReadable() || !file.isWritable())
            return QStringLiteral("няма права за четене и запис на файла");
    }
    if (error.isMissingObject())
        return QStringLiteral("в базата данни липсва таблица или поле, което програмата търси; тя е от друг вид или от "
                              "по-стара версия на програмата");
    if (error.isConnectionLost()) return QStringLiteral("връзката с базата данни прекъсна");
    return QStringLiteral("базата данни отказа действието (подробностите са записани във файла LANError.txt)");
}

}  // namespace quorvel::db
