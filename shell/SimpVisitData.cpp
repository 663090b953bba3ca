/*
 * Finds a patient by personal number, lists the examinations the documents database holds for him
 * and shows the details of the one whose box is ticked. SimpVisits does the reading, through the
 * query objects of the two data modules; TSimpVisitData is the window over it. A search fills the
 * list and keys_ together, row for row, and a tick takes the key at the ticked row to fetch the
 * details. documentsConnected must have answered true before examinations or examination is
 * called, since both use docs_ without a check of their own.
 */
#include "shell/SimpVisitData.h"

#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/text/Formats.h"
#include "platform/ui/LengthLimit.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Windows.h"
#include "shell/DataModule1.h"
#include "shell/DataModule2.h"
#include "shell/DocUinList.h"

namespace quorvel {

namespace {

const QString kWarn = QStringLiteral("Внимание!");

// A null column counts as absent, while an empty string counts as present.
bool present(const QVariant& v) { return v.isValid() && !v.isNull(); }
QString textOf(const QVariant& v) { return present(v) ? v.toString() : QString(); }


}  // namespace

// --- SimpVisits ---

SimpVisits::SimpVisits(TDataModule1& dm, TDataModule2* docs) : dm_(dm), docs_(docs) {}

// An unknown number gives an empty name, so the line in the list is still made, only without a
// name in it.
QString SimpVisits::FindDocByUIN(const QString& uin)
{
    const auto names = DocUinList::find(uin);
    return names ? names->fullName() : QString();
}

// Keeps three outcomes apart: the query did not run (ran is false), it ran and found nobody (found
// is false), or the patient is there with his id. The label starts as the text for no patient and
// is replaced only when neither name is null.
SimpVisits::Patient SimpVisits::findPatient(const QString& egn)
{
    Patient p;
    p.label = QString::fromUtf8(kNoPatientText);
    if (!dm_.CommonQuery(QStringLiteral("SELECT PATIENT_ID, NAME, FAMILI_NAME FROM PATIENT WHERE EGN = ?"), {egn}))
        return p;
    p.ran = true;
    db::Query& q = dm_.CommQu;
    if (q.eof()) return p;
    p.found = true;
    p.id = q.field(QStringLiteral("PATIENT_ID"));
    const QVariant name = q.field(QStringLiteral("NAME"));
    const QVariant family = q.field(QStringLiteral("FAMILI_NAME"));
    if (present(name) && present(family)) p.label = name.toString() + QLatin1Char(' ') + family.toString();
    q.close();
    return p;
}

// docs_ may be null, so it is tested first. The window asks this at each search and again at each
// tick, not once for its lifetime.
bool SimpVisits::documentsConnected() const { return docs_ && docs_->documents(); }

std::vector<SimpVisits::Line> SimpVisits::examinations(const QVariant& patientId)
{
    docs_->CommonDocQuery(
        QStringLiteral("SELECT AMBL_ID, WHO_SEND_UIN, OBSERV_DATA FROM AMBLFROMSIMP WHERE PATIENT_ID = ?"), {patientId});
    const auto rows = docs_->DocCommQu.fetchAll();
    std::vector<Line> lines;
    for (const QVariantList& row : rows) {
        const QVariant key = row.value(0), uin = row.value(1), date = row.value(2);
        // A row without its key, doctor's number or date is left out. The statement names no
        // order, so the lines come as the database gives them.
        if (!present(key) || !present(uin) || !present(date)) continue;
        // The key travels as text beside the line; examination turns it back into a number.
        lines.push_back({key.toString(), QStringLiteral("СИМП извършил прегледа : ") + FindDocByUIN(uin.toString()) +
                                             QStringLiteral(" - ") + text::shortDate(date.toDate())});
    }
    return lines;
}

std::optional<SimpVisits::Details> SimpVisits::examination(const QString& key)
{
    bool ok = false;
    const int id = key.toInt(&ok);
    // An empty key, which keys_.value gives for a row outside the list, is no number either, so it
    // ends here before the database is asked.
    if (!ok) return std::nullopt;
    docs_->CommonDocQuery(QStringLiteral("SELECT LEAD_MKB, ATTEND_MKB_1, ATTEND_MKB_2, ATTEND_MKB_3, ATTEND_MKB_4, "
                                         "ANAMNEZA, REAL_CONDIT, OBSERV_DESCR, TERAPY FROM AMBLFROMSIMP WHERE AMBL_ID = ?"),
                          {id});
    db::Query& q = docs_->DocCommQu;
    if (q.eof()) return std::nullopt;
    Details d;
    d.leadMkb = textOf(q.field(0));
    // Fields are read by their place in the SELECT: 0 is the leading diagnosis, 1 to 4 the
    // accompanying ones, 5 to 8 the texts. A column put in between shifts every number after it.
    // Nulls become empty strings.
    for (int i = 0; i < 4; ++i) d.attendMkb[i] = textOf(q.field(1 + i));
    d.anamnesis = textOf(q.field(5));
    d.condition = textOf(q.field(6));
    d.observations = textOf(q.field(7));
    d.therapy = textOf(q.field(8));
    q.close();
    return d;
}

// --- TSimpVisitData ---

TSimpVisitData::TSimpVisitData(TDataModule1& dm, TDataModule2* docs, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), visits_(dm, docs)
{
    setObjectName(QStringLiteral("SimpVisDataWnd"));
    setWindowTitle(QStringLiteral("Прегледи извършени от СИМП"));
    // Closing destroys the window, so a pointer got from open must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* egnLabel = new QLabel(QStringLiteral("ЕГН на пациента"), this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // The same ten characters that BitBtn1Click demands; the width below is measured for ten
    // digits in the current font, with 20 pixels to spare.
    ui::limitLength(Edit1, 10);
    Edit1->setFixedWidth(Edit1->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 20);
    egnLabel->setBuddy(Edit1);
    BitBtn1 = new QPushButton(QStringLiteral("Търси >>"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    Label13 = new QLabel(QString::fromUtf8(SimpVisits::kNoPatientText), this);
    Label13->setObjectName(QStringLiteral("Label13"));
    QFont bold = Label13->font();
    bold.setBold(true);
    Label13->setFont(bold);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Прегледи по дати"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Данни от прегледа"));

    CheckListBox1 = new QListWidget(TabSheet1);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    CheckListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Mouse presses are delivered to the list's viewport and not to the list itself, so the filter
    // has to sit there.
    CheckListBox1->viewport()->installEventFilter(this);
    (new QVBoxLayout(TabSheet1))->addWidget(CheckListBox1);

    auto lineEdit = [this](const char* name) {
        auto* e = new QLineEdit(TabSheet2);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(true);
        return e;
    };
    auto memo = [this](const char* name) {
        auto* m = new QPlainTextEdit(TabSheet2);
        m->setObjectName(QLatin1String(name));
        m->setReadOnly(true);
        m->setMinimumHeight(60);
        return m;
    };
    Edit7 = lineEdit("Edit7");
    Edit2 = lineEdit("Edit2");
    Edit3 = lineEdit("Edit3");
    Edit4 = lineEdit("Edit4");
    Edit5 = lineEdit("Edit5");
    Edit6 = lineEdit("Edit6");
    Memo1 = memo("Memo1");
    Memo2 = memo("Memo2");
    Memo3 = memo("Memo3");
    Memo4 = memo("Memo4");

    auto* details = new QGridLayout(TabSheet2);
    details->addWidget(Edit7, 0, 0, 1, 2);
    auto* diagnoses = new QFormLayout;
    diagnoses->addRow(QStringLiteral("Водеща диагноза"), Edit2);
    for (QLineEdit* e : {Edit3, Edit4, Edit5, Edit6}) diagnoses->addRow(QStringLiteral("Съпътстваща диагноза"), e);
    details->addLayout(diagnoses, 1, 0, 1, 2);
    const std::pair<const char*, QPlainTextEdit*> texts[] = {
        {"Анамнеза", Memo1}, {"Обективно състояние", Memo2}, {"Изследвания", Memo3}, {"Терапия", Memo4}};
    for (int i = 0; i < 4; ++i) {
        auto* caption = new QLabel(QString::fromUtf8(texts[i].first), TabSheet2);
        caption->setBuddy(texts[i].second);
        // Two by two below Edit7 (row 0) and the diagnoses (row 1): i / 2 picks the pair of rows
        // and i % 2 the column. For i = 2 the caption lands in row 4, column 0, and its text in
        // row 5.
        details->addWidget(caption, 2 + (i / 2) * 2, i % 2);
        details->addWidget(texts[i].second, 3 + (i / 2) * 2, i % 2);
    }

    auto* search = new QHBoxLayout;
    search->addWidget(egnLabel);
    search->addWidget(Edit1);
    search->addWidget(BitBtn1);
    search->addSpacing(8);
    search->addWidget(Label13, 1);
    auto* box = new QVBoxLayout(this);
    box->addLayout(search);
    box->addWidget(PageControl1, 1);
    resize(640, 520);

    connect(BitBtn1, &QPushButton::clicked, this, &TSimpVisitData::BitBtn1Click);
    // A default button answers Enter only inside a QDialog, and this window is a plain QWidget, so
    // Enter in the field is connected to the search directly.
    connect(Edit1, &QLineEdit::returnPressed, this, &TSimpVisitData::BitBtn1Click);
    // itemChanged comes for any change to a line, unticking included, so only a change that leaves
    // the box ticked goes further.
    connect(CheckListBox1, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (item->checkState() != Qt::Checked) return;
        // The line whose box was ticked is the chosen one, wherever the selection was before.
        CheckListBox1->setCurrentItem(item);
        CheckListBox1ClickCheck();
    });
    // Comes last because it turns to a page that must exist by then.
    FormCreate();
}

TSimpVisitData* TSimpVisitData::open(QWidget* mainWindow, TDataModule1& dm, TDataModule2* docs)
{
    // The name has to stay the one the constructor sets, or an earlier window would not be found
    // by it. The new window is a child of the main window and goes with it if it is not closed
    // before.
    ui::freeChildrenNamed(mainWindow, QStringLiteral("SimpVisDataWnd"));
    auto* form = new TSimpVisitData(dm, docs, mainWindow);
    form->show();
    ui::centreOver(form, mainWindow);
    return form;
}

void TSimpVisitData::FormCreate()
{
    keys_.clear();
    PageControl1->setCurrentWidget(TabSheet1);
}

void TSimpVisitData::BitBtn1Click()
{
    const QString egn = Edit1->text();
    // Only the length is checked: any ten characters are searched for, and a shorter text stops
    // here with the earlier list untouched.
    if (egn.size() != 10) {
        ui::showMessage(kWarn, QStringLiteral("ЕГН - то на пациента трябва да е от 10 символа!"));
        return;
    }
    const SimpVisits::Patient patient = visits_.findPatient(egn);
    if (!patient.ran) return;
    Label13->setText(patient.label);
    // Whatever the outcome, the examinations of the patient searched before must not stay beside this search.
    CheckListBox1->clear();
    keys_.clear();
    clearDetails();
    if (!patient.found) {
        ui::showMessage(kWarn, QStringLiteral("Липсват данни за прегледи при СИМП за пациент с ЕГН: ") + egn);
        return;
    }
    if (!visits_.documentsConnected()) {
        ui::showMessage(kWarn, QString::fromUtf8(kNoDocumentsText));
        return;
    }
    // Holds back itemChanged while the boxes are set up. Only the list's own signals are blocked,
    // not those of its model, so the new lines still appear.
    const QSignalBlocker quiet(CheckListBox1);
    for (const SimpVisits::Line& line : visits_.examinations(patient.id)) {
        auto* item = new QListWidgetItem(line.text, CheckListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // Added in the same pass as the line, so row 0 belongs to keys_[0], and so on. Sorting the
        // list or removing a single line would break this pairing.
        keys_ << line.key;
    }
}

// A press on the list starts a new choice: only the line ticked now is shown.
void TSimpVisitData::CheckListBox1MouseDown()
{
    // Runs before the list itself handles the press, and without signals. A box already ticked is
    // cleared here and ticked again when the button is released, so clicking it shows its
    // examination once more.
    const QSignalBlocker quiet(CheckListBox1);
    for (int i = 0; i < CheckListBox1->count(); ++i) CheckListBox1->item(i)->setCheckState(Qt::Unchecked);
}

void TSimpVisitData::CheckListBox1ClickCheck()
{
    clearDetails();
    // The selection is the ticked line because the itemChanged handler makes it current just
    // before this call. Without a selection the details page is still turned to, with its fields
    // empty.
    const QList<QListWidgetItem*> chosen = CheckListBox1->selectedItems();
    if (!chosen.isEmpty()) {
        const int row = CheckListBox1->row(chosen.first());
        Edit7->setText(chosen.first()->text());
        if (!visits_.documentsConnected()) {
            ui::showMessage(kWarn, QString::fromUtf8(kNoDocumentsText));
        } else if (const auto d = visits_.examination(keys_.value(row))) {
            Edit2->setText(d->leadMkb);
            QLineEdit* attend[] = {Edit3, Edit4, Edit5, Edit6};
            for (int i = 0; i < 4; ++i) attend[i]->setText(d->attendMkb[i]);
            Memo1->setPlainText(d->anamnesis);
            Memo2->setPlainText(d->condition);
            Memo3->setPlainText(d->observations);
            Memo4->setPlainText(d->therapy);
        }
    }
    PageControl1->setCurrentWidget(TabSheet2);
}

// Called before new data is looked up, so that nothing of the examination shown before can stay
// beside the next one or beside a message.
void TSimpVisitData::clearDetails()
{
    for (QLineEdit* e : {Edit7, Edit2, Edit3, Edit4, Edit5, Edit6}) e->clear();
    for (QPlainTextEdit* m : {Memo1, Memo2, Memo3, Memo4}) m->clear();
}

bool TSimpVisitData::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == CheckListBox1->viewport() && event->type() == QEvent::MouseButtonPress) CheckListBox1MouseDown();
    // The press is passed on and not swallowed, since the list still has to select the line and
    // tick its box.
    return QWidget::eventFilter(watched, event);
}

}  // namespace quorvel
