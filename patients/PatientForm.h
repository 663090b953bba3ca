#pragma once
// The patient card "Пациент": one row of the patient register on seven tabs (registration, further data,
// registers, the three immunisation tabs, notes). Created at start and hidden; the main menu, the patient list
// and the examination window open it through the openers below. The rules, the save and the SQL live in
// PatientCard; this window binds its fields to the row being edited and shows the result.

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "patients/PatientCard.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QToolButton;

namespace quorvel {

class TDataModule1;

class TPatientForm : public QWidget {
    Q_OBJECT
public:
    // dm: the data module to work on; the program's own one when null.
    explicit TPatientForm(TDataModule1* dm = nullptr, QWidget* parent = nullptr);
    ~TPatientForm() override;

    // ----- openers -----

    // Main menu "Нов пациент".
    void openNewPatient();
    // The card's title while it holds a patient not yet stored.
    static constexpr const char* kNewPatientCaption = "Нов пациент";
    // The patient list: the chosen patient in editing. False (and a message) when the row is gone.
    bool openPatient(int patientId);
    // The examination window's new personal number: a new row with the given values; the card hides
    // "Записан / Отписан".
    void openFromExamination(const QVariantMap& values, const QString& caption);
    // The examination window's "?": the row of the typed personal number (or a new row holding it); the
    // number cannot be changed here and is shown only when egnShown.
    void openForEgn(const QString& egn, bool egnShown);
    // The examination window's "чужденци": a foreigner without a personal number, on the row of the
    // substitute number; the personal-number field is hidden.
    void openForeigner(const QString& substituteEgn);

    // False when the card is created; true whenever it is shown and on "Отказ"; false from the moment a
    // "Запис" is pressed. The examination window looks up its patient again when it is false.
    bool CardUnsaved = false;

    // The row's rules, on the data module (made when first needed: the card is created before the data module).
    PatientCard& card();

    // Shows the row's values in every field.
    void loadFields();

    // Controls the openers and the save refer to.
    QTabWidget* PageControl1;
    QLineEdit* DBEdit1;         // ЕГН
    QCheckBox* DBCheckBox1;     // "Записан / Отписан"
    QCheckBox* DBCheckBox104;   // "Освободен от потребителска такса"
    QDateEdit *BornDatePicker, *RegDatePicker;
    QLineEdit *ChRegDateEdit, *ChUnregDateEdit;
    QComboBox *RegionCombo, *RzokCombo, *SettlementCombo, *WomRegMkbCombo;

signals:
    // A patient was stored or removed and committed (lists of patients read again).
    void patientStored();
    // A new foreigner was stored under another substitute number than the one he was opened with, which another
    // workstation's patient took meanwhile.
    void substituteNumberReplaced(const QString& from, const QString& to);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    TDataModule1& dm() const;
    void build();
    QWidget* buildRegistrationTab();
    // The groups of the registration tab, in its three columns.
    QGroupBox* buildPersonalGroup();
    QGroupBox* buildPracticeGroup();
    QGroupBox* buildAddressGroup();
    QGroupBox* buildBookGroup();
    QGroupBox* buildChoiceGroup();
    QGroupBox* buildForeignersGroup();
    QGroupBox* buildParentGroup();
    QWidget* buildRegistersTab();
    QWidget* buildImmunisationTab(patients::ImmunisationMark mark);
    QPushButton* saveButton(int number);

    // Binding of the fields to the row's columns.
    // caption: how a message names the field.
    QLineEdit* textField(const char* name, const char* column, const QString& caption, bool upper = false);
    QLineEdit* numberField(const char* name, const char* column, int maxDigits, const QString& caption);
    QLineEdit* dateField(const char* name, const char* column);
    QCheckBox* flagBox(const char* name, const char* column, const QString& caption);
    QComboBox* choiceField(const char* name, const char* column, const QStringList& choices, const QString& caption,
                           bool upper);
    // Every text field takes at most what its column holds in the database the card shows (db::textWidths): a
    // longer text is refused whole with the field and its width named, never cut.
    void fitColumnWidths();
    void sexField(QLineEdit* edit, const char* maleButton, const char* femaleButton, QToolButton** male,
                  QToolButton** female);
    void write(const QString& column, const QVariant& value);

    void fillLookups();
    void showCard(const QString& caption);
    void loadImmunisationSlot(int slot);
    void showCodeCaptions();
    bool dateFieldsReadable();
    void showBornDateHint();
    // The row is a foreigner's under a substitute number, which the card never shows as a personal number.
    bool holdsSubstituteNumber();
    // The birth date and sex of the personal number the doctor typed go onto the card.
    void takeFromTypedNumber();
    // A region or fund code typed beside its list: taken when the list has it; otherwise named and put back. False
    // when it was refused.
    bool takeTypedCode(QLineEdit* code);
    void save();
    void removePatient();
    void letter();
    void cancel();
    // The card's dates that only "Запис" takes from their boxes, as shown.
    QStringList shownDates() const;
    // Whether the card holds something typed since it was shown that no "Запис" stored.
    bool typedSinceShown() const;

    TDataModule1* dm_;
    std::unique_ptr<PatientCard> card_;
    bool loading_ = false;
    bool saved_ = false;
    bool givenUp_ = false;      // "Отказ": closed without the question
    QStringList datesShown_;    // shownDates() as the card was shown
    QScrollArea* registrationScroll_;
    QLineEdit *identEdit_, *socialEdit_, *regionCodeEdit_, *rzokCodeEdit_, *townCodeEdit_, *endRegDateEdit_;
    QComboBox* countryCombo_;
    QPlainTextEdit* commonData_;
    int commonDataWidth_ = 500;  // what COMMONDATA holds, as the database says
    QLabel *marriedCaption_, *nationalityCaption_;
    QLabel* bornDateHint_ = nullptr;  // why the typed number gives no birth date
    // The birth date picker shows a date the row holds or the doctor chose, not the stand-in of an empty one.
    bool bornDateChosen_ = true;
    bool bornDateFromNumber_ = false;  // the picker shows the date of the number as typed
    // The registration date picker likewise (a stored row of an earlier version may have none).
    bool regDateChosen_ = true;
    QButtonGroup *choiceGroup_, *registrationTypeGroup_;
    std::array<std::array<QCheckBox*, 3>, patients::ImmunisationSlots.size()> immunisation_{};
};

}  // namespace quorvel
