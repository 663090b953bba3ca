/*
 * Builds and runs the window of one patient's card. Most fields carry the name of their column as
 * a Qt property; loadFields() fills them from the PatientCard by that name, and a change by hand
 * goes back through write(). An opener first starts the card, then showCard() refills the lists,
 * sets the text limits and loads the row. The two date pickers and the two child-register dates
 * stay out of write(); save() hands them to the card. loading_ marks changes made by the code
 * itself, and closeEvent() discards the card's changes unless saved_ is set.
 */
#include "patients/PatientForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "patients/FieldFilters.h"
#include "patients/LetterRep.h"
#include "platform/db/ColumnWidths.h"
#include "platform/db/DbError.h"
#include "platform/text/Formats.h"
#include "platform/ui/Messages.h"
#include "platform/ui/CallWait.h"
#include "platform/ui/DateEntry.h"
#include "platform/ui/NamedWidgets.h"
#include "platform/ui/Windows.h"
#include "shell/CommonVar.h"
#include "shell/CommonVarHelpers.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"

namespace quorvel {

using patients::ImmunisationMark;
using patients::ImmunisationSlots;

namespace {

// This property is what the generic loops look for: a widget without it is passed over by
// loadFields() and fitColumnWidths(). RegionCombo, RzokCombo and SettlementCombo go without it on
// purpose, because their code is bound through the edit beside them.
const char* kColumn = "column";      // the PATIENT column a field edits
const char* kKind = "kind";          // how the field shows its value
const char* kCaptionProp = "caption";  // a date field's label, for its message

// TextKind is 0, which is also what toInt() gives for a widget that never got a kind, such as the
// inner edit of a combo box. A test for TextKind therefore needs the test for a column name beside
// it. NumberKind and LetterKind keep a field's own length limit out of reach of fitColumnWidths().
enum FieldKind { TextKind, NumberKind, DateKind, LetterKind };

// The codes offered by both country boxes, in the order shown. The boxes are editable, so this is
// a list of suggestions and not a check on what the row may hold.
const QStringList kCountries = {
    QStringLiteral("AT"), QStringLiteral("BE"), QStringLiteral("BG"), QStringLiteral("CH"), QStringLiteral("CY"),
    QStringLiteral("CZ"), QStringLiteral("DE"), QStringLiteral("DK"), QStringLiteral("EE"), QStringLiteral("ES"),
    QStringLiteral("FI"), QStringLiteral("FR"), QStringLiteral("GB"), QStringLiteral("GR"), QStringLiteral("HU"),
    QStringLiteral("IE"), QStringLiteral("IS"), QStringLiteral("IT"), QStringLiteral("LI"), QStringLiteral("LT"),
    QStringLiteral("LU"), QStringLiteral("LV"), QStringLiteral("MT"), QStringLiteral("NL"), QStringLiteral("NO"),
    QStringLiteral("PL"), QStringLiteral("PT"), QStringLiteral("RP"), QStringLiteral("SE"), QStringLiteral("SI"),
    QStringLiteral("SK"), QStringLiteral("HR"), QStringLiteral("MK"),
};

// Entering the field switches the keyboard layout ("Bg" or "En") when automatic switching is on.
class KeyboardOnFocus : public QObject {
public:
    KeyboardOnFocus(QObject* parent, QString layout) : QObject(parent), layout_(std::move(layout)) {}
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The filter only watches: the base class returns false, so the focus event still reaches
        // the field.
        if (e->type() == QEvent::FocusIn) SwitchKeyboard(layout_);
        return QObject::eventFilter(watched, e);
    }

private:
    QString layout_;
};

// The filter is a child of the widget it watches, so it lives exactly as long as that widget and
// nobody has to delete it.
void keyboard(QWidget* w, const char* layout) { w->installEventFilter(new KeyboardOnFocus(w, QLatin1String(layout))); }

// A field as wide as about n characters.
void fitChars(QWidget* w, int n)
{
    // Measured with a wide Cyrillic letter plus 18 pixels for the frame: if "Ш" is 10 pixels wide,
    // n = 4 gives 58. Digits are narrower, so more than n of them fit. It is an upper bound, and a
    // layout may still make the field narrower.
    w->setMaximumWidth(w->fontMetrics().horizontalAdvance(QStringLiteral("Ш")) * n + 18);
}

QLabel* label(const QString& text)
{
    auto* l = new QLabel(text);
    // Without this QLabel guesses the format, and a caption that happens to look like markup would
    // be rendered instead of shown.
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Tells an empty masked date from a begun one. The text of a field with the date mask is never
// empty, since the two dots remain in it, so isEmpty() cannot answer that question.
bool hasDigit(const QString& s)
{
    for (QChar c : s)
        if (c.isDigit()) return true;
    return false;
}

// Joins the four codes into one line in the order of their table: codes 1 to 4 with captions A to
// D give "1-A, 2-B, 3-C, 4-D". It serves as the tooltip of the code edits and as the text beside
// them while no caption is found.
QString codesLegend(const std::array<patients::CodeCaption, 4>& codes)
{
    QStringList parts;
    for (const auto& c : codes) parts << QStringLiteral("%1-%2").arg(c.code).arg(c.caption.toString());
    return parts.join(QStringLiteral(", "));
}

// Shows the item whose data is the code, with blanks around the code ignored. A null, blank or
// unlisted code leaves nothing selected, while the row keeps its value. setCurrentIndex() does not
// fire activated, the signal the code lists write on, so showing a code does not store it again.
void selectCode(QComboBox* combo, const QVariant& code)
{
    int found = -1;
    const QString c = code.isNull() ? QString() : code.toString().trimmed();
    if (!c.isEmpty()) found = combo->findData(c);
    combo->setCurrentIndex(found);
}

void fillCombo(QComboBox* combo, const std::vector<PatientCard::LookupItem>& items)
{
    combo->clear();
    for (const auto& i : items) combo->addItem(i.caption, i.code);
    // QComboBox selects the first item added to an empty list by itself; without this step a
    // refilled list would look as if that item had been chosen.
    combo->setCurrentIndex(-1);
}

}  // namespace

// The data module may be null here; dm() then looks it up when it is first needed. build() only
// creates and connects widgets and touches neither the card nor the database, so the form can be
// constructed before either is ready.
TPatientForm::TPatientForm(TDataModule1* dm, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), dm_(dm)
{
    setObjectName(QStringLiteral("PatientForm"));
    setWindowTitle(QStringLiteral("Пациент"));
    build();
}

TPatientForm::~TPatientForm() = default;

TDataModule1& TPatientForm::dm() const
{
    // The module given to the constructor wins; otherwise the registry is asked again at each
    // call, so a module registered after this form was made is still found. With neither there is
    // nothing to work on, and the call throws instead of returning a bad reference.
    TDataModule1* d = dm_ ? dm_ : FormRegistry::instance().get<TDataModule1>(QStringLiteral("DataModule1"));
    if (!d) throw std::runtime_error("DataModule1 is not created");
    return *d;
}

PatientCard& TPatientForm::card()
{
    // Made on first use and then kept for the life of the form; the openers restart this same card
    // for another patient. Code that must not create a card just by asking, such as closeEvent()
    // and typedSinceShown(), tests card_ directly instead of calling this.
    if (!card_) card_ = std::make_unique<PatientCard>(dm());
    return *card_;
}

// ---------------------------------------------------------------------------------------------------------
// Fields bound to the row

void TPatientForm::write(const QString& column, const QVariant& value)
{
    // Some change signals, such as editTextChanged of a combo box, also fire when the code sets
    // the text. Without this stop, merely showing a row would write to it and make it look
    // changed.
    if (loading_) return;
    card().setValue(column, value);
}

// Makes an edit bound to a text column. Typing corrects the text first, then writes the corrected
// one. The handler hangs on textEdited, which setText() does not fire, so neither loading a row
// nor the correction itself calls it again. Code that sets such a field on the user's behalf
// therefore has to call write() as well. An emptied field writes an empty string, where
// numberField() writes null.
QLineEdit* TPatientForm::textField(const char* name, const char* column, const QString& caption, bool upper)
{
    // As wide as its column, which the card learns from the database it shows (fitColumnWidths).
    auto* e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    const QString col = QLatin1String(column);
    e->setProperty(kColumn, col);
    e->setProperty(kKind, TextKind);
    e->setProperty(kCaptionProp, caption);
    connect(e, &QLineEdit::textEdited, this, [this, e, col, upper](const QString& typed) {
        QString text = typed;
        if (upper) text = text.toUpper();
        if (col == QLatin1String("EGN") || col == QLatin1String("RP_BOOK_NUM")) text = PatientCard::withoutTrailingNonDigit(text);
        if (text != typed) {
            // setText() moves the cursor to the end. A text that kept its length gets the old
            // position back, so typing into the middle of a name goes on there; a text that lost
            // characters puts the cursor at its own end, because the old position may lie beyond
            // it.
            const int pos = e->cursorPosition();
            e->setText(text);
            e->setCursorPosition(text.size() < typed.size() ? int(text.size()) : pos);
        }
        write(col, text);
    });
    return e;
}

// Makes an edit for a whole number: digits only, so no minus sign, and at most maxDigits of them.
// maxDigits has to stay at 9 or below, because the value goes through toInt(): 999999999 fits into
// an int, while 9999999999 does not and would become 0.
QLineEdit* TPatientForm::numberField(const char* name, const char* column, int maxDigits, const QString& caption)
{
    auto* e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    const QString col = QLatin1String(column);
    e->setProperty(kColumn, col);
    e->setProperty(kKind, NumberKind);
    e->setProperty(kCaptionProp, caption);
    keepOnly(e, isPlainDigit);
    limitLength(e, maxDigits, caption);
    connect(e, &QLineEdit::textEdited, this, [this, e, col] {
        // Read from the field and not from the signal, so that a text already corrected by an
        // earlier handler is the one stored. An empty field writes null, which keeps "not given"
        // apart from 0.
        const QString t = e->text();
        write(col, t.isEmpty() ? QVariant() : QVariant(t.toInt()));
    });
    // At least three characters wide, so that a field for a single digit is still easy to hit.
    fitChars(e, std::max(maxDigits, 3));
    return e;
}

// Makes a masked date edit. It sets no caption, so the caller has to add kCaptionProp;
// dateFieldsReadable() puts that caption into its message, which would otherwise name no field.
QLineEdit* TPatientForm::dateField(const char* name, const char* column)
{
    auto* e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    // The mask accepts digits only and supplies the dots, with "_" standing for a place not yet
    // filled.
    e->setInputMask(QStringLiteral("00.00.0000;_"));
    const QString col = QLatin1String(column);
    e->setProperty(kColumn, col);
    e->setProperty(kKind, DateKind);
    // The row takes the date once the field holds a whole one; an unfinished date is caught by "Запис".
    connect(e, &QLineEdit::textEdited, this, [this, e, col] {
        // There are three cases. No digit at all writes null, a readable date writes that date,
        // and anything between writes nothing. In the last case the row still holds its earlier
        // date although the field shows something else, which is why the save checks the fields
        // before it goes on.
        const QString t = e->text();
        if (!hasDigit(t)) write(col, QVariant());
        else if (const QDate d = text::parseShortDate(t); d.isValid()) write(col, d);
    });
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 16);
    return e;
}

// Makes a check box bound to a flag column. It writes on clicked, which setChecked() does not
// fire, so loading a row ticks the box without writing the flag back.
QCheckBox* TPatientForm::flagBox(const char* name, const char* column, const QString& caption)
{
    auto* c = new QCheckBox(caption);
    c->setObjectName(QLatin1String(name));
    const QString col = QLatin1String(column);
    c->setProperty(kColumn, col);
    connect(c, &QCheckBox::clicked, this, [this, col](bool on) { write(col, on ? patients::FlagYes : patients::FlagNo); });
    return c;
}

QComboBox* TPatientForm::choiceField(const char* name, const char* column, const QStringList& choices,
                                     const QString& caption, bool upper)
{
    // A list of offered values that also takes a typed one, as long as its column holds (fitColumnWidths).
    auto* c = new QComboBox;
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    qsizetype longest = 0;
    for (const QString& choice : choices) longest = std::max(longest, choice.size());
    // Room for the longest choice, but for no more than 20 characters: the two-letter country
    // codes ask for 2, a reason of 45 letters asks for 20. Without the cap a long reason would
    // push its whole column wider.
    c->setMinimumContentsLength(int(std::min<qsizetype>(longest, 20)));
    c->addItems(choices);
    // Adding items selects the first one. It is taken back before the signal is connected, so
    // nothing is written and the box starts empty.
    c->setCurrentIndex(-1);
    const QString col = QLatin1String(column);
    c->setProperty(kColumn, col);
    c->setProperty(kCaptionProp, caption);
    // This signal fires for typing, for a pick from the list and for text set by the code alike.
    // The check of loading_ at the top is what tells the first two from the last.
    connect(c, &QComboBox::editTextChanged, this, [this, c, col, upper](const QString& typed) {
        if (loading_) return;
        const QString text = upper ? typed.toUpper() : typed;
        if (text != typed) {
            // setEditText() fires this same handler again; the flag makes that inner call return
            // at once. It can be set back to plain false because the handler does not get this far
            // while loading_ is true, and it has to be false again before write(), which would
            // otherwise drop the value.
            loading_ = true;
            const int pos = c->lineEdit()->cursorPosition();
            c->setEditText(text);
            c->lineEdit()->setCursorPosition(pos);
            loading_ = false;
        }
        write(col, text);
    });
    return c;
}

// Turns a field already made by textField() into one for a single sex letter and makes its two
// buttons. The buttons come back through the pointers without a parent, and the caller has to put
// them into a layout.
void TPatientForm::sexField(QLineEdit* edit, const char* maleButton, const char* femaleButton, QToolButton** male,
                            QToolButton** female)
{
    // The letters beside the field write themselves with a click; the field keeps only "М" or "Ж", one letter, so a
    // second key has nothing to say.
    const QString col = edit->property(kColumn).toString();
    // Its own kind keeps fitColumnWidths() from replacing the limit of one letter with the width
    // of the column.
    edit->setProperty(kKind, LetterKind);
    edit->setMaxLength(1);
    // Drops the handler that textField() connected; left in place, it would store the letter as
    // typed before the accepted one. It removes this form's other textEdited handlers on the field
    // too, so any further handler has to be connected after this call.
    disconnect(edit, &QLineEdit::textEdited, this, nullptr);
    connect(edit, &QLineEdit::textEdited, this, [this, edit, col](const QString& typed) {
        const QString kept = PatientCard::acceptedSexLetter(typed);
        if (kept != typed) edit->setText(kept);
        write(col, kept);
    });
    fitChars(edit, 1);
    auto letter = [this, edit, col](const char* name, QStringView sex) {
        auto* b = new QToolButton;
        b->setObjectName(QLatin1String(name));
        b->setText(sex.toString());
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        const QString s = sex.toString();
        // setText() fires no textEdited, so the click has to write the letter itself. The lambda
        // keeps its own copy of the letter, since the view passed in need not outlive the call.
        connect(b, &QToolButton::clicked, this, [this, edit, col, s] {
            edit->setText(s);
            write(col, s);
        });
        return b;
    };
    *male = letter(maleButton, patients::SexMale);
    *female = letter(femaleButton, patients::SexFemale);
}

// ---------------------------------------------------------------------------------------------------------
// Building the window

QPushButton* TPatientForm::saveButton(int number)
{
    auto* b = new QPushButton(QStringLiteral("Запис"));
    // The name matters: the Ctrl+S shortcut finds the buttons by "SaveButton" and exactly one
    // digit. SaveButton1 to SaveButton7 match, while a SaveButton10 would be passed over.
    b->setObjectName(QStringLiteral("SaveButton%1").arg(number));
    b->setDefault(false);
    b->setAutoDefault(false);
    b->setToolTip(QStringLiteral("Запис на картона (Ctrl+S)"));
    connect(b, &QPushButton::clicked, this, &TPatientForm::save);
    return b;
}

// Creates the pages in the order of their tabs, once per form. The registration page has to remain
// first, since showCard() opens the card on index 0.
void TPatientForm::build()
{
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    // --- "Регистрация" ---
    auto* registration = new QWidget;
    registration->setObjectName(QStringLiteral("TabSheet1"));
    registrationScroll_ = new ui::ScrollingContent(buildRegistrationTab());
    registrationScroll_->setObjectName(QStringLiteral("RegistrationScroll"));
    auto* cancelButton = new QPushButton(QStringLiteral("Отказ"));
    cancelButton->setObjectName(QStringLiteral("CancelButton"));
    auto* letterButton = new QPushButton(QStringLiteral("Писмо"));
    letterButton->setObjectName(QStringLiteral("LetterButton"));
    auto* removeButton = new QPushButton(QStringLiteral("Премахни"));
    removeButton->setObjectName(QStringLiteral("RemoveButton"));
    for (QPushButton* b : {cancelButton, letterButton, removeButton}) b->setAutoDefault(false);
    connect(cancelButton, &QPushButton::clicked, this, &TPatientForm::cancel);
    connect(letterButton, &QPushButton::clicked, this, &TPatientForm::letter);
    connect(removeButton, &QPushButton::clicked, this, &TPatientForm::removePatient);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(removeButton);
    buttons->addWidget(letterButton);
    buttons->addStretch(1);
    buttons->addWidget(saveButton(1));
    buttons->addWidget(cancelButton);
    auto* regBox = new QVBoxLayout(registration);
    regBox->setContentsMargins(4, 4, 4, 4);
    regBox->addWidget(registrationScroll_, 1);
    regBox->addLayout(buttons);
    PageControl1->addTab(registration, QStringLiteral("Регистрация"));

    // Wraps a page's content with its own save button in the bottom right corner. With stretch the
    // content takes the whole height, as the notes do; without it the content keeps its height and
    // the spare room goes between it and the button.
    auto page = [this](const char* name, QWidget* content, int saveNumber, bool stretch) {
        auto* w = new QWidget;
        w->setObjectName(QLatin1String(name));
        auto* box = new QVBoxLayout(w);
        box->addWidget(content, stretch ? 1 : 0);
        if (!stretch) box->addStretch(1);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(saveButton(saveNumber));
        box->addLayout(row);
        return w;
    };

    // --- "Доп. данни " ---
    auto* extra = ui::groupBox(nullptr, "GroupBoxExtra", QStringLiteral("Допълнителни регистрационни данни"));
    extra->setMinimumHeight(120);
    PageControl1->addTab(page("TabSheet2", extra, 2, false), QStringLiteral("Доп. данни "));

    // --- "Регистри" ---
    PageControl1->addTab(page("TabSheet3", buildRegistersTab(), 3, false), QStringLiteral("Регистри"));

    // --- the three immunisation tabs ---
    PageControl1->addTab(page("TabSheet4", buildImmunisationTab(ImmunisationMark::Given), 4, false),
                         QStringLiteral("Имунизации"));
    PageControl1->addTab(page("TabSheet5", buildImmunisationTab(ImmunisationMark::TemporaryContraindication), 5, false),
                         QStringLiteral("Врем. противопок."));
    PageControl1->addTab(page("TabSheet6", buildImmunisationTab(ImmunisationMark::PermanentContraindication), 6, false),
                         QStringLiteral("Трайни противопоказания"));

    // --- "Общи данни" ---
    commonData_ = new QPlainTextEdit;
    commonData_->setObjectName(QStringLiteral("CommonDataMemo"));
    // A text longer than the column holds is not taken, and never cut: the notes stay as they were.
    limitLength(commonData_, commonDataWidth_, QStringLiteral("Общи данни"));
    // A plain text edit has no signal for typing alone, so setPlainText() in loadFields() arrives
    // here too. The check of loading_ keeps the loaded notes from being written back and spares
    // copying the text out for nothing.
    connect(commonData_, &QPlainTextEdit::textChanged, this, [this] {
        if (!loading_) write(QStringLiteral("COMMONDATA"), commonData_->toPlainText());
    });
    PageControl1->addTab(page("TabSheet7", commonData_, 7, true), QStringLiteral("Общи данни"));

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(6, 6, 6, 6);
    box->addWidget(PageControl1);
    resize(1340, 900);

    // "Запис" of the page in sight without the many Tabs through the card to it.
    auto* saveKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    connect(saveKey, &QShortcut::activated, this, [this] {
        // The tab widget shows one page at a time, so at most one of these buttons is visible, and
        // on that one the shortcut does the same as a click. The loop returns right after the
        // click, because a successful save closes the form.
        for (QPushButton* b : findChildren<QPushButton*>(QRegularExpression(QStringLiteral("^SaveButton\\d$"))))
            if (b->isVisible() && b->isEnabled()) {
                b->click();
                return;
            }
    });
}

QWidget* TPatientForm::buildRegistrationTab()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("RegistrationContent"));

    // The groups are made without a parent. They become children of the content widget when the
    // column layouts holding them join its layout further down, and from then on it owns them.
    QGroupBox* personal = buildPersonalGroup();
    QGroupBox* practice = buildPracticeGroup();
    QGroupBox* address = buildAddressGroup();
    QGroupBox* book = buildBookGroup();
    QGroupBox* choice = buildChoiceGroup();
    QGroupBox* foreign = buildForeignersGroup();
    QGroupBox* parent = buildParentGroup();

    // ===== three columns =====
    auto* col1 = new QVBoxLayout;
    col1->addWidget(personal);
    col1->addWidget(practice);
    col1->addWidget(book);
    col1->addStretch(1);
    auto* col2 = new QVBoxLayout;
    col2->addWidget(address);
    col2->addWidget(choice);
    col2->addStretch(1);
    auto* col3 = new QVBoxLayout;
    col3->addWidget(foreign);
    col3->addWidget(parent);
    col3->addStretch(1);
    auto* columns = new QHBoxLayout(content);
    columns->setContentsMargins(0, 0, 0, 0);
    // The factors share the width as 9:10:11, so 1200 pixels would become about 360, 400 and 440,
    // as far as the smallest sizes of the groups allow.
    columns->addLayout(col1, 9);
    columns->addLayout(col2, 10);
    columns->addLayout(col3, 11);
    return content;
}

// "Лични данни": the personal number, names, sex, birth date, status boxes and codes.
QGroupBox* TPatientForm::buildPersonalGroup()
{
    auto* personal = ui::groupBox(nullptr, "GroupBoxPersonal", QStringLiteral("Лични данни"));
    DBEdit1 = textField("DBEdit1", "EGN", QStringLiteral("ЕГН"));
    fitChars(DBEdit1, 9);
    // Room for eleven zeros, one more than the ten digits of a personal number, so that the last
    // digit and the cursor are not cut off however narrow the column becomes.
    DBEdit1->setMinimumWidth(DBEdit1->fontMetrics().horizontalAdvance(QStringLiteral("00000000000")) + 16);
    auto* egnEnch = flagBox("EgnEnchCheck", "EGN_ENCH", QStringLiteral("ЕНЧ"));
    auto* noEgn = flagBox("NoEgnCheck", "NO_EGN", QStringLiteral("Дете без ЕГН"));
    // A date picker cannot be empty, so it carries no column name and writes nothing to the row.
    // bornDateChosen_ says whether its date means anything, and save() passes both on together.
    BornDatePicker = new QDateEdit;
    BornDatePicker->setObjectName(QStringLiteral("BornDatePicker"));
    BornDatePicker->setCalendarPopup(true);
    BornDatePicker->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    BornDatePicker->setMinimumDate(QDate(1850, 1, 1));
    ui::takePastDatesOnly(BornDatePicker);
    connect(BornDatePicker, &QDateEdit::dateChanged, this, [this] {
        if (loading_) return;
        // A date picked by hand counts as chosen and stops belonging to the number.
        // takeFromTypedNumber() will then leave it alone when the number no longer holds a date,
        // though a number with a valid date still replaces it.
        bornDateChosen_ = true;
        bornDateFromNumber_ = false;
    });
    bornDateHint_ = label(QString());
    bornDateHint_->setObjectName(QStringLiteral("BornDateHint"));
    bornDateHint_->setWordWrap(true);
    bornDateHint_->setStyleSheet(QStringLiteral("color: #b00000;"));
    bornDateHint_->hide();
    // The hint hangs on textChanged, which also fires when the code sets or clears the number, so
    // it follows the field whoever changed it.
    connect(DBEdit1, &QLineEdit::textChanged, this, [this] { showBornDateHint(); });
    connect(egnEnch, &QCheckBox::toggled, this, [this] { showBornDateHint(); });
    // A whole number typed shows at once the birth date and the sex it holds (a foreigner's number holds neither).
    connect(DBEdit1, &QLineEdit::textEdited, this, [this] { takeFromTypedNumber(); });
    auto* sex = textField("SexEdit", "SEX", QStringLiteral("пол"), true);
    QToolButton *male = nullptr, *female = nullptr;
    sexField(sex, "SexMaleButton", "SexFemaleButton", &male, &female);
    auto* name = textField("NameEdit", "NAME", QStringLiteral("Име"), true);
    auto* secondName = textField("SecondNameEdit", "SECOND_NAME", QStringLiteral("Презиме"), true);
    auto* familyName = textField("FamilyNameEdit", "FAMILI_NAME", QStringLiteral("Фамилия"), true);
    for (QWidget* w : {static_cast<QWidget*>(name), static_cast<QWidget*>(secondName), static_cast<QWidget*>(familyName)})
        keyboard(w, "Bg");
    auto* married = numberField("MarriedStatusEdit", "MARRIED_STATUS", 1, QStringLiteral("Семейно положение"));
    auto* nationality = numberField("NationalityEdit", "NATIONALITY", 1, QStringLiteral("гражданство"));
    // Codes 1 to 4 only.
    for (QLineEdit* e : {married, nationality}) {
        connect(e, &QLineEdit::textEdited, this, [this, e] {
            // The comparison is between texts and is right only for a single digit, which the
            // limit of 1 given to numberField() ensures; a text such as "12" would also sort
            // between "1" and "4". For a typed 7 the first handler writes 7, then this one empties
            // the field and writes null over it.
            if (!e->text().isEmpty() && (e->text() < QLatin1String("1") || e->text() > QLatin1String("4"))) {
                e->clear();
                write(e->property(kColumn).toString(), QVariant());
            }
            // The captions are read from the card and not from the field, so this has to come
            // after the writes.
            showCodeCaptions();
        });
    }
    marriedCaption_ = label(QString());
    marriedCaption_->setObjectName(QStringLiteral("MarriedStatusCaption"));
    marriedCaption_->setWordWrap(true);
    married->setToolTip(codesLegend(patients::MarriedStatusCodes));
    nationalityCaption_ = label(QString());
    nationalityCaption_->setObjectName(QStringLiteral("NationalityCaption"));
    nationalityCaption_->setWordWrap(true);
    nationality->setToolTip(codesLegend(patients::NationalityCodes));
    auto* phone = textField("PhoneEdit", "PHONE", QStringLiteral("Телефон"));
    auto* email = textField("EmailEdit", "EMAIL", QStringLiteral("Имейл"));
    keyboard(email, "En");
    auto* ambCarta = textField("AmbCartaEdit", "AMB_CARTA", QStringLiteral("Лична амб. карта N:"));
    auto* heltBook = textField("HeltBookEdit", "HELT_BOOK", QStringLiteral("Здравна книжка"));

    auto* g = new QGridLayout(personal);
    // In these grids the caption is added at r and the last field of the row at r++, which moves
    // on to the next row. Swapping the two calls would put the caption one row too low.
    int r = 0;
    g->addWidget(label(QStringLiteral("ЕГН")), r, 0);
    {
        auto* row = new QHBoxLayout;
        row->addWidget(DBEdit1);
        row->addWidget(egnEnch);
        row->addStretch(1);
        g->addLayout(row, r++, 1);
    }
    g->addWidget(noEgn, r++, 1);
    g->addWidget(label(QStringLiteral("Дата на ражд.")), r, 0);
    {
        auto* row = new QHBoxLayout;
        row->addWidget(BornDatePicker);
        row->addSpacing(12);
        row->addWidget(label(QStringLiteral("пол ")));
        row->addWidget(sex);
        row->addWidget(male);
        row->addWidget(female);
        row->addStretch(1);
        g->addLayout(row, r++, 1);
    }
    g->addWidget(bornDateHint_, r++, 1);
    g->addWidget(label(QStringLiteral("Име")), r, 0);
    g->addWidget(name, r++, 1);
    g->addWidget(label(QStringLiteral("Презиме")), r, 0);
    g->addWidget(secondName, r++, 1);
    g->addWidget(label(QStringLiteral("Фамилия")), r, 0);
    g->addWidget(familyName, r++, 1);
    g->addWidget(label(QStringLiteral("Семейно положение")), r, 0);
    {
        auto* row = new QHBoxLayout;
        row->addWidget(married);
        row->addWidget(marriedCaption_, 1);
        g->addLayout(row, r++, 1);
    }
    g->addWidget(label(QStringLiteral("гражданство")), r, 0);
    {
        auto* row = new QHBoxLayout;
        row->addWidget(nationality);
        row->addWidget(nationalityCaption_, 1);
        g->addLayout(row, r++, 1);
    }
    g->addWidget(label(QStringLiteral("Телефон")), r, 0);
    g->addWidget(phone, r++, 1);
    g->addWidget(label(QStringLiteral("Имейл")), r, 0);
    g->addWidget(email, r++, 1);
    g->addWidget(label(QStringLiteral("Лична амб. карта N:")), r, 0);
    g->addWidget(ambCarta, r++, 1);
    g->addWidget(label(QStringLiteral("Здравна книжка")), r, 0);
    g->addWidget(heltBook, r++, 1);
    g->setColumnStretch(1, 1);
    return personal;
}

// Registration with the practice.
QGroupBox* TPatientForm::buildPracticeGroup()
{
    auto* practice = ui::groupBox(nullptr, "GroupBoxRegistration", QStringLiteral("Регистрация в практиката"));
    // The list and the code edit beside it show one column, HELT_REGION, and only the edit carries
    // its name. A choice in the list goes to the row at once; a typed code goes through
    // takeTypedCode().
    RegionCombo = new QComboBox;
    RegionCombo->setObjectName(QStringLiteral("RegionCombo"));
    keyboard(RegionCombo, "Bg");
    regionCodeEdit_ = textField("RegionCodeEdit", "HELT_REGION", QStringLiteral("Район"));
    fitChars(regionCodeEdit_, 2);
    connect(RegionCombo, &QComboBox::activated, this, [this](int i) {
        const QString code = RegionCombo->itemData(i).toString();
        // Setting the text does not make the edit write, so the chosen code is stored by the next
        // line. The activated signal comes from the user's choice alone, which keeps refilling the
        // list from reaching the row.
        regionCodeEdit_->setText(code);
        write(QStringLiteral("HELT_REGION"), code);
    });
    RzokCombo = new QComboBox;
    RzokCombo->setObjectName(QStringLiteral("RzokCombo"));
    rzokCodeEdit_ = textField("RzokCodeEdit", "LOC_RZOK", QStringLiteral("РЗОК"));
    fitChars(rzokCodeEdit_, 2);
    connect(RzokCombo, &QComboBox::activated, this, [this](int i) {
        const QString code = RzokCombo->itemData(i).toString();
        rzokCodeEdit_->setText(code);
        write(QStringLiteral("LOC_RZOK"), code);
    });
    for (QComboBox* c : {RegionCombo, RzokCombo}) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(10);
    }
    // A code typed beside its list goes into the row once the field is left, when the list has it.
    for (QLineEdit* code : {regionCodeEdit_, rzokCodeEdit_}) {
        // Removes the write at each key that textField() connected. With it the row would already
        // hold "7", and takeTypedCode(), finding field and row equal, would return before the code
        // was completed to "07" or looked up in the list.
        disconnect(code, &QLineEdit::textEdited, this, nullptr);
        // The answer is not needed here, since a refused code has already been reported and put
        // back. save() calls the same method and does use the answer.
        connect(code, &QLineEdit::editingFinished, this, [this, code] { takeTypedCode(code); });
    }
    RegDatePicker = new QDateEdit;
    RegDatePicker->setObjectName(QStringLiteral("RegDatePicker"));
    RegDatePicker->setCalendarPopup(true);
    RegDatePicker->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    RegDatePicker->setMinimumDate(QDate(1850, 1, 1));
    ui::takePastDatesOnly(RegDatePicker);
    connect(RegDatePicker, &QDateEdit::dateChanged, this, [this] {
        // As with the birth date, the picker shows a date even when the row has none. This flag
        // tells save() whether the date was chosen or loaded, or is only today's date as a filler.
        if (!loading_) regDateChosen_ = true;
    });
    endRegDateEdit_ = dateField("EndRegDateEdit", "END_REG_DATE");
    endRegDateEdit_->setProperty(kCaptionProp, QStringLiteral("Дата прекратяване на регистрация"));
    auto* endRegClear = new QToolButton;
    endRegClear->setObjectName(QStringLiteral("EndRegClearButton"));
    endRegClear->setText(QStringLiteral("x"));
    // clear() fires no textEdited, so the row has to be given its null here. The button and a
    // right click on the field share this lambda; for the second the field's usual context menu is
    // given up.
    auto clearEndReg = [this] {
        endRegDateEdit_->clear();
        write(QStringLiteral("END_REG_DATE"), QVariant());
    };
    connect(endRegClear, &QToolButton::clicked, this, clearEndReg);
    endRegDateEdit_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(endRegDateEdit_, &QWidget::customContextMenuRequested, this, clearEndReg);
    // Kept as a member because the openers decide whether it is shown: openFromExamination() hides
    // it and the others bring it back.
    DBCheckBox1 = flagBox("DBCheckBox1", "PAT_ACTIV", QStringLiteral("Записан / Отписан"));
    auto* zosl = flagBox("ZoslCheck", "ZOSL", QStringLiteral("Осигурен / Неосигурен"));
    auto* dispans = flagBox("DispansCheck", "DISPANS", QStringLiteral("Диспансеризиран"));
    DBCheckBox104 = flagBox("DBCheckBox104", "FREE_OFCHARGE", QStringLiteral("Освободен от потребителска такса"));

    auto* gp = new QGridLayout(practice);
    int r = 0;
    gp->addWidget(label(QStringLiteral("Район")), r, 0);
    gp->addWidget(RegionCombo, r, 1);
    gp->addWidget(regionCodeEdit_, r++, 2);
    gp->addWidget(label(QStringLiteral("РЗОК")), r, 0);
    gp->addWidget(RzokCombo, r, 1);
    gp->addWidget(rzokCodeEdit_, r++, 2);
    gp->addWidget(label(QStringLiteral("Дата на регистрация")), r, 0);
    gp->addWidget(RegDatePicker, r++, 1, Qt::AlignLeft);
    gp->addWidget(label(QStringLiteral("Дата прекратяване\nна регистрация")), r, 0);
    {
        auto* row = new QHBoxLayout;
        row->addWidget(endRegDateEdit_);
        row->addWidget(endRegClear);
        row->addStretch(1);
        gp->addLayout(row, r++, 1, 1, 2);
    }
    for (QCheckBox* flag : {DBCheckBox1, zosl, dispans, DBCheckBox104}) gp->addWidget(flag, r++, 0, 1, 3);
    gp->setColumnStretch(1, 1);
    return practice;
}

// The address.
QGroupBox* TPatientForm::buildAddressGroup()
{
    auto* address = ui::groupBox(nullptr, "GroupBoxAddress", QStringLiteral("Адрес"));
    // Works like the other code lists: the list has no column name, and the code edit beside it is
    // bound to TOWN_CODE. loadFields() selects the item by the row's code.
    SettlementCombo = new QComboBox;
    SettlementCombo->setObjectName(QStringLiteral("SettlementCombo"));
    SettlementCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    SettlementCombo->setMinimumContentsLength(10);
    townCodeEdit_ = textField("TownCodeEdit", "TOWN_CODE", QStringLiteral("Код на населено място"));
    // The code cannot be typed; it comes from the row or from a choice in the list. That is why
    // this edit needs no lookup like the one in takeTypedCode().
    townCodeEdit_->setReadOnly(true);
    fitChars(townCodeEdit_, 4);
    connect(SettlementCombo, &QComboBox::activated, this, [this](int i) {
        const QString code = SettlementCombo->itemData(i).toString();
        townCodeEdit_->setText(code);
        write(QStringLiteral("TOWN_CODE"), code);
    });
    auto* town = textField("TownEdit", "TOWN", QStringLiteral("град/село"), true);
    auto* street = textField("StreetEdit", "STREET", QStringLiteral("улица"), true);
    auto* streetNum = textField("StreetNumEdit", "STREET_NUM", QStringLiteral("номер"));
    fitChars(streetNum, 5);
    auto* complex = textField("HouseComplexEdit", "HOUSE_COMPLEX", QStringLiteral("ж.к."), true);
    auto* blok = textField("BlokEdit", "BLOK", QStringLiteral("блок"), true);
    auto* entrance = textField("EntranceEdit", "ENTRANCE", QStringLiteral("вход"), true);
    auto* floor = numberField("FloorEdit", "FLOOR", 2, QStringLiteral("етаж"));
    auto* apartment = numberField("ApartmentEdit", "APARTMENT", 4, QStringLiteral("ап."));
    fitChars(blok, 4);
    fitChars(entrance, 2);
    auto* obshtina = textField("ObshtinaEdit", "OBSHTINA", QStringLiteral("Община"), true);
    auto* oblast = textField("OblastEdit", "OBLAST", QStringLiteral("Област"), true);
    auto* postCode = textField("PostCodeEdit", "PAT_POSTE_CODE", QStringLiteral("Пощенски код"));
    fitChars(postCode, 4);
    auto* postBox = textField("PostBoxEdit", "PAT_P_BOX", QStringLiteral("Пощенска кутия"));
    fitChars(postBox, 8);
    for (QWidget* w : {static_cast<QWidget*>(town), static_cast<QWidget*>(street), static_cast<QWidget*>(complex),
                       static_cast<QWidget*>(obshtina), static_cast<QWidget*>(oblast)})
        keyboard(w, "Bg");

    auto* ga = new QGridLayout(address);
    int r = 0;
    ga->addWidget(label(QStringLiteral("Код на населено място")), r, 0);
    {
        auto* row = new QHBoxLayout;
        row->addWidget(SettlementCombo, 1);
        row->addWidget(townCodeEdit_);
        ga->addLayout(row, r++, 1, 1, 3);
    }
    ga->addWidget(label(QStringLiteral("град/село")), r, 0);
    ga->addWidget(town, r++, 1, 1, 3);
    ga->addWidget(label(QStringLiteral("улица")), r, 0);
    ga->addWidget(street, r, 1);
    ga->addWidget(label(QStringLiteral("номер")), r, 2, Qt::AlignRight);
    ga->addWidget(streetNum, r++, 3);
    ga->addWidget(label(QStringLiteral("ж.к.")), r, 0);
    ga->addWidget(complex, r++, 1, 1, 3);
    ga->addWidget(label(QStringLiteral("блок")), r, 0);
    {
        auto* row = new QHBoxLayout;
        row->addWidget(blok);
        row->addSpacing(8);
        row->addWidget(label(QStringLiteral("вход")));
        row->addWidget(entrance);
        row->addSpacing(8);
        row->addWidget(label(QStringLiteral("етаж")));
        row->addWidget(floor);
        row->addSpacing(8);
        row->addWidget(label(QStringLiteral("ап.")));
        row->addWidget(apartment);
        row->addStretch(1);
        ga->addLayout(row, r++, 1, 1, 3);
    }
    ga->addWidget(label(QStringLiteral("Община")), r, 0);
    ga->addWidget(obshtina, r++, 1, 1, 3);
    ga->addWidget(label(QStringLiteral("Област")), r, 0);
    ga->addWidget(oblast, r++, 1, 1, 3);
    ga->addWidget(label(QStringLiteral("Пощенски код")), r, 0);
    {
        auto* row = new QHBoxLayout;
        row->addWidget(postCode);
        row->addSpacing(12);
        row->addWidget(label(QStringLiteral("Пощенска кутия")));
        row->addWidget(postBox);
        row->addStretch(1);
        ga->addLayout(row, r++, 1, 1, 3);
    }
    ga->setColumnStretch(1, 1);
    return address;
}

// The prescription book.
QGroupBox* TPatientForm::buildBookGroup()
{
    auto* book = ui::groupBox(nullptr, "GroupBoxBook", QStringLiteral("Рецептурна книжка"));
    auto* bookNum = textField("RpBookNumEdit", "RP_BOOK_NUM", QStringLiteral("Рецептурна книжка: номер"));
    fitChars(bookNum, 6);
    auto* bookDate = dateField("KnDataEdit", "KNDATA");
    // dateField() leaves the caption open; this one fuller than the label beside the field, so
    // that the message about a bad date also names the group it is in.
    bookDate->setProperty(kCaptionProp, QStringLiteral("Рецептурна книжка: дата"));
    auto* bookMkb = textField("KnMkbEdit", "KNMKB", QStringLiteral("МКБ кодове"), true);
    keyboard(bookMkb, "En");
    auto* gb = new QGridLayout(book);
    gb->addWidget(label(QStringLiteral("номер")), 0, 0);
    {
        auto* row = new QHBoxLayout;
        row->addWidget(bookNum);
        row->addSpacing(12);
        row->addWidget(label(QStringLiteral("дата ")));
        row->addWidget(bookDate);
        row->addStretch(1);
        gb->addLayout(row, 0, 1);
    }
    gb->addWidget(label(QStringLiteral("МКБ кодове")), 1, 0);
    gb->addWidget(bookMkb, 1, 1);
    gb->setColumnStretch(1, 1);
    return book;
}

// The choice of doctor.
QGroupBox* TPatientForm::buildChoiceGroup()
{
    auto* choice = ui::groupBox(nullptr, "GroupBoxChoice", QStringLiteral("Избор на общопрактикуващ лекар"));
    registrationTypeGroup_ = new QButtonGroup(this);
    auto* typeRow = new QHBoxLayout;
    // The ids are places in RegistrationTypeCodes, counted from 0, because a button id has to be a
    // number and these codes are texts. The click handler and loadFields() both index the table by
    // id, so the buttons have to be added in the order of the table.
    int id = 0;
    for (const auto& t : patients::RegistrationTypeCodes) {
        auto* b = new QRadioButton(t.caption.toString());
        b->setObjectName(QStringLiteral("RegistrationType%1").arg(t.code.toString()));
        registrationTypeGroup_->addButton(b, id++);
        typeRow->addWidget(b);
    }
    typeRow->addStretch(1);
    connect(registrationTypeGroup_, &QButtonGroup::idClicked, this, [this](int i) {
        write(QStringLiteral("REGISTRATION_TYPE"), patients::RegistrationTypeCodes[size_t(i)].code.toString());
    });
    auto* kind = ui::groupBox(nullptr, "ChoiceTypeGroup", QStringLiteral("Вид на избора на лекар"));
    choiceGroup_ = new QButtonGroup(this);
    auto* gk = new QVBoxLayout(kind);
    gk->setSpacing(2);
    for (const auto& c : patients::ChoiceTypeCodes) {
        auto* b = new QRadioButton(c.caption.toString());
        b->setObjectName(QStringLiteral("ChoiceType%1").arg(c.code));
        // Here the code is a number and serves as the id itself, so a click writes the id
        // unchanged and loadFields() compares it directly with CHOISE_TYPE.
        choiceGroup_->addButton(b, c.code);
        gk->addWidget(b);
    }
    connect(choiceGroup_, &QButtonGroup::idClicked, this, [this](int code) { write(QStringLiteral("CHOISE_TYPE"), code); });
    auto* gc = new QVBoxLayout(choice);
    gc->addLayout(typeRow);
    gc->addWidget(kind);
    return choice;
}

// Foreigners and insurance documents.
QGroupBox* TPatientForm::buildForeignersGroup()
{
    auto* foreign = ui::groupBox(nullptr, "GroupBoxForeigners", QStringLiteral("Чужденци и осигурителни документи"));
    socialEdit_ = textField("SocialNumberEdit", "SOCIAL_NUMBER", QStringLiteral("Осигурителен номер"), true);
    keyboard(socialEdit_, "Bg");
    // Runs after textField()'s own handler, so the card already holds the new number when it is
    // asked about it.
    connect(socialEdit_, &QLineEdit::textEdited, this, [this] {
        if (card().socialNumberTyped()) {
            // The box only has to show "BG". Its handler would otherwise treat the new text as
            // typed and write it through write().
            loading_ = true;
            countryCombo_->setEditText(QStringLiteral("BG"));
            loading_ = false;
        }
    });
    identEdit_ = textField("IdentNumEdit", "IDENT_NUM", QStringLiteral("Идентификационен номер"), true);
    keyboard(identEdit_, "En");
    connect(identEdit_, &QLineEdit::textEdited, this, [this] {
        // A foreigner already in the register: the card moves to that patient.
        if (card().identifierTyped(identEdit_->text())) loadFields();
    });
    // Kept as a member so that typing a social number can change the country shown in it.
    countryCombo_ = choiceField("CountryCombo", "COUNTRY_NUM", kCountries, QStringLiteral("код на държава"), true);
    fitChars(countryCombo_, 4);
    auto* persId =
        textField("PersIdNumberEdit", "PERS_IDNUMBER", QStringLiteral("персонален осиг./ индентифик. номер"), true);
    auto* europBook =
        numberField("HeltBookNumEdit", "HELT_BOOK_NUM", 9, QStringLiteral("номер на европейска здравна книжка"));
    // Lifts the width limit that numberField() set for nine digits, so that this field fills its
    // column like the long text fields around it.
    europBook->setMaximumWidth(QWIDGETSIZE_MAX);
    auto* europCard =
        textField("EuropHealthcardEdit", "EUROP_HEALTHCARD", QStringLiteral("номер на европейска здравна карта"), true);
    auto* instCode =
        textField("OsigInstCodeEdit", "OSIG_INST_CODE", QStringLiteral("Социално осигурителна институция КОД"), true);
    auto* instName =
        textField("OsigInstNameEdit", "OSIG_INST_NAME", QStringLiteral("Социално осигурителна институция ИМЕ"), true);
    auto* docKind =
        textField("UdostDocumentEdit", "UDOST_DOCUMENT", QStringLiteral("Удостоверителен документ (вид)"), true);
    fitChars(docKind, 6);
    auto* docNum =
        textField("NomUdostDocEdit", "NOM_UDOST_DOC", QStringLiteral("Номер на удостоверителен документ"), true);
    auto* docIssued = dateField("UdostDateIzdEdit", "UDOST_DATEIZD");
    docIssued->setProperty(kCaptionProp, QStringLiteral("дата на издаване"));
    auto* docFrom = dateField("UdostValidFromEdit", "UDOST_VALIDFROM");
    docFrom->setProperty(kCaptionProp, QStringLiteral("валиден от дата"));
    auto* docTo = dateField("UdostValidToEdit", "UDOST_VALIDTO");
    docTo->setProperty(kCaptionProp, QStringLiteral("валиден до дата"));

    auto* gf = new QGridLayout(foreign);
    gf->setVerticalSpacing(3);
    int r = 0;
    gf->addWidget(label(QStringLiteral("Осигурителен номер.\nИздаден от НАП (БГ)")), r, 0);
    gf->addWidget(socialEdit_, r++, 1);
    gf->addWidget(label(QStringLiteral("Идентифи-\nкационен номер")), r, 0);
    gf->addWidget(identEdit_, r++, 1);
    gf->addWidget(label(QStringLiteral("код на държава")), r, 0);
    gf->addWidget(countryCombo_, r++, 1, Qt::AlignLeft);
    const std::pair<const char*, QWidget*> rows[] = {
        {"персонален осиг./\nиндентифик. номер", persId},
        {"номер на европейска\nздравна книжка", europBook},
        {"номер на европейска\nздравна карта", europCard},
        {"Социално осигурителна\nинституция КОД", instCode},
        {"Социално осигурителна\nинституция ИМЕ", instName},
        {"Удостоверителен\nдокумент (вид)", docKind},
        {"Номер на удосто-\nверителен документ", docNum},
        {"дата на издаване", docIssued},
        {"валиден от дата", docFrom},
        {"валиден до дата", docTo},
    };
    for (const auto& [caption, field] : rows) {
        gf->addWidget(label(QString::fromUtf8(caption)), r, 0);
        // Short fields keep their own width at the left edge. An empty alignment lets the others
        // fill the whole cell.
        const bool narrow = field == docKind || field == docIssued || field == docFrom || field == docTo;
        gf->addWidget(field, r++, 1, narrow ? Qt::AlignLeft : Qt::Alignment());
    }
    gf->setColumnStretch(1, 1);
    return foreign;
}

// The parent or guardian who chose the doctor.
QGroupBox* TPatientForm::buildParentGroup()
{
    auto* parent =
        ui::groupBox(nullptr, "GroupBoxParent", QStringLiteral("Данни за родител/настойник, направил избора на лекар"));
    auto* parentEgn = textField("ParentEgnEdit", "PARENT_EGN", QStringLiteral("ЕГН на родителя"));
    // Ten digits, with the length given by the mask. fitColumnWidths() leaves fields with a mask
    // alone, so the width of the column does not come into it.
    parentEgn->setInputMask(QStringLiteral("9999999999;_"));
    fitChars(parentEgn, 9);
    parentEgn->setMinimumWidth(parentEgn->fontMetrics().horizontalAdvance(QStringLiteral("00000000000")) + 16);
    auto* parentEnch = flagBox("ParentEgnEnchCheck", "PARENT_EGN_ENCH", QStringLiteral("ЕНЧ"));
    auto* parentName = textField("ParentNameEdit", "PARENT_NAME", QStringLiteral("Име на родителя"), true);
    auto* parentSecond =
        textField("ParentSecondNameEdit", "PARENT_SECOND_NAME", QStringLiteral("Презиме на родителя"), true);
    auto* parentFamily =
        textField("ParentFamilyNameEdit", "PARENT_FAMILY_NAME", QStringLiteral("Фамилия на родителя"), true);
    for (QWidget* w : {static_cast<QWidget*>(parentName), static_cast<QWidget*>(parentSecond),
                       static_cast<QWidget*>(parentFamily)})
        keyboard(w, "Bg");
    auto* parentSex = textField("ParentSexEdit", "PARENT_SEX", QStringLiteral("пол на родителя"), true);
    QToolButton *pMale = nullptr, *pFemale = nullptr;
    // Has to follow textField(), whose handler it replaces and whose column name it reads.
    sexField(parentSex, "ParentSexMaleButton", "ParentSexFemaleButton", &pMale, &pFemale);
    auto* parentBorn = dateField("ParentBornDateEdit", "PARENT_BORNDATE");
    parentBorn->setProperty(kCaptionProp, QStringLiteral("Дата на раждане на родителя"));
    auto* parentCountry =
        choiceField("ParentCountryCombo", "PARENT_COUNTRY", kCountries, QStringLiteral("Държава на родителя"), true);
    fitChars(parentCountry, 4);
    auto* forForeigners = ui::groupBox(nullptr, "GroupBoxParentForeigner", QStringLiteral("За чужденци"));
    auto* parentSoc =
        textField("ParentSocInsuranceEdit", "PARENT_SOC_INSURANCE", QStringLiteral("Осигурителен номер на родителя"));
    auto* parentInstCode =
        textField("ParentCodeInsuranceEdit", "PARENT_CODE_INSURANCE", QStringLiteral("Код на осиг. институция"));
    auto* parentInstName =
        textField("ParentNameInsuranceEdit", "PARENT_NAME_INSURANCE", QStringLiteral("Име на осиг. институция"));
    auto* gpf = new QGridLayout(forForeigners);
    gpf->setVerticalSpacing(3);
    gpf->addWidget(label(QStringLiteral("Осигурителен номер")), 0, 0);
    gpf->addWidget(parentSoc, 0, 1);
    gpf->addWidget(label(QStringLiteral("Код на осиг. институция")), 1, 0);
    gpf->addWidget(parentInstCode, 1, 1);
    gpf->addWidget(label(QStringLiteral("Име на осиг. институция")), 2, 0);
    gpf->addWidget(parentInstName, 2, 1);
    gpf->setColumnStretch(1, 1);

    auto* gpa = new QGridLayout(parent);
    gpa->setVerticalSpacing(3);
    int r = 0;
    gpa->addWidget(label(QStringLiteral("ЕГН")), r, 0);
    {
        auto* row = new QHBoxLayout;
        row->addWidget(parentEgn);
        row->addWidget(parentEnch);
        row->addStretch(1);
        gpa->addLayout(row, r++, 1);
    }
    gpa->addWidget(label(QStringLiteral("Име")), r, 0);
    gpa->addWidget(parentName, r++, 1);
    gpa->addWidget(label(QStringLiteral("Презиме")), r, 0);
    gpa->addWidget(parentSecond, r++, 1);
    gpa->addWidget(label(QStringLiteral("Фамилия")), r, 0);
    gpa->addWidget(parentFamily, r++, 1);
    gpa->addWidget(label(QStringLiteral("пол ")), r, 0);
    {
        auto* row = new QHBoxLayout;
        row->addWidget(parentSex);
        row->addWidget(pMale);
        row->addWidget(pFemale);
        row->addStretch(1);
        gpa->addLayout(row, r++, 1);
    }
    gpa->addWidget(label(QStringLiteral("Дата на раждане")), r, 0);
    gpa->addWidget(parentBorn, r++, 1, Qt::AlignLeft);
    gpa->addWidget(label(QStringLiteral("Държава")), r, 0);
    gpa->addWidget(parentCountry, r++, 1, Qt::AlignLeft);
    gpa->addWidget(forForeigners, r++, 0, 1, 2);
    gpa->setColumnStretch(1, 1);
    return parent;
}

QWidget* TPatientForm::buildRegistersTab()
{
    auto* content = new QWidget;
    // Turns a table of fixed texts into the list a choice box takes. The parameter is generic so
    // that the three tables of reasons can share it.
    auto reasons = [](const auto& list) {
        QStringList out;
        for (QStringView s : list) out << s.toString();
        return out;
    };

    auto* mother = ui::groupBox(nullptr, "GroupBoxMaternal", QStringLiteral("Майчино здравеопазване"));
    auto* womReg = dateField("WomRegDateEdit", "WOMREG_DATE");
    womReg->setProperty(kCaptionProp, QStringLiteral("Дата на вкл в рег. майчино"));
    auto* womUnreg = dateField("WomUnregDateEdit", "WOM_UNREG_DATE");
    womUnreg->setProperty(kCaptionProp, QStringLiteral("Дата на отписване"));
    // The last argument is false, so the reasons go into the row in the letter case of the list
    // and not in capitals. A reason that is not in the list can still be typed.
    auto* womReason = choiceField("WomUnregReasonCombo", "WOM_UNREG_REASON", reasons(patients::WomUnregReasons),
                                  QStringLiteral("Причина за отписване от рег. Майчино здравеопазв."), false);
    WomRegMkbCombo = new QComboBox;
    WomRegMkbCombo->setObjectName(QStringLiteral("WomRegMkbCombo"));
    // This list is bound directly and is not editable, so loadFields() selects its item through
    // selectCode(). A stored code missing from the list shows as nothing chosen, but the row keeps
    // it until a choice or a right click replaces it.
    WomRegMkbCombo->setProperty(kColumn, QStringLiteral("WOMREG_MKB"));
    fitChars(WomRegMkbCombo, 7);
    connect(WomRegMkbCombo, &QComboBox::activated, this,
            [this](int i) { write(QStringLiteral("WOMREG_MKB"), WomRegMkbCombo->itemData(i).toString()); });
    // A right click takes the code away.
    WomRegMkbCombo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(WomRegMkbCombo, &QWidget::customContextMenuRequested, this, [this] {
        // Taking the selection away fires no activated, so the null has to be written separately.
        WomRegMkbCombo->setCurrentIndex(-1);
        write(QStringLiteral("WOMREG_MKB"), QVariant());
    });
    auto* gestac = textField("WomRegGestacEdit", "WOMREG_GESTAC", QStringLiteral("гестац.седмица"));
    fitChars(gestac, 4);
    auto* gm = new QGridLayout(mother);
    int r = 0;
    gm->addWidget(label(QStringLiteral("Дата на вкл в рег. майчино")), r, 0);
    gm->addWidget(womReg, r++, 1, Qt::AlignLeft);
    gm->addWidget(label(QStringLiteral("MKB")), r, 0);
    {
        auto* row = new QHBoxLayout;
        row->addWidget(WomRegMkbCombo);
        row->addSpacing(12);
        row->addWidget(label(QStringLiteral("гестац.седмица")));
        row->addWidget(gestac);
        row->addStretch(1);
        gm->addLayout(row, r++, 1);
    }
    gm->addWidget(label(QStringLiteral("Дата на отписване")), r, 0);
    gm->addWidget(womUnreg, r++, 1, Qt::AlignLeft);
    gm->addWidget(label(QStringLiteral("Причина за отписване от рег.\nМайчино здравеопазв.")), r, 0);
    gm->addWidget(womReason, r++, 1);
    gm->setColumnStretch(1, 1);

    auto* child = ui::groupBox(nullptr, "GroupBoxChild", QStringLiteral("Детско здравеопазване"));
    // Plain texts, read as dates by the save; a text that is no date stops the save with its message.
    ChRegDateEdit = new QLineEdit;
    ChRegDateEdit->setObjectName(QStringLiteral("ChRegDateEdit"));
    ChRegDateEdit->setPlaceholderText(QStringLiteral("дд.мм.гггг"));
    fitChars(ChRegDateEdit, 8);
    ChUnregDateEdit = new QLineEdit;
    ChUnregDateEdit->setObjectName(QStringLiteral("ChUnregDateEdit"));
    ChUnregDateEdit->setPlaceholderText(QStringLiteral("дд.мм.гггг"));
    fitChars(ChUnregDateEdit, 8);
    for (auto [e, caption] : {std::pair{ChRegDateEdit, "Дата на вкл в рег. детско."}, std::pair{ChUnregDateEdit, "Дата на отписване"}}) {
        // A date kind without a column name: the loading and width loops pass these two edits by,
        // while dateFieldsReadable() still checks them. loadFields() sets them by name and save()
        // passes their texts on.
        e->setProperty(kKind, DateKind);
        e->setProperty(kCaptionProp, QString::fromUtf8(caption));
        limitLength(e, 10, QString::fromUtf8(caption));  // a date's width
    }
    auto* chReason = choiceField("ChUnregReasonCombo", "CH_UNREG_REASON", reasons(patients::ChUnregReasons),
                                 QStringLiteral("Причина за отписване от рег. Детско здравеопазв."), false);
    auto* gch = new QGridLayout(child);
    r = 0;
    gch->addWidget(label(QStringLiteral("Дата на вкл в рег. детско.")), r, 0);
    gch->addWidget(ChRegDateEdit, r++, 1, Qt::AlignLeft);
    gch->addWidget(label(QStringLiteral("Дата на отписване")), r, 0);
    gch->addWidget(ChUnregDateEdit, r++, 1, Qt::AlignLeft);
    gch->addWidget(label(QStringLiteral("Причина за отписване от рег.\nДетско здравеопазв.")), r, 0);
    gch->addWidget(chReason, r++, 1);
    gch->setColumnStretch(1, 1);

    auto* prof = ui::groupBox(nullptr, "GroupBoxProphylaxis", QStringLiteral("Профилактични прегледи на ЗЗОЛ над 18 г."));
    auto* profReg = dateField("ProfilakRegDateEdit", "PROFILAK_REG_DATE");
    profReg->setProperty(kCaptionProp, QStringLiteral("Дата на вкл в регистъра"));
    auto* profUnreg = dateField("ProfilakUnregDateEdit", "PROFILAK_UNREG_DATE");
    profUnreg->setProperty(kCaptionProp, QStringLiteral("Дата на отписване"));
    auto* profReason =
        choiceField("ProfilakUnregReasonCombo", "PROFILAK_UNREG_REASON", reasons(patients::ProfilakUnregReasons),
                    QStringLiteral("Причина за отписване от регистъра"), false);
    auto* gpr = new QGridLayout(prof);
    r = 0;
    gpr->addWidget(label(QStringLiteral("Дата на вкл в регистъра")), r, 0);
    gpr->addWidget(profReg, r++, 1, Qt::AlignLeft);
    gpr->addWidget(label(QStringLiteral("Дата на отписване")), r, 0);
    gpr->addWidget(profUnreg, r++, 1, Qt::AlignLeft);
    gpr->addWidget(label(QStringLiteral("Причина за отписване\nот регистъра")), r, 0);
    gpr->addWidget(profReason, r++, 1);
    gpr->setColumnStretch(1, 1);

    auto* left = new QVBoxLayout;
    left->addWidget(mother);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(child);
    right->addWidget(prof);
    right->addStretch(1);
    auto* columns = new QHBoxLayout(content);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    return content;
}

QWidget* TPatientForm::buildImmunisationTab(ImmunisationMark mark)
{
    // The number of the mark is the second index into immunisation_, where loadImmunisationSlot()
    // expects the indices 0 to 2. The method runs once for each mark and fills one column of that
    // table.
    const int m = int(mark);
    auto* content = ui::groupBox(nullptr,
                                 mark == ImmunisationMark::Given                       ? "GroupBoxImmunisations"
                                 : mark == ImmunisationMark::TemporaryContraindication ? "GroupBoxTemporary"
                                                                                       : "GroupBoxPermanent",
                                 mark == ImmunisationMark::Given ? QStringLiteral("Имунизационен календар")
                                 : mark == ImmunisationMark::TemporaryContraindication
                                     ? QStringLiteral("Временни противопоказания")
                                     : QStringLiteral("Трайни противопоказания"));
    auto* grid = new QGridLayout(content);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    // Slots run down in blocks of eleven, and a block takes three grid columns: age, check box and
    // a gap. Slot 13 gives block 13 / 11 = 1 and row 13 % 11 = 2, so its age stands in column 3
    // and its box in column 4.
    constexpr int kRows = 11;
    for (int i = 0; i < int(ImmunisationSlots.size()); ++i) {
        const auto& slot = ImmunisationSlots[size_t(i)];
        const QString column = patients::immunisationColumn(slot, mark);
        auto* box = new QCheckBox(slot.vaccination.toString());
        // The column name doubles as the object name. It is made from slot and mark, which tells
        // the three boxes of one vaccination apart.
        box->setObjectName(column);
        box->setProperty(kColumn, column);
        immunisation_[size_t(i)][size_t(m)] = box;
        connect(box, &QCheckBox::clicked, this, [this, i, mark](bool on) {
            if (loading_) return;
            // The card decides what a click means for the slot. Its three boxes, which stand on
            // three different tabs, are then read back from the card, so the tabs cannot show
            // something other than what it holds.
            card().markImmunisation(ImmunisationSlots[size_t(i)], mark, on);
            loadImmunisationSlot(i);
        });
        auto* age = label(slot.age.toString());
        age->setStyleSheet(QStringLiteral("color: palette(dark);"));
        const int col = (i / kRows) * 3;
        grid->addWidget(age, i % kRows, col, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(box, i % kRows, col + 1);
    }
    // Columns 2 and 5 are the gaps between the blocks. Column 8, after the third block, takes the
    // spare width, so the blocks stay together on the left.
    grid->setColumnMinimumWidth(2, 24);
    grid->setColumnMinimumWidth(5, 24);
    grid->setColumnStretch(8, 1);
    return content;
}

// ---------------------------------------------------------------------------------------------------------
// Showing the row

void TPatientForm::fitColumnWidths()
{
    // Stays empty without a connection. The lookups below then give 0, which changes no limit, and
    // the notes keep the width they had.
    QHash<QString, int> widths;
    try {
        if (dm().SanvoroDB.isConnected()) widths = db::textWidths(dm().SanvoroDB, QStringLiteral("PATIENT"));
    } catch (const db::DbError&) {
        return;  // the widths stay as they were; the save meets the database's own word
    }
    const auto fit = [&](QLineEdit* e, const QString& column, const QString& caption) {
        // The widths are looked up by the column name in capitals. An unknown column gives 0 and
        // is left alone, as is a field whose mask already fixes its length.
        const int width = widths.value(column.toUpper());
        if (width > 0 && e->inputMask().isEmpty()) limitLength(e, width, caption);
    };
    for (QLineEdit* e : findChildren<QLineEdit*>()) {
        const QString col = e->property(kColumn).toString();
        // Number and sex fields carry a column too, but keep the shorter limits set when they were
        // made. The inner edits of combo boxes also turn up in this search; they carry no column
        // name, so they are skipped here and reached through their box in the next loop.
        if (!col.isEmpty() && e->property(kKind).toInt() == TextKind) fit(e, col, e->property(kCaptionProp).toString());
    }
    for (QComboBox* c : findChildren<QComboBox*>()) {
        const QString col = c->property(kColumn).toString();
        if (!col.isEmpty() && c->isEditable()) fit(c->lineEdit(), col, c->property(kCaptionProp).toString());
    }
    // The child-register dates are texts of a date's width.
    for (QLineEdit* e : {ChRegDateEdit, ChUnregDateEdit}) limitLength(e, 10, e->property(kCaptionProp).toString());
    commonDataWidth_ = widths.value(QStringLiteral("COMMONDATA"), commonDataWidth_);
    limitLength(commonData_, commonDataWidth_);
}

void TPatientForm::fillLookups()
{
    // Runs at each opening, so the lists follow the database as it is now. It has to come before
    // loadFields(), because selecting a code needs the items to be there. Without a connection the
    // lists stay as they were.
    PatientCard& c = card();
    if (!dm().SanvoroDB.isConnected()) return;
    fillCombo(RzokCombo, c.funds());
    fillCombo(RegionCombo, c.healthRegions());
    fillCombo(WomRegMkbCombo, c.diagnosisCodes());
    fillCombo(SettlementCombo, PatientCard::settlements());
}

void TPatientForm::loadImmunisationSlot(int slot)
{
    // Puts back the former value instead of false, so a call made while other loading is going on
    // does not end that loading early.
    const bool was = loading_;
    loading_ = true;
    for (int m = 0; m < 3; ++m) {
        QCheckBox* box = immunisation_[size_t(slot)][size_t(m)];
        box->setChecked(card().value(box->property(kColumn).toString()).toInt() == patients::FlagYes);
    }
    loading_ = was;
}

// Shows the card's row in the whole form: first the fields bound by column name, then the lists,
// radio buttons, notes and dates that need their own treatment. Everything is read from the card,
// so edits kept only in the pickers or the child-register fields are replaced. It ends with
// loading_ set to false, so it must not be called from code that still needs the flag.
void TPatientForm::loadFields()
{
    PatientCard& c = card();
    loading_ = true;
    for (QLineEdit* e : findChildren<QLineEdit*>()) {
        const QString col = e->property(kColumn).toString();
        if (col.isEmpty()) continue;
        const QVariant v = c.value(col);
        switch (e->property(kKind).toInt()) {
        // An empty text leaves a masked field showing its bare dots, the state that the date check
        // counts as empty.
        case DateKind: e->setText(v.isNull() ? QString() : text::shortDate(v.toDate())); break;
        default: e->setText(v.isNull() ? QString() : v.toString().trimmed()); break;
        }
    }
    // The boxes of the three immunisation tabs carry column names as well, so this loop also fills
    // those.
    for (QCheckBox* b : findChildren<QCheckBox*>()) {
        const QString col = b->property(kColumn).toString();
        if (!col.isEmpty()) b->setChecked(c.value(col).toInt() == patients::FlagYes);
    }
    for (QComboBox* b : findChildren<QComboBox*>()) {
        const QString col = b->property(kColumn).toString();
        if (col.isEmpty()) continue;
        const QVariant v = c.value(col);
        if (b->isEditable()) {
            // Clearing the index also clears the text, so it has to come before the text is set.
            // It also keeps the item picked for the previous patient from staying selected behind
            // a new text.
            b->setCurrentIndex(-1);
            b->setEditText(v.isNull() ? QString() : v.toString());
        } else {
            selectCode(b, v);
        }
    }
    selectCode(RzokCombo, c.value(QStringLiteral("LOC_RZOK")));
    selectCode(SettlementCombo, c.value(QStringLiteral("TOWN_CODE")));
    RegionCombo->setCurrentIndex(-1);  // the region box starts empty; the code beside it shows the row's region

    const QVariant choice = c.value(QStringLiteral("CHOISE_TYPE"));
    // An exclusive group does not let its checked button be unchecked, so a row without a value
    // would keep showing the previous patient's choice. Exclusivity is lifted while the buttons
    // are set and then restored.
    choiceGroup_->setExclusive(false);
    for (QAbstractButton* b : choiceGroup_->buttons()) b->setChecked(!choice.isNull() && choiceGroup_->id(b) == choice.toInt());
    choiceGroup_->setExclusive(true);
    const QString type = c.value(QStringLiteral("REGISTRATION_TYPE")).toString().trimmed();
    registrationTypeGroup_->setExclusive(false);
    for (QAbstractButton* b : registrationTypeGroup_->buttons())
        b->setChecked(patients::RegistrationTypeCodes[size_t(registrationTypeGroup_->id(b))].code == type);
    registrationTypeGroup_->setExclusive(true);

    commonData_->setPlainText(c.value(QStringLiteral("COMMONDATA")).toString());
    showCodeCaptions();

    // The pickers show the row's dates, today where it has none; the child-register edits show theirs as text.
    const QDate today = QDate::currentDate();
    const QVariant reg = c.value(QStringLiteral("REG_DATE"));
    const QVariant born = c.value(QStringLiteral("BORN_DATE"));
    RegDatePicker->setDate(reg.isNull() ? today : reg.toDate());
    BornDatePicker->setDate(born.isNull() ? today : born.toDate());
    // With a null in the row the picker shows today, and the flag stays false so that save() can
    // tell this filler from a real date. A date from the row counts as chosen, but not as taken
    // from the number.
    bornDateChosen_ = !born.isNull();
    bornDateFromNumber_ = false;
    regDateChosen_ = !reg.isNull();
    const QVariant chReg = c.value(QStringLiteral("CH_REG_DATE"));
    const QVariant chUnreg = c.value(QStringLiteral("CH_UNREG_DATE"));
    ChRegDateEdit->setText(chReg.isNull() ? QString() : text::shortDate(chReg.toDate()));
    ChUnregDateEdit->setText(chUnreg.isNull() ? QString() : text::shortDate(chUnreg.toDate()));
    loading_ = false;
    // Called outright, because setting a number equal to the one already shown fires no
    // textChanged, while the field may meanwhile have been shown or hidden by an opener.
    showBornDateHint();
}

void TPatientForm::showBornDateHint()
{
    // Said while the number is typed, so that a slip is mended before "Запис" rather than stored. A hidden number
    // (a foreigner's substitute) is none the doctor can see or mend.
    const auto* foreigner = findChild<QCheckBox*>(QStringLiteral("EgnEnchCheck"));
    // isHidden() and not isVisible(): loadFields() runs before the window is shown, and until then
    // isVisible() is false for every field in it. isHidden() tells whether the field itself was
    // hidden.
    const QString problem = (foreigner && foreigner->isChecked()) || DBEdit1->isHidden()
                                ? QString()
                                : patients::egnBirthDateProblem(DBEdit1->text(), QDate::currentDate());
    bornDateHint_->setText(problem.isEmpty() ? QString()
                                             : problem + QStringLiteral(" Поправете ЕГН или изберете датата на раждане."));
    bornDateHint_->setVisible(!problem.isEmpty());
}

bool TPatientForm::holdsSubstituteNumber()
{
    // Asks the card and not the fields, so an opener can call it as soon as its card is started
    // and before anything is loaded. A null number is treated as an empty text.
    return patients::isSubstituteNumber(card().value(QStringLiteral("EGN")).toString().trimmed(),
                                        card().value(QStringLiteral("EGN_ENCH")).toInt() == patients::FlagYes);
}

void TPatientForm::takeFromTypedNumber()
{
    // Runs at each key in the number. The sex goes into the row at once; the birth date goes only
    // into the picker and its two flags, and reaches the card with the save. Foreigners and
    // substitute numbers are left out at the start, so nothing is read from their digits.
    const QString egn = DBEdit1->text();
    const auto* foreigner = findChild<QCheckBox*>(QStringLiteral("EgnEnchCheck"));
    if ((foreigner && foreigner->isChecked()) || patients::isSubstituteNumber(egn)) return;
    const patients::EgnFacts facts = patients::analyseEgn(egn);
    if (facts.wellFormed && !facts.sex.isEmpty()) {
        // Setting the field fires no textEdited, hence the write beside it. Both stand before
        // loading_ is raised, because write() does nothing while it is set.
        if (auto* sex = findChild<QLineEdit*>(QStringLiteral("SexEdit"))) sex->setText(facts.sex);
        write(QStringLiteral("SEX"), facts.sex);
    }
    // Only a date that can be real: a slip in the number leaves the picker as it was, and its hint says why.
    const bool was = loading_;
    loading_ = true;
    if (facts.birthDate.isValid() && facts.birthDate <= QDate::currentDate()) {
        BornDatePicker->setDate(facts.birthDate);
        // Both flags together mean a date that follows the number. If the number held 05.03.1980
        // and the next key leaves it without a valid date, the branch below returns the picker to
        // today and clears both. A date picked by hand has the second flag off and stays.
        bornDateChosen_ = bornDateFromNumber_ = true;
    } else if (bornDateFromNumber_) {
        // The date came from the number as it was: a number that holds none leaves none chosen.
        BornDatePicker->setDate(QDate::currentDate());
        bornDateChosen_ = bornDateFromNumber_ = false;
    }
    loading_ = was;
}

bool TPatientForm::takeTypedCode(QLineEdit* code)
{
    // Checks a code typed beside its list and stores it. True means the caller may go on, whether
    // the code was stored, emptied or unchanged; false means the code was refused and the message
    // has been shown, and save() then stops. It suits only the region and fund edits, since any
    // edit other than the region's is looked up in RzokCombo.
    const QString column = code->property(kColumn).toString();
    QComboBox* list = code == regionCodeEdit_ ? RegionCombo : RzokCombo;
    const QVariant held = card().value(column);
    const QString heldCode = held.isNull() ? QString() : held.toString().trimmed();
    QString typed = code->text().trimmed();
    // Leaving the field without a change ends here, so a stored code that is missing from today's
    // list is not refused just because the cursor passed through the field.
    if (typed == heldCode || loading_) return true;
    if (typed.isEmpty()) {
        write(column, QVariant());
        list->setCurrentIndex(-1);
        return true;
    }
    if (typed.size() == 1) typed.prepend(QLatin1Char('0'));  // "7" is region 07
    const int found = list->findData(typed);
    if (found < 0) {
        // The typed text is kept for the message before the field goes back to the stored code.
        // The field is put back before the message opens: the message takes the focus, which can
        // end the editing a second time, and by then field and row agree and that call returns at
        // once.
        const QString asTyped = code->text().trimmed();
        code->setText(heldCode);
        ui::showMessage(PatientCard::kCaption,
                        QStringLiteral("Няма %1 с код „%2“! Изберете от списъка или въведете код от него.")
                            .arg(code == regionCodeEdit_ ? QStringLiteral("здравен район") : QStringLiteral("РЗОК"),
                                 asTyped));
        code->setFocus();
        return false;
    }
    // The field gets the completed code as well, so that it equals the row and the next call finds
    // nothing to do.
    code->setText(typed);
    if (list != RegionCombo) list->setCurrentIndex(found);  // the region box shows only a choice made there
    write(column, typed);
    return true;
}

void TPatientForm::showCodeCaptions()
{
    // Beside each code edit: the meaning of the code, or the list of codes while there is none.
    auto show = [this](QLabel* l, const auto& codes, const char* column) {
        // Reads the card, so the value has to be written or loaded before this is called. Null
        // counts as 0. When no caption is found for the number the label lists the codes instead,
        // greyed out to set that apart from a real caption.
        const QString caption = captionOf(codes, card().value(QLatin1String(column)).toInt());
        l->setText(caption.isEmpty() ? codesLegend(codes) : caption);
        l->setEnabled(!caption.isEmpty());
    };
    show(marriedCaption_, patients::MarriedStatusCodes, "MARRIED_STATUS");
    show(nationalityCaption_, patients::NationalityCodes, "NATIONALITY");
}

// The common last step of the openers; the card has to be started before it. The lists are filled
// and the limits set before the row is loaded, so that codes find their items and texts meet the
// limits of the current database.
void TPatientForm::showCard(const QString& caption)
{
    setWindowTitle(caption);
    setEnabled(true);
    saved_ = false;
    CardUnsaved = true;
    PageControl1->setCurrentIndex(0);
    registrationScroll_->verticalScrollBar()->setValue(0);
    fillLookups();
    fitColumnWidths();
    loadFields();
    // Taken after loading, as the starting point for typedSinceShown(). It holds what the widgets
    // show and not what the row holds, so a picker showing today in place of a null does not count
    // as a change.
    datesShown_ = shownDates();
    // Read before show(), which would make it true. A window already open stays where the user
    // moved it; only a newly shown one is centred.
    const bool wasVisible = isVisible();
    show();
    raise();
    activateWindow();
    if (!wasVisible) centreOnMainWindow(this);
}

// ---------------------------------------------------------------------------------------------------------
// Openers

void TPatientForm::openNewPatient()
{
    card().startNew();
    // The same window serves all openers, so the state left by the last one has to be undone: the
    // number may still be read-only or hidden. This is done before showCard(), because the birth
    // date hint asks whether the number is hidden.
    DBEdit1->setReadOnly(false);
    DBEdit1->setVisible(true);
    DBCheckBox1->setVisible(true);
    showCard(QString::fromUtf8(kNewPatientCaption));
}

bool TPatientForm::openPatient(int patientId)
{
    // When the patient is not found the method returns before showCard(), so the form is neither
    // reloaded nor brought forward, and the caller learns it from the false.
    if (!card().startEdit(patientId)) {
        ui::showMessage(PatientCard::kCaption, QStringLiteral("Пациентът не е намерен в регистъра!"));
        return false;
    }
    DBEdit1->setReadOnly(false);
    // A foreigner's substitute number is hidden. The question goes to the card that was started
    // just above, so the order of the two matters.
    DBEdit1->setVisible(!holdsSubstituteNumber());
    DBCheckBox1->setVisible(true);
    showCard(QStringLiteral("Пациент - редактиране"));
    return true;
}

void TPatientForm::openFromExamination(const QVariantMap& values, const QString& caption)
{
    // The card begins with the values brought from the examination. The number can be edited, but
    // the box for the registration status is not offered here.
    card().startInserted(values);
    DBCheckBox1->setVisible(false);
    DBEdit1->setReadOnly(false);
    DBEdit1->setVisible(true);
    showCard(caption);
}

void TPatientForm::openForEgn(const QString& egn, bool egnShown)
{
    // The number was settled by the caller, so it is read-only here. save() opens it for editing
    // when the card's answer asks for that.
    card().startForEgn(egn);
    DBCheckBox1->setVisible(true);
    DBEdit1->setReadOnly(true);
    DBEdit1->setVisible(egnShown && !holdsSubstituteNumber());
    showCard(QStringLiteral("Пациент"));
}

void TPatientForm::openForeigner(const QString& substituteEgn)
{
    // Starts the card by number like openForEgn(), but the number is hidden whatever the card
    // finds. save() then reports it to the card as not visible.
    card().startForEgn(substituteEgn);
    DBCheckBox1->setVisible(true);
    DBEdit1->setVisible(false);
    showCard(QStringLiteral("Пациент"));
}

// ---------------------------------------------------------------------------------------------------------
// Buttons

bool TPatientForm::dateFieldsReadable()
{
    // A half-typed date is not stored silently: the doctor completes or empties it first.
    for (QLineEdit* e : findChildren<QLineEdit*>()) {
        // Covers both kinds of date field: the masked ones bound to a column and the two plain
        // child-register edits. The loop stops at the first unreadable one, so one message appears
        // at a time.
        if (e->property(kKind).toInt() != DateKind) continue;
        // A masked field keeps its dots when empty; a plain one is empty when it holds nothing but blanks.
        if (e->inputMask().isEmpty() ? e->text().trimmed().isEmpty() : !hasDigit(e->text())) continue;
        if (text::parseShortDate(e->text()).isValid()) continue;
        ui::showMessage(PatientCard::kCaption,
                        QStringLiteral("Некоректна дата в поле „%1“!").arg(e->property(kCaptionProp).toString()));
        // Climbs from the field through its parents until one of them is a page of the tab widget;
        // indexOf() gives -1 for the others. The page is brought forward before the focus is set,
        // so that the cursor lands in a field the user can see.
        for (QWidget* w = e; w; w = w->parentWidget()) {
            const int tab = PageControl1->indexOf(w);
            if (tab >= 0) {
                PageControl1->setCurrentIndex(tab);
                break;
            }
        }
        e->setFocus();
        return false;
    }
    return true;
}

// Checks the fields that the row may not reflect yet, hands the card what only the widgets hold,
// then applies its answer to the form. Unless the result is Saved the window stays open with what
// was typed.
void TPatientForm::save()
{
    CardUnsaved = false;
    if (!dateFieldsReadable()) return;
    // A code still being typed beside its list (Ctrl+S leaves the field where it is).
    for (QLineEdit* code : {regionCodeEdit_, rzokCodeEdit_})
        if (!takeTypedCode(code)) return;
    // The bound fields are already in the card, so this carries only the rest: both pickers with
    // their flags, the child-register dates as plain text, and whether the number can be seen.
    PatientCard::SaveInput in;
    in.regDate = RegDatePicker->date();
    in.bornDate = BornDatePicker->date();
    in.bornDateChosen = bornDateChosen_;
    in.regDateChosen = regDateChosen_;
    in.chRegText = ChRegDateEdit->text();
    in.chUnregText = ChUnregDateEdit->text();
    // isVisible() would be false when the save comes from another tab, since the page with the
    // number is then not shown. isHidden() answers only whether an opener hid the field itself.
    in.egnVisible = !DBEdit1->isHidden();
    const PatientCard::SaveOutcome out = card().save(in);
    // These three changes are made whatever the result, so that after a refused save the form
    // already shows what the card asks for, such as a number opened for correction. setText() and
    // clear() fire no textEdited and write nothing to the row.
    if (out.egnEditable) DBEdit1->setReadOnly(false);
    if (out.egnEmptied) DBEdit1->clear();
    if (!out.sexFromEgn.isEmpty())
        if (auto* sex = findChild<QLineEdit*>(QStringLiteral("SexEdit"))) sex->setText(out.sexFromEgn);
    if (out.result == PatientCard::SaveResult::Saved) {
        // Set before close(), because closeEvent() runs inside that call and would otherwise ask
        // about unsaved data and discard the card's changes.
        saved_ = true;
        // A replaced number is announced before patientStored, so a listener that holds the old
        // number can change it before it refreshes.
        if (out.substituteReplaced)
            emit substituteNumberReplaced(out.substituteReplaced->first, out.substituteReplaced->second);
        close();
        emit patientStored();
    }
}

void TPatientForm::removePatient()
{
    if (card().remove() == PatientCard::RemoveResult::Removed) {
        // Same order as after a save: the flag first, so that closing neither asks nor discards,
        // and the signal once the window is closed. Any other result leaves the card open.
        saved_ = true;
        close();
        emit patientStored();
    }
}

void TPatientForm::letter()
{
    // card_ is tested first so that this button does not create a card. Without an open patient
    // row and a positive id there is no one to write to, and the click does nothing.
    if (!card_ || !dm().Patient.isOpen() || card().patientId() <= 0) return;
    // Three ways out: a database error shows its message, an empty result means the patient is no
    // longer there, and a filled one goes on to the preview.
    std::optional<PatientCard::EnvelopeLetter> l;
    try {
        l = card().envelopeLetter(CommonVar.DoctorId);
    } catch (const db::DbError& e) {
        ui::showMessage(PatientCard::kCaption, QStringLiteral("Данните за писмото не могат да бъдат прочетени от базата "
                                                              "данни!\n%1")
                                                   .arg(e.message()));
        return;
    }
    if (!l) {
        ui::showMessage(PatientCard::kCaption, QStringLiteral("Пациентът не е намерен в базата данни! Вероятно е изтрит "
                                                              "от друго работно място."));
        return;
    }
    // One letter at a time, owned by the card.
    delete findChild<TLetterRep*>(QStringLiteral("Letter"), Qt::FindDirectChildrenOnly);
    auto* rep = new TLetterRep(this);
    // The name is what the search above looks for at the next letter. As a child of the form the
    // report is also destroyed with it if no further letter is made.
    rep->setObjectName(QStringLiteral("Letter"));
    rep->fill(*l);
    rep->preview(this);
}

void TPatientForm::cancel()
{
    CardUnsaved = true;
    // close() runs closeEvent() before it returns, so the flag is needed for just that call. It is
    // cleared afterwards because the same form is opened again, and a flag left set would silence
    // the question for the next patient.
    givenUp_ = true;
    close();
    givenUp_ = false;
}

QStringList TPatientForm::shownDates() const
{
    // The four dates that reach the card only at the save. The card cannot report changes in them,
    // so typedSinceShown() compares these texts instead.
    return {RegDatePicker->date().toString(Qt::ISODate), BornDatePicker->date().toString(Qt::ISODate),
            ChRegDateEdit->text(), ChUnregDateEdit->text()};
}

bool TPatientForm::typedSinceShown() const
{
    // Two sources together: changes the card knows of, and dates that differ from those first
    // shown, the latter only while the card is being edited. Without a card nothing can have been
    // typed.
    return card_ && (card_->hasUnsavedChanges() || (card_->isEditing() && shownDates() != datesShown_));
}

void TPatientForm::showEvent(QShowEvent* e)
{
    CardUnsaved = true;
    QWidget::showEvent(e);
}

void TPatientForm::closeEvent(QCloseEvent* e)
{
    // Closed with what was typed not stored (its frame's button, Alt+F4): asked first, as the sheet asks, and kept
    // unless the doctor gives it up by the button that says so. "Отказ" gives it up as it says.
    if (!saved_ && !givenUp_ && typedSinceShown() &&
        ui::keepOrDiscard(PatientCard::kCaption,
                          QStringLiteral("Данните на пациента не са записани. Желаете ли да ги запишете?"),
                          QStringLiteral("Не, затвори без запис"))) {
        // Ignoring the event keeps the window open with the fields as they were. Nothing is stored
        // here; the doctor still has to press the save button.
        e->ignore();
        return;
    }
    // After a save or a delete the row is already settled; otherwise what was typed is given up.
    if (!saved_ && card_) card_->discard();
    // Cleared for the next opening, since the flag speaks only of the closing now under way. Left
    // set, it would let a later close pass without the question and without discarding.
    saved_ = false;
    QWidget::closeEvent(e);
}

}  // namespace quorvel
