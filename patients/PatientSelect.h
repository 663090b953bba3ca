#pragma once
// "Пациенти": the register in the order of the personal numbers, a search by the whole personal number or by the
// start of the first and family names, and the patient card for editing on a double click. The list is read
// again when the window is shown and after the card stores a patient, not at every paint.

#include <QAbstractTableModel>
#include <QWidget>
#include <memory>

class QLineEdit;
class QPushButton;
class QTableView;

namespace quorvel {

namespace db {
class Table;
class Transaction;
}  // namespace db

class TDataModule1;
class TPatientForm;

// The rows of the window's table: name, father's name, family name, personal number.
class PatientSelectModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit PatientSelectModel(db::Table& table, QObject* parent = nullptr);
    void reset();
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

private:
    db::Table& table_;
};

class TPatientSelect : public QWidget {
    Q_OBJECT
public:
    TPatientSelect(TDataModule1& dm, QWidget* owner = nullptr);
    ~TPatientSelect() override;

    static TPatientSelect* open(QWidget* mainWindow, TDataModule1& dm);
    // The card the double click opens (the program's own one unless a test sets one).
    void setCard(TPatientForm* card) { card_ = card; }

    void reload();          // reads the register again, staying on the current patient
    void findByEgn();       // "Да" beside "ЕГН"
    void findByName();      // "Да" beside the names
    void openCurrent();     // double click
    int currentPatientId() const;

    QTableView* Grid;
    QLineEdit *EgnEdit, *NameEdit, *FamilyEdit;
    QPushButton *EgnButton, *NameButton, *ExitButton;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void moveTo(const QVariant& patientId);
    TPatientForm* card() const;

    TDataModule1& dm_;
    std::unique_ptr<db::Transaction> tra_;
    std::unique_ptr<db::Table> table_;
    PatientSelectModel* model_;
    TPatientForm* card_ = nullptr;
};

}  // namespace quorvel
