// The examination window's received referral: the blank kind and the kinds of disease it allows, the primary
// or secondary visit, the waiting list and the clinical-pathway help page.
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSet>
#include <QStandardItemModel>

#include "examination/ExamControls.h"
#include "examination/ExamWindow.h"
#include "examination/OrderPathForm.h"
#include "examination/ReceivedReferral.h"
#include "examination/WebSprav.h"
#include "platform/core/Folders.h"
#include "platform/db/DbError.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"

namespace quorvel {

namespace {
// Builds the received-referral row of the examination window and runs what the user's choices
// there set off. The blank kind picks a group, which filters the VisitType table, and the rows
// read from it refill the disease box while loading_ is raised. The visit-kind boxes refuse a
// choice until patient and lead diagnosis are present, and a secondary visit then looks up the
// earlier one and copies its referral data into the record. An entry taken from the waiting list
// writes the same record and ends by refilling the disease box, so the blank kind has to be stored
// before that step.
const QString kAttention = QStringLiteral("Внимание");
// Compared with the trimmed text of DBComboBox2, so the wording of that box's choice has to match
// this exactly or no earlier visit is searched for.
const QString kSecondary = QStringLiteral("вторичен");
}  // namespace

// Both boxes must exist before the calls at the end: filterVisitTypes fills DBLookupComboBox36 and
// VisitTypeAfterOpen reads DBComboBox1. The first pass uses an empty blank kind, and the second
// narrows the list if the box already shows one.
void TMDIChild::addBlankKindControls(QGridLayout* grid, int row)
{
    DBComboBox1 = boundChoice("DBComboBox1", "DOC_TYPE", {QStringLiteral("3"), QStringLiteral("3A"), QStringLiteral("6")});
    DBComboBox1->setFixedWidth(60);
    connect(DBComboBox1, &QComboBox::currentTextChanged, this, [this] {
        if (!loading_) DBComboBox1Change();
    });
    DBLookupComboBox36 = new TDBLookupComboBox;
    DBLookupComboBox36->setObjectName(QStringLiteral("DBLookupComboBox36"));
    DBLookupComboBox36->setProperty("dataAware", true);
    // filterVisitTypes casts the box's model back to QStandardItemModel and uses the result
    // unchecked, so the model has to be of this type and in place before the first fill. The box
    // is its parent and deletes it.
    DBLookupComboBox36->setModel(new QStandardItemModel(DBLookupComboBox36));
    DBLookupComboBox36->setMinimumContentsLength(18);
    DBLookupComboBox36->setPopupMinimumWidth(300);
    bindings_.push_back({DBLookupComboBox36, QStringLiteral("VISIT_TYPE")});
    connect(DBLookupComboBox36, &QComboBox::currentIndexChanged, this,
            [this] { writeField(QStringLiteral("VISIT_TYPE"), DBLookupComboBox36->keyValue()); });
    VisitLabel = link("VisitLabel", QStringLiteral("Очакващи за преглед >>"));
    connect(VisitLabel, &TClickLabel::clicked, this, [this] { VisitLabelClick(); });

    auto* kindLabel = new QLabel(QStringLiteral("Бланка:"));
    auto* diseaseLabel = new QLabel(QStringLiteral("Вид на заболяването:"));
    grid->addWidget(kindLabel, row, 0, Qt::AlignRight);
    grid->addWidget(DBComboBox1, row, 1);
    grid->addWidget(diseaseLabel, row, 2);
    grid->addWidget(DBLookupComboBox36, row, 3, 1, 3);
    grid->addWidget(VisitLabel, row, 6, 1, 2);
    filterVisitTypes(QString());
    VisitTypeAfterOpen();
}

void TMDIChild::VisitTypeAfterOpen()
{
    if (DBComboBox1 && !DBComboBox1->currentText().trimmed().isEmpty()) ActivateType();
}

// Takes the blank kind from the record, unlike DBComboBox1Change, which takes it from the box. It
// therefore suits calls made after DOC_TYPE was written by code.
void TMDIChild::ActivateType()
{
    const QVariant kind = fieldValue(QStringLiteral("DOC_TYPE"));
    filterVisitTypes(kind.isNull() ? QString() : kind.toString());
}

void TMDIChild::DBComboBox1Change()
{
    // An emptied box leaves the disease list as it is: after "3" is cleared, the kinds for "3"
    // stay on offer.
    if (!DBComboBox1 || DBComboBox1->currentText().trimmed().isEmpty()) return;
    filterVisitTypes(DBComboBox1->currentText());
}

// Reopens VisitType for the group of the blank kind and rebuilds the disease box from its rows,
// then selects the record's VISIT_TYPE again. A read error is told, but the rebuild still runs, so
// the box keeps at least its empty row.
void TMDIChild::filterVisitTypes(const QString& blankKind)
{
    // A blank kind the list does not know keeps the kinds shown before.
    if (const int group = receivedreferral::visitTypeGroup(blankKind)) visitTypeGroup_ = group;
    VisitType.close();
    if (visitTypeGroup_) VisitType.setFilter(QStringLiteral("ACTIVE_CODE = ?"), {visitTypeGroup_});
    else VisitType.setFilter(QString());
    try {
        VisitType.open();
        // The transaction serves this one read and ends here, although the rows are used further
        // down; VisitType has to hold them beyond the commit.
        if (VisitTypeTran.isActive()) VisitTypeTran.commit();
    } catch (const db::DbError& e) {
        if (VisitTypeTran.isActive()) VisitTypeTran.rollback();
        ui::showMessage(kAttention, QStringLiteral("Видовете заболяване не могат да бъдат прочетени:\n") + e.message());
    }
    auto* model = qobject_cast<QStandardItemModel*>(DBLookupComboBox36->model());
    // The earlier value is put back at the end instead of plain false, so a refill that happens
    // during a record load does not end the loading state too early.
    const bool was = loading_;
    loading_ = true;
    model->clear();
    // The empty first row lets the user choose no kind of disease.
    model->appendRow(new QStandardItem);
    // Without a blank kind every group is listed, and the blanks "3" and "3A" share their kinds: each kind once.
    QSet<QString> listed;
    for (int i = 0; i < VisitType.rowCount(); ++i) {
        const QString code = VisitType.value(i, QStringLiteral("VISIT_CODE")).toString().trimmed();
        const QString name = VisitType.value(i, QStringLiteral("VISIT_NAME")).toString().trimmed();
        // The tab keeps code and name apart in the key: code "1" with name "2A" and code "12" with
        // name "A" would both give "12A" without it, and the second would be dropped.
        if (listed.contains(code + u'\t' + name)) continue;
        listed.insert(code + u'\t' + name);
        auto* item = new QStandardItem(name);
        item->setData(code, Qt::UserRole);
        item->setToolTip(item->text());
        model->appendRow(item);
    }
    // Clearing the model lost the selection, so it is restored from the record, still under
    // loading_.
    DBLookupComboBox36->setKeyValue(fieldValue(QStringLiteral("VISIT_TYPE")));
    loading_ = was;
    DBLookupComboBox36->setEnabled(DataSource1->enabled());
}

// ---------------------------------------------------------------------------------------------------------
// Primary or secondary visit

namespace {

// Both sub-kind boxes refuse a choice before the patient and the lead diagnosis are there.
QString missingForVisitKind(const QVariant& patient, const QVariant& leadMkb)
{
    // The patient is checked first, so with both values absent only this message is shown. An
    // empty result means the choice may stand.
    if (patient.isNull() || !patient.isValid()) return QStringLiteral("Данните за пациента не са попълнени!!");
    if (leadMkb.isNull() || !leadMkb.isValid()) return QStringLiteral("Данните за вида на заболяването не са попълнени!");
    return {};
}

}  // namespace

// An empty choice clears AMB_OBS_SUB, and a refused one is told and cleared. Only the secondary
// kind goes on to search for the earlier visit; a failed or fruitless search leaves the chosen
// kind and the referral fields untouched.
void TMDIChild::DBComboBox2Change()
{
    const QString column = QStringLiteral("AMB_OBS_SUB");
    const QString kind = DBComboBox2->currentText().trimmed();
    if (kind.isEmpty()) {
        setFieldValue(column, QVariant());
        return;
    }
    const QString missing = missingForVisitKind(fieldValue(QStringLiteral("PATIENT_ID")), fieldValue(QStringLiteral("LEAD_MKB")));
    if (!missing.isEmpty()) {
        ui::showMessage(kAttention, missing);
        putField(column, QVariant());
        return;
    }
    if (kind != kSecondary) return;

    receivedreferral::VisitQuery q;
    q.patientId = fieldValue(QStringLiteral("PATIENT_ID"));
    q.date = fieldValue(QStringLiteral("OBSERV_DATA")).toDate();
    q.time = DateTimePicker2->time();
    q.doctorId = CommonVar.DoctorId;
    q.periodId = CommonVar.ActivePeriodId;
    q.leadMkb = fieldValue(QStringLiteral("LEAD_MKB"));
    receivedreferral::PrimaryVisit v;
    try {
        v = receivedreferral::findPrimaryVisit(dm().SanvoroDB, q);
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, QStringLiteral("Предходният преглед не може да бъде прочетен:\n") + e.message());
        return;
    }
    if (v.source == receivedreferral::PrimaryVisit::Source::None) {
        ui::showMessage(kAttention,
                        QStringLiteral("Липсват данни за предходен преглед! Вероятно това не е вторичен преглед!"));
        return;
    }
    if (!v.takesOver()) return;
    // What follows is the program's own writing: the referral number's form is not to open from it.
    UserInputReady = false;
    // These writes replace what the fields held, and DBEdit5Change ignores a new OPL_NUM while
    // UserInputReady is false. Otherwise a number of six or more characters would open the
    // TOPLName form.
    putField(QStringLiteral("OPL_DOC_ID"), v.referringDoctor);
    putField(QStringLiteral("OPL_NUM"), v.referralNumber);
    putField(QStringLiteral("AMBLIST_FIRSTVISIT_NUM"), v.firstVisitNumber);
    putField(QStringLiteral("DATE_FIRST_VIS"), v.firstVisitDate);
    const QDate first = v.firstVisitDate.toDate();
    // The field above takes an empty date too, but the picker is moved only for a valid one.
    if (!v.firstVisitDate.isNull() && first.isValid()) DateTimePicker3->setDate(first);
    // The age is checked only when the source is Primary. The message is a notice: the values
    // already taken over stay in the record.
    if (v.source == receivedreferral::PrimaryVisit::Source::Primary &&
        receivedreferral::primaryVisitTooOld(q.date, first, CommonVar.IsSpecialist, record()))
        ui::showMessage(QStringLiteral("Внимание!"), QStringLiteral("Първичния преглед е на повече от 30 дена!"));
}

// Applies the same patient and diagnosis condition as DBComboBox2Change to DOM_OBS_SUB, but no
// choice here starts a search for an earlier visit.
void TMDIChild::DBComboBox3Change()
{
    const QString column = QStringLiteral("DOM_OBS_SUB");
    if (DBComboBox3->currentText().trimmed().isEmpty()) {
        setFieldValue(column, QVariant());
        return;
    }
    const QString missing = missingForVisitKind(fieldValue(QStringLiteral("PATIENT_ID")), fieldValue(QStringLiteral("LEAD_MKB")));
    if (!missing.isEmpty()) {
        ui::showMessage(kAttention, missing);
        putField(column, QVariant());
    }
}

// ---------------------------------------------------------------------------------------------------------
// The waiting list and the page window

void TMDIChild::VisitLabelClick()
{
    // Only direct children are searched, so each examination window can have its own waiting list,
    // and a further click does nothing while that list exists.
    if (findChild<TOrderPathForm*>(QStringLiteral("PathOrder"), Qt::FindDirectChildrenOnly)) return;
    auto* form = new TOrderPathForm(dm().SanvoroDB, this);
    form->onTake = [this](const QVariantMap& entry) { takeWaitingEntry(entry); };
    form->show();
}

// Copies a waiting entry into the record. The patient look-up is started first and the referral
// columns are written after it.
void TMDIChild::takeWaitingEntry(const QVariantMap& entry)
{
    const QString egn = entry.value(QStringLiteral("EGN")).toString().trimmed();
    if (!egn.isEmpty()) Edit1->setText(egn);  // runs the patient look-up
    for (const QString& column : receivedreferral::waitingReferralColumns()) {
        const QVariant v = entry.value(column);
        // A column absent from the entry is written as null, so a value from a previously entered
        // referral does not remain.
        setFieldValue(column, v.isValid() ? v : QVariant());
    }
    const QVariant date = entry.value(QStringLiteral("NAPOPLDATA"));
    if (!date.isNull() && date.toDate().isValid()) DateTimePicker4->setDate(date.toDate());
    // The kinds of disease follow the blank kind just taken, so the entry's kind shows.
    ActivateType();
}

void TMDIChild::BitBtn69Click()
{
    auto* page = FormRegistry::instance().get<TWebSprav>(QStringLiteral("WebSprav"));
    const QString file = QDir(Folders::dataDir()).filePath(QStringLiteral("ClinicPath.htm"));
    // If the page cannot be loaded, the window is neither moved nor shown.
    if (!page || !page->navigate(file)) return;
    // At 80 pixels from the top, its right edge 10 pixels inside the main window's right edge.
    QWidget* main = FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm"));
    // Without a main window the screen's available area serves as the frame. For a frame at left
    // 100 with width 1200 and a page 800 wide, x becomes 100 + 1200 - 800 - 10 = 490; y stays 80
    // wherever the frame's top is.
    const QRect frame = main ? main->frameGeometry() : (screen() ? screen()->availableGeometry() : QRect());
    page->move(frame.left() + frame.width() - page->width() - 10, 80);
    page->show();
    page->raise();
}

}  // namespace quorvel
