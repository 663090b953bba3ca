#include "examination/ExamWindow.h"

#include <algorithm>

#include <QCheckBox>
#include <QCloseEvent>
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
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "examination/AmbLRecord.h"
#include "examination/AmbSheet.h"
#include "examination/PatientLookup.h"
#include "examination/SheetSave.h"
#include "patients/PatientForm.h"
#include "platform/db/Query.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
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

QFrame* captionPanel(const char* name, const QString& text)
{
    auto* panel = new QFrame;
    panel->setObjectName(QLatin1String(name));
    panel->setAutoFillBackground(true);
    panel->setStyleSheet(QStringLiteral("QFrame#%1 { background: #dbe6f3; border: 1px solid #a9bfd8; }"
                                        "QLabel { font-weight: bold; color: #1f3b5c; }")
                             .arg(QLatin1String(name)));
    auto* l = new QHBoxLayout(panel);
    l->setContentsMargins(6, 2, 6, 2);
    l->addWidget(new QLabel(text.trimmed()));
    return panel;
}

QGroupBox* group(const char* name, const QString& title = {})
{
    auto* g = new QGroupBox(title);
    g->setObjectName(QLatin1String(name));
    return g;
}

QPushButton* button(const char* name, const QString& text, const QString& hint = {})
{
    auto* b = new QPushButton(text);
    b->setObjectName(QLatin1String(name));
    if (!hint.isEmpty()) b->setToolTip(hint);
    return b;
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
    return a == b || a.toString() == b.toString();
}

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

    AmbList.afterInsert = [](db::Table& t) {
        t.setValue(QStringLiteral("AMBULLIST_ID"), 0);
        t.setValue(QStringLiteral("TERAPY"), AmbSheet::kTherapyTemplate);
    };
    AmbList.onDeleteError = [](db::Table&, const db::DbError&) {
        ui::showMessage(kAttention, QStringLiteral("Изтриването на амбулаторния лист е невъзможно!"));
    };
    build();
    FormCreate();
}

TMDIChild::~TMDIChild()
{
    auto& list = openWindows();
    list.erase(std::remove_if(list.begin(), list.end(), [this](const QPointer<TMDIChild>& w) { return !w || w == this; }),
               list.end());
    if (CommonVar.SimpNapChild == this) CommonVar.SimpNapChild = nullptr;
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
    sub->resize(sub->sizeHint().width(), std::max(400, workspace->height() - 10));
    QObject::connect(workspace, &QMdiArea::subWindowActivated, w, [w, sub](QMdiSubWindow* s) {
        if (s == sub) w->FormActivate();
    });
    sub->show();
}

TMDIChild* TMDIChild::CreateExamWindow(QMdiArea* workspace, TDataModule1* dm)
{
    auto* w = new TMDIChild(dm);
    w->baseCaption_ = QStringLiteral("Преглед") + QString::number(CommonVar.ExamCounter + 1);
    w->setWindowTitle(w->baseCaption_);
    CommonVar.ExamCounter += 1;
    const QDateTime now = QDateTime::currentDateTime();
    w->DateTimePicker1->setDate(now.date());
    w->DateTimePicker2->setTime(now.time());
    w->newSheet();
    TMDIChild::showInWorkspace(w, workspace);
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
    db::Query set(dm().SanvoroDB, AmbListTran);
    set.setSql(QStringLiteral(
        "SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'QUORVEL_SHEET', CAST(? AS VARCHAR(20))) FROM RDB$DATABASE"));
    set.setParams({sheetId});
    set.open();
    set.close();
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
    if (row < 0) return false;  // gone meanwhile: the window stays empty and inactive
    const auto v = [&](const char* c) { return AmbList.value(row, QLatin1String(c)); };
    loading_ = true;
    DateTimePicker1->setDate(v("OBSERV_DATA").toDate());
    DateTimePicker2->setTime(v("OBSERV_TIME").toTime());
    if (!v("BOLLNICH_OT").isNull()) DateTimePicker5->setDate(v("BOLLNICH_OT").toDate());
    if (!v("BOLLNICH_DO").isNull()) DateTimePicker6->setDate(v("BOLLNICH_DO").toDate());
    if (!v("DATE_FIRST_VIS").isNull()) DateTimePicker3->setDate(v("DATE_FIRST_VIS").toDate());
    loading_ = false;
    AmbList.edit(row);
    // The patient's names and number; setting the number runs the look-up, which in edit mode starts no check.
    if (!v("PATIENT_ID").isNull()) {
        db::Transaction t(dm().SanvoroDB, db::TransactionParams::report());
        db::Query q(dm().SanvoroDB, t);
        q.setSql(QStringLiteral("SELECT NAME, SECOND_NAME, FAMILI_NAME, EGN FROM PATIENT WHERE PATIENT_ID = ?"));
        q.setParams({v("PATIENT_ID")});
        q.open();
        if (!q.eof()) {
            Edit2->setText(q.field(0).toString());
            Edit3->setText(q.field(1).toString());
            Edit4->setText(q.field(2).toString());
            const QString egn = q.field(3).toString();
            q.close();
            t.commit();
            Edit1->setText(egn);
        }
    }
    CheckBox6->setChecked(!v("LKK_NUM").isNull());
    DataSource1->setEnabled(true);
    showRecord();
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
    setFieldValue(column, value);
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
    for (const Binding& b : bindings_) {
        const QVariant v = fieldValue(b.column);
        if (auto* e = qobject_cast<QLineEdit*>(b.widget)) e->setText(v.isNull() ? QString() : v.toString());
        else if (auto* m = qobject_cast<QPlainTextEdit*>(b.widget)) m->setPlainText(v.toString());
        else if (auto* c = qobject_cast<QCheckBox*>(b.widget)) c->setChecked(!v.isNull() && v.toInt() == 1);
        else if (auto* box = qobject_cast<QComboBox*>(b.widget)) box->setCurrentIndex(v.isNull() ? 0 : std::max(0, box->findData(v.toInt())));
    }
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property("dataAware").toBool()) w->setEnabled(DataSource1->enabled());
    loading_ = false;
}

// ---------------------------------------------------------------------------------------------------------
// The personal number

void TMDIChild::Edit1Change(LookupSender sender)
{
    Edit1->setToolTip(QString());
    PatientInsured = true;
    const QString egn = Edit1->text();
    if (!egn.isEmpty() && !(egn.back() >= QLatin1Char('0') && egn.back() <= QLatin1Char('9'))) {
        Edit1->setText(egn.chopped(1));  // runs the look-up again
        Edit1->setCursorPosition(Edit1->text().size());
        return;
    }
    if (egn.size() != 10) return;
    StatusFirstName.clear();
    StatusSecondName.clear();
    StatusFamilyName.clear();
    const bool inserting = AmbList.state() == db::Table::State::Insert;
    const bool checkDue = inserting && CommonVar.AutoHealthStatusCheck && egn != LastCheckedEgn;
    if (const auto patient = lookup_->find(egn)) {
        if (checkDue) startInsuranceCheck(egn, true);
        if (inserting && sender == LookupSender::Edit1 && !patient->active.isNull() && patient->active.toInt() == 0)
            ui::showMessage(kAttention, QStringLiteral("Пациента е отписан!"));
        if (!patient->insured.isNull() && patient->insured.toInt() == 0) PatientInsured = false;
        setFieldValue(QStringLiteral("PATIENT_ID"), patient->id);
        Edit2->setText(patient->firstName);
        Edit3->setText(patient->secondName);
        Edit4->setText(patient->familyName);
        setFieldValue(QStringLiteral("RCBOOK_NUM"), patient->rpBookNumber);
        Edit1->setToolTip(lookup_->hint(patient->id));
    } else {
        if (checkDue) startInsuranceCheck(egn, false);
        offerNewPatient(egn);
    }
    if (!fieldValue(QStringLiteral("PATIENT_ID")).isNull()) fillEarlierExams(egn);
    if (CommonVar.IsSpecialist && inserting && NapRequestPending) requestReferral(egn);
}

void TMDIChild::startInsuranceCheck(const QString& egn, bool found)
{
    const PatientLookup::Doctor doctor = lookup_->doctor();
    const QString file = AmbSheet::insuranceReplyFileName(egn, QDate::currentDate());
    if (found) {
        CommonVar.HeltStatEgn = egn;
        CommonVar.HeltStatRczNum = doctor.regProffNum;
        CommonVar.HeltStatFile = file;
        CommonVar.HeltStatWindow = objectName();
        seams::call(seams::CheckHealthStatus);
    } else if (seams::CheckHealthStatusNow) {
        const QStringList names = seams::CheckHealthStatusNow(egn, doctor.regProffNum, file);
        if (names.size() == 3) {
            StatusFirstName = names[0];
            StatusSecondName = names[1];
            StatusFamilyName = names[2];
        }
    }
    if (AmbList.isOpen()) setFieldValue(QStringLiteral("CheckOsig"), file.isEmpty() ? QVariant() : QVariant(file));
    LastCheckedEgn = egn;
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

void TMDIChild::offerNewPatient(const QString& egn)
{
    auto* form = FormRegistry::instance().get<TPatientForm>(QStringLiteral("PatientForm"));
    if (!form) return;
    const QVariantMap values =
        PatientLookup::newPatientValues(egn, lookup_->doctor(), StatusFirstName, StatusSecondName, StatusFamilyName);
    if (form->card().isInserting()) {
        // The card already holds a new patient: only the number and what it implies change, the rest the doctor
        // typed there stays.
        for (const char* c : {"EGN", "SEX", "BORN_DATE", "NAME", "SECOND_NAME", "FAMILI_NAME"})
            if (values.contains(QLatin1String(c))) form->card().setValue(QLatin1String(c), values.value(QLatin1String(c)));
        form->loadFields();
        form->setWindowTitle(windowTitle());
        form->DBEdit1->setReadOnly(false);
        form->DBEdit1->setVisible(Edit1->isVisible());
        form->CardUnsaved = true;
        form->show();
        form->raise();
        return;
    }
    form->openFromExamination(values, windowTitle());
    form->DBEdit1->setVisible(Edit1->isVisible());
}

void TMDIChild::requestReferral(const QString& egn)
{
    NapRequestPending = false;
    if (findChild<QObject*>(QStringLiteral("PathOrder"))) return;  // the waiting list brings the referral itself
    const QString code = lookup_->specialityCode(CommonVar.UserId);
    if (!lookup_->referralRequestDue(egn, QDate::currentDate())) return;
    CommonVar.NapRequestXml = PatientLookup::simpNapQuery(egn, code);
    CommonVar.SimpNapChild = this;
    seams::call(seams::RequestSimpNap);
}

void TMDIChild::fillEarlierExams(const QString& egn)
{
    const bool was = loading_;
    loading_ = true;
    DBLookupComboBox29->clear();
    DBLookupComboBox29->addItem(QString());
    for (const auto& e : lookup_->earlierExams(egn))
        DBLookupComboBox29->addItem(e.date.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("  ") + e.leadCode,
                                    e.sheetId);
    DBLookupComboBox29->setCurrentIndex(0);
    loading_ = was;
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

void TMDIChild::DBCheckBox23Click()
{
    const bool on = DBCheckBox23->isChecked();
    for (const char* n : {"DBLookupComboBox15", "DBLookupComboBox16", "DBLookupComboBox19", "DBLookupComboBox21",
                          "BitBtn12", "BitBtn13", "BitBtn64", "BitBtn65"})
        if (auto* w = findChild<QWidget*>(QLatin1String(n))) w->setEnabled(on);
    if (!on)
        for (const auto& slot : AmbSheet::kConsultationSlots) writeField(QLatin1String(slot.number), QVariant());
}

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
    context.sickLeaveFrom = DateTimePicker5->date();
    context.sickLeaveTo = DateTimePicker6->date();
    context.leadDiagnosisCode = DBLookupComboBox14->currentIndex() > 0 ? DBLookupComboBox14->currentText() : QString();
    context.commissionTalon = CheckBox6->isChecked();
    const SaveOutcome outcome = SheetSaver(dm().SanvoroDB).save(sheet, context);
    if (outcome.saved()) {
        // The stored row, as the database now holds it, in browse mode until the next change.
        try {
            if (AmbListTran.isActive()) AmbListTran.commit();
            openSheetRow(outcome.sheetId);
        } catch (const db::DbError&) {
        }
        DataSource1->setEnabled(AmbList.findKey(outcome.sheetId) >= 0);
        if (AmbList.findKey(outcome.sheetId) >= 0) {
            // browse on the stored row
            AmbList.edit(AmbList.findKey(outcome.sheetId));
            AmbList.cancel();
        }
        showRecord();
        SendAmbLRecord(dm().SanvoroDB, outcome.sheetId);
        return;
    }
    // Not saved: what the doctor typed stays, with what the checks filled in.
    for (auto it = sheet.cbegin(); it != sheet.cend(); ++it) setFieldValue(it.key(), it.value());
    showRecord();
}

void TMDIChild::BitBtn2Click()
{
    if (AmbList.state() == db::Table::State::Edit) {
        AmbList.cancel();
        try {
            if (dm().SanvoroTransaction.isActive()) dm().SanvoroTransaction.commit();
        } catch (const db::DbError&) {
        }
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
        AmbList.cancel();
        if (AmbList.remove(row)) {
            try {
                AmbListTran.commit();
            } catch (const db::DbError&) {
                ui::showMessage(kAttention, QStringLiteral("Изтриването на амбулаторния лист е невъзможно!"));
                AmbListTran.rollback();
                openSheetRow(sheetId());
                return;
            }
            AmbList.close();
        }
    } else {
        AmbList.cancel();
    }
    BitBtn5Click();
}

bool TMDIChild::closeAllowed()
{
    if (auto* rep = findChild<QObject*>(QStringLiteral("ClinicProcRep"))) delete rep;
    bool keepOpen = false;
    if (AmbList.isOpen()) {
        const QVariant date = fieldValue(QStringLiteral("OBSERV_DATA"));
        const QVariant id = fieldValue(QStringLiteral("AMBULLIST_ID"));
        const QVariant number = fieldValue(QStringLiteral("AMBULATLIST_NUM"));
        if (!date.isNull() && !id.isNull() && !number.isNull() &&
            lookup_->sheetNumberTaken(id.toInt(), number.toInt(), date.toDate())) {
            ui::showMessage(QStringLiteral("Внимание!"),
                            QStringLiteral("Вече съществува амбулаторен лист с този номер. Моля коригирайте номера на "
                                           "листа и брояча на амбулаторните листи! Брояча на амбулаторните листи се "
                                           "намира в меню Служебни данни / Настройки на броячите."));
            keepOpen = true;
        }
    }
    const auto state = AmbList.state();
    if (state == db::Table::State::Insert || state == db::Table::State::Edit) {
        if (ui::ask(kAttention, QStringLiteral("Последните корекций в амбулаторния лист не са записани. Желаете ли да "
                                               "ги запишете ?"))) {
            scroll_->ensureWidgetVisible(BtnPanel);
            return false;
        }
        AmbList.cancel();
        try {
            if (AmbListTran.isActive()) AmbListTran.commit();
        } catch (const db::DbError&) {
            AmbListTran.rollback();
        }
        AmbList.close();
        return true;
    }
    try {
        if (AmbListTran.isActive()) AmbListTran.commit();
    } catch (const db::DbError&) {
        AmbListTran.rollback();
    }
    if (!AmbList.isOpen()) return true;
    return !keepOpen;
}

void TMDIChild::closeEvent(QCloseEvent* e)
{
    if (closeAllowed()) e->accept();
    else e->ignore();
}

// ---------------------------------------------------------------------------------------------------------
// Controls

QLineEdit* TMDIChild::boundEdit(const char* name, const char* column, int maxLength)
{
    auto* e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(maxLength);
    e->setProperty("dataAware", true);
    const QString col = QLatin1String(column);
    bindings_.push_back({e, col});
    connect(e, &QLineEdit::textEdited, this, [this, col](const QString& t) {
        writeField(col, t.trimmed().isEmpty() ? QVariant() : QVariant(t));
    });
    return e;
}

QPlainTextEdit* TMDIChild::boundMemo(const char* name, const char* column)
{
    auto* m = new QPlainTextEdit;
    m->setObjectName(QLatin1String(name));
    m->setProperty("dataAware", true);
    m->setTabChangesFocus(true);
    m->setMinimumHeight(60);
    m->setMaximumHeight(96);
    const QString col = QLatin1String(column);
    bindings_.push_back({m, col});
    connect(m, &QPlainTextEdit::textChanged, this, [this, m, col] {
        const QString t = m->toPlainText();
        writeField(col, t.isEmpty() ? QVariant() : QVariant(t));
    });
    return m;
}

QCheckBox* TMDIChild::boundFlag(const char* name, const char* column, const QString& caption)
{
    auto* c = new QCheckBox(caption);
    if (name) c->setObjectName(QLatin1String(name));
    c->setProperty("dataAware", true);
    const QString col = QLatin1String(column);
    bindings_.push_back({c, col});
    connect(c, &QCheckBox::toggled, this, [this, col](bool on) { writeField(col, on ? 1 : 0); });
    return c;
}

QComboBox* TMDIChild::diagnosisBox(const char* name, const char* column)
{
    auto* b = new QComboBox;
    b->setObjectName(QLatin1String(name));
    b->setProperty("dataAware", true);
    b->setMinimumWidth(110);
    b->setMaximumWidth(140);
    b->addItem(QString());
    try {
        db::Transaction t(dm().SanvoroDB, db::TransactionParams::report());
        db::Query q(dm().SanvoroDB, t);
        q.setSql(QStringLiteral("SELECT MKB_ID, MKB_CODE FROM MKB_CODE WHERE ACTIVE_MKB = ? ORDER BY MKB_CODE"));
        q.setParams({QStringLiteral("Д")});
        q.open();
        for (; !q.eof(); q.next()) b->addItem(q.field(1).toString().trimmed(), q.field(0).toInt());
    } catch (const db::DbError&) {
        // an empty list: the code lists are not there yet
    }
    const QString col = QLatin1String(column);
    bindings_.push_back({b, col});
    connect(b, &QComboBox::currentIndexChanged, this, [this, b, col](int i) {
        writeField(col, i > 0 ? b->itemData(i) : QVariant());
    });
    return b;
}

void TMDIChild::build()
{
    setWindowTitle(QStringLiteral("Преглед"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(8, 6, 8, 6);
    v->setSpacing(2);
    scroll_->setWidget(content);
    outer->addWidget(scroll_);

    const auto row = [](std::initializer_list<QWidget*> ws) {
        auto* h = new QHBoxLayout;
        h->setSpacing(6);
        for (QWidget* w : ws) h->addWidget(w);
        return h;
    };
    const auto label = [](const QString& t) { return new QLabel(t); };

    // The sheet: number, date, time.
    auto* g2 = group("GroupBox2", QStringLiteral("АМБУЛАТОРЕН ЛИСТ"));
    {
        auto* h = new QHBoxLayout(g2);
        DBEdit16 = boundEdit("DBEdit16", "AMBULATLIST_NUM", 12);
        DBEdit16->setMaximumWidth(100);
        DateTimePicker1 = new QDateEdit;
        DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
        DateTimePicker1->setCalendarPopup(true);
        DateTimePicker1->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        DateTimePicker2 = new QTimeEdit;
        DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
        DateTimePicker2->setDisplayFormat(QStringLiteral("HH:mm"));
        h->addWidget(label(QStringLiteral("№")));
        h->addWidget(DBEdit16);
        h->addSpacing(12);
        h->addWidget(label(QStringLiteral("Дата:")));
        h->addWidget(DateTimePicker1);
        h->addSpacing(12);
        h->addWidget(label(QStringLiteral("Час:")));
        h->addWidget(DateTimePicker2);
        h->addStretch();
        connect(DateTimePicker1, &QDateEdit::dateChanged, this,
                [this](const QDate& d) { writeField(QStringLiteral("OBSERV_DATA"), d); });
    }
    v->addWidget(g2);

    // The specialist's received referral.
    auto* panelOpl = captionPanel("PanelOPL", QStringLiteral("     Направление от ОПЛ/СИМП"));
    auto* g3 = group("GroupBox3");
    {
        auto* h = new QHBoxLayout(g3);
        DateTimePicker4 = new QDateEdit;
        DateTimePicker4->setObjectName(QStringLiteral("DateTimePicker4"));
        DateTimePicker4->setCalendarPopup(true);
        DateTimePicker3 = new QDateEdit;
        DateTimePicker3->setObjectName(QStringLiteral("DateTimePicker3"));
        DateTimePicker3->setCalendarPopup(true);
        h->addWidget(label(QStringLiteral("Направление №:")));
        auto* dbEdit5 = boundEdit("DBEdit5", "OPL_NUM", 7);
        connect(dbEdit5, &QLineEdit::textEdited, this, [this] { DBEdit5Change(); });
        h->addWidget(dbEdit5);
        h->addWidget(label(QStringLiteral("от дата:")));
        h->addWidget(DateTimePicker4);
        h->addSpacing(12);
        h->addWidget(label(QStringLiteral("Първично посещение:")));
        h->addWidget(DateTimePicker3);
        h->addStretch();
    }
    v->addWidget(panelOpl);
    v->addWidget(g3);
    specialistOnly_.push_back({g3, panelOpl});

    // The patient.
    v->addWidget(captionPanel("PanelPacient", QStringLiteral("Пациент")));
    auto* g1 = group("GroupBox1");
    {
        auto* grid = new QGridLayout(g1);
        Edit1 = new QLineEdit;
        Edit1->setObjectName(QStringLiteral("Edit1"));
        Edit1->setMaxLength(10);
        Edit1->setMaximumWidth(120);
        Edit1->setToolTip(QStringLiteral("Няма профилактичен преглед"));
        Edit1->setPlaceholderText(QStringLiteral("10 цифри"));
        connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(LookupSender::Edit1); });
        Edit2 = new QLineEdit;
        Edit2->setObjectName(QStringLiteral("Edit2"));
        Edit3 = new QLineEdit;
        Edit3->setObjectName(QStringLiteral("Edit3"));
        Edit3->setReadOnly(true);
        Edit4 = new QLineEdit;
        Edit4->setObjectName(QStringLiteral("Edit4"));
        Edit4->setReadOnly(true);
        BitBtn42 = button("BitBtn42", QStringLiteral("ДК"), QStringLiteral("Предходни прегледи - Детска консултация"));
        BitBtn43 = button("BitBtn43", QStringLiteral("ЖК"), QStringLiteral("Предходни прегледи женска консултация"));
        DBLookupComboBox29 = new QComboBox;
        DBLookupComboBox29->setObjectName(QStringLiteral("DBLookupComboBox29"));
        DBLookupComboBox29->setMinimumWidth(200);
        connect(DBLookupComboBox29, &QComboBox::activated, this, [this] { DBLookupComboBox29CloseUp(); });
        grid->addWidget(label(QStringLiteral("ЕГН:")), 0, 0);
        grid->addWidget(Edit1, 0, 1);
        grid->addWidget(label(QStringLiteral("Име:")), 0, 2);
        grid->addWidget(Edit2, 0, 3);
        grid->addWidget(label(QStringLiteral("Презиме:")), 0, 4);
        grid->addWidget(Edit3, 0, 5);
        grid->addWidget(label(QStringLiteral("Фамилия:")), 0, 6);
        grid->addWidget(Edit4, 0, 7);
        grid->addWidget(label(QStringLiteral("Предходни прегледи:")), 1, 0, 1, 2);
        grid->addWidget(DBLookupComboBox29, 1, 2, 1, 4);
        auto* hb = new QHBoxLayout;
        hb->addStretch();
        hb->addWidget(BitBtn42);
        hb->addWidget(BitBtn43);
        grid->addLayout(hb, 1, 6, 1, 2);
        grid->setColumnStretch(3, 1);
        grid->setColumnStretch(5, 1);
        grid->setColumnStretch(7, 1);
    }
    v->addWidget(g1);

    // Diagnoses.
    v->addWidget(captionPanel("PanelLeadDiag", QStringLiteral("Основна диагноза")));
    auto* g13 = group("GroupBox13");
    {
        auto* h = new QHBoxLayout(g13);
        DBLookupComboBox14 = diagnosisBox("DBLookupComboBox14", "LEAD_MKB");
        DBMemo5 = boundMemo("DBMemo5", "LEADING_DIAG");
        DBMemo5->setMinimumHeight(44);
        DBMemo5->setMaximumHeight(60);
        auto* left = new QVBoxLayout;
        left->addWidget(label(QStringLiteral("МКБ:")));
        left->addWidget(DBLookupComboBox14);
        left->addStretch();
        h->addLayout(left);
        h->addWidget(DBMemo5, 1);
    }
    v->addWidget(g13);

    v->addWidget(captionPanel("PanelPridZabol", QStringLiteral("Придружаващи заболявания")));
    auto* g14 = group("GroupBox14");
    {
        auto* grid = new QGridLayout(g14);
        const char* boxes[] = {"DBLookupComboBox10", "DBLookupComboBox11", "DBLookupComboBox12", "DBLookupComboBox13"};
        const char* texts[] = {"DBEdit2", "DBEdit3", "DBEdit4", "DBEdit7"};
        for (int i = 0; i < 4; ++i) {
            const QByteArray mkb = "ATTEND_MKB_" + QByteArray::number(i + 1);
            const QByteArray ill = "ATTEND_ILL_" + QByteArray::number(i + 1);
            grid->addWidget(label(QStringLiteral("%1.").arg(i + 1)), i, 0);
            grid->addWidget(diagnosisBox(boxes[i], mkb.constData()), i, 1);
            grid->addWidget(boundEdit(texts[i], ill.constData(), 44), i, 2);
        }
        grid->setColumnStretch(2, 1);
    }
    v->addWidget(g14);

    // Anamnesis, status, tests, therapy.
    v->addWidget(captionPanel("PanelAnamnez", QStringLiteral("Анамнеза и състояние")));
    const auto memoBox = [&](const char* boxName, const QString& title, const char* memo, const char* column) {
        auto* g = group(boxName, title);
        auto* l = new QVBoxLayout(g);
        l->addWidget(boundMemo(memo, column));
        return g;
    };
    auto* ar = new QHBoxLayout;
    ar->addWidget(memoBox("GroupBox9", QStringLiteral("Анамнеза"), "DBMemo1", "ANAMNEZA"));
    ar->addWidget(memoBox("GroupBox10", QStringLiteral("Обективно състояние"), "DBMemo2", "REAL_CONDIT"));
    v->addLayout(ar);
    auto* tr = new QHBoxLayout;
    tr->addWidget(memoBox("GroupBox11", QStringLiteral("Изследвания"), "DBMemo3", "OBSERV_DESCR"));
    tr->addWidget(memoBox("GroupBox12", QStringLiteral("Терапия"), "DBMemo4", "TERAPY"));
    v->addLayout(tr);

    // Kind and purpose of the visit, prescriptions.
    v->addWidget(captionPanel("PanelVidPregled", QStringLiteral("Вид и цел на прегледа")));
    auto* vr = new QHBoxLayout;
    {
        auto* g5 = group("GroupBox5", QStringLiteral("Вид"));
        auto* l5 = new QVBoxLayout(g5);
        l5->addWidget(boundFlag(nullptr, "AMBULAT_OBS", QStringLiteral("Амбулаторен")));
        l5->addWidget(boundFlag(nullptr, "DOMASH_OBS", QStringLiteral("Домашен")));
        l5->addStretch();
        auto* g6 = group("GroupBox6", QStringLiteral("Цел"));
        auto* l6 = new QVBoxLayout(g6);
        l6->addWidget(boundFlag(nullptr, "PROFILAKT_OBS", QStringLiteral("Профилактичен")));
        l6->addWidget(boundFlag(nullptr, "DISP_OBS", QStringLiteral("Диспансерен")));
        l6->addWidget(boundFlag(nullptr, "KONSULT_OBS", QStringLiteral("Консултация")));
        l6->addStretch();
        auto* g7 = group("GroupBox7", QStringLiteral("Рецепти"));
        auto* l7 = new QVBoxLayout(g7);
        l7->addWidget(boundFlag(nullptr, "RECEPT_VISIT", QStringLiteral("Посещение за рецепта")));
        l7->addStretch();
        vr->addWidget(g5);
        vr->addWidget(g6);
        vr->addWidget(g7);
    }
    v->addLayout(vr);

    // Referrals.
    v->addWidget(captionPanel("PanelNaprawlenia", QStringLiteral("Направления")));
    auto* nr = new QHBoxLayout;
    {
        auto* g16 = group("GroupBox16", QStringLiteral("Консултации"));
        auto* l16 = new QGridLayout(g16);
        DBCheckBox23 = boundFlag("DBCheckBox23", "CONSULT_SIMP", QStringLiteral("Консулт. със СИМП"));
        connect(DBCheckBox23, &QCheckBox::clicked, this, [this] { DBCheckBox23Click(); });
        l16->addWidget(DBCheckBox23, 0, 0, 1, 2);
        const char* boxes[] = {"DBLookupComboBox15", "DBLookupComboBox16", "DBLookupComboBox19", "DBLookupComboBox21"};
        const char* buttons[] = {"BitBtn12", "BitBtn13", "BitBtn64", "BitBtn65"};
        for (int i = 0; i < 4; ++i) {
            auto* specialityBox = new QComboBox;
            specialityBox->setObjectName(QLatin1String(boxes[i]));
            specialityBox->setEnabled(false);
            auto* b = button(buttons[i], QStringLiteral("Направление %1").arg(i + 1));
            b->setEnabled(false);
            l16->addWidget(specialityBox, i + 1, 0);
            l16->addWidget(b, i + 1, 1);
        }
        auto* g18 = group("GroupBox18", QStringLiteral("Изследвания"));
        auto* l18 = new QGridLayout(g18);
        DBCheckBox24 = boundFlag("DBCheckBox24", "OBSERV_YN", QStringLiteral("направления за  МДД "));
        connect(DBCheckBox24, &QCheckBox::clicked, this, [this] { DBCheckBox24Click(); });
        l18->addWidget(DBCheckBox24, 0, 0, 1, 2);
        const char* mdd[] = {"BitBtn15", "BitBtn16", "BitBtn19", "BitBtn20", "BitBtn25", "BitBtn26"};
        for (int i = 0; i < 6; ++i) {
            auto* b = button(mdd[i], QStringLiteral("МДД %1").arg(i + 1));
            b->setEnabled(false);
            l18->addWidget(b, 1 + i / 2, i % 2);
        }
        auto* g17 = group("GroupBox17", QStringLiteral("ВСД"));
        auto* l17 = new QVBoxLayout(g17);
        l17->addWidget(boundFlag(nullptr, "VSD_NAP", QStringLiteral("Направление за ВСД")));
        l17->addStretch();
        nr->addWidget(g16, 2);
        nr->addWidget(g18, 2);
        nr->addWidget(g17, 1);
    }
    v->addLayout(nr);

    // The specialist's procedures.
    auto* panelSimp = captionPanel("PanelSIMPDei", QStringLiteral("      Извършени процедури за СИМП"));
    auto* g15 = group("GroupBox15");
    {
        auto* grid = new QGridLayout(g15);
        for (int i = 0; i < 4; ++i) {
            const QByteArray col = "PROCED_SIMP_" + QByteArray::number(i + 1);
            grid->addWidget(boundEdit("", col.constData(), 47), i / 2, i % 2);
        }
    }
    v->addWidget(panelSimp);
    v->addWidget(g15);
    specialistOnly_.push_back({g15, panelSimp});

    // Commissions, sick leave.
    v->addWidget(captionPanel("PanelTELK", QStringLiteral("ЛКК, ТЕЛК, болничен лист")));
    auto* g8 = group("GroupBox8");
    {
        auto* grid = new QGridLayout(g8);
        CheckBox6 = new QCheckBox(QStringLiteral("Талон за ЛКК N:"));
        CheckBox6->setObjectName(QStringLiteral("CheckBox6"));
        connect(CheckBox6, &QCheckBox::clicked, this, [this] { CheckBox6Click(); });
        DBEdit25 = boundEdit("DBEdit25", "LKK_NUM", 10);
        DBEdit25->setMaximumWidth(100);
        grid->addWidget(CheckBox6, 0, 0);
        grid->addWidget(DBEdit25, 0, 1);
        auto* members = new QHBoxLayout;
        for (int i = 1; i <= 5; ++i) {
            auto* m = new QComboBox;
            m->setObjectName(QStringLiteral("DBLookupComboBox%1").arg(i));
            m->setMinimumWidth(70);
            members->addWidget(m);
        }
        grid->addWidget(label(QStringLiteral("Членове:")), 0, 2);
        grid->addLayout(members, 0, 3);
        DateTimePicker5 = new QDateEdit;
        DateTimePicker5->setObjectName(QStringLiteral("DateTimePicker5"));
        DateTimePicker5->setCalendarPopup(true);
        DateTimePicker6 = new QDateEdit;
        DateTimePicker6->setObjectName(QStringLiteral("DateTimePicker6"));
        DateTimePicker6->setCalendarPopup(true);
        auto* sick = new QHBoxLayout;
        sick->addWidget(boundFlag(nullptr, "ILL_LIST", QStringLiteral("Болничен лист")));
        sick->addWidget(label(QStringLiteral("от:")));
        sick->addWidget(DateTimePicker5);
        sick->addWidget(label(QStringLiteral("до:")));
        sick->addWidget(DateTimePicker6);
        sick->addStretch();
        grid->addLayout(sick, 1, 0, 1, 4);
        grid->setColumnStretch(3, 1);
    }
    v->addWidget(g8);

    // The buttons stay below the scrolling sheet.
    BtnPanel = new QFrame;
    BtnPanel->setObjectName(QStringLiteral("BtnPanel"));
    BtnPanel->setFrameShape(QFrame::StyledPanel);
    {
        auto* h = new QHBoxLayout(BtnPanel);
        h->setContentsMargins(8, 6, 8, 6);
        BitBtn1 = button("BitBtn1", QStringLiteral("Запис"));
        BitBtn4 = button("BitBtn4", QStringLiteral("Печат"), QStringLiteral("Печат на амбулаторния лист"));
        BitBtn2 = button("BitBtn2", QStringLiteral("Отказ"));
        BitBtn5 = button("BitBtn5", QStringLiteral("Изход"));
        BitBtn30 = button("BitBtn30", QStringLiteral("Премахване!"));
        BitBtn1->setDefault(false);
        BitBtn1->setStyleSheet(QStringLiteral("font-weight: bold;"));
        h->addWidget(BitBtn1);
        h->addWidget(BitBtn4);
        h->addStretch();
        h->addWidget(BitBtn2);
        h->addWidget(BitBtn5);
        h->addSpacing(20);
        h->addWidget(BitBtn30);
        connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
        connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
        connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
        connect(BitBtn30, &QPushButton::clicked, this, [this] { BitBtn30Click(); });
        connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    }
    // Kept inside the scrolling content so that "scroll to the buttons" means what it says.
    v->addWidget(BtnPanel);
    v->addStretch();
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property("dataAware").toBool()) w->setEnabled(false);
    resize(980, 760);
}

}  // namespace quorvel
