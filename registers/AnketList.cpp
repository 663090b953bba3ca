/*
 * Builds a three-tab window for one patient's questionnaire card, fills it from a stored card or
 * from presets, recomputes derived values while the boxes change and writes the card back.
 * openQuestionnaire finds the documents database, constructs the window and calls open() before
 * showing it. The controls themselves hold the card: boxes and flags map column names to them,
 * showCard fills them, screenValues and cardFromScreen read them. cardId_ chooses between insert
 * (0, not stored yet) and update, and asRead_ keeps the last values read, which an update receives
 * beside the new ones. The register tab works separately on the main database, with entries_
 * running parallel to the grid rows.
 */
#include "registers/AnketList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/report/ReportForm.h"
#include "platform/report/ReportPainter.h"
#include "platform/text/Age.h"
#include "platform/text/Formats.h"
#include "platform/ui/Messages.h"
#include "registers/AnketCard.h"
#include "registers/AnketPrint.h"
#include "registers/AnketRisk.h"
#include "registers/AnketRules.h"
#include "registers/AnketStore.h"
#include "shell/CommonVarHelpers.h"
#include "shell/DataModule2.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"

namespace quorvel {

namespace {

const QString kAttention = QStringLiteral("Внимание!");
// Serves both ways a save can collide: the store reporting a card changed elsewhere, and a
// database lock conflict.
const QString kConflict =
    QStringLiteral("Друг потребител работи със същата карта! Не е възможно да редактирате един и същ документ!");

// One checkbox of the card. The column is its key in flags and on the card, while the object name
// may differ: DIABETPREGNANT is stored under its column name but found as DBCheckBox3. Captions
// are UTF-8 and go through fromUtf8.
struct Flag {
    const char* column;
    const char* caption;
    const char* name;  // the component name where the other windows reach the box
};
const Flag kPersonal[] = {
    {"SMOKER", "пушач", "SMOKER"},
    {"BADLIFE", "заседнал начин на живот", "BADLIFE"},
    {"DIABETPREGNANT", "диабет по време на бременност", "DBCheckBox3"},
    {"PLODOVER4", "раждане на едър плод (над 4 кг)", "DBCheckBox4"},
    {"POLIKISTOZA", "овариална поликистоза", "DBCheckBox5"},
    {"POLIPOZA", "полипоза на дебелото черво", "POLIPOZA"},
    {"KRON", "болест на Крон", "KRON"},
    {"ULZEROZENKOLIT", "улцерозен колит", "ULZEROZENKOLIT"},
    {"COLORECT_CARC", "колоректален карцином /опериран/", "COLORECT_CARC"},
    {"ALCOHOL", "злоупотреба с алкохол", "ALCOHOL"},
    {"DIABET", "наличие на диабет тип 1", "DIABET"},
    {"DIABET_TYPE2", "наличие на диабет тип 2", "DIABET_TYPE2"},
    {"HAVE_HYPERTONY", "налична хипертония", "HAVE_HYPERTONY"},
    {"HYPERTONIA", "лекува хипертония", "HYPERTONIA"},
    {"CENTRAL_FAT", "централно затлъстяване", "CENTRAL_FAT"},
    {"HORMONZAMEST", "продължителна хормонозаместителна терапия", "HORMONZAMEST"},
    {"DISPLAZBREST", "доброкачествена дисплазия на млечната жлеза", "DISPLAZBREST"},
    {"SECRETONBREST", "секреция от гърдата /зеленикава/", "SECRETONBREST"},
    {"BLOOD_SECRETION", "секреция от гърдата /кървава/", "BLOOD_SECRETION"},
};
const Flag kFamily[] = {
    {"NO_FAMANAM", "няма данни", "NO_FAMANAM"},
    {"FAMDIABET", "захарен диабет", "FAMDIABET"},
    {"FAMHERTILLNES", "ранно заболяване на сърдечно-съдовата система", "FAMHERTILLNES"},
    {"FAMCANCERCHERV", "рак на дебелото черво", "FAMCANCERCHERV"},
    {"FAMCANCERPROSTAT", "рак на простатата", "FAMCANCERPROSTAT"},
    {"FAMCANCERBREST", "рак на млечната жлеза", "FAMCANCERBREST"},
    {"FAMCANCERMATOCH", "рак на маточната шийка", "FAMCANCERMATOCH"},
    {"FAMCANCEROTHER", "рак с друга локализация", "FAMCANCEROTHER"},
};
// Columns kept on the card that have no control: carried through a save and by a copy.
const char* const kHidden[] = {"PRIVATEANAMNEZIS", "FAMILYANAMNEZIS", "NO_PERSANAM"};
// These boxes are made as Lab controls, and every change of their text passes through labChanged.
// They are stored as text, so they appear in kText as well.
const char* const kLab[] = {"HOLESTEROL", "HDL", "TRIGLICERIDI", "BLOODSUGAR"};
// kFloat, kWhole and kText decide how cardFromScreen converts a box. Every box except YEARS_OLD
// and SEX, which come from the patient, stands in exactly one of the three; a new box must be
// added to one of them or its value is not put on the card to be stored.
const char* const kFloat[] = {"TALIA", "PATHEIGHT", "PATWEIGHT"};
// Read with the same number parser as kFloat, then passed through storedWhole before they go on
// the card.
const char* const kWhole[] = {"NUMCIGAR", "BLPRES_DIAST", "KARDNUM", "LDL", "VLDL"};
// Stored as trimmed text without a number check, an empty box as null.
const char* const kText[] = {"BLOODPRESURE", "HOLESTEROL", "HDL", "TRIGLICERIDI", "BLOODSUGAR", "BODYMI"};

// Text of a card value for its box. A missing or null value gives an empty box. A float is written
// with the locale's decimal separator and at most 7 significant digits, so 81.30000305 shows as
// 81.3 (or 81,3) without its binary tail.
QString shown(const QVariant& v, const QLocale& locale, bool isFloat)
{
    if (!v.isValid() || v.isNull()) return {};
    if (isFloat) return locale.toString(v.toDouble(), 'g', 7);
    return v.toString();
}

// Line edit for laboratory values. It only switches the keyboard on focus; the typed text is
// cleaned in labChanged.
class Lab : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* e) override
    {
        // The numbers are typed with the Latin layout's separator keys.
        SwitchKeyboard(QStringLiteral("En"));
        QLineEdit::focusInEvent(e);
    }
};

}  // namespace

// The window is built empty here; open() must follow to load the patient and the card. The tabs
// are added in the order the index tests in the currentChanged handler rely on: 0 data, 1 results,
// 2 register.
TAnketList::TAnketList(QWidget* owner, const QuestionnaireRequest& request, db::Database* documents)
    : QWidget(owner, Qt::Window), request_(request), docs_(documents)
{
    setObjectName(QStringLiteral("AnketList1"));
    setWindowTitle(QStringLiteral("Анкетен лист - профилактичен преглед"));
    // The window destroys itself when closed, so a pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* v = new QVBoxLayout(this);
    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(buildDataTab(), QStringLiteral("Анкетни данни"));
    PageControl1->addTab(buildResultsTab(), QStringLiteral("Резултати"));
    PageControl1->addTab(buildRegisterTab(), QStringLiteral("Рискови групи"));
    v->addWidget(PageControl1);
    // Results and register are filled on each switch to their tab, not while typing: the findings
    // are worked out from the boxes as they stand then, and the register is read from the database
    // anew.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int i) {
        if (i == 1) RebuildResults();
        if (i == 2) RefreshRegister();
    });
}

// Creates the controls of the card and registers each under its column name. The signal
// connections come last because they look the boxes up in that map, which has to be complete by
// then.
QWidget* TAnketList::buildDataTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet1"));
    auto* v = new QVBoxLayout(page);
    Label2 = new QLabel;
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont big = Label2->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 2);
    Label2->setFont(big);
    v->addWidget(Label2);

    // Makes a box and enters it in boxes under its column name, which is also its object name. The
    // rest of the class reaches it only through that map.
    auto box = [this](const char* column, bool lab = false, bool readOnly = false) {
        QLineEdit* e = lab ? new Lab : new QLineEdit;
        e->setObjectName(QLatin1String(column));
        e->setReadOnly(readOnly);
        e->setMaximumWidth(110);
        boxes.insert(QLatin1String(column), e);
        return e;
    };
    auto* g = new QGridLayout;
    int row = 0;
    // Each caption and box pair takes two grid columns: pair 2 puts its label in column 4 and its
    // box in column 5. The row++ in the calls stands on the last pair of a row.
    auto pair = [&](int r, int c, const QString& caption, QWidget* w) {
        g->addWidget(new QLabel(caption), r, c * 2);
        g->addWidget(w, r, c * 2 + 1);
    };
    // Age and sex are read-only because they come from the patient's data and the examination
    // date; saving takes them from age_ and sex_, not from these boxes.
    pair(row, 0, QStringLiteral("възраст"), box("YEARS_OLD", false, true));
    pair(row, 1, QStringLiteral("пол"), box("SEX", false, true));
    pair(row++, 2, QStringLiteral("Номер на карта"), box("KARDNUM"));
    pair(row, 0, QStringLiteral("височина"), box("PATHEIGHT"));
    pair(row, 1, QStringLiteral("тегло"), box("PATWEIGHT"));
    pair(row++, 2, QStringLiteral("ИТМ"), box("BODYMI"));
    pair(row, 0, QStringLiteral("талия"), box("TALIA"));
    pair(row, 1, QStringLiteral("сист."), box("BLOODPRESURE"));
    pair(row++, 2, QStringLiteral("диаст."), box("BLPRES_DIAST"));
    pair(row, 0, QStringLiteral("холестерол /общ/"), box("HOLESTEROL", true));
    pair(row, 1, QStringLiteral("HDL"), box("HDL", true));
    pair(row++, 2, QStringLiteral("триглицериди"), box("TRIGLICERIDI", true));
    pair(row, 0, QStringLiteral("LDL"), box("LDL"));
    pair(row, 1, QStringLiteral("VLDL"), box("VLDL"));
    pair(row++, 2, QStringLiteral("кръвна захар"), box("BLOODSUGAR", true));
    pair(row++, 0, QStringLiteral("брой цигари за ден"), box("NUMCIGAR"));
    v->addLayout(g);

    auto flagBox = [this](const QString& title, const Flag* begin, const Flag* end) {
        auto* gb = new QGroupBox(title);
        auto* grid = new QGridLayout(gb);
        int i = 0;
        // Two checkboxes to a row: the sixth flag (i = 5) lands in row 2, column 1.
        for (const Flag* f = begin; f != end; ++f, ++i) {
            auto* c = new QCheckBox(QString::fromUtf8(f->caption));
            c->setObjectName(QLatin1String(f->name));
            flags.insert(QLatin1String(f->column), c);
            grid->addWidget(c, i / 2, i % 2);
        }
        return gb;
    };
    v->addWidget(flagBox(QStringLiteral("Лична анамнеза"), std::begin(kPersonal), std::end(kPersonal)));
    v->addWidget(flagBox(QStringLiteral("Фамилна анамнеза"), std::begin(kFamily), std::end(kFamily)));

    auto* full = new QCheckBox(QStringLiteral("Картата е напълно попълнена"));
    full->setObjectName(QStringLiteral("FULLFILLED"));
    // Not in the flag tables, but once in this map it is shown, read and saved by the same loops
    // as the other flags.
    flags.insert(QStringLiteral("FULLFILLED"), full);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(full);
    buttons->addStretch(1);
    BitBtn4 = new QPushButton(QStringLiteral("Копиране на предходна карта"));
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    BitBtn1 = new QPushButton(QStringLiteral("Запис"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Изход"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    for (QPushButton* b : {BitBtn4, BitBtn1, BitBtn2}) buttons->addWidget(b);
    v->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { CopyPreviousClick(); });

    for (const char* c : kLab) {
        const QString column = QLatin1String(c);
        connect(boxes.value(column), &QLineEdit::textChanged, this, [this, column] { labChanged(column); });
    }
    // VLDL is reckoned from LDL among others, so it follows LDL whether that was typed by hand or
    // set by runLdl.
    connect(boxes.value(QStringLiteral("LDL")), &QLineEdit::textChanged, this, [this] { runVldl(); });
    // BODYMI is watched too: when height and weight give an index, a different value typed over it
    // is replaced at once. With one of them unusable, the typed value stays.
    for (const char* c : {"PATHEIGHT", "PATWEIGHT", "BODYMI"})
        connect(boxes.value(QLatin1String(c)), &QLineEdit::textChanged, this, [this] { runBmi(); });
    connect(boxes.value(QStringLiteral("TALIA")), &QLineEdit::textChanged, this, [this] { runWaist(); });
    return page;
}

// The memo is read-only and is filled by RebuildResults when the tab is opened. Both buttons stand
// on this tab, so the findings have been built before a print can be asked for here.
QWidget* TAnketList::buildResultsTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet2"));
    auto* v = new QVBoxLayout(page);
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    v->addWidget(Memo1, 1);
    auto* h = new QHBoxLayout;
    BitBtn5 = new QPushButton(QStringLiteral("<< Прехвърляне на данните в амбулаторния лист"));
    BitBtn5->setObjectName(QStringLiteral("BitBtn5"));
    BitBtn3 = new QPushButton(QStringLiteral("Печат"));
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    h->addWidget(BitBtn5);
    h->addStretch(1);
    h->addWidget(BitBtn3);
    v->addLayout(h);
    connect(BitBtn5, &QPushButton::clicked, this, [this] { TransferClick(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    return page;
}

// Upper part adds an entry, lower part corrects or removes the one selected in the grid. Both
// combo boxes list groups in numeric order from 1, so a group number is the combo index plus one.
QWidget* TAnketList::buildRegisterTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet3"));
    auto* v = new QVBoxLayout(page);
    auto* in = new QGroupBox(QStringLiteral("Включване на пациент в регистър „РИСКОВИ ГРУПИ“"));
    in->setObjectName(QStringLiteral("GroupBox1"));
    auto* g = new QGridLayout(in);
    Edit1 = new QLineEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit;
    Edit2->setObjectName(QStringLiteral("Edit2"));
    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(riskreg::inclusionNames());
    // No group is preselected; the user has to choose one, and IncludeClick turns -1 into group 0.
    ComboBox1->setCurrentIndex(-1);
    BitBtn6 = new QPushButton(QStringLiteral("Постави >>"));
    BitBtn6->setObjectName(QStringLiteral("BitBtn6"));
    g->addWidget(new QLabel(QStringLiteral("дата на включване")), 0, 0);
    g->addWidget(Edit1, 1, 0);
    g->addWidget(new QLabel(QStringLiteral("номер на амбулаторен лист")), 0, 1);
    g->addWidget(Edit2, 1, 1);
    g->addWidget(ComboBox1, 1, 2);
    g->addWidget(BitBtn6, 1, 3);
    v->addWidget(in);

    auto* list = new QGroupBox(QStringLiteral("Регистър рискови групи"));
    list->setObjectName(QStringLiteral("GroupBox2"));
    auto* lv = new QHBoxLayout(list);
    RiskGrid = new QTableWidget(0, 4);
    RiskGrid->setObjectName(QStringLiteral("DBGrid1"));
    RiskGrid->setHorizontalHeaderLabels({QStringLiteral("Дата на включване"), QStringLiteral("Амбулаторен лист N:"),
                                         QStringLiteral("Дата на изключване"), QStringLiteral("Причина за отписване")});
    RiskGrid->horizontalHeader()->setStretchLastSection(true);
    RiskGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    RiskGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    lv->addWidget(RiskGrid, 1);
    auto* side = new QVBoxLayout;
    auto* groups = new QGroupBox(QStringLiteral("Заболявания"));
    groups->setObjectName(QStringLiteral("GroupBox3"));
    auto* gv = new QVBoxLayout(groups);
    GroupBox3Groups = new QComboBox;
    GroupBox3Groups->setObjectName(QStringLiteral("DBRadioGroup1"));
    GroupBox3Groups->addItems(riskreg::groupNames());
    gv->addWidget(GroupBox3Groups);
    side->addWidget(groups);
    BitBtn7 = new QPushButton(QStringLiteral("Запис на корекции"));
    BitBtn7->setObjectName(QStringLiteral("BitBtn7"));
    BitBtn8 = new QPushButton(QStringLiteral("Премахване на регистрация"));
    BitBtn8->setObjectName(QStringLiteral("BitBtn8"));
    side->addWidget(BitBtn7);
    side->addWidget(BitBtn8);
    side->addStretch(1);
    lv->addLayout(side);
    v->addWidget(list, 1);
    connect(BitBtn6, &QPushButton::clicked, this, [this] { IncludeClick(); });
    connect(BitBtn7, &QPushButton::clicked, this, [this] { CorrectClick(); });
    connect(BitBtn8, &QPushButton::clicked, this, [this] { RemoveClick(); });
    // Shows the group of the selected entry, for example group 3 as index 2. The bounds test is
    // needed because the grid also signals while it is emptied or refilled, when the row can be -1
    // or have no entry behind it.
    connect(RiskGrid, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row >= 0 && size_t(row) < entries_.size()) GroupBox3Groups->setCurrentIndex(entries_[size_t(row)].group - 1);
    });
    return page;
}

// Loads in a fixed order: patient, card or presets, card number, then age and sex over whatever
// the card held. age_ and sex_ have to be set before showCard, since filling the waist box runs a
// rule that reads sex_. Database errors are not caught here and reach the caller.
void TAnketList::open()
{
    Label2->setText(request_.names);
    Edit1->setText(text::shortDate(request_.examDate));
    Edit2->setText(request_.sheetNumber);
    const QVariantMap patient = db::firstRow(*request_.db,
                                             QStringLiteral("SELECT SEX, BORN_DATE FROM PATIENT WHERE PATIENT_ID = ?"),
                                             {request_.patientId});
    const QDate born = patient.value(QStringLiteral("BORN_DATE")).toDate();
    // A missing birth date gives a message. When completedYears yields nothing, age_ just stays
    // empty and the age goes on the card as null.
    if (!born.isValid()) {
        ui::showMessage(kAttention, QStringLiteral("В личните данни на пациента не е попълнена датата на раждане!"));
    } else if (const auto years = text::completedYears(born, request_.examDate)) {
        age_ = QString::number(*years);
    }
    sex_ = patient.value(QStringLiteral("SEX")).toString().trimmed();
    // The two letters look alike but differ: a Latin M is turned into the Cyrillic one, so that
    // the rest of the class meets a single spelling.
    if (sex_ == QLatin1String("M")) sex_ = QStringLiteral("М");
    if (sex_.isEmpty()) ui::showMessage(kAttention, QStringLiteral("В личните данни на пациента не е маркиран полът!"));

    QVariantMap card;
    // A sheet without a card has a null cardId, treated here as 0.
    const int linked = request_.cardId.isNull() ? 0 : request_.cardId.toInt();
    if (linked != 0 && docs_) {
        card = anketstore::read(*docs_, linked);
        // cardId_ is set only if the linked card was really read. If the read comes back empty,
        // cardId_ stays 0 and the window goes on as for a new card, which the next save inserts.
        if (!card.isEmpty()) {
            cardId_ = linked;
            asRead_ = card;
        }
    }
    // The zeros go in first and the presets over them, so a flag found in both ends with the
    // preset's value, and one the presets do not mention starts unticked.
    if (cardId_ == 0) {
        for (const QString& f : anketrules::newCardFlags()) card.insert(f, 0);
        const QVariantMap presets = anketcard::newCardPresets(*request_.db, request_.patientId, Locale);
        for (auto it = presets.begin(); it != presets.end(); ++it) card.insert(it.key(), it.value());
    }
    // A stored card keeps its number. Only a missing or null one is replaced by the patient's next
    // number, or by 1 when there is no documents database.
    if (card.value(QStringLiteral("KARDNUM")).isNull() || !card.value(QStringLiteral("KARDNUM")).isValid())
        card.insert(QStringLiteral("KARDNUM"), docs_ ? anketcard::nextCardNumber(*docs_, request_.patientId) : 1);
    card.insert(QStringLiteral("PATHIENTID"), request_.patientId);
    // Replaces the age and sex stored on the card with those found now, so reopening an old card
    // shows the age on the examination date as worked out from the present birth date.
    card.insert(QStringLiteral("YEARS_OLD"), age_.isEmpty() ? QVariant() : QVariant(age_.toInt()));
    card.insert(QStringLiteral("SEX"), sex_.isEmpty() ? QVariant() : QVariant(sex_));
    showCard(card);
    applySex();
}

// The three pregnancy and ovary flags can be changed only for a female patient. Only the enabled
// state is touched: a tick already on the card stays visible and is still read by a save.
void TAnketList::applySex()
{
    const bool female = sex_ == QStringLiteral("Ж");
    for (const char* c : {"DIABETPREGNANT", "PLODOVER4", "POLIKISTOZA"}) flags.value(QLatin1String(c))->setEnabled(female);
}

// Puts a card's values into the controls. A column the map lacks leaves its control as it was,
// which is how CopyPreviousClick keeps the new card's own number, age and sex. Setting texts fires
// the same rules as typing, so LDL, VLDL, the body mass index and the central obesity flag can
// change while a card is being shown.
void TAnketList::showCard(const QVariantMap& card)
{
    // A fixed order: the flags, then the derived boxes, then what they are derived from, so that the rules run on
    // the values shown and a derived value is never wiped by an empty one set after it.
    for (auto it = flags.begin(); it != flags.end(); ++it)
        if (card.contains(it.key())) it.value()->setChecked(card.value(it.key()).toInt() == 1);
    QStringList order{QStringLiteral("BODYMI"), QStringLiteral("LDL"), QStringLiteral("VLDL")};
    for (const QString& c : anketstore::columns())
        if (boxes.contains(c) && !order.contains(c)) order << c;
    for (const QString& c : order) {
        if (!card.contains(c)) continue;
        const bool isFloat = std::find_if(std::begin(kFloat), std::end(kFloat), [&](const char* f) {
                                 return c == QLatin1String(f);
                             }) != std::end(kFloat);
        boxes.value(c)->setText(shown(card.value(c), Locale, isFloat));
    }
    // Columns without a control are kept in asRead_ under a "~" key, apart from the plain key with
    // the value as read. After a copy, cardFromScreen thus finds the previous card's values here,
    // while no plain key pretends they were read from this card.
    for (const char* c : kHidden)
        if (card.contains(QLatin1String(c))) asRead_.insert(QStringLiteral("~") + QLatin1String(c), card.value(QLatin1String(c)));
}

// Raw box texts, neither trimmed nor checked, and flags as 1 or 0. The findings, the texts for the
// sheet and the print work from this map, so they see unsaved input too; storing goes through
// cardFromScreen instead.
QVariantMap TAnketList::screenValues() const
{
    QVariantMap m;
    for (auto it = boxes.begin(); it != boxes.end(); ++it) m.insert(it.key(), it.value()->text());
    for (auto it = flags.begin(); it != flags.end(); ++it) m.insert(it.key(), it.value()->isChecked() ? 1 : 0);
    m.insert(QStringLiteral("YEARS_OLD"), age_);
    m.insert(QStringLiteral("SEX"), sex_);
    return m;
}

// Converts the screen into typed values, with null for an empty box. It stops at the first text
// that is no number, tells the user, moves the focus there and returns false; the map is then only
// partly filled and must not be stored.
bool TAnketList::cardFromScreen(QVariantMap& card)
{
    card.clear();
    card.insert(QStringLiteral("PATHIENTID"), request_.patientId);
    card.insert(QStringLiteral("YEARS_OLD"), age_.isEmpty() ? QVariant() : QVariant(age_.toInt()));
    card.insert(QStringLiteral("SEX"), sex_.isEmpty() ? QVariant() : QVariant(sex_));
    // Takes the "~" values that showCard or the last save put aside. A column never put aside
    // yields an invalid variant.
    for (const char* c : kHidden) card.insert(QLatin1String(c), asRead_.value(QStringLiteral("~") + QLatin1String(c)));
    for (auto it = flags.begin(); it != flags.end(); ++it) card.insert(it.key(), it.value()->isChecked() ? 1 : 0);
    for (const char* c : kText) {
        const QString t = boxes.value(QLatin1String(c))->text().trimmed();
        card.insert(QLatin1String(c), t.isEmpty() ? QVariant() : QVariant(t));
    }
    // Names the box by its accessible name, or by its column name if it has none. It returns false
    // so that the loops below can leave with a single statement.
    auto bad = [this](const char* column) {
        ui::showMessage(kAttention, QStringLiteral("Некоректно число в полето „%1“!")
                                        .arg(boxes.value(QLatin1String(column))->accessibleName().isEmpty()
                                                 ? QLatin1String(column)
                                                 : boxes.value(QLatin1String(column))->accessibleName()));
        boxes.value(QLatin1String(column))->setFocus();
        return false;
    };
    for (const char* c : kFloat) {
        const QString t = boxes.value(QLatin1String(c))->text();
        if (t.trimmed().isEmpty()) {
            card.insert(QLatin1String(c), QVariant());
            continue;
        }
        const auto n = anketrules::number(t, Locale);
        if (!n) return bad(c);
        card.insert(QLatin1String(c), *n);
    }
    for (const char* c : kWhole) {
        const QString t = boxes.value(QLatin1String(c))->text();
        if (t.trimmed().isEmpty()) {
            card.insert(QLatin1String(c), QVariant());
            continue;
        }
        // Parsed first, so that text which is no number is reported to the user and never reaches
        // storedWhole.
        const auto n = anketrules::number(t, Locale);
        if (!n) return bad(c);
        card.insert(QLatin1String(c), anketrules::storedWhole(*n));
    }
    return true;
}

// Inserts a card while cardId_ is 0, otherwise updates it. After either, the card is read again so
// that asRead_ matches the database for the next update. True means the card is stored, even if
// linking it to the sheet did not succeed.
bool TAnketList::BitBtn1Click()
{
    if (!docs_) return false;
    QVariantMap card;
    if (!cardFromScreen(card)) return false;
    try {
        if (cardId_ == 0) {
            const anketstore::Stored s = anketstore::insertCard(*docs_, card);
            // Set as soon as the insert returns, so that a further save updates this card instead
            // of inserting a second one.
            cardId_ = s.cardId;
            // The store returns the number the card was given, and the box takes it over in case
            // it differs from the one shown.
            boxes.value(QStringLiteral("KARDNUM"))->setText(QString::number(s.cardNumber));
            asRead_ = anketstore::read(*docs_, cardId_);
            // Linking comes after the insert because it needs the new id. No callback or a false
            // result gives only a message: the card itself is already stored.
            if (!request_.linkCard || !request_.linkCard(cardId_))
                ui::showMessage(kAttention, QStringLiteral("Картата е записана, но амбулаторният лист не е записан. "
                                                           "Връзката с картата ще бъде записана при следващия "
                                                           "„Запис“ на амбулаторния лист."));
        } else {
            // The store gets the values as last read along with the new ones; a card changed by
            // someone else meanwhile comes back as ChangedElsewhere and is reported below.
            anketstore::updateCard(*docs_, cardId_, asRead_, card);
            asRead_ = anketstore::read(*docs_, cardId_);
        }
        // The read replaced the whole map and dropped the "~" entries. Without this step the next
        // save would write null into the columns that have no control.
        for (const char* c : kHidden) asRead_.insert(QStringLiteral("~") + QLatin1String(c), asRead_.value(QLatin1String(c)));
        return true;
    } catch (const anketstore::ChangedElsewhere&) {
        ui::showMessage(kAttention, kConflict);
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, e.isLockConflict() ? kConflict : e.message());
    }
    return false;
}

void TAnketList::BitBtn2Click() { close(); }

// Fills a card not yet stored with the patient's previous one. Where the previous card has a
// column, its value replaces what was typed, and a null there empties the box. Nothing is written
// until the card is saved.
void TAnketList::CopyPreviousClick()
{
    if (cardId_ != 0) {
        ui::showMessage(kAttention, QStringLiteral("Можете да копирате само в празна не записвана карта!"));
        return;
    }
    if (!docs_) return;
    QVariantMap previous;
    try {
        previous = anketstore::previousCard(*docs_, request_.patientId);
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, e.message());
        return;
    }
    if (previous.value(QStringLiteral("ANKETA_ID")).isNull() || previous.isEmpty()) {
        ui::showMessage(kAttention, QStringLiteral("Не е намерена предходна карта!"));
        return;
    }
    // Neither the key, the age nor the card's own number comes over: this card keeps the number it was given.
    for (const char* c : {"ANKETA_ID", "YEARS_OLD", "KARDNUM", "SEX", "PATHIENTID"}) previous.remove(QLatin1String(c));
    showCard(previous);
}

// Passes the card to the sheet through the request's callbacks and does nothing if either is
// absent. The history is appended to the text already there, while the findings replace
// OBSERV_DESCR entirely.
void TAnketList::TransferClick()
{
    if (!request_.field || !request_.setField) return;
    const QVariantMap s = screenValues();
    const QString history = anketrules::historyText(s, boxes.value(QStringLiteral("NUMCIGAR"))->text());
    const QString before = request_.field(QStringLiteral("ANAMNEZA")).toString();
    request_.setField(QStringLiteral("ANAMNEZA"), before + history);
    request_.setField(QStringLiteral("OBSERV_DESCR"), anketrules::findingsText(s));
}

void TAnketList::RebuildResults()
{
    Memo1->clear();
    Memo1->setPlainText(anketrisk::findings(screenValues(), Locale).join(QLatin1Char('\n')));
}

// Prints the values now on the screen with the findings text as it stands in Memo1. With printSink
// set, the form goes there and no printer is used. Only a failed print gives a message.
void TAnketList::BitBtn3Click()
{
    const report::ReportForm form =
        anketprint::cardForm(screenValues(), Label2->text(), Memo1->toPlainText(), Locale);
    if (printSink) {
        printSink(form);
        return;
    }
    if (report::ReportPainter::print(form, QString()) == report::ReportPainter::PrintResult::Failed)
        ui::showMessage(kAttention, QStringLiteral("Картата не може да бъде отпечатана!"));
}

// Cleans the typed text, then runs the rules that depend on the changed value. LDL uses total
// cholesterol, HDL and triglycerides; VLDL uses total cholesterol, HDL and LDL. Blood sugar is
// cleaned only.
void TAnketList::labChanged(const QString& column)
{
    QLineEdit* e = boxes.value(column);
    const QString cleaned = anketrules::cleanLabEntry(e->text(), Locale);
    if (cleaned != e->text()) {
        e->setText(cleaned);  // comes back here with the clean text
        e->setCursorPosition(int(cleaned.size()));
        // The nested call made by setText has already run the rules on the clean text, so the
        // outer one must not repeat them.
        return;
    }
    if (column == QLatin1String("HOLESTEROL") || column == QLatin1String("HDL")) {
        // VLDL is run here as well because runLdl may arrive at the same whole number: the LDL
        // text then does not change, no signal comes, and VLDL would keep the value for the old
        // cholesterol. If LDL does change, its signal runs VLDL again with the new one.
        runVldl();
        runLdl();
    } else if (column == QLatin1String("TRIGLICERIDI")) {
        // Triglycerides do not enter VLDL directly; it follows through the change of LDL.
        runLdl();
    }
}

// Writes LDL when the rule gives a value. Otherwise the box keeps its content, so a result typed
// by hand survives while an input is missing.
void TAnketList::runLdl()
{
    const auto v = anketrules::ldl(boxes.value(QStringLiteral("HOLESTEROL"))->text(), boxes.value(QStringLiteral("HDL"))->text(),
                                   boxes.value(QStringLiteral("TRIGLICERIDI"))->text(), Locale);
    if (v) boxes.value(QStringLiteral("LDL"))->setText(QString::number(anketrules::storedWhole(*v)));
}

// Works from the LDL text in the box, be it computed or typed. Without a result the box is left
// alone, as in runLdl.
void TAnketList::runVldl()
{
    const auto v = anketrules::vldl(boxes.value(QStringLiteral("HOLESTEROL"))->text(), boxes.value(QStringLiteral("HDL"))->text(),
                                    boxes.value(QStringLiteral("LDL"))->text(), Locale);
    if (v) boxes.value(QStringLiteral("VLDL"))->setText(QString::number(anketrules::storedWhole(*v)));
}

void TAnketList::runBmi()
{
    const auto v = anketrules::bodyMassIndex(boxes.value(QStringLiteral("PATHEIGHT"))->text(),
                                             boxes.value(QStringLiteral("PATWEIGHT"))->text(), Locale);
    QLineEdit* b = boxes.value(QStringLiteral("BODYMI"));
    // The comparison ends the chain: setting BODYMI fires its own signal and comes back here,
    // where the text now equals the result.
    if (v && b->text() != *v) b->setText(*v);
}

// Only ever ticks the flag. A waist corrected downwards does not clear it, because the tick may
// have been set by hand. showCard sets the flags before the boxes, so a waist that meets the rule
// ticks it even on a card stored without it.
void TAnketList::runWaist()
{
    if (anketrules::centralObesity(sex_, boxes.value(QStringLiteral("TALIA"))->text(), Locale))
        flags.value(QStringLiteral("CENTRAL_FAT"))->setChecked(true);
}

// Reads the patient's entries and rebuilds the grid. Row r shows entries_[r], and correcting and
// removing rely on that. Both are emptied before the read, so after a database error no outdated
// rows remain to act on. Edits not yet saved in the grid are lost.
void TAnketList::RefreshRegister()
{
    entries_.clear();
    RiskGrid->setRowCount(0);
    try {
        entries_ = riskreg::forPatient(*request_.db, request_.patientId);
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, e.message());
        return;
    }
    RiskGrid->setRowCount(int(entries_.size()));
    const QString f = QStringLiteral("dd.MM.yyyy");
    for (int r = 0; r < int(entries_.size()); ++r) {
        const riskreg::Entry& e = entries_[size_t(r)];
        // An invalid date prints as an empty string, so an entry not removed has an empty third
        // cell; CorrectClick reads an empty cell back as no date.
        const QStringList cells{e.registered.toString(f), e.sheetNumber.toString(), e.removed.toString(f), e.reason};
        for (int c = 0; c < 4; ++c) RiskGrid->setItem(r, c, new QTableWidgetItem(cells[c]));
        // Editable, so that a reason outside the standard list is still shown and can be kept.
        // CorrectClick takes the reason from this control, not from the cell's item beneath it.
        auto* reason = new QComboBox;
        reason->setEditable(true);
        reason->addItems(riskreg::removalReasons());
        reason->setCurrentText(e.reason);
        RiskGrid->setCellWidget(r, 3, reason);
    }
    // Selecting the first row fires currentCellChanged, which brings the group box in line with
    // that entry.
    if (!entries_.empty()) RiskGrid->setCurrentCell(0, 0);
}

// Adds the patient to the chosen group with the date and sheet number from the upper boxes. After
// success the list is read again; on any message the input stays as typed.
void TAnketList::IncludeClick()
{
    const int group = ComboBox1->currentIndex() + 1;
    // Gets the raw texts before they are converted, since toInt would turn text that is no number
    // into a plain 0. Group 0 here means that nothing was chosen.
    if (const auto error = riskreg::inclusionError(Edit1->text(), Edit2->text(), group)) {
        ui::showMessage(kAttention, *error);
        return;
    }
    try {
        const auto done = riskreg::include(*request_.db, request_.patientId, Edit2->text().trimmed().toInt(),
                                           text::parseShortDate(Edit1->text()), group);
        if (done == riskreg::Inclusion::AlreadyIncluded) {
            ui::showMessage(kAttention, QStringLiteral("Пациента вече е включен по това заболяване"));
            return;
        }
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, e.message());
        return;
    }
    RefreshRegister();
}

// Checks the edited row and stores it against the entry as it was read. Each check leaves before
// the database is touched, with the edits still in the grid.
void TAnketList::CorrectClick()
{
    const int row = RiskGrid->currentRow();
    if (row < 0 || size_t(row) >= entries_.size()) return;
    // Starts from a copy, so fields of the entry that the grid does not show keep their values.
    riskreg::Entry corrected = entries_[size_t(row)];
    // Reads a date cell. An empty cell succeeds with an invalid date; text that does not parse
    // returns false.
    auto date = [this](int column, QDate& out) {
        const QString t = RiskGrid->item(RiskGrid->currentRow(), column)->text().trimmed();
        if (t.isEmpty()) {
            out = {};
            return true;
        }
        const QDate d = text::parseShortDate(t);
        out = d;
        return d.isValid();
    };
    // The second test rejects an empty inclusion date, which the lambda lets through. The removal
    // date below has no such test, since empty there means still in the register.
    if (!date(0, corrected.registered) || !corrected.registered.isValid()) {
        ui::showMessage(kAttention, QStringLiteral("Некоректна дата на включване в регистъра!"));
        return;
    }
    if (!date(2, corrected.removed)) {
        ui::showMessage(kAttention, QStringLiteral("Некоректна дата на изключване от регистъра!"));
        return;
    }
    bool ok = false;
    const QString sheet = RiskGrid->item(row, 1)->text().trimmed();
    const int number = sheet.toInt(&ok);
    // toInt fails on an empty text too, so emptiness is tested apart: an empty sheet number is
    // allowed and stored as null.
    if (!sheet.isEmpty() && !ok) {
        ui::showMessage(kAttention, QStringLiteral("Некоректен номер на амбулаторен лист!"));
        return;
    }
    corrected.sheetNumber = sheet.isEmpty() ? QVariant() : QVariant(number);
    if (auto* reason = qobject_cast<QComboBox*>(RiskGrid->cellWidget(row, 3))) corrected.reason = reason->currentText().trimmed();
    corrected.group = GroupBox3Groups->currentIndex() + 1;
    try {
        // The original entry goes along so that a change made by another user can be noticed. In
        // that case control runs on to the refresh below, as the message says; other database
        // errors return and leave the edits in the grid.
        riskreg::correct(*request_.db, entries_[size_t(row)], corrected);
    } catch (const riskreg::ChangedElsewhere&) {
        ui::showMessage(kAttention, QStringLiteral("Записът е променен или премахнат от друг потребител! "
                                                   "Списъкът е прочетен отново."));
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, e.isUniqueViolation() ? QStringLiteral("Пациента вече е включен по това заболяване")
                                                          : e.message());
        return;
    }
    RefreshRegister();
}

// Removes the selected entry after a confirmation, handing over the entry as it was read. If
// another user changed or removed it first, the list is still read again; on another database
// error it stays as it is.
void TAnketList::RemoveClick()
{
    const int row = RiskGrid->currentRow();
    if (row < 0 || size_t(row) >= entries_.size()) return;
    if (!ui::ask(kAttention, QStringLiteral("Да бъде ли премахната регистрацията?"))) return;
    try {
        riskreg::remove(*request_.db, entries_[size_t(row)]);
    } catch (const riskreg::ChangedElsewhere&) {
        ui::showMessage(kAttention, QStringLiteral("Записът е променен или премахнат от друг потребител! "
                                                   "Списъкът е прочетен отново."));
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, e.message());
        return;
    }
    RefreshRegister();
}

// A documents source set in questionnaireDocuments takes precedence over the main window's data
// module. If none gives a database, the user is told and no window opens, except while the module
// reports a pending attachment, when it returns without a message.
void openQuestionnaire(QWidget* owner, const QuestionnaireRequest& request)
{
    db::Database* docs = nullptr;
    if (questionnaireDocuments) {
        docs = questionnaireDocuments();
    } else if (auto* main = FormRegistry::instance().get<TMainForm>(QStringLiteral("MainForm"))) {
        if (TDataModule2* dm2 = main->dataModule2()) {
            docs = dm2->documents();
            // A server away has been told as such: the database is named, only not reachable now.
            if (!docs && dm2->attachPending()) return;
        }
    }
    if (!docs) {
        ui::showMessage(kAttention, QString::fromUtf8(TDataModule2::kNotSetText));
        return;
    }
    auto* card = new TAnketList(owner, request, docs);
    // open() reads from both databases and may throw before the window is shown. A window never
    // shown would not be closed by the user and so not delete itself, hence it is deleted here and
    // the error passed on to the caller.
    try {
        card->open();
    } catch (...) {
        delete card;
        throw;
    }
    card->QWidget::show();
}

}  // namespace quorvel
