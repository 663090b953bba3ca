/*
 * Fills empty code tables from the list files in a folder. loadInto first reads the four required
 * lists into memory, then opens one transaction, inserts each list whose table has no rows and
 * passes the same transaction to loadSamples for the optional lists. Parsing is left to
 * codelists::read, and readList turns its errors into exceptions, so a failure at any point skips
 * the single commit at the end. The counts in the result cover only rows inserted by this call.
 */
#include "patients/ReferenceLists.h"

#include <QFile>
#include <QHash>
#include <QStringList>
#include <vector>

#include "patients/CodeListFormats.h"
#include "platform/core/Folders.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

namespace quorvel {

namespace {

// Ties a kind of list to the counter it feeds through a pointer to member, so one loop in loadInto
// serves lists with different result fields.
struct List {
    codelists::Kind kind;
    int ReferenceListsResult::*count;
};

// The required lists. shipped looks for exactly these files, and loadInto pairs this array by
// index with the contents it has read.
const List kLists[] = {
    {codelists::Kind::Specialities, &ReferenceListsResult::specialities},
    {codelists::Kind::Funds, &ReferenceListsResult::funds},
    {codelists::Kind::HealthRegions, &ReferenceListsResult::regions},
    {codelists::Kind::Municipalities, &ReferenceListsResult::municipalities},
};

QString fileOf(const QString& folder, codelists::Kind kind)
{
    return Folders::join(folder, QLatin1String(codelists::info(kind).file));
}

// The rows of one list file; every line is checked before anything is written. An optional file that does not
// ship gives no rows.
std::vector<codelists::Row> readList(const QString& folder, codelists::Kind kind, bool optional = false)
{
    const QString path = fileOf(folder, kind);
    QFile file(path);
    // Only a file that does not exist is excused. An optional file that exists but cannot be
    // opened or parsed still throws.
    if (optional && !file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly)) throw db::DbError::client(QStringLiteral("Липсва файлът ") + path);
    codelists::List list;
    QString error;
    if (!codelists::read(kind, file.readAll(), path, &list, &error)) throw db::DbError::client(error);
    return list.rows;
}

// Laboratory test groups and their priced tests (lab-tests.tsv) and highly specialised activities
// (vsd-activities.tsv), each into its tables while they are empty.
void loadSamples(db::Database& db, db::Transaction& tra, const QString& folder, ReferenceListsResult& result)
{
    // The optional files are read while the transaction is already open, after loadInto has
    // inserted the required lists. A malformed one throws past guard.commit().
    const auto tests = readList(folder, codelists::Kind::LabTests, true);
    const auto activities = readList(folder, codelists::Kind::Activities, true);
    db::Query q(db, tra);
    if (!tests.empty() && !db::exists(tra, QStringLiteral("SELECT FIRST 1 OBSERV_ID FROM CODEOBSERVPACKET"))) {
        // Maps a group code to the key the database returned for it. Tests with groups A, B, A
        // insert two groups and three tests: the third line finds A in the map and reuses its key,
        // so lines of a group need not be adjacent. The group's name is taken from its first line.
        QHash<QString, QVariant> groups;
        for (const codelists::Row& t : tests) {
            if (!groups.contains(t.group)) {
                groups.insert(t.group, db::scalar(tra,
                                                  QStringLiteral("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE, "
                                                                 "OBSERV_NAME, ENABLED_YN) VALUES (0, ?, ?, ?) RETURNING OBSERV_ID"),
                                                  {t.group, t.groupName, QStringLiteral("Д")}));
                ++result.labGroups;
            }
            q.setSql(QStringLiteral("INSERT INTO SUB_OBS_CODE (SUB_ID, OBS_ID, OBS_SUB_CODE, OBS_NAME, PRICE, ENABLED_YN) "
                                    "VALUES (0, ?, ?, ?, ?, ?)"));
            // OBS_ID takes the key returned by the group's INSERT, so the group must be inserted
            // before its tests.
            q.setParams({groups.value(t.group), t.code, t.name, t.price.toDouble(), QStringLiteral("Д")});
            q.open();
            q.close();
            ++result.labTests;
        }
    }
    if (!activities.empty() && !db::exists(tra, QStringLiteral("SELECT FIRST 1 VSD_ID FROM VSD_CODE"))) {
        // The statement is set once, and the loop only changes the parameters and runs it again.
        q.setSql(QStringLiteral("INSERT INTO VSD_CODE (VSD_ID, VSD_OBS_CODE, VSD_NAME) VALUES (0, ?, ?)"));
        for (const codelists::Row& a : activities) {
            q.setParams({a.code, a.name});
            q.open();
            q.close();
            ++result.activities;
        }
    }
    // The programme box of a sheet and its immunisation slots choose from these; without them no maternal or
    // child visit and no immunisation can be recorded.
    const auto programmes = readList(folder, codelists::Kind::Programmes, true);
    // Each table is tested on its own, so a database that already has activities can still receive
    // programmes.
    if (!programmes.empty() && !db::exists(tra, QStringLiteral("SELECT FIRST 1 COMMPROG_ID FROM CODECOMMONPROGRAMS"))) {
        q.setSql(QStringLiteral("INSERT INTO CODECOMMONPROGRAMS (COMMPROG_ID, COMMPROG_CODE, COMMPROG_NAME) VALUES (0, ?, ?)"));
        for (const codelists::Row& p : programmes) {
            q.setParams({p.code, p.name});
            q.open();
            q.close();
            ++result.programmes;
        }
    }
    const auto immunisations = readList(folder, codelists::Kind::Immunisations, true);
    if (!immunisations.empty() && !db::exists(tra, QStringLiteral("SELECT FIRST 1 IMMUNPROG_ID FROM CODEIMMUNIZATIONS"))) {
        q.setSql(QStringLiteral("INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE, IMMUNPROG_NAME, ENABLED_YN) "
                                "VALUES (0, ?, ?, ?)"));
        for (const codelists::Row& i : immunisations) {
            q.setParams({i.code, i.name, QStringLiteral("Д")});
            q.open();
            q.close();
            ++result.immunisations;
        }
    }
}

}  // namespace

QString ReferenceLists::defaultFolder()
{
    return Folders::join(Folders::shippedDataDir(), QStringLiteral("codelists"));
}

// Looks for the required lists only; the optional files may be absent and the answer is still
// true. The files are not opened, so a malformed one shows up only in loadInto.
bool ReferenceLists::shipped(const QString& folder)
{
    for (const List& l : kLists)
        if (!QFile::exists(fileOf(folder, l.kind))) return false;
    return true;
}

ReferenceListsResult ReferenceLists::loadInto(db::Database& db, const QString& folder)
{
    // Every file is read and checked first: a bad one stops the load before a statement runs.
    std::vector<std::vector<codelists::Row>> contents;
    for (const List& l : kLists) contents.push_back(readList(folder, l.kind));

    ReferenceListsResult result;
    db::Transaction tra(db);
    db::TransactionGuard guard(tra);
    // The index is needed because contents[i] holds the rows of kLists[i]; both follow the same
    // order.
    for (size_t i = 0; i < std::size(kLists); ++i) {
        const List& l = kLists[i];
        const codelists::KindInfo& t = codelists::info(l.kind);
        // One existing row is enough to skip the list, so entries the practice already has are
        // neither duplicated nor completed. The list's counter then stays 0.
        if (db::exists(tra, QStringLiteral("SELECT FIRST 1 %1 FROM %2").arg(QLatin1String(t.key), QLatin1String(t.table))))
            continue;
        db::Query q(db, tra);
        // Table and column names cannot be bound as parameters, so they are put into the text from
        // codelists::info; the values from the file are bound.
        q.setSql(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (0, ?, ?)")
                     .arg(QLatin1String(t.table), QLatin1String(t.key), QLatin1String(t.codeColumn),
                          QLatin1String(t.nameColumn)));
        for (const codelists::Row& row : contents[i]) {
            q.setParams({row.code, row.name});
            q.open();
            q.close();
            // Raises the field of result that kLists names for this list, for example result.funds
            // for Kind::Funds.
            ++(result.*l.count);
        }
    }
    loadSamples(db, tra, folder, result);
    guard.commit();
    return result;
}

}  // namespace quorvel
