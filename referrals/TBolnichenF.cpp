/*
 * Builds the sick-leave dialog and moves its data between the widgets and sheet_. display() copies
 * the sheet's columns into the fields and collect() copies the fields back; both buttons that act
 * on the sheet call collect() before they store or redraw, so typed text is carried along. The
 * pregnancy term and the birth bypass collect(): they reach the sheet only through calendar clicks
 * and the two delete labels. The examination window is the parent, supplies the database, the link
 * and the patient, and receives a new sheet's key after a successful save. openSickLeaveSheet() is
 * the way in: it reuses a dialog that is already open and discards one whose sheet could not be
 * read.
 */
#include "referrals/TBolnichenF.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "examination/ExamControls.h"
#include "examination/ExamWindow.h"
#include "patients/FieldFilters.h"
#include "platform/db/DbError.h"
#include "platform/text/Formats.h"
#include "platform/ui/LengthLimit.h"
#include "platform/ui/Messages.h"
#include "platform/ui/DateEntry.h"
#include "platform/ui/NamedWidgets.h"

namespace quorvel {

namespace {

// Serves both as the dialog's object name and as the key by which openSickLeaveSheet() finds an
// open one, so the two uses must stay on the same constant.
const QString kDialogName = QStringLiteral("BolnichL");
const QString kCaution = QStringLiteral("Внимание!");

// With number set, the field accepts only whole numbers from 0 to 99999999. The validator is a
// child of the field and is destroyed with it.
QLineEdit* edit(QWidget* parent, const char* name, int maxLength, bool number = false)
{
    QLineEdit* e = ui::lineEdit(parent, name, maxLength);
    if (number) ui::setValidator(e, new QIntValidator(0, 99999999, e));
    return e;
}

QDateEdit* picker(QWidget* parent, const char* name)
{
    QDateEdit* d = ui::datePicker(parent, name);
    // Needed beyond its looks: calendarWidget() returns null while the popup is off, and the
    // constructor connects to the calendars of two of these pickers.
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return d;
}

// Text that is not a whole number, blank text included, gives a null value and so empties the
// column instead of storing 0. " 12 " gives 12, "0" gives 0 and "" gives null.
QVariant numberOf(const QLineEdit* e)
{
    bool ok = false;
    const int n = e->text().trimmed().toInt(&ok);
    return ok ? QVariant(n) : QVariant();
}

// A field holding only spaces counts as empty and gives null, so a column is never set to blank
// text from here.
QVariant textOf(const QLineEdit* e)
{
    const QString t = e->text().trimmed();
    return t.isEmpty() ? QVariant() : QVariant(t);
}

// The reverse of numberOf() and textOf(): a null column appears as an empty field.
QString shown(const QVariant& v) { return v.isNull() || !v.isValid() ? QString() : v.toString(); }

}  // namespace

// The order matters: the widgets are created, laid out and connected first, then the sheet is
// opened, and only then are the pickers and fields filled from it. As a child of the examination
// window, the dialog is destroyed together with it.
TBolnichenF::TBolnichenF(TMDIChild& owner)
    : QWidget(&owner, Qt::Tool | Qt::WindowStaysOnTopHint), owner_(&owner), sheet_(owner.referralDatabase())
{
    setObjectName(kDialogName);
    // Closing destroys the dialog and its sheet_, so whatever was not saved is gone and the next
    // opening reads the stored sheet again.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Болничен лист"));

    DBEdit1 = edit(this, "DBEdit1", 9, true);
    // A plain text field, ten characters for a date such as 05.03.2024. It can hold text that is
    // no date, which is why BitBtn1Click() checks it before saving.
    DBEdit10 = edit(this, "DBEdit10", 10);
    DBEdit10->setPlaceholderText(QStringLiteral("дд.мм.гггг"));
    auto* work = ui::groupBox(this, "GroupBox1", QStringLiteral("Работно място"));
    DBEdit2 = edit(work, "DBEdit2", 100);
    DBEdit3 = edit(work, "DBEdit3", 60);
    DBEdit4 = edit(work, "DBEdit4", 60);
    DBEdit5 = edit(work, "DBEdit5", 10);
    DBEdit6 = edit(work, "DBEdit6", 60);
    DBEdit7 = edit(work, "DBEdit7", 100);
    DBEdit8 = edit(work, "DBEdit8", 100);
    DBComboBox1 = ui::comboBox(this, "DBComboBox1", 50);
    DBComboBox1->setEditable(true);
    // Typed reasons are not added to the list, so an item's index stays its position in
    // SickLeaveSheet::reasons(). collect() relies on that when it asks for the code by index.
    DBComboBox1->setInsertPolicy(QComboBox::NoInsert);
    DBComboBox1->addItems(SickLeaveSheet::reasons());
    ui::limitLength(DBComboBox1->lineEdit(), 200);
    DBComboBox2 = ui::comboBox(this, "DBComboBox2", 40);
    DBComboBox2->setEditable(true);
    DBComboBox2->setInsertPolicy(QComboBox::NoInsert);
    DBComboBox2->addItems(SickLeaveSheet::regimes());
    ui::limitLength(DBComboBox2->lineEdit(), 100);
    DateTimePicker2 = picker(this, "DateTimePicker2");
    DateTimePicker1 = picker(this, "DateTimePicker1");
    ui::takePastDatesOnly(DateTimePicker1);  // the birth; the term and the check-up lie ahead
    DateTimePicker3 = picker(this, "DateTimePicker3");
    Label15 = new TClickLabel(QStringLiteral("изтрий"), this);
    Label15->setObjectName(QStringLiteral("Label15"));
    Label16 = new TClickLabel(QStringLiteral("изтрий"), this);
    Label16->setObjectName(QStringLiteral("Label16"));
    auto* days = ui::groupBox(this, "GroupBox2", QStringLiteral("Брой дни при режим :"));
    DBEdit13 = edit(days, "DBEdit13", 4, true);
    DBEdit14 = edit(days, "DBEdit14", 4, true);
    DBEdit15 = edit(days, "DBEdit15", 4, true);
    DBEdit16 = edit(days, "DBEdit16", 4, true);
    auto* family = ui::groupBox(this, "GroupBox3", QStringLiteral("Придружаване и гледане на болен член от семейството"));
    DBEdit11 = edit(family, "DBEdit11", 100);
    DBEdit12 = edit(family, "DBEdit12", 10);
    DBEdit17 = edit(family, "DBEdit17", 30);
    auto* radio = ui::groupBox(family, "DBRadioGroup1");
    EgnItem = new QRadioButton(QStringLiteral("ЕГН"), radio);
    EnchItem = new QRadioButton(QStringLiteral("ЕНЧ"), radio);
    kind_ = new QButtonGroup(this);
    // The ids are the very values kept in EGN_ENCH_GLED: 0 for the first button, 1 for the second.
    // With neither checked the group reports -1, which collect() turns into null.
    kind_->addButton(EgnItem, 0);
    kind_->addButton(EnchItem, 1);
    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Запис"));
    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("Копиране на предходен"));
    Button1 = ui::button(this, "Button1", QStringLiteral("Изход"));

    // Layout.
    auto* v = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("N: в амб. журнал"), this));
    head->addWidget(DBEdit1);
    head->addSpacing(12);
    head->addWidget(new QLabel(QStringLiteral("Дата"), this));
    head->addWidget(DBEdit10);
    head->addStretch();
    v->addLayout(head);
    {
        auto* g = new QGridLayout(work);
        const std::pair<const char*, QLineEdit*> rows[] = {{"Работно място", DBEdit2}, {"Град", DBEdit3},
                                                           {"Улица", DBEdit4},         {"N:", DBEdit5},
                                                           {"ж.к", DBEdit6},           {"Професия", DBEdit7},
                                                           {"Длъжност", DBEdit8}};
        int r = 0;
        for (const auto& [caption, e] : rows) {
            g->addWidget(new QLabel(QString::fromUtf8(caption), work), r, 0);
            g->addWidget(e, r++, 1);
        }
    }
    v->addWidget(work);
    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral("Причина\nза неработоспособността"), this), 0, 0);
    lists->addWidget(DBComboBox1, 0, 1, 1, 3);
    lists->addWidget(new QLabel(QStringLiteral("Режим на лечение"), this), 1, 0);
    lists->addWidget(DBComboBox2, 1, 1, 1, 3);
    lists->addWidget(new QLabel(QStringLiteral("Бременност термин"), this), 2, 0);
    lists->addWidget(DateTimePicker2, 2, 1);
    lists->addWidget(Label15, 2, 2);
    lists->addWidget(new QLabel(QStringLiteral("Раждане"), this), 3, 0);
    lists->addWidget(DateTimePicker1, 3, 1);
    lists->addWidget(Label16, 3, 2);
    lists->addWidget(new QLabel(QStringLiteral("Да се яви на преглед на "), this), 4, 0);
    lists->addWidget(DateTimePicker3, 4, 1);
    lists->setColumnStretch(3, 1);
    v->addLayout(lists);
    {
        auto* h = new QHBoxLayout(days);
        const std::pair<const char*, QLineEdit*> rows[] = {
            {"болничен", DBEdit13}, {"домашен", DBEdit14}, {"сан.-курортен", DBEdit15}, {"свободен", DBEdit16}};
        for (const auto& [caption, e] : rows) {
            h->addWidget(new QLabel(QString::fromUtf8(caption), days));
            e->setFixedWidth(50);
            h->addWidget(e);
        }
        h->addStretch();
    }
    v->addWidget(days);
    {
        auto* g = new QGridLayout(family);
        g->addWidget(new QLabel(QStringLiteral("Име , Презиме , Фамилия на болния"), family), 0, 0);
        g->addWidget(DBEdit11, 0, 1, 1, 3);
        g->addWidget(new QLabel(QStringLiteral("ЕГН"), family), 1, 0);
        g->addWidget(DBEdit12, 1, 1);
        auto* h = new QHBoxLayout(radio);
        h->addWidget(EgnItem);
        h->addWidget(EnchItem);
        g->addWidget(radio, 1, 2);
        g->addWidget(new QLabel(QStringLiteral("Родствена връзка"), family), 2, 0);
        g->addWidget(DBEdit17, 2, 1, 1, 3);
    }
    v->addWidget(family);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn2);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(Button1);
    v->addLayout(buttons);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(Button1, &QPushButton::clicked, this, &QWidget::close);
    // Only the sheet's column is emptied. A date edit has no blank state, so the picker goes on
    // showing a date that is no longer the sheet's.
    connect(Label15, &TClickLabel::clicked, this, [this] { sheet_.setValue(QStringLiteral("TERMIN_PREGNANT"), QVariant()); });
    connect(Label16, &TClickLabel::clicked, this, [this] { sheet_.setValue(QStringLiteral("BORN"), QVariant()); });
    // Only a date picked in the calendar is the sheet's: the pickers' first dates are not stored.
    connect(DateTimePicker2->calendarWidget(), &QCalendarWidget::clicked, this, [this] { DateTimePicker2CloseUp(); });
    connect(DateTimePicker1->calendarWidget(), &QCalendarWidget::clicked, this, [this] { DateTimePicker1CloseUp(); });
    // Lets eventFilter() see the keys typed into the journal number before the field handles them.
    DBEdit1->installEventFilter(this);

    // The examination's own date is preferred; today stands in only when the window has no date
    // field.
    const QDate examDate = owner.DateTimePicker1 ? owner.DateTimePicker1->date() : QDate::currentDate();
    try {
        // The link held by the examination record decides which sheet is opened. A read failure
        // arrives as an exception, which keeps it apart from a record that has no sheet yet.
        sheet_.open(owner.fieldValue(QStringLiteral("BOL_LIST_ID")), examDate);
    } catch (const db::DbError& e) {
        // A stored sheet that cannot be read is not taken for a new one: that would take a number and the link.
        unreadable_ = true;
        ui::showMessage(kCaution, QStringLiteral("Болничният лист не може да бъде прочетен от базата данни и не е "
                                                 "отворен.\n%1")
                                      .arg(e.message()));
        // Leaves the fields unfilled. openSickLeaveSheet() then sees unreadable() and deletes the
        // dialog without showing it.
        return;
    }
    // The pickers: a new sheet's term and birth show the examination date, its check-up today; a stored sheet's
    // show its dates where it has them.
    const auto dateOf = [this](const char* column) { return sheet_.value(QLatin1String(column)).toDate(); };
    DateTimePicker2->setDate(dateOf("TERMIN_PREGNANT").isValid() ? dateOf("TERMIN_PREGNANT") : examDate);
    DateTimePicker1->setDate(dateOf("BORN").isValid() ? dateOf("BORN") : examDate);
    // SEC_VISIT is kept as dd.MM.yyyy text and not as a date, so it is parsed here with the same
    // pattern collect() writes. Text that does not match is treated like a missing date, and the
    // picker falls back to today.
    const QDate visit = QDate::fromString(shown(sheet_.value(QStringLiteral("SEC_VISIT"))).trimmed(), QStringLiteral("dd.MM.yyyy"));
    DateTimePicker3->setDate(visit.isValid() ? visit : QDate::currentDate());
    display();
}

// Overwrites the fields with what the sheet holds, so a caller that wants to keep typed text must
// run collect() first. The three date pickers are not touched here; the constructor sets them
// once.
void TBolnichenF::display()
{
    const auto v = [this](const char* c) { return sheet_.value(QLatin1String(c)); };
    DBEdit1->setText(shown(v("B_LIST_N")));
    const QDate date = v("BOLNICH_DATA").toDate();
    DBEdit10->setText(date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString());
    const std::pair<QLineEdit*, const char*> edits[] = {
        {DBEdit2, "WORK_PLACE"}, {DBEdit3, "TOWN_WORK"},   {DBEdit4, "STREET_WORK"}, {DBEdit5, "N_WORK"},
        {DBEdit6, "HK_WORK"},    {DBEdit7, "SPECIALIST"},  {DBEdit8, "SPEC_POS"},    {DBEdit13, "REJ_BOLNICH"},
        {DBEdit14, "REJ_HOME"},  {DBEdit15, "REJ_RESORT"}, {DBEdit16, "REJ_FREE"},   {DBEdit11, "NOTES"},
        {DBEdit12, "GLEDAN_EGN"}, {DBEdit17, "RELATIONSHIP"}};
    for (const auto& [e, c] : edits) e->setText(shown(v(c)));
    for (const auto& [box, c] : {std::pair{DBComboBox1, "REASON"}, std::pair{DBComboBox2, "REJIME"}}) {
        const QString text = shown(v(c));
        // A stored text missing from the list gives -1: the box then has no current item and shows
        // the text as if it had been typed. On the next collect() such a text leaves REASON_CODE
        // alone, since no item is chosen.
        const int i = box->findText(text);
        box->setCurrentIndex(i);
        if (i < 0) box->setEditText(text);
    }
    // An exclusive group does not let its checked button be unchecked, so a null column could not
    // clear both buttons. Exclusivity is lifted for the two calls and then restored.
    kind_->setExclusive(false);
    // The null test is needed because toInt() on a null value gives 0, which would check the first
    // button for a sheet where neither was chosen.
    EgnItem->setChecked(!v("EGN_ENCH_GLED").isNull() && v("EGN_ENCH_GLED").toInt() == 0);
    EnchItem->setChecked(!v("EGN_ENCH_GLED").isNull() && v("EGN_ENCH_GLED").toInt() == 1);
    kind_->setExclusive(true);
}

// Brings the sheet level with the fields without storing it. The term and the birth are left out
// because their pickers may show dates nobody picked; the check-up date, in contrast, is taken
// from its picker on each call, even if it still shows its first value.
void TBolnichenF::collect()
{
    const auto set = [this](const char* c, const QVariant& value) { sheet_.setValue(QLatin1String(c), value); };
    set("B_LIST_N", numberOf(DBEdit1));
    // An empty or unreadable date gives null. On the way to a save the unreadable case has already
    // been turned back by BitBtn1Click().
    const QDate date = text::parseShortDate(DBEdit10->text());
    set("BOLNICH_DATA", date.isValid() ? QVariant(date) : QVariant());
    const std::pair<QLineEdit*, const char*> texts[] = {
        {DBEdit2, "WORK_PLACE"}, {DBEdit3, "TOWN_WORK"}, {DBEdit4, "STREET_WORK"}, {DBEdit5, "N_WORK"},
        {DBEdit6, "HK_WORK"},    {DBEdit7, "SPECIALIST"}, {DBEdit8, "SPEC_POS"},    {DBEdit11, "NOTES"},
        {DBEdit12, "GLEDAN_EGN"}, {DBEdit17, "RELATIONSHIP"}};
    for (const auto& [e, c] : texts) set(c, textOf(e));
    const std::pair<QLineEdit*, const char*> numbers[] = {
        {DBEdit13, "REJ_BOLNICH"}, {DBEdit14, "REJ_HOME"}, {DBEdit15, "REJ_RESORT"}, {DBEdit16, "REJ_FREE"}};
    for (const auto& [e, c] : numbers) set(c, numberOf(e));
    const QString reason = DBComboBox1->currentText().trimmed();
    set("REASON", reason.isEmpty() ? QVariant() : QVariant(reason));
    // A chosen item gives its code; a typed reason leaves the code as it was.
    const int chosen = DBComboBox1->currentIndex();
    // The index alone is not enough: in an editable box it can still point at the item chosen
    // earlier after the text has been changed. If item 2 is chosen and a word is then added, the
    // texts differ and no code is written. An item without a code of its own also leaves
    // REASON_CODE unchanged.
    if (chosen >= 0 && DBComboBox1->itemText(chosen) == DBComboBox1->currentText())
        if (const auto code = SickLeaveSheet::reasonCode(chosen)) set("REASON_CODE", *code);
    const QString regime = DBComboBox2->currentText().trimmed();
    set("REJIME", regime.isEmpty() ? QVariant() : QVariant(regime));
    set("EGN_ENCH_GLED", kind_->checkedId() >= 0 ? QVariant(kind_->checkedId()) : QVariant());
    set("SEC_VISIT", DateTimePicker3->date().toString(QStringLiteral("dd.MM.yyyy")));
}

// Runs in a fixed order: check the typed date, collect the fields, store the sheet, show its
// number, link it to the record, close. False means nothing was stored and the dialog stays open
// with the typed text.
bool TBolnichenF::BitBtn1Click()
{
    // A date typed that is no date stops the save before the sheet is stored or given a journal number.
    if (const QString typed = DBEdit10->text().trimmed(); !typed.isEmpty() && !text::parseShortDate(typed).isValid()) {
        ui::showMessage(kCaution, QStringLiteral("Некоректна дата на болничния лист „%1“! Въведете я като "
                                                 "дд.мм.гггг. Болничният лист не е записан.")
                                      .arg(typed));
        DBEdit10->setFocus();
        return false;
    }
    collect();
    // Must be read before save(), because a stored sheet is no longer new and the link below would
    // be skipped.
    const bool wasNew = sheet_.isNew();
    const SickLeaveSheet::SaveOutcome out = sheet_.save();
    if (!out.saved()) {
        ui::showMessage(kCaution, out.message);
        return false;
    }
    // Storing can give the sheet a journal number, so the field is refreshed from the sheet.
    DBEdit1->setText(shown(sheet_.value(QStringLiteral("B_LIST_N"))));
    // The record learns its sheet once the sheet is committed; the record's own save stores the link.
    if (wasNew && owner_ && !owner_->writeFromReferral(QStringLiteral("BOL_LIST_ID"), sheet_.key())) {
        ui::showMessage(kCaution,
                        QStringLiteral("Болничният лист е записан, но не може да бъде свързан с амбулаторния лист!"));
        // Still a success for the caller: the sheet itself is already stored, only the link in the
        // examination record failed. The dialog stays open in this case.
        return true;
    }
    // With delete-on-close set, Qt defers the deletion to the event loop, so returning from this
    // method afterwards is still valid.
    close();
    return true;
}

// Reads the previous sheet before changing anything, so a failed read or a patient without one
// leaves the dialog as it was.
void TBolnichenF::BitBtn2Click()
{
    if (!owner_) return;
    // Empty means that the patient has no earlier sheet, which is passed over silently; a failed
    // read is a separate case and is reported.
    std::optional<QVariantMap> previous;
    try {
        previous = sheet_.previous(owner_->fieldValue(QStringLiteral("PATIENT_ID")));
    } catch (const db::DbError& e) {
        ui::showMessage(kCaution, QStringLiteral("Предходният болничен лист не може да бъде прочетен!\n%1").arg(e.message()));
        return;
    }
    // Without an earlier sheet nothing the doctor typed is lost.
    if (!previous) return;
    // display() below redraws the fields from the sheet, so text typed in fields that are not
    // copied has to be in the sheet by then.
    collect();
    // The copied columns replace what was typed in them. A column the earlier sheet does not hold
    // comes back from the map as an empty value and clears the field.
    for (const QString& c : SickLeaveSheet::copiedColumns()) sheet_.setValue(c, previous->value(c));
    display();
}

// Runs on a click in the popup calendar. A date typed into the picker does not pass through here,
// and collect() does not read this picker, so such a date stays out of the sheet. The same holds
// for the birth picker below.
void TBolnichenF::DateTimePicker2CloseUp()
{
    sheet_.setValue(QStringLiteral("TERMIN_PREGNANT"), DateTimePicker2->date());
}

void TBolnichenF::DateTimePicker1CloseUp()
{
    sheet_.setValue(QStringLiteral("BORN"), DateTimePicker1->date());
}

// Warns when a printable character is typed into an empty journal number: the first "5" brings the
// message, a following "7" does not, and clearing the field arms it again. Keys such as Backspace
// or the arrows give no printable text and pass quietly. The key is not swallowed, so the doctor's
// own number can still be entered.
bool TBolnichenF::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == DBEdit1 && e->type() == QEvent::KeyPress && DBEdit1->text().isEmpty()) {
        const auto* key = static_cast<QKeyEvent*>(e);
        if (!key->text().isEmpty() && key->text().at(0).isPrint())
            ui::showMessage(kCaution, QStringLiteral("Номерът в амбулаторния журнал се поставя от програмата когато "
                                                     "натиснете бутона 'Запис' . Ако желаете да поставите друг номер "
                                                     "внимавайте да не дублирате номера!"));
    }
    return QWidget::eventFilter(watched, e);
}

void openSickLeaveSheet(TMDIChild& owner)
{
    // A null mark converts to 0 and is refused like an unset one.
    if (owner.fieldValue(QStringLiteral("ILL_LIST")).toInt() != 1) {
        ui::showMessage(kCaution, QStringLiteral("Не е поставен маркер 'болничен лист'!"));
        return;
    }
    // The dialog is a direct child of this window, so the search finds this examination's sheet
    // and not one opened from another window. Bringing it forward keeps what was typed in it.
    if (auto* open = owner.findChild<TBolnichenF*>(kDialogName, Qt::FindDirectChildrenOnly)) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    auto* dialog = new TBolnichenF(owner);
    // The constructor has already shown the message, so the dialog is removed without another
    // word.
    if (dialog->unreadable()) {
        delete dialog;
        return;
    }
    centreOnMainWindow(dialog);
    dialog->show();
}

}  // namespace quorvel
