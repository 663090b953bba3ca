/*
 * Builds and runs two specialist referral windows, TSimpNap and TVSDNap, on one shared form that
 * differs by a Kind: table, key, columns, flags, type codes and help topics. A derived constructor
 * passes its Kind down and then calls build, which loads the row first and creates the controls
 * from it. From then on row_ is the shared state: memos, type buttons and the activity controls
 * write to it as the user works, and choosing a diagnosis or an activity also extends a memo's
 * text. Save checks the type and the leading diagnosis, copies the date into the row, stores it
 * and closes.
 */
#include "referrals/TSimpNap.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "examination/ExamWindow.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/LengthLimit.h"
#include "platform/ui/Messages.h"
#include "shell/ContextHelp.h"
#include "patients/FieldFilters.h"

namespace quorvel {

using namespace referrals;

namespace {

// Shared by saving in both windows and by the exit button of TVSDNap.
const QString kNotMarked = QStringLiteral("Не е маркиран типа на бланката!");

// Columns common to both referral tables; each derived constructor appends its own before the list
// goes to the base editor.
QStringList diagnosisColumns()
{
    return {QStringLiteral("NAP_DATE"),       QStringLiteral("MKB_ID"),         QStringLiteral("MKB_SEC_ID"),
            QStringLiteral("MKB_DOP1_ID"),    QStringLiteral("MKB_DOP2_ID"),    QStringLiteral("MKB_SECDOP1_ID"),
            QStringLiteral("MKB_SECDOP2_ID"), QStringLiteral("DIAGNOSE"),       QStringLiteral("SEND_FOR"),
            QStringLiteral("APPLAIED_DOCUM"), QStringLiteral("CONSULT_NO_DISP")};
}

}  // namespace

// The base is initialised from the parameter because kind_ is not constructed yet at that point.
// No controls are made here: build calls addOwnRows, and a virtual call made from this constructor
// could not reach the version in TVSDNap. That is why the derived constructors call build from
// their own bodies.
TSpecialistReferral::TSpecialistReferral(TMDIChild& owner, const SlotInfo& slot, const Kind& kind)
    : TReferralEditor(owner, slot, kind.table, kind.key, kind.columns), kind_(kind)
{
}

void TSpecialistReferral::build(const QVariant& linkKey, const QVariantMap& newValues, const char* secondAttendantName)
{
    // Has to come first: the flag defaults, the memos, the type buttons and the own rows below all
    // read row_.
    positionOn(linkKey, newValues);
    // Flags a stored row left empty count as not set.
    for (const QString& f : kind_.flags)
        if (row_->value(f).isNull() || !row_->value(f).isValid()) row_->setValue(f, 0);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(8, 8, 8, 8);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->addWidget(new QLabel(QStringLiteral("Дата"), this), 0, 0);
    grid->addWidget(DateTimePicker1, 0, 1, Qt::AlignLeft);

    // Each grid row pairs a box on firstSet_ with one on secondSet_: MKB_ID with MKB_SEC_ID,
    // MKB_DOP1_ID with MKB_SECDOP1_ID, MKB_DOP2_ID with MKB_SECDOP2_ID. The box numbers do not
    // follow that order, so go by the column names.
    DBLookupComboBox2 = diagnosisBox("DBLookupComboBox2", "MKB_ID", firstSet_);
    DBLookupComboBox1 = diagnosisBox("DBLookupComboBox1", "MKB_SEC_ID", secondSet_);
    DBLookupComboBox3 = diagnosisBox("DBLookupComboBox3", "MKB_DOP1_ID", firstSet_);
    DBLookupComboBox5 = diagnosisBox("DBLookupComboBox5", "MKB_SECDOP1_ID", secondSet_);
    DBLookupComboBox4 = diagnosisBox("DBLookupComboBox4", "MKB_DOP2_ID", firstSet_);
    // The object name comes from the caller because TVSDNap already uses DBLookupComboBox6 for its
    // activity list, and the help topics are attached by object name.
    SecondAttendant2 = diagnosisBox(secondAttendantName, "MKB_SECDOP2_ID", secondSet_);
    const char* captions[] = {"Основна диаг.", "Придр. забол. 1", "Придр. забол. 2"};
    QComboBox* firsts[] = {DBLookupComboBox2, DBLookupComboBox3, DBLookupComboBox4};
    QComboBox* seconds[] = {DBLookupComboBox1, DBLookupComboBox5, SecondAttendant2};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(captions[i]), this), 1 + i, 0);
        firsts[i]->setFixedWidth(110);
        seconds[i]->setFixedWidth(110);
        auto* pair = new QHBoxLayout;
        pair->addWidget(firsts[i]);
        pair->addWidget(seconds[i]);
        pair->addStretch();
        grid->addLayout(pair, 1 + i, 1);
        // The handler runs long after this loop and its arrays are gone, so the lambda captures
        // the pointer itself by value. The first box of a pair extends the diagnosis text; the
        // second is not connected to it.
        QComboBox* first = firsts[i];
        connect(first, &QComboBox::activated, this, [this, first] { diagnosisChosen(first); });
    }
    // Grid rows 4 and 5 are reserved for the derived window; the memos start at row 6. A third own
    // row would land on the DIAGNOSE memo.
    addOwnRows(grid, 4);
    DBMemo1 = new QPlainTextEdit(this);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo2 = new QPlainTextEdit(this);
    DBMemo2->setObjectName(QStringLiteral("DBMemo2"));
    DBMemo3 = new QPlainTextEdit(this);
    DBMemo3->setObjectName(QStringLiteral("DBMemo3"));
    bindMemo(DBMemo1, "DIAGNOSE");
    bindMemo(DBMemo2, "SEND_FOR");
    bindMemo(DBMemo3, "APPLAIED_DOCUM");
    const char* memoCaptions[] = {"Диагнози", "Изпраща се за:", "Приложени документи"};
    QPlainTextEdit* memos[] = {DBMemo1, DBMemo2, DBMemo3};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(memoCaptions[i]), this), 6 + i, 0, Qt::AlignTop);
        memos[i]->setFixedHeight(48);
        grid->addWidget(memos[i], 6 + i, 1);
    }
    grid->setColumnStretch(1, 1);
    v->addLayout(grid);

    DBRadioGroup1 = new QGroupBox(QStringLiteral("Тип"), this);
    DBRadioGroup1->setObjectName(QStringLiteral("DBRadioGroup1"));
    auto* types = new QVBoxLayout(DBRadioGroup1);
    types->setSpacing(1);
    // An empty type was turned into 0 above, and no button has the code 0, so a referral without a
    // type opens with nothing checked.
    const int stored = row_->value(QStringLiteral("CONSULT_NO_DISP")).toInt();
    for (const auto& [text, value] : kind_.types) {
        auto* item = new QRadioButton(text, DBRadioGroup1);
        item->setChecked(value == stored);
        // A plain copy, since a structured binding cannot be captured by a lambda before C++20.
        const int code = value;
        // Uses clicked rather than toggled: toggled would also fire for the button being switched
        // off and could write its code over the new one.
        connect(item, &QRadioButton::clicked, this, [this, code] { row_->setValue(QStringLiteral("CONSULT_NO_DISP"), code); });
        types->addWidget(item);
        typeItems_.emplace_back(item, value);
    }
    v->addWidget(DBRadioGroup1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn1 = new QPushButton(QStringLiteral("Запис"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Изход"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    v->addLayout(buttons);
    // Saving is the same for both windows. The exit button is connected by each derived
    // constructor, because TVSDNap checks the type before closing.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });

    // Topics are matched by object name after all controls exist, own rows included. A name with
    // no matching widget is skipped silently, so renaming a control loses its help.
    for (const auto& [name, topic] : kind_.help)
        if (auto* w = findChild<QWidget*>(QLatin1String(name))) setHelp(w, topic);
    for (const auto& [item, value] : typeItems_) setHelp(item, kind_.typeHelp);
    setHelp(BitBtn1, kind_.saveHelp);
    setHelp(BitBtn2, kind_.exitHelp);
}

// Ties a memo to one text column in both directions. The stored text is set before the handler is
// connected, so opening a referral does not write the column back.
void TSpecialistReferral::bindMemo(QPlainTextEdit* memo, const char* column)
{
    const QString col = QLatin1String(column);
    memo->setPlainText(row_->value(col).toString());
    // A text of any length, in the characters the database holds: the rule sees a change before the row does.
    ui::keepStorableCharacters(memo);
    // Qt calls slots in the order they were connected, so this has to stay after the character
    // rule. An emptied memo is stored as null, not as an empty string; diagnosisChosen relies on
    // that to start a fresh text without a leading space.
    connect(memo, &QPlainTextEdit::textChanged, this, [this, memo, col] {
        const QString t = memo->toPlainText();
        row_->setValue(col, t.isEmpty() ? QVariant() : QVariant(t));
    });
}

// Finds the button by its stored code, not its position; gives null when this kind has no such
// type.
QRadioButton* TSpecialistReferral::typeItem(int value) const
{
    for (const auto& [item, v] : typeItems_)
        if (v == value) return item;
    return nullptr;
}

// Asks the row, not the buttons. The type codes start at 1, so 0 means that none was chosen.
bool TSpecialistReferral::typeMarked() const { return row_->value(QStringLiteral("CONSULT_NO_DISP")).toInt() != 0; }

// Appends the chosen name to DIAGNOSE, provided a leading diagnosis is set; an index of 0 or below
// counts as no choice. With an empty column, "A" gives "A. "; choosing "B" next gives "A.  B. ",
// with two spaces, as the old text already ends in one. Text typed by hand is kept.
void TSpecialistReferral::diagnosisChosen(QComboBox* box)
{
    if (DBLookupComboBox2->currentIndex() <= 0 || box->currentIndex() <= 0) return;
    const QString name = box->currentData(Qt::ToolTipRole).toString();
    const QVariant old = row_->value(QStringLiteral("DIAGNOSE"));
    const QString text = old.isNull() || !old.isValid() ? name + QStringLiteral(". ")
                                                        : old.toString() + QLatin1Char(' ') + name + QStringLiteral(". ");
    DBMemo1->setPlainText(text);  // writes DIAGNOSE
}

// A click taken by the help does nothing else. The checks run before the row is touched, and the
// first that fails shows its message and leaves the window open.
void TSpecialistReferral::BitBtn1Click()
{
    if (helpClick(kind_.saveHelp)) return;
    if (!typeMarked()) {
        ui::showMessage(QStringLiteral("Внимание!"), kNotMarked);
        return;
    }
    if (DBLookupComboBox2->currentIndex() <= 0) {
        ui::showMessage(QStringLiteral("Внимание!"), QStringLiteral("Липсва водещо заболяване!"));
        return;
    }
    // Set after both checks, so a refused save leaves NAP_DATE as it was.
    row_->setValue(QStringLiteral("NAP_DATE"), DateTimePicker1->date());
    // When storing fails the window stays open with the entries still in it.
    if (!storeRow()) return;
    close();
}

// ---------------------------------------------------------------------------------------------------------

TSimpNap::TSimpNap(TMDIChild& owner, const SlotInfo& slot, const QVariant& linkKey)
    : TSpecialistReferral(owner, slot,
                          Kind{QStringLiteral("NAP_TO_SIMP"),
                               QStringLiteral("SIMP_NAP_ID"),
                               diagnosisColumns() + QStringList{QStringLiteral("VSD"), QStringLiteral("DISPANSERIZATION"),
                                                                QStringLiteral("CONSULT_DISP"), QStringLiteral("PREDHOSIT_MIN"),
                                                                QStringLiteral("WOMAN_HELT"), QStringLiteral("CHILDE_HELT")},
                               {QStringLiteral("VSD"), QStringLiteral("CONSULT_NO_DISP"), QStringLiteral("DISPANSERIZATION"),
                                QStringLiteral("CONSULT_DISP"), QStringLiteral("PREDHOSIT_MIN"), QStringLiteral("WOMAN_HELT"),
                                QStringLiteral("CHILDE_HELT")},
                               {{QStringLiteral("Остро заболяване или състояние извън останалите типове"), 1},
                                {QStringLiteral("Хронично заболяване, неподлежащо на диспансерно наблюдение"), 2},
                                {QStringLiteral("Избор (преизбор) на специалист, извършващ диспансерно наблюдение"), 3},
                                {QStringLiteral("Диспансерно интердисциплинарно наблюдение"), 4},
                                {QStringLiteral("Профилактика на ЗЗОЛ над 18г. - от рискови групи"), 7},
                                {QStringLiteral("Първоначален избор на специалист АГ - програма „Майчино здравеопазване“"), 9},
                                {QStringLiteral("Първоначален избор на специалист педиатър - „Детско здравеопазване“"), 10},
                                {QStringLiteral("Преизбор на специалист АГ - програма „Майчино здравеопазване“"), 11},
                                {QStringLiteral("Преизбор на специалист педиатър - „Детско здравеопазване“ "), 12}},
                               149,
                               150,
                               148,
                               {{"DateTimePicker1", 141}, {"DBLookupComboBox2", 142}, {"DBLookupComboBox1", 143},
                                {"DBMemo1", 144}, {"DBLookupComboBox3", 145}, {"DBLookupComboBox4", 145},
                                {"DBLookupComboBox5", 146}, {"DBLookupComboBox6", 146}, {"DBMemo2", 147},
                                {"DBMemo3", 147}}})
{
    // Has to run before the lines below, which use SecondAttendant2 and BitBtn2 created by it.
    // SEND_FOR is handed over as a starting value for positionOn.
    build(linkKey, {{QStringLiteral("SEND_FOR"), QStringLiteral("Консулт")}}, "DBLookupComboBox6");
    DBLookupComboBox6 = SecondAttendant2;
    // Closes without asking for a type, unlike the exit of TVSDNap.
    connect(BitBtn2, &QPushButton::clicked, this, [this] {
        if (helpClick(150)) return;
        close();
    });
    resize(512, 411);
}

// The number beside each type is what CONSULT_NO_DISP stores, and the codes have gaps: the third
// button stores 4, the fourth 6. Reordering the buttons is harmless, renumbering them changes the
// meaning of stored rows.
TVSDNap::TVSDNap(TMDIChild& owner, const SlotInfo& slot, const QVariant& linkKey)
    : TSpecialistReferral(owner, slot,
                          Kind{QStringLiteral("NAP_TO_VSD"),
                               QStringLiteral("VSD_NAP_ID"),
                               diagnosisColumns() + QStringList{QStringLiteral("OBS_VSDCODE"), QStringLiteral("BOLNICHNA")},
                               {QStringLiteral("CONSULT_NO_DISP"), QStringLiteral("BOLNICHNA")},
                               {{QStringLiteral("остро заболяване"), 1},
                                {QStringLiteral("хронично заболяване, неподлежащо на диспансерно наблюдение"), 2},
                                {QStringLiteral("диспансерно наблюдение"), 4},
                                {QStringLiteral("медицинска експертиза"), 6},
                                {QStringLiteral("профилактика на ЗЗОЛ над 18г. - от рискови групи"), 7}},
                               173,
                               174,
                               172,
                               {{"DateTimePicker1", 162}, {"DBLookupComboBox2", 163}, {"DBLookupComboBox1", 164},
                                {"DBMemo1", 165}, {"DBLookupComboBox3", 166}, {"DBLookupComboBox4", 166},
                                {"DBLookupComboBox5", 167}, {"DBLookupComboBox7", 167}, {"DBMemo2", 168},
                                {"DBMemo3", 169}, {"DBLookupComboBox6", 170}, {"DBCheckBox1", 171}}})
{
    // Done before the window is shown, as Qt hides a visible window when its flags change.
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    // Creates the activity box and the check box too, through addOwnRows. No starting values are
    // given, so SEND_FOR gets no preset text here.
    build(linkKey, {}, "DBLookupComboBox7");
    DBLookupComboBox7 = SecondAttendant2;
    for (QPlainTextEdit* memo : {DBMemo1, DBMemo2, DBMemo3}) switchToCyrillicOnEnter(memo);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    resize(471, 379);
}

// Called from the middle of build with row 4, and fills rows 4 and 5. The row is already loaded,
// but the memos do not exist yet, so nothing here may touch them.
void TVSDNap::addOwnRows(QGridLayout* grid, int row)
{
    grid->addWidget(new QLabel(QStringLiteral("Изследване"), this), row, 0);
    DBLookupComboBox6 = new QComboBox(this);
    DBLookupComboBox6->setObjectName(QStringLiteral("DBLookupComboBox6"));
    // The open list shows code and name; the closed box the code.
    auto* model = new QStandardItemModel(0, 2, DBLookupComboBox6);
    // The blank first row makes index 0 mean "no activity", which activityChosen tests for.
    model->appendRow({new QStandardItem, new QStandardItem});
    db::Database& db = owner_->referralDatabase();
    db::Transaction tra(db, db::TransactionParams::report());
    db::Query q(db, tra);
    q.setSql(QStringLiteral("SELECT VSD_OBS_CODE, VSD_NAME FROM VSD_CODE ORDER BY VSD_OBS_CODE"));
    q.open();
    // All rows are copied into the model before the commit, so the list does not need the
    // transaction afterwards.
    for (const QVariantList& r : q.fetchAll()) {
        auto* code = new QStandardItem(r.value(0).toString().trimmed());
        code->setData(r.value(0).toString().trimmed(), Qt::UserRole);
        model->appendRow({code, new QStandardItem(r.value(1).toString())});
    }
    tra.commit();
    auto* view = new QTableView(DBLookupComboBox6);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setShowGrid(false);
    DBLookupComboBox6->setModel(model);
    DBLookupComboBox6->setView(view);
    // Works only after setView, which gives the view the box's model; without a model there is no
    // column 0 to size.
    view->setColumnWidth(0, 70);
    view->horizontalHeader()->setStretchLastSection(true);
    // The open list is much wider than the closed box of 110 pixels, leaving roughly 360 for the
    // name beside the code.
    view->setMinimumWidth(430);
    DBLookupComboBox6->setMaxVisibleItems(14);
    DBLookupComboBox6->setFixedWidth(110);
    selectKey(DBLookupComboBox6, row_->value(QStringLiteral("OBS_VSDCODE")));
    // The activated signal comes from a user's choice, not from selectKey above, so opening a
    // stored referral does not add the activity name to SEND_FOR again.
    connect(DBLookupComboBox6, &QComboBox::activated, this, [this] {
        row_->setValue(QStringLiteral("OBS_VSDCODE"), keyOf(DBLookupComboBox6));
        activityChosen();
    });
    grid->addWidget(DBLookupComboBox6, row, 1, Qt::AlignLeft);
    DBCheckBox1 = new QCheckBox(QStringLiteral("болнична"), this);
    DBCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));
    DBCheckBox1->setChecked(row_->value(QStringLiteral("BOLNICHNA")).toInt() == 1);
    // Connected after the stored state is set, because toggled also fires on changes made by code.
    connect(DBCheckBox1, &QCheckBox::toggled, this,
            [this](bool on) { row_->setValue(QStringLiteral("BOLNICHNA"), on ? 1 : 0); });
    grid->addWidget(DBCheckBox1, row + 1, 1);
}

// Appends the activity name to SEND_FOR, separated by one space: "A" followed by "B" gives "A B".
// Going back to the blank row leaves the text alone. Setting the memo also updates the row,
// through the handler from bindMemo.
void TVSDNap::activityChosen()
{
    if (DBLookupComboBox6->currentIndex() <= 0) return;
    // The cast holds because addOwnRows installs this model. The name is read from column 1, since
    // the box's own text is just the code.
    const auto* model = static_cast<QStandardItemModel*>(DBLookupComboBox6->model());
    const QString name = model->item(DBLookupComboBox6->currentIndex(), 1)->text();
    const QVariant old = row_->value(QStringLiteral("SEND_FOR"));
    const QString text = old.isNull() || !old.isValid() || old.toString().isEmpty() ? name
                                                                                   : old.toString() + QLatin1Char(' ') + name;
    DBMemo2->setPlainText(text);
}

// This button refuses to close while no type is marked, although it stores nothing itself.
void TVSDNap::BitBtn2Click()
{
    if (helpClick(174)) return;
    if (!typeMarked()) {
        ui::showMessage(QStringLiteral("Внимание!"), kNotMarked);
        return;
    }
    close();
}

}  // namespace quorvel
