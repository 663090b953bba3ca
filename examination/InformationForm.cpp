/*
 * Builds and fills a floating window with five tabs about one patient, then fades it out step by
 * step. A caller sets PatientKeyText and calls CalcForm, which reads all the data into one
 * PatientSummaryData before fill spreads it over the memos and trees. The fading runs apart from
 * this: Timer1 drives fadeTick, which lowers FadeLevel and closes the window at the end, and a
 * mouse press calls hold to stop it. Nothing here starts Timer1, so the caller decides when the
 * fading begins.
 */
#include "examination/InformationForm.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "examination/PatientSummary.h"
#include "platform/db/DbError.h"
#include "platform/text/Formats.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "shell/CommonVar.h"
#include "shell/CommonVarHelpers.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"

namespace quorvel {

namespace {

// The parent owns the memo. Read-only still lets the user select and copy the text.
QPlainTextEdit* memo(QWidget* parent, const char* name)
{
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QLatin1String(name));
    m->setReadOnly(true);
    return m;
}

QTreeWidget* tree(QWidget* parent, const char* name)
{
    auto* t = new QTreeWidget(parent);
    t->setObjectName(QLatin1String(name));
    t->setHeaderHidden(true);
    // One line a node: the view need not measure each node when the tree opens.
    t->setUniformRowHeights(true);
    return t;
}

// Changes only the text role of the palette and leaves the memo's other colours alone. When the
// colour is already right, it returns early and spares the widget a palette change.
void setTextColour(QPlainTextEdit* m, const QColor& c)
{
    if (m->palette().color(QPalette::Text) == c) return;
    QPalette p = m->palette();
    p.setColor(QPalette::Text, c);
    m->setPalette(p);
}

// Replaces the whole tree with one root, a child per node and a grandchild per detail line. With
// no nodes the root still shows, alone.
void fillTree(QTreeWidget* t, const QString& rootText, const std::vector<SummaryNode>& nodes)
{
    // Deletes the items of the previous patient, so no pointer to an old item may be kept across a
    // call.
    t->clear();
    // Built apart and handed to the tree at once: one insertion for the view instead of one per line.
    auto* root = new QTreeWidgetItem(QStringList{rootText});
    QList<QTreeWidgetItem*> exams;
    exams.reserve(qsizetype(nodes.size()));
    for (const SummaryNode& n : nodes) {
        auto* item = new QTreeWidgetItem(QStringList{n.text});
        QList<QTreeWidgetItem*> details;
        for (const QString& c : n.children) details << new QTreeWidgetItem(QStringList{c});
        item->addChildren(details);
        exams << item;
    }
    root->addChildren(exams);
    // From here the tree owns the root and everything below it. This has to come before the
    // expanding, which works only on items that are already in a tree.
    t->addTopLevelItem(root);
    if (CommonVar.ExpandTreesOn) {
        t->expandAll();
    } else {
        // Only the examinations show; their details open on request.
        t->collapseAll();
        // Two examinations with three details each thus open as three visible lines: the root and
        // the two examinations.
        t->expandItem(root);
    }
}

}  // namespace

// Creates all the widgets once, and later calls only replace their contents. The memos and trees
// have to exist before the page calls, which move them into their tabs.
TInformationForm::TInformationForm(QWidget* parent, db::Database* db)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), db_(db)
{
    setObjectName(QStringLiteral("InformationForm"));
    setWindowTitle(QStringLiteral("Помощна информация"));
    // A glance that fades away by itself: the keyboard stays in the sheet the doctor types in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* v = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    v->addWidget(Label1);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    v->addWidget(PageControl1, 1);

    // A tab with its period and its captioned sections.
    const auto page = [&](int n, const QString& title, const std::vector<std::pair<QString, QWidget*>>& sections) {
        auto* tab = new QWidget;
        tab->setObjectName(QStringLiteral("TabSheet%1").arg(n));
        auto* l = new QVBoxLayout(tab);
        auto* period = new QHBoxLayout;
        auto* from = new QLabel(tab);
        auto* to = new QLabel(tab);
        from->setObjectName(QStringLiteral("FromLabel%1").arg(n));
        to->setObjectName(QStringLiteral("ToLabel%1").arg(n));
        period->addWidget(new QLabel(QStringLiteral("За периода от :"), tab));
        period->addWidget(from);
        period->addSpacing(16);
        period->addWidget(new QLabel(QStringLiteral("До :"), tab));
        period->addWidget(to);
        period->addStretch(1);
        l->addLayout(period);
        // Each tab has its own pair of period labels. They are collected here so that setPeriod
        // can write the same dates on all five.
        fromLabels_ << from;
        toLabels_ << to;
        for (const auto& [caption, w] : sections) {
            l->addWidget(new QLabel(caption, tab));
            // The section was created as a child of the window and now belongs to its tab, so it
            // shows and hides with that tab.
            w->setParent(tab);
            // The stretch of 1 lets the sections share the spare height, while the captions keep
            // their own.
            l->addWidget(w, 1);
        }
        PageControl1->addTab(tab, title);
    };
    Memo1 = memo(this, "Memo1");
    TreeView1 = tree(this, "TreeView1");
    TreeView2 = tree(this, "TreeView2");
    Memo2 = memo(this, "Memo2");
    Memo3 = memo(this, "Memo3");
    Memo4 = memo(this, "Memo4");
    page(1, QStringLiteral("Диспансерни"),
         {{QStringLiteral("Диспансерни диагнози :"), Memo1}, {QStringLiteral("Диспансерни прегледи :"), TreeView1}});
    page(2, QStringLiteral("Консултативни"), {{QStringLiteral("Консултативни прегледи :"), TreeView2}});
    page(3, QStringLiteral("Профилактични"), {{QStringLiteral("Профилактични прегледи:"), Memo2}});
    page(4, QStringLiteral("МДД-та"), {{QStringLiteral("Издадени направления МДД  "), Memo3}});
    page(5, QStringLiteral("СИМП"), {{QStringLiteral("Издадени направления СИМП  "), Memo4}});

    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Затвори"));
    // close() hides the window without deleting it, as WA_DeleteOnClose is not set here, so it can
    // be shown again.
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
    v->addWidget(BitBtn1, 0, Qt::AlignRight);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Sets the pace only. From 200 in steps of 2, the level first drops below 30 at the 86th tick
    // (200 - 172 = 28), so a full fade takes about 8.6 seconds.
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TInformationForm::fadeTick);

    // A press anywhere in the summary holds it, the memos and trees included (their viewports take the press).
    for (QWidget* w : std::initializer_list<QWidget*>{Memo1, Memo2, Memo3, Memo4, TreeView1, TreeView2}) {
        w->installEventFilter(this);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) area->viewport()->installEventFilter(this);
    }
    resize(520, 440);
    FadeLevel = kFullFade;
    applyFade();
}

// A change of FadeLevel shows only after this call, so whoever sets the level has to call it as
// well.
void TInformationForm::applyFade() { SetWindowAlpha(this, FadeLevel); }

// Stops the timer before closing, or the ticks would go on lowering the level of a hidden window.
void TInformationForm::fadeTick()
{
    FadeLevel -= kFadeStep;
    applyFade();
    if (FadeLevel < kCloseBelow) {
        Timer1->stop();
        close();
    }
}

// Nothing in this class restarts the timer, so a held window stays until it is closed or the
// caller starts the fading again. Calling it twice does no harm, so it does not matter if one
// press reaches it by two ways.
void TInformationForm::hold()
{
    Timer1->stop();
    FadeLevel = kFullFade;
    applyFade();
}

// Each showing begins at the first tab. Level and timer are left as they are: a caller that wants
// full opacity calls hold() before it starts Timer1.
void TInformationForm::showEvent(QShowEvent* e)
{
    PageControl1->setCurrentIndex(0);
    QWidget::showEvent(e);
}

bool TInformationForm::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress) hold();
    // The base class does not consume the event, so the press still reaches the memo or tree, and
    // selecting text or opening a node works as usual.
    return QWidget::eventFilter(watched, e);
}

// Gets the presses on the window itself and those that children such as labels leave unhandled.
void TInformationForm::mousePressEvent(QMouseEvent* e)
{
    hold();
    QWidget::mousePressEvent(e);
}

// Covers two calendar years: for 2024 the labels read 01.01.2023 and 31.12.2024.
void TInformationForm::setPeriod(int year)
{
    for (QLabel* l : fromLabels_) l->setText(QStringLiteral("01.01.%1").arg(year - 1));
    for (QLabel* l : toLabels_) l->setText(QStringLiteral("31.12.%1").arg(year));
}

// PatientKeyText has to be set beforehand. The name in Label1 is not touched here and is the
// caller's to set.
void TInformationForm::CalcForm()
{
    // A year of 0 or less counts as not set, and the computer's date is used in its place.
    const int year = CommonVar.CurrentYear > 0 ? CommonVar.CurrentYear : QDate::currentDate().year();
    setPeriod(year);
    db::Database* db = db_;
    if (!db) {
        // The fallback goes into the local variable and not into db_, so it is looked up afresh on
        // each call and a later setDatabase still takes effect.
        if (auto* dm = FormRegistry::instance().get<TDataModule1>(QStringLiteral("DataModule1"))) db = &dm->SanvoroDB;
    }
    PatientSummaryData data;
    try {
        // Reads everything before any widget changes, so a failure halfway cannot leave sections
        // of two patients side by side.
        if (db) data = PatientSummary::read(*db, PatientKeyText, year);
    } catch (const db::DbError& e) {
        // Nothing of an earlier patient may stay, and no section may claim an absence it could not read.
        for (QPlainTextEdit* m : {Memo1, Memo2, Memo3, Memo4}) m->clear();
        TreeView1->clear();
        TreeView2->clear();
        ui::showMessage(QStringLiteral("Внимание!"), e.message());
        return;
    }
    // Every section is replaced whole.
    fill(data);
}

// An empty list of diagnoses, laboratory referrals or prophylactic examinations becomes a sentence
// saying so. The specialist referrals arrive as finished text and are shown as they are.
void TInformationForm::fill(const PatientSummaryData& d)
{
    Memo1->setPlainText(d.dispensaryDiagnoses.isEmpty() ? QStringLiteral("Пациента не е диспансеризиран")
                                                        : d.dispensaryDiagnoses.join(QLatin1Char('\n')));
    Memo3->setPlainText(d.labReferrals.isEmpty() ? QStringLiteral("През текущата година няма правени изследвания!")
                                                 : d.labReferrals.join(QLatin1Char('\n')));
    fillTree(TreeView1, QStringLiteral("Диспансерни прегледи"), d.dispensaryExams);
    if (d.prophylacticExams.isEmpty()) {
        setTextColour(Memo2, Qt::red);
        Memo2->setPlainText(QStringLiteral("Липсва профилактичен преглед!"));
    } else {
        // The memo is reused for the next patient, so the red of an earlier warning has to be
        // taken back.
        setTextColour(Memo2, Qt::black);
        Memo2->setPlainText(d.prophylacticExams.join(QLatin1Char('\n')));
    }
    fillTree(TreeView2, QStringLiteral("Консултативни прегледи"), d.otherExams);
    Memo4->setPlainText(d.specialistReferrals);
}

}  // namespace quorvel
