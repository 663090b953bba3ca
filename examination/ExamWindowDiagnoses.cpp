// Choosing the diagnoses of the examination window: the lead diagnosis with its copy offers and visit-purpose
// defaults, the primary or secondary visit, the accompanying diagnoses, the risk-group and maternal-programme
// checks, the ICD tree and the search by name.
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>

#include "examination/AmbSheet.h"
#include "examination/CommittedRead.h"
#include "examination/DiagnosisEntry.h"
#include "examination/ExamControls.h"
#include "examination/ExamWindow.h"
#include "examination/LocalCodes.h"
#include "examination/MkbChoose.h"
#include "examination/MkbSelectForm.h"
#include "platform/text/Formats.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/ContextHelp.h"
#include "shell/DataModule1.h"

namespace quorvel {

namespace {

// Turns a diagnosis picked in a list, in the ICD tree or in the search by name into values of the
// examination record. The record's columns and the diagnosis boxes, which all list rows of MKBQu,
// are the shared state: a handler reads its box's current row and writes through putField.
// Choosing the lead diagnosis may copy data from the last examination and then applies defaults
// derived from its code; leaving that box decides the visit kind on a new sheet. The risk-group
// and maternal-programme checks only warn and change no field.
const QString kNote = QStringLiteral("Внимание");
const QString kWarn = QStringLiteral("Внимание!");

// The lengths of the text columns a chosen diagnosis fills.
constexpr int kLeadingDiagLength = 264;
constexpr int kAttendIllLength = 44;

// Zero-based, while the accompanying diagnoses are numbered from 1, so number n is found at n - 1.
const char* const kAccompanyingBoxes[] = {"DBLookupComboBox10", "DBLookupComboBox11", "DBLookupComboBox12",
                                          "DBLookupComboBox13"};

}  // namespace

bool TMDIChild::editing() const
{
    return AmbList.state() == db::Table::State::Insert || AmbList.state() == db::Table::State::Edit;
}

// Row 0 and an index of -1 both count as no choice and give an empty string, which callers test
// before applying rules that depend on the code.
QString TMDIChild::leadCode() const
{
    return DBLookupComboBox14->currentIndex() > 0 ? MKBQu->rowAt(DBLookupComboBox14->currentIndex()).code : QString();
}

// Without an order the list is read again only if it changed. The previous value of loading_ is
// put back rather than false, so a call made during loading does not end that state early.
void TMDIChild::reopenCodes(std::optional<TMkbQuery::Order> order)
{
    // The boxes lose their rows while the list is read again; that is no choice of the doctor's.
    const bool was = loading_;
    loading_ = true;
    if (order) MKBQu->reopen(*order);
    else MKBQu->reopenIfChanged();
    loading_ = was;
    // Row numbers may differ after the reread, so each box on this list is set again from its
    // bound field.
    for (const Binding& b : bindings_)
        if (auto* box = qobject_cast<TDBLookupComboBox*>(b.widget); box && box->model() == MKBQu) showBinding(b);
}

// Runs for a choice in the list and, through takeDiagnosisByName, for one made by name. Any sender
// other than the lead box is ignored. Without a patient the code just stored is cleared again,
// since the last examination could not be looked up.
void TMDIChild::DBLookupComboBox14CloseUp(QObject* sender)
{
    if (helpMode() || sender != DBLookupComboBox14 || !DataSource1->enabled()) return;
    if (fieldValue(QStringLiteral("PATIENT_ID")).isNull()) {
        ui::showMessage(kNote, QStringLiteral("Първо въведете данните за пациента!"));
        putField(QStringLiteral("LEAD_MKB"), QVariant());
        return;
    }
    const MkbRow chosen = MKBQu->rowAt(DBLookupComboBox14->currentIndex());
    // The full stop and space are added before fitting, so they count towards the 264 characters.
    if (!chosen.name.isEmpty())
        putField(QStringLiteral("LEADING_DIAG"), DiagnosisRules::fitted(chosen.name + QStringLiteral(". "), kLeadingDiagLength));

    std::optional<DiagnosisEntry::LastExamination> last;
    try {
        last = diagnoses_->lastExamination(fieldValue(QStringLiteral("PATIENT_ID")),
                                           fieldValue(QStringLiteral("OBSERV_DATA")).toDate(), DateTimePicker2->time(),
                                           CommonVar.DoctorId, CommonVar.ActivePeriodId, chosen.id);
    } catch (const db::DbError&) {
        last.reset();  // nothing to offer; the choice itself stands
    }
    // HelpQueryOn silences these five copy questions, but not the dispensary question below, which
    // stands outside this block.
    if (last && !CommonVar.HelpQueryOn) {
        if (ui::ask(kNote, QStringLiteral("Желаете ли да бъде поставена анамнезата от последния преглед?")))
            putField(QStringLiteral("ANAMNEZA"), last->anamnesis);
        if (ui::ask(kNote, QStringLiteral("Желаете ли да бъде поставено обективното състояние от последния преглед?")))
            putField(QStringLiteral("REAL_CONDIT"), last->condition);
        if (ui::ask(kNote, QStringLiteral("Желаете ли да бъде поставена терапията от последния преглед?")))
            putField(QStringLiteral("TERAPY"), last->therapy);
        if (ui::ask(kNote, QStringLiteral("Желаете ли да бъдат поставени изследванията от последния преглед?")))
            putField(QStringLiteral("OBSERV_DESCR"), diagnoses_->testsOf(last->sheetId));
        if (ui::ask(kNote,
                    QStringLiteral("Желаете ли да бъдат поставени съпътстващите заболявания от последния преглед?"))) {
            const QVariantMap values = diagnoses_->accompanyingOf(last->sheetId);
            for (auto it = values.cbegin(); it != values.cend(); ++it) putField(it.key(), it.value());
        }
    }
    // The stored sheet is asked first, so the doctor sees the question only if the last
    // examination was a dispensary one.
    if (last && diagnoses_->wasDispensary(last->sheetId) &&
        ui::ask(kNote, QStringLiteral("Желаете ли да бъде поставена опция (диспансерен) от последния преглед?"))) {
        putField(QStringLiteral("DISP_OBS"), 1);
        Q_EMIT dispensaryViewsDue();
    }

    const QString code = leadCode();
    if (code.isEmpty()) return;
    // Gathered after the dispensary question, so a DISP_OBS of 1 accepted there is among the flags
    // the defaults are worked out from.
    QVariantMap purpose;
    for (const char* flag : {"PROFILAKT_OBS", "DISP_OBS", "VSD", "RECEPT_HOSPIT", "WORK_EKSPERT"})
        purpose.insert(QLatin1String(flag), fieldValue(QLatin1String(flag)));
    const DiagnosisRules::LeadDefaults defaults = DiagnosisRules::leadDefaults(code, purpose);
    for (auto it = defaults.fields.cbegin(); it != defaults.fields.cend(); ++it) putField(it.key(), it.value());
    // A failure of the prophylaxis check never undoes the choice.
    if (defaults.checkProphylaxis) Q_EMIT prophylaxisCheckDue();
}

// Called from eventFilter when the lead box loses focus, except to its own drop-down list. It
// fills AMB_OBS_SUB only on a sheet being inserted, with AMBULAT_OBS equal to 1 and no kind set
// yet, so a kind already chosen is never overwritten.
void TMDIChild::DBLookupComboBox14Exit()
{
    if (!AmbList.isOpen() || CommonVar.IsSpecialist || !DataSource1->enabled()) return;
    if (AmbList.state() != db::Table::State::Insert) return;
    if (fieldValue(QStringLiteral("AMBULAT_OBS")).toInt() != 1 || !fieldValue(QStringLiteral("AMB_OBS_SUB")).isNull()) return;
    const QVariant lead = fieldValue(QStringLiteral("LEAD_MKB"));
    const QVariant patient = fieldValue(QStringLiteral("PATIENT_ID"));
    // Without a code or a patient there is nothing to decide; what the doctor typed as the diagnosis stays.
    if (lead.isNull() || patient.isNull()) return;
    bool earlier = false;
    try {
        earlier = diagnoses_->savedSheetWithLead(patient, lead);
    } catch (const db::DbError&) {
        // Without an answer about earlier sheets the kind stays empty rather than being guessed.
        return;
    }
    putField(QStringLiteral("AMB_OBS_SUB"), DiagnosisRules::officeVisitKind(earlier, leadCode()));
}

// Copies the name of the chosen row into the text column beside the code. For n = 3 it reads
// DBLookupComboBox12 and writes ATTEND_ILL_3, cut to fit 44 characters. An empty row leaves the
// existing text alone.
void TMDIChild::AccompanyingCloseUp(int n)
{
    if (helpMode() || n < 1 || n > 4 || !DataSource1->enabled()) return;
    auto* box = findChild<TDBLookupComboBox*>(QLatin1String(kAccompanyingBoxes[n - 1]));
    if (!box || box->currentIndex() <= 0) return;
    const MkbRow& chosen = MKBQu->rowAt(box->currentIndex());
    if (chosen.name.isEmpty()) return;
    putField(QStringLiteral("ATTEND_ILL_%1").arg(n), DiagnosisRules::fitted(chosen.name, kAttendIllLength));
}

void TMDIChild::DBCheckBox33Click()
{
    // eventFilter sets this flag on a left-button release and clears it on a press. It is taken
    // and reset before any return, so a later change by keyboard cannot pass for a mouse click.
    const bool byMouse = riskMouseRelease_;
    riskMouseRelease_ = false;
    if (helpClick(63)) return;
    // Released over the ticked mark: the save offers the risk-group workbook.
    if (byMouse && DBCheckBox33->isChecked()) RiskGroupOffer = true;
    if (CommonVar.IsSpecialist) return;
    if (editing() && !DiagnosisRules::riskGroupAllowed(leadCode()))
        ui::showMessage(kWarn, QStringLiteral("Не можете да извършвате профилактичен преглед на лице от рискова група по "
                                              "избраното водещо заболяване!"));
}

void TMDIChild::fillPregnancies()
{
    // Emptied before the patient is checked, so the pregnancies of a previous patient do not
    // remain when there is none now.
    DBLookupComboBox32->clear();
    const QVariant patient = fieldValue(QStringLiteral("PATIENT_ID"));
    if (patient.isNull()) return;
    try {
        CommittedRead r(dm().SanvoroDB, QStringLiteral("SELECT PREG_ID, DATE_REG_PREGAN FROM PREGAN WHERE PATIENT_ID = ?"),
                        {patient});
        // The registration date is what the doctor sees; PREG_ID travels as the item's data.
        for (; !r.q().eof(); r.q().next())
            DBLookupComboBox32->addItem(text::shortDate(r.q().field(1).toDate()), r.q().field(0));
    } catch (const db::DbError&) {
    }
}

// The pregnancies are refilled whoever the sender is; the programme check follows only for Cbox1
// itself.
void TMDIChild::Cbox1CloseUp(QObject* sender)
{
    fillPregnancies();
    if (sender != Cbox1) return;
    const QString code = leadCode();
    if (Cbox1->keyValue().toString().trimmed() == AmbSheet::kMaternalProgramme && editing() && !code.isEmpty() &&
        !DiagnosisRules::maternalProgrammeAllowed(code, CommonVar.IsSpecialist))
        ui::showMessage(kWarn, QStringLiteral("Не можете да извършвате преглед по програма Майчино здравеопазване по "
                                              "избраното водещо заболяване!"));
}

// Switches one accompanying box between codes and names. The box is disabled while its list and
// column change, and finally gets the state of DataSource1 rather than plain true, so a locked
// record stays locked.
void TMDIChild::ToggleShownField(int n)
{
    if (n < 2 || n > 4) return;  // the lead and the first accompanying diagnosis always show codes
    // Indexed by n directly, hence the two empty entries: n = 3 gives Label49, paired with
    // DBLookupComboBox12 at index 2.
    const char* labels[] = {"", "", "Label46", "Label49", "Label52"};
    auto* caption = findChild<QLabel*>(QLatin1String(labels[n]));
    auto* box = findChild<TDBLookupComboBox*>(QLatin1String(kAccompanyingBoxes[n - 1]));
    if (!caption || !box) return;
    // The caption itself holds the current state: "Забол." means names are shown, so any other
    // text leads to names.
    const bool toNames = caption->text() != QStringLiteral("Забол.");
    caption->setText(toNames ? QStringLiteral("Забол.") : QStringLiteral("Код"));
    box->setEnabled(false);
    // Every diagnosis box lists MKBQu, so all of them follow the new order.
    reopenCodes(toNames ? TMkbQuery::Order::ByName : TMkbQuery::Order::ByCode);
    // Changing the visible column is no choice of the doctor's either, so it runs under loading_.
    loading_ = true;
    box->setModelColumn(toNames ? TMkbQuery::NameColumn : TMkbQuery::CodeColumn);
    loading_ = false;
    box->setFixedWidth(toNames ? 220 : 92);
    showRecord();
    box->setEnabled(DataSource1->enabled());
}

// Clears the code, its text and the ATTEND_SECMKB column together, so no text is left describing a
// removed code.
void TMDIChild::ClearAccompanying(int n)
{
    if (n < 1 || n > 4 || !DataSource1->enabled()) return;
    for (const QString& column : {QStringLiteral("ATTEND_MKB_%1"), QStringLiteral("ATTEND_ILL_%1"),
                                  QStringLiteral("ATTEND_SECMKB_%1")})
        putField(column.arg(n), QVariant());
}

void TMDIChild::Label110DblClick()
{
    if (helpClick(34) || !DataSource1->enabled()) return;
    putField(QStringLiteral("SEC_LEAD_MKB"), QVariant());
}

void TMDIChild::OpenTree(const QString& boxName)
{
    if (boxName == QLatin1String("DBLookupComboBox14") && helpClick(30)) return;
    // Stays empty if the setting cannot be read; the tree opens all the same.
    QString defaultGroup;
    try {
        defaultGroup = db::scalar(dm().SanvoroDB, QStringLiteral("SELECT FIRST 1 DEFAULT_MKB_GROUP FROM COMMONDATA"))
                           .toString()
                           .trimmed();
    } catch (const db::DbError&) {
    }
    TMKBChoose::shared()->openFor(this, boxName, defaultGroup);
}

void TMDIChild::Label93Click(QObject* label)
{
    if (helpClick(31)) return;
    auto* form = findChild<TMKBSelectForm*>(QStringLiteral("SelMKBByName"));
    if (!form) {
        form = new TMKBSelectForm(this);
        const QString name = label ? label->objectName() : QString();
        // Kinds 3 to 6 stand for accompanying diagnoses 1 to 4 and 2 for SEC_LEAD_MKB. Any other
        // label, or none, means the lead diagnosis.
        const int kind = name == QLatin1String("Label50")   ? 2
                         : name == QLatin1String("Label20") ? 3
                         : name == QLatin1String("Label21") ? 4
                         : name == QLatin1String("Label47") ? 5
                         : name == QLatin1String("Label48") ? 6
                                                            : 1;
        form->TargetKind = kind;
        // DBLookupComboBox14CloseUp turns away every sender but the lead box, so kind 1 carries
        // that box instead of the clicked label.
        form->TargetSender = kind == 1 ? static_cast<QObject*>(DBLookupComboBox14) : label;
        form->move(DBLookupComboBox14->mapToGlobal(QPoint(DBLookupComboBox14->width() + 5, DBLookupComboBox14->height())));
    }
    form->show();
    form->raise();
    form->activateWindow();
}

// Stores a diagnosis found by name and then runs the same handler as a choice in the list. Kind 4,
// for example, writes ATTEND_MKB_2 and calls AccompanyingCloseUp(2); kind 2 only stores the code.
void TMDIChild::takeDiagnosisByName(int kind, const QVariant& mkbId, QObject* sender)
{
    if (kind < 1 || kind > 6 || !DataSource1->enabled()) return;
    const QString column = kind == 1   ? QStringLiteral("LEAD_MKB")
                           : kind == 2 ? QStringLiteral("SEC_LEAD_MKB")
                                       : QStringLiteral("ATTEND_MKB_%1").arg(kind - 2);
    // Must come before the handlers, which read the row their box stands on and not mkbId.
    putField(column, mkbId);
    if (kind == 1) DBLookupComboBox14CloseUp(sender);
    else if (kind >= 3) AccompanyingCloseUp(kind - 2);
}

}  // namespace quorvel
