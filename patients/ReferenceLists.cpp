#include "patients/ReferenceLists.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <utility>
#include <vector>

#include "platform/core/Folders.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

namespace quorvel {

namespace {

struct List {
    const char* file;
    const char* table;
    const char* key;
    const char* codeColumn;
    const char* nameColumn;
    int codeWidth;
    bool uniqueCodes;  // municipalities repeat their numbers from one province to the next
    int ReferenceListsResult::*count;
};

const List kLists[] = {
    {"codedoctors.tsv", "CODEDOCTORS", "DOCT_ID", "DOCT_CODE", "DOCTSPEC_NAME", 10, true,
     &ReferenceListsResult::specialities},
    {"rzok.tsv", "RZOKCODES", "RZOK_ID", "RZOK_COD", "RZOK_NAME", 2, true, &ReferenceListsResult::funds},
    {"health-regions.tsv", "HEALTREGCODES", "HELT_REG_ID", "HELT_REG_COD", "HELT_REG_NAME", 2, true,
     &ReferenceListsResult::regions},
    {"municipalities.tsv", "OBSHINACODES", "OBSHINA_ID", "OBSHINA_COD", "OBSHINA_NAME", 10, false,
     &ReferenceListsResult::municipalities},
};
constexpr int kNameWidth = 100;

[[noreturn]] void bad(const QString& path, int line, const QString& why)
{
    throw db::DbError::client(QStringLiteral("%1, ред %2: %3").arg(path).arg(line).arg(why));
}

// The (code, name) pairs of one list file; every line is checked before anything is written.
std::vector<std::pair<QString, QString>> readList(const QString& path, const List& list)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw db::DbError::client(QStringLiteral("Липсва файлът ") + path);
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    std::vector<std::pair<QString, QString>> rows;
    QSet<QString> seen;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() != 2 || f[0].trimmed().isEmpty() || f[1].trimmed().isEmpty())
            bad(path, i + 1, QStringLiteral("очакват се код и име, разделени с табулация"));
        const QString code = f[0].trimmed(), name = f[1].trimmed();
        if (code.size() > list.codeWidth)
            bad(path, i + 1, QStringLiteral("кодът %1 е по-дълъг от %2 знака").arg(code).arg(list.codeWidth));
        if (name.size() > kNameWidth)
            bad(path, i + 1, QStringLiteral("името е по-дълго от %1 знака").arg(kNameWidth));
        if (list.uniqueCodes && seen.contains(code)) bad(path, i + 1, QStringLiteral("кодът %1 е повторен").arg(code));
        seen.insert(code);
        rows.emplace_back(code, name);
    }
    return rows;
}

// The tab-separated fields of every line of an optional sample file (none when it does not ship); each line is
// checked before anything is written.
std::vector<QStringList> readSample(const QString& path, int fields, const std::vector<int>& widths)
{
    std::vector<QStringList> rows;
    QFile file(path);
    if (!file.exists()) return rows;
    if (!file.open(QIODevice::ReadOnly)) throw db::DbError::client(QStringLiteral("Липсва файлът ") + path);
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() != fields) bad(path, i + 1, QStringLiteral("очакват се %1 полета, разделени с табулация").arg(fields));
        for (int k = 0; k < fields; ++k) {
            f[k] = f[k].trimmed();
            if (f[k].isEmpty()) bad(path, i + 1, QStringLiteral("празно поле %1").arg(k + 1));
            if (f[k].size() > widths[size_t(k)])
                bad(path, i + 1, QStringLiteral("поле %1 е по-дълго от %2 знака").arg(k + 1).arg(widths[size_t(k)]));
        }
        rows.push_back(f);
    }
    return rows;
}

// Laboratory test groups and their priced tests (lab-tests.tsv) and highly specialised activities
// (vsd-activities.tsv), each into its tables while they are empty.
void loadSamples(db::Database& db, db::Transaction& tra, const QString& folder, ReferenceListsResult& result)
{
    const auto tests = readSample(Folders::join(folder, QStringLiteral("lab-tests.tsv")), 5, {10, 200, 10, 200, 15});
    const auto activities = readSample(Folders::join(folder, QStringLiteral("vsd-activities.tsv")), 2, {10, 300});
    for (const QStringList& t : tests) {
        bool ok = false;
        t[4].toDouble(&ok);
        if (!ok) throw db::DbError::client(QStringLiteral("lab-tests.tsv: неправилна цена %1").arg(t[4]));
    }
    db::Query q(db, tra);
    if (!tests.empty() && !db::exists(tra, QStringLiteral("SELECT FIRST 1 OBSERV_ID FROM CODEOBSERVPACKET"))) {
        QHash<QString, QVariant> groups;
        for (const QStringList& t : tests) {
            if (!groups.contains(t[0])) {
                groups.insert(t[0], db::scalar(tra,
                                               QStringLiteral("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE, "
                                                              "OBSERV_NAME, ENABLED_YN) VALUES (0, ?, ?, ?) RETURNING OBSERV_ID"),
                                               {t[0], t[1], QStringLiteral("Д")}));
                ++result.labGroups;
            }
            q.setSql(QStringLiteral("INSERT INTO SUB_OBS_CODE (SUB_ID, OBS_ID, OBS_SUB_CODE, OBS_NAME, PRICE, ENABLED_YN) "
                                    "VALUES (0, ?, ?, ?, ?, ?)"));
            q.setParams({groups.value(t[0]), t[2], t[3], t[4].toDouble(), QStringLiteral("Д")});
            q.open();
            q.close();
            ++result.labTests;
        }
    }
    if (!activities.empty() && !db::exists(tra, QStringLiteral("SELECT FIRST 1 VSD_ID FROM VSD_CODE"))) {
        q.setSql(QStringLiteral("INSERT INTO VSD_CODE (VSD_ID, VSD_OBS_CODE, VSD_NAME) VALUES (0, ?, ?)"));
        for (const QStringList& a : activities) {
            q.setParams({a[0], a[1]});
            q.open();
            q.close();
            ++result.activities;
        }
    }
    // The programme box of a sheet and its immunisation slots choose from these; without them no maternal or
    // child visit and no immunisation can be recorded.
    const auto programmes = readSample(Folders::join(folder, QStringLiteral("health-programmes.tsv")), 2, {10, 200});
    if (!programmes.empty() && !db::exists(tra, QStringLiteral("SELECT FIRST 1 COMMPROG_ID FROM CODECOMMONPROGRAMS"))) {
        q.setSql(QStringLiteral("INSERT INTO CODECOMMONPROGRAMS (COMMPROG_ID, COMMPROG_CODE, COMMPROG_NAME) VALUES (0, ?, ?)"));
        for (const QStringList& p : programmes) {
            q.setParams({p[0], p[1]});
            q.open();
            q.close();
            ++result.programmes;
        }
    }
    const auto immunisations = readSample(Folders::join(folder, QStringLiteral("immunisations.tsv")), 2, {10, 200});
    if (!immunisations.empty() && !db::exists(tra, QStringLiteral("SELECT FIRST 1 IMMUNPROG_ID FROM CODEIMMUNIZATIONS"))) {
        q.setSql(QStringLiteral("INSERT INTO CODEIMMUNIZATIONS (IMMUNPROG_ID, IMMUNPROG_CODE, IMMUNPROG_NAME, ENABLED_YN) "
                                "VALUES (0, ?, ?, ?)"));
        for (const QStringList& i : immunisations) {
            q.setParams({i[0], i[1], QStringLiteral("Д")});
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

bool ReferenceLists::shipped(const QString& folder)
{
    for (const List& l : kLists)
        if (!QFile::exists(Folders::join(folder, QLatin1String(l.file)))) return false;
    return true;
}

ReferenceListsResult ReferenceLists::loadInto(db::Database& db, const QString& folder)
{
    // Every file is read and checked first: a bad one stops the load before a statement runs.
    std::vector<std::vector<std::pair<QString, QString>>> contents;
    for (const List& l : kLists) contents.push_back(readList(Folders::join(folder, QLatin1String(l.file)), l));

    ReferenceListsResult result;
    db::Transaction tra(db);
    db::TransactionGuard guard(tra);
    for (size_t i = 0; i < std::size(kLists); ++i) {
        const List& l = kLists[i];
        if (db::exists(tra, QStringLiteral("SELECT FIRST 1 %1 FROM %2").arg(QLatin1String(l.key), QLatin1String(l.table))))
            continue;
        db::Query q(db, tra);
        q.setSql(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (0, ?, ?)")
                     .arg(QLatin1String(l.table), QLatin1String(l.key), QLatin1String(l.codeColumn),
                          QLatin1String(l.nameColumn)));
        for (const auto& [code, name] : contents[i]) {
            q.setParams({code, name});
            q.open();
            q.close();
            ++(result.*l.count);
        }
    }
    loadSamples(db, tra, folder, result);
    guard.commit();
    return result;
}

}  // namespace quorvel
