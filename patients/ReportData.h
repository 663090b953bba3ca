#pragma once
// The report data of one doctor (REPORTDATA, one row per doctor): the medical facility's name, registration
// number, address, bank account, tax numbers, representative and kind of practice, as the fund's reports print
// them. The report-data window and the first-run page both edit the row through this class.
//
// The row is read into an edit buffer. A save writes the buffer only while the stored row is still as it was
// read: when another workstation has changed it (or entered a row for the same doctor) since, the save refuses
// and writes nothing, so that nobody's change is overwritten unseen.

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <vector>

namespace quorvel {

namespace db {
class Database;
class Transaction;
}  // namespace db

class ReportData {
public:
    enum class Kind { Text, Integer };
    struct Column {
        QString name;
        Kind kind;
        int width;  // characters of a text column; digits an integer field takes
        QString caption;
    };
    // Every column but the key, in the table's order (DOCT_ID first).
    static const std::vector<Column>& columns();
    static const Column* column(const QString& name);

    explicit ReportData(db::Database& db);

    // Reads the doctor's row (the first by key when there are several); a doctor without one gets a new, empty row.
    void readForDoctor(int doctorId);
    void readForDoctor(db::Transaction& tra, int doctorId);
    // The first-run page's row: the doctor's own, else the first row that belongs to no doctor, else a new one.
    void readForPage(db::Transaction& tra, int doctorId);

    bool isNew() const { return key_.isNull(); }
    QVariant key() const { return key_; }

    QVariant value(const QString& name) const;
    QVariant storedValue(const QString& name) const;
    void setValue(const QString& name, const QVariant& value);
    // The value as an edit field shows it.
    QString displayText(const QString& name) const;
    // Sets a column from an edit field: text as typed (trimmed), an integer from its digits (empty clears it).
    // False, and nothing changes, when the text is not a whole number of the field's width or is too long.
    bool setFromText(const QString& name, const QString& text);
    // A kind-of-practice box: ticked when the column holds 1; a ticked box stores 1, an unticked one 0.
    bool ticked(const QString& name) const;
    void setTicked(const QString& name, bool on);

    enum class Outcome { Saved, ChangedElsewhere };
    // Writes the buffer inside the caller's transaction: an update of the row as read, or a new row with key 0
    // whose key comes back through RETURNING. Database errors are thrown. After the caller commits, accepted()
    // makes the written buffer the row as read.
    Outcome write(db::Transaction& tra);
    void accepted();
    // write() in a transaction of its own, committed at once.
    Outcome save();

    // What the user is told when the row changed on another workstation.
    static QString changedElsewhereText();

private:
    void readWhere(db::Transaction& tra, const QString& condition, const QVariantList& params);
    static bool same(const Column& c, const QVariant& a, const QVariant& b);
    int indexOf(const QString& name) const;

    db::Database& db_;
    QVariant key_;
    QVariantList stored_;
    QVariantList buffer_;
    QVariant pendingKey_;
};

}  // namespace quorvel
