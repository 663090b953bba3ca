#include "fundreports/StatusExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "status/HealthStatus.h"

namespace quorvel::fundreports {

QString StatusExport::targetFolder(const QString& chosenFolder, int month)
{
    return QDir(chosenFolder).filePath(QStringLiteral("Osig_%1").arg(month));
}

QStringList StatusExport::replyNames(db::Database& db, const ReportMonth& month)
{
    db::Transaction tra(db, db::TransactionParams::report());
    db::TransactionGuard guard(tra);
    db::Query q(db, tra);
    q.setSql(QStringLiteral("SELECT CheckOsig FROM AMBULATLIST WHERE OBSERV_DATA >= ? AND OBSERV_DATA < ? "
                            "AND (PAY_OBSERV IS NULL OR PAY_OBSERV = 0)"));
    q.setParams({month.first, month.next});
    QStringList names;
    for (q.open(); !q.eof(); q.next()) {
        const QVariant v = q.field(0);
        if (!v.isNull() && !v.toString().isEmpty()) names << v.toString();
    }
    q.close();
    guard.commit();
    return names;
}

StatusExportResult StatusExport::copyReplies(const QStringList& names, const QString& sourceFolder, const QString& chosenFolder,
                                             int month, const std::function<void(const QString&)>& onFile)
{
    StatusExportResult result;
    const QString target = targetFolder(chosenFolder, month);
    const auto fail = [&](const QString& name) {
        if (!result.notCopied.contains(name)) result.notCopied << name;
    };
    for (const QString& name : names) {
        // The name comes from a sheet: only a plain name inside the reply folder is read.
        if (!online::isReplyFileName(name)) {
            fail(name);
            continue;
        }
        const QString source = QDir(sourceFolder).filePath(name);
        if (!QFileInfo(source).isFile()) continue;
        if (!QFileInfo(target).isDir() && !QDir(chosenFolder).mkdir(QFileInfo(target).fileName())) {
            fail(name);
            continue;
        }
        const QString copy = QDir(target).filePath(name);
        // A file of that name is replaced; a folder or a read-only place makes the copy fail and say so.
        if (QFileInfo(copy).isFile() || QFileInfo(copy).isSymLink()) QFile::remove(copy);
        if (QFile::copy(source, copy)) {
            ++result.copied;
        } else {
            fail(name);
        }
        if (onFile) onFile(name);
    }
    return result;
}

}  // namespace quorvel::fundreports
