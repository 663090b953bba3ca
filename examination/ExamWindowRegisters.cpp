// The examination window's way to the registers of its patient: the dispensary activities and control of the
// lead diagnosis, and the prophylaxis standard of a prophylactic code. The windows belong to the registers, which
// install their openers at start (RegisterHooks.h); without them nothing opens.

#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "examination/ExamWindow.h"
#include "examination/InformationForm.h"
#include "examination/RegisterHooks.h"
#include "shell/DataModule1.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/ui/Messages.h"
#include "shell/ContextHelp.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"

#include <QLabel>
#include <QTimer>
#include <QToolBar>

namespace quorvel {

namespace {

// A mouse button released over the dispensary box, whichever button it was.
class ReleaseWatch : public QObject {
public:
    // The parent is also the owner: `wireRegisterAids` passes the watched box itself, so the watch
    // is destroyed together with the box and needs no removal.
    ReleaseWatch(QObject* parent, std::function<void()> onRelease) : QObject(parent), onRelease_(std::move(onRelease)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The callback runs before the box has handled the release, so during it the box still has
        // the tick it had before the click. The event is then passed on, and the box toggles as
        // usual. In help mode only the callback is skipped.
        if (e->type() == QEvent::MouseButtonRelease && !helpMode()) onRelease_();
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> onRelease_;
};

}  // namespace

// Collects the diagnoses at the moment of the call, so each opener gets the present state of the
// sheet and not that of an earlier request. `db` is a borrowed pointer to the data module's
// database; the receiver must not delete it.
SheetDiagnoses TMDIChild::sheetDiagnoses() const
{
    SheetDiagnoses s;
    s.db = &dm_->SanvoroDB;
    s.patientId = fieldValue(QStringLiteral("PATIENT_ID"));
    s.leadMkb = fieldValue(QStringLiteral("LEAD_MKB"));
    s.secondLeadMkb = fieldValue(QStringLiteral("SEC_LEAD_MKB"));
    // The columns count from 1 and the array from 0: ATTEND_MKB_1 goes to element 0, ATTEND_MKB_4
    // to element 3.
    for (int i = 0; i < 4; ++i) s.attendingMkb[size_t(i)] = fieldValue(QStringLiteral("ATTEND_MKB_%1").arg(i + 1));
    s.leadCodeShown = leadCode();
    return s;
}

void TMDIChild::wireRegisterAids()
{
    connect(this, &TMDIChild::dispensaryViewsDue, this, [this] {
        DispansSpr();
        DetailDispControl();
    });
    connect(this, &TMDIChild::prophylaxisCheckDue, this, [this] { CheckProfilakt(); });
    if (auto* box = findChild<QCheckBox*>(QStringLiteral("DBCheckBox9")))
        box->installEventFilter(new ReleaseWatch(box, [this] { DBCheckBox9MouseUp(); }));
}

// Works as a toggle. It recognises an open list only by the object name "DispSpr" on a direct
// child of this window, so the installed opener has to keep both for the second request to close
// it. The closing comes before the other checks and therefore works even when `AmbList` is no
// longer open.
void TMDIChild::DispansSpr()
{
    // A second request closes the list that the first one showed.
    if (auto* shown = findChild<QWidget*>(QStringLiteral("DispSpr"), Qt::FindDirectChildrenOnly)) {
        shown->close();
        return;
    }
    if (!AmbList.isOpen() || !registerhooks::ShowDispensaryActivities) return;
    try {
        registerhooks::ShowDispensaryActivities(this, sheetDiagnoses());
    } catch (const db::DbError& e) {
        ui::showMessage(QStringLiteral("Внимание!"), e.message());
    }
}

// Unlike `DispansSpr` this is no toggle: each call asks for a rebuild, also when the call before
// it has just closed the activities list.
void TMDIChild::DetailDispControl()
{
    if (!registerhooks::RebuildDispensaryControl) return;
    try {
        registerhooks::RebuildDispensaryControl(this, sheetDiagnoses());
    } catch (const db::DbError& e) {
        ui::showMessage(QStringLiteral("Внимание!"), e.message());
    }
}

void TMDIChild::DBCheckBox9MouseUp()
{
    DispansSpr();
    DetailDispControl();
}

// Takes in `std::exception`, not just database errors, and shows no message, unlike the other
// register calls here.
void TMDIChild::CheckProfilakt()
{
    if (!registerhooks::CheckProphylaxis) return;
    // The check only informs: whatever goes wrong in it, the sheet and the chosen code stay as they are.
    try {
        registerhooks::CheckProphylaxis(this, sheetDiagnoses());
    } catch (const std::exception&) {
    }
}

void TMDIChild::AnketLabelClick()
{
    if (helpClick(219)) return;
    const QVariant patient = fieldValue(QStringLiteral("PATIENT_ID"));
    // `toInt()` gives 0 for a value that is not a number, so such a key counts as no patient, just
    // like null and 0.
    if (patient.isNull() || !patient.isValid() || patient.toInt() == 0) {
        ui::showMessage(QStringLiteral("Внимание!"), QStringLiteral("Няма избран пациент!"));
        return;
    }
    // One questionnaire per sheet: a further click leaves the open one alone, where `DispansSpr`
    // would close its list. It too is found by object name among the direct children.
    if (findChild<QWidget*>(QStringLiteral("AnketList1"), Qt::FindDirectChildrenOnly)) return;
    if (!registerhooks::OpenQuestionnaire) return;
    QuestionnaireRequest r;
    r.db = &dm_->SanvoroDB;
    r.patientId = patient.toInt();
    r.examDate = DateTimePicker1->date();
    r.sheetNumber = fieldValue(QStringLiteral("AMBULATLIST_NUM")).toString();
    QStringList names;
    // Blank parts are left out before joining, so "A", "" and "C" give "A C" without a double
    // space.
    for (const QLineEdit* e : {Edit2, Edit3, Edit4})
        if (!e->text().trimmed().isEmpty()) names << e->text().trimmed();
    r.names = names.join(QLatin1Char(' '));
    r.cardId = fieldValue(QStringLiteral("ANKETAID"));
    // The three callbacks hold a bare `this`, so they may be called only while this window exists.
    r.field = [this](const QString& column) { return fieldValue(column); };
    r.setField = [this](const QString& column, const QVariant& value) { return setFieldValue(column, value); };
    // Links the card in three steps: puts its key in the sheet, runs the window's save, then reads
    // the stored row back, since nothing is returned here by `BitBtn1Click`. False can mean a
    // refused write, a sheet without an id, a different stored key or a failed read. Only the
    // first of these stops before the save.
    r.linkCard = [this](int cardId) {
        if (!setFieldValue(QStringLiteral("ANKETAID"), cardId)) return false;
        BitBtn1Click();
        // Saved when the stored sheet names the card; otherwise the key waits in the buffer for the next save.
        if (sheetId() == 0) return false;
        try {
            // For card 57 a stored 57 gives true. A NULL column converts to 0 and gives false.
            return db::scalar(dm_->SanvoroDB, QStringLiteral("SELECT ANKETAID FROM AMBULATLIST WHERE AMBULLIST_ID = ?"),
                              {sheetId()})
                       .toInt() == cardId;
        } catch (const db::DbError&) {
            // The error ends here, so the caller of `linkCard` sees a failed read as "not linked"
            // and not as an exception.
            return false;
        }
    };
    try {
        registerhooks::OpenQuestionnaire(this, r);
    } catch (const db::DbError& e) {
        ui::showMessage(QStringLiteral("Внимание!"), e.message());
    }
}

void TMDIChild::ProgrLabelClick()
{
    if (helpClick(29)) return;
    const QVariant patient = fieldValue(QStringLiteral("PATIENT_ID"));
    if (patient.isNull() || !patient.isValid() || patient.toInt() == 0) {
        ui::showMessage(QStringLiteral("Внимание!"), QStringLiteral("Няма избран пациент!"));
        return;
    }
    auto* summary = FormRegistry::instance().get<TInformationForm>(QStringLiteral("InformationForm"));
    if (!summary) return;
    // Beside the main window's right edge, a little below its toolbar.
    if (auto* main = FormRegistry::instance().get<TMainForm>(QStringLiteral("MainForm"))) {
        // Without a toolbar the main window's own top serves as the starting height.
        const int top = main->ToolBar2 ? main->ToolBar2->mapToGlobal(QPoint(0, 0)).y() : main->mapToGlobal(QPoint(0, 0)).y();
        // With the main window's right edge at 1920 and a summary 400 wide, left is 1500, so the
        // summary ends 20 pixels inside the edge.
        const int left = main->mapToGlobal(QPoint(main->width(), 0)).x() - summary->width() - 20;
        summary->move(left, top + 50);
    }
    QStringList names;
    for (const QLineEdit* e : {Edit2, Edit3, Edit4})
        if (!e->text().trimmed().isEmpty()) names << e->text().trimmed();
    summary->Label1->setText(names.join(QLatin1Char(' ')));
    summary->setDatabase(&dm_->SanvoroDB);
    summary->show();
    summary->raise();
    // The patient goes over by key; the summary reads and writes nothing else of the sheet.
    summary->PatientKeyText = QString::number(patient.toInt());
    // The level has to be set before `applyFade`, because the form comes from the registry and may
    // still carry the level of an earlier showing. The timer is started last, after `CalcForm` has
    // returned.
    summary->FadeLevel = TInformationForm::kFullFade;
    summary->applyFade();
    summary->CalcForm();
    summary->Timer1->start();
}

// A missing patient is no obstacle here, unlike for the questionnaire and the summary: `patientId`
// then keeps the request's own default. The request carries no callbacks, and the sheet's texts go
// over as copies.
void TMDIChild::AstmaBtnClick()
{
    if (helpClick(137)) return;
    if (!registerhooks::OpenAsthmaPlans) return;
    AsthmaPlanRequest r;
    r.db = &dm_->SanvoroDB;
    const QVariant patient = fieldValue(QStringLiteral("PATIENT_ID"));
    if (patient.isValid() && !patient.isNull()) r.patientId = patient.toInt();
    QStringList names;
    for (const QLineEdit* e : {Edit2, Edit3, Edit4})
        if (!e->text().trimmed().isEmpty()) names << e->text().trimmed();
    r.names = names.join(QLatin1Char(' '));
    // Taken from the memo as it stands on the screen, while the anamnesis and the condition below
    // come from the sheet's fields.
    r.diagnosis = DBMemo5->toPlainText();
    r.mkb = leadCode();
    r.anamnesis = fieldValue(QStringLiteral("ANAMNEZA")).toString();
    r.condition = fieldValue(QStringLiteral("REAL_CONDIT")).toString();
    try {
        registerhooks::OpenAsthmaPlans(r);
    } catch (const db::DbError& e) {
        ui::showMessage(QStringLiteral("Внимание!"), e.message());
    }
}

}  // namespace quorvel
