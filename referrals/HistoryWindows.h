#pragma once
// The two glance windows of the examination window: the patient's earlier examinations with the five texts of
// the one chosen, and the strip of the months of this and last year with prophylactic or dispensary
// examinations. Both live for the whole run; the examination window refills them for its patient.

#include <QLabel>
#include <QVariant>
#include <QWidget>
#include <array>
#include <vector>

#include "referrals/PatientHistory.h"

class QComboBox;
class QPlainTextEdit;

namespace quorvel {

class TMDIChild;

namespace db {
class Database;
}

class TChWomCons : public QWidget {
    Q_OBJECT
public:
    explicit TChWomCons(QWidget* parent = nullptr);

    QLabel *Label1, *Label2;
    QComboBox *DBLookupComboBox1, *DBLookupComboBox2;
    QPlainTextEdit *DBMemo5, *DBMemo4, *DBMemo1, *DBMemo3, *DBMemo2;

    // The patient's names and birth date, the examinations of the programme, and for all examinations also the
    // dispensary ones. The five texts are emptied: they belonged to the last patient shown.
    void fill(db::Database& db, const QVariant& patientId, history::Programme programme);
    // The chosen examination's texts (DBLookupComboBox1's close-up).
    void DBLookupComboBox1CloseUp();

private:
    db::Database* db_ = nullptr;
};

class TProfVisF : public QWidget {
    Q_OBJECT
public:
    explicit TProfVisF(QWidget* parent = nullptr);

    std::array<QLabel*, 12> working{}, previous{};  // Label1..Label12, Label15..Label26
    QLabel* Label27;

    void fill(db::Database& db, const QVariant& patientId, history::Kind kind, int workingYear);
    static bool isRed(const QLabel* month);

protected:
    void changeEvent(QEvent* e) override;
};

// The examination window's buttons: "ДК", "ЖК", "Предходни прегледи", the months and "Дп". Nothing without a
// patient in the record.
void showEarlierExaminations(TMDIChild& owner, history::Programme programme);
void showExaminationMonths(TMDIChild& owner, history::Kind kind);

}  // namespace quorvel
