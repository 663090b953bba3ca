/*
 * Shows one doctor's row in a tool window and saves it on request. open() replaces an earlier
 * window, starts the record for the user, fills the look-up lists and then loads the fields, in
 * that order. From then on each user edit goes straight into record_, so the record and not the
 * widgets holds the pending state, and save() only has to settle the contract date before writing
 * it. Most fields find their column through a "column" property set when they are bound; the EGN,
 * the contract date and the three lists are handled by hand.
 */
#include "patients/DoctForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "patients/FieldFilters.h"
#include "platform/text/Formats.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "platform/ui/Windows.h"
#include "shell/DataModule1.h"

namespace quorvel {

namespace {

// The substitute's identifiers never hold a blank: a typed blank is dropped, and while an older value still
// holds one, the next key press selects the whole text so that typing replaces it.
class NoBlanks : public QObject {
public:
    // The filter is a child of the field it watches, so it is freed with the field and edit_
    // cannot outlive it.
    NoBlanks(QLineEdit* edit, bool selectWhileBlank) : QObject(edit), edit_(edit), selectWhileBlank_(selectWhileBlank) {}
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            // Returning true ends the event here, so the field never sees the key.
            if (k->text() == QLatin1String(" ")) return true;
            if (selectWhileBlank_ && edit_->text().contains(QLatin1Char(' '))) edit_->selectAll();
        }
        return QObject::eventFilter(watched, e);
    }

private:
    QLineEdit* edit_;
    bool selectWhileBlank_;
};

// Fills a look-up list with a table's rows: shown text and stored value.
void fillList(QComboBox* combo, db::Table& table, const char* shown, const char* stored)
{
    // Qt makes the first item added to an empty list the current one, so selectValue() has to run
    // after a fill; otherwise the first row would look chosen.
    combo->clear();
    if (!table.isOpen()) table.open();
    for (int r = 0; r < table.rowCount(); ++r)
        combo->addItem(table.value(r, QLatin1String(shown)).toString(), table.value(r, QLatin1String(stored)));
}

void selectValue(QComboBox* combo, const QVariant& value)
{
    // Values are compared as text, so a number 5 in the row matches a "5" in the list. With a
    // null, empty or unknown value the index stays -1 and the list shows no choice. Setting the
    // index from code does not emit activated, so the row keeps even a code that the list lacks.
    int found = -1;
    if (!value.isNull() && !value.toString().isEmpty())
        for (int i = 0; i < combo->count() && found < 0; ++i)
            if (combo->itemData(i).toString() == value.toString()) found = i;
    combo->setCurrentIndex(found);
}

}  // namespace

TDoctForm::TDoctForm(TDataModule1& dm, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), dm_(dm), record_(dm)
{
    // open() finds an earlier window by this name, so the two strings must stay the same.
    setObjectName(QStringLiteral("DoctorsForm"));
    setWindowTitle(QStringLiteral("Лекар"));
    // Closing frees the form together with its record, so edits that were not saved go with it.
    setAttribute(Qt::WA_DeleteOnClose);

    EgnEdit = ui::lineEdit(this, "EgnEdit", 10);
    EgnEnchCheck = ui::checkBox(this, "EgnEnchCheck", QStringLiteral("ЕГН/ЕНЧ"));
    FirstNameEdit = ui::lineEdit(this, "FirstNameEdit", 60);
    SecondNameEdit = ui::lineEdit(this, "SecondNameEdit", 60);
    FamilyNameEdit = ui::lineEdit(this, "FamilyNameEdit", 60);
    UinEdit = ui::lineEdit(this, "UinEdit", 10);
    RegNumberEdit = ui::lineEdit(this, "RegNumberEdit", 10);
    ContractEdit = ui::lineEdit(this, "ContractEdit", 20);
    ContractDateEdit = ui::lineEdit(this, "ContractDateEdit", 10);
    ContractDateEdit->setPlaceholderText(QStringLiteral("дд.мм.гггг"));
    MovingCheck = ui::checkBox(this, "MovingCheck", QStringLiteral("подвижно ЛЗ"));
    ReplaceCheck = ui::checkBox(this, "ReplaceCheck", QStringLiteral("заместващ"));
    HiredCheck = ui::checkBox(this, "HiredCheck", QStringLiteral("нает"));
    SubstituteUinEdit = ui::lineEdit(this, "SubstituteUinEdit", 10);
    SubstituteEgnEdit = ui::lineEdit(this, "SubstituteEgnEdit", 10);
    SubstituteNameEdit = ui::lineEdit(this, "SubstituteNameEdit", 100);
    SpecialityCombo = ui::comboBox(this, "SpecialityCombo", 20);
    PhoneEdit = ui::lineEdit(this, "PhoneEdit", 20);
    EmailEdit = ui::lineEdit(this, "EmailEdit", 80);
    FundCombo = ui::comboBox(this, "FundCombo", 20);
    RegionCombo = ui::comboBox(this, "RegionCombo", 20);
    RegionEdit = ui::lineEdit(this, "RegionEdit", 2);
    RegionEdit->setReadOnly(true);
    RegionEdit->setMaximumWidth(48);
    AddressEdit = ui::lineEdit(this, "AddressEdit", 100);
    TownEdit = ui::lineEdit(this, "TownEdit", 60);
    PracticeNameEdit = ui::lineEdit(this, "PracticeNameEdit", 100);
    PostCodeEdit = ui::lineEdit(this, "PostCodeEdit", 10);
    PostBoxEdit = ui::lineEdit(this, "PostBoxEdit", 10);
    SaveButton = new QPushButton(QStringLiteral("Запис"), this);
    SaveButton->setObjectName(QStringLiteral("SaveButton"));
    ExitButton = new QPushButton(QStringLiteral("Изход"), this);
    ExitButton->setObjectName(QStringLiteral("ExitButton"));

    // Filters first: the binding reads the field's text after they have cleaned it.
    keepOnly(RegNumberEdit, isPlainDigit);
    keepOnly(UinEdit, isPlainDigit);
    // The UIN field also selects an old text that holds a blank; the EGN field below only drops
    // the typed blank.
    SubstituteUinEdit->installEventFilter(new NoBlanks(SubstituteUinEdit, true));
    SubstituteEgnEdit->installEventFilter(new NoBlanks(SubstituteEgnEdit, false));
    // The casts give the braced list a single element type, which line edits and a combo box
    // together would not have.
    for (QWidget* w : {static_cast<QWidget*>(FirstNameEdit), static_cast<QWidget*>(SecondNameEdit),
                       static_cast<QWidget*>(FamilyNameEdit), static_cast<QWidget*>(AddressEdit),
                       static_cast<QWidget*>(TownEdit), static_cast<QWidget*>(PracticeNameEdit),
                       static_cast<QWidget*>(SubstituteNameEdit), static_cast<QWidget*>(SpecialityCombo)})
        switchToCyrillicOnEnter(w);

    // Not bound with bindText(): the typed text has to pass DoctorRecord::acceptTypedEgn before it
    // may reach the record.
    connect(EgnEdit, &QLineEdit::textEdited, this, &TDoctForm::egnEdited);
    bindText(FirstNameEdit, "FIRST_NAME");
    bindText(SecondNameEdit, "SECOND_NAME");
    bindText(FamilyNameEdit, "FAMILI_NAME");
    bindText(UinEdit, "UNIC_DOC_ID");
    bindText(RegNumberEdit, "REG_PROFF_NUM");
    bindText(ContractEdit, "RZOC_CONTRACT");
    bindText(SubstituteUinEdit, "ZAM_DOC_UIN");
    bindText(SubstituteEgnEdit, "ZAM_DOC_EGN");
    bindText(SubstituteNameEdit, "SEC_DOCNAME");
    bindText(PhoneEdit, "PHONE");
    bindText(EmailEdit, "EMAIL");
    bindText(AddressEdit, "ADDRESS");
    bindText(TownEdit, "TOWN");
    bindText(PracticeNameEdit, "PRACTIC_NAME");
    bindText(PostCodeEdit, "DOC_POSTE_CODE");
    bindText(PostBoxEdit, "DOC_P_BOX");
    bindCheck(EgnEnchCheck, "EGN_ENCH");
    bindCheck(MovingCheck, "MOVING_LZ");
    bindCheck(ReplaceCheck, "REPLACE_DOC");
    bindCheck(HiredCheck, "CONTRACT_DOC");
    // Read when the user leaves the field or presses Enter, not at each key, because a half-typed
    // date is not a date yet.
    connect(ContractDateEdit, &QLineEdit::editingFinished, this, &TDoctForm::contractDateEdited);
    // These three lists store the item's code, not the text shown. The activated signal comes only
    // from a choice by the user, so filling the lists or loading the row writes nothing back.
    connect(SpecialityCombo, &QComboBox::activated, this,
            [this](int i) { record_.setValue(QStringLiteral("SIMP_ID"), SpecialityCombo->itemData(i)); });
    connect(FundCombo, &QComboBox::activated, this,
            [this](int i) { record_.setValue(QStringLiteral("LOC_RZOK"), FundCombo->itemData(i)); });
    // The read-only field beside the list shows the code of the chosen region, so it has to follow
    // the choice at once.
    connect(RegionCombo, &QComboBox::activated, this, [this](int i) {
        const QVariant code = RegionCombo->itemData(i);
        record_.setValue(QStringLiteral("HELT_REG"), code);
        RegionEdit->setText(code.toString());
    });
    connect(SaveButton, &QPushButton::clicked, this, &TDoctForm::save);
    connect(ExitButton, &QPushButton::clicked, this, &QWidget::close);

    // --- layout ---
    auto* identity = new QGroupBox(QStringLiteral("Лекар"));
    // Adding a field to this layout moves it from the form into the group box. The row counter
    // goes up in the last call of a row: the label, EgnEdit and EgnEnchCheck all use row 0, and
    // the r++ in the third call makes the next row 1.
    auto* g1 = new QGridLayout(identity);
    int r = 0;
    g1->addWidget(new QLabel(QStringLiteral("ЕГН")), r, 0);
    g1->addWidget(EgnEdit, r, 1);
    g1->addWidget(EgnEnchCheck, r++, 2);
    g1->addWidget(new QLabel(QStringLiteral("Име")), r, 0);
    g1->addWidget(FirstNameEdit, r++, 1, 1, 2);
    g1->addWidget(new QLabel(QStringLiteral("Презиме")), r, 0);
    g1->addWidget(SecondNameEdit, r++, 1, 1, 2);
    g1->addWidget(new QLabel(QStringLiteral("Фамилия")), r, 0);
    g1->addWidget(FamilyNameEdit, r++, 1, 1, 2);
    g1->addWidget(new QLabel(QStringLiteral("Уникален идентифик. N:")), r, 0);
    g1->addWidget(UinEdit, r++, 1, 1, 2);
    g1->addWidget(new QLabel(QStringLiteral("Код за СИМП")), r, 0);
    g1->addWidget(SpecialityCombo, r++, 1, 1, 2);
    g1->addWidget(new QLabel(QStringLiteral("Телефон")), r, 0);
    g1->addWidget(PhoneEdit, r++, 1, 1, 2);
    g1->addWidget(new QLabel(QStringLiteral("Имейл")), r, 0);
    g1->addWidget(EmailEdit, r++, 1, 1, 2);
    g1->setColumnStretch(1, 1);

    auto* practice = new QGroupBox(QStringLiteral("Лечебно заведение"));
    auto* g2 = new QGridLayout(practice);
    r = 0;
    g2->addWidget(new QLabel(QStringLiteral("Рег. номер на леч. завед.")), r, 0);
    g2->addWidget(RegNumberEdit, r++, 1, 1, 2);
    g2->addWidget(new QLabel(QStringLiteral("Име на леч. завед.")), r, 0);
    g2->addWidget(PracticeNameEdit, r++, 1, 1, 2);
    g2->addWidget(new QLabel(QStringLiteral("РЗОК")), r, 0);
    g2->addWidget(FundCombo, r++, 1, 1, 2);
    g2->addWidget(new QLabel(QStringLiteral("Район")), r, 0);
    // A plain r here, not r++, keeps the code field on the same row as the list.
    g2->addWidget(RegionCombo, r, 1);
    g2->addWidget(RegionEdit, r++, 2);
    g2->addWidget(new QLabel(QStringLiteral("Град")), r, 0);
    g2->addWidget(TownEdit, r++, 1, 1, 2);
    g2->addWidget(new QLabel(QStringLiteral("Адрес")), r, 0);
    g2->addWidget(AddressEdit, r++, 1, 1, 2);
    g2->addWidget(new QLabel(QStringLiteral("Пощ. код")), r, 0);
    g2->addWidget(PostCodeEdit, r++, 1, 1, 2);
    g2->addWidget(new QLabel(QStringLiteral("Пощ.кутия")), r, 0);
    g2->addWidget(PostBoxEdit, r++, 1, 1, 2);
    g2->addWidget(MovingCheck, r++, 1, 1, 2);
    g2->setColumnStretch(1, 1);

    auto* contract = new QGroupBox(QStringLiteral("Договор и заместване"));
    auto* g3 = new QGridLayout(contract);
    r = 0;
    g3->addWidget(new QLabel(QStringLiteral("Договор с РЗОК")), r, 0);
    g3->addWidget(ContractEdit, r++, 1);
    g3->addWidget(new QLabel(QStringLiteral("Дата на договора")), r, 0);
    g3->addWidget(ContractDateEdit, r++, 1);
    auto* flags = new QHBoxLayout;
    flags->addWidget(ReplaceCheck);
    flags->addWidget(HiredCheck);
    flags->addStretch(1);
    g3->addLayout(flags, r++, 0, 1, 2);
    g3->addWidget(new QLabel(QStringLiteral("УИН на заместващ")), r, 0);
    g3->addWidget(SubstituteUinEdit, r++, 1);
    g3->addWidget(new QLabel(QStringLiteral("ЕГН на заместващ")), r, 0);
    g3->addWidget(SubstituteEgnEdit, r++, 1);
    g3->addWidget(new QLabel(QStringLiteral("Име на заместващ")), r, 0);
    g3->addWidget(SubstituteNameEdit, r++, 1);
    g3->setColumnStretch(1, 1);

    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(identity);
    left->addWidget(contract);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(practice);
    right->addStretch(1);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SaveButton);
    buttons->addWidget(ExitButton);
    auto* box = new QVBoxLayout(this);
    box->addLayout(columns, 1);
    box->addLayout(buttons);

    fillLists();
}

TDoctForm* TDoctForm::open(QWidget* mainWindow, TDataModule1& dm, int userId)
{
    // Frees an earlier doctor window first, so that two of them never edit side by side under this
    // main window.
    ui::freeChildrenNamed(mainWindow, QStringLiteral("DoctorsForm"));
    auto* form = new TDoctForm(dm, mainWindow);
    form->setEnabled(true);
    form->userId_ = userId;
    // The record must hold the user's row before loadFields() reads it, and the lists must be full
    // before loadFields() looks for the row's codes in them. The pointer returned is valid only
    // until the window closes.
    form->record_.startEditing(userId);
    form->fillLists();
    form->loadFields();
    form->show();
    centreOnMainWindow(form);
    return form;
}

void TDoctForm::fillLists()
{
    // Without a connection the lists are left as they are and the window can still be built.
    if (!dm_.SanvoroDB.isConnected()) return;
    fillList(RegionCombo, dm_.HeltReg, "HELT_REG_NAME", "HELT_REG_COD");
    fillList(FundCombo, dm_.RZOKCodes, "RZOK_NAME", "RZOK_COD");
    fillList(SpecialityCombo, dm_.SIMP, "DOCTSPEC_NAME", "DOCT_ID");
}

void TDoctForm::bindText(QLineEdit* edit, const char* column)
{
    const QString col = QLatin1String(column);
    // loadFields() finds the field by this property, so binding is enough to have it both loaded
    // and stored.
    edit->setProperty("column", col);
    connect(edit, &QLineEdit::textEdited, this, [this, edit, col] {
        // Reads the field itself and not the signal's argument: slots run in the order they were
        // connected, so a filter connected earlier may have changed the text by now. An emptied
        // field is stored as null, not as an empty string.
        const QString text = edit->text();
        record_.setValue(col, text.isEmpty() ? QVariant() : QVariant(text));
    });
}

void TDoctForm::bindCheck(QCheckBox* box, const char* column)
{
    const QString col = QLatin1String(column);
    box->setProperty("column", col);
    connect(box, &QCheckBox::toggled, this, [this, col](bool on) {
        // Unlike textEdited, toggled is also emitted when code sets the box. Without the flag,
        // loading a row with a null column would turn that null into 0 whenever the box had been
        // checked before.
        if (!loading_) record_.setValue(col, on ? 1 : 0);
    });
}

void TDoctForm::loadFields()
{
    loading_ = true;
    // The search has to go through all levels, which is the default, because the fields now sit
    // inside the group boxes. Fields without the property, such as RegionEdit, are skipped here
    // and set below.
    for (QLineEdit* e : findChildren<QLineEdit*>()) {
        const QString col = e->property("column").toString();
        if (!col.isEmpty()) e->setText(record_.value(col).toString());
    }
    for (QCheckBox* c : findChildren<QCheckBox*>()) {
        const QString col = c->property("column").toString();
        // Only 1 checks the box; null, 0 and other numbers leave it clear.
        if (!col.isEmpty()) c->setChecked(record_.value(col).toInt() == 1);
    }
    EgnEdit->setText(record_.value(QStringLiteral("PROFF_EGN")).toString());
    ContractDateEdit->setText(text::shortDate(record_.value(QStringLiteral("CONTRACT_DATE")).toDate()));
    RegionEdit->setText(record_.value(QStringLiteral("HELT_REG")).toString());
    // The lists have no "column" property, so a new list needs its own line here as well as its
    // own connection in the constructor.
    selectValue(RegionCombo, record_.value(QStringLiteral("HELT_REG")));
    selectValue(FundCombo, record_.value(QStringLiteral("LOC_RZOK")));
    selectValue(SpecialityCombo, record_.value(QStringLiteral("SIMP_ID")));
    loading_ = false;
}

void TDoctForm::egnEdited()
{
    bool emptied = false;
    const QString accepted = DoctorRecord::acceptTypedEgn(EgnEdit->text(), &emptied);
    if (accepted != EgnEdit->text()) {
        // setText() does not emit textEdited, so this correction does not call the slot again. It
        // is made only when the text differs, which leaves the cursor alone while the user edits
        // in the middle of an accepted value.
        EgnEdit->setText(accepted);
        EgnEdit->setCursorPosition(int(accepted.size()));
    }
    record_.setValue(QStringLiteral("PROFF_EGN"), accepted.isEmpty() ? QVariant() : QVariant(accepted));
}

// True when the field is empty or holds a date, and the record then agrees with it; false when the
// text cannot be read. The signal ignores the result, save() depends on it.
bool TDoctForm::contractDateEdited()
{
    const QString typed = ContractDateEdit->text().trimmed();
    const QVariant stored = record_.value(QStringLiteral("CONTRACT_DATE"));
    if (typed.isEmpty()) {
        // Clearing the field stores null, but only if the row held a date.
        if (!stored.isNull()) record_.setValue(QStringLiteral("CONTRACT_DATE"), QVariant());
        return true;
    }
    const QDate d = text::parseShortDate(typed);
    // Not a date: the text stays for the doctor to mend, and the row keeps what it holds.
    if (!d.isValid()) return false;
    // Passing through the field without changing the date does not touch the record.
    if (stored.toDate() != d) record_.setValue(QStringLiteral("CONTRACT_DATE"), d);
    return true;
}

void TDoctForm::save()
{
    // Reads the date field once more, since its text may not have reached the record. If the row
    // holds one date and the field an unreadable text, saving would silently keep the old date, so
    // the whole save stops here and the cursor goes back to the field.
    if (!contractDateEdited()) {
        ui::showMessage(QStringLiteral("Внимание"),
                        QStringLiteral("Некоректна дата на договора „%1“! Въведете я като дд.мм.гггг. Данните не са "
                                       "записани.")
                            .arg(ContractDateEdit->text().trimmed()));
        ContractDateEdit->setFocus();
        return;
    }
    record_.save(userId_);
    // Shows the fields again from the record, so the window matches what it holds after the save.
    // The window stays open for further edits.
    loadFields();
}

}  // namespace quorvel
