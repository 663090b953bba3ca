#include "fundreports/StatusExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "status/HealthStatus.h"
#include "platform/core/OwnerOnly.h"

namespace quorvel::fundreports {

namespace {

// A reply is a few kilobytes: read whole and written over the target, which is much cheaper than a copy through
// a temporary file for each of a month's thousands.
bool copyFile(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) return false;
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    restrictToOwner(out);
    if (out.write(bytes) != bytes.size()) return false;
    return out.flush() && out.error() == QFileDevice::NoError;
}

}  // namespace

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
        // A file of that name is replaced (a link of that name is taken away first, so that nothing is written
        // through it); a folder or a read-only place makes the copy fail and say so.
        if (QFileInfo(copy).isSymLink()) QFile::remove(copy);
        if (copyFile(source, copy)) {
            ++result.copied;
        } else {
            fail(name);
        }
        if (onFile) onFile(name);
    }
    return result;
}

}  // namespace quorvel::fundreports
