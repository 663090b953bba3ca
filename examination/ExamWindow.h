#pragma once
// The examination window: one ambulatory sheet (one AMBULATLIST row) edited in a child window of the main
// window's workspace, through a table of its own on a transaction of its own. "Нов преглед" opens it on a new
// sheet; the list of earlier examinations and the record search reopen a saved one. The patient look-up, the
// queries and the sheet's rules live in plain classes (PatientLookup, AmbSheet); this window binds the fields
// to the row and runs the life of the sheet: new, reopened, cancelled, removed, closed.

#include <QDateEdit>
#include <QPointer>
#include <QTimeEdit>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Table.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMdiArea;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTimer;

namespace quorvel {

class TDataModule1;
class PatientLookup;

// The link between the record and the window's data-aware fields: disabled until the record is loaded.
class TDataSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
Q_SIGNALS:
    void stateChanged(bool enabled);

private:
    bool enabled_ = false;
};

class TMDIChild : public QWidget {
    Q_OBJECT
public:
    // dm: the data module to work on; the program's own one when null.
    explicit TMDIChild(TDataModule1* dm = nullptr, QWidget* parent = nullptr);
    ~TMDIChild() override;

    // "Нов преглед": a window on a new sheet with the caption "Преглед" and the next examination count, put into
    // the workspace (none in tests).
    static TMDIChild* CreateExamWindow(QMdiArea* workspace, TDataModule1* dm = nullptr);
    // An earlier examination: the window already editing that sheet comes forward; otherwise a new window
    // "AmbEdit<n>" opens it for editing.
    static TMDIChild* OpenSavedSheet(int sheetId, QMdiArea* workspace, TDataModule1* dm = nullptr);
    // The open examination window that edits this saved sheet, if any.
    static TMDIChild* windowForSheet(int sheetId);

    // ----- the record -----
    db::Transaction AmbListTran;
    db::Table AmbList;
    TDataSource* DataSource1;
    // The sheet's key; 0 while it has not been stored.
    int sheetId() const;
    // The current value of a column of the sheet (the edit buffer while editing).
    QVariant fieldValue(const QString& column) const;
    // Writes one column of the sheet; a sheet just saved goes back into editing. False when no row is loaded.
    bool setFieldValue(const QString& column, const QVariant& value);

    // ----- instance state -----
    bool UserInputReady = false;
    QString LastCheckedEgn;
    bool PatientInsured = true;
    QString StatusFirstName, StatusSecondName, StatusFamilyName;
    bool NapRequestPending = true;
    bool RiskGroupOffer = false;
    bool TimeRulerOn = true;
    int SearchField = 0;

    // Who asked for a look-up of the personal number.
    enum class LookupSender { Edit1, Window, Save };
    void Edit1Change(LookupSender sender = LookupSender::Edit1);

    // The outcome of the background insurance check, handed over by the checker with a queued call:
    // the caption note and, for an insured patient, the names of the reply.
    Q_INVOKABLE void HealthStatusReply(const QString& captionNote, bool insured, const QString& firstName,
                                       const QString& secondName, const QString& familyName);

    // Buttons.
    void BitBtn1Click();   // "Запис"
    void BitBtn2Click();   // "Отказ"
    void BitBtn5Click();   // "Изход"
    void BitBtn30Click();  // "Премахване!"
    void BitBtn4Click();   // "Печат": the saved sheet on the workstation's printer or in the preview
    // The number of the received referral (DBEdit5, OPL_NUM): digits only; from six digits on, the referring-doctor
    // window "OPLName" opens once.
    void DBEdit5Change();
    void CheckBox6Click();
    void DBCheckBox23Click();
    void DBCheckBox24Click();
    void DBLookupComboBox29CloseUp();

    // The values of the row as the save takes them (every column; the key 0 for a new sheet).
    QVariantMap record() const;

    // ----- controls -----
    QScrollArea* scroll_ = nullptr;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4;
    QDateEdit *DateTimePicker1, *DateTimePicker3, *DateTimePicker4, *DateTimePicker5, *DateTimePicker6;
    QTimeEdit* DateTimePicker2;
    QLineEdit *DBEdit16, *DBEdit25;
    QComboBox* DBLookupComboBox29;
    QComboBox* DBLookupComboBox14;  // lead diagnosis
    QPlainTextEdit* DBMemo5;        // LEADING_DIAG
    QCheckBox *CheckBox6, *DBCheckBox23, *DBCheckBox24;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn4, *BitBtn5, *BitBtn30, *BitBtn42, *BitBtn43;
    QFrame* BtnPanel;
    QTimer* InsertDelayTimer;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;

private:
    TDataModule1& dm() const;
    void build();
    void FormCreate();
    void layoutByMode();
    void newSheet();
    bool loadSheet(int sheetId);
    void openSheetRow(int sheetId);
    void showRecord();
    void writeField(const QString& column, const QVariant& value);
    void fillEarlierExams(const QString& egn);
    void offerNewPatient(const QString& egn);
    void startInsuranceCheck(const QString& egn, bool found);
    void requestReferral(const QString& egn);
    void FormActivate();
    static void showInWorkspace(TMDIChild* w, QMdiArea* workspace);
    bool closeAllowed();

    // Field bindings: a widget shows and edits one column.
    struct Binding {
        QWidget* widget;
        QString column;
    };
    QLineEdit* boundEdit(const char* name, const char* column, int maxLength);
    QPlainTextEdit* boundMemo(const char* name, const char* column);
    QCheckBox* boundFlag(const char* name, const char* column, const QString& caption);
    QComboBox* diagnosisBox(const char* name, const char* column);

    TDataModule1* dm_;
    std::unique_ptr<PatientLookup> lookup_;
    std::vector<Binding> bindings_;
    bool loading_ = false;
    bool closing_ = false;
    bool reopened_ = false;
    QString baseCaption_;
    std::vector<std::pair<QGroupBox*, QFrame*>> specialistOnly_;
};

}  // namespace quorvel
