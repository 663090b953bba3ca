/*
 * Fills an empty diagnosis code table from the sample file. The file is read and parsed in full
 * before the transaction starts, so a bad one never reaches the database. Groups go in before
 * codes, because a map from the file's group keys to the new GROUP_ID values links the two, and
 * one commit at the end covers both.
 */
#include "patients/DiagnosisSample.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include "patients/CodeListFormats.h"
#include "platform/core/Folders.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

namespace quorvel {

namespace {

const QString kActive = QStringLiteral("Д");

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
    codelists::List list;
    QString error;
    if (!codelists::read(codelists::Kind::Icd, file.readAll(), path, &list, &error)) throw db::DbError::client(error);

    db::Transaction tra(db);
    db::TransactionGuard guard(tra);
    // Leaving here drops the guard without a commit and reports 0 groups and 0 codes.
    if (db::exists(tra, QStringLiteral("SELECT FIRST 1 MKB_ID FROM MKB_CODE"))) return {};

    DiagnosisSampleResult result;
    QHash<QString, int> groupIds;  // the file's group keys -> GROUP_ID
    db::Query group(db, tra);
    group.setSql(QStringLiteral(
        "INSERT INTO MKB_GROUP (GROUP_ID, GROUP_NAME, IN_GROUP, ACTIVE_GR) VALUES (0, ?, ?, ?) RETURNING GROUP_ID"));
    for (const codelists::Group& g : list.groups) {
        // A parent must stand before its children in the list, because its new id is looked up
        // here. A group without a parent gets IN_GROUP -1; one whose parent has just received
        // GROUP_ID 12 gets 12.
        group.setParams({g.name, g.parent.isEmpty() ? -1 : groupIds.value(g.parent), kActive});
        group.open();
        // The row goes in with key 0; RETURNING hands back the key it ended up with, which child
        // groups and codes then refer to.
        groupIds.insert(g.key, group.field(0).toInt());
        group.close();
        ++result.groups;
    }
    db::Query code(db, tra);
    code.setSql(QStringLiteral(
        "INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, GROUP_ID, ACTIVE_MKB) VALUES (0, ?, ?, ?, ?)"));
    for (const codelists::Row& c : list.rows) {
        code.setParams({c.code, c.name, groupIds.value(c.group), kActive});
        code.open();
        code.close();
        ++result.codes;
    }
    guard.commit();
    return result;
}

}  // namespace quorvel
