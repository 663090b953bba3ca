#pragma once
// "ОПЛ": the window in which a specialist names the general practitioner who referred the patient. The doctor is
// found by UIN and practice registration number in the practice's list (OPL), or completed from DocUIN.txt and
// registered; "Запис" stores him and writes him into the examination record. A stay-on-top tool window owned by
// the examination window under the name "OPLName", visible from its creation, freed when closed. The rules live
// in ReferringDoctors and DocUinList.

#include <QHash>
#include <QVariant>
#include <QWidget>
#include <functional>

#include "platform/db/Database.h"
#include "platform/db/Table.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace quorvel {

class TOPLName : public QWidget {
    Q_OBJECT
public:
    TOPLName(db::Database& db, QWidget* owner);
    ~TOPLName() override;

    // Where "Запис" puts the chosen doctor: his key and speciality into the examination record.
    std::function<void(int proffId, const QVariant& speciality)> onChosen;

    // The new-doctor fields from the referring doctor already on the record (his OPL key, or nothing).
    void prefill(const QVariant& oplDocId);

    void BitBtn1Click();  // ">>": search by UIN and registration number
    void BitBtn2Click();  // "Запис"
    void BitBtn3Click();  // "Изход"

    db::Transaction OplTran;
    db::Table OplTab;

    QLineEdit *Edit2, *Edit5;                // search: "УИН", "РЦЗ"
    QLineEdit *Edit6, *Edit1, *Edit3, *Edit4;  // new doctor: UIN, registration number, first and family name
    QComboBox* ComboBox1;                     // "Специалност"
    QTableWidget* DBGrid1;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void build();
    void fillGrid();
    void gridEdited(int row, int column);
    void lockNewDoctor();
    void commitList();
    bool helpFor(QWidget* w);

    db::Database& db_;
    QHash<QWidget*, int> helpTopics_;
    bool filling_ = false;
};

}  // namespace quorvel
