/*
 * Edits a laboratory referral of six rows, each with a test group and a test, stored through the
 * base editor's row_. Each row has two pairs of boxes over the same keys, one listing codes and
 * one names, and only one pair is visible at a time. A choice is written to row_ first, then the
 * row's test list is reloaded and its boxes are selected again from row_. A predefined set fills
 * the six rows through the same steps. Saving reads the boxes back, checks and prices them, stores
 * the row and then adds the tests to the examination's text.
 */
#include "referrals/TMedNap.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "examination/ExamControls.h"
#include "examination/ExamWindow.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/ContextHelp.h"

namespace quorvel {

using namespace referrals;

namespace {

// The columns the base editor is given for this table. The numbered ones must match the names that
// groupColumn() and testColumn() build.
const QStringList kColumns = {
    QStringLiteral("NAP_DATE"),      QStringLiteral("PATIENT_ID"),    QStringLiteral("DOC_ID"),
    QStringLiteral("MKB_ID"),        QStringLiteral("MKB_SEC_ID"),    QStringLiteral("DOC_TYPE"),
    QStringLiteral("OBSERV_ID1"),    QStringLiteral("OBSERV_ID2"),    QStringLiteral("OBSERV_ID3"),
    QStringLiteral("OBSERV_ID4"),    QStringLiteral("OBSERV_ID5"),    QStringLiteral("OBSERV_ID6"),
    QStringLiteral("OBS_SUB_CODE1"), QStringLiteral("OBS_SUB_CODE2"), QStringLiteral("OBS_SUB_CODE3"),
    QStringLiteral("OBS_SUB_CODE4"), QStringLiteral("OBS_SUB_CODE5"), QStringLiteral("OBS_SUB_CODE6"),
    QStringLiteral("PRICE"),         QStringLiteral("OBSERV_NAME"),
};

struct RowNames {
    const char *groupName, *groupCode, *testName, *testCode, *label, *groupIndicator, *testIndicator;
};
// Indexed by row, so the order of the entries decides which object names a row's widgets get.
const RowNames kRowNames[] = {
    {"DBLookupComboBox2", "DBLookupComboBox13", "DBLookupComboBox7", "DBLookupComboBox14", "Label17", "Label25", "Label26"},
    {"DBLookupComboBox3", "DBLookupComboBox15", "DBLookupComboBox8", "DBLookupComboBox16", "Label18", "Label27", "Label28"},
    {"DBLookupComboBox4", "DBLookupComboBox17", "DBLookupComboBox9", "DBLookupComboBox18", "Label19", "Label29", "Label30"},
    {"DBLookupComboBox5", "DBLookupComboBox19", "DBLookupComboBox10", "DBLookupComboBox20", "Label20", "Label31", "Label32"},
    {"DBLookupComboBox6", "DBLookupComboBox21", "DBLookupComboBox11", "DBLookupComboBox22", "Label21", "Label33", "Label34"},
    {"DBLookupComboBox24", "DBLookupComboBox26", "DBLookupComboBox25", "DBLookupComboBox27", "Label24", "Label35", "Label36"},
};

// Rows count from 0 in the code and from 1 in the table: row 0 is OBSERV_ID1 and row 5 is
// OBSERV_ID6.
QString groupColumn(int row) { return QStringLiteral("OBSERV_ID%1").arg(row + 1); }
QString testColumn(int row) { return QStringLiteral("OBS_SUB_CODE%1").arg(row + 1); }

// Reads the whole result in a short transaction of its own, so callers hold plain values and no
// open query. Database errors are not caught here and pass to the caller.
std::vector<QVariantList> readAll(db::Database& db, const QString& sql, const QVariantList& params)
{
    db::Transaction tra(db, db::TransactionParams::report());
    db::Query q(db, tra);
    q.setSql(sql);
    q.setParams(params);
    q.open();
    std::vector<QVariantList> rows = q.fetchAll();
    tra.commit();
    return rows;
}

QComboBox* lookup(QWidget* parent, const char* name, int width)
{
    auto* b = new QComboBox(parent);
    b->setObjectName(QLatin1String(name));
    b->setFixedWidth(width);
    // Without tracking, Qt reports mouse moves only while a button is held down, and the switch
    // between code and name under the pointer would not work.
    b->setMouseTracking(true);
    return b;
}

const QString kRowStyle = QStringLiteral("color: %1; text-decoration: underline;");

}  // namespace

TMedNap::TMedNap(TMDIChild& owner, const SlotInfo& slot, const QVariant& linkKey, const QVariant& patientId)
    : TReferralEditor(owner, slot, QStringLiteral("MEDNAPRAVL"), QStringLiteral("NAP_ID"), kColumns)
{
    // The row is positioned before the patient is written, so the key goes into the row being
    // edited. Both lists have to be read before build(), which fills the boxes from them.
    positionOn(linkKey, {});
    row_->setValue(QStringLiteral("PATIENT_ID"), patientId);
    db::Database& db = owner.referralDatabase();
    groups_ = readAll(db,
                      QStringLiteral("SELECT OBSERV_ID, OBSERV_CODE, OBSERV_NAME FROM CODEOBSERVPACKET WHERE "
                                     "ENABLED_YN = ? ORDER BY OBSERV_CODE"),
                      {kActiveFlag});
    // The column order is used by position: 0 is the key, 1 the name, 2 to 7 the six groups and 8
    // to 13 the six tests. BitBtn3Click() counts on these offsets, so a column added in between
    // would shift them.
    sets_ = readAll(db,
                    QStringLiteral("SELECT TPOB_ID, GROUP_NAME, OBSERV_ID1, OBSERV_ID2, OBSERV_ID3, OBSERV_ID4, "
                                   "OBSERV_ID5, OBSERV_ID6, OBS_SUB_CODE1, OBS_SUB_CODE2, OBS_SUB_CODE3, OBS_SUB_CODE4, "
                                   "OBS_SUB_CODE5, OBS_SUB_CODE6 FROM TIPIZ_OBSEV ORDER BY GROUP_NAME"),
                    {});
    build();
}

void TMedNap::build()
{
    // The form needs tracking of its own so that a move over its bare surface reaches
    // mouseMoveEvent() and hides the marks.
    setMouseTracking(true);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(8, 8, 8, 8);
    v->setSpacing(6);

    auto* top = new QGridLayout;
    top->setHorizontalSpacing(6);
    top->addWidget(new QLabel(QStringLiteral("Дата"), this), 0, 0);
    top->addWidget(DateTimePicker1, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("Типиз. изсл."), this), 0, 2);
    DBLookupComboBox1 = lookup(this, "DBLookupComboBox1", 190);
    // The blank item takes index 0, so the set at index i of the box is sets_[i - 1].
    DBLookupComboBox1->addItem(QString());
    for (const QVariantList& s : sets_) DBLookupComboBox1->addItem(s.value(1).toString(), s.value(0));
    BitBtn3 = new QPushButton(QStringLiteral("X"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn3->setFixedWidth(28);
    BitBtn3->setToolTip(QStringLiteral("Прилага избраните типизирани изследвания"));
    auto* setRow = new QHBoxLayout;
    setRow->addWidget(DBLookupComboBox1);
    setRow->addWidget(BitBtn3);
    setRow->addStretch();
    top->addLayout(setRow, 0, 3);

    top->addWidget(new QLabel(QStringLiteral("МКБ"), this), 1, 0);
    DBLookupComboBox12 = diagnosisBox("DBLookupComboBox12", "MKB_ID", firstSet_);
    DBLookupComboBox23 = diagnosisBox("DBLookupComboBox23", "MKB_SEC_ID", secondSet_);
    rightClear_.remove(DBLookupComboBox12);  // the referring diagnosis is required: it is changed, never emptied
    DBLookupComboBox12->setFixedWidth(100);
    DBLookupComboBox23->setFixedWidth(100);
    auto* diag = new QHBoxLayout;
    diag->addWidget(DBLookupComboBox12);
    diag->addWidget(DBLookupComboBox23);
    diag->addStretch();
    top->addLayout(diag, 1, 1);
    top->addWidget(new QLabel(QStringLiteral("Тип"), this), 1, 2);
    DBLookupComboBox28 = lookup(this, "DBLookupComboBox28", 190);
    DBLookupComboBox28->addItem(QString());
    for (const QVariantList& t : readAll(owner_->referralDatabase(),
                                         QStringLiteral("SELECT VISIT_CODE, VISIT_NAME FROM VISIT_TYPE WHERE "
                                                        "ACTIVE_CODE = ?"),
                                         {1}))
        DBLookupComboBox28->addItem(t.value(1).toString(), t.value(0).toString().trimmed());
    selectKey(DBLookupComboBox28, row_->value(QStringLiteral("DOC_TYPE")));
    // activated is sent only for a choice made by the user. Selecting an item from code does not
    // send it, so filling the boxes from row_ does not write back into row_.
    connect(DBLookupComboBox28, &QComboBox::activated, this,
            [this] { row_->setValue(QStringLiteral("DOC_TYPE"), keyOf(DBLookupComboBox28)); });
    top->addWidget(DBLookupComboBox28, 1, 3);
    top->setColumnStretch(3, 1);
    v->addLayout(top);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    auto* packHead = new QLabel(QStringLiteral("Пакет / Изследване"), this);
    packHead->setStyleSheet(QStringLiteral("font-weight: bold;"));
    grid->addWidget(packHead, 0, 2);
    for (int r = 0; r < 6; ++r) {
        TestRowControls& c = rows[size_t(r)];
        const RowNames& n = kRowNames[r];
        c.label = new TClickLabel(QStringLiteral("Изсл. %1").arg(r + 1), this);
        c.label->setObjectName(QLatin1String(n.label));
        c.label->setCursor(Qt::PointingHandCursor);
        c.label->setToolTip(QStringLiteral("Превключва между код и наименование"));
        connect(c.label, &TClickLabel::clicked, this, [this, r] {
            // When the click was taken as a request for help, the row keeps its mode.
            if (helpClick(157)) return;
            toggleMode(r);
        });
        c.groupIndicator = new QLabel(QStringLiteral("наименование"), this);
        c.groupIndicator->setObjectName(QLatin1String(n.groupIndicator));
        c.testIndicator = new QLabel(QStringLiteral("наименование"), this);
        c.testIndicator->setObjectName(QLatin1String(n.testIndicator));
        for (QLabel* ind : {c.groupIndicator, c.testIndicator}) {
            ind->setStyleSheet(QStringLiteral("color: red; font-size: 7pt;"));
            ind->setFixedWidth(72);
            QSizePolicy p = ind->sizePolicy();
            // The hidden mark keeps its place in the grid; otherwise the boxes would jump sideways
            // each time it blinks.
            p.setRetainSizeWhenHidden(true);
            ind->setSizePolicy(p);
            ind->hide();
        }
        c.groupName = lookup(this, n.groupName, 161);
        c.groupCode = lookup(this, n.groupCode, 161);
        c.testName = lookup(this, n.testName, 193);
        c.testCode = lookup(this, n.testCode, 193);
        if (r < 5) {
            c.groupName->view()->setMinimumWidth(380);
            c.testName->view()->setMinimumWidth(400);
        }
        // Both boxes list the groups in the same order with the same keys and differ only in the
        // caption: column 2 for the name, column 1 for the code.
        for (QComboBox* b : {c.groupName, c.groupCode}) {
            b->addItem(QString());
            for (const QVariantList& g : groups_)
                b->addItem(b == c.groupName ? g.value(2).toString() : g.value(1).toString(), g.value(0));
            connect(b, &QComboBox::activated, this, [this, r, b] {
                // A new group makes the row's test meaningless: it is chosen again from the new group's list.
                const QVariant old = row_->value(groupColumn(r));
                row_->setValue(groupColumn(r), keyOf(b));
                // Choosing the same group again keeps the test. The keys are compared as text, so
                // a number and a string with the same digits count as equal.
                if (old.toString() != keyOf(b).toString()) row_->setValue(testColumn(r), QVariant());
                groupChosen(r);
            });
            setRightClear(b, [this, r] { clearGroup(r); });
        }
        for (QComboBox* b : {c.testName, c.testCode}) {
            connect(b, &QComboBox::activated, this, [this, r, b] {
                row_->setValue(testColumn(r), keyOf(b));
                testChosen(r);
            });
            setRightClear(b, [this, r] { clearTest(r); });
        }
        auto* groupPlace = new QHBoxLayout;
        groupPlace->setSpacing(0);
        groupPlace->addWidget(c.groupName);
        groupPlace->addWidget(c.groupCode);
        groupPlace->addStretch();
        auto* testPlace = new QHBoxLayout;
        testPlace->setSpacing(0);
        testPlace->addWidget(c.testName);
        testPlace->addWidget(c.testCode);
        testPlace->addStretch();
        grid->addWidget(c.label, 1 + 2 * r, 0, 2, 1, Qt::AlignVCenter);
        grid->addWidget(c.groupIndicator, 1 + 2 * r, 1);
        grid->addWidget(c.testIndicator, 2 + 2 * r, 1);
        grid->addLayout(groupPlace, 1 + 2 * r, 2);
        grid->addLayout(testPlace, 2 + 2 * r, 2);
        // The four boxes report their mouse moves to eventFilter(), hidden ones included, since
        // either pair can become the visible one.
        for (QWidget* w : {static_cast<QWidget*>(c.groupName), static_cast<QWidget*>(c.groupCode),
                           static_cast<QWidget*>(c.testName), static_cast<QWidget*>(c.testCode)})
            w->installEventFilter(this);
        // Starting from false makes the toggle below end in code mode and set the visibility of
        // both pairs on the way.
        c.codeMode = false;
        toggleMode(r);  // every row starts by code
        c.label->setStyleSheet(kRowStyle.arg(QStringLiteral("blue")));
        showRow(r);
    }
    grid->setColumnStretch(3, 1);
    v->addLayout(grid);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Цена"), this));
    Label22 = new QLabel(this);
    Label22->setObjectName(QStringLiteral("Label22"));
    Label22->setMinimumWidth(90);
    Label22->setStyleSheet(QStringLiteral("font-weight: bold;"));
    bottom->addWidget(Label22);
    bottom->addStretch();
    BitBtn2 = new QPushButton(QStringLiteral("Запис"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn1 = new QPushButton(QStringLiteral("Изход"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    bottom->addWidget(BitBtn2);
    bottom->addWidget(BitBtn1);
    v->addLayout(bottom);

    // Only created here; pointerOver() starts it and hideIndicators() stops it.
    FlashTimer = new QTimer(this);
    FlashTimer->setObjectName(QStringLiteral("FlashTimer"));
    FlashTimer->setInterval(500);
    connect(FlashTimer, &QTimer::timeout, this, [this] { FlashTimerTimer(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });

    // The numbers given to BitBtn3 and BitBtn2, 153 and 160, are the same ones their click
    // handlers pass to helpClick(), so each pair has to be changed together.
    setHelp(DateTimePicker1, 151);
    setHelp(DBLookupComboBox1, 152);
    setHelp(BitBtn3, 153);
    setHelp(DBLookupComboBox12, 154);
    setHelp(DBLookupComboBox23, 155);
    setHelp(DBLookupComboBox28, 156);
    setHelp(BitBtn2, 160);
    setHelp(BitBtn1, 161);
    for (TestRowControls& c : rows) {
        setHelp(c.groupCode, 158);
        setHelp(c.testCode, 159);
    }
}

// Qt sends this event each time the window is shown, so shown_ limits the loading to the first
// time. Until then the test boxes are empty, which is why showRow() has to run again after
// loadTests() to select the stored tests.
void TMedNap::showEvent(QShowEvent* e)
{
    TReferralEditor::showEvent(e);
    if (shown_) return;
    shown_ = true;
    // The rows with a group list their tests; a stored referral shows its price.
    for (int r = 0; r < 6; ++r) {
        loadTests(r);
        showRow(r);
    }
    warnGeneralPractitioner();
    const QVariant price = row_->value(QStringLiteral("PRICE"));
    // The label stays empty when PRICE holds no value that converts to a decimal, as on a referral
    // not yet priced.
    if (const auto stored = text::Decimal::fromDatabase(price)) Label22->setText(priceText(*stored));
}

// Takes the group from the code box and not from row_, so that box must already show the wanted
// group. Without a group no query is made and the test boxes keep only the blank item.
void TMedNap::loadTests(int r)
{
    TestRowControls& c = rows[size_t(r)];
    const QVariant group = keyOf(c.groupCode);
    c.tests.clear();
    if (!group.isNull())
        c.tests = readAll(owner_->referralDatabase(),
                          QStringLiteral("SELECT OBS_SUB_CODE, OBS_NAME, PRICE FROM SUB_OBS_CODE WHERE OBS_ID = ? AND "
                                         "ENABLED_YN = ? ORDER BY OBS_SUB_CODE"),
                          {group, kActiveFlag});
    for (QComboBox* b : {c.testName, c.testCode}) {
        // Refilling drops the selection, so callers follow with showRow() to bring it back from
        // row_.
        b->clear();
        b->addItem(QString());
        for (const QVariantList& t : c.tests)
            b->addItem(b == c.testName ? t.value(1).toString() : t.value(0).toString(), t.value(0).toString().trimmed());
    }
}

// Selects the four boxes from row_, which keeps the code and name boxes of a pair on the same key.
// A test can be selected only if loadTests() has listed it before.
void TMedNap::showRow(int r)
{
    TestRowControls& c = rows[size_t(r)];
    selectKey(c.groupName, row_->value(groupColumn(r)));
    selectKey(c.groupCode, row_->value(groupColumn(r)));
    selectKey(c.testName, row_->value(testColumn(r)));
    selectKey(c.testCode, row_->value(testColumn(r)));
}

// Reads the rows as the user sees them. A row without a group keeps its position but stays blank,
// and one with a group but no test fills only groupId and groupCode. The test's name comes from
// the other box, which is right only because showRow() keeps the two in step.
TestRows TMedNap::shownRows() const
{
    TestRows out;
    for (size_t r = 0; r < 6; ++r) {
        const TestRowControls& c = rows[r];
        // Index 0 is the blank item and -1 means no selection; both count as no group.
        if (c.groupCode->currentIndex() <= 0) continue;
        out[r].groupId = c.groupCode->currentData();
        out[r].groupCode = c.groupCode->currentText();
        if (c.testCode->currentIndex() > 0) {
            out[r].testCode = c.testCode->currentText().trimmed();
            out[r].testName = c.testName->currentText();
        }
    }
    return out;
}

// The group boxes are selected first because loadTests() reads the group from one of them;
// showRow() then selects the test in the new list. With fromBox false the warning is left to the
// caller.
void TMedNap::groupChosen(int r, bool fromBox)
{
    TestRowControls& c = rows[size_t(r)];
    selectKey(c.groupName, row_->value(groupColumn(r)));
    selectKey(c.groupCode, row_->value(groupColumn(r)));
    loadTests(r);
    showRow(r);
    if (fromBox) warnGeneralPractitioner();
}

// Brings the other box of the pair to the test just chosen.
void TMedNap::testChosen(int r)
{
    showRow(r);
}

// The test is emptied together with the group, because a test code has meaning only within its
// group.
void TMedNap::clearGroup(int r)
{
    row_->setValue(groupColumn(r), QVariant());
    row_->setValue(testColumn(r), QVariant());
    loadTests(r);
    showRow(r);
}

void TMedNap::clearTest(int r)
{
    row_->setValue(testColumn(r), QVariant());
    rows[size_t(r)].tests.clear();
    for (QComboBox* b : {rows[size_t(r)].testName, rows[size_t(r)].testCode}) {
        b->clear();
        b->addItem(QString());
    }
}

// Only informs and blocks nothing. The rows are checked first, so the database is asked about the
// doctor only when a row would be barred.
void TMedNap::warnGeneralPractitioner()
{
    if (!barredForGeneralPractitioner(shownRows())) return;
    if (!isGeneralPractitioner(owner_->referralDatabase(), CommonVar.DoctorId)) return;
    ui::showMessage(QStringLiteral("Внимание"), QStringLiteral("ОПЛ не може да издава направления за "
                                                               "високоспециализирана медицинска дейност или за "
                                                               "нуклеарна медицина"));
}

// Swaps which pair is visible and recolours the label, blue for codes and red for names. The
// hidden pair carries the same selection, so nothing is written to row_.
void TMedNap::toggleMode(int r)
{
    TestRowControls& c = rows[size_t(r)];
    c.codeMode = !c.codeMode;
    c.label->setStyleSheet(kRowStyle.arg(c.codeMode ? QStringLiteral("blue") : QStringLiteral("red")));
    c.groupCode->setVisible(c.codeMode);
    c.testCode->setVisible(c.codeMode);
    c.groupName->setVisible(!c.codeMode);
    c.testName->setVisible(!c.codeMode);
}

// Marks are numbered 1 to 12, odd for a group and even for a test. Number 5 gives (5 - 1) / 2 = 2,
// the third row's group mark, and number 6 gives the same row's test mark. Other numbers give
// null.
QLabel* TMedNap::indicator(int number) const
{
    if (number < 1 || number > 12) return nullptr;
    const TestRowControls& c = rows[size_t((number - 1) / 2)];
    return number % 2 == 1 ? c.groupIndicator : c.testIndicator;
}

// The left half of a box means code, the right half name. For a width of 193 the border is 96: x =
// 95 asks for the code and x = 96 for the name. The two boxes of a pair are equally wide, so after
// a switch the pointer stands at the same place in the other one.
void TMedNap::pointerOver(int r, bool groupPlace, int x, int width)
{
    TestRowControls& c = rows[size_t(r)];
    const bool wantCode = x < width / 2;  // whole pixels: the middle pixel already means the name
    QLabel* ind = groupPlace ? c.groupIndicator : c.testIndicator;
    ind->setText(wantCode ? QStringLiteral("код") : QStringLiteral("наименование"));
    if (c.codeMode != wantCode) toggleMode(r);
    // The inverse of indicator(): row 2 gives 5 for its group and 6 for its test.
    FlashLabelIndex = 2 * r + (groupPlace ? 1 : 2);
    ind->setVisible(true);
    // Starting a running timer begins its interval anew, so the mark stays lit while the pointer
    // moves and blinks only after half a second of rest.
    FlashTimer->start();
}

void TMedNap::FlashTimerTimer()
{
    if (QLabel* ind = indicator(FlashLabelIndex)) ind->setVisible(!ind->isVisible());
}

void TMedNap::hideIndicators()
{
    for (int n = 1; n <= 12; ++n) indicator(n)->hide();
    FlashTimer->stop();
}

void TMedNap::mouseMoveEvent(QMouseEvent* e)
{
    // Only the form's own surface hides the marks; a box's moves that reach the form on their way up do not.
    if (!childAt(e->position().toPoint())) hideIndicators();
    TReferralEditor::mouseMoveEvent(e);
}

// Finds the row and the kind of box the pointer is over and passes the position on. The event is
// not consumed, so the box still handles its own mouse moves.
bool TMedNap::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseMove)
        for (int r = 0; r < 6; ++r) {
            const TestRowControls& c = rows[size_t(r)];
            const bool group = watched == c.groupName || watched == c.groupCode;
            const bool test = watched == c.testName || watched == c.testCode;
            if (group || test) {
                auto* w = static_cast<QWidget*>(watched);
                pointerOver(r, group, static_cast<QMouseEvent*>(e)->position().toPoint().x(), w->width());
                break;
            }
        }
    return TReferralEditor::eventFilter(watched, e);
}

void TMedNap::BitBtn3Click()
{
    if (helpClick(153)) return;
    const int i = DBLookupComboBox1->currentIndex();
    // Index 0 is the blank item and -1 no selection, so neither applies a set. The third item, at
    // index 2, is sets_[1].
    if (i <= 0 || size_t(i - 1) >= sets_.size()) return;
    const QVariantList& set = sets_[size_t(i - 1)];
    // The set replaces all six rows, empty ones included.
    for (int r = 0; r < 6; ++r) {
        // Offsets into the query of the constructor: row 0 reads columns 2 and 8, row 5 reads
        // columns 7 and 13. A test code that is blank after trimming is stored as null.
        row_->setValue(groupColumn(r), set.value(2 + r));
        const QString code = set.value(8 + r).toString().trimmed();
        row_->setValue(testColumn(r), code.isEmpty() ? QVariant() : QVariant(code));
        // The warning is held back here and given once after the loop; otherwise one set could
        // bring the same message up to six times.
        groupChosen(r, false);
    }
    warnGeneralPractitioner();
}

// Uses a single snapshot of the rows for the check, the price, the names and the examination's
// text, so these agree with each other. Each early return leaves the editor open.
void TMedNap::BitBtn2Click()
{
    if (helpClick(160)) return;
    const TestRows shown = shownRows();
    const LabCheck check =
        checkLabReferral(DBLookupComboBox12->currentIndex() > 0, DBLookupComboBox28->currentIndex() > 0, shown);
    // A refusal ends the save before anything is written to row_; warnings are only shown and the
    // save goes on.
    if (!check.refusal.isEmpty()) {
        ui::showMessage(QStringLiteral("Внимание!"), check.refusal);
        return;
    }
    for (const QString& w : check.warnings) ui::showMessage(QStringLiteral("Внимание!"), w);

    text::Decimal price;
    try {
        // The price is read in a transaction of its own before row_ is changed, so a failed read
        // leaves the row as it was.
        db::Transaction tra(owner_->referralDatabase(), db::TransactionParams::report());
        price = LabTestPrice::total(tra, shown);
        tra.commit();
    } catch (const db::DbError& e) {
        ui::showMessage(QStringLiteral("Внимание!"), QStringLiteral("Направлението не е записано: %1").arg(e.message()));
        return;
    }
    // Bound as its exact decimal text, so the stored PRICE is the sum to the stotinka.
    row_->setValue(QStringLiteral("PRICE"), price.plain());
    Label22->setText(priceText(price));
    // Doctor and date are set at the moment of saving, so a stored referral that is saved again
    // takes the current doctor.
    row_->setValue(QStringLiteral("DOC_ID"), CommonVar.DoctorId);
    row_->setValue(QStringLiteral("NAP_DATE"), DateTimePicker1->date());
    const QString names = observedNames(row_->value(QStringLiteral("OBSERV_NAME")).toString(), shown);
    row_->setValue(QStringLiteral("OBSERV_NAME"), names.isEmpty() ? QVariant() : QVariant(names));
    // On failure the editor stays open and the examination's text is not touched.
    if (!storeRow()) return;
    // The tests go in front of the examination's "Изследвания" only once the referral is stored.
    if (owner_) {
        const QString old = owner_->fieldValue(QStringLiteral("OBSERV_DESCR")).toString();
        const QString text = testsText(old, shown, CommonVar.MddNameCodeOn);
        // Written only when the text really changed, so saving again without a difference leaves
        // the record alone.
        if (text != old) owner_->writeFromReferral(QStringLiteral("OBSERV_DESCR"), text);
    }
    close();
}

}  // namespace quorvel
