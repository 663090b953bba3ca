#pragma once
// The registers kept in columns of PATIENT (maternal, child, adult prophylaxis): the statements that change many
// patients at once, the grid model that edits a register's rows in place, and the window frame the register
// windows share.
//
// Every register window reads and writes in a transaction of its own on the main database; it never touches the
// data module's transactions or connection, so an examination or a patient card open beside it keeps its unsaved
// work. A posted grid edit stays in the window's transaction until "Запис", a removal, a mass registration or the
// window's close commits it. Several workstations edit the same patients: an edited row is written only while
// the stored columns it changes are still the ones the window read (checked on the locked row).

#include <QAbstractTableModel>
#include <QDate>
#include <QHash>
#include <QSet>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QTableView;

namespace quorvel {

namespace db {
class Database;
class Table;
class Transaction;
}  // namespace db

namespace registerexports {
struct ExportSetup;
struct ExportResult;
}  // namespace registerexports

// The many-patient writes of the registers, each one statement in one transaction of its own.
namespace patientregisters {

// The working year of the program (the log-in's), or this year before a log-in set one.
int workingYear();
// The first birth date that no longer makes an adult (1 January of working year - 18): adults are born before
// it, the children of the child register on or after it.
QDate adultBound(int workingYear);

// "всички >18г": every active adult without a registration date gets today's date and "Z00.0".
void registerAllAdults(db::Database& db, const QDate& today, int workingYear);
// Clears the registration and striking-off of every patient struck off on or before limit with a reason; the
// inclusion code stays. Adult prophylaxis register, then the child register.
void clearStruckOffAdults(db::Database& db, const QDate& limit);
void clearLeftChildren(db::Database& db, const QDate& limit);

}  // namespace patientregisters

// One column of a register grid: the PATIENT column, its heading, and for a text its width in characters
// (0: a date typed as dd.mm.yyyy).
struct RegisterColumn {
    const char* field;
    const char* heading;
    int maxLength;
};

// The rows of a register table as the grid shows and edits them. An edit opens the row's edit buffer and moving to
// another row posts it; bad input is refused with a message and nothing is kept.
class PatientRegisterModel : public QAbstractTableModel {
    Q_OBJECT
public:
    PatientRegisterModel(std::vector<RegisterColumn> columns, QObject* parent = nullptr);
    // The table the grid shows; null shows nothing.
    void setTable(db::Table* table);

    const std::vector<RegisterColumn>& columns() const { return columns_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Sets columns of one row in its edit buffer, as the window's own commands do (no parsing).
    bool setValues(int row, const QVariantMap& values);
    // Whether a row is being edited.
    bool editing() const;
    // Posts the edited row in the window's transaction after checking it against the stored row; false (with a
    // message, the edit kept) when the database refused it or another workstation changed it meanwhile.
    bool postPending();
    // Forgets an unposted edit.
    void cancelPending();
    // The window committed or rolled back its transaction: no posted row is held in it any more.
    void transactionEnded() { postedSinceCommit_ = false; }
    // Runs work that closes and reopens the table between a model reset.
    template <class F>
    void reset(F&& work)
    {
        beginResetModel();
        edited_.clear();
        work();
        endResetModel();
    }
    QVariant patientId(int row) const;

private:
    bool beginEdit(int row);
    void releaseLock();
    QVariant parse(const RegisterColumn& column, const QVariant& typed, bool* ok) const;

    db::Table* table_ = nullptr;
    std::vector<RegisterColumn> columns_;
    QSet<QString> edited_;  // columns of the edited row changed so far
    // Rows another workstation changed, as stored when the doctor was told: his next post goes over these.
    QHash<int, QVariantMap> acknowledged_;
    bool postedSinceCommit_ = false;
};

// The frame of a register window: its table on PATIENT, its transaction, the grid, and the commands every
// register has (save, reopen, commit on close).
class TPatientRegisterWindow : public QWidget {
    Q_OBJECT
public:
    // tableName: the component name of the window's table (its model carries it).
    TPatientRegisterWindow(QWidget* parent, Qt::WindowFlags flags, db::Database* db, const QString& tableName,
                           std::vector<RegisterColumn> columns);
    ~TPatientRegisterWindow() override;

    QTableView* DBGrid1 = nullptr;
    PatientRegisterModel* model() const { return model_; }
    int rowCount() const;
    int currentRow() const;
    // The text the grid shows in one cell.
    QString cell(int row, const char* field) const;

    void setDatabase(db::Database* db);
    // Whether the window's transaction holds posted work not yet committed.
    bool hasUncommittedWork() const;

    // Refilters and reopens the table from committed data (committing the window's own posted work first).
    bool reload();
    // What showing the window reads; every register reads its rows anew.
    virtual void FormShow() { reload(); }

protected:
    // The filter of the rows shown now, with its bound values.
    virtual void applyFilter(db::Table& table) = 0;
    // Posts a pending edit and commits the window's transaction; false (with a message) when either failed.
    bool commitWork();
    db::Database* database() const;
    db::Table* table() const { return table_.get(); }
    db::Transaction* transaction() const { return trans_.get(); }
    bool ensureTable();
    void selectRow(int row);
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    // Shows the window centred over the main window; when it is shown already, reads it anew and brings it up.
    void showOrRefresh();
    // Commits the window's work, then runs a change of many patients at once; a refusal is shown, and the list
    // is read again in any case.
    void runOnPatients(const std::function<void(db::Database&)>& work);
    // Shows a failure of the database in the window's words.
    static void showFailure(const QString& text);
    // Runs one export to the fund's workbooks on the window's database, with its red notice: a pending grid edit is
    // committed first, as "Запис" would, so the workbook holds what the grid shows; the export's message is shown.
    void runWorkbookExport(QLabel* label,
                           const std::function<registerexports::ExportResult(const registerexports::ExportSetup&)>& run);

private:
    db::Database* db_;
    QString tableName_;
    std::unique_ptr<db::Transaction> trans_;
    std::unique_ptr<db::Table> table_;
    PatientRegisterModel* model_ = nullptr;
    int lastRow_ = -1;
};

// The red notice an export shows while it runs, hidden until then.
QLabel* exportNotice(QWidget* parent, const QString& text);

}  // namespace quorvel
