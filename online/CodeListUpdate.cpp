/*
 * Brings the code tables of one or more databases into line with a list that has already been
 * read: new codes are inserted, changed or inactive ones rewritten, and rows the list lacks marked
 * unusable where the table has a mark for that. The constructor first turns the names into the
 * form the databases can hold. Preview and apply then send the list through the same comparison,
 * and a write flag in Pass decides whether the statements run, so both arrive at counts by one
 * path. Apply must hold its lock before it reads the stored rows. Scale figures gathered on the
 * way feed the warning about mass changes, and runOverDatabases repeats the work for several
 * paths, giving each its own outcome.
 */
#include "online/CodeListUpdate.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <cmath>

#include "online/CodeListPass.h"
#include "online/IcdGroups.h"
#include "patients/DiagnosisSample.h"
#include "platform/core/Settings.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/OpenFailure.h"
#include "platform/db/Query.h"
#include "platform/db/SchemaProbe.h"
#include "platform/text/Cp1251.h"
#include "shell/DatabaseLines.h"
#include "shell/SchemaUpgrade.h"

namespace quorvel::online {

namespace codelistpass {

// Two spellings count as usable, the constant and the small Cyrillic letter. The value is trimmed
// first, so a mark padded with spaces still matches.
bool usable(const QVariant& mark)
{
    const QString m = mark.toString().trimmed();
    return m == kUsable || m == QStringLiteral("д");
}

// A null and a blank cell both become an empty text, so the two compare as equal when rows are
// looked up.
QString trimmedText(const QVariant& v) { return v.isNull() ? QString() : v.toString().trimmed(); }

// Callers raise their counts whether or not the statement runs, which is why a preview reports
// changes without making them.
void Pass::run(db::Query& q, const QVariantList& params)
{
    if (!write) return;
    q.setParams(params);
    q.open();
    q.close();
}

// Returns the key the new row received. A preview has no such key and hands out a counter running
// downwards instead, a different value at each call, so that tests under two new groups are not
// taken for tests of the same group.
QVariant Pass::insert(db::Query& q, const QVariantList& params)
{
    if (!write) return --unwrittenKey;
    q.setParams(params);
    q.open();
    // The returned key has to be read while the query is open.
    const QVariant key = q.field(0);
    q.close();
    return key;
}

namespace {
constexpr int kExamples = 5;  // codes a warning names

QString shortened(const QString& name)
{
    // The limit includes the ellipsis: a name of 60 characters stays whole, one of 61 is cut to
    // its first 59 and the sign.
    constexpr int kShown = 60;
    return name.size() > kShown ? name.left(kShown - 1) + QChar(u'…') : name;
}
}  // namespace

// The count goes on rising after the examples are full; the warning needs the true total but just
// a few codes.
void Pass::noteRetired(const QString& code)
{
    ++scale.retired;
    if (scale.retiredExamples.size() < kExamples) scale.retiredExamples << code;
}

void Pass::noteRenamed(const QString& code, const QString& before, const QString& after)
{
    ++scale.renamed;
    // The places are filled in one call, so a percent sign with a digit inside a name is not taken
    // for a place to fill.
    if (scale.renamedExamples.size() < kExamples)
        scale.renamedExamples << QStringLiteral("%1: „%2“ → „%3“").arg(code, shortened(before), shortened(after));
}

// Fetches the whole result before returning, so the caller works on a copy in memory and its later
// updates do not run against an open cursor.
std::vector<QVariantList> Pass::rows(const QString& sql)
{
    db::Query q(db, tra);
    q.setSql(sql);
    q.open();
    return q.fetchAll();
}

}  // namespace codelistpass

namespace {

using codelistpass::Pass;
using codelistpass::trimmedText;
using codelistpass::usable;

// The lists of a code and a name: one table, found by code (municipalities by code and name).
void applyPairs(Pass& p, const codelists::List& list)
{
    const codelists::KindInfo& t = codelists::info(list.kind);
    const QString table = QLatin1String(t.table), key = QLatin1String(t.key), code = QLatin1String(t.codeColumn),
                  name = QLatin1String(t.nameColumn), mark = QLatin1String(t.activeColumn);
    // A table without a mark column cannot retire a row; such rows are counted as kept further
    // down.
    const bool marked = !mark.isEmpty();
    const bool byName = list.kind == codelists::Kind::Municipalities;
    // With the name in the identity, a renamed municipality is not a change: the new name is added
    // as a row of its own and the old one is treated as unlisted.
    auto identity = [byName](const QString& c, const QString& n) { return byName ? c + QLatin1Char('\t') + n : c; };

    // Column names from the program's own table of lists; every value travels as a parameter.
    const QString columns = QStringList{key, code, name}.join(QStringLiteral(", ")) + (marked ? QStringLiteral(", ") + mark : QString());
    struct Stored {
        QVariant key;
        QString name;
        bool usable;
    };
    // The hash finds a row by identity but has no order of its own; the vector keeps the order of
    // the keys, so retirements and their examples come out the same way each time.
    QHash<QString, Stored> stored;
    std::vector<QString> order;
    for (const QVariantList& r : p.rows(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(columns, table, key))) {
        const QString id = identity(trimmedText(r[1]), trimmedText(r[2]));
        if (stored.contains(id)) continue;  // a row given twice: the first is the one a look-up finds
        // Without a mark column every stored row counts as usable.
        stored.insert(id, {r[0], trimmedText(r[2]), !marked || usable(r[3])});
        order.push_back(id);
        if (stored[id].usable) p.noteActive();
    }

    // The statements are set up once and reused with new parameters for each row. The retiring one
    // gets no text when there is no mark column, and the loop below does not run it then.
    db::Query insert(p.db, p.tra), change(p.db, p.tra), retire(p.db, p.tra);
    insert.setSql(marked ? QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES (0, ?, ?, ?)").arg(table, key, code, name, mark)
                         : QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (0, ?, ?)").arg(table, key, code, name));
    change.setSql(marked ? QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ? WHERE %4 = ?").arg(table, name, mark, key)
                         : QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(table, name, key));
    if (marked) retire.setSql(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(table, mark, key));

    // Identities seen in the list; what is stored but absent here is retired or kept at the end.
    // Inserted rows are not added to the stored ones, so the loop relies on a new code standing in
    // the list once.
    QSet<QString> listed;
    for (const codelists::Row& row : list.rows) {
        const QString id = identity(row.code, row.name);
        listed.insert(id);
        const auto it = stored.constFind(id);
        if (it == stored.constEnd()) {
            p.run(insert, marked ? QVariantList{row.code, row.name, codelistpass::kUsable} : QVariantList{row.code, row.name});
            ++p.counts.added;
        } else if (it->name != row.name || !it->usable) {
            // An inactive row that the list names again is made usable under its old key, so no
            // second row is made for the code.
            p.run(change, marked ? QVariantList{row.name, codelistpass::kUsable, it->key} : QVariantList{row.name, it->key});
            ++p.counts.changed;
            // A row that was inactive is not noted as renamed, since the share of renamed codes is
            // measured against the active ones.
            if (it->usable && it->name != row.name) p.noteRenamed(row.code, it->name, row.name);
        }
    }
    for (const QString& id : order) {
        if (listed.contains(id)) continue;
        const Stored& s = stored[id];
        // Order matters in this chain: rows of an unmarked table are all read as usable, so they
        // must be caught here before the retiring branch. Rows already inactive fall through both
        // and are not counted.
        if (!marked) {
            ++p.counts.kept;
        } else if (s.usable) {
            p.run(retire, {codelistpass::kUnusable, s.key});
            ++p.counts.deactivated;
            // Takes the code back out of the identity: for a municipality the part before the tab,
            // for other lists the whole text.
            p.noteRetired(id.section(QLatin1Char('\t'), 0, 0));
        }
    }
}

// The laboratory tests and their groups: a group by its code, a test by its group and code. A new test takes the
// list's price; the price of a test the practice has is the price list's to change (it also re-prices the
// referrals), so it stays.
void applyLabTests(Pass& p, const codelists::List& list)
{
    struct Stored {
        QVariant key;
        QString name;
        bool usable;
    };
    QHash<QString, Stored> groups, tests;
    std::vector<QString> groupOrder, testOrder;
    for (const QVariantList& r : p.rows(QStringLiteral("SELECT OBSERV_ID, OBSERV_CODE, OBSERV_NAME, ENABLED_YN FROM "
                                                       "CODEOBSERVPACKET ORDER BY OBSERV_ID"))) {
        const QString code = trimmedText(r[1]);
        // As with the other lists, the row with the lowest key stands for a code that is stored
        // twice.
        if (groups.contains(code)) continue;
        groups.insert(code, {r[0], trimmedText(r[2]), usable(r[3])});
        groupOrder.push_back(code);
    }
    // A test code is unique just within its group, so the group's key goes in front: code "03"
    // under key 7 becomes "7", a tab, "03". The retiring step relies on this layout to get the
    // code back.
    auto testId = [](const QVariant& group, const QString& code) { return group.toString() + QLatin1Char('\t') + code; };
    for (const QVariantList& r : p.rows(QStringLiteral("SELECT SUB_ID, OBS_ID, OBS_SUB_CODE, OBS_NAME, ENABLED_YN FROM "
                                                       "SUB_OBS_CODE ORDER BY SUB_ID"))) {
        const QString id = testId(r[1], trimmedText(r[2]));
        if (tests.contains(id)) continue;
        tests.insert(id, {r[0], trimmedText(r[3]), usable(r[4])});
        testOrder.push_back(id);
        // Tests alone count as active here. Groups are left out, and retired groups are not noted
        // either, so both sides of the share speak of tests.
        if (tests[id].usable) p.noteActive();
    }

    db::Query addGroup(p.db, p.tra), changeGroup(p.db, p.tra), addTest(p.db, p.tra), changeTest(p.db, p.tra),
        retire(p.db, p.tra);
    // The key comes back with the insert because the tests that follow in the list must refer to
    // it.
    addGroup.setSql(QStringLiteral("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE, OBSERV_NAME, ENABLED_YN) "
                                   "VALUES (0, ?, ?, ?) RETURNING OBSERV_ID"));
    changeGroup.setSql(QStringLiteral("UPDATE CODEOBSERVPACKET SET OBSERV_NAME = ?, ENABLED_YN = ? WHERE OBSERV_ID = ?"));
    addTest.setSql(QStringLiteral("INSERT INTO SUB_OBS_CODE (SUB_ID, OBS_ID, OBS_SUB_CODE, OBS_NAME, PRICE, ENABLED_YN) "
                                  "VALUES (0, ?, ?, ?, ?, ?)"));
    changeTest.setSql(QStringLiteral("UPDATE SUB_OBS_CODE SET OBS_NAME = ?, ENABLED_YN = ? WHERE SUB_ID = ?"));

    QSet<QString> listedGroups, listedTests;
    for (const codelists::Row& row : list.rows) {
        // The first row of a group settles its name and mark; group names on its later rows are
        // not looked at.
        if (!listedGroups.contains(row.group)) {
            listedGroups.insert(row.group);
            auto it = groups.find(row.group);
            if (it == groups.end()) {
                const QVariant key = p.insert(addGroup, {row.group, row.groupName, codelistpass::kUsable});
                groups.insert(row.group, {key, row.groupName, true});
                ++p.counts.groupsAdded;
            } else if (it->name != row.groupName || !it->usable) {
                p.run(changeGroup, {row.groupName, codelistpass::kUsable, it->key});
                ++p.counts.changed;
            }
        }
        // The group is present by now, either read from the database or added just above.
        const QVariant group = groups.value(row.group).key;
        const QString id = testId(group, row.code);
        listedTests.insert(id);
        const auto it = tests.constFind(id);
        if (it == tests.constEnd()) {
            p.run(addTest, {group, row.code, row.name, row.price, codelistpass::kUsable});
            ++p.counts.added;
        } else if (it->name != row.name || !it->usable) {
            p.run(changeTest, {row.name, codelistpass::kUsable, it->key});
            ++p.counts.changed;
            // The example shows group and code together, as the test code alone could belong to
            // several groups.
            if (it->usable && it->name != row.name) p.noteRenamed(row.group + QLatin1Char('.') + row.code, it->name, row.name);
        }
    }
    // The tests and then the groups the list no longer holds.
    auto retireUnlisted = [&](const QString& sql, const std::vector<QString>& order, const QHash<QString, Stored>& stored,
                              const QSet<QString>& listed, bool tests) {
        // One query serves both calls, so its text must be set before the loop.
        retire.setSql(sql);
        for (const QString& id : order) {
            const Stored& s = stored[id];
            if (listed.contains(id) || !s.usable) continue;
            p.run(retire, {codelistpass::kUnusable, s.key});
            ++p.counts.deactivated;
            // Everything after the first tab is the test's code; the group key in front means
            // nothing to the user.
            if (tests) p.noteRetired(id.section(QLatin1Char('\t'), 1));
        }
    };
    retireUnlisted(QStringLiteral("UPDATE SUB_OBS_CODE SET ENABLED_YN = ? WHERE SUB_ID = ?"), testOrder, tests, listedTests,
                   true);
    retireUnlisted(QStringLiteral("UPDATE CODEOBSERVPACKET SET ENABLED_YN = ? WHERE OBSERV_ID = ?"), groupOrder, groups,
                   listedGroups, false);
}

void applyList(Pass& p, const codelists::List& list, const std::vector<codelists::Group>& modelGroups)
{
    // Chapters and blocks that came with the list take precedence; the model groups stand in when
    // it has none.
    if (list.kind == codelists::Kind::Icd) codelistpass::applyIcd(p, list, list.groups.empty() ? modelGroups : list.groups);
    else if (list.kind == codelists::Kind::LabTests) applyLabTests(p, list);
    else applyPairs(p, list);
}

}  // namespace

// Compares absolute paths as text, so a relative and a full path to one file match, and neither
// file has to exist.
bool sameDatabase(const QString& a, const QString& b)
{
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// Gives an empty list when the sample cannot be opened or read; no error is reported to the
// caller.
std::vector<codelists::Group> shippedIcdGroups()
{
    QFile f(DiagnosisSample::defaultPath());
    codelists::List sample;
    if (!f.open(QIODevice::ReadOnly) || !codelists::read(codelists::Kind::Icd, f.readAll(), f.fileName(), &sample, nullptr))
        return {};
    return sample.groups;
}

CodeListUpdate::CodeListUpdate(codelists::List list, QString version)
    : CodeListUpdate(std::move(list), std::move(version), {})
{
    // Looks at the member, not the parameter, which has been moved from by now. The sample file is
    // read just for an ICD list without groups of its own.
    if (list_.kind == codelists::Kind::Icd && list_.groups.empty()) modelGroups_ = shippedIcdGroups();
}

CodeListUpdate::CodeListUpdate(codelists::List list, QString version, std::vector<codelists::Group> modelGroups)
    : list_(std::move(list)), version_(std::move(version)), modelGroups_(std::move(modelGroups))
{
    // Done once at construction, so every later preview and apply compares the same text.
    storeAsTheDatabaseKeeps();
}

// Without this step a name with "ö", which the database holds with "o", would differ from its
// stored form on each run and be counted as renamed again and again.
void CodeListUpdate::storeAsTheDatabaseKeeps()
{
    // Changes the name in place and records the code when characters were lost, for the note shown
    // to the user.
    auto stored = [this](QString& name, const QString& code) { name = keptAsTheDatabasesKeep(name, code, storedOtherwise_); };
    // A chapter or block is shown by its range of codes (a table's groups have no key of the user's).
    for (codelists::Group& g : list_.groups) {
        // A range of a single code is shown as that code, without the dash; a name with no
        // readable range falls back on the group's key.
        const std::optional<IcdRange> range = rangeOfGroup(g.name);
        stored(g.name, range ? (range->from == range->to ? range->from : range->from + QChar(u'–') + range->to) : g.key);
    }
    QSet<QString> groupNames;  // a laboratory group's name is on each of its rows: told once
    for (codelists::Row& r : list_.rows) {
        stored(r.name, r.code);
        if (!r.groupName.isEmpty() && !groupNames.contains(r.group)) {
            groupNames.insert(r.group);
            stored(r.groupName, r.group);
        } else {
            // Later rows of a group get the same conversion without another record, so their group
            // name stays equal to that of the first row.
            r.groupName = text::cp1251Fallback(r.groupName);
        }
    }
}

// Works through the list with writing switched off; the commit at the end just closes the
// transaction. The counts hold for the moment of reading, and another workstation may change the
// rows before apply runs.
CodeListCounts CodeListUpdate::preview(db::Database& db, CodeListScale* scale) const
{
    db::Transaction tra(db, db::TransactionParams::report());
    db::TransactionGuard guard(tra);
    Pass p{db, tra, false, {}};
    applyList(p, list_, modelGroups_);
    guard.commit();
    if (scale) *scale = p.scale;
    return p.counts;
}

CodeListCounts CodeListUpdate::apply(db::Database& db, int lockTimeoutSeconds, CodeListScale* scale) const
{
    // Takes the database and not the writer transaction, which begins further down, so a later
    // failure in that transaction does not undo it.
    if (list_.kind == codelists::Kind::Icd) widenDiagnosisNames(db);
    // The version is recorded for an ICD list with a version given, and where the database has the
    // column; otherwise the update below would fail and take the whole list with it.
    const bool recordVersion = !version_.isEmpty() && list_.kind == codelists::Kind::Icd &&
                               db::SchemaProbe(db).column(QStringLiteral("COMMONDATA"), QLatin1String(kIcdVersionColumn));
    db::Transaction tra(db, db::TransactionParams::writer(lockTimeoutSeconds));
    db::TransactionGuard guard(tra);
    // A second workstation applying a list at the same time waits here until this one has committed, and then
    // finds the rows this one wrote, so nothing is added twice.
    {
        db::Query lock(db, tra);
        // The value read is not used. Firebird locks a row as it is fetched, so the fetch is what
        // makes this wait for another writer, and the lock lasts until the transaction ends.
        lock.setSql(QStringLiteral("SELECT MDD_VER FROM COMMONDATA WITH LOCK"));
        lock.open();
        lock.fetchAll();
    }
    // Must come after the lock: the stored rows are read inside this call, and reading them
    // earlier could miss what another workstation has just added.
    Pass p{db, tra, true, {}};
    applyList(p, list_, modelGroups_);
    if (recordVersion) {
        db::Query q(db, tra);
        // Runs in the same transaction as the rows, so the version and the list it describes are
        // committed together.
        q.setSql(QStringLiteral("UPDATE COMMONDATA SET %1 = ?").arg(QLatin1String(kIcdVersionColumn)));
        q.setParams({version_});
        q.open();
        q.close();
    }
    guard.commit();
    // Filled after the commit, so a failed apply leaves the caller's scale as it was.
    if (scale) *scale = p.scale;
    return p.counts;
}

// The limit is a fraction while the share is in percent, hence the factor of 100. The whole must
// not be zero; the caller below sees to that.
QString shareText(int part, int whole, double above)
{
    // As few decimals as show the share on the side of the limit it is on, and short of all while it is: 5.006% is
    // "5,01", not the "5" it would round to; 99.5% is not "100".
    const double share = 100.0 * part / whole;
    // For 5.006 with a limit of 0.05, no decimals give 5 and one gives 5.0, neither above the
    // limit; two give 5.01 and the loop ends. At four decimals it stops whatever the result.
    int decimals = 0;
    for (; decimals < 4; ++decimals) {
        const double scale = std::pow(10.0, decimals);
        const double shown = std::round(share * scale) / scale;
        if ((share <= above * 100 || shown > above * 100) && (part == whole || shown < 100)) break;
    }
    // The Bulgarian locale writes the decimal comma.
    return QLocale(QLocale::Bulgarian, QLocale::Bulgaria).toString(share, 'f', decimals);
}

// Gives an empty text when there is nothing to warn of. A share exactly at its limit does not
// warn, and both parts are joined when both limits are passed.
QString massChangeWarning(const CodeListScale& s)
{
    // A database without active codes, such as one being filled for the first time, has nothing to
    // lose; returning here also keeps the division in shareText from a zero.
    if (s.active <= 0) return {};
    QStringList parts;
    if (s.retired > kRetiredShareWarned * s.active)
        parts << QStringLiteral("ще направи неактивни %1 от %2 активни кода (%3%), например %4")
                     .arg(s.retired)
                     .arg(s.active)
                     .arg(shareText(s.retired, s.active, kRetiredShareWarned), s.retiredExamples.join(QStringLiteral(", ")));
    if (s.renamed > kRenamedShareWarned * s.active)
        parts << QStringLiteral("ще смени наименованията на %1 от %2 активни кода (%3%), например %4")
                     .arg(s.renamed)
                     .arg(s.active)
                     .arg(shareText(s.renamed, s.active, kRenamedShareWarned), s.renamedExamples.join(QStringLiteral("; ")));
    if (parts.isEmpty()) return {};
    return QStringLiteral("Списъкът %1. Проверете дали файлът е пълният списък на български език и дали колоните са "
                          "избрани правилно.")
        .arg(parts.join(QStringLiteral(" и ")));
}

// A text that survives the code page unchanged is returned without a record, so the collected
// entries name just the texts that will look different in the database.
QString keptAsTheDatabasesKeep(const QString& text, const QString& code, std::vector<StoredOtherwise>& storedOtherwise)
{
    const QString kept = text::cp1251Fallback(text);
    if (kept == text) return text;
    // Each character the code page lacks, once per text.
    QString lacking;
    for (const QChar c : text)
        if (!text::hasCp1251Form(c) && !lacking.contains(c)) lacking += c;
    // Added on each call that changes a text, so a code whose texts are passed twice appears
    // twice.
    storedOtherwise.push_back({code, lacking});
    return kept;
}

QString storedOtherwiseNote(const std::vector<StoredOtherwise>& names)
{
    const QString named = storedOtherwiseText(names);
    if (named.isEmpty()) return {};
    return QStringLiteral("Базите данни пазят текста в кодиране Windows-1251, в което няма някои знаци от списъка. Те "
                          "се записват така: буква с надреден знак — без него (ö като o), всеки друг такъв знак — като "
                          "„?“. Това засяга: %1.")
        .arg(named);
}

// Names the first ten entries and counts the rest: twelve entries give ten codes and "и още 2".
QString storedOtherwiseText(const std::vector<StoredOtherwise>& names)
{
    constexpr int kNamed = 10;
    if (names.empty()) return {};
    QStringList shownNames;
    for (size_t i = 0; i < names.size() && i < size_t(kNamed); ++i)
        shownNames << QStringLiteral("%1 („%2“)").arg(names[i].code, names[i].characters);
    QString out = shownNames.join(QStringLiteral(", "));
    if (names.size() > size_t(kNamed)) out += QStringLiteral(" и още %1").arg(names.size() - size_t(kNamed));
    return out;
}

// The open database comes first when the saved list lacks it; otherwise it keeps its place there.
// Blank paths and repeats are dropped.
QStringList codeListDatabases(const QString& openDatabase, int* beyond)
{
    QStringList out;
    auto add = [&out](const QString& path) {
        const QString p = path.trimmed();
        if (p.isEmpty()) return;
        for (const QString& known : std::as_const(out))
            if (sameDatabase(known, p)) return;
        out << p;
    };
    // When the saved lines cannot be read, the list is taken as empty and the open database alone
    // remains.
    const nastr::DatabaseLines lines = nastr::readDatabaseLines().value_or(nastr::DatabaseLines{});
    if (beyond) *beyond = lines.beyond;
    const QStringList paths = lines.paths();
    bool listed = false;
    for (const QString& l : paths)
        if (!openDatabase.isEmpty() && sameDatabase(l, openDatabase)) listed = true;
    // Adding it regardless would cause no repeat, but would move a listed database to the front.
    if (!listed) add(openDatabase);
    for (const QString& l : paths) add(l);
    return out;
}

// Handles the databases one after another, each with its own connection and transaction. A failure
// is put into that database's outcome and the loop goes on, so some may be updated while others
// are not; the caller has to look at every outcome.
std::vector<DatabaseOutcome> runOverDatabases(const CodeListUpdate& update, const QStringList& paths, bool write,
                                              const std::function<void(int, int)>& progress)
{
    std::vector<DatabaseOutcome> out;
    const int total = int(paths.size());
    const int lockTimeout = Settings::number(QString::fromLatin1(Settings::DbLockTimeout), 10);
    for (int i = 0; i < total; ++i) {
        // Reports how many are finished before each database, and the full total once after the
        // loop.
        if (progress) progress(i, total);
        DatabaseOutcome o;
        o.path = paths.at(i);
        try {
            db::Database database;
            database.connect(o.path, db::ConnectOptions::fromSettings());
            o.counts = write ? update.apply(database, lockTimeout, &o.scale) : update.preview(database, &o.scale);
            // Reached after the commit has succeeded; an exception skips it.
            o.ok = true;
        } catch (const db::DbError& e) {
            // A lock conflict gets its own message because trying again later may be enough; other
            // database errors are explained by their reason.
            o.error = e.isLockConflict()
                          ? QStringLiteral("Друго работно място променя списъка в момента; опитайте отново след малко.")
                          : db::failureReason(o.path, e);
            o.engineText = e.engineText();
        } catch (const std::exception& e) {
            o.error = QStringLiteral("грешка при обработката (подробностите са записани във файла LANError.txt)");
            o.engineText = QString::fromLocal8Bit(e.what());
        }
        out.push_back(std::move(o));
    }
    if (progress) progress(total, total);
    return out;
}

}  // namespace quorvel::online
