/*
 * Drives the editor window of a drug protocol with up to three drugs and the small window that
 * offers the patient's previous protocol. Opening reads the protocol linked in the examination, or
 * starts a fresh one, into two equal copies: copy_ takes the edits and asRead_ keeps what was
 * read. Control signals write into copy_, while show() goes the other way and raises loading_ so
 * that filling the controls does not count as editing. The chosen diagnosis and the module's
 * settings decide the shared drug list, from which the three drug boxes are refilled. Saving hands
 * both copies to ProtocolSaver, and the examination gets its link only after success.
 */
#include "prescriptions/LekProt.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "examination/ExamControls.h"
#include "examination/ExamWindow.h"
#include "platform/core/Settings.h"
#include "platform/db/DbError.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/LengthLimit.h"
#include "platform/ui/Messages.h"
#include "prescriptions/Predpis.h"
#include "prescriptions/PrescriptionRules.h"
#include "shell/CommonVar.h"
#include "shell/ContextHelp.h"
#include "shell/DataModule1.h"

namespace quorvel {

namespace {

// On the two mode captions blue marks the mode in use and red the one a click would switch to; the
// flashing hint is red as well.
const char* const kBlue = "color: #1a3fd0;";
const char* const kRed = "color: #d01a1a;";

// Object names and column names of one drug page. The control numbers follow no pattern across the
// pages: the day dose is DBEdit4 on page I, DBEdit3 on page II and DBEdit9 on page III, so take
// them from kPages and do not compute them. The names must also agree with kHelp, which finds its
// topics by object name.
struct PageNames {
    const char *drug, *nameLabel, *codeLabel, *day, *month, *period, *total, *info, *hint, *caption;
    const char *dayColumn, *monthColumn, *totalColumn, *medColumn;
};
const PageNames kPages[3] = {
    {"DBLookupComboBox1", "Label16", "Label17", "DBEdit4", "DBEdit5", "DBEdit6", "DBEdit12", "BitBtn4", "Label30",
     "Лекарство I", "DAY_DOZE1", "MONTH_DOZE1", "TOTAL_MED_1", "MED1_ID"},
    {"DBLookupComboBox2", "Label19", "Label21", "DBEdit3", "DBEdit7", "DBEdit8", "DBEdit13", "BitBtn5", "Label31",
     "Лекарство II", "DAY_DOZE2", "MONTH_DOZE2", "TOTAL_MED_2", "MED2_ID"},
    {"DBLookupComboBox3", "Label22", "Label24", "DBEdit9", "DBEdit10", "DBEdit11", "DBEdit14", "BitBtn3", "Label32",
     "Лекарство III", "DAY_DOZE3", "MONTH_DOZE3", "TOTAL_MED_3", "MED3_ID"},
};

// The help video of each control under the help cursor; its own action is then held back.
struct HelpTopic {
    const char* name;
    int video;
};
// Controls with the same role share a video, so the three drug boxes all give 209 and the three
// day doses 210.
const HelpTopic kHelp[] = {
    {"DBEdit1", 205},  {"DateTimePicker1", 206}, {"DBEdit2", 207},   {"DBLookupComboBox4", 208},
    {"DBLookupComboBox1", 209}, {"DBLookupComboBox2", 209}, {"DBLookupComboBox3", 209},
    {"DBEdit4", 210},  {"DBEdit3", 210},  {"DBEdit9", 210},  {"DBEdit5", 211},  {"DBEdit7", 211},
    {"DBEdit10", 211}, {"DBEdit6", 212},  {"DBEdit8", 212},  {"DBEdit11", 212}, {"DBEdit12", 213},
    {"DBEdit13", 213}, {"DBEdit14", 213}, {"DBEdit15", 214},
};

// Climbs from the object through its parents until a name is found in kHelp, so a part inside a
// listed control gets that control's video. The result 0 means there is no topic, and eventFilter
// relies on that.
int helpVideo(const QObject* o)
{
    for (const QObject* p = o; p; p = p->parent())
        for (const HelpTopic& t : kHelp)
            if (p->objectName() == QLatin1String(t.name)) return t.video;
    return 0;
}

// Blank text counts as empty just as null does, but a number 0 does not, because its text is "0".
bool isEmpty(const QVariant& v) { return !v.isValid() || v.isNull() || v.toString().trimmed().isEmpty(); }

QString shown(const QVariant& v) { return isEmpty(v) ? QString() : v.toString().trimmed(); }

// Only a text of length zero becomes null; blanks that were typed are kept as they are.
QVariant textOrNull(const QString& t) { return t.isEmpty() ? QVariant() : QVariant(t); }

// Examination columns that hold the protocol link, indexed by slot - 1: slot 1 uses MED_PROTOK,
// slot 2 uses MED_PROTOK2.
const QString kLinks[2] = {QStringLiteral("MED_PROTOK"), QStringLiteral("MED_PROTOK2")};

}  // namespace

// Reads first and builds the window afterwards, so a failed read leaves nothing to clean up and
// returns null. The slot must be 1 or 2, because it indexes kLinks here before the constructor
// sees it.
TLekProt* TLekProt::open(TMDIChild& owner, int slot)
{
    // A link that names no stored protocol opens a new one: nothing typed here reaches another protocol's row. A
    // stored protocol that cannot be read opens nothing: a new one would take a number and the sheet's link.
    std::optional<ProtocolCopy> stored;
    try {
        stored = drugprotocol::load(owner.dataModule().SanvoroDB, owner.fieldValue(kLinks[slot - 1]));
    } catch (const db::DbError& err) {
        ui::showMessage(QStringLiteral("Внимание"),
                        QStringLiteral("Лекарственият протокол не може да бъде прочетен от базата данни и не е "
                                       "отворен.\n%1")
                            .arg(err.message()));
        return nullptr;
    }
    auto* e = new TLekProt(owner, slot);
    // When the examination sits in an MDI subwindow, that frame gives the position. A child's
    // pos() is relative to its parent, while the editor is a top-level tool window, so the corner
    // has to be mapped to screen coordinates before the offset of 15 pixels is added.
    QWidget* frame = qobject_cast<QMdiSubWindow*>(owner.parentWidget()) ? owner.parentWidget() : &owner;
    const QPoint corner = frame->isWindow() ? frame->pos() : frame->parentWidget()->mapToGlobal(frame->pos());
    e->move(corner + QPoint(15, 15));
    e->setWindowTitle(QStringLiteral("Лекарствен протокол - ") + owner.baseCaption());

    // The disease box offers only the examination's own diagnoses: the leading one and up to four
    // attendant ones. It must be filled before load(), which selects the stored DIAG_ID in it and
    // then builds the drug lists from that selection.
    QVariantList keys;
    for (const char* c : {"LEAD_MKB", "ATTEND_MKB_1", "ATTEND_MKB_2", "ATTEND_MKB_3", "ATTEND_MKB_4"})
        keys << owner.fieldValue(QLatin1String(c));
    e->diagnoses_ = druglists::diagnosesOf(keys);
    auto* model = static_cast<QStandardItemModel*>(e->DBLookupComboBox4->model());
    // The blank first row lets the user take the diagnosis back; it carries no key.
    model->appendRow(new QStandardItem);
    for (const DiagnosisRow& d : e->diagnoses_) {
        auto* it = new QStandardItem(d.code);
        it->setData(d.mkbId, Qt::UserRole);
        it->setToolTip(d.name);
        model->appendRow(it);
    }

    e->load(stored ? *stored : ProtocolCopy::fresh());
    // The qualified call is needed because TLekProt::show(row), which fills the controls, hides
    // QWidget::show().
    e->QWidget::show();
    return e;
}

// As a tool window with the examination as parent, the editor stays above it and is destroyed with
// it. Any slot other than 2 is kept as 1, so slot_ - 1 is a valid index into kLinks.
TLekProt::TLekProt(TMDIChild& owner, int slot)
    : QWidget(&owner, Qt::Tool | Qt::WindowStaysOnTopHint), owner_(&owner), slot_(slot == 2 ? 2 : 1)
{
    setObjectName(QStringLiteral("MedProt"));
    setAttribute(Qt::WA_DeleteOnClose);
    FlashMedTimer = new QTimer(this);
    FlashMedTimer->setObjectName(QStringLiteral("FlashMedTimer"));
    // The hint changes state every 200 ms, so one full on and off cycle takes 400 ms. The timer is
    // not started here but by the first mouse move over a drug box.
    FlashMedTimer->setInterval(200);
    connect(FlashMedTimer, &QTimer::timeout, this, [this] { FlashMedTimerTimer(); });
    build();
}

TLekProt::~TLekProt() = default;

// Creates the controls first and connects them last. Each input that has a help topic gets this
// window as event filter, since eventFilter() is where a press under the help cursor is caught.
void TLekProt::build()
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(6, 6, 6, 6);
    v->setSpacing(4);
    auto* head = new QGridLayout;
    head->setHorizontalSpacing(4);
    const auto edit = [this](const char* name) {
        auto* e = new QLineEdit;
        e->setObjectName(QLatin1String(name));
        e->installEventFilter(this);
        return e;
    };
    DBEdit1 = edit("DBEdit1");
    DBEdit1->setReadOnly(true);  // the number comes from the counter only
    DBEdit1->setFixedWidth(70);
    DateTimePicker1 = new QDateEdit(QDate::currentDate());
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    DateTimePicker1->installEventFilter(this);
    DBEdit2 = edit("DBEdit2");
    DBEdit2->setFixedWidth(40);
    ui::limitLength(DBEdit2, 4);
    DBLookupComboBox4 = new TDBLookupComboBox;
    DBLookupComboBox4->setObjectName(QStringLiteral("DBLookupComboBox4"));
    DBLookupComboBox4->setModel(new QStandardItemModel(DBLookupComboBox4));
    DBLookupComboBox4->installEventFilter(this);
    DBEdit15 = edit("DBEdit15");
    ui::limitLength(DBEdit15, 50);
    head->addWidget(new QLabel(QStringLiteral("N:")), 0, 0);
    head->addWidget(DBEdit1, 0, 1);
    head->addWidget(new QLabel(QStringLiteral("Дата")), 0, 2);
    head->addWidget(DateTimePicker1, 0, 3);
    head->addWidget(new QLabel(QStringLiteral("За срок")), 0, 4);
    head->addWidget(DBEdit2, 0, 5);
    head->addWidget(new QLabel(QStringLiteral("Заболяване")), 1, 0);
    head->addWidget(DBLookupComboBox4, 1, 1, 1, 5);
    v->addLayout(head);

    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The captions are Cyrillic and need fromUtf8; the object and column names in kPages are plain
    // ASCII, for which QLatin1String is enough.
    for (int p = 1; p <= 3; ++p) PageControl1->addTab(buildPage(p), QString::fromUtf8(kPages[p - 1].caption));
    v->addWidget(PageControl1, 1);

    auto* all = new QHBoxLayout;
    all->addWidget(new QLabel(QStringLiteral("Общо колич. за срока на дейст. на протокола:")));
    all->addWidget(DBEdit15, 1);
    v->addLayout(all);

    auto* buttons = new QHBoxLayout;
    BitBtn6 = new QPushButton(QStringLiteral("Предходен"));
    BitBtn6->setObjectName(QStringLiteral("BitBtn6"));
    BitBtn2 = new QPushButton(QStringLiteral("Запис"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn1 = new QPushButton(QStringLiteral("Изход"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    for (QPushButton* b : {BitBtn6, BitBtn2, BitBtn1}) b->setAutoDefault(false);
    buttons->addWidget(BitBtn6);
    buttons->addStretch();
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn1);
    v->addLayout(buttons);

    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn6, &QPushButton::clicked, this, [this] { BitBtn6Click(); });
    // textChanged and not textEdited: the period must also reach the three pages when show() sets
    // it from the program. The other text fields use textEdited, which setText() does not emit, so
    // filling them never writes back.
    connect(DBEdit2, &QLineEdit::textChanged, this, [this] { DBEdit2Change(); });
    connect(DBEdit15, &QLineEdit::textEdited, this,
            [this](const QString& t) { setValue(QStringLiteral("ALL_QUALITY"), textOrNull(t)); });
    connect(DBLookupComboBox4, qOverload<int>(&QComboBox::activated), this,
            [this] { setValue(QStringLiteral("DIAG_ID"), DBLookupComboBox4->keyValue()); });
    connect(DBLookupComboBox4, &TDBLookupComboBox::closeUp, this, [this] { DBLookupComboBox4CloseUp(); });
    // The layout's size hint wins when it is larger: a hint 380 wide gives a minimum of 420, a
    // hint 500 wide gives 500.
    setMinimumSize(std::max(420, sizeHint().width()), std::max(330, sizeHint().height()));
}

// Builds page p, counted from 1, and stores its controls in pages[p - 1]. The returned holder goes
// to the tab widget, which takes ownership.
QWidget* TLekProt::buildPage(int p)
{
    const PageNames& n = kPages[p - 1];
    Page& pg = pages[p - 1];
    pg.holder = new QWidget;
    // Without mouse tracking Qt reports moves only while a button is held. The holder needs it to
    // notice that the pointer has left the drug box, and the box needs it to follow the pointer
    // across its halves.
    pg.holder->setMouseTracking(true);
    pg.holder->installEventFilter(this);
    auto* g = new QGridLayout(pg.holder);
    g->setVerticalSpacing(3);
    pg.drug = new TDBLookupComboBox;
    pg.drug->setObjectName(QLatin1String(n.drug));
    // A table serves as the popup so that a drug can show several columns, such as name, quantity
    // and active substance; the combo box takes ownership of it.
    auto* table = new QTableView;
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setShowGrid(false);
    table->horizontalHeader()->setStretchLastSection(true);
    pg.drug->setView(table);
    pg.drugModel = new QStandardItemModel(pg.drug);
    pg.drug->setModel(pg.drugModel);
    pg.drug->setPopupMinimumWidth(420);
    pg.drug->setMouseTracking(true);
    pg.drug->installEventFilter(this);
    pg.nameLabel = new TClickLabel(QStringLiteral("Наименование"));
    pg.nameLabel->setObjectName(QLatin1String(n.nameLabel));
    pg.codeLabel = new TClickLabel(QStringLiteral("Код"));
    pg.codeLabel->setObjectName(QLatin1String(n.codeLabel));
    pg.nameLabel->setStyleSheet(QLatin1String(kRed));
    pg.codeLabel->setStyleSheet(QLatin1String(kBlue));
    pg.hint = new QLabel(QStringLiteral("наименование"));
    pg.hint->setObjectName(QLatin1String(n.hint));
    pg.hint->setStyleSheet(QLatin1String(kRed));
    QSizePolicy keep = pg.hint->sizePolicy();
    // The hint keeps its place while hidden; otherwise the page would jump each time it flashes.
    keep.setRetainSizeWhenHidden(true);
    pg.hint->setSizePolicy(keep);
    pg.hint->hide();
    pg.info = new QPushButton(QStringLiteral("?"));
    pg.info->setObjectName(QLatin1String(n.info));
    pg.info->setFixedWidth(24);
    pg.info->setAutoDefault(false);
    const auto edit = [this](const char* name) {
        auto* e = new QLineEdit;
        e->setObjectName(QLatin1String(name));
        ui::limitLength(e, 50);
        e->installEventFilter(this);
        return e;
    };
    pg.day = edit(n.day);
    pg.month = edit(n.month);
    pg.period = edit(n.period);
    // Read-only because the period is entered once in DBEdit2, and DBEdit2Change() repeats it on
    // all three pages.
    pg.period->setReadOnly(true);
    pg.total = edit(n.total);

    auto* drugCaption = new QVBoxLayout;
    drugCaption->setSpacing(0);
    drugCaption->addWidget(pg.hint);
    drugCaption->addWidget(new QLabel(QStringLiteral("Лекарство")));
    g->addLayout(drugCaption, 0, 0);
    g->addWidget(pg.drug, 0, 1);
    g->addWidget(pg.info, 0, 2);
    auto* modes = new QHBoxLayout;
    modes->addWidget(pg.nameLabel);
    modes->addWidget(new QLabel(QStringLiteral("/")));
    modes->addWidget(pg.codeLabel);
    modes->addStretch();
    g->addLayout(modes, 1, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Дневна доза")), 2, 0);
    g->addWidget(pg.day, 2, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Месечна доза")), 3, 0);
    g->addWidget(pg.month, 3, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("За срок от")), 4, 0);
    g->addWidget(pg.period, 4, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Общо количество")), 5, 0);
    g->addWidget(pg.total, 5, 1, 1, 2);
    g->setColumnStretch(1, 1);
    g->setRowStretch(6, 1);

    // A choice goes into the copy under the page's own key column, so page II writes MED2_ID. The
    // activated signal comes from the user's choice only, not from a refill of the box.
    const QString med = QLatin1String(n.medColumn);
    connect(pg.drug, qOverload<int>(&QComboBox::activated), this,
            [this, p, med] { setValue(med, pages[p - 1].drug->keyValue()); });
    connect(pg.info, &QPushButton::clicked, this, [this, p] { medHelp(p); });
    connect(pg.nameLabel, &TClickLabel::clicked, this, [this, p] { switchMode(p); });
    connect(pg.codeLabel, &TClickLabel::clicked, this, [this, p] { switchMode(p); });
    const std::pair<QLineEdit*, const char*> texts[] = {
        {pg.day, n.dayColumn}, {pg.month, n.monthColumn}, {pg.total, n.totalColumn}};
    for (const auto& [e, column] : texts) {
        const QString c = QLatin1String(column);
        connect(e, &QLineEdit::textEdited, this, [this, c](const QString& t) { setValue(c, textOrNull(t)); });
    }
    return pg.holder;
}

// Edits reach copy_ alone and never asRead_, so the saver receives both the edited row and the row
// as it was read. While show() fills the controls nothing is written.
void TLekProt::setValue(const QString& column, const QVariant& value)
{
    if (loading_) return;
    copy_.row[column] = value;
}

// Makes both copies equal and then fills the controls. The date lives in its control and not in
// copy_: a new protocol gets today, and a stored one without a date keeps the day set when the
// picker was created.
void TLekProt::load(const ProtocolCopy& c)
{
    copy_ = c;
    asRead_ = c;
    const QVariant date = c.row.value(QStringLiteral("PROT_DATE"));
    if (!c.stored) DateTimePicker1->setDate(QDate::currentDate());
    else if (!isEmpty(date)) DateTimePicker1->setDate(date.toDate());
    show(copy_.row);
}

// Fills the controls from a row. DBEdit2 emits textChanged here, and with loading_ raised its
// handler updates the page texts but leaves copy_ alone. The flag is lowered before the drug lists
// are rebuilt, because they are filled from copy_ and write nothing into it.
void TLekProt::show(const QVariantMap& row)
{
    loading_ = true;
    DBEdit1->setText(shown(row.value(QStringLiteral("PROT_NUM"))));
    DBEdit2->setText(shown(row.value(QStringLiteral("FOR_PERIOD"))));
    DBEdit15->setText(shown(row.value(QStringLiteral("ALL_QUALITY"))));
    DBLookupComboBox4->setKeyValue(row.value(QStringLiteral("DIAG_ID")));
    for (int p = 1; p <= 3; ++p) {
        const PageNames& n = kPages[p - 1];
        Page& pg = pages[p - 1];
        pg.day->setText(shown(row.value(QLatin1String(n.dayColumn))));
        pg.month->setText(shown(row.value(QLatin1String(n.monthColumn))));
        pg.total->setText(shown(row.value(QLatin1String(n.totalColumn))));
        pg.period->setText(shown(row.value(QStringLiteral("FOR_PERIOD"))));
    }
    loading_ = false;
    DataSource1DataChange();
}

// Rebuilds all three boxes from list_, each in its own mode: name mode has three columns, code
// mode two. Whatever the first column shows, it carries the drug's key. The selection is restored
// from copy_, so a refill after a new diagnosis or a mode switch does not alter the stored drug
// keys.
void TLekProt::fillDrugBoxes()
{
    for (int p = 1; p <= 3; ++p) {
        Page& pg = pages[p - 1];
        // Clearing and refilling moves the current index, and the blocker keeps the box from
        // announcing that as a change.
        QSignalBlocker block(pg.drug);
        pg.drugModel->clear();
        pg.drugModel->appendRow(new QStandardItem);
        for (const DrugRow& d : list_) {
            QList<QStandardItem*> row;
            if (pg.nameMode) row << new QStandardItem(d.sellName) << new QStandardItem(d.quantMedMat);
            else row << new QStandardItem(d.nzokCod);
            row << new QStandardItem(d.activeMed);
            row.front()->setData(d.medId, Qt::UserRole);
            pg.drugModel->appendRow(row);
        }
        if (auto* table = qobject_cast<QTableView*>(pg.drug->view())) table->resizeColumnToContents(0);
        pg.drug->setKeyValue(copy_.row.value(QLatin1String(kPages[p - 1].medColumn)));
    }
}

// Chooses the drug list after a row has been shown. With MedControlOn the list comes from a query
// on the selected diagnosis, which stays closed when none is selected; otherwise it is the general
// list of active drugs, whatever the diagnosis.
void TLekProt::DataSource1DataChange()
{
    const QVariant diagnosis = DBLookupComboBox4->keyValue();
    if (CommonVar.MedControlOn) {
        query_.close();
        if (!diagnosis.isNull()) {
            query_.setMkbPId(diagnosis);
            query_.reopen();
        }
        list_ = query_.rows();
    } else if (owner_) {
        list_ = druglists::activeDrugs(owner_->dataModule().SanvoroDB);
    }
    fillDrugBoxes();
}

// The same choice of list when the user closes the disease box, except that under MedControlOn a
// blank diagnosis changes nothing.
void TLekProt::DBLookupComboBox4CloseUp()
{
    const QVariant diagnosis = DBLookupComboBox4->keyValue();
    if (CommonVar.MedControlOn) {
        if (diagnosis.isNull()) return;  // the list stays as it was
        // The query is closed before it gets its new parameter and then reopened, so the rows
        // belong to the diagnosis just chosen.
        query_.close();
        query_.setMkbPId(diagnosis);
        query_.reopen();
        list_ = query_.rows();
    } else if (owner_) {
        list_ = druglists::activeDrugs(owner_->dataModule().SanvoroDB);
    }
    fillDrugBoxes();
}

// Repeats the typed period on the three pages, also during loading. Outside loading it stores the
// number in FOR_PERIOD, or null when the text is no period, and the worded form in the three
// MED_PERIOD columns. Clearing the field leaves those words as they were.
void TLekProt::DBEdit2Change()
{
    for (Page& pg : pages) pg.period->setText(DBEdit2->text());
    if (loading_) return;
    const QString t = DBEdit2->text();
    copy_.row[QStringLiteral("FOR_PERIOD")] = drugprotocol::period(t) ? QVariant(*drugprotocol::period(t)) : QVariant();
    if (t.isEmpty()) return;
    // A text that is no period leaves the three period texts as they were.
    if (const auto words = drugprotocol::periodText(t))
        for (const char* c : {"MED_PERIOD1", "MED_PERIOD2", "MED_PERIOD3"}) copy_.row[QLatin1String(c)] = *words;
}

// Toggles page p between search by name and by code and swaps the caption colours. All boxes are
// refilled, but only this page's columns change. The box is disabled meanwhile so that it takes no
// input during the refill.
void TLekProt::switchMode(int p)
{
    Page& pg = pages[p - 1];
    pg.drug->setEnabled(false);
    pg.nameMode = !pg.nameMode;
    pg.nameLabel->setStyleSheet(QLatin1String(pg.nameMode ? kBlue : kRed));
    pg.codeLabel->setStyleSheet(QLatin1String(pg.nameMode ? kRed : kBlue));
    fillDrugBoxes();
    pg.drug->setEnabled(true);
}

// The half of the box under the pointer picks the mode: in a box 200 wide, x = 99 is the left half
// and gives names, x = 100 gives codes. The lists are rebuilt only when the pointer crosses to the
// other half, not on each move.
void TLekProt::drugMouseMove(int p, int x)
{
    Page& pg = pages[p - 1];
    const bool left = x < pg.drug->width() / 2;
    pg.hint->setText(left ? QStringLiteral("наименование") : QStringLiteral("код"));
    if (left != pg.nameMode) switchMode(p);
    flashingDrug_ = p;
    pg.hint->show();
    // Starting a running timer would begin its 200 ms anew, and with a steadily moving pointer the
    // hint would never flash.
    if (!FlashMedTimer->isActive()) FlashMedTimer->start();
}

// The pointer is on the page outside the box. The timer is stopped before the hint is hidden, so
// no later tick brings it back.
void TLekProt::pageMouseMove(int p)
{
    FlashMedTimer->stop();
    pages[p - 1].hint->hide();
}

void TLekProt::FlashMedTimerTimer()
{
    if (flashingDrug_ < 1) return;
    QLabel* hint = pages[flashingDrug_ - 1].hint;
    hint->setVisible(!hint->isVisible());
}

// Shows the information on the page's drug. The key comes from copy_, not from the box, and the
// data from localDrug(). Title and text are replaced only when there is something to put there;
// otherwise they stay as openFor() left them.
void TLekProt::medHelp(int p)
{
    Page& pg = pages[p - 1];
    if (pg.drug->currentText().isEmpty()) return;
    TPredpisForm* info = TPredpisForm::openFor(*this);
    const QVariant medId = copy_.row.value(QLatin1String(kPages[p - 1].medColumn));
    if (isEmpty(medId)) return;
    const QVariantMap drug = druglists::localDrug(medId);
    if (!isEmpty(drug.value(QStringLiteral("SELL_NAME")))) info->setWindowTitle(drug.value(QStringLiteral("SELL_NAME")).toString());
    const QStringList lines = rxrules::drugInformation(drug, p);
    if (!lines.isEmpty()) info->Memo1->setPlainText(lines.join(QLatin1Char('\n')));
}

// Gathers what the saver needs: both copies, plus what copy_ lacks, namely the date, the period
// exactly as typed and the texts visible in the drug boxes.
ProtocolDraft TLekProt::draft() const
{
    ProtocolDraft d;
    d.copy = copy_;
    d.asRead = asRead_;
    d.periodText = DBEdit2->text();
    d.date = DateTimePicker1->date();
    for (int p = 0; p < 3; ++p) d.drugText[p] = pages[p].drug->currentText();
    return d;
}

// Saves and closes only on success; after every other result the window stays open with the edits
// intact. When helpClick() returns true the click was used for help and nothing is saved.
void TLekProt::BitBtn2Click()
{
    if (helpClick(216) || !owner_) return;
    ProtocolSaver saver(owner_->dataModule().SanvoroDB, Settings::number(QString::fromLatin1(Settings::DbLockTimeout), 5));
    ProtocolSaveOutcome out;
    try {
        out = saver.save(draft());
    } catch (const db::DbError& e) {
        out.result = ProtocolSaveOutcome::Result::Failed;
        out.error = e.message();
    }
    const QString caption = QStringLiteral("Внимание!");
    switch (out.result) {
    case ProtocolSaveOutcome::Result::Saved: break;
    case ProtocolSaveOutcome::Result::Stopped: return;
    case ProtocolSaveOutcome::Result::ChangedElsewhere:
        ui::showMessage(caption, QStringLiteral("Протоколът е променен от друг потребител, след като го отворихте. "
                                                "Протоколът не е записан. Затворете прозореца и го отворете отново, "
                                                "за да видите промените."));
        return;
    case ProtocolSaveOutcome::Result::Failed:
        ui::showMessage(caption, out.lockConflict
                                     ? QStringLiteral("Протоколът не е записан: броячът на протоколите или протоколът "
                                                      "се записват в момента от друг потребител. Опитайте отново.")
                                     : QStringLiteral("Протоколът не е записан: ") + out.error);
        return;
    }
    copy_ = asRead_ = out.stored;
    // Committed: only now does the examination record learn of a new protocol; its own save stores the link.
    if (out.newProtocol) owner_->setFieldValue(kLinks[slot_ - 1], out.protId);
    close();
}

void TLekProt::BitBtn1Click()
{
    if (helpClick(217)) return;
    close();  // the copy goes with the window
}

// Opens the patient's previous protocol for copying. One such window at a time: it is a direct
// child of the editor and is found by its object name. On a read error only the message appears.
void TLekProt::BitBtn6Click()
{
    if (helpClick(215) || !owner_) return;
    if (findChild<TLastMedProt*>(QStringLiteral("LastMedProt"), Qt::FindDirectChildrenOnly)) return;
    std::optional<drugprotocol::Previous> previous;
    try {
        previous = drugprotocol::previous(owner_->dataModule().SanvoroDB, owner_->fieldValue(QStringLiteral("PATIENT_ID")),
                                          QDate::currentDate());
    } catch (const db::DbError& e) {
        ui::showMessage(QStringLiteral("Внимание"),
                        QStringLiteral("Предходният протокол не може да бъде прочетен!\n") + e.message());
        return;
    }
    auto* last = new TLastMedProt(*this, std::move(previous));
    last->move(pos() + QPoint(15, 15));
    last->QWidget::show();
}

// Takes values over into copy_ and shows them. asRead_ is untouched, so the result is an ordinary
// unsaved edit that reaches the database only through the save button.
void TLekProt::copyPrevious(const QVariantMap& protocol)
{
    drugprotocol::copyPrevious(protocol, copy_.row);
    show(copy_.row);
}

// Catches help presses, warns about a missing diagnosis and follows the pointer over the drug
// boxes. Only a press used for help is swallowed; all other events go on to their control.
bool TLekProt::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
        // The topic is looked up first and helpMode() asked only when there is one. Double clicks
        // are caught too, since Qt sends them in place of the second press and the control would
        // otherwise act on them.
        if (const int video = helpVideo(watched); video && helpMode()) {
            helpClick(video);
            return true;
        }
        // Only a reminder: the press still reaches the drug box, and a drug can be chosen without
        // a diagnosis.
        for (const Page& pg : pages)
            if (watched == pg.drug && e->type() == QEvent::MouseButtonPress && DBLookupComboBox4->currentText().isEmpty())
                ui::showMessage(QStringLiteral("Внимание!"), QStringLiteral("Не сте избрали заболяване!"));
    } else if (e->type() == QEvent::MouseMove) {
        for (int p = 1; p <= 3; ++p) {
            if (watched == pages[p - 1].drug) drugMouseMove(p, static_cast<QMouseEvent*>(e)->position().toPoint().x());
            else if (watched == pages[p - 1].holder) pageMouseMove(p);
        }
    }
    return QWidget::eventFilter(watched, e);
}

// ----- the previous protocol -----

TLastMedProt::TLastMedProt(TLekProt& editor, std::optional<drugprotocol::Previous> previous)
    : QWidget(&editor, Qt::Tool | Qt::WindowStaysOnTopHint), editor_(&editor), previous_(std::move(previous))
{
    setObjectName(QStringLiteral("LastMedProt"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Последен лекарствен протокол"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    // Both headers are hidden, so row 0 serves as the caption row and row 1 holds the protocol.
    // Column 0 is the label, and the name of drug n stands in column 2n, for example drug II in
    // column 4.
    StringGrid1 = new QTableWidget(2, 7);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    const int widths[] = {64, 32, 127, 31, 127, 28, 114};
    for (int c = 0; c < 7; ++c) StringGrid1->setColumnWidth(c, widths[c]);
    for (int r = 0; r < 2; ++r) StringGrid1->setRowHeight(r, 18);
    const auto put = [this](int r, int c, const QString& t) { StringGrid1->setItem(r, c, new QTableWidgetItem(t)); };
    // Each cell gets an empty item first; a later put() on the same cell replaces it, and the
    // table deletes the old item.
    for (int c = 0; c < 7; ++c) put(0, c, QString());
    for (int c = 0; c < 7; ++c) put(1, c, QString());
    for (int c : {1, 3, 5}) put(0, c, QStringLiteral("МКБ"));
    for (int c : {2, 4, 6}) put(0, c, QStringLiteral("Лекарство"));
    put(1, 0, QStringLiteral("Протокол 1"));
    if (previous_ && !previous_->protocol.isEmpty()) {
        const QVariantMap& p = previous_->protocol;
        if (!isEmpty(p.value(QStringLiteral("MED1_ID")))) {
            for (int c : {1, 3, 5}) put(1, c, previous_->mkbCode);
            put(1, 2, previous_->drugNames[0]);
        }
        if (!isEmpty(p.value(QStringLiteral("MED2_ID")))) put(1, 4, previous_->drugNames[1]);
        if (!isEmpty(p.value(QStringLiteral("MED3_ID")))) put(1, 6, previous_->drugNames[2]);
    }
    v->addWidget(StringGrid1);
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { StringGrid1DblClick(row); });
    ui::openRowsByReturn(StringGrid1);
    // The window is 12 pixels larger than its cells both ways: the columns add up to 523 and give
    // 535, the two rows of 18 give 48.
    resize(535, 2 * 18 + 12);
}

// Row 0 holds captions and is ignored, as is a double click when there is no previous protocol.
// After copying this window stays open, so the copy can be repeated.
void TLastMedProt::StringGrid1DblClick(int row)
{
    if (row != 1 || !editor_ || !previous_ || previous_->protocol.isEmpty()) return;
    editor_->copyPrevious(previous_->protocol);
}

}  // namespace quorvel
