#pragma once
// The prescription editor "Recept": one prescription of an examination, opened by a slot button of the
// examination window, which owns it. It edits its own copy of the blank and its three drug lines (see
// PrescriptionCopy) and never touches another prescription's rows; until "Запис" stores it, closing the editor
// drops what was typed.

#include <QDateEdit>
#include <QPointer>
#include <QWidget>
#include <array>

#include "prescriptions/DrugLists.h"
#include "prescriptions/PrescriptionRecords.h"
#include "prescriptions/PrescriptionSave.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTabWidget;
class QTimer;

namespace quorvel {

class TMDIChild;
class TDBLookupComboBox;
class TClickLabel;
class TPredpisForm;

class TRecept : public QWidget {
    Q_OBJECT
public:
    // Steps of a slot button once its checks have passed: the editor of that slot over the window, on the slot's
    // stored prescription or on a new one.
    static TRecept* open(TMDIChild& owner, int slot);

    TRecept(TMDIChild& owner, int slot);
    ~TRecept() override;

    int slot() const { return slot_; }
    const PrescriptionCopy& copy() const { return copy_; }

    // One drug page's controls (page 1 to 3 at index 0 to 2).
    struct Page {
        QGroupBox* group = nullptr;
        TDBLookupComboBox* diagnosis = nullptr;
        TDBLookupComboBox* drug = nullptr;
        QStandardItemModel* drugModel = nullptr;
        QPushButton* info = nullptr;
        QPushButton* last = nullptr;
        TClickLabel* nameLabel = nullptr;
        TClickLabel* codeLabel = nullptr;
        QLabel* hint = nullptr;
        QCheckBox* generic = nullptr;
        QLineEdit *packs = nullptr, *signature = nullptr, *days = nullptr;
        bool nameMode = false;
        bool onMedicineList = false;
        MkbMedQuery query;
        std::vector<DrugRow> list;
    };
    std::array<Page, 3> pages;

    QDateEdit* DateTimePicker1;
    QDateEdit* DateTimePicker2;
    QCheckBox* CheckBox1;
    QLineEdit *DBEdit10, *DBEdit11;
    QLabel* Label27;
    QTabWidget* PageControl1;
    QRadioButton *oneMonth, *threeMonth;
    QPushButton *BitBtn9, *BitBtn1, *BitBtn2;
    QTimer* FlashMedTimer;

    // The handlers (page 1 to 3).
    void diagnosisCloseUp(int page);
    void DataSource6DataChange();
    void switchMode(int page);
    void drugMouseMove(int page, int x);
    void groupMouseMove(int page);
    void FlashMedTimerTimer();
    void drugCloseUp(int page);
    void medHelp(int page);  // FirstMedHelp, SecMedHelp, ThirdMedHelp
    void lastPrescribed(int page);
    void DateTimePicker1Change();
    void CheckBox1Click();
    void DateTimePicker2Change();
    void clearDrug(int page);
    void clearDiagnosis(int page);
    // "Запис": the prescribing rules and the save; on success the slot's link, number and therapy line go into
    // the examination record and the editor closes. A refused or failed save keeps the editor open as it was.
    void BitBtn1Click();
    // "Отказ": drops what was typed and closes.
    void BitBtn2Click();
    // Focus enters an empty "Бр. дни" (DBEdit6Enter, DBEdit7Enter, DBEdit9Enter): the days from the packages,
    // the drug's PACK and the signature.
    void daysEnter(int page);
    // "Предходна": the list of the patient's earlier prescriptions, one a editor.
    void BitBtn9Click();
    // A prescription of that list into the editor's copy: its protocol number and date and its three drug lines,
    // shown at once; nothing when no prescription has the key.
    void copyOldPrescription(int rpformId);
    // What "Запис" takes from the editor.
    PrescriptionDraft draft() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    // Closed with what was typed not stored (its frame's button, Alt+F4): asked first, as the sheet asks.
    void closeEvent(QCloseEvent* e) override;

private:
    void build();
    QWidget* buildPage(int page);
    void load(const PrescriptionCopy& c);
    void showLine(int page);
    void fillDrugBox(int page);
    void setLineValue(int page, const QString& column, const QVariant& value);

    QPointer<TMDIChild> owner_;
    int slot_;
    PrescriptionCopy copy_;
    PrescriptionCopy asRead_;
    PrescriptionDraft lastStored_;  // the blank as it was opened or last stored: what is typed since is not stored
    bool givenUp_ = false;          // "Отказ" was pressed: what was typed goes without a question
    std::optional<UnconfirmedPrescription> unconfirmed_;  // the last save, while its lost answer is not settled
    std::vector<DiagnosisRow> diagnoses_;
    int flashingLine_ = 0;
    bool loading_ = false;
};

}  // namespace quorvel
