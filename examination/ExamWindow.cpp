#include "examination/ExamWindow.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <QCheckBox>
#include <QCloseEvent>
#include <QScopeGuard>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "examination/AmbLRecord.h"
#include "examination/AmbSheet.h"
#include "examination/DiagnosisEntry.h"
#include "examination/ExamControls.h"
#include "examination/LocalCodes.h"
#include "examination/PatientLookup.h"
#include "examination/PatientSearch.h"
#include "examination/RegisterHooks.h"
#include "examination/SheetSave.h"
#include "examination/SheetValues.h"
#include "patients/PatientForm.h"
#include "patients/PatientRules.h"
#include "platform/core/Settings.h"
#include "platform/db/Query.h"
#include "platform/text/Digits.h"
#include "platform/text/Formats.h"
#include "platform/ui/CallWait.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/ConnectionNotice.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"
#include "shell/Seams.h"

namespace quorvel {

namespace {

const QString kAttention = QStringLiteral("Внимание");

// Every examination window that is open, for unique names and for finding the window of a saved sheet.
std::vector<QPointer<TMDIChild>>& openWindows()
{
    static std::vector<QPointer<TMDIChild>> list;
    return list;
}

TDataModule1& resolve(TDataModule1* dm)
{
    return dm ? *dm : *FormRegistry::instance().get<TDataModule1>(QStringLiteral("DataModule1"));
}

// "MDIChild", then "MDIChild_1", "MDIChild_2" ... while a window of the name is open.
QString uniqueWindowName()
{
    const auto taken = [](const QString& name) {
        for (const auto& w : openWindows())
            if (w && w->objectName() == name) return true;
        return false;
    };
    QString name = QStringLiteral("MDIChild");
    for (int i = 1; taken(name); ++i) name = QStringLiteral("MDIChild_%1").arg(i);
    return name;
}

// Tells the examination window that last offered the patient card when the card has closed, once the close is
// over. One window at a time: the card serves the number of the window that showed it last.
class CardWatch : public QObject {
public:
    void watch(QWidget* card, QObject* client, std::function<void()> onClosed)
    {
        if (card_ != card) {
            if (card_) card_->removeEventFilter(this);
            card_ = card;
            card->installEventFilter(this);
        }
        client_ = client;
        onClosed_ = std::move(onClosed);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Hide && watched == card_ && client_) {
            QObject* client = client_;
            client_ = nullptr;
            ui::afterCalls(client, std::exchange(onClosed_, {}));
        }
        return false;
    }

private:
    QPointer<QWidget> card_;
    QPointer<QObject> client_;
    std::function<void()> onClosed_;
};

CardWatch& cardWatch()
{
    static CardWatch* watch = new CardWatch;  // lives as long as the program: the card may outlive any window
    return *watch;
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
    return a == b || a.toString() == b.toString();
}

// Ends what a transaction of the window holds: commits it, or, when the commit fails, rolls it back and shows why.
bool endTransaction(db::Transaction& t, const QString& failure)
{
    if (!t.isActive()) return true;
    try {
        db::TransactionGuard unit(t);
        unit.commit();
        return true;
    } catch (const db::DbError& e) {
        // A server that is away is told once, as every lost connection is.
        if (e.isConnectionLost()) tellConnectionLost(e);
        else ui::showMessage(kAttention, failure + QLatin1Char('\n') + e.message());
        return false;
    }
}

const QString kReadsNotEnded = QStringLiteral("Амбулаторният лист не може да бъде прочетен отново от базата данни!");

}  // namespace

void TDataSource::setEnabled(bool on)
{
    if (enabled_ == on) return;
    enabled_ = on;
    Q_EMIT stateChanged(on);
}

// ---------------------------------------------------------------------------------------------------------
// Creation

TMDIChild::TMDIChild(TDataModule1* dm, QWidget* parent)
    : QWidget(parent),
      AmbListTran(resolve(dm).SanvoroDB),
      AmbList(resolve(dm).SanvoroDB, AmbListTran, QStringLiteral("AMBULATLIST"), QStringLiteral("AMBULLIST_ID")),
      VisitTypeTran(resolve(dm).SanvoroDB, db::TransactionParams::report()),
      VisitType(resolve(dm).SanvoroDB, VisitTypeTran, QStringLiteral("VISIT_TYPE")),
      dm_(&resolve(dm)),
      lookup_(std::make_unique<PatientLookup>(*dm_))
{
    setObjectName(uniqueWindowName());
    setAttribute(Qt::WA_DeleteOnClose);
    openWindows().push_back(this);
    DataSource1 = new TDataSource(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    InsertDelayTimer = new QTimer(this);
    InsertDelayTimer->setObjectName(QStringLiteral("InsertDelayTimer"));
    InsertDelayTimer->setInterval(2000);
    InsertDelayTimer->setSingleShot(true);
    connect(InsertDelayTimer, &QTimer::timeout, this, [this] { InsertDelayTimerTimer(); });
    MKBQu = new TMkbQuery(this);
    MKBQu->reopen(TMkbQuery::Order::ByCode);
    diagnoses_ = std::make_unique<DiagnosisEntry>(dm_->SanvoroDB);

    AmbList.afterInsert = [](db::Table& t) {
        t.setValue(QStringLiteral("AMBULLIST_ID"), 0);
        t.setValue(QStringLiteral("TERAPY"), AmbSheet::kTherapyTemplate);
    };
    AmbList.onDeleteError = [](db::Table&, const db::DbError&) {
        ui::showMessage(kAttention, QStringLiteral("Изтриването на амбулаторния лист е невъзможно!"));
    };
    build();
    installKeys();
    installConventions();
    wireRegisterAids();
    FormCreate();
}

TMDIChild::~TMDIChild()
{
    // Children being torn down still send events (focus, hide) that this filter would read the half-gone window for.
    delete listKeys_;
    listKeys_ = nullptr;
    // So do the controls' hooks: the cursor leaving the personal number's box as it is deleted would look the number
    // up on a window half gone.
    unwireOtherActions();
    endSearch();
    auto& list = openWindows();
    list.erase(std::remove_if(list.begin(), list.end(), [this](const QPointer<TMDIChild>& w) { return !w || w == this; }),
               list.end());
}

TDataModule1& TMDIChild::dm() const { return *dm_; }

void TMDIChild::FormCreate()
{
    NapRequestPending = true;
    TimeRulerOn = true;
    LastCheckedEgn.clear();
    RiskGroupOffer = false;
    const QDateTime now = QDateTime::currentDateTime();
    for (QDateEdit* d : {DateTimePicker3, DateTimePicker4, DateTimePicker5, DateTimePicker6}) {
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setDate(now.date());
    }
    layoutByMode();
    readSmallSheetSetting();
}

void TMDIChild::layoutByMode()
{
    // The specialist's received referral and procedures; a general practitioner has neither.
    for (auto& [box, panel] : specialistOnly_) {
        box->setVisible(CommonVar.IsSpecialist);
        box->setEnabled(CommonVar.IsSpecialist);
        panel->setVisible(CommonVar.IsSpecialist);
        panel->setEnabled(CommonVar.IsSpecialist);
    }
}

// An examination window lives in the main window's workspace, as tall as the workspace, and re-runs its
// activation rules whenever the doctor comes back to it.
void TMDIChild::showInWorkspace(TMDIChild* w, QMdiArea* workspace)
{
    if (!workspace) {
        w->show();
        return;
    }
    QMdiSubWindow* sub = workspace->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // As wide as the sheet's rows need (a scroll area alone would ask for a third of that) and as tall as the
    // workspace; a workspace too narrow for the rows gets the window maximised and the sheet scrolls sideways.
    const int frame = sub->sizeHint().width() - w->sizeHint().width();
    const int wanted = w->sheetWidth() + std::max(0, frame);
    const QSize room = workspace->viewport()->size();
    sub->setGeometry(0, 0, std::min(wanted, room.width()), std::max(400, room.height()));
    QObject::connect(workspace, &QMdiArea::subWindowActivated, w, [w, sub](QMdiSubWindow* s) {
        if (s == sub) w->FormActivate();
    });
    if (wanted >= room.width()) sub->showMaximized();
    else sub->show();
}

TMDIChild* TMDIChild::CreateExamWindow(QMdiArea* workspace, TDataModule1* dm)
{
    auto* w = new TMDIChild(dm);
    w->baseCaption_ = QStringLiteral("Преглед %1").arg(CommonVar.ExamCounter + 1);
    w->setWindowTitle(w->baseCaption_);
    CommonVar.ExamCounter += 1;
    const QDateTime now = QDateTime::currentDateTime();
    w->DateTimePicker1->setDate(now.date());
    w->DateTimePicker2->setTime(now.time());
    w->newSheet();
    TMDIChild::showInWorkspace(w, workspace);
    // A new sheet starts with the patient: a personal number typed at once goes into its box.
    w->Edit1->setFocus(Qt::OtherFocusReason);
    return w;
}

void TMDIChild::newSheet()
{
    AmbList.setFilter(QStringLiteral("1 = 0"));  // a new sheet: none of the stored rows is read
    AmbList.open();
    AmbList.append();
    const QVariantMap defaults = AmbSheet::newSheetDefaults(DateTimePicker1->date());
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) AmbList.setValue(it.key(), it.value());
    AmbList.setValue(QStringLiteral("OBSERV_DATA"), DateTimePicker1->date());
    DataSource1->setEnabled(true);
    showRecord();
    CommonVar.RpReady1 = CommonVar.RpReady2 = CommonVar.RpReady3 = CommonVar.RpReady4 = CommonVar.RpReady5 =
        CommonVar.RpReady6 = CommonVar.ProtReady1 = CommonVar.ProtReady2 = true;
    UserInputReady = true;
    newSheetAsOpened_ = record();
    keepUnconfirmedSaveToItsRecord();
}

TMDIChild* TMDIChild::windowForSheet(int sheetId)
{
    if (sheetId <= 0) return nullptr;
    for (const auto& w : openWindows())
        if (w && w->sheetId() == sheetId) return w;
    return nullptr;
}

TMDIChild* TMDIChild::OpenSavedSheet(int sheetId, QMdiArea* workspace, TDataModule1* dm)
{
    // One editor a sheet: a second one would overwrite the first one's changes at its save.
    if (TMDIChild* open = windowForSheet(sheetId)) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(open->parentWidget())) {
            if (sub->mdiArea()) sub->mdiArea()->setActiveSubWindow(sub);
            sub->showNormal();
        }
        open->raise();
        open->activateWindow();
        return open;
    }
    auto* w = new TMDIChild(dm);
    w->setObjectName(QStringLiteral("AmbEdit") + QString::number(CommonVar.ExamCounter));
    CommonVar.ExamCounter += 1;
    w->baseCaption_ = QStringLiteral("Амбулаторен лист - редакция");
    w->setWindowTitle(w->baseCaption_);
    w->reopened_ = true;
    w->loadSheet(sheetId);
    TMDIChild::showInWorkspace(w, workspace);
    return w;
}

void TMDIChild::openSheetRow(int sheetId)
{
    // The row is read through a value of the transaction's context, so that the key travels as a parameter.
    AmbList.close();
    db::scalar(AmbListTran,
               QStringLiteral(
                   "SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'QUORVEL_SHEET', CAST(? AS VARCHAR(20))) FROM RDB$DATABASE"),
               {sheetId});
    AmbList.setFilter(QStringLiteral(
        "AMBULLIST_ID = CAST(RDB$GET_CONTEXT('USER_TRANSACTION', 'QUORVEL_SHEET') AS INTEGER)"));
    AmbList.open();
    AmbList.setFilter({});
}

bool TMDIChild::loadSheet(int sheetId)
{
    UserInputReady = false;
    CommonVar.RpReady1 = CommonVar.RpReady2 = CommonVar.RpReady3 = CommonVar.RpReady4 = CommonVar.RpReady5 =
        CommonVar.RpReady6 = CommonVar.ProtReady1 = CommonVar.ProtReady2 = false;
    openSheetRow(sheetId);
    const int row = AmbList.findKey(sheetId);
    keepUnconfirmedSaveToItsRecord();
    if (row < 0) return false;  // gone meanwhile: the window stays empty and inactive
    const auto v = [&](const char* c) { return AmbList.value(row, QLatin1String(c)); };
    loading_ = true;
    DateTimePicker1->setDate(v("OBSERV_DATA").toDate());
    DateTimePicker2->setTime(v("OBSERV_TIME").toTime());
    if (!v("BOLLNICH_OT").isNull()) DateTimePicker5->setDate(v("BOLLNICH_OT").toDate());
    if (!v("BOLLNICH_DO").isNull()) DateTimePicker6->setDate(v("BOLLNICH_DO").toDate());
    if (!v("DATE_FIRST_VIS").isNull()) DateTimePicker3->setDate(v("DATE_FIRST_VIS").toDate());
    if (!v("NAPOPLDATA").isNull()) DateTimePicker4->setDate(v("NAPOPLDATA").toDate());
    loading_ = false;
    AmbList.edit(row);
    // The patient's names and number; setting the number runs the look-up, which in edit mode starts no check.
    if (!v("PATIENT_ID").isNull()) {
        const QVariantMap patient =
            db::firstRow(dm().SanvoroDB, QStringLiteral("SELECT NAME, SECOND_NAME, FAMILI_NAME, EGN FROM PATIENT WHERE PATIENT_ID = ?"),
                         {v("PATIENT_ID")});
        if (!patient.isEmpty()) {
            Edit2->setText(patient.value(QStringLiteral("NAME")).toString());
            Edit3->setText(patient.value(QStringLiteral("SECOND_NAME")).toString());
            Edit4->setText(patient.value(QStringLiteral("FAMILI_NAME")).toString());
            // A foreigner's substitute number is nobody's personal number: the field keeps it hidden.
            const QString egn = patient.value(QStringLiteral("EGN")).toString();
            Edit1->setVisible(!patients::isSubstituteNumber(egn));
            Edit1->setText(egn);
        }
    }
    CheckBox6->setChecked(!v("LKK_NUM").isNull());
    DataSource1->setEnabled(true);
    showRecord();
    ActivateType();
    markPrescriptionVisit();
    UserInputReady = true;
    CommonVar.RpReady1 = CommonVar.RpReady2 = CommonVar.RpReady3 = CommonVar.RpReady4 = CommonVar.RpReady5 =
        CommonVar.RpReady6 = CommonVar.ProtReady1 = CommonVar.ProtReady2 = true;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// The record

int TMDIChild::sheetId() const
{
    if (!AmbList.isOpen()) return 0;
    const QVariant id = fieldValue(QStringLiteral("AMBULLIST_ID"));
    return id.isNull() ? 0 : id.toInt();
}

QVariant TMDIChild::fieldValue(const QString& column) const
{
    switch (AmbList.state()) {
    case db::Table::State::Insert:
    case db::Table::State::Edit:
        return AmbList.bufferValue(column);
    case db::Table::State::Browse:
        return AmbList.editRow() >= 0 ? AmbList.value(AmbList.editRow(), column) : QVariant();
    default:
        return {};
    }
}

bool TMDIChild::setFieldValue(const QString& column, const QVariant& value)
{
    const bool changes = !sameValue(fieldValue(column), value);
    if (!storeField(column, value)) return false;
    if (changes && !loading_) showColumns({column});
    return true;
}

bool TMDIChild::storeField(const QString& column, const QVariant& value)
{
    if (!DataSource1->enabled() || !AmbList.isOpen()) return false;
    if (sameValue(fieldValue(column), value)) return true;
    if (AmbList.state() == db::Table::State::Browse) {
        if (AmbList.editRow() < 0) return false;
        AmbList.edit(AmbList.editRow());
    }
    AmbList.setValue(column, value);
    return true;
}

void TMDIChild::writeField(const QString& column, const QVariant& value)
{
    if (loading_) return;
    storeField(column, value);
}

QVariantMap TMDIChild::record() const
{
    QVariantMap r;
    for (const QString& f : AmbList.fields()) r.insert(f, fieldValue(f));
    return r;
}

void TMDIChild::showRecord()
{
    loading_ = true;
    for (const Binding& b : bindings_) showBinding(b);
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property("dataAware").toBool()) w->setEnabled(DataSource1->enabled());
    // The VSD code is typed only for a visit marked VSD.
    if (auto* vsdCode = findChild<QWidget*>(QStringLiteral("DBEdit41")))
        vsdCode->setEnabled(DataSource1->enabled() && fieldValue(QStringLiteral("VSD_YN")).toInt() == 1);
    syncReferralSlots();
    loading_ = false;
}

void TMDIChild::showBinding(const Binding& b)
{
    const bool was = loading_;
    loading_ = true;
    const QVariant v = fieldValue(b.column);
    if (auto* e = qobject_cast<QLineEdit*>(b.widget)) {
        e->setText(v.isNull() ? QString() : v.toString());
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(b.widget)) {
        if (m->toPlainText() != v.toString()) m->setPlainText(v.toString());
        updateLongText(m);
    } else if (auto* c = qobject_cast<QCheckBox*>(b.widget)) {
        c->setChecked(!v.isNull() && v.toInt() == 1);
    } else if (auto* box = qobject_cast<TDBLookupComboBox*>(b.widget)) {
        box->setKeyValue(v);
    } else if (auto* choice = qobject_cast<QComboBox*>(b.widget)) {
        const QString t = v.isNull() ? QString() : v.toString().trimmed();
        if (choice->findText(t) < 0) choice->addItem(t);
        choice->setCurrentIndex(choice->findText(t));
    }
    loading_ = was;
}

void TMDIChild::showColumns(const QStringList& columns)
{
    for (const Binding& b : bindings_)
        if (columns.contains(b.column, Qt::CaseInsensitive)) showBinding(b);
}

void TMDIChild::putField(const QString& column, const QVariant& value)
{
    setFieldValue(column, value);
    showColumns({column});
}

// ---------------------------------------------------------------------------------------------------------
// The personal number

void TMDIChild::Edit1Change(LookupSender sender)
{
    Edit1->setToolTip(QString());
    PatientInsured = true;
    const QString egn = Edit1->text();
    if (!egn.isEmpty() && !text::isAsciiDigit(egn.back())) {
        Edit1->setText(egn.chopped(1));  // runs the look-up again
        Edit1->setCursorPosition(Edit1->text().size());
        return;
    }
    // A number the doctor changes drops the patient shown before unless the new number finds one: a sheet saved
    // now would otherwise go to that patient under the new number.
    const bool doctorsChange = sender == LookupSender::Edit1 && UserInputReady;
    if (egn.size() != 10) {
        if (doctorsChange && !fieldValue(QStringLiteral("PATIENT_ID")).isNull()) {
            clearPatient();
            Cbox1CloseUp(Edit1);  // no pregnancies without a patient
        }
        return;
    }
    StatusFirstName.clear();
    StatusSecondName.clear();
    StatusFamilyName.clear();
    const bool inserting = AmbList.state() == db::Table::State::Insert;
    // A foreigner's hidden substitute number is nobody's personal number: the fund is not asked about it.
    const bool checkDue = inserting && CommonVar.AutoHealthStatusCheck && egn != LastCheckedEgn && !Edit1->isHidden() &&
                          !patients::isSubstituteNumber(egn);
    if (const auto patient = lookup_->find(egn)) {
        if (checkDue) startInsuranceCheck(egn, true);
        if (inserting && sender == LookupSender::Edit1 && !patient->active.isNull() && patient->active.toInt() == 0)
            ui::showMessage(kAttention, QStringLiteral("Пациента е отписан!"));
        if (!patient->insured.isNull() && patient->insured.toInt() == 0) PatientInsured = false;
        // A saved sheet looked up again for its own patient keeps the book number of its visit: reading a sheet
        // is no change of it.
        const bool ownPatient =
            !inserting && sameValue(fieldValue(QStringLiteral("PATIENT_ID")), QVariant(patient->id));
        setFieldValue(QStringLiteral("PATIENT_ID"), patient->id);
        Edit2->setText(patient->firstName);
        Edit3->setText(patient->secondName);
        Edit4->setText(patient->familyName);
        if (!ownPatient) setFieldValue(QStringLiteral("RCBOOK_NUM"), patient->rpBookNumber);
        Edit1->setToolTip(lookup_->hint(patient->id));
    } else {
        if (doctorsChange) clearPatient();
        if (checkDue) startInsuranceCheck(egn, false);
        offerNewPatient(egn, sender);
    }
    keepUnconfirmedSaveToItsRecord();
    if (!fieldValue(QStringLiteral("PATIENT_ID")).isNull()) fillEarlierExams();
    Cbox1CloseUp(Edit1);  // the patient's registered pregnancies
    if (CommonVar.IsSpecialist && inserting && NapRequestPending) requestReferral(egn);
}

void TMDIChild::startInsuranceCheck(const QString& egn, bool found)
{
    // Taken before the check: a look-up run again while its message waits for the doctor checks no second time.
    LastCheckedEgn = egn;
    const PatientLookup::Doctor doctor = lookup_->doctor();
    const QString file = AmbSheet::insuranceReplyFileName(egn, QDate::currentDate());
    const seams::HealthStatusRequest request{egn, doctor.regProffNum, file, objectName(), this};
    if (found) {
        seams::call(seams::CheckHealthStatus, request);
    } else if (seams::CheckHealthStatusNow) {
        const QStringList names = seams::CheckHealthStatusNow(request);
        if (names.size() == 3) {
            StatusFirstName = names[0];
            StatusSecondName = names[1];
            StatusFamilyName = names[2];
        }
    }
    if (AmbList.isOpen()) setFieldValue(QStringLiteral("CheckOsig"), file.isEmpty() ? QVariant() : QVariant(file));
}

void TMDIChild::HealthStatusReply(const QString& captionNote, bool insured, const QString& firstName,
                                  const QString& secondName, const QString& familyName)
{
    if (!captionNote.isEmpty()) setWindowTitle(baseCaption_ + QStringLiteral(" - ") + captionNote);
    if (insured) {
        StatusFirstName = firstName;
        StatusSecondName = secondName;
        StatusFamilyName = familyName;
    }
}

void TMDIChild::offerNewPatient(const QString& egn, LookupSender sender)
{
    // A card the doctor closed without saving stays closed while the window only looks the number up again (its
    // activation, the field left): typing the number, "?" or the save bring it back.
    if (sender == LookupSender::Window && egn == cardDeclinedFor_) return;
    cardDeclinedFor_.clear();
    auto* form = FormRegistry::instance().get<TPatientForm>(QStringLiteral("PatientForm"));
    if (!form) return;
    // The card closes on its own (the workspace need not activate this window again): a patient saved there is
    // taken at once, as the activation would.
    cardWatch().watch(form, this, [this, egn] {
        auto* card = FormRegistry::instance().get<TPatientForm>(QStringLiteral("PatientForm"));
        if (!card) return;
        if (card->CardUnsaved) {
            cardDeclinedFor_ = egn;
            // A foreigner's card closed unsaved leaves no patient behind its substitute number: the number goes and
            // the personal-number field shows again, for the next patient.
            if (Edit1->isHidden() && Edit1->text() == egn) {
                Edit1->clear();
                Edit1->show();
            }
        } else if (AmbList.isOpen()) {
            Edit1Change(LookupSender::Window);
        }
    });
    // A foreigner's substitute number: "чужденци" opens his card itself, once. Should another workstation's patient
    // have taken that number meanwhile, the card stores him under another, which the sheet then takes.
    if (Edit1->isHidden()) {
        connect(form, &TPatientForm::substituteNumberReplaced, this,
                [this](const QString& from, const QString& to) {
                    if (Edit1->isHidden() && Edit1->text() == from) Edit1->setText(to);  // runs the look-up
                },
                Qt::UniqueConnection);
        return;
    }
    const QVariantMap values =
        PatientLookup::newPatientValues(egn, lookup_->doctor(), StatusFirstName, StatusSecondName, StatusFamilyName);
    if (form->card().isInserting()) {
        // The card already holds a new patient: only the number and what it implies change, the rest the doctor
        // typed there stays.
        for (const char* c : {"EGN", "SEX", "BORN_DATE", "NAME", "SECOND_NAME", "FAMILI_NAME"})
            if (values.contains(QLatin1String(c))) form->card().setValue(QLatin1String(c), values.value(QLatin1String(c)));
        form->loadFields();
        form->setWindowTitle(QString::fromUtf8(TPatientForm::kNewPatientCaption));
        form->DBEdit1->setReadOnly(false);
        form->DBEdit1->setVisible(Edit1->isVisible());
        form->CardUnsaved = true;
        form->show();
        form->raise();
        return;
    }
    // The card is titled for what it holds; the sheet's title would name the sheet and its insurance check.
    form->openFromExamination(values, QString::fromUtf8(TPatientForm::kNewPatientCaption));
    form->DBEdit1->setVisible(Edit1->isVisible());
}

void TMDIChild::requestReferral(const QString& egn)
{
    NapRequestPending = false;
    if (findChild<QObject*>(QStringLiteral("PathOrder"))) return;  // the waiting list brings the referral itself
    const QString code = lookup_->specialityCode(CommonVar.UserId);
    if (!lookup_->referralRequestDue(egn, QDate::currentDate())) return;
    seams::call(seams::RequestSimpNap, seams::SimpNapRequest{PatientLookup::simpNapQuery(egn, code), this});
}

void TMDIChild::fillEarlierExams()
{
    const bool was = loading_;
    loading_ = true;
    DBLookupComboBox29->clear();
    DBLookupComboBox29->addItem(QString());
    const QVariant patient = fieldValue(QStringLiteral("PATIENT_ID"));
    // The sheet in this window is no earlier examination of its own.
    if (!patient.isNull())
        for (const auto& e : lookup_->earlierExamsOf(patient.toInt(), sheetId()))
            DBLookupComboBox29->addItem(e.caption(), e.sheetId);
    DBLookupComboBox29->setCurrentIndex(0);
    loading_ = was;
}

void TMDIChild::clearPatient()
{
    if (!fieldValue(QStringLiteral("PATIENT_ID")).isNull()) {
        setFieldValue(QStringLiteral("PATIENT_ID"), QVariant());
        setFieldValue(QStringLiteral("RCBOOK_NUM"), QVariant());  // the book was that patient's
    }
    Edit2->clear();
    Edit3->clear();
    Edit4->clear();
    Edit1->setToolTip(QString());
    PatientInsured = true;
    fillEarlierExams();
}

void TMDIChild::DBLookupComboBox29CloseUp()
{
    const QVariant id = DBLookupComboBox29->currentData();
    if (loading_ || id.isNull()) return;
    QMdiArea* area = nullptr;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) area = sub->mdiArea();
    OpenSavedSheet(id.toInt(), area, dm_);
}

// ---------------------------------------------------------------------------------------------------------
// Activation, buttons and the close

bool TMDIChild::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate && !qobject_cast<QMdiSubWindow*>(parentWidget())) FormActivate();
    return QWidget::event(e);
}

void TMDIChild::FormActivate()
{
    UserInputReady = true;
    // The code lists as the cache now holds them (a refill at a log-in or from a code-list window).
    reopenCodes(std::nullopt);
    // A patient just registered in the card is picked up; while the card is still being filled it is not.
    auto* form = FormRegistry::instance().get<TPatientForm>(QStringLiteral("PatientForm"));
    if (form && !form->CardUnsaved) Edit1Change(LookupSender::Window);
}

void TMDIChild::CheckBox6Click()
{
    if (!CheckBox6->isChecked()) {
        DBEdit25->clear();
        writeField(QStringLiteral("LKK_NUM"), QVariant());
    } else {
        DBEdit25->setEnabled(true);
        for (int i = 1; i <= 5; ++i)
            if (auto* b = findChild<QWidget*>(QStringLiteral("DBLookupComboBox%1").arg(i))) b->setEnabled(true);
    }
}

void TMDIChild::DBCheckBox23Click() { switchReferralGroup(1); }

void TMDIChild::DBCheckBox24Click()
{
    const bool on = DBCheckBox24->isChecked();
    for (const char* n : {"BitBtn15", "BitBtn16", "BitBtn19", "BitBtn20", "BitBtn25", "BitBtn26"})
        if (auto* w = findChild<QWidget*>(QLatin1String(n))) w->setEnabled(on);
    if (!on)
        for (const auto& slot : AmbSheet::kTestSlots) {
            writeField(QLatin1String(slot.number), QVariant());
            writeField(QLatin1String(slot.link), QVariant());
        }
}

void TMDIChild::BitBtn1Click()
{
    if (!AmbList.isOpen() || !DataSource1->enabled()) return;
    Edit1Change(LookupSender::Save);
    SheetRecord sheet = record();
    SheetContext context;
    context.isSpecialist = CommonVar.IsSpecialist;
    context.substituteDoctor = CommonVar.SubstituteDoctor;
    context.timePostOn = CommonVar.TimePostOn;
    context.doctorId = CommonVar.DoctorId;
    context.patientInsured = PatientInsured;
    context.timeField = DateTimePicker2->time();
    context.referralDate = DateTimePicker4->date();
    context.firstVisitDate = DateTimePicker3->date();
    context.sickLeaveFrom = DateTimePicker5->date();
    context.sickLeaveTo = DateTimePicker6->date();
    context.leadDiagnosisCode = leadCode();
    context.commissionTalon = CheckBox6->isChecked();
    // A saved sheet goes in only over the row this window read, or over the stored one the doctor was last shown.
    if (sheetId() != 0 && AmbList.editRow() >= 0) context.asRead = storedSheet();
    context.unconfirmed = unconfirmedSave_;
    const SaveOutcome outcome =
        SheetSaver(dm().SanvoroDB, Settings::number(QString::fromLatin1(Settings::DbLockTimeout), 5)).save(sheet, context);
    // Saved or not, the cursor ends in the text the save told missing.
    const auto toMissing = qScopeGuard([this, missing = outcome.missingText] {
        if (!missing.isEmpty()) focusMissingText(missing);
    });
    // A save whose answer was lost is asked about by the next one until the database has told.
    unconfirmedSave_ = outcome.unconfirmed;
    if (outcome.saved()) {
        storedShown_.reset();
        // The stored row, as the database now holds it, in browse mode until the next change.
        if (endTransaction(AmbListTran, kReadsNotEnded)) {
            try {
                openSheetRow(outcome.sheetId);
            } catch (const db::DbError& e) {
                ui::showMessage(kAttention, kReadsNotEnded + QLatin1Char('\n') + e.message());
            }
        }
        DataSource1->setEnabled(AmbList.findKey(outcome.sheetId) >= 0);
        if (AmbList.findKey(outcome.sheetId) >= 0) {
            // browse on the stored row
            AmbList.edit(AmbList.findKey(outcome.sheetId));
            AmbList.cancel();
        }
        showRecord();
        showStoredTime();
        tellSavedWithout(context.asRead, sheet);
        SendAmbLRecord(dm().SanvoroDB, outcome.sheetId);
        // The dispensary offer comes with the number the save gave the sheet; the dialog does not hold the window.
        if (outcome.dispensaryOffer && registerhooks::OfferDispensary)
            registerhooks::OfferDispensary(*outcome.dispensaryOffer);
        // What the program wrote on the doctor's behalf (a secondary visit's referral data) is behind us.
        UserInputReady = true;
        return;
    }
    // The sheet was stored by the save whose answer was lost, but what the doctor typed since was not: the window
    // goes on with the stored sheet and those changes, which the next save writes over it.
    if (outcome.storedEarlier) {
        openSheetRow(outcome.sheetId);
        if (const int row = AmbList.findKey(outcome.sheetId); row >= 0) AmbList.edit(row);
        sheet = outcome.laterChanges;
    }
    // The doctor has seen the sheet another workstation stored: the fields he left alone take the stored values, his
    // own changes stay, and the next save compares with the row he was shown.
    if (outcome.storedRow && context.asRead) {
        for (auto it = outcome.storedRow->cbegin(); it != outcome.storedRow->cend(); ++it)
            if (sheet.contains(it.key()) && sameValue(sheet.value(it.key()), context.asRead->value(it.key())))
                sheet.insert(it.key(), it.value());
        storedShown_ = *outcome.storedRow;
    }
    // Not saved: what the doctor typed stays, with what the checks filled in.
    for (auto it = sheet.cbegin(); it != sheet.cend(); ++it) setFieldValue(it.key(), it.value());
    showRecord();
    if (outcome.storedRow) showStoredTime();
    if (outcome.result == SaveOutcome::Result::StoppedChangedElsewhere)
        tellStoredElsewhere(context.asRead, outcome.storedRow);
    UserInputReady = true;
}

void TMDIChild::BitBtn2Click()
{
    if (AmbList.state() == db::Table::State::Edit) {
        if (hasUnsavedChanges()) tellIssuedPrescriptions();
        AmbList.cancel();
        // The data module's shared transaction ends here so that the other windows read the sheet as stored.
        endTransaction(dm().SanvoroTransaction, QStringLiteral("Грешка при запис:"));
    }
    BitBtn5Click();
}

void TMDIChild::BitBtn5Click()
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->close();
    else close();
}

void TMDIChild::BitBtn30Click()
{
    if (sheetId() == 0) {
        ui::showMessage(kAttention, QStringLiteral("Амбулаторния лист не е записан. Не може да бъде изтрит!"));
        return;
    }
    if (!ui::ask(kAttention, QStringLiteral("Желаете ли да изтриете амбулаторния лист?"))) return;
    const auto state = AmbList.state();
    if (state == db::Table::State::Browse || state == db::Table::State::Edit) {
        const int row = AmbList.editRow();
        const issued::Left left = leftByRemoval();
        AmbList.cancel();
        if (AmbList.remove(row)) {
            if (!keepLeftIssued(left) ||
                !endTransaction(AmbListTran, QStringLiteral("Изтриването на амбулаторния лист е невъзможно!"))) {
                openSheetRow(sheetId());
                return;
            }
            AmbList.close();
            letGo_.clear();
            tellLeftIssued(left, issued::Reason::Removed);
        }
    } else {
        AmbList.cancel();
    }
    BitBtn5Click();
}

bool TMDIChild::hasUnsavedChanges() const
{
    switch (AmbList.state()) {
    case db::Table::State::Insert:
        // Only what was typed or chosen since the window opened counts: the defaults and the date are no change.
        for (const QString& f : AmbList.fields())
            if (!sameValue(AmbList.bufferValue(f), newSheetAsOpened_.value(f))) return true;
        return false;
    case db::Table::State::Edit: {
        // The window's copy against the row as it was read (or stored by the last save).
        const int row = AmbList.editRow();
        if (row < 0) return true;
        for (const QString& f : AmbList.fields())
            if (!sameValue(AmbList.bufferValue(f), AmbList.value(row, f))) return true;
        return false;
    }
    default:
        return false;
    }
}

bool TMDIChild::closeAllowed()
{
    DateTimePicker2Exit();
    if (auto* rep = findChild<QObject*>(QStringLiteral("ClinicProcRep"))) delete rep;
    if (auto* page = FormRegistry::instance().get<QWidget>(QStringLiteral("WebSprav")); page && page->isVisible())
        page->hide();
    bool keepOpen = false;
    if (AmbList.isOpen()) {
        const QVariant date = fieldValue(QStringLiteral("OBSERV_DATA"));
        const QVariant id = fieldValue(QStringLiteral("AMBULLIST_ID"));
        const QVariant number = fieldValue(QStringLiteral("AMBULATLIST_NUM"));
        bool taken = false;
        try {
            taken = !date.isNull() && !id.isNull() && !number.isNull() &&
                    lookup_->sheetNumberTaken(id.toInt(), number.toInt(), date.toDate());
        } catch (const db::DbError& e) {
            // Not known with the server away: told once, and the close goes on to what the window holds.
            if (!e.isConnectionLost()) throw;
            tellConnectionLost(e);
        }
        if (taken) {
            ui::showMessage(QStringLiteral("Внимание!"),
                            // The counters' window opens only once the examinations are closed, so the sheet
                            // is renumbered here first.
                            QStringLiteral("Вече съществува амбулаторен лист с този номер. Въведете друг номер в полето "
                                           "„№“ на листа и натиснете „Запис“. Броячът на амбулаторните листи се "
                                           "коригира от меню „Служебни данни“ / „Настройки на броячите“, след като "
                                           "затворите прегледите."));
            keepOpen = true;
        }
    }
    // A save whose answer a lost connection took is settled first: the doctor hears whether the sheet is stored
    // before being asked about what is not. What the window holds that is all stored leaves nothing to ask about;
    // changes typed after that save, or a save not known yet, stay with the window's next "Запис".
    if (unconfirmedSave_) {
        const UnconfirmedSave save = *unconfirmedSave_;
        const std::optional<bool> stored = SheetSaver(dm().SanvoroDB).settleUnconfirmed(save);
        if (stored && !*stored) unconfirmedSave_.reset();
        if (stored && *stored && sheetvalues::changedColumns(save.typed, record()).isEmpty()) {
            unconfirmedSave_.reset();
            AmbList.cancel();
        }
    }
    // A saved sheet that was only read or printed holds what the database holds, and a new one left as it opened
    // holds nothing: nothing to ask about.
    if ((AmbList.state() == db::Table::State::Edit || AmbList.state() == db::Table::State::Insert) &&
        !hasUnsavedChanges())
        AmbList.cancel();
    const auto state = AmbList.state();
    if (state == db::Table::State::Insert || state == db::Table::State::Edit) {
        // A slip of the key must not lose a visit's notes: Escape goes back to the sheet as "Да" does, and only
        // the button that says so closes it without the changes.
        if (ui::keepOrDiscard(kAttention,
                              QStringLiteral("Последните корекции в амбулаторния лист не са записани. Желаете ли да ги "
                                             "запишете?"),
                              QStringLiteral("Не, затвори без запис"))) {
            // Back to the sheet, with "Запис" (always in sight below it) next for the keyboard.
            BitBtn1->setFocus();
            return false;
        }
        tellIssuedPrescriptions();
        AmbList.cancel();
        endTransaction(AmbListTran, QStringLiteral("Грешка при запис:"));
        AmbList.close();
        return true;
    }
    endTransaction(AmbListTran, QStringLiteral("Грешка при запис:"));
    if (!AmbList.isOpen()) return true;
    return !keepOpen;
}

void TMDIChild::closeEvent(QCloseEvent* e)
{
    if (closeAllowed()) {
        // The window is deleted later; its search thread is told to end now and closes its connection by itself
        // (the exit's copy of the database waits for it).
        endSearch();
        e->accept();
    } else {
        e->ignore();
    }
}

void TMDIChild::endSearch()
{
    // Taken first: the window's destructor after its close finds no search to end.
    ThreadPathientSearch::end(std::exchange(searchThread_, nullptr));
}

}  // namespace quorvel
