#pragma once
// The examination window: one ambulatory sheet (one AMBULATLIST row) edited in a child window of the main
// window's workspace, through a table of its own on a transaction of its own. "Нов преглед" opens it on a new
// sheet; the list of earlier examinations and the record search reopen a saved one. The patient look-up, the
// queries and the sheet's rules live in plain classes (PatientLookup, AmbSheet, DiagnosisEntry, PatientSearch,
// TimeRulerPlan, FieldConventions); this window binds the fields to the row and runs the life of the sheet: new,
// reopened, cancelled, removed, closed.
//
// The implementation is spread over four files: ExamWindow.cpp (life and record), ExamWindowLayout.cpp (the
// controls and their sections), ExamWindowFields.cpp (field conventions, folding, the deferred patient search and
// the time ruler) and ExamWindowDiagnoses.cpp (choosing diagnoses).

#include <QDateEdit>
#include <QHash>
#include <QPointer>
#include <QTimeEdit>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/db/Database.h"
#include "examination/IssuedDocuments.h"
#include "examination/LocalCodes.h"
#include "examination/SheetSave.h"
#include "platform/db/Table.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMdiArea;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTableView;
class QTimer;
class QVBoxLayout;

namespace quorvel {

class TDataModule1;
class PatientLookup;
class DiagnosisEntry;
class TMkbQuery;
class TDBLookupComboBox;
class TClickLabel;
struct PatientSearchRow;
class ThreadPathientSearch;
struct SheetDiagnoses;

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
    // The kinds of disease (VISIT_TYPE) that the blank kind of the received referral allows; read-only.
    db::Transaction VisitTypeTran;
    db::Table VisitType;
    TDataSource* DataSource1;
    // The sheet's key; 0 while it has not been stored.
    int sheetId() const;
    // The current value of a column of the sheet (the edit buffer while editing).
    QVariant fieldValue(const QString& column) const;
    // Writes one column of the sheet and shows it in the widgets bound to it (a document editor's number and
    // therapy line appear at once); a sheet just saved goes back into editing. False when no row is loaded.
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
    // The window's own caption ("Преглед 1", "Амбулаторен лист - редакция"), without the insurance check's note:
    // what the windows of its documents name it by.
    const QString& baseCaption() const { return baseCaption_; }

    // Buttons.
    void BitBtn1Click();   // "Запис"
    void BitBtn2Click();   // "Отказ"
    void BitBtn5Click();   // "Изход"
    void BitBtn30Click();  // "Премахване!"
    void BitBtn4Click();   // "Печат": the saved sheet on the workstation's printer or in the preview
    // "Данни от изследванията и антропометрични данни": the patient's measurements for the sheet's date.
    void BitBtn61Click();
    // The number of the received referral (DBEdit5, OPL_NUM): digits only; from six digits on, the referring-doctor
    // window "OPLName" opens once.
    void DBEdit5Change();
    void CheckBox6Click();
    void DBCheckBox23Click();
    void DBCheckBox24Click();
    void DBLookupComboBox29CloseUp();

    // The values of the row as the save takes them (every column; the key 0 for a new sheet).
    QVariantMap record() const;

    // ----- the received referral (ExamWindowReceived.cpp) -----
    QComboBox* DBComboBox1 = nullptr;                   // blank kind "3", "3A", "6" (DOC_TYPE)
    TDBLookupComboBox* DBLookupComboBox36 = nullptr;    // kind of disease (VISIT_TYPE)
    QComboBox* DBComboBox3 = nullptr;                   // primary or secondary home visit
    TClickLabel* VisitLabel = nullptr;                  // "Очакващи за преглед >>"
    // The kinds of disease as the record's blank kind allows them (reopening a sheet, the record search).
    Q_INVOKABLE void ActivateType();
    // The same by the blank-kind box's text; nothing while the box is empty. The received e-referral runs it.
    Q_INVOKABLE void DBComboBox1Change();
    void VisitTypeAfterOpen();
    // Primary or secondary office visit; a secondary one takes the primary visit's referral data over.
    void DBComboBox2Change();
    // Primary or secondary home visit.
    void DBComboBox3Change();
    // The waiting list "PathOrder", once per window.
    void VisitLabelClick();
    // The clinical-pathway help page in the page window, when the practice has it.
    void BitBtn69Click();
    // A waiting-list entry chosen: its personal number looked up, its referral data copied into the sheet.
    void takeWaitingEntry(const QVariantMap& entry);

    // ----- referral slots (ExamWindowReferrals.cpp) -----
    // group 0 tests ("МДД", slots 1 to 6), 1 specialist ("СИМП", 1 to 4), 2 highly specialised ("ВСД", 1 to 2).
    QCheckBox* DBCheckBox15 = nullptr;  // "Направления за ВСД"
    void openReferralSlot(int group, int slot);
    void clearReferralSlot(int group, int slot);
    void DBCheckBox15Click();
    // The open editor of a slot, or null.
    QWidget* referralEditor(int group, int slot) const;
    // An editor writes a column of the record (a saved sheet goes back into editing) and the window shows it.
    bool writeFromReferral(const QString& column, const QVariant& value);
    db::Database& referralDatabase() const;
    // The sick-leave group: "болничен лист" takes the lead diagnosis over, closing the to-date's calendar counts
    // the days and warns of a to-date before the from-date; any other change of either date (typed, the arrow
    // keys, the wheel) counts the days again without a word.
    void DBCheckBox18Click();
    void DateTimePicker6CloseUp();
    void sickLeaveDateChanged();

    // ----- diagnoses -----
    // MKBQu: the active diagnoses of the local cache behind every diagnosis box.
    TMkbQuery* MKBQu = nullptr;
    // A lead diagnosis was chosen (sender: the lead box; any other sender is ignored).
    void DBLookupComboBox14CloseUp(QObject* sender);
    // Accompanying diagnosis n (1 to 4) was chosen.
    void AccompanyingCloseUp(int n);
    // Leaving the lead box: primary or secondary visit.
    void DBLookupComboBox14Exit();
    // The risk-group mark was clicked.
    void DBCheckBox33Click();
    // The programme box closed (sender: Cbox1; others only refresh the list of registered pregnancies).
    void Cbox1CloseUp(QObject* sender);
    // The "МКБ" label over accompanying box 2, 3 or 4 switches every diagnosis list between codes and names.
    void ToggleShownField(int n);
    // "изчисти" of accompanying diagnosis n; "премахни" of the second lead code.
    void ClearAccompanying(int n);
    void Label110DblClick();
    // Opens the ICD tree for the diagnosis box of that name.
    void OpenTree(const QString& boxName);
    // Opens the search by name for the field of one of the six "търси заболяване" labels.
    void Label93Click(QObject* label);
    // The search by name chose a diagnosis for field kind 1 to 6 (LEAD_MKB, SEC_LEAD_MKB, ATTEND_MKB_1 to 4).
    void takeDiagnosisByName(int kind, const QVariant& mkbId, QObject* sender);

    // ----- the patient's registers (ExamWindowRegisters.cpp) -----
    // The dispensary activities list of the lead diagnosis: shown, or closed when shown.
    void DispansSpr();
    // The dispensary control window, made anew and hidden until "Подробно>>" of the list.
    void DetailDispControl();
    // A mouse button released over "диспансерен": the list, then the control window.
    void DBCheckBox9MouseUp();
    // The prophylaxis standard for the patient and the lead diagnosis.
    void CheckProfilakt();
    // "Анкетна карта >>": the questionnaire card of this sheet, once per window.
    void AnketLabelClick();
    // "Извършени прегледи по медицински програми  >>": the patient summary for this sheet's patient.
    void ProgrLabelClick();
    // "Лечебен план - Астма": the asthma treatment plans of this sheet's patient.
    void AstmaBtnClick();
    SheetDiagnoses sheetDiagnoses() const;

    // ----- deferred patient search -----
    QFrame* CommonPanel = nullptr;
    QLabel* Label117 = nullptr;
    QTableView* StringGrid1 = nullptr;
    QPushButton* BitBtn68 = nullptr;
    void InsertDelayTimerTimer();
    // The first rows of a search; taken only when generation is the window's latest search. more: the search has
    // further rows, read when the doctor scrolls to the end of those shown.
    void SearchAndFill(const std::vector<PatientSearchRow>& rows, quint64 generation, bool more = false);
    // Further rows of the search shown, after its rows; taken only while it is still the latest.
    void SearchMore(const std::vector<PatientSearchRow>& rows, quint64 generation, bool more);
    void StringGrid1Click(int row);
    void BitBtn68Click();
    // The number of the latest search this window asked for; a key typed since makes older ones stale.
    quint64 searchGeneration() const { return searchGeneration_; }
    // The window's search thread; null until the first search.
    ThreadPathientSearch* searchThread() const { return searchThread_; }

    // ----- the keyboard (ExamWindowKeys.cpp) -----
    // The box the doctor typed the search into (the personal number, or the name searched by).
    QLineEdit* searchedBox() const;
    // The list of matching patients: into it from the box typed into, a row taken, the list closed with the keyboard
    // back in that box, its menu (the menu key or the right button) at a row.
    void enterPatientList();
    void takeListedPatient(int row);
    void closePatientList();
    void showPatientListMenu(int row, const QPoint& at);
    // The cursor into the sheet's text the last save told missing.
    void focusMissingText(const QString& column);

    // ----- the time field -----
    void DateTimePicker2Click();
    void DateTimePicker2Change();
    void DateTimePicker2Exit();
    // The date and time pickers show the row's date and time (after a save: what was stored, which the spacing
    // of examinations may have moved).
    void showStoredTime();

    // ----- sections -----
    // A click on a section header: PanelPridZabol, PanelNaprawlenia or PanelTELK.
    void FoldSection(const QString& header);
    bool sectionFolded(const QString& header) const;

    // ----- controls -----
    QScrollArea* scroll_ = nullptr;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4;
    QDateEdit *DateTimePicker1, *DateTimePicker3, *DateTimePicker4, *DateTimePicker5, *DateTimePicker6;
    QTimeEdit* DateTimePicker2;
    QLineEdit *DBEdit16, *DBEdit25;
    QComboBox* DBLookupComboBox29;
    TDBLookupComboBox* DBLookupComboBox14;  // lead diagnosis
    TDBLookupComboBox* DBLookupComboBox35;  // its second code
    QPlainTextEdit* DBMemo5;                // LEADING_DIAG
    QComboBox* DBComboBox2;                 // primary or secondary office visit
    QCheckBox* DBCheckBox33;                // risk group
    TDBLookupComboBox* Cbox1;               // programme
    QComboBox* DBLookupComboBox32;          // registered pregnancies
    QCheckBox *CheckBox6, *DBCheckBox23, *DBCheckBox24;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn4, *BitBtn5, *BitBtn30, *BitBtn42, *BitBtn43;
    QPushButton *BitBtn47 = nullptr, *BitBtn74 = nullptr;  // hospitalisation and clinical-procedure prints
    QFrame* BtnPanel;
    QTimer* InsertDelayTimer;

    // ----- prescriptions (ExamWindowPrescriptions.cpp) -----
    // The nine "Рецепта N" buttons, slot 1 to 9 in this order; "рецепта" (RECEPT_VISIT) enables them.
    QPushButton *BitBtn8 = nullptr, *BitBtn9 = nullptr, *BitBtn33 = nullptr, *BitBtn35 = nullptr,
                *BitBtn36 = nullptr, *BitBtn37 = nullptr, *BitBtn55 = nullptr, *BitBtn56 = nullptr,
                *BitBtn57 = nullptr;
    QCheckBox* DBCheckBox16 = nullptr;
    // Slot 1 to 9: the checks, then the prescription editor on that slot.
    void openPrescriptionSlot(int slot);
    void DBCheckBox16Click();
    // "изтриване 1" to "изтриване 9" (slot 1 to 9) and "изтриване прот." (protocol 1 or 2): the links go.
    void clearPrescriptionSlot(int slot);
    void clearProtocol(int protocol);
    // "Лек. Протокол" (BitBtn48, BitBtn17) of protocol 1 or 2: the checks, then the protocol editor; "Лек. Проток.1"
    // and "2" (BitBtn49, BitBtn18) print the protocol. Built by protocolButton and protocolPrintButton.
    void openProtocol(int protocol);
    void printProtocol(int protocol);
    QPushButton* protocolButton(int protocol);
    QPushButton* protocolPrintButton(int protocol);
    std::vector<QPushButton*> prescriptionPagesButtons();
    // "Зелена рецепта - бланка" (GreenRpBtn): the checks, then the green prescription editor.
    void GreenRpBtnClick();
    // "Зелена Rp П-т" (GreenPrnBtn) and "Рецептурна кн." (BitBtn71): the green blank and the prescription-book
    // page in the preview.
    void GreenPrnBtnClick();
    void BitBtn71Click();
    void DBEdit26Change();
    // A shown sheet with a number in any of slots 1 to 6 is marked "рецепта".
    void markPrescriptionVisit();
    // The data module the window works on, for the document editors it owns.
    TDataModule1& dataModule() const { return *dm_; }

    // ----- texts, patient row and the other buttons (ExamWindowTexts.cpp, ExamWindowActions.cpp) -----
    // The typical text of the lead diagnosis into the anamnesis, objective state, therapy or findings.
    void BitBtn31Click();
    void BitBtn32Click();
    void BitBtn34Click();
    void BitBtn46Click();
    // The text buffer on the objective state (1), anamnesis (2), therapy (3) or findings (4).
    void openTextBuffer(int kind);
    void BitBtn75Click() { openTextBuffer(1); }
    void BitBtn76Click() { openTextBuffer(2); }
    void BitBtn77Click() { openTextBuffer(3); }
    void BitBtn78Click() { openTextBuffer(4); }
    // "X" (sender null) and the change of the referral number DBEdit5 (sender DBEdit5): the names go, the patient
    // card's number becomes writable and a complete personal number is looked up again.
    void BitBtn10Click(QObject* sender = nullptr);
    void BitBtn11Click();  // "?": the patient card on the typed personal number
    void BitBtn70Click();  // "чужденци": a foreigner on a substitute number
    void BitBtn3Click();   // "Лекар": the referring doctor's number completed, then looked up
    void Edit1Exit();
    void DBEdit1Click();
    void DateTimePicker3Change();
    void DateTimePicker4Change();
    // Procedure box n (1 to 4) closed; immunisation box n (1 to 4) closed.
    void ProcedureCloseUp(int n);
    void ImmunisationCloseUp(int n);
    void BitBtn44Click();              // "нова бременност"
    void DBLookupComboBox32CloseUp();  // a registered pregnancy chosen
    void DBEdit15Change();             // the days of sick leave
    QPushButton* BitBtn44 = nullptr;
    QLineEdit* DBEdit15 = nullptr;

Q_SIGNALS:
    // The lead diagnosis took over the dispensary mark of the last examination: the dispensary views are due.
    void dispensaryViewsDue();
    // A prophylactic examination's code was chosen: the patient's prophylaxis standard is to be checked.
    void prophylaxisCheckDue();

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TDataModule1& dm() const;
    void build();
    // The sheet's keys: "Запис", the close, the list of matching patients.
    void installKeys();
    // The keys of the list of matching patients; gone before the window's children, which it reaches into.
    QObject* listKeys_ = nullptr;
    // The sections of the sheet, top to bottom, each added to the sheet's column v.
    void buildSheetSection(QVBoxLayout* v);
    void buildReceivedReferralSection(QVBoxLayout* v);
    // The blank kind, the kind of disease and the waiting list's label on the received referral's grid.
    void addBlankKindControls(QGridLayout* grid, int row);
    void filterVisitTypes(const QString& blankKind);
    void buildPatientSection(QVBoxLayout* v, QWidget* content);
    void buildLeadDiagnosisSection(QVBoxLayout* v);
    void buildAccompanyingSection(QVBoxLayout* v);
    void buildAnamnesisSection(QVBoxLayout* v);
    void buildVisitSection(QVBoxLayout* v);
    void buildReferralsSection(QVBoxLayout* v);
    void buildProceduresSection(QVBoxLayout* v);
    void buildCommissionsSection(QVBoxLayout* v);
    void buildButtonPanel();
    void FormCreate();
    void layoutByMode();
    void newSheet();
    bool loadSheet(int sheetId);
    // A save whose answer was lost belongs to the record it was made for: once the window shows another patient or
    // another sheet, it is settled (the doctor is told whether that sheet was stored) and dropped.
    void keepUnconfirmedSaveToItsRecord();
    void openSheetRow(int sheetId);
    void showRecord();
    // What a bound widget typed: the column only, the widget that typed it is not shown anew.
    void writeField(const QString& column, const QVariant& value);
    bool storeField(const QString& column, const QVariant& value);
    void fillEarlierExams();
    // The sheet loses its patient: key, book number, names, hint and earlier examinations.
    void clearPatient();
    void offerNewPatient(const QString& egn, LookupSender sender);
    void startInsuranceCheck(const QString& egn, bool found);
    void requestReferral(const QString& egn);
    void FormActivate();
    static void showInWorkspace(TMDIChild* w, QMdiArea* workspace);
    bool closeAllowed();
    // The width that shows every row of the sheet without scrolling sideways (the window's own, without a frame).
    int sheetWidth() const;
    // True for a new sheet whose fields differ from the ones it opened with, and for a saved one whose fields
    // differ from the row as read.
    bool hasUnsavedChanges() const;
    // Says which prescriptions stay issued when the sheet that names them is left unsaved: those the window holds
    // that the stored sheet does not name, and those it let go before any stored sheet named them.
    void tellIssuedPrescriptions();
    // The sheet as stored, as far as this window knows: the stored row it was last shown after another
    // workstation's save, else the row it read; empty for a new sheet.
    QVariantMap storedSheet() const;
    // One message naming the prescriptions (and the sick-leave sheet) that stay issued for that reason; nothing
    // for none.
    static void tellLeftIssued(const issued::List& prescriptions, issued::Reason reason);
    static void tellLeftIssued(const issued::Left& left, issued::Reason reason);
    // After a "Запис" that went through: the prescriptions the sheet as read named, or this window let go, and
    // the saved sheet does not.
    void tellSavedWithout(const std::optional<QVariantMap>& asRead, const QVariantMap& saved);
    // After a "Запис" that found the sheet stored meanwhile by another workstation: the prescriptions the sheet
    // as this window was shown it named and the stored one does not (read anew when the doctor did not look).
    void tellStoredElsewhere(const std::optional<QVariantMap>& asRead, const std::optional<QVariantMap>& storedRow);
    // What stays issued when the sheet is removed: the prescriptions it names as stored, those the window holds
    // unsaved, and those it let go, and its sick-leave sheet.
    issued::Left leftByRemoval();
    // Writes what the removed sheet said of them into those documents' rows, in the removal's transaction; on a
    // failure the removal is rolled back, the doctor told, and false returned.
    bool keepLeftIssued(const issued::Left& left);

    // Field bindings: a widget shows and edits one column.
    struct Binding {
        QWidget* widget;
        QString column;
    };
    QLineEdit* boundEdit(const char* name, const char* column, int maxLength);
    QLineEdit* boundNumber(const char* name, const char* column);
    QPlainTextEdit* boundMemo(const char* name, const char* column, const QString& caption);
    QCheckBox* boundFlag(const char* name, const char* column, const QString& caption);
    QComboBox* boundChoice(const char* name, const char* column, const QStringList& choices);
    TDBLookupComboBox* diagnosisBox(const char* name, const char* column);
    TDBLookupComboBox* lookupBox(const char* name, const char* column, const QString& cacheFile, const char* keyColumn,
                                 const char* textColumn, const QString& condition = {});
    TClickLabel* link(const char* name, const QString& caption);
    QLabel* hoverIcon(const char* name);
    TClickLabel* treeIcon(const char* name, const QString& boxName);
    QFrame* sectionHeader(const char* name, const QString& caption, const QStringList& titles);
    void alignTitles(QFrame* header, const QList<QWidget*>& boxes);
    // Shows the bound widgets of these columns anew from the record.
    void showColumns(const QStringList& columns);
    void showBinding(const Binding& b);
    // Writes and shows one column.
    void putField(const QString& column, const QVariant& value);
    void installConventions();
    void wireRegisterAids();
    void layoutSections();
    void readSmallSheetSetting();
    void updateLongText(QPlainTextEdit* memo);
    void armSearch(QLineEdit* field);
    void fillPregnancies();
    // The typical-text and text-buffer buttons of a text section's group box.
    void addTextButtons(QGroupBox* box, const char* typicalButton, const char* bufferButton);
    void typicalText(const QString& templateColumn, const QString& sheetColumn);
    // The patient row's buttons, the referring doctor's button and the other controls of the remaining actions.
    void addPatientRowButtons(QGridLayout* grid, int row, int column);
    void wireOtherActions();
    // Takes the hooks of wireOtherActions off their controls (the window being torn down).
    void unwireOtherActions();
    void openPregnancy(const QVariant& pregId);
    bool picker4Entered_ = false;
    // Reads the diagnosis list anew (in that order, or only when the cache changed) and shows every box again.
    void reopenCodes(std::optional<TMkbQuery::Order> order);
    QString leadCode() const;
    bool editing() const;
    // The prescription controls: a slot's button beside its number field; the kind and the green blank's fields.
    QWidget* prescriptionCell(int slot, QLineEdit* number);
    void addPrescriptionFields(QGridLayout* grid, int row);

    TDataModule1* dm_;
    std::unique_ptr<PatientLookup> lookup_;
    std::unique_ptr<DiagnosisEntry> diagnoses_;
    std::vector<Binding> bindings_;
    bool loading_ = false;
    bool closing_ = false;
    bool reopened_ = false;
    QString baseCaption_;
    // The personal number whose new-patient card the doctor closed unsaved (empty: none).
    QString cardDeclinedFor_;
    std::vector<std::pair<QGroupBox*, QFrame*>> specialistOnly_;
    // The sections that fold: header name -> the rows of group boxes under it.
    std::map<QString, std::vector<QWidget*>> sections_;
    std::map<QString, bool> folded_;
    // Inner parts of controls (viewports, line edits) -> the control they belong to.
    QHash<QObject*, QWidget*> controlOf_;
    quint64 searchGeneration_ = 0;
    ThreadPathientSearch* searchThread_ = nullptr;  // told to end (and handed over) when the window closes
    // The search whose rows the panel shows, whether it has more, and whether they were asked for.
    quint64 shownSearch_ = 0;
    bool searchHasMore_ = false;
    bool moreAsked_ = false;
    // Asks for the shown search's next rows when the panel is scrolled near the end of those read.
    void askForMoreRows();
    void endSearch();
    // The VISIT_TYPE group the kinds of disease are filtered by; 0: not filtered yet (every row).
    int visitTypeGroup_ = 0;
    bool riskMouseRelease_ = false;
    // The stored sheet the doctor was shown after a save found it changed by another workstation: the next save
    // compares with it instead of the row the window read.
    std::optional<QVariantMap> storedShown_;
    // Prescriptions that a clearing label took out of a slot before any stored sheet named them: still issued.
    issued::List letGo_;
    // The last save lost its commit's answer: the next save finds out first whether it stored the sheet.
    std::optional<UnconfirmedSave> unconfirmedSave_;
    // A new sheet's fields as it opened: closing it unchanged asks nothing.
    QVariantMap newSheetAsOpened_;

    // Referral slots: the open editors, and the numbers a switch emptied (its re-tick before the save restores
    // them, so a switch never renumbers).
    void wireReferralSlots();
    void syncReferralSlots();
    void switchReferralGroup(int group);
    QPointer<QWidget> testEditors_[6], specialistEditors_[4], highSpecEditors_[2];
    QVariantMap switchedOffNumbers_;
};

}  // namespace quorvel
