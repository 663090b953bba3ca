/*
 * Builds two helper windows for the examination window and fills them from the database.
 * showDispensaryActivities opens the list of a patient's dispensary examinations this year under
 * the lead diagnosis, with a warning when their number is over the programme's limit.
 * rebuildDispensaryControl prepares the control window, which sets the programme's standard beside
 * what was done and what is missing, but leaves it hidden. The two meet through their common owner
 * and an object name: the list's button looks among the owner's children for „DispSt“ and shows
 * what it finds, so the control window has to be rebuilt before that button can bring it up.
 */
#include "registers/DispControlForm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "examination/RegisterHooks.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/text/Formats.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Windows.h"
#include "shell/CommonVar.h"
#include "shell/ControlFileReader.h"
#include "shell/FormRegistry.h"

namespace quorvel {

namespace {

const QString kAttention = QStringLiteral("Внимание!");

// The widgets from these helpers start without a parent; adding them to a layout installed on a
// window or page gives them one, and with it an owner.
QLabel* namedLabel(const char* name, const QString& text = {})
{
    auto* l = new QLabel(text);
    l->setObjectName(QLatin1String(name));
    return l;
}

QListWidget* namedList(const char* name)
{
    auto* l = new QListWidget;
    l->setObjectName(QLatin1String(name));
    return l;
}

QTreeWidget* namedTree(const char* name)
{
    auto* t = new QTreeWidget;
    t->setObjectName(QLatin1String(name));
    t->setHeaderHidden(true);
    return t;
}

// Tells a missing database value from a real one. A 0 counts as present, which a test on toInt()
// would not show, since a null also converts to 0.
bool present(const QVariant& v) { return v.isValid() && !v.isNull(); }

QWidget* mainWindow() { return FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The activities list

TDispIzsledv::TDispIzsledv(QWidget* owner, db::Database* db)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), db_(db)
{
    setObjectName(QStringLiteral("DispIzsledv"));
    setWindowTitle(QStringLiteral("Дейности по програма Диспансерно наблюдение"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* v = new QVBoxLayout(this);
    Label1 = namedLabel("Label1", QStringLiteral("Внимание! Вероятно вече надвишавате масималния брой диспансерни "
                                                 "прегледи за този пациент!"));
    Label1->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    Label1->setWordWrap(true);
    // Hidden explicitly, so showing the window does not bring the warning up with it; checkLimit
    // alone turns it on.
    Label1->hide();
    auto* head = new QHBoxLayout;
    Label2 = namedLabel("Label2", QStringLiteral("Дата на диспансеризиране: "));
    Label3 = namedLabel("Label3");
    Label4 = namedLabel("Label4");
    Label4->setStyleSheet(QStringLiteral("font-weight: bold;"));
    head->addWidget(Label2);
    head->addWidget(Label3);
    head->addStretch(1);
    head->addWidget(Label4);
    model = new QStandardItemModel(0, 8, this);
    // These headings and the columns array in openQuery are matched by position alone: „СИМП 3“,
    // the fifth, stands over SIMP_NUM_5, while „ВСД1“ and „ВСД2“ stand over SIMP_NUM_3 and
    // SIMP_NUM_4. A change to one needs the same change to the other, and to the column count of
    // the model.
    model->setHorizontalHeaderLabels({QStringLiteral("Амб. лист N"), QStringLiteral("Дата"), QStringLiteral("СИМП 1"),
                                      QStringLiteral("СИМП 2"), QStringLiteral("СИМП 3"), QStringLiteral("ВСД1"),
                                      QStringLiteral("ВСД2"), QStringLiteral("Изследвания")});
    DBGrid1 = new QTableView;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // The view does not take ownership of its model; the model is freed because it was created as
    // a child of the window.
    DBGrid1->setModel(model);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    BitBtn1 = new QPushButton(QStringLiteral("Подробно>>"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    auto* foot = new QHBoxLayout;
    foot->addStretch(1);
    foot->addWidget(BitBtn1);
    v->addWidget(Label1);
    v->addLayout(head);
    v->addWidget(DBGrid1, 1);
    v->addLayout(foot);
    resize(620, 300);
}

// Fills the grid from PId, lmkb, BegDate and EndDate, which must be set beforehand; both dates
// belong to the period. Earlier rows are dropped first, so a repeated call does not double the
// list, and without a database the grid stays empty.
void TDispIzsledv::openQuery()
{
    model->removeRows(0, model->rowCount());
    // Set to true again only after the last row has been read and the transaction committed, so
    // checkLimit does not judge a list that broke off halfway.
    queryOpen_ = false;
    if (!db_) return;
    db::Transaction t(*db_, db::TransactionParams::report());
    db::TransactionGuard guard(t);
    db::Query q(*db_, t);
    // The + 0 turns a column into an expression, so a plain index on that column does not serve
    // the condition; PATIENT_ID is left bare and can still be searched by its index. Only sheets
    // marked DISP_OBS=1 whose lead diagnosis is lmkb are taken.
    q.setSql(QStringLiteral("Select AMBULATLIST_NUM, OBSERV_DATA, OBSERV_DESCR, SIMP_NUM_1,SIMP_NUM_2,SIMP_NUM_3,"
                            "SIMP_NUM_4,SIMP_NUM_5  From AMBULATLIST  Where  (PATIENT_ID= :PId) and (OBSERV_DATA + 0 >= "
                            ":BegDate) and (OBSERV_DATA + 0 <= :EndDate) and (DISP_OBS=1) and (Lead_MKB + 0 = :lmkb)"));
    q.bind(QStringLiteral("PId"), PId);
    q.bind(QStringLiteral("BegDate"), BegDate);
    q.bind(QStringLiteral("EndDate"), EndDate);
    q.bind(QStringLiteral("lmkb"), lmkb);
    q.open();
    // The grid's columns in the order the list shows them: the third specialist slot is SIMP_NUM_5.
    const char* columns[] = {"AMBULATLIST_NUM", "OBSERV_DATA", "SIMP_NUM_1", "SIMP_NUM_2",
                             "SIMP_NUM_5",      "SIMP_NUM_3",  "SIMP_NUM_4", "OBSERV_DESCR"};
    for (; !q.eof(); q.next()) {
        QList<QStandardItem*> row;
        for (const char* c : columns) {
            const QVariant value = q.field(QLatin1String(c));
            // Dates go through shortDate, because toString on a date value would give the ISO
            // form.
            row << new QStandardItem(value.typeId() == QMetaType::QDate ? text::shortDate(value.toDate())
                                                                         : value.toString());
        }
        model->appendRow(row);
    }
    guard.commit();
    queryOpen_ = true;
    DBGrid1->resizeColumnsToContents();
}

// One row in the grid is one examination, so the row count is the number held against the limit
// for LeadCode. Without a completed query or without a code the warning stays hidden.
void TDispIzsledv::checkLimit()
{
    Label1->hide();
    if (!queryOpen_ || LeadCode.isEmpty()) return;
    Label1->setVisible(
        dispprogramme::overLimit(ControlFileReader::read(dispprogramme::kLimitsFile), LeadCode, model->rowCount()));
    // The label appearing or going changes the room left for the grid; activating the layout
    // applies that now instead of at the next turn of the event loop.
    if (layout()) layout()->activate();
}

void TDispIzsledv::showEvent(QShowEvent* e)
{
    // The check runs at every showing, so the rows and LeadCode must be in place before show() is
    // called.
    checkLimit();
    QWidget::showEvent(e);
}

void TDispIzsledv::closeEvent(QCloseEvent* e)
{
    // Freed on close: the owner must not find it by its name any more, even before it is gone.
    setObjectName(QString());
    QWidget::closeEvent(e);
}

// Passes from the list to the prepared control window; when the owner has none, the list merely
// disappears. hide() is not a close, so neither closeEvent nor the freeing on close takes place
// and the list stays with its owner.
void TDispIzsledv::BitBtn1Click()
{
    if (QWidget* owner = parentWidget())
        for (QWidget* w : owner->findChildren<QWidget*>(QStringLiteral("DispSt"), Qt::FindDirectChildrenOnly)) w->show();
    hide();
}

// ---------------------------------------------------------------------------------------------------------
// The control window

TDispControlForm::TDispControlForm(QWidget* owner, db::Database* db)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), db_(db)
{
    setObjectName(QStringLiteral("DispControlForm"));
    setWindowTitle(QStringLiteral("Диспансерен контрол"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* v = new QVBoxLayout(this);
    auto* head = new QGridLayout;
    head->addWidget(new QLabel(QStringLiteral("Дата на диспансеризация: ")), 0, 0);
    Label17 = namedLabel("Label17");
    head->addWidget(Label17, 0, 1);
    head->addWidget(new QLabel(QStringLiteral("Заболяване :")), 1, 0);
    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumContentsLength(10);
    // activated comes from a choice made by the user, not from addItem or setCurrentIndex, so
    // filling the box in rebuildDispensaryControl does not set off a reading for each code.
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    head->addWidget(ComboBox1, 1, 1);
    head->setColumnStretch(2, 1);
    v->addLayout(head);

    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Adds the line with the start of the period. The four pages all put it in row 6, under their
    // last list.
    auto from = [](QGridLayout* g, int row, QLabel* value) {
        g->addWidget(new QLabel(QStringLiteral("Период от: ")), row, 0);
        g->addWidget(value, row, 1);
    };
    {
        auto* page = new QWidget;
        auto* g = new QGridLayout(page);
        Label12 = namedLabel("Label12");
        Label14 = namedLabel("Label14");
        Label19 = namedLabel("Label19");
        Memo1 = new QPlainTextEdit;
        Memo1->setObjectName(QStringLiteral("Memo1"));
        Memo1->setReadOnly(true);
        ListBox2 = namedList("ListBox2");
        g->addWidget(new QLabel(QStringLiteral("Стандарт за брой прегледи за една година : ")), 0, 0);
        g->addWidget(Label12, 0, 1);
        g->addWidget(new QLabel(QStringLiteral("Продължителност на наблюдението (месеци) : ")), 1, 0);
        g->addWidget(Label14, 1, 1);
        g->addWidget(new QLabel(QStringLiteral("Специализирани дейности при всеки преглед")), 2, 0, 1, 2);
        g->addWidget(Memo1, 3, 0, 1, 2);
        g->addWidget(new QLabel(QStringLiteral("Извършени диспансерни прегледи")), 4, 0, 1, 2);
        g->addWidget(ListBox2, 5, 0, 1, 2);
        from(g, 6, Label19);
        g->setColumnStretch(1, 1);
        PageControl1->addTab(page, QStringLiteral("Преглед"));
    }
    // The three list pages share one shape: the standard, what was assigned, what is missing and
    // the start of the period. The caller creates the lists and the label because the members must
    // keep pointers to them; the layout then hands them to the page, and addTab hands the page to
    // PageControl1. Locals are captured by reference, so the lambda is good only inside this
    // constructor.
    auto listPage = [&](const QString& caption, const QString& standard, const QString& done, const QString& missing,
                        QListWidget* a, QTreeWidget* b, QListWidget* c, QLabel* period) {
        auto* page = new QWidget;
        auto* g = new QGridLayout(page);
        auto heading = [](const QString& text, const char* colour) {
            auto* l = new QLabel(text);
            l->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(QLatin1String(colour)));
            return l;
        };
        g->addWidget(heading(standard, "blue"), 0, 0, 1, 2);
        g->addWidget(a, 1, 0, 1, 2);
        g->addWidget(heading(done, "blue"), 2, 0, 1, 2);
        g->addWidget(b, 3, 0, 1, 2);
        g->addWidget(heading(missing, "red"), 4, 0, 1, 2);
        g->addWidget(c, 5, 0, 1, 2);
        from(g, 6, period);
        g->setColumnStretch(1, 1);
        PageControl1->addTab(page, caption);
    };
    ListBox1 = namedList("ListBox1");
    TreeView1 = namedTree("TreeView1");
    ListBox3 = namedList("ListBox3");
    Label22 = namedLabel("Label22");
    listPage(QStringLiteral("Изследвания"), QStringLiteral("Стандарт за изследвания"),
             QStringLiteral("Назначени изследвания"), QStringLiteral("Не назначени изследвания"), ListBox1, TreeView1,
             ListBox3, Label22);
    ListBox4 = namedList("ListBox4");
    TreeView2 = namedTree("TreeView2");
    ListBox6 = namedList("ListBox6");
    Label24 = namedLabel("Label24");
    listPage(QStringLiteral("Консулт със СИМП"), QStringLiteral("Стандарт за консултации"),
             QStringLiteral("Назначени консултации"), QStringLiteral("Не назначени консултации"), ListBox4, TreeView2,
             ListBox6, Label24);
    ListBox7 = namedList("ListBox7");
    TreeView3 = namedTree("TreeView3");
    ListBox9 = namedList("ListBox9");
    Label26 = namedLabel("Label26");
    listPage(QStringLiteral("ВСД - та"), QStringLiteral("Стандарт за ВСД"), QStringLiteral("Назначени ВСД"),
             QStringLiteral("Не назначени ВСД"), ListBox7, TreeView3, ListBox9, Label26);
    for (QListWidget* missing : {ListBox3, ListBox6, ListBox9}) missing->setStyleSheet(QStringLiteral("color: red;"));
    v->addWidget(PageControl1, 1);
    resize(560, 560);
    // Comes after resize, so that the centring works with the final size.
    ui::centreOver(this, mainWindow());
}

// Coming back from another window is an activation too, so the window returns to the examinations
// page each time, whichever tab was left open. The event is still passed on to QWidget.
bool TDispControlForm::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) PageControl1->setCurrentIndex(0);
    return QWidget::event(e);
}

// Reads and shows the control for a patient under a lead diagnosis; the callers pass -1 as
// secondMkbId when there is no second one. PatientId is stored before anything can return or
// throw, because ComboBox1Change relies on it for later readings.
void TDispControlForm::GetDispData(int patientId, int leadMkbId, int secondMkbId)
{
    PatientId = patientId;
    // An empty view goes in first, so the lists, trees and memo are blank when there is no
    // database or the reading throws.
    fill({});
    if (!db_) return;
    fill(dispprogramme::readControl(*db_, dispprogramme::Programmes::load(), patientId, leadMkbId, secondMkbId, Today,
                                    CommonVar.SpecialtyCode));
}

// The lists, the trees and the memo are replaced whole, even by nothing, while a label changes
// only when its text is not empty. fill({}) therefore empties the former and leaves the labels as
// they stand.
void TDispControlForm::fill(const dispprogramme::ControlView& v)
{
    auto list = [](QListWidget* l, const QStringList& items) {
        l->clear();
        l->addItems(items);
    };
    auto tree = [](QTreeWidget* t, const std::vector<dispprogramme::DoneNode>& nodes) {
        t->clear();
        for (const dispprogramme::DoneNode& n : nodes) {
            // An item built with the tree or another item as its parent is inserted there and
            // owned by it, so clear() at the next fill frees the nodes together with their
            // children.
            auto* top = new QTreeWidgetItem(t, QStringList{n.text});
            for (const QString& c : n.children) new QTreeWidgetItem(top, QStringList{c});
        }
    };
    Memo1->setPlainText(v.memo.join(QLatin1Char('\n')));
    if (!v.beginDate.isEmpty()) Label17->setText(v.beginDate);
    if (!v.perYear.isEmpty()) Label12->setText(v.perYear);
    if (!v.length.isEmpty()) Label14->setText(v.length);
    if (!v.examinationsFrom.isEmpty()) Label19->setText(v.examinationsFrom);
    if (!v.testsFrom.isEmpty()) Label22->setText(v.testsFrom);
    if (!v.consultFrom.isEmpty()) Label24->setText(v.consultFrom);
    if (!v.highFrom.isEmpty()) Label26->setText(v.highFrom);
    list(ListBox1, v.testsStandard);
    list(ListBox2, v.examinations);
    list(ListBox3, v.testsMissing);
    list(ListBox4, v.consultStandard);
    list(ListBox6, v.consultMissing);
    list(ListBox7, v.highStandard);
    list(ListBox9, v.highMissing);
    tree(TreeView1, v.testsDone);
    tree(TreeView2, v.consultDone);
    tree(TreeView3, v.highDone);
}

// The box holds codes while the reading works with ids, so the chosen code is looked up first; a
// code that is not found leaves the window unchanged. The -1 means that a diagnosis picked here is
// read alone, whereas the first filling may also take in the sheet's second lead diagnosis.
void TDispControlForm::ComboBox1Change()
{
    const QString code = ComboBox1->currentText();
    if (code.isEmpty() || PatientId == 0 || !db_) return;
    const QVariant id = db::scalar(*db_, QStringLiteral("SELECT MKB_ID FROM MKB_CODE WHERE MKB_CODE = ?"), {code});
    if (present(id)) GetDispData(PatientId, id.toInt(), -1);
}

// ---------------------------------------------------------------------------------------------------------
// The examination window's openers

void showDispensaryActivities(QWidget* owner, const SheetDiagnoses& sheet)
{
    // The order below matters: ids and period before openQuery, LeadCode before show(), since
    // showing runs checkLimit. A sheet without a patient or a lead diagnosis still gets its
    // window, with the absent id bound as 0.
    if (!owner || !sheet.db) return;
    auto* w = new TDispIzsledv(owner, sheet.db);
    // Takes the place of the name given by the constructor, until closeEvent blanks it.
    w->setObjectName(QStringLiteral("DispSpr"));
    w->PId = sheet.patientId.toInt();
    w->lmkb = sheet.leadMkb.toInt();
    // The period is the whole calendar year, not the year up to today: on 15 March 2024 it runs
    // from 1 January to 31 December 2024.
    const int year = QDate::currentDate().year();
    w->BegDate = QDate(year, 1, 1);
    w->EndDate = QDate(year, 12, 31);
    if (present(sheet.patientId) && present(sheet.leadMkb)) {
        // Only an entry without an end date supplies the date of registration. When there is none,
        // the date and the code beside it stay blank, but the examinations are listed all the
        // same.
        const QVariant begin = db::scalar(*sheet.db,
                                          QStringLiteral("SELECT BEGDATE FROM DISP_PATIENTS WHERE PATH_ID = ? AND "
                                                         "MKB_ID = ? AND ENDDATE IS NULL"),
                                          {sheet.patientId, sheet.leadMkb});
        if (present(begin)) {
            w->Label3->setText(text::shortDate(begin.toDate()));
            w->Label4->setText(sheet.leadCodeShown);
        }
    }
    // The window is not on screen yet, so no close will come to free it; after a failure it is
    // deleted here and the error goes on to the caller.
    try {
        w->openQuery();
        w->LeadCode = present(sheet.leadMkb)
                          ? db::scalar(*sheet.db, QStringLiteral("SELECT MKB_CODE FROM MKB_CODE WHERE MKB_ID = ?"),
                                       {sheet.leadMkb})
                                .toString()
                          : QString();
    } catch (...) {
        delete w;
        throw;
    }
    // A window of its own is moved in screen coordinates: 20 pixels from the left of the screen,
    // not of the owner, and 10 below the owner's top edge.
    w->move(20, owner->mapToGlobal(QPoint(0, 0)).y() + 10);
    w->show();
}

void rebuildDispensaryControl(QWidget* owner, const SheetDiagnoses& sheet)
{
    // Prepares the control window without showing it. Without a patient it remains with an empty
    // box; without a lead diagnosis the box has the attending codes, but GetDispData is not
    // called.
    if (!owner || !sheet.db) return;
    // The former window goes before the new one takes its name; the other way round, the new one
    // would be found under that name as well.
    ui::freeChildrenNamed(owner, QStringLiteral("DispSt"));
    auto* w = new TDispControlForm(owner, sheet.db);
    w->setObjectName(QStringLiteral("DispSt"));
    if (!present(sheet.patientId)) {
        ui::showMessage(kAttention, QStringLiteral("Не е избран пациент!"));
        return;
    }
    // The lead diagnosis comes first, so its code is the first entry when it has one. Absent keys
    // and ids without a code are skipped, not shown as blanks: a lead of 10 with attending null
    // and 12 gives two entries. A diagnosis that occurs twice is listed twice.
    std::vector<QVariant> keys{sheet.leadMkb};
    keys.insert(keys.end(), sheet.attendingMkb.begin(), sheet.attendingMkb.end());
    {
        db::Transaction t(*sheet.db, db::TransactionParams::report());
        db::TransactionGuard guard(t);
        for (const QVariant& key : keys) {
            if (!present(key)) continue;
            const QVariant code = db::scalar(t, QStringLiteral("SELECT MKB_CODE FROM MKB_CODE WHERE MKB_ID = ?"), {key});
            if (present(code)) w->ComboBox1->addItem(code.toString());
        }
        guard.commit();
    }
    // Selecting by code does not emit activated, so the reading for the lead diagnosis is started
    // by the explicit GetDispData call at the end.
    if (w->ComboBox1->count() > 0) w->ComboBox1->setCurrentIndex(0);
    if (!present(sheet.leadMkb)) {
        ui::showMessage(kAttention, QStringLiteral("Не е избрано водещо заболяване!"));
        return;
    }
    w->GetDispData(sheet.patientId.toInt(), sheet.leadMkb.toInt(),
                   present(sheet.secondLeadMkb) ? sheet.secondLeadMkb.toInt() : -1);
}

}  // namespace quorvel
