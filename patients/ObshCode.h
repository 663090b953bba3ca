#pragma once
// The municipality codes (OBSHINACODES): MunicipalityList reads and writes them, each change committed at once
// and only over the row as it was read; TObshCode is the window with its grid and navigator.

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class QTableWidget;
class QPushButton;

namespace quorvel {

namespace db {
class Database;
}
class TDataModule1;

struct Municipality {
    int id = 0;  // 0: not stored yet
    QString code;
    QString name;
};

class MunicipalityList {
public:
    explicit MunicipalityList(db::Database& database) : db_(database) {}

    std::vector<Municipality> readAll();

    enum class Outcome { Saved, ChangedElsewhere };
    // Stores row: a new one is inserted and gets its key; a stored one is updated only when it still holds
    // asRead. Database errors are thrown and leave nothing behind.
    Outcome post(Municipality& row, const std::optional<Municipality>& asRead);
    // Deletes the row when it still holds what was read.
    Outcome remove(const Municipality& asRead);

private:
    db::Database& db_;
};

class TObshCode : public QWidget {
    Q_OBJECT
public:
    explicit TObshCode(TDataModule1& dm, QWidget* parent = nullptr);

    // Frees an older "ObshCode" of the main window, creates the window owned by it and shows it.
    static TObshCode* open(QWidget* mainWindow, TDataModule1& dm);

    QTableWidget* DBGrid1;
    // The navigator: first, prior, next, last, insert, delete, post, cancel.
    QWidget* DBNavigator1;
    QPushButton *NavFirst, *NavPrior, *NavNext, *NavLast, *NavInsert, *NavDelete, *NavPost, *NavCancel;
    QPushButton* BitBtn1;  // "Изход"

    void insertRow();
    // Posts the current row when it was edited; false when it was refused (the row stays for correction).
    bool postRow();
    void cancelRow();
    void deleteRow();
    bool hasPendingRow() const { return pending_ >= 0; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void refill(int keepId);
    void cellEdited(int row, int column);

    TDataModule1& dm_;
    MunicipalityList list_;
    std::vector<Municipality> rows_;  // as read (id 0 for the inserted row)
    int pending_ = -1;                // the row being edited or inserted
    bool filling_ = false;
};

}  // namespace quorvel
