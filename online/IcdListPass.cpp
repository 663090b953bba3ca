// The ICD-10 list in one database: codes by their code, new codes under their chapter and block, names brought in
// line, codes no longer listed made inactive (ACTIVE_MKB), never deleted.
#include <QHash>
#include <QSet>

#include <optional>

#include "online/CodeListPass.h"
#include "online/IcdGroups.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace quorvel::online::codelistpass {

namespace {

struct StoredGroup {
    QVariant id;
    QString name;
    QVariant parent;  // -1 at the top
    std::optional<IcdRange> range;
};

bool sameParent(const QVariant& a, const QVariant& b)
{
    auto top = [](const QVariant& v) { return v.isNull() || !v.isValid() || v.toInt() == -1; };
    if (top(a) || top(b)) return top(a) && top(b);
    return a.toLongLong() == b.toLongLong();
}

// The groups of one database, and the groups of the model that it lacks, made on demand.
class GroupFinder {
public:
    GroupFinder(Pass& p, const std::vector<codelists::Group>& model) : p_(p), insert_(p.db, p.tra)
    {
        insert_.setSql(QStringLiteral(
            "INSERT INTO MKB_GROUP (GROUP_ID, GROUP_NAME, IN_GROUP, ACTIVE_GR) VALUES (0, ?, ?, ?) RETURNING GROUP_ID"));
        for (const QVariantList& r :
             p.rows(QStringLiteral("SELECT GROUP_ID, GROUP_NAME, IN_GROUP FROM MKB_GROUP ORDER BY GROUP_ID"))) {
            const QString name = trimmedText(r[1]);
            stored_.push_back({r[0], name, r[2].isNull() ? QVariant(-1) : r[2], rangeOfGroup(name)});
        }
        for (const codelists::Group& g : model) {
            model_.insert(g.key, &g);
            modelRanges_.push_back({&g, rangeOfGroup(g.name)});
        }
    }

    // The database's group for a group of the model: the one of the same range (or, without a range, of the same
    // name) under the same parent; for a chapter, else the database's chapter its range overlaps (a table may give
    // only some of a chapter's blocks, so its range may be narrower; chapters never overlap each other); else a new
    // one.
    QVariant forModel(const QString& key)
    {
        if (const auto it = resolved_.constFind(key); it != resolved_.constEnd()) return *it;
        const codelists::Group* g = model_.value(key);
        if (!g) return {};
        const QVariant parent = g->parent.isEmpty() ? QVariant(-1) : forModel(g->parent);
        const std::optional<IcdRange> range = rangeOfGroup(g->name);
        QVariant id;
        for (const StoredGroup& s : stored_) {
            if (!sameParent(s.parent, parent)) continue;
            if (range ? s.range == range : s.name == g->name) {
                id = s.id;
                break;
            }
        }
        if (!id.isValid() && range && g->parent.isEmpty())
            for (const StoredGroup& s : stored_)
                if (sameParent(s.parent, -1) && s.range && s.range->overlaps(*range)) {
                    id = s.id;
                    break;
                }
        if (!id.isValid()) id = add(g->name, parent, range);
        resolved_.insert(key, id);
        return id;
    }

    // The narrowest group whose range holds the code's category, of the database or of the model; a code that
    // fits none goes to the group of other codes.
    QVariant forCode(const QString& code)
    {
        const QString category = categoryOf(code);
        if (const auto it = byCategory_.constFind(category); it != byCategory_.constEnd()) return *it;
        int best = 0;
        QVariant id;
        const codelists::Group* model = nullptr;
        for (const StoredGroup& s : stored_) {
            if (!s.range || !s.range->contains(category) || (best && s.range->span() >= best)) continue;
            best = s.range->span();
            id = s.id;
        }
        for (const auto& [g, r] : modelRanges_) {
            if (!r || !r->contains(category) || (best && r->span() >= best)) continue;
            best = r->span();
            model = g;
        }
        if (model) id = forModel(model->key);
        if (!id.isValid()) id = otherCodes();
        byCategory_.insert(category, id);
        return id;
    }

private:
    QVariant add(const QString& name, const QVariant& parent, const std::optional<IcdRange>& range)
    {
        const QVariant id = p_.insert(insert_, {name, parent, kUsable});
        stored_.push_back({id, name, parent, range});
        ++p_.counts.groupsAdded;
        if (sameParent(parent, -1)) ++p_.scale.chaptersAdded;
        return id;
    }

    QVariant otherCodes()
    {
        for (const StoredGroup& s : stored_)
            if (s.name == kOtherCodesGroup && sameParent(s.parent, -1)) return s.id;
        return add(kOtherCodesGroup, -1, std::nullopt);
    }

    Pass& p_;
    db::Query insert_;
    std::vector<StoredGroup> stored_;
    QHash<QString, const codelists::Group*> model_;
    std::vector<std::pair<const codelists::Group*, std::optional<IcdRange>>> modelRanges_;
    QHash<QString, QVariant> resolved_;
    QHash<QString, QVariant> byCategory_;
};

}  // namespace

void applyIcd(Pass& p, const codelists::List& list, const std::vector<codelists::Group>& modelGroups)
{
    struct Stored {
        QVariant id;
        QString name;
        QVariant group;
        bool usable;
    };
    QHash<QString, Stored> stored;
    std::vector<QString> order;
    for (const QVariantList& r :
         p.rows(QStringLiteral("SELECT MKB_ID, MKB_CODE, DESEAS_NAME, GROUP_ID, ACTIVE_MKB FROM MKB_CODE ORDER BY MKB_ID"))) {
        const QString code = trimmedText(r[1]).toUpper();
        if (code.isEmpty() || stored.contains(code)) continue;  // a code given twice: the first is the one looked up
        stored.insert(code, {r[0], trimmedText(r[2]), r[3], usable(r[4])});
        order.push_back(code);
        if (stored[code].usable) p.noteActive();
    }

    GroupFinder groups(p, modelGroups);
    const bool ownGroups = !list.groups.empty();
    // The group the list gives the code; a code it gives none goes where its range belongs.
    auto groupOf = [&](const codelists::Row& row, const QString& code) {
        return ownGroups && !row.group.isEmpty() ? groups.forModel(row.group) : groups.forCode(code);
    };
    db::Query insert(p.db, p.tra), change(p.db, p.tra), retire(p.db, p.tra);
    insert.setSql(QStringLiteral(
        "INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, GROUP_ID, ACTIVE_MKB) VALUES (0, ?, ?, ?, ?)"));
    change.setSql(QStringLiteral("UPDATE MKB_CODE SET DESEAS_NAME = ?, GROUP_ID = ?, ACTIVE_MKB = ? WHERE MKB_ID = ?"));
    retire.setSql(QStringLiteral("UPDATE MKB_CODE SET ACTIVE_MKB = ? WHERE MKB_ID = ?"));

    QSet<QString> listed;
    listed.reserve(qsizetype(list.rows.size()));
    for (const codelists::Row& row : list.rows) {
        const QString code = row.code.toUpper();
        listed.insert(code);
        const auto it = stored.constFind(code);
        if (it == stored.constEnd()) {
            const QVariant group = groupOf(row, code);
            p.run(insert, {row.code, row.name, group, kUsable});
            ++p.counts.added;
            continue;
        }
        // A code keeps its group; one that has none gets the list's.
        const bool noGroup = it->group.isNull() || !it->group.isValid();
        if (it->name == row.name && it->usable && !noGroup) continue;
        const QVariant group = !noGroup ? it->group : groupOf(row, code);
        p.run(change, {row.name, group, kUsable, it->id});
        ++p.counts.changed;
        if (it->usable && it->name != row.name) p.noteRenamed(code, it->name, row.name);
    }
    for (const QString& code : order) {
        const Stored& s = stored[code];
        if (listed.contains(code) || !s.usable) continue;
        p.run(retire, {kUnusable, s.id});
        ++p.counts.deactivated;
        p.noteRetired(code);
    }
}

}  // namespace quorvel::online::codelistpass
