/*
 * Edits the clinical procedure referral of one examination, with the stored state in talon_ and
 * the edited state only in the widgets. display() puts a ClinicTalonInput on the form and shown()
 * reads one back; comparing that with the talon tells whether there is anything to save. Saving
 * hands shown() to the talon and, for a new one, writes its key into the examination record.
 * Closing goes through closeEvent(), which may save, discard or keep the window open.
 */
#include "referrals/TClinicProced.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "examination/ExamWindow.h"
#include "patients/FieldFilters.h"
#include "platform/db/DbError.h"
#include "platform/ui/Messages.h"

namespace quorvel {

namespace {

// Names the window and is also what openClinicProcedure() searches for, so both must use this
// constant.
const QString kEditorName = QStringLiteral("ClinicProcFor");
const QString kQuestion =
    QStringLiteral("Последните корекции в направлението не са записани. Желаете ли да ги запишете?");

}  // namespace

// The function object is created on the first call and shared by the editors. Because a reference
// is returned, assigning to it changes the question for each later close until another is
// assigned.
std::function<TClinicProced::CloseAnswer(QWidget*)>& TClinicProced::closeQuestion()
{
    static std::function<CloseAnswer(QWidget*)> f = [](QWidget* parent) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Внимание"), kQuestion,
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
        ui::prepareBox(box);
        switch (ui::runBox(box)) {
        case QMessageBox::Yes:
            return CloseAnswer::Save;
        case QMessageBox::No:
            return CloseAnswer::Drop;
        // Cancel and any other way out of the box mean staying, so an unclear answer does not lose
        // the edits.
        default:
            return CloseAnswer::Stay;
        }
    };
    return f;
}

TClinicProced::TClinicProced(TMDIChild& owner)
    : QWidget(&owner, Qt::Tool | Qt::WindowStaysOnTopHint), owner_(&owner), talon_(owner.referralDatabase())
{
    setObjectName(kEditorName);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Направление за клинична процедура"));

    auto* label = new QLabel(QStringLiteral("Дата"), this);
    label->setObjectName(QStringLiteral("Label1"));
    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));

    RadioGroup1 = new QGroupBox(this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    Emergency = new QRadioButton(QStringLiteral("Спешен"), RadioGroup1);
    Planned = new QRadioButton(QStringLiteral("Планов"), RadioGroup1);
    marks_ = new QButtonGroup(this);
    // The ids are the mark values of ClinicTalonInput, 0 and 1; display() and shown() depend on
    // them.
    marks_->addButton(Emergency, 0);
    marks_->addButton(Planned, 1);
    auto* radios = new QHBoxLayout(RadioGroup1);
    radios->addWidget(Emergency);
    radios->addWidget(Planned);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // Keeps typed texts out of the list, so an item's index remains its position in
    // ClinicTalon::procedures(), which is what the input's procedure field holds.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->addItems(ClinicTalon::procedures());
    ComboBox1->setMaxVisibleItems(9);
    ComboBox1->setMinimumWidth(420);

    BitBtn1 = new QPushButton(QStringLiteral("Запис"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Изход"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    auto* shape = new QFrame(this);
    shape->setObjectName(QStringLiteral("Shape1"));
    shape->setFrameShape(QFrame::HLine);

    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(DateTimePicker1);
    top->addSpacing(16);
    top->addWidget(RadioGroup1);
    top->addStretch();
    v->addLayout(top);
    v->addWidget(ComboBox1);
    v->addWidget(shape);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    v->addLayout(buttons);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);

    // The link is read once, here. It selects the stored talon; the empty link used after a failed
    // read starts a new one.
    const QVariant link = owner.fieldValue(QStringLiteral("CLINICPROCED_ID"));
    try {
        talon_.open(link, QDate::currentDate());
    } catch (const db::DbError& e) {
        // The editor still opens on a new talon; the doctor is told why the stored one is not shown.
        talon_.open(QVariant(), QDate::currentDate());
        ui::showMessage(QStringLiteral("Внимание!"),
                        QStringLiteral("Направлението не може да бъде прочетено от базата данни!\n%1").arg(e.message()));
    }
    // Reached by both paths, so the form starts from the values of whichever talon was opened.
    display(talon_.stored());
}

TClinicProced::~TClinicProced() = default;

void TClinicProced::display(const ClinicTalonInput& in)
{
    DateTimePicker1->setDate(in.date);
    if (in.procedure >= 0) {
        ComboBox1->setCurrentIndex(in.procedure);
    } else {
        // The order counts: setting the index to -1 clears the text of an editable box, so the
        // free text has to be put in afterwards.
        ComboBox1->setCurrentIndex(-1);
        ComboBox1->setEditText(in.procedureText);
    }
    // Exclusivity is off while the marks are set, because an exclusive group would keep its
    // checked button when the mark is neither 0 nor 1.
    marks_->setExclusive(false);
    Emergency->setChecked(in.mark == 0);
    Planned->setChecked(in.mark == 1);
    marks_->setExclusive(true);
}

int TClinicProced::TalonId() const { return talon_.isNew() ? -1 : talon_.key().toInt(); }

ClinicTalonInput TClinicProced::shown() const
{
    ClinicTalonInput in;
    in.date = DateTimePicker1->date();
    in.procedureText = ComboBox1->currentText();
    // An entry counts as chosen only while the list shows its text; a typed text chooses none.
    const int i = ComboBox1->currentIndex();
    // If entry 3 is chosen and its text then edited, the index can still be 3 while the texts
    // differ. The result is -1, with the edited text in procedureText.
    in.procedure = i >= 0 && ComboBox1->itemText(i) == in.procedureText ? i : -1;
    // Gives -1 while neither button is checked.
    in.mark = marks_->checkedId();
    return in;
}

bool TClinicProced::TalonChanged() const { return talon_.differs(shown()); }

// Stores what the form shows and leaves the window open; closing is up to the caller. True means
// that the talon is stored, even when linking it to the record failed and was reported.
bool TClinicProced::BitBtn1Click()
{
    // Has to be read before save(): a stored talon is no longer new, and its key would not be
    // written into the record.
    const bool wasNew = talon_.isNew();
    const ClinicTalon::SaveOutcome out = talon_.save(shown());
    if (!out.saved()) {
        ui::showMessage(QStringLiteral("Внимание!"), out.message);
        return false;
    }
    // A successful save can also carry a message, which is shown as a notice and does not change
    // the result.
    if (!out.message.isEmpty()) ui::showMessage(QStringLiteral("Внимание"), out.message);
    // The record learns its talon once the talon is committed; the record's own save stores the link.
    if (wasNew && owner_ && !owner_->writeFromReferral(QStringLiteral("CLINICPROCED_ID"), talon_.key()))
        ui::showMessage(QStringLiteral("Внимание!"),
                        QStringLiteral("Направлението е записано, но не може да бъде свързано с амбулаторния лист!"));
    return true;
}

// Both the exit button and the window's close box end up here. Accepting the event destroys the
// editor because of delete-on-close, so the question has to come first.
void TClinicProced::closeEvent(QCloseEvent* e)
{
    if (TalonChanged()) {
        switch (closeQuestion()(this)) {
        case CloseAnswer::Save:
            // A failed save keeps the window, since its widgets hold the only copy of the edits.
            if (!BitBtn1Click()) {
                e->ignore();
                return;
            }
            break;
        case CloseAnswer::Drop:
            break;
        case CloseAnswer::Stay:
            e->ignore();
            return;
        }
    }
    e->accept();
}

void openClinicProcedure(TMDIChild& owner)
{
    const QVariant patient = owner.fieldValue(QStringLiteral("PATIENT_ID"));
    // A key made only of spaces counts as no patient, like a null one. The check comes before the
    // search for an open editor, so it applies to bringing one forward as well.
    if (patient.isNull() || !patient.isValid() || patient.toString().trimmed().isEmpty()) {
        ui::showMessage(QStringLiteral("Внимание!"), QStringLiteral("Не сте въвели пациент!"));
        return;
    }
    // An editor already open comes forward with what was typed in it.
    if (auto* open = owner.findChild<TClinicProced*>(kEditorName, Qt::FindDirectChildrenOnly)) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    auto* editor = new TClinicProced(owner);
    centreOnMainWindow(editor);
    editor->QWidget::show();
}

}  // namespace quorvel
