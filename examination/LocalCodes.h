#pragma once
// What the examination window reads from the workstation's local code-list cache: the diagnosis list that feeds
// every diagnosis box (MKBQu), the groups and codes of the ICD tree, the search of diagnoses by name, and the
// short code lists of the other lookup boxes. Every read opens the cache file for reading, takes its rows and
// lets go of the file at once, so that a refill of the cache is never held up by an open window.

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

// The value of the active flags of the code lists.
inline const QString kActiveFlag = QStringLiteral("Д");

struct MkbRow {
    QVariant id;  // MKB_ID; null for the empty row of a list
    QString code;
    QString name;
    QVariant groupId;
};

struct MkbGroupRow {
    int id = 0;
    QString name;
};

namespace localcodes {

// Runs a statement of the program's own text on one cache file (a mirror's file name, e.g. "LockMkb.db"); the
// values go as bound parameters. Throws localdb::LocalError when the file cannot be read.
std::vector<QVariantList> select(const QString& fileName, const QString& sql, const QVariantList& params = {});

// When the cache file was last written (a refill rewrites it); invalid when it is missing.
QDateTime stamp(const QString& fileName);

// The tree: active top-level groups with a key and a name, in the table's order.
std::vector<MkbGroupRow> topGroups();
// The groups under a group and the codes of a group, whatever their active flags; rows without a key, name or
// code are left out.
std::vector<MkbGroupRow> childGroups(int groupId);
std::vector<MkbRow> codesOfGroup(int groupId);

// A LIKE pattern of a name search ("%" any text, "_" any one character, a backslash takes the next character
// as written) compared with whole names without regard to case, Cyrillic letters included. SQLite's own LIKE
// folds only Latin letters, so the comparison is made here.
class NamePattern {
public:
    explicit NamePattern(const QString& likePattern);
    bool matches(const QString& name) const;
    // The same for a name already passed through QString::toCaseFolded.
    bool matchesFolded(const QString& foldedName) const;

private:
    QRegularExpression re_;
};

// The active diagnoses whose name matches the pattern (see NamePattern), in the cache's order. The names are
// read once for each state of the cache file; every search after that runs on what was read.
std::vector<MkbRow> searchByName(const QString& pattern);

// A short code list for a lookup box: key and shown text of every row, in the order of the shown text.
struct Item {
    QVariant key;
    QString text;
};
std::vector<Item> items(const QString& fileName, const QString& keyColumn, const QString& textColumn,
                        const QString& condition = {}, const QVariantList& params = {});

}  // namespace localcodes

// MKBQu: the active diagnoses of the cache, ordered by code or by name, behind every diagnosis box of one
// examination window. Row 0 is the empty entry (no diagnosis); column 0 shows the code, column 1 the name, and
// Qt::UserRole of either is the MKB_ID. A code a later code list made inactive, which a sheet written before keeps,
// is added after them when a box is to show it (rowToShow): marked as no longer in force, and never offered for a
// new choice.
class TMkbQuery : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { CodeColumn = 0, NameColumn = 1 };
    enum class Order { ByCode, ByName };

    explicit TMkbQuery(QObject* parent = nullptr);

    // Reads the list anew in that order; false (and an empty list) when the cache cannot be read.
    bool reopen(Order order);
    // Reads it again only when the cache file changed since the last read.
    void reopenIfChanged();
    Order order() const { return order_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The row of a key; 0 (the empty row) for null or an unknown key.
    int rowOfKey(const QVariant& key) const;
    // The same for a key a box is to show: a key the active list lacks is looked up among the inactive codes of
    // the cache and added as such a row; 0 when the cache does not know it either.
    int rowToShow(const QVariant& key);
    // Whether the row is an inactive code added by rowToShow.
    bool isInactive(int row) const;
    const MkbRow& rowAt(int row) const;
    // The active code of that text (exact), or null.
    QVariant keyOfCode(const QString& code) const;
    // A code of the cache that is no longer active, by its text without regard to case; nothing when the cache
    // holds no such code or cannot be read.
    static std::optional<MkbRow> inactiveCode(const QString& code);

    // What one reading of the cache gives: the rows (the empty one first) and the row of each key. Windows that
    // read the same cache file in the same order share one reading.
    struct Reading {
        std::vector<MkbRow> rows;
        // The row of each key: keys handed out in turn (the usual case) index a plain table, 0 where no row has
        // that key; other keys go into the hash.
        std::vector<int> rowOfSmallId;
        QHash<int, int> rowOfId;
        int rowOf(int id) const;
    };

private:
    std::shared_ptr<const Reading> reading_;
    std::vector<MkbRow> inactive_;  // after the reading's rows; this window's own
    Order order_ = Order::ByCode;
    QDateTime stamp_;
};

// What an inactive code shows after its code or name, and why, for its tool tip.
inline const QString kInactiveMark = QStringLiteral(" (неактивен)");
QString inactiveCodeHint(const MkbRow& row);

}  // namespace quorvel
