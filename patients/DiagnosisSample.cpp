#include "patients/DiagnosisSample.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include "platform/core/Folders.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

namespace quorvel {

namespace {

const QString kActive = QStringLiteral("Д");

[[noreturn]] void bad(const QString& path, int line, const QString& why)
{
    throw db::DbError::client(QStringLiteral("%1, ред %2: %3").arg(path).arg(line).arg(why));
}

}  // namespace

QString DiagnosisSample::defaultPath()
{
    return Folders::join(Folders::join(Folders::shippedDataDir(), QStringLiteral("codelists")),
                         QStringLiteral("mkb10-sample.tsv"));
}

DiagnosisSampleResult DiagnosisSample::loadInto(db::Database& db, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw db::DbError::client(QStringLiteral("Липсва файлът ") + path);
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));

    db::Transaction tra(db);
    db::TransactionGuard guard(tra);
    if (db::exists(tra, QStringLiteral("SELECT FIRST 1 MKB_ID FROM MKB_CODE"))) return {};

    DiagnosisSampleResult result;
    QHash<QString, int> groupIds;  // the file's group keys -> GROUP_ID
    db::Query group(db, tra);
    group.setSql(QStringLiteral(
        "INSERT INTO MKB_GROUP (GROUP_ID, GROUP_NAME, IN_GROUP, ACTIVE_GR) VALUES (0, ?, ?, ?) RETURNING GROUP_ID"));
    db::Query code(db, tra);
    code.setSql(QStringLiteral(
        "INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, GROUP_ID, ACTIVE_MKB) VALUES (0, ?, ?, ?, ?)"));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() != 4 || f[1].trimmed().isEmpty() || f[3].trimmed().isEmpty())
            bad(path, i + 1, QStringLiteral("очакват се четири полета, разделени с табулация"));
        const QString key = f[1].trimmed();
        const QString parent = f[2].trimmed();
        const QString name = f[3].trimmed();
        if (f[0] == QLatin1String("G")) {
            if (groupIds.contains(key)) bad(path, i + 1, QStringLiteral("групата ") + key + QStringLiteral(" е повторена"));
            if (!parent.isEmpty() && !groupIds.contains(parent))
                bad(path, i + 1, QStringLiteral("непозната група ") + parent);
            group.setParams({name, parent.isEmpty() ? -1 : groupIds.value(parent), kActive});
            group.open();
            groupIds.insert(key, group.field(0).toInt());
            group.close();
            ++result.groups;
        } else if (f[0] == QLatin1String("C")) {
            if (!groupIds.contains(parent)) bad(path, i + 1, QStringLiteral("непозната група ") + parent);
            code.setParams({key, name, groupIds.value(parent), kActive});
            code.open();
            code.close();
            ++result.codes;
        } else {
            bad(path, i + 1, QStringLiteral("непознат вид на реда: ") + f[0]);
        }
    }
    guard.commit();
    return result;
}

}  // namespace quorvel
