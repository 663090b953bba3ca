// The examination window's prescription area: the nine slot buttons with "рецепта", the clearing labels of the
// slots and the drug protocols, the kind of prescription and the green prescription's blank fields.
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "examination/AmbSheet.h"
#include "examination/ExamControls.h"
#include "examination/ExamWindow.h"
#include "examination/PrescriptionHooks.h"
#include "platform/db/DbError.h"
#include "platform/ui/LengthLimit.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/ContextHelp.h"
#include "shell/DataModule1.h"

namespace quorvel {

namespace {

constexpr int kSlotHelp = 76;
constexpr int kClearSlotHelp = 78;
constexpr int kClearProtocolHelp = 82;
constexpr int kProtocolHelp = 81;
constexpr int kProtocolPrintHelp = 132;
constexpr int kGreenHelp = 221;
constexpr int kGreenPrintHelp = 223;
// The clearing labels are red: they take a document off the sheet.
const char* const kClearStyle = "color: #c81e1e; text-decoration: underline;";

const char* const kSlotButtons[] = {"BitBtn8",  "BitBtn9",  "BitBtn33", "BitBtn35", "BitBtn36",
                                    "BitBtn37", "BitBtn55", "BitBtn56", "BitBtn57"};
const char* const kSlotLabels[] = {"Label72", "Label73", "Label74", "Label75", "Label76",
                                   "Label77", "Label94", "Label95", "Label96"};

// Slots 1, 7, 8 and 9 answer to the first guard, slots 2 to 6 to their own.
bool slotReady(int slot)
{
    switch (slot) {
    case 2: return CommonVar.RpReady2;
    case 3: return CommonVar.RpReady3;
    case 4: return CommonVar.RpReady4;
    case 5: return CommonVar.RpReady5;
    case 6: return CommonVar.RpReady6;
    default: return CommonVar.RpReady1;
    }
}

}  // namespace

QWidget* TMDIChild::prescriptionCell(int slot, QLineEdit* number)
{
    auto* cell = new QWidget;
    auto* h = new QHBoxLayout(cell);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(3);
    auto* button = new QPushButton(QStringLiteral("Рецепта %1").arg(slot));
    button->setObjectName(QLatin1String(kSlotButtons[slot - 1]));
    button->setEnabled(false);  // until "рецепта" is ticked
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, slot] { openPrescriptionSlot(slot); });
    QPushButton** members[] = {&BitBtn8, &BitBtn9, &BitBtn33, &BitBtn35, &BitBtn36,
                               &BitBtn37, &BitBtn55, &BitBtn56, &BitBtn57};
    *members[slot - 1] = button;
    h->addWidget(button);
    h->addWidget(number);
    return cell;
}

void TMDIChild::addPrescriptionFields(QGridLayout* grid, int row)
{
    auto* h = new QHBoxLayout;
    h->setSpacing(3);
    const auto caption = [](const QString& t) {
        auto* l = new QLabel(t);
        l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        return l;
    };
    QLineEdit* kind = boundEdit("DBEdit22", "RECEPTTYPE", 1);
    kind->setFixedWidth(26);
    kind->setToolTip(QStringLiteral("Вид на рецептата"));
    h->addWidget(caption(QStringLiteral("Вид:")));
    h->addWidget(kind);
    h->addSpacing(10);
    h->addWidget(caption(QStringLiteral("Зелена рецепта - серия:")));
    QLineEdit* series = boundEdit("DBEdit24", "GREENREP_SER", 1);
    series->setFixedWidth(26);
    h->addWidget(series);
    h->addWidget(caption(QStringLiteral("Номер")));
    // The green number is bound by hand: what is typed stays in the field as it is, but only an accepted
    // number reaches the record.
    auto* green = new QLineEdit;
    green->setObjectName(QStringLiteral("DBEdit26"));
    ui::limitLength(green, 11);
    green->setFixedWidth(90);
    green->setProperty("dataAware", true);
    bindings_.push_back({green, QStringLiteral("GREENREP_NUM")});
    connect(green, &QLineEdit::textChanged, this, [this] { DBEdit26Change(); });
    connect(green, &QLineEdit::textEdited, this, [this](const QString& t) {
        bool ok = false;
        const int n = t.trimmed().toInt(&ok);
        writeField(QStringLiteral("GREENREP_NUM"), ok && n >= 0 && n <= 1999999999 ? QVariant(n) : QVariant());
    });
    h->addWidget(green);
    h->addSpacing(10);
    auto* greenButton = new QPushButton(QStringLiteral("Зелена рецепта - бланка"));
    greenButton->setObjectName(QStringLiteral("GreenRpBtn"));
    greenButton->setAutoDefault(false);
    connect(greenButton, &QPushButton::clicked, this, [this] { GreenRpBtnClick(); });
    h->addWidget(greenButton);
    h->addStretch();
    grid->addLayout(h, row, 0, 1, 7);

    connect(DBCheckBox16, &QCheckBox::toggled, this, [this] { DBCheckBox16Click(); });

    // The labels clear on a double click, as their hint says; a single click only answers the help cursor.
    // The group box is not yet part of the window: its labels are found in the box.
    QWidget* box = grid->parentWidget();
    const QString hint = QStringLiteral("За да премахнете документа кликнете два пъти върху надписа 'изтриване'");
    for (int slot = 1; slot <= 9; ++slot) {
        auto* l = box->findChild<TClickLabel*>(QLatin1String(kSlotLabels[slot - 1]));
        if (!l) continue;
        l->setToolTip(hint);
        l->setStyleSheet(QLatin1String(kClearStyle));
        connect(l, &TClickLabel::clicked, this, [] { helpClick(kClearSlotHelp); });
        connect(l, &TClickLabel::doubleClicked, this, [this, slot] {
            if (helpClick(kClearSlotHelp)) return;
            clearPrescriptionSlot(slot);
        });
    }
    const char* protocols[] = {"Label78", "Label60"};
    for (int p = 1; p <= 2; ++p) {
        auto* l = box->findChild<TClickLabel*>(QLatin1String(protocols[p - 1]));
        if (!l) continue;
        l->setToolTip(hint);
        l->setStyleSheet(QLatin1String(kClearStyle));
        connect(l, &TClickLabel::clicked, this, [] { helpClick(kClearProtocolHelp); });
        connect(l, &TClickLabel::doubleClicked, this, [this, p] {
            if (helpClick(kClearProtocolHelp)) return;
            clearProtocol(p);
        });
    }
}

void TMDIChild::openPrescriptionSlot(int slot)
{
    if (slot < 1 || slot > 9) return;
    if (helpClick(kSlotHelp)) return;
    if (!slotReady(slot)) return;
    const QString attention = QStringLiteral("Внимание");
    if (fieldValue(QStringLiteral("PATIENT_ID")).isNull()) {
        ui::showMessage(attention, QStringLiteral("Първо въведете данните за пациента!"));
        return;
    }
    bool diagnosis = false;
    for (const char* c : {"LEAD_MKB", "ATTEND_MKB_1", "ATTEND_MKB_2", "ATTEND_MKB_3", "ATTEND_MKB_4"})
        diagnosis = diagnosis || !fieldValue(QLatin1String(c)).isNull();
    if (!diagnosis) {
        ui::showMessage(attention, QStringLiteral("Няма въведен МКБ код на нито едно заболяване!"));
        return;
    }
    // One editor a window, on whatever slot it was opened.
    if (findChild<QWidget*>(QStringLiteral("Recept"), Qt::FindDirectChildrenOnly)) return;
    if (auto& open = prescriptionhooks::openEditor()) open(*this, slot);
}

void TMDIChild::DBCheckBox16Click()
{
    if (!loading_ && helpClick(kSlotHelp)) return;
    const bool on = DBCheckBox16->isChecked();
    for (QPushButton* b : {BitBtn8, BitBtn9, BitBtn33, BitBtn35, BitBtn36, BitBtn37, BitBtn55, BitBtn56, BitBtn57})
        if (b) b->setEnabled(on);
}

void TMDIChild::clearPrescriptionSlot(int slot)
{
    if (slot < 1 || slot > 9) return;
    const AmbSheet::PrescriptionSlot& s = AmbSheet::kPrescriptionSlots[slot - 1];
    // A prescription stored from this window that no stored sheet names yet stays issued once the slot lets it
    // go: the next save, the close or the removal names it.
    QVariantMap held{{QLatin1String(s.link), fieldValue(QLatin1String(s.link))},
                     {QLatin1String(s.number), fieldValue(QLatin1String(s.number))}};
    issued::add(letGo_, issued::notNamedBy(issued::namedBy(held), storedSheet()));
    putField(QLatin1String(s.link), QVariant());
    // Slots 7 to 9 keep their number: a prescription saved into the slot later takes it.
    if (s.series) {
        putField(QLatin1String(s.series), QVariant());
        putField(QLatin1String(s.number), QVariant());
    }
}

QVariantMap TMDIChild::storedSheet() const
{
    if (storedShown_) return *storedShown_;
    QVariantMap row;
    const int r = AmbList.editRow();
    if (AmbList.state() == db::Table::State::Insert || AmbList.state() == db::Table::State::Closed || r < 0) return row;
    for (const QString& f : AmbList.fields()) row.insert(f, AmbList.value(r, f));
    return row;
}

void TMDIChild::tellLeftIssued(const issued::List& prescriptions, issued::Reason reason)
{
    tellLeftIssued(issued::Left{prescriptions, std::nullopt, {}, {}}, reason);
}

void TMDIChild::tellLeftIssued(const issued::Left& left, issued::Reason reason)
{
    if (const QString text = issued::leftMessage(left, reason); !text.isEmpty())
        ui::showMessage(QStringLiteral("Внимание"), text);
}

void TMDIChild::tellIssuedPrescriptions()
{
    // A prescription stored from this window keeps its number whatever becomes of the sheet: the doctor learns
    // which one stays issued with no sheet naming it.
    const QVariantMap stored = storedSheet();
    issued::List left = issued::notNamedBy(issued::namedBy(record()), stored);
    issued::add(left, issued::notNamedBy(letGo_, stored));
    letGo_.clear();
    tellLeftIssued(left, issued::Reason::NotSaved);
}

void TMDIChild::tellSavedWithout(const std::optional<QVariantMap>& asRead, const QVariantMap& saved)
{
    issued::List left = asRead ? issued::droppedFrom(*asRead, saved) : issued::List{};
    issued::add(left, issued::notNamedBy(letGo_, saved));
    letGo_.clear();
    tellLeftIssued(left, issued::Reason::SavedWithout);
}

void TMDIChild::tellStoredElsewhere(const std::optional<QVariantMap>& asRead, const std::optional<QVariantMap>& storedRow)
{
    if (!asRead) return;
    QVariantMap stored;
    if (storedRow) {
        stored = *storedRow;
    } else {
        try {
            stored = db::firstRow(dm().SanvoroDB, QStringLiteral("SELECT * FROM AMBULATLIST WHERE AMBULLIST_ID = ?"),
                                  {sheetId()});
        } catch (const db::DbError&) {
            return;  // the next save finds the change again and tells it then
        }
        if (stored.isEmpty()) return;
    }
    tellLeftIssued(issued::droppedFrom(*asRead, stored), issued::Reason::ChangedElsewhere);
}

issued::Left TMDIChild::leftByRemoval()
{
    // The row as the removal's own transaction finds it, so that what another workstation stored is named too.
    QVariantMap stored;
    try {
        stored = db::firstRow(AmbListTran, QStringLiteral("SELECT * FROM AMBULATLIST WHERE AMBULLIST_ID = ?"), {sheetId()});
    } catch (const db::DbError&) {
        // Unreadable now: the row as this window knows it serves.
    }
    issued::Left left;
    left.sheet = stored.isEmpty() ? storedSheet() : stored;
    left.typed = record();
    left.prescriptions = issued::namedBy(left.sheet);
    issued::add(left.prescriptions, issued::namedBy(left.typed));
    issued::add(left.prescriptions, letGo_);
    left.sickLeave = issued::sickLeaveDropped(left.sheet, {});
    if (!left.sickLeave) left.sickLeave = issued::sickLeaveDropped(left.typed, {});
    if (left.sickLeave) {
        try {
            const QVariant journal = db::scalar(
                AmbListTran, QStringLiteral("SELECT B_LIST_N FROM BOLNICH_LIST WHERE BOLNICHEN_ID = ?"), {left.sickLeave->key});
            if (!journal.isNull()) left.sickLeave->journal = journal;
        } catch (const db::DbError&) {
            // Named by the sheet's number alone.
        }
    }
    return left;
}

bool TMDIChild::keepLeftIssued(const issued::Left& left)
{
    // In the removal's own transaction: the sheet goes only together with what its documents keep of it.
    try {
        issued::keep(AmbListTran, left);
        return true;
    } catch (const db::DbError& e) {
        try {
            if (AmbListTran.isActive()) AmbListTran.rollback();
        } catch (const db::DbError&) {
        }
        ui::showMessage(QStringLiteral("Внимание"),
                        QStringLiteral("Изтриването на амбулаторния лист е невъзможно!\n") + e.message());
        return false;
    }
}

void TMDIChild::clearProtocol(int protocol)
{
    putField(protocol == 2 ? QStringLiteral("MED_PROTOK2") : QStringLiteral("MED_PROTOK"), QVariant());
}

QPushButton* TMDIChild::protocolButton(int protocol)
{
    auto* b = new QPushButton(QStringLiteral("Лек. Протокол"));
    b->setObjectName(protocol == 2 ? QStringLiteral("BitBtn17") : QStringLiteral("BitBtn48"));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, protocol] { openProtocol(protocol); });
    return b;
}

QPushButton* TMDIChild::protocolPrintButton(int protocol)
{
    auto* b = new QPushButton(protocol == 2 ? QStringLiteral("Лек. Проток.2") : QStringLiteral("Лек. Проток.1"));
    b->setObjectName(protocol == 2 ? QStringLiteral("BitBtn18") : QStringLiteral("BitBtn49"));
    b->setToolTip(protocol == 2 ? QStringLiteral("Печат на втори лекарствен протокол")
                                : QStringLiteral("Печат на първи лекарствен протокол"));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, protocol] { printProtocol(protocol); });
    return b;
}

void TMDIChild::openProtocol(int protocol)
{
    if (protocol != 1 && protocol != 2) return;
    if (helpClick(kProtocolHelp)) return;
    // A refused opening leaves the record as it was: nothing is put into edit before the checks pass.
    if (!(protocol == 2 ? CommonVar.ProtReady2 : CommonVar.ProtReady1)) return;
    const QString attention = QStringLiteral("Внимание");
    if (fieldValue(QStringLiteral("PATIENT_ID")).isNull()) {
        ui::showMessage(attention, QStringLiteral("Първо въведете данните за пациента!"));
        return;
    }
    bool diagnosis = false;
    for (const char* c : {"LEAD_MKB", "ATTEND_MKB_1", "ATTEND_MKB_2", "ATTEND_MKB_3", "ATTEND_MKB_4"})
        diagnosis = diagnosis || !fieldValue(QLatin1String(c)).isNull();
    if (!diagnosis) {
        ui::showMessage(attention, QStringLiteral("Няма въведен МКБ код на нито едно заболяване!"));
        return;
    }
    // One protocol editor a window, whichever protocol it serves.
    if (findChild<QWidget*>(QStringLiteral("MedProt"), Qt::FindDirectChildrenOnly)) return;
    if (auto& open = prescriptionhooks::openProtocol()) open(*this, protocol);
}

void TMDIChild::printProtocol(int protocol)
{
    if (protocol != 1 && protocol != 2) return;
    if (helpClick(kProtocolPrintHelp)) return;
    if (fieldValue(protocol == 2 ? QStringLiteral("MED_PROTOK2") : QStringLiteral("MED_PROTOK")).isNull() ||
        fieldValue(QStringLiteral("PATIENT_ID")).isNull())
        return;
    if (auto& print = prescriptionhooks::printProtocol()) print(*this, protocol);
}

void TMDIChild::GreenRpBtnClick()
{
    if (helpClick(kGreenHelp)) return;
    const QString attention = QStringLiteral("Внимание");
    if (fieldValue(QStringLiteral("PATIENT_ID")).isNull()) {
        ui::showMessage(attention, QStringLiteral("Първо въведете данните за пациента!"));
        return;
    }
    bool diagnosis = false;
    for (const char* c : {"LEAD_MKB", "ATTEND_MKB_1", "ATTEND_MKB_2", "ATTEND_MKB_3", "ATTEND_MKB_4"})
        diagnosis = diagnosis || !fieldValue(QLatin1String(c)).isNull();
    if (!diagnosis) {
        ui::showMessage(attention, QStringLiteral("Няма въведен МКБ код на нито едно заболяване!"));
        return;
    }
    if (findChild<QWidget*>(QStringLiteral("GreenRecept"), Qt::FindDirectChildrenOnly)) return;
    if (auto& open = prescriptionhooks::openGreen()) open(*this);
}

std::vector<QPushButton*> TMDIChild::prescriptionPagesButtons()
{
    auto* green = new QPushButton(QStringLiteral("Зелена Rp П-т"));
    green->setObjectName(QStringLiteral("GreenPrnBtn"));
    green->setToolTip(QStringLiteral("Печат на зелена рецепта"));
    auto* book = new QPushButton(QStringLiteral("Рецептурна кн."));
    book->setObjectName(QStringLiteral("BitBtn71"));
    book->setToolTip(QStringLiteral("Страница от рецептурната книжка"));
    for (QPushButton* b : {green, book}) b->setAutoDefault(false);
    connect(green, &QPushButton::clicked, this, [this] { GreenPrnBtnClick(); });
    connect(book, &QPushButton::clicked, this, [this] { BitBtn71Click(); });
    return {green, book};
}

void TMDIChild::GreenPrnBtnClick()
{
    if (helpClick(kGreenPrintHelp)) return;
    if (auto& print = prescriptionhooks::printGreen()) print(*this);
}

// No help of its own: in help mode a click builds the page as any other.
void TMDIChild::BitBtn71Click()
{
    if (auto& print = prescriptionhooks::printBook()) print(*this);
}

void TMDIChild::DBEdit26Change()
{
    auto* green = findChild<QLineEdit*>(QStringLiteral("DBEdit26"));
    if (!green) return;
    const QString text = green->text().trimmed();
    if (text.isEmpty()) return;
    bool ok = false;
    const int n = text.toInt(&ok);
    // A negative number is no blank number either.
    if (!ok || n < 0) ui::showMessage(QStringLiteral("Внимание!"), QStringLiteral("Може да въвеждате само числа!"));
    else if (n > 1999999999) ui::showMessage(QStringLiteral("Внимание!"), QStringLiteral("Недопустимо голям номер!"));
}

void TMDIChild::markPrescriptionVisit()
{
    if (!AmbList.isOpen()) return;
    for (int slot = 1; slot <= 6; ++slot)
        if (!fieldValue(QLatin1String(AmbSheet::kPrescriptionSlots[slot - 1].number)).isNull()) {
            putField(QStringLiteral("RECEPT_VISIT"), 1);
            return;
        }
}

}  // namespace quorvel
