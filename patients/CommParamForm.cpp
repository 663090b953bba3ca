/*
 * Shows the practice's general settings, prices and period standards in one window and stores them
 * when it closes. The constructor loads a settings buffer, then the build functions create the
 * controls from it, mostly one per column, with the column name serving both as object name and as
 * key into the buffer. Change handlers write edits back into that buffer at once, while closeEvent
 * goes through writeBack to save it. The proxy password is the exception: it stays in its field,
 * with a flag marking an edit, until writeBack. Handlers of edits, lists and dates are connected
 * only after the first value is set, so filling the window counts as no change.
 */
#include "patients/CommParamForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>

#include "platform/db/DbError.h"
#include "platform/ui/LengthLimit.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Windows.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"

namespace quorvel {

namespace {

const QDate kNoDate(1900, 1, 1);  // the blank entry of a date that may stay empty
// Five characters hold a price such as "12,50" or "0,285", separator included. makeEdit raises
// this limit when the stored text is longer.
constexpr int kPriceChars = 5;
constexpr int kMoneyChars = 12;
// Nine digits allow at most 999999999, which is still below 2147483647, the largest 32-bit signed
// integer; a tenth digit could pass it.
constexpr int kWholeChars = 9;
constexpr int kPasswordChars = 64;  // sealed, this always fits the column

// Captions are kept as plain UTF-8 literals so that they can sit in the pair tables below, and are
// decoded only when a control needs them.
QString tr8(const char* s) { return QString::fromUtf8(s); }

// The box takes ownership of the layout and becomes the parent of the widgets already placed in
// it. The box itself has no parent until the caller puts it into a page's layout, so the result
// must not be dropped.
QGroupBox* group(const QString& title, QLayout* layout)
{
    auto* box = new QGroupBox(title);
    box->setLayout(layout);
    return box;
}

}  // namespace

// Create it with new: the window deletes itself after closing. The owner is the Qt parent and also
// the window over which showEvent centres this one.
TCommParamForm::TCommParamForm(TDataModule1& dm, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), dm_(dm), settings_(dm)
{
    setObjectName(QStringLiteral("CommParamForm"));
    setWindowTitle(tr8("Общи параметри"));
    setAttribute(Qt::WA_DeleteOnClose);

    // Must run before the build functions below: they ask the buffer which columns exist and what
    // they hold. A control whose column is not found there is created disabled and without a
    // handler.
    settings_.load();

    auto* tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("PageControl1"));
    // The braced list is evaluated from left to right, so the pages are built in the order of
    // their tabs. Every page is a widget without a parent until addTab takes it over.
    for (auto [page, title] : {std::pair{buildSimpPrices(), "Цени - СИМП"}, std::pair{buildOplPrices(), "Цени - ОПЛ"},
                               std::pair{buildStandards(), "Регулативни стандарти"}})
        tabs->addTab(page, tr8(title));

    auto* exit = new QPushButton(tr8("Изход"));
    exit->setObjectName(QStringLiteral("ExitButton"));
    // Leaving by this button is not a cancel. It runs closeEvent just as the title bar's close
    // button does, and closeEvent saves the buffer.
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(exit);

    // The settings and the price tabs scroll together on a small screen; "Изход" stays below them.
    auto* content = new QWidget(this);
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(buildUpperPanel());
    inner->addWidget(tabs, 1);
    auto* main = new QVBoxLayout(this);
    // Only the upper panel and the tabs go inside the scrolling part. The button row is added to
    // the outer layout, so it keeps its place however far the content is scrolled.
    main->addWidget(new ui::ScrollingContent(content, this), 1);
    main->addLayout(buttons);
    ui::openAtWholeSize(this);
}

// Fills two form columns side by side and a row of switch groups under them. The fund, the archive
// path, the diagnosis group and the password have handlers of their own here; the remaining fields
// come from addEdit, makeDate and makeSwitch, which do the connecting themselves.
QWidget* TCommParamForm::buildUpperPanel()
{
    // Examinations, counts and limits on one side; the fund, paths and proxy on the other.
    auto* exams = new QFormLayout;
    auto* paths = new QFormLayout;
    // The lists of the funds and of the diagnosis groups hold long names: measured by them, the window would be
    // wider than the screen. Each shows about forty characters; its drop-down list shows the names whole.
    const auto listBox = [](const char* name) {
        auto* box = new QComboBox;
        box->setObjectName(QLatin1String(name));
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(40);
        return box;
    };
    // Each pair deduces to two const char pointers whatever the length of its texts, which is what
    // lets the entries share one list. A new spacing field needs only another pair here.
    for (auto [column, caption] : {std::pair{"OBSERV_TIME_DEL", "Минимално време м/у два прегледа в мин. /първичен/"},
                                   std::pair{"SEC_TIME_DEL", "Минимално време м/у два прегледа в мин. /вторичен/"},
                                   std::pair{"DISP_TIME_DEL", "Минимално време м/у два прегледа в мин. /диспанс./"},
                                   std::pair{"WOMAN_TIME_DEL", "Минимално време м/у два прегледа в мин. /майчино/"}}) {
        QLineEdit* e = addEdit(exams, column, tr8(caption), Entry::Whole);
        // Asking spacingMinutes about an empty value keeps the default in one place instead of
        // repeating the number here. A placeholder is not text: the field stays empty and
        // textChanged does not fire, so the default is shown but not stored.
        e->setPlaceholderText(QString::number(PracticeSettings::spacingMinutes(QVariant())));  // what empty means
    }

    // The regional fund of the practice's patients, chosen by name and stored by code.
    auto* rzok = listBox("PATIENT_RZOK");
    const QString rzokCode = settings_.value(QStringLiteral("PATIENT_RZOK")).toString();
    // The name is the visible text and the code travels as item data, which is why the lookup
    // below uses findData and the handler itemData.
    for (const auto& [code, name] : PracticeSettings::rzokCodes(dm_)) rzok->addItem(name, code);
    // Adding the first item to an empty combo box selects it, so an empty setting has to be put
    // back to -1 explicitly, or the first fund would appear as the practice's choice. findData
    // also gives -1 for an unknown code, which the next step handles.
    rzok->setCurrentIndex(rzokCode.isEmpty() ? -1 : rzok->findData(rzokCode));
    if (!rzokCode.isEmpty() && rzok->currentIndex() < 0) {
        rzok->addItem(rzokCode, rzokCode);  // a code no longer in the list is still shown
        rzok->setCurrentIndex(rzok->count() - 1);
    }
    // Connected after the selection is settled, otherwise adding the items would already overwrite
    // the stored code. Index -1 is stored as an empty value.
    connect(rzok, &QComboBox::currentIndexChanged, this, [this, rzok](int i) {
        settings_.setValue(QStringLiteral("PATIENT_RZOK"), i < 0 ? QVariant() : rzok->itemData(i));
    });
    paths->addRow(tr8("Пациент РЗОК N:"), rzok);

    // The field is kept as a member because writeBack passes its date to save(). With nothing
    // stored it shows today's date; that display alone does not touch the buffer, since makeDate
    // connects its handler afterwards.
    startDate_ = makeDate("START_DEI_DATE", false);
    exams->addRow(tr8("Начална дата за мед. дей."), startDate_);
    addEdit(exams, "START_NUM_PEOPLE", tr8("Стартов брой лица"), Entry::Whole);

    // The path has its own getter and setter in the settings and is not looked up as a column, so
    // this field has no disabled state. The handler passes on the text at every keystroke.
    auto* arx = new QLineEdit(settings_.archivePath());
    arx->setObjectName(QStringLiteral("ARX_PATH"));
    ui::limitLength(arx, 1000);
    arx->setMinimumWidth(220);
    connect(arx, &QLineEdit::textChanged, this, [this](const QString& t) { settings_.setArchivePath(t); });
    paths->addRow(tr8("Път до архива"), arx);

    // The diagnosis group whose node opens expanded; a right click empties the choice.
    mkbGroup_ = listBox("DEFAULT_MKB_GROUP");
    mkbGroup_->addItems(PracticeSettings::mkbGroups(dm_));
    const QString groupName = settings_.value(QStringLiteral("DEFAULT_MKB_GROUP")).toString();
    // A stored group that the list lacks is appended, so that it can be selected and is not lost
    // from view. The test for an empty name comes first to avoid adding a blank entry.
    if (!groupName.isEmpty() && mkbGroup_->findText(groupName) < 0) mkbGroup_->addItem(groupName);
    mkbGroup_->setCurrentIndex(groupName.isEmpty() ? -1 : mkbGroup_->findText(groupName));
    // The box is not editable, so mouse presses on it arrive at the box itself and the filter sees
    // them. An editable box would receive them in its inner line edit instead.
    mkbGroup_->installEventFilter(this);
    connect(mkbGroup_, &QComboBox::currentIndexChanged, this, [this](int i) {
        settings_.setFromText(QStringLiteral("DEFAULT_MKB_GROUP"), i < 0 ? QString() : mkbGroup_->itemText(i));
    });
    paths->addRow(tr8("Стартова група МКБ-та"), mkbGroup_);

    addEdit(exams, "MAX_PROD_PROTOK", tr8("Максимален срок на валидност на лек. проток."), Entry::Whole);
    addEdit(exams, "MONTHLIMIT", tr8("Месечен лимит за МДД"), Entry::Money);
    addEdit(paths, "RISKGR_PATH", tr8("Път до регистър Рискови групи"), Entry::Text);
    addEdit(paths, "PROXY_SERVER", tr8("Прокси сървър"), Entry::Text);
    addEdit(paths, "PROXY_PORT", tr8("Порт на проксито"), Entry::Text);
    addEdit(paths, "PROXY_USER", tr8("Потребител за проксито"), Entry::Text);

    // The password shows as dots only; it reaches the buffer (sealed) when the window closes.
    password_ = new QLineEdit(settings_.proxyPassword());
    password_->setObjectName(QStringLiteral("PROXY_PASSWORD"));
    password_->setEchoMode(QLineEdit::Password);
    ui::limitLength(password_, kPasswordChars);
    ui::allowAnyCharacter(password_);  // stored sealed, never as typed
    password_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // Records only that the text was touched; typing the old password again also counts. Connected
    // after the stored password is in the field, so merely opening the window leaves the flag
    // alone and writeBack does not seal the password anew.
    connect(password_, &QLineEdit::textChanged, this, [this] { passwordEdited_ = true; });
    paths->addRow(tr8("Парола за проксито"), password_);

    auto* printing = new QVBoxLayout;
    for (auto [column, caption] : {std::pair{"PRINT_PREV", "печат / преглед"}, std::pair{"BLANK_OR_LIST", "Бланка/Лист"},
                                   std::pair{"PRINT_N_COPY", "печат 3 бр. амбулаторни листи"},
                                   std::pair{"DEF_RCPT", "Печат по подразбиране: 3-месечни рецепти"},
                                   std::pair{"OPL_PRINT_NAME", "ОПЛ печат"}, std::pair{"MDD_NAME_CODE", "МДД Код/Име"},
                                   std::pair{"SMALL_ALIST", "Намален размер на амбулаторния лист"},
                                   std::pair{"SMALL_TREE", "Прегледи по програми /Винаги затворени/"}})
        printing->addWidget(makeSwitch(column, tr8(caption)));

    auto* checks = new QVBoxLayout;
    for (auto [column, caption] : {std::pair{"MED_CONTROL", "Контрол лекарства"},
                                   std::pair{"DOC_MED_CONTROL", "Контрол (Специалист-Лекарство)"},
                                   std::pair{"RECEPT_CHECK", "Сходни лекарства"}, std::pair{"TIMEPOST", "Време"},
                                   std::pair{"MDD_VSD_CHECK", "Контрол МДД за ВСД"},
                                   std::pair{"DISPANS_CHECK", "Контрол диспансеризация"},
                                   std::pair{"OSIG_STAT", "Проверка на осиг. статус в WEB"}}) {
        // makeSwitch has already connected the handler that updates the buffer. The handlers added
        // below come on top of it and run after it, as Qt calls slots in the order of their
        // connection.
        QCheckBox* box = makeSwitch(column, tr8(caption));
        checks->addWidget(box);
        // The two drug checks take effect at once, not only at the next log-in.
        if (qstrcmp(column, "MED_CONTROL") == 0)
            connect(box, &QCheckBox::clicked, this, [](bool on) { CommonVar.MedControlOn = on; });
        // The names are compared with qstrcmp because column is a char pointer; == would compare
        // addresses, not text.
        if (qstrcmp(column, "DOC_MED_CONTROL") == 0)
            connect(box, &QCheckBox::clicked, this, [](bool on) { CommonVar.DocMedControlOn = on; });
    }

    auto* other = new QVBoxLayout;
    other->addWidget(makeSwitch("NEW_CHANGES", tr8("Нови МКБ-та")));
    other->addWidget(makeSwitch("VOICE_RECOG", tr8("Гласово управление на програмата")));

    // The groups hold eight, seven and two switches but share one height. The stretch at the end
    // takes up the spare room, so the shorter columns stay at the top instead of spreading out.
    for (QVBoxLayout* column : {printing, checks, other}) column->addStretch();
    auto* switches = new QHBoxLayout;
    switches->addWidget(group(tr8("Печат"), printing));
    switches->addWidget(group(tr8("Контрол"), checks));
    switches->addWidget(group(tr8("Други"), other));

    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("Panel1"));
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(group(tr8("Прегледи и лимити"), exams), 0, 0);
    grid->addWidget(group(tr8("РЗОК, пътища и прокси"), paths), 0, 1);
    grid->addLayout(switches, 1, 0, 1, 2);
    return panel;
}

// The primary and secondary groups share four captions but write to different columns, so a
// caption alone does not identify a field. These fields are of the Price kind, with the short
// length limit and the narrow width.
QWidget* TCommParamForm::buildSimpPrices()
{
    const char* children = "На ЗЗОЛ 0-14 г. при спец детски болести";
    const char* surgery = "За спец. (Хирургия, Ортопедия и травматология)";
    const char* maternal = "Профилакт. прег. по програма майчино здравеопазване";
    const char* dispensary = "Специализиран преглед по диспансерно наблюдение ";

    auto* primary = new QFormLayout;
    addEdit(primary, "PRICE_CONSULT", tr8("Прегледи по чл. 146, ал. 1, т.1 от НРД 2006. "), Entry::Price);
    addEdit(primary, "PRICE_CHILDREN", tr8(children), Entry::Price);
    addEdit(primary, "PRICE_SURGERY", tr8(surgery), Entry::Price);
    addEdit(primary, "PRICE_PROFILACT_WOM", tr8(maternal), Entry::Price);
    addEdit(primary, "PRICE_DISPANS", tr8(dispensary), Entry::Price);

    auto* secondary = new QFormLayout;
    addEdit(secondary, "PRICE_SECOND_CONSULT", tr8("Прегледи по чл. 146, ал. 1, т.1 и чл. 147, ал. 4 от НРД 2006."),
            Entry::Price);
    addEdit(secondary, "PRICE_CHILDE_SECOND", tr8(children), Entry::Price);
    addEdit(secondary, "PRICE_SURG_SECOND", tr8(surgery), Entry::Price);
    addEdit(secondary, "PRICE_WOM_SECOND", tr8(maternal), Entry::Price);
    addEdit(secondary, "PRICE_SECOND_DISPANS", tr8(dispensary), Entry::Price);

    auto* more = new QGridLayout;
    int i = 0;
    for (auto [column, caption] : {std::pair{"PRICE_PROFILACT_CH", "Профилакт. прег.на ЗЗОЛ от 0 до 18 г. при педиатър"},
                                   std::pair{"PRICE_RISKGR", "Профилактични прегледи на ЗЗОЛ над 18 г от рискови групи "},
                                   std::pair{"PRICE_LKK", "Брой прегледи отчетени от председател на ЛКК"},
                                   std::pair{"PRICE_LKK_MEMBER", "Брой отрязъци отчетени от член на ЛКК"},
                                   std::pair{"PRICE_LKK_PREPARE", "Брой прегледи за подготовка за ЛКК или за ТЕЛК "},
                                   std::pair{"PRICE_PROCED_1", "Процедури по група 1"},
                                   std::pair{"PRICE_PROCED_2", "Процедури по група 2"},
                                   std::pair{"PRICE_PROCED_3", "Процедури по група 3"},
                                   std::pair{"PRICE_END_OBSERV", "Заключителен преглед"}}) {
        // Fills downwards, five to a column. The fifth entry, i = 4, lands in row 4 of column 0;
        // the sixth, i = 5, in row 0 of column 1; the ninth, i = 8, in row 3 of column 1. An
        // eleventh entry would open a third column.
        addGrid(more, i % 5, i / 5, column, tr8(caption), Entry::Price);
        ++i;
    }

    auto* page = new QWidget;
    auto* layout = new QGridLayout(page);
    layout->addWidget(group(tr8("Първичен преглед"), primary), 0, 0);
    layout->addWidget(group(tr8("Вторичен преглед"), secondary), 0, 1);
    layout->addWidget(group(tr8("Други"), more), 1, 0, 1, 2);
    // Row 2 holds nothing; giving it the stretch makes it absorb extra height, so the groups above
    // keep theirs. The other two pages do the same with row 3.
    layout->setRowStretch(2, 1);
    return page;
}

// Uses the Money kind throughout, so amounts may be up to twelve characters long, unlike the five
// of the other price page. The three age captions serve both the capitation and its correction,
// each with its own column.
QWidget* TCommParamForm::buildOplPrices()
{
    const char* age0 = "ЗЗОЛ на възраст 0 - 18 години";
    const char* age18 = "ЗЗОЛ на възраст от 18 до 65 години";
    const char* age65 = "ЗЗОЛ над 65 години";

    auto* capitation = new QFormLayout;
    addEdit(capitation, "OPL_CAPITAC_0_PRICE", tr8(age0), Entry::Money);
    addEdit(capitation, "OPL_CAPITAC_18_PRICE", tr8(age18), Entry::Money);
    addEdit(capitation, "OPL_CAPITAC_65_PRICE", tr8(age65), Entry::Money);
    addEdit(capitation, "OPL_NIGHT_PRICE", tr8("Постоянен денонощен достъп "), Entry::Money);

    auto* children = new QFormLayout;
    addEdit(children, "OPL_PROFILACT_0_PRICE", tr8("Профилактични прегледи на деца от 0 до 1 година"), Entry::Money);
    addEdit(children, "OPL_PROFILACT_1_PRICE", tr8("Профилактични прегледи на деца от 1 до 2 години"), Entry::Money);
    addEdit(children, "OPL_PROFILACT_2_PRICE", tr8("Профилактични прегледи на деца от 2 до 7 години"), Entry::Money);
    addEdit(children, "OPL_PROFILACT_7_PRICE", tr8("Профилактични прегледи на деца от 7 до 18 години"), Entry::Money);
    addEdit(children, "OPL_IMUNIZACII_PRICE", tr8("Имунизации на деца от 0 до 18 години"), Entry::Money);

    auto* maternal = new QFormLayout;
    addEdit(maternal, "OPL_MAICHINO_PRICE", tr8("Посещения на лица включени в програмата"), Entry::Money);

    auto* dispensary = new QFormLayout;
    addEdit(dispensary, "OPL_BROI_DISPANS_PRICE", tr8("Преглед на диспансеризиран"), Entry::Money);
    addEdit(dispensary, "OPL_NODISPANS_PRICE", tr8("Профилакт. прегледи на недиспанс. ЗЗОЛ над 18 г."), Entry::Money);
    addEdit(dispensary, "OPL_OTHER_REGION_PRICE", tr8("Инцидентни посещ от други здравни райони"), Entry::Money);
    addEdit(dispensary, "OPL_OLDIMUNIZ_PRICE", tr8("Имунизации на лица над 18 г."), Entry::Money);

    auto* correction = new QFormLayout;
    addEdit(correction, "OPL_COREC_0_PRICE", tr8(age0), Entry::Money);
    addEdit(correction, "OPL_COREC_18_PRICE", tr8(age18), Entry::Money);
    addEdit(correction, "OPL_COREC_65_PRICE", tr8(age65), Entry::Money);
    addEdit(correction, "OPL_COREC_DISPANS_ALL_PRICE", tr8("Брой диспансеризирани при ОПЛ ЗЗОЛ"), Entry::Money);

    auto* page = new QWidget;
    auto* layout = new QGridLayout(page);
    layout->addWidget(group(tr8("Капитация"), capitation), 0, 0);
    layout->addWidget(group(tr8("Детско здравеопазване"), children), 0, 1);
    layout->addWidget(group(tr8("Диспансеризация и други"), dispensary), 1, 0);
    layout->addWidget(group(tr8("Корекция на капитацията"), correction), 1, 1);
    layout->addWidget(group(tr8("Майчино здравеопазване"), maternal), 2, 0);
    layout->setRowStretch(3, 1);
    return page;
}

// Numbers of referrals are entered as Whole and sums in levs as Money; the kind decides whether a
// decimal separator can be typed. Both ends of the period may stay blank, hence the true passed to
// makeDate.
QWidget* TCommParamForm::buildStandards()
{
    auto* period = new QFormLayout;
    period->addRow(tr8("От"), makeDate("STANDBEGPERIOD", true));
    period->addRow(tr8("До"), makeDate("STANDENDPERIOD", true));

    auto* form3 = new QFormLayout;
    addEdit(form3, "STANDBL3_1_2", tr8("Тип 1 и 2"), Entry::Whole);
    addEdit(form3, "STANDBL3_4", tr8("Тип 4"), Entry::Whole);
    addEdit(form3, "STANDBL3_7", tr8("Тип 7"), Entry::Whole);

    auto* form4 = new QFormLayout;
    addEdit(form4, "STANDBL4_1_13", tr8("Тип 1, 2, 6, 8 и 13"), Entry::Money);
    addEdit(form4, "STANDBL4_4", tr8("Тип 4"), Entry::Money);
    addEdit(form4, "STANDBL4_7", tr8("Тип 7"), Entry::Money);
    addEdit(form4, "STANDBL4_9", tr8("Тип 9"), Entry::Money);
    addEdit(form4, "STANDBL4_10", tr8("Тип 10"), Entry::Money);

    auto* form3a = new QFormLayout;
    addEdit(form3a, "STANDBL3A_4", tr8("Тип 4"), Entry::Whole);
    addEdit(form3a, "STANDBL3A_7", tr8("Тип 7"), Entry::Whole);
    addEdit(form3a, "STANDBL3A_DIFF47", tr8("Останалите типове"), Entry::Whole);

    auto* page = new QWidget;
    auto* layout = new QGridLayout(page);
    layout->addWidget(group(tr8("За периода"), period), 0, 0);
    layout->addWidget(group(tr8("Направления за консултация (бл. 3), брой"), form3), 1, 0);
    // Spans two rows, so this longer group stands beside both the period and the first group of
    // counts.
    layout->addWidget(group(tr8("Направления за МДД (бл. 4), лв."), form4), 0, 1, 2, 1);
    layout->addWidget(group(tr8("Направления за ВСД (бл. 3А), брой"), form3a), 2, 0);
    layout->setRowStretch(3, 1);
    layout->setColumnStretch(2, 1);
    return page;
}

// Builds the field in a fixed order: limits and validator by kind, then the stored text, then the
// handler. The caller places the field, which has no parent yet.
QLineEdit* TCommParamForm::makeEdit(const char* column, Entry entry)
{
    const QString name = QString::fromLatin1(column);
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    const PracticeSettings::Column* c = settings_.column(name);
    if (!c) {
        edit->setEnabled(false);  // a database without this column
        return edit;
    }
    const QString shown = settings_.displayText(name);
    switch (entry) {
    case Entry::Text:
        if (c->maxLength > 0) ui::limitLength(edit, c->maxLength);
        edit->setMinimumWidth(220);
        break;
    case Entry::Whole:
        ui::limitLength(edit, kWholeChars);
        // Accepts digits or nothing at all, so a number can be cleared but no sign or separator
        // can be typed. The validator belongs to the field and goes with it.
        ui::setValidator(edit, new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edit));
        edit->setFixedWidth(90);
        break;
    case Entry::Money:
    case Entry::Price: {
        // More decimals than the column keeps may be typed (a price of the fund's list, 0,285): the settings round
        // them exactly, as the price-list import does.
        // A price takes at most five characters; a longer price already stored is still shown whole.
        const int chars = entry == Entry::Price ? kPriceChars : kMoneyChars;
        // The limit has to be widened before setText, which would cut a longer text. A Price field
        // showing "1250.75" gets max(5, 7) = 7 characters, one showing "12,50" keeps 5. The
        // widened limit stays for as long as the window is open.
        ui::limitLength(edit, std::max(chars, static_cast<int>(shown.size())));
        // Allows one separator, point or comma, with digits optional on either side: "12", "12,5",
        // ",5" and the unfinished "12," pass, while a minus sign or a second separator does not.
        ui::setValidator(edit,
                         new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*([.,]\\d*)?")), edit));
        edit->setFixedWidth(entry == Entry::Price ? 70 : 110);
        edit->setAlignment(Qt::AlignRight);
        break;
    }
    }
    edit->setText(shown);
    // Fires at every change, not when the field is left, so the buffer is current whenever the
    // window closes. It also means that setFromText receives half-typed texts such as "12,".
    connect(edit, &QLineEdit::textChanged, this, [this, name](const QString& t) { settings_.setFromText(name, t); });
    return edit;
}

QLineEdit* TCommParamForm::addEdit(QFormLayout* form, const char* column, const QString& caption, Entry entry)
{
    QLineEdit* edit = makeEdit(column, entry);
    form->addRow(caption, edit);
    return edit;
}

// A grid column here means a pair, label and field: col 0 uses the layout's columns 0 and 1, col 1
// uses 2 and 3. The buddy link is set by hand because only QFormLayout makes it for its own rows.
void TCommParamForm::addGrid(QGridLayout* grid, int row, int col, const char* column, const QString& caption, Entry entry)
{
    QLineEdit* edit = makeEdit(column, entry);
    auto* label = new QLabel(caption);
    label->setBuddy(edit);
    grid->addWidget(label, row, col * 2, Qt::AlignRight);
    grid->addWidget(edit, row, col * 2 + 1);
}

QCheckBox* TCommParamForm::makeSwitch(const char* column, const QString& caption)
{
    const QString name = QString::fromLatin1(column);
    auto* box = new QCheckBox(caption);
    box->setObjectName(name);
    if (!settings_.column(name)) {
        box->setEnabled(false);
        return box;
    }
    // setChecked emits toggled but not clicked, so showing the stored state does not write
    // anything back.
    box->setChecked(settings_.switchTicked(name));
    // Only a click stores the switch: an empty switch that nobody touched keeps its meaning of empty.
    connect(box, &QCheckBox::clicked, this, [this, name](bool on) { settings_.setSwitch(name, on); });
    return box;
}

// Makes a date field in one of two forms. With blankWhenEmpty a missing date is shown blank and
// can be chosen again; without it a missing date is shown as today.
QDateEdit* TCommParamForm::makeDate(const char* column, bool blankWhenEmpty)
{
    const QString name = QString::fromLatin1(column);
    auto* edit = new QDateEdit;
    edit->setObjectName(name);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edit->setCalendarPopup(true);
    if (!settings_.column(name)) {
        edit->setEnabled(false);
        return edit;
    }
    const QDate stored = settings_.value(name).toDate();
    if (blankWhenEmpty) {
        // The lowest date stands for "not entered" and shows blank.
        edit->setFixedWidth(130);
        // Qt shows the special text only while the date equals the minimum, so the minimum must be
        // exactly kNoDate. The text is a single space because an empty one would switch the
        // feature off.
        edit->setMinimumDate(kNoDate);
        edit->setSpecialValueText(QStringLiteral(" "));
        edit->setDate(stored.isValid() ? stored : kNoDate);
    } else {
        edit->setDate(stored.isValid() ? stored : QDate::currentDate());
    }
    connect(edit, &QDateEdit::dateChanged, this, [this, name, blankWhenEmpty](const QDate& d) {
        // Translates the blank entry back: 01.01.1900 in a blankable field becomes an empty value,
        // 01.04.2006 is stored as it is. That first day therefore cannot be entered as a real date
        // there, while in the other form it is an ordinary date.
        settings_.setValue(name, blankWhenEmpty && d == kNoDate ? QVariant() : QVariant(d));
    });
    return edit;
}

// Swallows the right press after clearing the choice. The context menu request that goes with a
// right click is a separate event and is stopped too. The cast is valid only because the event
// type is tested before it.
bool TCommParamForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mkbGroup_) {
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            mkbGroup_->setCurrentIndex(-1);  // empties DEFAULT_MKB_GROUP through the index handler
            return true;
        }
        if (event->type() == QEvent::ContextMenu) return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Centres the window over its owner the first time it is shown; later shows leave it where the
// user moved it. With an owner area of 1000 x 800 at (100, 100), its centre is (599, 499), and a
// window of 600 x 400 goes to (299, 299).
void TCommParamForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (centred_ || !parentWidget()) return;
    centred_ = true;
    QWidget* owner = parentWidget()->window();
    move(owner->mapToGlobal(owner->rect().center()) - QPoint(width() / 2, height() / 2));
}

// The password goes first because save() writes the buffer it is put into. If it cannot be sealed,
// the user is told and the other settings are still saved.
void TCommParamForm::writeBack()
{
    if (passwordEdited_ && !settings_.setProxyPassword(password_->text()))
        ui::showMessage(tr8("Внимание!"), tr8("Паролата за проксито не може да бъде запазена защитено: файлът с настройките "
                                              "не е достъпен за запис. Паролата не е променена."));
    settings_.save(startDate_ ? startDate_->date() : QDate());
}

void TCommParamForm::closeEvent(QCloseEvent* event)
{
    // Errors of the server are handled by the shared SQL routine; anything else is told and the window still
    // closes, as it does in every case.
    try {
        writeBack();
    } catch (const db::DbError& e) {
        ui::showMessage(tr8("Внимание!"), tr8("Грешка при запис: ") + e.message());
    } catch (const std::exception& e) {
        ui::showMessage(tr8("Внимание!"), tr8("Грешка при запис: ") + QString::fromLocal8Bit(e.what()));
    }
    // Accepting lets the close go on, and WA_DeleteOnClose then deletes the window. A message
    // about a failed write must therefore be shown before this point, and the entries cannot be
    // corrected in the same window afterwards.
    event->accept();
}

}  // namespace quorvel
