/*
 * Edits one prescription of an examination in a tool window with three drug pages, working on
 * copy_, an in-memory copy of the stored record. open() builds the window, loads that copy into
 * the widgets and shows it. From then on the widget signals write user input back into copy_,
 * while loading_ keeps programmatic changes out. Saving hands a draft() to PrescriptionSaver, and
 * the examination's own fields change after a successful save. closeEvent() compares the current
 * draft with lastStored_ to decide whether to ask about unsaved data.
 */
#include "prescriptions/ReceptForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "examination/AmbSheet.h"
#include "examination/ExamControls.h"
#include "examination/ExamWindow.h"
#include "platform/core/Settings.h"
#include "platform/db/DbError.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/LengthLimit.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Windows.h"
#include "prescriptions/DosageDays.h"
#include "prescriptions/MedSubForm.h"
#include "prescriptions/OldRecept.h"
#include "prescriptions/Predpis.h"
#include "prescriptions/PrescriptionRules.h"
#include "shell/CommonVar.h"
#include "shell/CommonVarHelpers.h"
#include "shell/ContextHelp.h"
#include "shell/DataModule1.h"

namespace quorvel {

namespace {

const QString kAttention = QStringLiteral("Внимание");
// Blue marks the drug list mode in force, by name or by code, and red the one a click would switch
// to. Red also serves the flashing hint and the warning in Label27.
const char* const kBlue = "color: #1a3fd0;";
const char* const kRed = "color: #d01a1a;";

// The object names of the controls on one drug page. They matter beyond identification:
// helpTopic() finds the help video of a control by its object name, so renaming one here has to be
// matched in kHelp.
struct PageNames {
    const char *diagnosis, *drug, *info, *last, *nameLabel, *codeLabel, *group, *hint, *generic, *packs, *signature,
        *days;
    const char* caption;
};
// Indexed by page number minus one. The numbers follow no pattern from page to page, for instance
// the packs field is DBEdit4, DBEdit1 and DBEdit3 on pages I, II and III, so a name has to be
// looked up here and can't be computed from the page.
const PageNames kPages[3] = {
    {"DBLookupComboBox4", "DBLookupComboBox1", "BitBtn4", "BitBtn6", "Label16", "Label17", "GroupBox2", "Label29",
     "DBCheckBox1", "DBEdit4", "DBEdit5", "DBEdit6", "Лекарство I"},
    {"DBLookupComboBox5", "DBLookupComboBox2", "BitBtn5", "BitBtn7", "Label19", "Label21", "GroupBox3", "Label30",
     "DBCheckBox2", "DBEdit1", "DBEdit2", "DBEdit7", "Лекарство II"},
    {"DBLookupComboBox6", "DBLookupComboBox3", "BitBtn3", "BitBtn8", "Label22", "Label24", "GroupBox4", "Label31",
     "DBCheckBox3", "DBEdit3", "DBEdit8", "DBEdit9", "Лекарство III"},
};

// Help under the help cursor: the video of a control, and whether its own action is held back (buttons, boxes,
// labels) or goes on as usual (check boxes and the month choice change their state all the same).
struct HelpTopic {
    const char* name;
    int video;
    bool holdsAction;
};
// Controls with the same role on different pages share a video, such as 186 for the three packs
// fields. The month group and its two radio buttons are listed separately with the same number, so
// a click on a button and one on the frame around it give the same help.
const HelpTopic kHelp[] = {
    {"DateTimePicker1", 175, true},   {"CheckBox1", 176, false},        {"DBEdit10", 177, true},
    {"DateTimePicker2", 178, true},   {"DBLookupComboBox4", 179, true}, {"DBLookupComboBox5", 179, true},
    {"DBLookupComboBox6", 179, true}, {"DBLookupComboBox1", 180, true}, {"DBLookupComboBox2", 180, true},
    {"BitBtn4", 181, true},           {"Label16", 182, true},           {"Label17", 183, true},
    {"BitBtn6", 184, true},           {"DBCheckBox1", 185, false},      {"DBEdit4", 186, true},
    {"DBEdit1", 186, true},           {"DBEdit3", 186, true},           {"DBEdit5", 187, true},
    {"DBEdit2", 187, true},           {"DBEdit8", 187, true},           {"DBEdit6", 188, true},
    {"DBEdit7", 188, true},           {"DBEdit9", 188, true},           {"DBRadioGroup1", 189, false},
    {"RadioOneMonth", 189, false},    {"RadioThreeMonth", 189, false},
};

// Walks from the object up through its parents and returns the first match, or null when no
// ancestor is listed. The walk is needed because a click can land on an inner widget: the line
// edit inside a QDateEdit has its own name, and its parent DateTimePicker1 supplies topic 175.
const HelpTopic* helpTopic(const QObject* o)
{
    for (const QObject* p = o; p; p = p->parent())
        for (const HelpTopic& t : kHelp)
            if (p->objectName() == QLatin1String(t.name)) return &t;
    return nullptr;
}

// Keeps an empty field apart from zero: "0" gives 0, " 12 " gives 12, while an empty or
// non-numeric text gives a null value, which then goes into the column.
QVariant intOrNull(const QString& t)
{
    bool ok = false;
    const int n = t.trimmed().toInt(&ok);
    return ok ? QVariant(n) : QVariant();
}

}  // namespace

// Slots count from 1, so slot 1 reads kPrescriptionSlots[0]. The returned window deletes itself
// when it is closed, so a caller must not delete it or use the pointer after that.
TRecept* TRecept::open(TMDIChild& owner, int slot)
{
    auto* r = new TRecept(owner, slot);
    // Placement: 15 pixels inside the examination window, which stays where the doctor put it.
    QWidget* frame = qobject_cast<QMdiSubWindow*>(owner.parentWidget()) ? owner.parentWidget() : &owner;
    // The prescription is a top-level window and is moved in screen coordinates, whereas a
    // subwindow's pos() is relative to its parent. A frame at (100, 50) inside an area that starts
    // at screen point (200, 120) gives the corner (300, 170), and the window goes to (315, 185).
    const QPoint corner = frame->isWindow() ? frame->pos() : frame->parentWidget()->mapToGlobal(frame->pos());
    r->move(corner + QPoint(15, 15));
    // Named by its slot and the sheet's own caption: the insurance check's note in the sheet's title is the sheet's.
    r->setWindowTitle(QStringLiteral("Рецепта %1 - %2").arg(slot).arg(owner.baseCaption()));
    // Of a size of its own, it is made as wide as its whole title needs, as far as the screen lets it.
    const QSize most = ui::mostSizeFor(r);
    const int titled = most.isValid() ? std::min(ui::widthForTitle(r), most.width()) : ui::widthForTitle(r);
    // build() has fixed the size, so an ordinary resize would have no effect; setFixedWidth()
    // moves both width limits. The width is only raised here, so a short title leaves the layout's
    // width as it was.
    if (titled > r->width()) r->setFixedWidth(titled);

    // The examination's own diagnoses.
    QVariantList keys;
    for (const char* c : {"LEAD_MKB", "ATTEND_MKB_1", "ATTEND_MKB_2", "ATTEND_MKB_3", "ATTEND_MKB_4"})
        keys << owner.fieldValue(QLatin1String(c));
    r->diagnoses_ = druglists::diagnosesOf(keys);
    // Every page gets the same choice of diagnoses: an empty first row without a key, then one row
    // per diagnosis with its code as text, its id under Qt::UserRole and its name as tooltip. This
    // has to come before load(), which selects the stored diagnosis in these rows by key.
    for (Page& pg : r->pages) {
        auto* model = static_cast<QStandardItemModel*>(pg.diagnosis->model());
        model->appendRow(new QStandardItem);
        for (const DiagnosisRow& d : r->diagnoses_) {
            auto* it = new QStandardItem(d.code);
            it->setData(d.mkbId, Qt::UserRole);
            it->setToolTip(d.name);
            model->appendRow(it);
        }
    }

    // A slot whose key names no stored prescription opens as a new one: the editor holds only its own copy.
    const QVariant key = owner.fieldValue(QLatin1String(AmbSheet::kPrescriptionSlots[slot - 1].link));
    std::optional<PrescriptionCopy> stored;
    if (!key.isNull()) stored = PrescriptionStore(owner.dataModule().SanvoroDB).load(key);
    r->load(stored ? *stored : PrescriptionCopy::fresh(CommonVar.DefRcptOn));
    r->show();
    return r;
}

// Being a child of the examination window ties the lifetime to it: destroying the examination
// destroys this window too. Qt::Tool still makes it a separate window on the screen.
TRecept::TRecept(TMDIChild& owner, int slot) : QWidget(&owner, Qt::Tool), owner_(&owner), slot_(slot)
{
    setObjectName(QStringLiteral("Recept"));
    setAttribute(Qt::WA_DeleteOnClose);
    FlashMedTimer = new QTimer(this);
    FlashMedTimer->setObjectName(QStringLiteral("FlashMedTimer"));
    // Each tick flips the hint, so a full on and off cycle takes 400 ms. The timer stays idle
    // until the pointer moves over a drug box.
    FlashMedTimer->setInterval(200);
    connect(FlashMedTimer, &QTimer::timeout, this, [this] { FlashMedTimerTimer(); });
    build();
}

TRecept::~TRecept() = default;

// Creates the controls and connects them before any data is loaded. Signals such as dateChanged
// and toggled also fire when code sets a value, so their handlers check loading_, or go through
// setLineValue(), which does.
void TRecept::build()
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(6, 6, 6, 6);
    v->setSpacing(4);

    auto* dateBox = new QGroupBox(QStringLiteral("Дата"));
    auto* dh = new QHBoxLayout(dateBox);
    DateTimePicker1 = new QDateEdit(QDate::currentDate());
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    dh->addWidget(DateTimePicker1);
    dh->addStretch();
    v->addWidget(dateBox);

    auto* protBox = new QGroupBox(QStringLiteral("Протокол"));
    auto* ph = new QHBoxLayout(protBox);
    ph->setSpacing(4);
    CheckBox1 = new QCheckBox;
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    DBEdit10 = new QLineEdit;
    DBEdit10->setObjectName(QStringLiteral("DBEdit10"));
    ui::limitLength(DBEdit10, 4);
    ui::setValidator(DBEdit10, new QIntValidator(0, 9999, DBEdit10));
    DBEdit10->setFixedWidth(44);
    DateTimePicker2 = new QDateEdit(QDate::currentDate());
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    DateTimePicker2->setCalendarPopup(true);
    DateTimePicker2->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    DBEdit11 = new QLineEdit;
    DBEdit11->setObjectName(QStringLiteral("DBEdit11"));
    DBEdit11->setValidator(new QIntValidator(0, 999, DBEdit11));
    DBEdit11->setFixedWidth(32);
    ph->addWidget(CheckBox1);
    ph->addWidget(new QLabel(QStringLiteral("N:")));
    ph->addWidget(DBEdit10);
    ph->addWidget(new QLabel(QStringLiteral("Дата")));
    ph->addWidget(DateTimePicker2);
    ph->addWidget(new QLabel(QStringLiteral("продължит. месеци")));
    ph->addWidget(DBEdit11);
    // The protocol fields have to start disabled here. A prescription without a protocol leaves
    // CheckBox1 unticked, no toggled signal comes, and CheckBox1Click() gets no chance to set
    // their state.
    for (QWidget* w : {static_cast<QWidget*>(DBEdit10), static_cast<QWidget*>(DateTimePicker2), static_cast<QWidget*>(DBEdit11)})
        w->setEnabled(false);
    v->addWidget(protBox);

    Label27 = new QLabel;
    Label27->setObjectName(QStringLiteral("Label27"));
    Label27->setStyleSheet(QLatin1String(kRed));
    Label27->setWordWrap(true);
    v->addWidget(Label27);

    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    for (int p = 1; p <= 3; ++p) PageControl1->addTab(buildPage(p), QString::fromUtf8(kPages[p - 1].caption));
    v->addWidget(PageControl1, 1);

    auto* months = new QGroupBox;
    months->setObjectName(QStringLiteral("DBRadioGroup1"));
    auto* mh = new QHBoxLayout(months);
    mh->setContentsMargins(6, 2, 6, 2);
    oneMonth = new QRadioButton(QStringLiteral("Едномесечна рецепта"));
    oneMonth->setObjectName(QStringLiteral("RadioOneMonth"));
    threeMonth = new QRadioButton(QStringLiteral("Тримесечна рецепта"));
    threeMonth->setObjectName(QStringLiteral("RadioThreeMonth"));
    mh->addWidget(oneMonth);
    mh->addWidget(threeMonth);
    v->addWidget(months);

    auto* buttons = new QHBoxLayout;
    BitBtn9 = new QPushButton(QStringLiteral("Предходна"));
    BitBtn9->setObjectName(QStringLiteral("BitBtn9"));
    BitBtn9->setToolTip(QStringLiteral("Предходна рецепта"));
    BitBtn1 = new QPushButton(QStringLiteral("Запис"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Отказ"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addWidget(BitBtn9);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    v->addLayout(buttons);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn9, &QPushButton::clicked, this, [this] { BitBtn9Click(); });
    connect(DateTimePicker1, &QDateEdit::dateChanged, this, [this] { DateTimePicker1Change(); });
    connect(DateTimePicker2, &QDateEdit::dateChanged, this, [this] { DateTimePicker2Change(); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    // textEdited comes from user typing and not from setText(), so the protocol number and
    // duration need no loading_ check. Code that sets these texts itself has to write copy_
    // separately.
    connect(DBEdit10, &QLineEdit::textEdited, this, [this](const QString& t) { copy_.form[QStringLiteral("PROTOK_NUM")] = intOrNull(t); });
    connect(DBEdit11, &QLineEdit::textEdited, this, [this](const QString& t) { copy_.form[QStringLiteral("PROTOK_DUR")] = intOrNull(t); });
    // Choosing one radio button switches the other off, and both emit toggled. Testing "on" lets
    // just the chosen one write MONTH_RECEPT: 0 for one month, 1 for three.
    connect(oneMonth, &QRadioButton::toggled, this, [this](bool on) { if (on && !loading_) copy_.form[QStringLiteral("MONTH_RECEPT")] = 0; });
    connect(threeMonth, &QRadioButton::toggled, this, [this](bool on) { if (on && !loading_) copy_.form[QStringLiteral("MONTH_RECEPT")] = 1; });

    // Runs once all controls sit in the layouts, because findChildren() sees just widgets that
    // already have this window as an ancestor. Some page controls had the filter installed in
    // buildPage(); Qt moves a filter installed twice instead of calling it twice.
    for (QWidget* w : findChildren<QWidget*>())
        if (helpTopic(w)) w->installEventFilter(this);
    // The size is the larger of a minimum of 345 by 367 and what the layout asks for. With a size
    // hint of 400 by 350 the window becomes 400 by 367.
    setFixedSize(std::max(345, sizeHint().width()), std::max(367, sizeHint().height()));
}

// Builds page p, counted from 1, and stores its controls in pages[p - 1]. The signal handlers
// capture p by value and look the page up again when they run, so one set of methods serves all
// three pages.
QWidget* TRecept::buildPage(int p)
{
    const PageNames& n = kPages[p - 1];
    Page& pg = pages[p - 1];
    auto* holder = new QWidget;
    auto* hv = new QVBoxLayout(holder);
    hv->setContentsMargins(2, 2, 2, 2);
    pg.group = new QGroupBox(QString::fromUtf8(n.caption));
    pg.group->setObjectName(QLatin1String(n.group));
    // Without mouse tracking a widget gets move events just while a button is held. The group
    // needs them to notice that the pointer is outside the drug box, which ends the flashing of
    // the hint.
    pg.group->setMouseTracking(true);
    pg.group->installEventFilter(this);
    hv->addWidget(pg.group);
    auto* g = new QGridLayout(pg.group);
    g->setVerticalSpacing(3);

    pg.diagnosis = new TDBLookupComboBox;
    pg.diagnosis->setObjectName(QLatin1String(n.diagnosis));
    pg.diagnosis->setModel(new QStandardItemModel(pg.diagnosis));
    pg.diagnosis->installEventFilter(this);

    pg.drug = new TDBLookupComboBox;
    pg.drug->setObjectName(QLatin1String(n.drug));
    // A table as the popup lets a drug row show several columns, such as the name, quantity and
    // active substance. Its headers and grid are hidden so that it still looks like a list.
    auto* table = new QTableView;
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setShowGrid(false);
    table->horizontalHeader()->setStretchLastSection(true);
    pg.drug->setView(table);
    pg.drugModel = new QStandardItemModel(pg.drug);
    pg.drug->setModel(pg.drugModel);
    pg.drug->setMaxVisibleItems(14);
    pg.drug->setPopupMinimumWidth(500);
    pg.drug->setMouseTracking(true);
    pg.drug->installEventFilter(this);

    pg.info = new QPushButton(QStringLiteral("?"));
    pg.info->setObjectName(QLatin1String(n.info));
    pg.info->setToolTip(QStringLiteral("Предписание"));
    pg.info->setFixedWidth(24);
    pg.last = new QPushButton(QStringLiteral("За последно?"));
    pg.last->setObjectName(QLatin1String(n.last));
    pg.nameLabel = new TClickLabel(QStringLiteral("Наименование"));
    pg.nameLabel->setObjectName(QLatin1String(n.nameLabel));
    pg.codeLabel = new TClickLabel(QStringLiteral("Код"));
    pg.codeLabel->setObjectName(QLatin1String(n.codeLabel));
    pg.nameLabel->setStyleSheet(QLatin1String(kRed));
    pg.codeLabel->setStyleSheet(QLatin1String(kBlue));
    pg.hint = new QLabel(QStringLiteral("наименование"));
    pg.hint->setObjectName(QLatin1String(n.hint));
    QFont small = pg.hint->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    pg.hint->setFont(small);
    pg.hint->setStyleSheet(QLatin1String(kRed));
    // The timer hides and shows the hint several times a second. Keeping its space while hidden
    // stops the rest of the page from shifting with each flash.
    QSizePolicy keep = pg.hint->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    pg.hint->setSizePolicy(keep);
    pg.hint->hide();
    pg.generic = new QCheckBox(QStringLiteral("Генерично заместване"));
    pg.generic->setObjectName(QLatin1String(n.generic));
    const auto edit = [](const char* name) {
        auto* e = new QLineEdit;
        e->setObjectName(QLatin1String(name));
        return e;
    };
    pg.packs = edit(n.packs);
    pg.packs->setValidator(new QIntValidator(0, 9999, pg.packs));
    pg.signature = edit(n.signature);
    ui::limitLength(pg.signature, 200);
    pg.days = edit(n.days);
    pg.days->setValidator(new QIntValidator(0, 9999, pg.days));
    // The filter lets eventFilter() see the focus arriving in this field, which is when
    // daysEnter() works out the number of days.
    pg.days->installEventFilter(this);

    g->addWidget(new QLabel(QStringLiteral("Заболяване")), 0, 0);
    g->addWidget(pg.diagnosis, 0, 1, 1, 2);
    auto* drugCaption = new QVBoxLayout;
    drugCaption->setSpacing(0);
    drugCaption->addWidget(pg.hint);
    drugCaption->addWidget(new QLabel(QStringLiteral("Лекарство")));
    g->addLayout(drugCaption, 1, 0);
    g->addWidget(pg.drug, 1, 1);
    g->addWidget(pg.info, 1, 2);
    auto* modes = new QHBoxLayout;
    modes->setSpacing(3);
    modes->addWidget(pg.nameLabel);
    modes->addWidget(new QLabel(QStringLiteral("/")));
    modes->addWidget(pg.codeLabel);
    modes->addStretch();
    modes->addWidget(pg.last);
    g->addLayout(modes, 2, 1, 1, 2);
    g->addWidget(pg.generic, 3, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Брой опаковки")), 4, 0);
    g->addWidget(pg.packs, 4, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Сигнатура")), 5, 0);
    g->addWidget(pg.signature, 5, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Бр. дни")), 6, 0);
    g->addWidget(pg.days, 6, 1, 1, 2);
    g->setColumnStretch(1, 1);

    // Tab in the order of the fields on the page, every page alike.
    ui::tabInOrder({pg.diagnosis, pg.drug, pg.info, pg.last, pg.generic, pg.packs, pg.signature, pg.days});

    // activated reports a choice made by the user, not a change of index made by code, so
    // refilling the box does not come back here. The new diagnosis goes into copy_ first, because
    // DataSource6DataChange() reads it from there to fetch the drugs.
    connect(pg.diagnosis, qOverload<int>(&QComboBox::activated), this, [this, p] {
        setLineValue(p, QStringLiteral("MKB_ID"), pages[p - 1].diagnosis->keyValue());
        DataSource6DataChange();
    });
    connect(pg.diagnosis, &TDBLookupComboBox::closeUp, this, [this, p] { diagnosisCloseUp(p); });
    connect(pg.drug, qOverload<int>(&QComboBox::activated), this,
            [this, p] { setLineValue(p, QStringLiteral("MED_ID"), pages[p - 1].drug->keyValue()); });
    connect(pg.drug, &TDBLookupComboBox::closeUp, this, [this, p] { drugCloseUp(p); });
    connect(pg.info, &QPushButton::clicked, this, [this, p] { medHelp(p); });
    connect(pg.last, &QPushButton::clicked, this, [this, p] { lastPrescribed(p); });
    connect(pg.nameLabel, &TClickLabel::clicked, this, [this, p] { switchMode(p); });
    connect(pg.codeLabel, &TClickLabel::clicked, this, [this, p] { switchMode(p); });
    // toggled also fires when showLine() sets the box, but loading_ is on then and nothing is
    // written. A null GENZAM is shown as unticked and stays null until the user changes the box.
    connect(pg.generic, &QCheckBox::toggled, this, [this, p](bool on) { setLineValue(p, QStringLiteral("GENZAM"), on ? 1 : 0); });
    connect(pg.packs, &QLineEdit::textEdited, this, [this, p](const QString& t) { setLineValue(p, QStringLiteral("PACK_NUM"), intOrNull(t)); });
    connect(pg.signature, &QLineEdit::textEdited, this, [this, p](const QString& t) {
        // An emptied signature is stored as null, not as an empty text, so that it matches a line
        // in which none was ever entered.
        setLineValue(p, QStringLiteral("SIGNATURE"), t.isEmpty() ? QVariant() : QVariant(t));
    });
    connect(pg.days, &QLineEdit::textEdited, this, [this, p](const QString& t) { setLineValue(p, QStringLiteral("DAYS"), intOrNull(t)); });
    return holder;
}

// Puts a prescription into the window. copy_ takes the edits, while asRead_ keeps the values as
// they were read and goes along to the saver in each draft.
void TRecept::load(const PrescriptionCopy& c)
{
    loading_ = true;
    copy_ = c;
    asRead_ = c;
    const QVariantMap& f = copy_.form;
    // A null date leaves the picker as build() set it, on the current date, since a QDateEdit has
    // no empty state of its own. The column in copy_ stays null.
    if (!f.value(QStringLiteral("FILL_DATE")).isNull()) DateTimePicker1->setDate(f.value(QStringLiteral("FILL_DATE")).toDate());
    if (!f.value(QStringLiteral("PROTOK_DATE")).isNull())
        DateTimePicker2->setDate(f.value(QStringLiteral("PROTOK_DATE")).toDate());
    DBEdit10->setText(f.value(QStringLiteral("PROTOK_NUM")).isNull() ? QString() : f.value(QStringLiteral("PROTOK_NUM")).toString());
    DBEdit11->setText(f.value(QStringLiteral("PROTOK_DUR")).isNull() ? QString() : f.value(QStringLiteral("PROTOK_DUR")).toString());
    (isThreeMonth(f.value(QStringLiteral("MONTH_RECEPT"))) ? threeMonth : oneMonth)->setChecked(true);
    for (int p = 1; p <= 3; ++p) showLine(p);
    loading_ = false;
    // Ticking the box runs its own reaction: the protocol editors open.
    if (!f.value(QStringLiteral("PROTOK_DATE")).isNull() || !f.value(QStringLiteral("PROTOK_NUM")).isNull())
        CheckBox1->setChecked(true);
    // showLine() has set the diagnoses but reads no drug list. This call fetches the lists for the
    // lines with a diagnosis and selects their drugs.
    DataSource6DataChange();
    // Has to come last: draft() records the texts shown in the boxes as well as copy_, so the
    // baseline for closeEvent() must be taken after the drug boxes are filled.
    lastStored_ = draft();
}

// Copies one line of copy_ into the widgets of its page, the opposite direction to setLineValue().
// Null columns are shown as empty fields.
void TRecept::showLine(int p)
{
    Page& pg = pages[p - 1];
    const QVariantMap& l = copy_.lines[p - 1];
    const bool was = loading_;
    loading_ = true;
    pg.diagnosis->setKeyValue(l.value(QStringLiteral("MKB_ID")));
    fillDrugBox(p);
    pg.generic->setChecked(l.value(QStringLiteral("GENZAM")).toInt() == 1);
    const auto t = [&](const char* c) { return l.value(QLatin1String(c)).isNull() ? QString() : l.value(QLatin1String(c)).toString(); };
    pg.packs->setText(t("PACK_NUM"));
    pg.signature->setText(t("SIGNATURE"));
    pg.days->setText(t("DAYS"));
    loading_ = was;
}

// The gate through which the page controls write their values. While loading_ is on the call does
// nothing, so showing a value can't be mistaken for an edit.
void TRecept::setLineValue(int p, const QString& column, const QVariant& value)
{
    if (loading_) return;
    copy_.lines[p - 1][column] = value;
}

// Rebuilds the box from pg.list without reading the database. The selected drug comes from copy_,
// not from the box, because clearing the model loses the selection; the signals stay blocked so
// that the rebuild does not look like a choice.
void TRecept::fillDrugBox(int p)
{
    Page& pg = pages[p - 1];
    const QVariant key = copy_.lines[p - 1].value(QStringLiteral("MED_ID"));
    QSignalBlocker block(pg.drug);
    pg.drugModel->clear();
    pg.drugModel->appendRow(new QStandardItem);
    for (const DrugRow& d : pg.list) {
        QList<QStandardItem*> row;
        // By name a row has three columns, by code two. In both cases the drug's id sits on the
        // first item, so the key lookup works the same in either mode.
        if (pg.nameMode) row << new QStandardItem(d.sellName) << new QStandardItem(d.quantMedMat) << new QStandardItem(d.activeMed);
        else row << new QStandardItem(d.nzokCod) << new QStandardItem(d.activeMed);
        row.front()->setData(d.medId, Qt::UserRole);
        pg.drugModel->appendRow(row);
    }
    if (auto* table = qobject_cast<QTableView*>(pg.drug->view())) table->resizeColumnToContents(0);
    pg.drug->setKeyValue(key);
}

// With MedControlOn set, the page offers the drugs that its query returns for the chosen
// diagnosis; otherwise it offers the active drugs whatever the diagnosis. In the first case an
// empty diagnosis returns early and leaves the present list in the box.
void TRecept::diagnosisCloseUp(int p)
{
    Page& pg = pages[p - 1];
    const QVariant diagnosis = pg.diagnosis->keyValue();
    if (CommonVar.MedControlOn) {
        if (diagnosis.isNull()) return;
        if (p == 1) pg.drug->setEnabled(false);
        // The query is closed, given the new diagnosis and opened again, in that order, so that
        // rows() belongs to this diagnosis and not to the one before.
        pg.query.close();
        pg.query.setMkbPId(diagnosis);
        pg.query.reopen();
        pg.list = pg.query.rows();
        pg.onMedicineList = false;
        fillDrugBox(p);
        if (p == 1) pg.drug->setEnabled(true);
    } else {
        pg.list = druglists::activeDrugs(owner_->dataModule().SanvoroDB);
        pg.onMedicineList = true;
        fillDrugBox(p);
    }
}

// Refreshes the drug lists of all three lines from the diagnoses in copy_. A line without a
// diagnosis is skipped and keeps its list.
void TRecept::DataSource6DataChange()
{
    std::vector<DrugRow> all;
    bool allRead = false;
    for (int p = 1; p <= 3; ++p) {
        Page& pg = pages[p - 1];
        const QVariant diagnosis = copy_.lines[p - 1].value(QStringLiteral("MKB_ID"));
        if (diagnosis.isNull()) continue;
        if (CommonVar.MedControlOn) {
            pg.query.close();
            pg.query.setMkbPId(diagnosis);
            pg.query.reopen();
            pg.list = pg.query.rows();
            pg.onMedicineList = false;
        } else {
            if (!allRead && owner_) all = druglists::activeDrugs(owner_->dataModule().SanvoroDB);
            allRead = true;
            pg.list = all;
            pg.onMedicineList = true;
        }
        fillDrugBox(p);
    }
}

// Swaps the colours of the two labels and refills the box from the list already read. The chosen
// drug survives the switch, because fillDrugBox() selects it again by its id.
void TRecept::switchMode(int p)
{
    Page& pg = pages[p - 1];
    pg.nameMode = !pg.nameMode;
    pg.nameLabel->setStyleSheet(QLatin1String(pg.nameMode ? kBlue : kRed));
    pg.codeLabel->setStyleSheet(QLatin1String(pg.nameMode ? kRed : kBlue));
    fillDrugBox(p);
    pg.drug->setEnabled(true);
}

void TRecept::drugMouseMove(int p, int x)
{
    Page& pg = pages[p - 1];
    // The left half of the box stands for names and the right half for codes. In a box 200 pixels
    // wide, x = 99 asks for names and x = 100 for codes.
    const bool left = x < pg.drug->width() / 2;
    pg.hint->setText(left ? QStringLiteral("наименование") : QStringLiteral("код"));
    // Switches just when the half under the pointer disagrees with the present mode, so the list
    // is not rebuilt on every move within one half.
    if (left != pg.nameMode) {
        // The switch is the "Наименование" label's click, with its help on page I.
        if (!(p == 1 && helpClick(182))) switchMode(p);
    }
    flashingLine_ = p;
    pg.hint->show();
    // Starting a running timer would begin its 200 ms again. With the pointer in constant motion
    // the tick would then keep being put off and the hint would not flash.
    if (!FlashMedTimer->isActive()) FlashMedTimer->start();
}

// Movement on the group outside the drug box ends the flashing. The timer is stopped before the
// hint is hidden; left running, its next tick would show the hint again.
void TRecept::groupMouseMove(int p)
{
    FlashMedTimer->stop();
    pages[p - 1].hint->hide();
}

void TRecept::FlashMedTimerTimer()
{
    // Pages count from 1, so a value below that means no line has been chosen for flashing, and
    // using it would index in front of the array.
    if (flashingLine_ < 1) return;
    QLabel* hint = pages[flashingLine_ - 1].hint;
    hint->setVisible(!hint->isVisible());
}

// Runs when the drug list closes. It drops the old number of days, shows the warnings that apply
// to the drug, and ends either in the package choice or in the drug's information window.
void TRecept::drugCloseUp(int p)
{
    Page& pg = pages[p - 1];
    // The days are worked out again for the new drug when the field is entered.
    pg.days->clear();
    // clear() does not emit textEdited, so the null has to be written to copy_ here. Otherwise the
    // field would look empty while the old number of days was still saved.
    setLineValue(p, QStringLiteral("DAYS"), QVariant());
    const QVariant key = pg.drug->keyValue();
    if (!key.isNull() && owner_) {
        db::Database& db = owner_->dataModule().SanvoroDB;
        const QVariantMap drug = db::firstRow(db, QStringLiteral("SELECT SINGLERP, PREDPIS_GROUP FROM MEDLIST WHERE MED_ID = ?"), {key});
        if (rxrules::singlePrescription(drug.value(QStringLiteral("SINGLERP"))))
            Label27->setText(rxrules::singlePrescriptionWarning(pg.drug->currentText()));
        const QVariant group = drug.value(QStringLiteral("PREDPIS_GROUP"));
        if (!group.isNull()) {
            // The doctor's code is looked up just for a drug that has a PREDPIS_GROUP. The rule
            // also takes the protocol box into account, and its message is information only: the
            // chosen drug stays on the line.
            const QVariant code = db::scalar(db,
                                             QStringLiteral("SELECT C.DOCT_CODE FROM DOCTORS D JOIN CODEDOCTORS C ON D.SIMP_ID = C.DOCT_ID "
                                                            "WHERE D.PROFF_ID = ?"),
                                             {CommonVar.DoctorId});
            if (rxrules::gpFirstGroupWarning(code, group, CheckBox1->isChecked()))
                ui::showMessage(kAttention, rxrules::kGpFirstGroupMessage);
        }
    }
    // By trade name, a name sold in several packages lets the doctor pick the package; the code names one.
    if (pg.nameMode && !key.isNull()) {
        std::vector<PackageRow> packages = druglists::packagesOf(pg.drug->currentText());
        if (packages.size() >= 2) {
            // Removes a package window left from an earlier choice, so that two of them can't
            // offer packages for different drugs at once.
            ui::freeChildrenNamed(this, QStringLiteral("MedLHelp"));
            new TSubMedForm(this, pg.drug->currentText(), std::move(packages), key, [this, p](const QVariant& medId) {
                Page& page = pages[p - 1];
                {
                    // With its signals blocked the box can't report the new key, so the line below
                    // writes the id of the picked package into copy_ itself.
                    QSignalBlocker block(page.drug);
                    page.drug->setKeyValue(medId);
                }
                setLineValue(p, QStringLiteral("MED_ID"), medId);
            });
            // With two or more packages the information window is not opened here. With none or
            // one, control falls through to medHelp().
            return;
        }
    }
    medHelp(p);
}

// The box's text decides whether the window opens, and MED_ID in copy_ decides what goes into it.
// A text without an id still opens the window, which is then left as openFor() made it.
void TRecept::medHelp(int p)
{
    Page& pg = pages[p - 1];
    if (pg.drug->currentText().isEmpty()) return;
    TPredpisForm* info = TPredpisForm::openFor(*this);
    const QVariant medId = copy_.lines[p - 1].value(QStringLiteral("MED_ID"));
    if (medId.isNull()) return;
    const QVariantMap drug = druglists::localDrug(medId);
    if (!drug.value(QStringLiteral("SELL_NAME")).isNull()) info->setWindowTitle(drug.value(QStringLiteral("SELL_NAME")).toString());
    const QStringList lines = rxrules::drugInformation(drug, p);
    if (!lines.isEmpty()) info->Memo1->setPlainText(lines.join(QLatin1Char('\n')));
}

// Looks for the patient's last prescription of the drug now in the box and tells how many days ago
// it was and for how many days. When nothing is found, no message appears.
void TRecept::lastPrescribed(int p)
{
    Page& pg = pages[p - 1];
    if (pg.drug->currentText().isEmpty() || !owner_) return;
    const auto last = PrescriptionStore(owner_->dataModule().SanvoroDB)
                          .lastPrescribed(owner_->fieldValue(QStringLiteral("PATIENT_ID")), pg.drug->keyValue());
    if (!last) return;
    ui::showMessage(kAttention, rxrules::lastPrescribedMessage(last->daysAgo, last->days));
}

void TRecept::DateTimePicker1Change()
{
    if (loading_) return;
    copy_.form[QStringLiteral("FILL_DATE")] = DateTimePicker1->date();
}

void TRecept::CheckBox1Click()
{
    const bool on = CheckBox1->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(DBEdit10), static_cast<QWidget*>(DateTimePicker2), static_cast<QWidget*>(DBEdit11)})
        w->setEnabled(on);
    // Unticking the box drops the protocol: its three columns become null and both text fields are
    // emptied. During loading the columns are left alone, as they have just been read.
    if (on || loading_) return;
    for (const char* c : {"PROTOK_NUM", "PROTOK_DATE", "PROTOK_DUR"}) copy_.form[QLatin1String(c)] = QVariant();
    DBEdit10->clear();
    DBEdit11->clear();
}

void TRecept::DateTimePicker2Change()
{
    if (loading_) return;
    // The date counts as the protocol's date just while the box is ticked. The picker goes on
    // showing a date after unticking, although the column is null by then.
    if (CheckBox1->isChecked()) copy_.form[QStringLiteral("PROTOK_DATE")] = DateTimePicker2->date();
}

// Besides the line's MED_ID this clears the form column that refers to drug line p. The packs,
// signature and days stay as entered.
void TRecept::clearDrug(int p)
{
    setLineValue(p, QStringLiteral("MED_ID"), QVariant());
    copy_.form[QLatin1String(drugLineLink(p))] = QVariant();
    pages[p - 1].drug->setKeyValue(QVariant());
}

void TRecept::clearDiagnosis(int p)
{
    setLineValue(p, QStringLiteral("MKB_ID"), QVariant());
    pages[p - 1].diagnosis->setKeyValue(QVariant());
}

// Takes a snapshot for the saver and for the comparison on closing: the edited values, the values
// as read and the texts on the screen.
PrescriptionDraft TRecept::draft() const
{
    PrescriptionDraft d;
    d.copy = copy_;
    d.asRead = asRead_;
    for (int p = 1; p <= 3; ++p) {
        const Page& pg = pages[p - 1];
        d.shown[p - 1] = {pg.drug->currentText(), pg.diagnosis->currentText(), pg.packs->text(), pg.signature->text(),
                          pg.days->text()};
    }
    // The dates and the tick are taken from the controls themselves. A picker that nobody touched
    // emits no dateChanged and so writes nothing into copy_, though the user sees a date in it.
    d.fillDate = DateTimePicker1->date();
    d.protocolTicked = CheckBox1->isChecked();
    d.protocolDate = DateTimePicker2->date();
    if (owner_) {
        d.patientId = owner_->fieldValue(QStringLiteral("PATIENT_ID"));
        d.slotNumber = owner_->fieldValue(QLatin1String(AmbSheet::kPrescriptionSlots[slot_ - 1].number));
    }
    return d;
}

void TRecept::BitBtn1Click()
{
    if (helpClick(191) || !owner_) return;
    const PrescriptionDraft d = draft();
    PrescriptionSaver saver(owner_->dataModule().SanvoroDB,
                            Settings::number(QString::fromLatin1(Settings::DbLockTimeout), 5));
    const PrescriptionSaveOutcome out = saver.save(d, unconfirmed_);
    // An earlier save whose result is still unknown is handed to the saver with the next attempt.
    // A stopped attempt leaves this note as it was; any other result replaces it.
    if (out.result != PrescriptionSaveOutcome::Result::Stopped) unconfirmed_ = out.unconfirmed;
    // Only Saved continues below the switch. The other results return with the window open, the
    // input in place and the examination's fields unchanged.
    switch (out.result) {
    case PrescriptionSaveOutcome::Result::Saved: break;
    case PrescriptionSaveOutcome::Result::Stopped: return;
    case PrescriptionSaveOutcome::Result::ChangedElsewhere:
        ui::showMessage(QStringLiteral("Внимание!"),
                        QStringLiteral("Рецептата е променена от друг потребител, след като я отворихте. Рецептата не "
                                       "е записана. Затворете прозореца и го отворете отново, за да видите промените."));
        return;
    case PrescriptionSaveOutcome::Result::Failed:
        if (out.unconfirmed) return;  // the saver has said that it is not known yet
        ui::showMessage(QStringLiteral("Внимание!"),
                        out.lockConflict ? QStringLiteral("Рецептата не е записана: броячът на рецептите или рецептата "
                                                          "се записват в момента от друг потребител. Опитайте отново.")
                                         : QStringLiteral("Рецептата не е записана: ") + out.error);
        return;
    }
    // Committed: only now does the examination record learn of it.
    const AmbSheet::PrescriptionSlot& s = AmbSheet::kPrescriptionSlots[slot_ - 1];
    // The stored state becomes both the working copy and the state as read. The next save from
    // this window is then compared with what this one wrote, not with the values from before it.
    copy_ = asRead_ = out.stored;
    // A new prescription gives the examination its key, its number if one was taken, and an added
    // therapy line. A changed one keeps the key and number, and its existing therapy line is
    // replaced, found by the number.
    if (out.newPrescription) {
        owner_->setFieldValue(QLatin1String(s.link), out.rpformId);
        if (out.numberTaken) owner_->setFieldValue(QLatin1String(s.number), out.number);
        owner_->setFieldValue(QStringLiteral("TERAPY"), PrescriptionSaver::appendTherapy(
                                                            owner_->fieldValue(QStringLiteral("TERAPY")), out.therapyLine));
    } else if (!out.therapyLine.isEmpty()) {
        // A changed prescription: its line in the therapy says what it holds now.
        owner_->setFieldValue(QStringLiteral("TERAPY"),
                              PrescriptionSaver::replaceTherapy(owner_->fieldValue(QStringLiteral("TERAPY")),
                                                                out.number, out.therapyLine));
    }
    // Stored by an earlier save, changed since: the changes stay on the blank for the next "Запис".
    lastStored_ = draft();
    // Has to follow the draft() above. In the opposite order the baseline would already contain
    // the later changes, and closeEvent() would compare them with themselves and not ask. Without
    // later changes the draft equals the baseline, so close() goes through without a question.
    if (out.laterChanges) copy_ = *out.laterChanges;
    else close();
}

void TRecept::BitBtn2Click()
{
    if (helpClick(192)) return;
    // The editor works on its own copy: closing it drops what was typed.
    givenUp_ = true;
    close();
}

void TRecept::closeEvent(QCloseEvent* e)
{
    // "Да" (and Escape) goes back to the prescription; only the button that says so closes it without its data.
    if (!givenUp_ && !draft().sameBlank(lastStored_) &&
        ui::keepOrDiscard(kAttention,
                          QStringLiteral("Данните в рецептата не са записани. Желаете ли да ги запишете?"),
                          QStringLiteral("Не, затвори без запис"))) {
        // An ignored close event keeps the window open; since it deletes itself on closing,
        // accepting the event here would lose the input.
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

void TRecept::BitBtn9Click()
{
    if (helpClick(190) || !owner_) return;
    // The list of old prescriptions is a direct child with this name, so a second press finds the
    // open one and does nothing.
    if (findChild<TOldRecept*>(QStringLiteral("OldRep"), Qt::FindDirectChildrenOnly)) return;
    std::vector<oldprescriptions::Row> rows;
    // The rows are read before the list window is created, so a database error ends in a message
    // and no empty window is left behind.
    try {
        rows = oldprescriptions::list(owner_->dataModule().SanvoroDB, owner_->fieldValue(QStringLiteral("PATIENT_ID")),
                                      QDate::currentDate());
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, QStringLiteral("Предходните рецепти не могат да бъдат прочетени!\n") + e.message());
        return;
    }
    auto* list = new TOldRecept(*this, std::move(rows));
    list->move(pos() + QPoint(15, 15));
    list->show();
}

// Takes over the protocol and the three drug lines of an old prescription; the fill date and the
// choice of one or three months stay. asRead_ is not touched, so the result counts as unsaved
// input until it is stored with "Запис".
void TRecept::copyOldPrescription(int rpformId)
{
    if (!owner_) return;
    std::optional<oldprescriptions::Copied> old;
    try {
        old = oldprescriptions::read(owner_->dataModule().SanvoroDB, rpformId);
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, QStringLiteral("Рецептата не може да бъде прочетена!\n") + e.message());
        return;
    }
    if (!old) return;
    copy_.form[QStringLiteral("PROTOK_NUM")] = old->protocolNumber;
    copy_.form[QStringLiteral("PROTOK_DATE")] = old->protocolDate;
    {
        const bool was = loading_;
        // The values are already in copy_. The guard keeps setDate() from writing the picker's
        // date back through DateTimePicker2Change().
        loading_ = true;
        DBEdit10->setText(old->protocolNumber.isNull() ? QString() : old->protocolNumber.toString());
        if (!old->protocolDate.isNull()) DateTimePicker2->setDate(old->protocolDate.toDate());
        loading_ = was;
    }
    // Ticking the box runs its own reaction: the protocol fields become editable.
    if (!old->protocolNumber.isNull()) CheckBox1->setChecked(true);
    for (int p = 1; p <= 3; ++p) {
        // Merges column by column: a column that the old line carries replaces the present value,
        // and one that it lacks keeps it.
        for (auto it = old->lines[p - 1].cbegin(); it != old->lines[p - 1].cend(); ++it)
            copy_.lines[p - 1][it.key()] = it.value();
        showLine(p);
    }
    // The copied diagnoses may call for other drug lists, so these are read again and the copied
    // drugs selected in them.
    DataSource6DataChange();
}

// Proposes the number of days from the package content, the number of packs and the daily dose in
// the signature. It acts just on an empty field, so a number already entered is kept, and it needs
// both packs and signature filled.
void TRecept::daysEnter(int p)
{
    Page& pg = pages[p - 1];
    if (!pg.days->text().isEmpty() || pg.packs->text().isEmpty() || pg.signature->text().isEmpty()) return;
    const QVariant medId = copy_.lines[p - 1].value(QStringLiteral("MED_ID"));
    if (medId.isNull() || !owner_) return;
    const QVariant pack =
        db::scalar(owner_->dataModule().SanvoroDB, QStringLiteral("SELECT PACK FROM MEDLIST WHERE MED_ID = ?"), {medId});
    // An invalid value means that the drug was not found, a null one that its PACK is empty.
    // Either way the field stays empty for the doctor to fill in.
    if (!pack.isValid() || pack.isNull()) return;
    const int days = dosage::days(dosage::unitsPerPackage(pack.toString()), pg.packs->text(),
                                  dosage::dailyDose(pg.signature->text()));
    pg.days->setText(QString::number(days));
    // setText() does not emit textEdited, so the computed number is written to copy_ here as well.
    setLineValue(p, QStringLiteral("DAYS"), days);
}

bool TRecept::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
        // Help comes before the other mouse handling. In help mode, a right click on a control
        // whose topic holds its action shows the video and does not clear the field.
        if (const HelpTopic* t = helpTopic(watched); t && helpMode()) {
            helpClick(t->video);
            if (t->holdsAction) return true;
        }
        auto* me = static_cast<QMouseEvent*>(e);
        // A right click empties the drug or diagnosis box under the pointer. Returning true ends
        // the event there, so the box itself does not react to the press.
        if (me->button() == Qt::RightButton) {
            for (int p = 1; p <= 3; ++p) {
                if (watched == pages[p - 1].drug) {
                    clearDrug(p);
                    return true;
                }
                if (watched == pages[p - 1].diagnosis) {
                    clearDiagnosis(p);
                    return true;
                }
            }
        }
    } else if (e->type() == QEvent::MouseMove) {
        for (int p = 1; p <= 3; ++p) {
            // The position is relative to the watched widget, which is the drug box itself, so x
            // can be compared directly with half of its width.
            if (watched == pages[p - 1].drug) drugMouseMove(p, static_cast<QMouseEvent*>(e)->position().toPoint().x());
            else if (watched == pages[p - 1].group) groupMouseMove(p);
        }
    } else if (e->type() == QEvent::FocusIn) {
        for (const Page& pg : pages)
            if (watched == pg.drug) SwitchKeyboard(QStringLiteral("En"));
        for (int p = 1; p <= 3; ++p)
            if (watched == pages[p - 1].days) daysEnter(p);
    }
    // Moves and focus changes are only observed. They are passed on, so the controls still get
    // their normal behaviour.
    return QWidget::eventFilter(watched, e);
}

}  // namespace quorvel
