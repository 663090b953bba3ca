#pragma once
// What the code-list update's passes share (online/CodeListUpdate.cpp, online/IcdListPass.cpp): one database and
// transaction, whether statements are run or only counted (the preview), and the counts.

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <vector>

#include "online/CodeListUpdate.h"

namespace quorvel::db {
class Database;
class Transaction;
class Query;
}  // namespace quorvel::db

namespace quorvel::online::codelistpass {

// The marks of a usable and an unusable row of the code lists.
inline const QString kUsable = QStringLiteral("Д");
inline const QString kUnusable = QStringLiteral("Н");
// "Д" or "д".
bool usable(const QVariant& mark);
// A stored text without its padding; empty for NULL.
QString trimmedText(const QVariant& v);

struct Pass {
    db::Database& db;
    db::Transaction& tra;
    bool write;  // false: the preview, which runs nothing that changes data
    CodeListCounts counts;
    CodeListScale scale;
    int unwrittenKey = 0;  // the preview's stand-in keys of rows it does not add: -1, -2 ...

    // A row of the list's table that is usable before the update; one the update makes unusable; one whose name it
    // changes. Counted for the warning of a list that would change much, with a few examples.
    void noteActive() { ++scale.active; }
    void noteRetired(const QString& code);
    void noteRenamed(const QString& code, const QString& before, const QString& after);

    // Runs a changing statement (only when writing).
    void run(db::Query& q, const QVariantList& params);
    // Runs an insert that returns its key; the preview hands out a stand-in key.
    QVariant insert(db::Query& q, const QVariantList& params);
    // Every row of a reading statement.
    std::vector<QVariantList> rows(const QString& sql);
};

// The ICD-10 list: groups of the list's own file, or modelGroups for a list made from a table.
void applyIcd(Pass& p, const codelists::List& list, const std::vector<codelists::Group>& modelGroups);

}  // namespace quorvel::online::codelistpass
