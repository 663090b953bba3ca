/*
 * Fills and shows two windows about a patient's past: one with the texts of an earlier
 * examination, one with the months in which examinations took place. The two functions at the end
 * are the way in: they take the patient from the examination window, fetch the registered window,
 * fill it and only then bring it up. Both windows are reused from one patient to the next, so each
 * fill has to replace whatever the last patient left. Database errors while filling pass up to
 * those functions, while one raised by choosing an examination is reported in the window itself.
 */
#include "referrals/HistoryWindows.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "examination/ExamWindow.h"
#include "patients/FieldFilters.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/text/Formats.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"

namespace quorvel {

namespace {

const QString kCaution = QStringLiteral("Внимание!");

// The style sheet is also the record of the state: isRed() looks for the word "red" in it, so the
// other colour's text must not contain that word.
void setRed(QLabel* label, bool red) { label->setStyleSheet(red ? QStringLiteral("color: red;") : QStringLiteral("color: black;")); }

}  // namespace

TChWomCons::TChWomCons(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ChWomCons"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    DBLookupComboBox1 = new QComboBox(this);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox2 = new QComboBox(this);
    DBLookupComboBox2->setObjectName(QStringLiteral("DBLookupComboBox2"));
    DBLookupComboBox2->setStyleSheet(QStringLiteral("color: red;"));
    DBLookupComboBox2->hide();
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(Label1, 1);
    top->addWidget(Label2);
    v->addLayout(top);
    auto* lists = new QHBoxLayout;
    lists->addWidget(DBLookupComboBox1, 1);
    lists->addWidget(DBLookupComboBox2, 1);
    v->addLayout(lists);
    // Pairs each member's address with its object name and caption, so the loop can create the box
    // and store it in the member. The order here is the order on the screen.
    const std::pair<QPlainTextEdit**, std::pair<const char*, const char*>> memos[] = {
        {&DBMemo5, {"DBMemo5", "Водеша диагноза"}}, {&DBMemo4, {"DBMemo4", "Анамнеза"}},
        {&DBMemo1, {"DBMemo1", "Обективно състояние"}}, {&DBMemo3, {"DBMemo3", "Изследвания"}},
        {&DBMemo2, {"DBMemo2", "Терапия"}}};
    for (const auto& [memo, names] : memos) {
        *memo = new QPlainTextEdit(this);
        (*memo)->setObjectName(QLatin1String(names.first));
        (*memo)->setReadOnly(true);
        v->addWidget(new QLabel(QString::fromUtf8(names.second), this));
        v->addWidget(*memo, 1);
    }
    resize(440, 350);
    // activated fires only when the user picks an entry, so the clearing and filling in fill()
    // starts no reading of texts.
    connect(DBLookupComboBox1, qOverload<int>(&QComboBox::activated), this, [this] { DBLookupComboBox1CloseUp(); });
}

void TChWomCons::fill(db::Database& db, const QVariant& patientId, history::Programme programme)
{
    // Kept for the later choice of an examination, so the database must live for as long as the
    // window can be used.
    db_ = &db;
    const QVariantMap p = db::firstRow(
        db, QStringLiteral("SELECT NAME, SECOND_NAME, FAMILI_NAME, BORN_DATE FROM PATIENT WHERE PATIENT_ID = ?"),
        {patientId});
    QStringList names;
    // Empty parts are left out before joining, so a missing second name leaves no double space. A
    // patient who is not found gives an empty line.
    for (const char* c : {"NAME", "SECOND_NAME", "FAMILI_NAME"}) {
        const QString part = p.value(QLatin1String(c)).toString().trimmed();
        if (!part.isEmpty()) names << part;
    }
    Label1->setText(names.join(QLatin1Char(' ')));
    const QDate born = p.value(QStringLiteral("BORN_DATE")).toDate();
    Label2->setText(born.isValid() ? text::shortDate(born) : QString());
    DBLookupComboBox1->clear();
    // Each entry carries the examination's key as its data; DBLookupComboBox1CloseUp() reads the
    // texts by it, not by the date shown.
    for (const history::Examination& e : history::examinations(db, patientId, programme))
        DBLookupComboBox1->addItem(text::shortDate(e.date), e.id);
    // A combo box selects the first entry added to it when it was empty. Resetting to -1 keeps an
    // examination from looking chosen while the boxes below are empty.
    DBLookupComboBox1->setCurrentIndex(-1);
    DBLookupComboBox2->clear();
    if (programme == history::Programme::All) {
        // These entries are dates alone, with no key, and picking one loads nothing.
        for (const QDate& d : history::dispensaryDates(db, patientId)) DBLookupComboBox2->addItem(text::shortDate(d));
        DBLookupComboBox2->setCurrentIndex(-1);
        DBLookupComboBox2->show();
    } else {
        DBLookupComboBox2->hide();
    }
    // Without this the last patient's texts would stand under the new patient's name until an
    // examination is picked.
    for (QPlainTextEdit* m : {DBMemo5, DBMemo4, DBMemo1, DBMemo3, DBMemo2}) m->clear();
}

void TChWomCons::DBLookupComboBox1CloseUp()
{
    const QVariant id = DBLookupComboBox1->currentData();
    // Stays empty when nothing is chosen, when fill() has not run yet or when the reading fails.
    // The boxes are then emptied instead of keeping the texts of another examination.
    history::Texts t;
    if (db_ && id.isValid()) {
        try {
            t = history::texts(*db_, id.toInt());
        } catch (const db::DbError& e) {
            ui::showMessage(kCaution, QStringLiteral("Прегледът не може да бъде прочетен!\n%1").arg(e.message()));
        }
    }
    DBMemo5->setPlainText(t.leadDiagnosis);
    DBMemo4->setPlainText(t.anamnesis);
    DBMemo1->setPlainText(t.condition);
    DBMemo3->setPlainText(t.tests);
    DBMemo2->setPlainText(t.therapy);
}

TProfVisF::TProfVisF(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("ProfVisF"));
    setWindowTitle(QStringLiteral("Месеци през който са извършени профилактични прегледи "));
    auto* grid = new QGridLayout(this);
    QFont bold = font();
    bold.setBold(true);
    for (int i = 0; i < 12; ++i) {
        working[static_cast<size_t>(i)] = new QLabel(QString::number(i + 1), this);
        working[static_cast<size_t>(i)]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        previous[static_cast<size_t>(i)] = new QLabel(QString::number(i + 1), this);
        // The object names leave a gap for the captions: the first row of months is Label1 to
        // Label12, the captions are Label13 and Label14, and the second is Label15 (i = 0) to
        // Label26 (i = 11).
        previous[static_cast<size_t>(i)]->setObjectName(QStringLiteral("Label%1").arg(i + 15));
        for (QLabel* l : {working[static_cast<size_t>(i)], previous[static_cast<size_t>(i)]}) {
            l->setFont(bold);
            l->setAlignment(Qt::AlignCenter);
        }
        grid->addWidget(working[static_cast<size_t>(i)], 0, i);
        // Column 12 is kept for the dividing line, so the second set of months takes columns 13 to
        // 24. That makes 25 columns, the span used for the full-width rows below.
        grid->addWidget(previous[static_cast<size_t>(i)], 0, i + 13);
    }
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::VLine);
    grid->addWidget(rule, 0, 12, 2, 1);
    auto* current = new QLabel(QStringLiteral("прегледи през текуща година"), this);
    current->setObjectName(QStringLiteral("Label13"));
    auto* last = new QLabel(QStringLiteral("прегледи през предходна година"), this);
    last->setObjectName(QStringLiteral("Label14"));
    grid->addWidget(current, 1, 0, 1, 12, Qt::AlignCenter);
    grid->addWidget(last, 1, 13, 1, 12, Qt::AlignCenter);
    auto* hr = new QFrame(this);
    hr->setFrameShape(QFrame::HLine);
    grid->addWidget(hr, 2, 0, 1, 25);
    Label27 = new QLabel(this);
    Label27->setObjectName(QStringLiteral("Label27"));
    Label27->setStyleSheet(QStringLiteral("color: maroon; font-weight: bold;"));
    grid->addWidget(Label27, 3, 0, 1, 25);
    resize(642, 48);
}

void TProfVisF::fill(db::Database& db, const QVariant& patientId, history::Kind kind, int workingYear)
{
    // Read before any label changes, so an error here leaves the strip as it was.
    const history::YearMonths m = history::months(db, patientId, kind, workingYear);
    for (size_t i = 0; i < 12; ++i) {
        // Index 0 is month 1. Both colours are written each time, which clears the red left by the
        // previous patient.
        setRed(working[i], m.working[i]);
        setRed(previous[i], m.previous[i]);
    }
    if (kind == history::Kind::Prophylactic) {
        setWindowTitle(QStringLiteral("Месеци през който са извършени профилактични прегледи"));
        Label27->clear();
    } else {
        setWindowTitle(QStringLiteral("Диспансерни прегледи"));
        // A second read, made after the months are already coloured. If it throws, the caller
        // reports the error and does not go on to show the window.
        Label27->setText(history::dispensaryLine(db, patientId));
    }
}

bool TProfVisF::isRed(const QLabel* month) { return month->styleSheet().contains(QLatin1String("red")); }

void TProfVisF::changeEvent(QEvent* e)
{
    // A glance-only strip: it goes as soon as another window takes the focus.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible()) hide();
    // The base class still gets the event, as hiding the strip does not replace Qt's own handling.
    QWidget::changeEvent(e);
}

void showEarlierExaminations(TMDIChild& owner, history::Programme programme)
{
    const QVariant patient = owner.fieldValue(QStringLiteral("PATIENT_ID"));
    // An examination without a patient opens nothing and gives no message. The text test also
    // catches a value that is neither null nor invalid but blank.
    if (patient.isNull() || !patient.isValid() || patient.toString().trimmed().isEmpty()) return;
    auto* w = FormRegistry::instance().get<TChWomCons>(QStringLiteral("ChWomCons"));
    if (!w) return;
    try {
        // Filled before it is placed and shown, so a failed read gives a message and does not
        // bring the window up.
        w->fill(owner.dataModule().SanvoroDB, patient, programme);
    } catch (const db::DbError& e) {
        ui::showMessage(kCaution, QStringLiteral("Предходните прегледи не могат да бъдат прочетени!\n%1").arg(e.message()));
        return;
    }
    centreOnMainWindow(w);
    w->show();
    w->raise();
}

void showExaminationMonths(TMDIChild& owner, history::Kind kind)
{
    const QVariant patient = owner.fieldValue(QStringLiteral("PATIENT_ID"));
    if (patient.isNull() || !patient.isValid() || patient.toString().trimmed().isEmpty()) return;
    auto* w = FormRegistry::instance().get<TProfVisF>(QStringLiteral("ProfVisF"));
    if (!w) return;
    // A CurrentYear of 0 counts as not set, and the calendar year is taken instead.
    const int year = CommonVar.CurrentYear ? CommonVar.CurrentYear : QDate::currentDate().year();
    try {
        w->fill(owner.dataModule().SanvoroDB, patient, kind, year);
    } catch (const db::DbError& e) {
        ui::showMessage(kCaution, QStringLiteral("Прегледите не могат да бъдат прочетени!\n%1").arg(e.message()));
        return;
    }
    centreOnMainWindow(w);
    w->show();
    w->raise();
    // The strip hides itself on losing the focus, so it has to get it first. If it were never
    // active, no such change would come and it would stay on the screen.
    w->activateWindow();
}

}  // namespace quorvel
