// The examination window's remaining actions: the patient row's buttons, the referring doctor and the dates of a
// specialist's received referral, the procedures, the immunisations written into the therapy, the pregnancy
// buttons and the warning on a long sick leave.
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include "examination/ExamControls.h"
#include "examination/ExamWindow.h"
#include "examination/PatientLookup.h"
#include "examination/PregnancyHooks.h"
#include "patients/PatientForm.h"
#include "platform/db/DbError.h"
#include "platform/text/Digits.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "shell/ContextHelp.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"

namespace quorvel {

namespace {

const QString kCaution = QStringLiteral("Внимание");

// Runs a function on one kind of event of one control, without touching the window's own event filter.
class EventHook : public QObject {
public:
    EventHook(QWidget* control, QEvent::Type type, std::function<void(QEvent*)> f)
        : QObject(control), type_(type), f_(std::move(f))
    {
        setObjectName(kHookName);
        control->installEventFilter(this);
    }
    static inline const QString kHookName = QStringLiteral("quorvelExamEventHook");
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == type_) f_(e);
        return false;
    }

private:
    QEvent::Type type_;
    std::function<void(QEvent*)> f_;
};

// The doctor left the field for another control: not the focus a message box, a menu or another window took
// for a while (the field keeps it, and gets it back).
bool leftTheField(QEvent* e)
{
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

TPatientForm* patientCard()
{
    return FormRegistry::instance().get<TPatientForm>(QStringLiteral("PatientForm"));
}

bool wholeNumber(const QString& s)
{
    bool ok = false;
    s.toLongLong(&ok);
    return ok && !s.isEmpty() && text::isAsciiDigit(s.back());
}

}  // namespace

void TMDIChild::addPatientRowButtons(QGridLayout* grid, int row, int column)
{
    auto* h = new QHBoxLayout;
    h->setSpacing(2);
    auto* clear = ui::button(nullptr, "BitBtn10", QStringLiteral("X"));
    auto* card = ui::button(nullptr, "BitBtn11", QStringLiteral("?"), QStringLiteral("Лични данни"));
    auto* foreigner = ui::button(nullptr, "BitBtn70", QStringLiteral("чужденци"));
    clear->setFixedWidth(24);
    card->setFixedWidth(24);
    h->addWidget(clear);
    h->addWidget(card);
    h->addWidget(foreigner);
    grid->addLayout(h, row, column);
    connect(clear, &QPushButton::clicked, this, [this] { BitBtn10Click(); });
    connect(card, &QPushButton::clicked, this, [this] { BitBtn11Click(); });
    connect(foreigner, &QPushButton::clicked, this, [this] { BitBtn70Click(); });
}

void TMDIChild::unwireOtherActions()
{
    // By name: the hook has no meta-object of its own for findChildren to tell it by.
    qDeleteAll(findChildren<QObject*>(EventHook::kHookName));
}

void TMDIChild::wireOtherActions()
{
    new EventHook(Edit1, QEvent::FocusOut, [this](QEvent* e) {
        if (leftTheField(e)) Edit1Exit();
    });
    if (auto* book = findChild<QLineEdit*>(QStringLiteral("DBEdit1")))
        new EventHook(book, QEvent::MouseButtonPress, [this](QEvent*) { DBEdit1Click(); });
    new EventHook(DateTimePicker4, QEvent::FocusIn, [this](QEvent*) { picker4Entered_ = true; });
    new EventHook(DateTimePicker4, QEvent::FocusOut, [this](QEvent*) { picker4Entered_ = false; });
    connect(DateTimePicker3, &QDateEdit::dateChanged, this, [this] { DateTimePicker3Change(); });
    connect(DateTimePicker4, &QDateEdit::dateChanged, this, [this] { DateTimePicker4Change(); });
    if (auto* oplNumber = findChild<QLineEdit*>(QStringLiteral("DBEdit5")))
        connect(oplNumber, &QLineEdit::textEdited, this, [this, oplNumber] { BitBtn10Click(oplNumber); });
    if (auto* doctor = findChild<QPushButton*>(QStringLiteral("BitBtn3")))
        connect(doctor, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    const char* procedures[] = {"DBLookupComboBox7", "DBLookupComboBox8", "DBLookupComboBox9", "DBLookupComboBox39"};
    const char* immunisations[] = {"DBLookupComboBox6", "DBLookupComboBox30", "DBLookupComboBox31",
                                   "DBLookupComboBox18"};
    for (int i = 0; i < 4; ++i) {
        if (auto* box = findChild<TDBLookupComboBox*>(QLatin1String(procedures[i])))
            connect(box, &TDBLookupComboBox::closeUp, this, [this, i] { ProcedureCloseUp(i + 1); });
        if (auto* box = findChild<TDBLookupComboBox*>(QLatin1String(immunisations[i])))
            connect(box, &TDBLookupComboBox::closeUp, this, [this, i] { ImmunisationCloseUp(i + 1); });
    }
    if (BitBtn44) {
        connect(BitBtn44, &QPushButton::clicked, this, [this] { BitBtn44Click(); });
        BitBtn44->setEnabled(bool(pregnancyhooks::OpenPregnancy));
    }
    connect(DBLookupComboBox32, &QComboBox::activated, this, [this] { DBLookupComboBox32CloseUp(); });
    if (DBEdit15) connect(DBEdit15, &QLineEdit::textEdited, this, [this] { DBEdit15Change(); });
}

// ----- the patient row -----

void TMDIChild::BitBtn10Click(QObject* sender)
{
    auto* oplNumber = findChild<QLineEdit*>(QStringLiteral("DBEdit5"));
    if (sender && sender == oplNumber && AmbList.isOpen()) {
        QString number = oplNumber->text();
        if (!number.isEmpty() && !wholeNumber(number)) {
            number.chop(1);
            oplNumber->setText(number);
            setFieldValue(QStringLiteral("OPL_NUM"), number.isEmpty() ? QVariant() : QVariant(number));
        }
    }
    for (QLineEdit* e : {Edit2, Edit3, Edit4}) e->clear();
    // The button (not the referring doctor's number) after a foreigner: his substitute number is nobody's to see or
    // to look up, so the field comes back empty for the next patient's number, and the foreigner leaves the sheet.
    if (!sender && Edit1->isHidden()) {
        Edit1->clear();
        Edit1->show();
    }
    if (TPatientForm* card = patientCard()) card->DBEdit1->setReadOnly(false);
    if (Edit1->text().size() == 10) {
        try {
            Edit1Change(LookupSender::Window);
        } catch (const std::exception&) {
            // the repeated look-up is a convenience; its failure changes nothing
        }
    }
}

void TMDIChild::BitBtn11Click()
{
    if (Edit1->text().size() != 10) return;
    TPatientForm* card = patientCard();
    if (!card) return;
    card->openForEgn(Edit1->text(), Edit1->isVisible());
}

void TMDIChild::BitBtn70Click()
{
    const QVariant patient = fieldValue(QStringLiteral("PATIENT_ID"));
    if (!patient.isNull() && patient.toInt() > 0) {
        BitBtn11Click();
        return;
    }
    QString substitute;
    try {
        substitute = lookup_->foreignerNumber();
    } catch (const db::DbError& e) {
        ui::showMessage(kCaution, QString::fromUtf8(e.what()));
        return;
    }
    // Hidden before the number goes in, so that the look-up it starts treats it as what it is: a number nobody
    // sees, not one to check with the fund or to show on the card.
    Edit1->hide();
    Edit1->setText(substitute);
    if (TPatientForm* card = patientCard()) card->openForeigner(substitute);
}

void TMDIChild::Edit1Exit()
{
    if (closing_ || loading_) return;
    // Once more, as a call from outside the field: the steps kept for the doctor's own typing are skipped.
    Edit1Change(LookupSender::Window);
}

void TMDIChild::DBEdit1Click()
{
    if (helpMode()) return;
    Edit1Change(LookupSender::Window);
}

// ----- the referring doctor and the dates -----

void TMDIChild::BitBtn3Click()
{
    UserInputReady = true;
    auto* oplNumber = findChild<QLineEdit*>(QStringLiteral("DBEdit5"));
    if (!oplNumber) return;
    const QString number = oplNumber->text();
    if (number.size() == 7) {
        DBEdit5Change();
        putField(QStringLiteral("AMB_OBS_SUB"), QStringLiteral("първичен"));
        return;
    }
    putField(QStringLiteral("OPL_NUM"), number.rightJustified(7, QLatin1Char('0')));
}

void TMDIChild::DateTimePicker3Change()
{
    // Only the doctor's change: the pickers filled from the record or at opening write nothing.
    if (loading_ || !DateTimePicker3->hasFocus()) return;
    setFieldValue(QStringLiteral("DATE_FIRST_VIS"), DateTimePicker3->date());
}

void TMDIChild::DateTimePicker4Change()
{
    if (loading_ || !picker4Entered_) return;
    setFieldValue(QStringLiteral("NAPOPLDATA"), DateTimePicker4->date());
    QPalette p = DateTimePicker4->palette();
    p.setColor(QPalette::Text, Qt::black);
    DateTimePicker4->setPalette(p);
}

void TMDIChild::ProcedureCloseUp(int n)
{
    static const char* boxes[] = {"DBLookupComboBox7", "DBLookupComboBox8", "DBLookupComboBox9", "DBLookupComboBox39"};
    if (n < 1 || n > 4) return;
    auto* box = findChild<TDBLookupComboBox*>(QLatin1String(boxes[n - 1]));
    if (!box || box->currentText().trimmed().isEmpty()) return;
    putField(QStringLiteral("PROCED_SIMP_%1").arg(n), box->currentText());
}

void TMDIChild::ImmunisationCloseUp(int n)
{
    static const char* boxes[] = {"DBLookupComboBox6", "DBLookupComboBox30", "DBLookupComboBox31",
                                  "DBLookupComboBox18"};
    if (n < 1 || n > 4) return;
    if (n == 1)
        ui::showMessage(kCaution,
                        QStringLiteral("Имунизацията трябва да бъде отбелязана и в личните данни на пациента!"));
    auto* box = findChild<TDBLookupComboBox*>(QLatin1String(boxes[n - 1]));
    if (!box || box->currentText().trimmed().isEmpty() || !AmbList.isOpen()) return;
    const QString column = QStringLiteral("TERAPY");
    const QVariant therapy = fieldValue(column);
    const QString added = QStringLiteral(" Имунизация : ") + box->currentText() + QStringLiteral(". ");
    putField(column, therapy.isNull() ? added : therapy.toString() + added);
}

// ----- pregnancy -----

void TMDIChild::openPregnancy(const QVariant& pregId)
{
    const QVariant patient = fieldValue(QStringLiteral("PATIENT_ID"));
    if (patient.isNull() || patient.toInt() <= 0) {
        ui::showMessage(kCaution, QStringLiteral("Първо изберете пациентка!"));
        return;
    }
    const QString name = QStringLiteral("Pregun");
    if (findChild<QWidget*>(name, Qt::FindDirectChildrenOnly) || !pregnancyhooks::OpenPregnancy) return;
    QWidget* w = pregnancyhooks::OpenPregnancy(*this, patient.toInt(), pregId);
    if (!w) return;
    w->setObjectName(name);
    w->setWindowTitle(QStringLiteral("Бременна - ") + windowTitle());
    w->show();
}

void TMDIChild::BitBtn44Click()
{
    openPregnancy(QVariant());
}

void TMDIChild::DBLookupComboBox32CloseUp()
{
    const QVariant pregId = DBLookupComboBox32->currentData();
    if (pregId.isNull()) return;
    openPregnancy(pregId);
}

// ----- sick leave -----

void TMDIChild::DBEdit15Change()
{
    if (!DBEdit15 || !AmbList.isOpen() || AmbList.state() != db::Table::State::Insert) return;
    if (fieldValue(QStringLiteral("ILL_LIST")).toInt() != 1) return;
    bool ok = false;
    const int days = DBEdit15->text().trimmed().toInt(&ok);
    if ((ok ? days : 0) > 10)
        ui::showMessage(kCaution, QStringLiteral("Внимание! Опит за издаване на болничен лист за повече от 10 дни!"));
}

}  // namespace quorvel
