/*
 * Builds the three-tab window for a patient's prophylaxis check and copies a finished check into
 * it. checkProphylaxis is the way in: it frees the owner's older window, makes a new one, has
 * GetDispData fill it and then shows it. GetDispData leaves the reading and the age rules to
 * profstandard::readCheck and works from the CheckView it gets back. The constructor creates the
 * widgets with placeholder texts, and a check that stops early leaves those texts standing.
 */
#include "registers/ProfStandForm.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "examination/RegisterHooks.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Windows.h"
#include "shell/FormRegistry.h"

namespace quorvel {

namespace {

// The label is made without a parent; the layout it is added to hands it to the page or window,
// which then deletes it. A null style keeps the default look.
QLabel* named(const char* name, const QString& text, const char* style = nullptr)
{
    auto* l = new QLabel(text);
    l->setObjectName(QLatin1String(name));
    if (style) l->setStyleSheet(QLatin1String(style));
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
    // There is one untitled column, so the header would show nothing but a column number.
    t->setHeaderHidden(true);
    return t;
}

// Blue heads both the standard lists and the done ones, red the missing ones. The items of the
// missing lists get their red from the lists' own style sheets.
const char* const kDone = "color: blue; font-weight: bold;";
const char* const kMissing = "color: red; font-weight: bold;";

}  // namespace

TProfilaktStandart::TProfilaktStandart(QWidget* owner, db::Database* db)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), db_(db)
{
    setObjectName(QStringLiteral("ProfilaktStandart"));
    setWindowTitle(QStringLiteral("Дейности по профилактични програми"));
    // Closing deletes the window, so it must be created with new, and a pointer kept past the
    // close dangles.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* v = new QVBoxLayout(this);
    auto* head = new QGridLayout;
    head->addWidget(named("Label9", QStringLiteral("Дата на раждане : ")), 0, 0);
    Label13 = named("Label13", QStringLiteral("00.00.0000"));
    head->addWidget(Label13, 0, 1);
    head->addWidget(named("Label1", QStringLiteral("Пациента е на : ")), 1, 0);
    Label2 = named("Label2", QStringLiteral("0 г."));
    head->addWidget(Label2, 1, 1);
    // The empty third column takes the spare width, which keeps each value beside its caption.
    head->setColumnStretch(2, 1);
    v->addLayout(head);

    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("TabSheet1"));
        auto* g = new QGridLayout(page);
        g->addWidget(named("Label11", QStringLiteral("Стандарт за брой прегледи за една година : ")), 0, 0);
        Label12 = named("Label12", QStringLiteral("0"));
        g->addWidget(Label12, 0, 1);
        auto* rule = new QFrame;
        rule->setObjectName(QStringLiteral("Shape1"));
        rule->setFrameShape(QFrame::HLine);
        g->addWidget(rule, 1, 0, 1, 2);
        QLabel* activities = named("Label10", QStringLiteral("Специализирани медицински дейности които трябва да се "
                                                             "извършат по време на прегледа"));
        activities->setWordWrap(true);
        g->addWidget(activities, 2, 0, 1, 2);
        Memo1 = new QPlainTextEdit;
        Memo1->setObjectName(QStringLiteral("Memo1"));
        g->addWidget(Memo1, 3, 0, 1, 2);
        Label14 = named("Label14", QStringLiteral("През текущата година няма извършен профилактичен преглед!"),
                        "color: red;");
        // Hidden from the start, so the warning cannot appear before a check has asked for it.
        Label14->hide();
        g->addWidget(Label14, 4, 0, 1, 2);
        g->addWidget(named("Label15", QStringLiteral("Извършени профилактични прегледи")), 5, 0, 1, 2);
        ListBox2 = namedList("ListBox2");
        g->addWidget(ListBox2, 6, 0, 1, 2);
        g->setColumnStretch(1, 1);
        PageControl1->addTab(page, QStringLiteral("Прегледи"));
    }
    {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("TabSheet2"));
        auto* g = new QVBoxLayout(page);
        g->addWidget(named("Label3", QStringLiteral("Стандарт за изследвания"), kDone));
        ListBox1 = namedList("ListBox1");
        g->addWidget(ListBox1);
        g->addWidget(named("Label4", QStringLiteral("Назначени изследвания"), kDone));
        TreeView1 = namedTree("TreeView1");
        g->addWidget(TreeView1);
        g->addWidget(named("Label5", QStringLiteral("Не назначени изследвания"), kMissing));
        ListBox3 = namedList("ListBox3");
        ListBox3->setStyleSheet(QStringLiteral("color: red;"));
        g->addWidget(ListBox3);
        PageControl1->addTab(page, QStringLiteral("Изследвания"));
    }
    {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("TabSheet3"));
        auto* g = new QVBoxLayout(page);
        g->addWidget(named("Label6", QStringLiteral("Стандарт за имунизаций"), kDone));
        ListBox4 = namedList("ListBox4");
        g->addWidget(ListBox4);
        g->addWidget(named("Label7", QStringLiteral("Извършени имунизаций"), kDone));
        TreeView2 = namedTree("TreeView2");
        g->addWidget(TreeView2);
        g->addWidget(named("Label8", QStringLiteral("Не извършени имунизаций"), kMissing));
        ListBox5 = namedList("ListBox5");
        ListBox5->setStyleSheet(QStringLiteral("color: red;"));
        g->addWidget(ListBox5);
        QLabel* note = named("Label16", QStringLiteral("Внимание! Съобщението, че дадена имунизция не е извършена "
                                                       "означава, че липсват данни за такава в програмата, а не че "
                                                       "лицето не е въобще имунизирано!"));
        note->setWordWrap(true);
        QFont small = note->font();
        // Scaled from the note's own font rather than fixed, so it follows the desktop setting: 10
        // pt becomes 8.5 pt.
        small.setPointSizeF(small.pointSizeF() * 0.85);
        note->setFont(small);
        g->addWidget(note);
        PageControl1->addTab(page, QStringLiteral("Имунизаций"));
    }
    v->addWidget(PageControl1, 1);
    resize(555, 584);
    // Placed after the resize, so that the window already has its final size.
    ui::centreOver(this, FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
}

// Activation comes not only with the first show but whenever the user returns from another window,
// so the examinations tab is in front again each time. The event still goes on to QWidget for its
// normal handling.
bool TProfilaktStandart::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) PageControl1->setCurrentIndex(0);
    return QWidget::event(e);
}

// Copies one CheckView into the widgets. The age and the periods depend on Today, so a caller that
// wants another day must set it before this call.
void TProfilaktStandart::GetDispData(int patientId, int leadMkbId)
{
    Label14->hide();
    if (!db_) return;
    const profstandard::CheckView v = profstandard::readCheck(*db_, patientId, leadMkbId, Today);
    using Stop = profstandard::CheckView::Stop;
    if (v.stop == Stop::NoBirthDate) ui::showMessage(QStringLiteral("Внимание!"), profstandard::kNoBirthDate);
    if (v.stop == Stop::NoSex) ui::showMessage(QStringLiteral("Внимание!"), profstandard::kNoSex);
    // NoCode ends here too, but without a message. The labels and lists are not touched on any
    // stop.
    if (v.stop != Stop::None) return;
    Label13->setText(v.birthDate);
    Label2->setText(v.age);
    // perYear is empty when code and age give no band; the label then keeps its "0", while the
    // birth date and age above are still shown.
    if (!v.perYear.isEmpty()) Label12->setText(v.perYear);
    // Holds either the band's activities, one per line, or the single line saying that the code
    // does not suit the age.
    Memo1->setPlainText(v.memo.join(QLatin1Char('\n')));
    Label14->setVisible(v.noExaminationThisYear);
    // Clearing first makes a second call replace the items instead of adding to them.
    auto list = [](QListWidget* l, const QStringList& items) {
        l->clear();
        l->addItems(items);
    };
    auto tree = [](QTreeWidget* t, const std::vector<profstandard::DoneNode>& nodes) {
        t->clear();
        for (const profstandard::DoneNode& n : nodes) {
            // Giving the parent to the constructor both inserts the item and hands over its
            // ownership, so nothing is kept here.
            auto* top = new QTreeWidgetItem(t, QStringList{n.text});
            for (const QString& c : n.children) new QTreeWidgetItem(top, QStringList{c});
        }
    };
    list(ListBox2, v.examinations);
    list(ListBox1, v.testsStandard);
    list(ListBox3, v.testsMissing);
    list(ListBox4, v.immunStandard);
    list(ListBox5, v.immunMissing);
    tree(TreeView1, v.testsDone);
    tree(TreeView2, v.immunDone);
}

void checkProphylaxis(QWidget* owner, const SheetDiagnoses& sheet)
{
    if (!owner || !sheet.db) return;
    ui::freeChildrenNamed(owner, QStringLiteral("ProfilaktSt"));
    auto* w = new TProfilaktStandart(owner, sheet.db);
    // Must be the same name that freeChildrenNamed looks for above; the constructor's own name,
    // "ProfilaktStandart", would not be found by the next call.
    w->setObjectName(QStringLiteral("ProfilaktSt"));
    // Unset ids have to be caught before toInt, which turns them into 0, a number that would then
    // be looked up like a real id.
    const auto set = [](const QVariant& v) { return v.isValid() && !v.isNull(); };
    if (!set(sheet.patientId) || !set(sheet.leadMkb)) return;
    w->GetDispData(sheet.patientId.toInt(), sheet.leadMkb.toInt());
    w->show();
}

}  // namespace quorvel
