#pragma once
// The drug protocol editor "MedProt": the first or second drug protocol of an examination, opened by the
// examination window's "Лек. Протокол" buttons, which own it (one a window, whichever protocol). It edits its
// own copy of the protocol (ProtocolCopy); "Запис" stores it, and only then does the examination record learn
// the new protocol's key. "Предходен" shows the patient's previous first protocol (TLastMedProt), whose double
// click copies it into the editor.

#include <QPointer>
#include <QWidget>
#include <array>

#include "prescriptions/DrugLists.h"
#include "prescriptions/DrugProtocol.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace quorvel {

class TMDIChild;
class TDBLookupComboBox;
class TClickLabel;

class TLekProt : public QWidget {
    Q_OBJECT
public:
    // The editor of protocol 1 or 2 over the window, once the button's checks have passed: on the stored protocol
    // the window links, or on a new one (also when the link names no stored protocol).
    static TLekProt* open(TMDIChild& owner, int slot);

    TLekProt(TMDIChild& owner, int slot);
    ~TLekProt() override;

    int ProtocolSlot() const { return slot_; }
    const ProtocolCopy& copy() const { return copy_; }

    struct Page {
        TDBLookupComboBox* drug = nullptr;
        QStandardItemModel* drugModel = nullptr;
        TClickLabel* nameLabel = nullptr;
        TClickLabel* codeLabel = nullptr;
        QLabel* hint = nullptr;
        QLineEdit *day = nullptr, *month = nullptr, *period = nullptr, *total = nullptr;
        QPushButton* info = nullptr;
        QWidget* holder = nullptr;
        bool nameMode = false;
    };
    std::array<Page, 3> pages;

    QLineEdit *DBEdit1, *DBEdit2, *DBEdit15;
    QDateEdit* DateTimePicker1;
    TDBLookupComboBox* DBLookupComboBox4;
    QTabWidget* PageControl1;
    QPushButton *BitBtn2, *BitBtn1, *BitBtn6;
    QTimer* FlashMedTimer;

    // "Запис": the checks and the save; on success the examination record takes a new protocol's key and the
    // editor closes. A refused or failed save keeps the editor open as it was.
    void BitBtn2Click();
    void BitBtn1Click();  // "Изход"
    void BitBtn6Click();  // "Предходен"
    void medHelp(int page);
    void DBEdit2Change();
    void DBLookupComboBox4CloseUp();
    void DataSource1DataChange();
    void switchMode(int page);
    void drugMouseMove(int page, int x);
    void pageMouseMove(int page);
    void FlashMedTimerTimer();
    // The previous protocol's columns into the copy, shown at once.
    void copyPrevious(const QVariantMap& protocol);
    ProtocolDraft draft() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void build();
    QWidget* buildPage(int page);
    void load(const ProtocolCopy& c);
    void show(const QVariantMap& row);
    void fillDrugBoxes();
    void setValue(const QString& column, const QVariant& value);

    QPointer<TMDIChild> owner_;
    int slot_;
    ProtocolCopy copy_;
    ProtocolCopy asRead_;
    std::vector<DiagnosisRow> diagnoses_;
    std::vector<DrugRow> list_;
    MkbMedQuery query_{false};
    int flashingDrug_ = 0;
    bool loading_ = false;
};

// "Последен лекарствен протокол": the previous first protocol of the patient in one grid row.
class TLastMedProt : public QWidget {
    Q_OBJECT
public:
    TLastMedProt(TLekProt& editor, std::optional<drugprotocol::Previous> previous);
    QTableWidget* StringGrid1;
    // A double click on row 1 copies the protocol into the editor; anywhere else it does nothing.
    void StringGrid1DblClick(int row);

private:
    QPointer<TLekProt> editor_;
    std::optional<drugprotocol::Previous> previous_;
};

}  // namespace quorvel
