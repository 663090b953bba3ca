#pragma once
// The pro-forma invoice (or debit or credit note) on plain A4: the supplier is the practice, the recipient, the
// place of the deal, the goods line and the maker's name are remembered in COMMONDATA from one invoice to the
// next, everything else is typed each time. Nothing is computed.

#include <QMap>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <vector>

#include "platform/report/ReportForm.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quorvel::db {
class Database;
}

namespace quorvel::reports {

// The eleven remembered fields: the window's field and its COMMONDATA column with the column's width.
struct InvoiceColumn {
    const char* field;   // "Edit1" ... "Memo1"
    const char* column;  // "RECEIVER" ...
    int width;
};
const std::vector<InvoiceColumn>& invoiceColumns();

// The memo's text as it is stored and printed: its lines joined by carriage return and line feed.
QString memoStoredText(const QString& plainText);

// Reading and storing the remembered fields. The store changes only the fields that differ from what the window
// read, each only where the column still holds what was read, all in one transaction: a field another workstation
// changed meanwhile is not overwritten unseen.
class InvoiceSettings {
public:
    explicit InvoiceSettings(db::Database& db) : db_(db) {}

    // The eleven columns by name (NULL as an invalid QVariant). Throws db::DbError.
    QVariantMap read();

    struct StoreResult {
        bool ok = false;
        QStringList conflicts;  // columns another workstation changed since `seen` was read
        QString error;          // a database failure
        QVariantMap current;    // on a conflict, the columns as they now stand
    };
    // `values` and `seen` by column name; empty texts are stored as empty texts.
    StoreResult store(const QVariantMap& seen, const QVariantMap& values);

private:
    db::Database& db_;
};

// The practice's data for the supplier fields: the first row of REPORTDATA (an empty map without one).
struct SupplierData {
    QString name, address, owner, bulstat, iban, bic, bank;
    bool present = false;
};
SupplierData readSupplier(db::Database& db);

// The printed layout TFaktRp, filled from the window's texts by field name ("Edit1" ... "Edit27", "Memo1") and
// the two marks.
class TFaktRp : public QObject {
    Q_OBJECT
public:
    explicit TFaktRp(QObject* owner = nullptr);

    report::ReportForm& form() { return form_; }
    const report::ReportForm& form() const { return form_; }

    void fill(const QMap<QString, QString>& fields, bool debitNote, bool creditNote);

private:
    report::ReportForm form_;
};

class TFakturaForm : public QWidget {
    Q_OBJECT
public:
    explicit TFakturaForm(QWidget* parent = nullptr);

    // The menu command's step: the supplier fields from the practice data, each only when present.
    void setSupplier(const SupplierData& supplier);

    // The layout the print fills; the registry's TFaktRp when one was made, else the window's own.
    void setLayout(TFaktRp* layout) { layout_ = layout; }

    using PreviewFunction = std::function<void(const report::ReportForm& form, QWidget* parent)>;
    static PreviewFunction& previewFunction();

    // The database the window reads from and stores into (the main window's connection unless a test sets one).
    void setDatabase(db::Database* db) { db_ = db; }

    void BitBtn1Click();  // "Печат"
    void BitBtn2Click();  // "Изход"

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    db::Database* database() const;
    QMap<QString, QString> fieldTexts() const;
    QVariantMap rememberedValues() const;
    void putRemembered(const QVariantMap& row);

    QMap<QString, QLineEdit*> edits_;
    QPlainTextEdit* memo_ = nullptr;
    QCheckBox* debit_ = nullptr;
    QCheckBox* credit_ = nullptr;
    QPointer<TFaktRp> layout_;
    TFaktRp ownLayout_;
    db::Database* db_ = nullptr;
    QVariantMap seen_;  // the remembered columns as last read, for the store's comparison
    bool readOk_ = false;
};

}  // namespace quorvel::reports
