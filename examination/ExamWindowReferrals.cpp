// The examination window's twelve referral slots: six for tests ("МДД"), four to a specialist ("СИМП") and two for
// highly specialised activities ("ВСД"). A slot's button (and, for the last two groups, choosing its speciality)
// opens the slot's editor through the referral hook; a second click while it is open does nothing. "премахване"
// unlinks the slot; the group switches enable their slots.
#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include "examination/AmbSheet.h"
#include "examination/ExamControls.h"
#include "examination/ExamWindow.h"
#include "examination/ReferralHooks.h"
#include "examination/SickLeaveRules.h"
#include "platform/ui/Messages.h"
#include "shell/ContextHelp.h"
#include "shell/DataModule1.h"

namespace quorvel {

namespace {

struct SlotControls {
    const char* button;
    const char* speciality;  // the lookup of the addressee's speciality; none for the tests
    const char* clear;
};

const SlotControls kTests[] = {{"BitBtn15", nullptr, "Label41"}, {"BitBtn16", nullptr, "Label43"},
                               {"BitBtn19", nullptr, "Label86"}, {"BitBtn20", nullptr, "Label88"},
                               {"BitBtn25", nullptr, "Label90"}, {"BitBtn26", nullptr, "Label97"}};
const SlotControls kSpecialists[] = {{"BitBtn12", "DBLookupComboBox15", "Label44"},
                                     {"BitBtn13", "DBLookupComboBox16", "Label45"},
                                     {"BitBtn64", "DBLookupComboBox19", "Label101"},
                                     {"BitBtn65", "DBLookupComboBox21", "Label104"}};
const SlotControls kHighlySpecialisedSlots[] = {{"BitBtn14", "DBLookupComboBox17", "Label53"},
                                   {"BitBtn50", "DBLookupComboBox34", "Label51"}};

constexpr int kSlotCount[] = {6, 4, 2};
constexpr int kOpenHelp[] = {89, 86, 94};

const SlotControls& controlsOf(int group, int slot)
{
    if (group == 0) return kTests[slot - 1];
    if (group == 1) return kSpecialists[slot - 1];
    return kHighlySpecialisedSlots[slot - 1];
}

const AmbSheet::ReferralSlot& columnsOf(int group, int slot)
{
    if (group == 0) return AmbSheet::kTestSlots[slot - 1];
    if (group == 1) return AmbSheet::kConsultationSlots[slot - 1];
    return AmbSheet::kHighSpecSlots[slot - 1];
}

// The layout under `root` that holds `w` directly.
QBoxLayout* layoutHolding(QLayout* root, QWidget* w)
{
    if (!root) return nullptr;
    if (auto* box = qobject_cast<QBoxLayout*>(root); box && box->indexOf(w) >= 0) return box;
    for (int i = 0; i < root->count(); ++i)
        if (QBoxLayout* found = layoutHolding(root->itemAt(i)->layout(), w)) return found;
    return nullptr;
}

bool validSlot(int group, int slot) { return group >= 0 && group <= 2 && slot >= 1 && slot <= kSlotCount[group]; }

// The ВСД switch's help video (the click plays it and leaves the box as it was) and the hover marks of the clear
// labels of specialist slots 3 and 4.
class SlotMarks : public QObject {
public:
    SlotMarks(QWidget* window) : QObject(window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        const QString name = watched->objectName();
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            if (name == QLatin1String("DBCheckBox15") && helpMode()) {
                if (e->type() == QEvent::MouseButtonPress) helpClick(92);
                return true;
            }
            break;
        case QEvent::Enter:
        case QEvent::MouseMove:
            for (const auto& [label, icon] : {std::pair{"Label101", "Image26"}, std::pair{"Label104", "Image27"}}) {
                if (name == QLatin1String(label)) {
                    if (auto* w = window_->findChild<QWidget*>(QLatin1String(icon))) w->show();
                } else if (name == QLatin1String(icon)) {
                    static_cast<QWidget*>(watched)->hide();
                }
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    QWidget* window_;
};

}  // namespace

void TMDIChild::wireReferralSlots()
{
    const QString hint = QStringLiteral("За да премахнете документа, щракнете два пъти върху надписа „премахване“");
    for (int group = 0; group <= 2; ++group)
        for (int slot = 1; slot <= kSlotCount[group]; ++slot) {
            const SlotControls& c = controlsOf(group, slot);
            if (auto* b = findChild<QPushButton*>(QLatin1String(c.button)))
                connect(b, &QPushButton::clicked, this, [this, group, slot] { openReferralSlot(group, slot); });
            if (c.speciality)
                if (auto* box = findChild<TDBLookupComboBox*>(QLatin1String(c.speciality)))
                    connect(box, &TDBLookupComboBox::closeUp, this, [this, group, slot] { openReferralSlot(group, slot); });
            if (auto* l = findChild<TClickLabel*>(QLatin1String(c.clear))) {
                l->setToolTip(hint);
                connect(l, &TClickLabel::clicked, this, [this, group, slot] { clearReferralSlot(group, slot); });
            }
        }
    connect(DBCheckBox15, &QCheckBox::clicked, this, [this] { DBCheckBox15Click(); });

    auto* marks = new SlotMarks(this);
    for (const char* name : {"DBCheckBox15", "Label101", "Label104", "Image26", "Image27"})
        if (auto* w = findChild<QWidget*>(QLatin1String(name))) {
            w->setMouseTracking(true);
            w->installEventFilter(marks);
        }
}

QWidget* TMDIChild::referralEditor(int group, int slot) const
{
    if (!validSlot(group, slot)) return nullptr;
    if (group == 0) return testEditors_[slot - 1];
    if (group == 1) return specialistEditors_[slot - 1];
    return highSpecEditors_[slot - 1];
}

void TMDIChild::openReferralSlot(int group, int slot)
{
    if (!validSlot(group, slot)) return;
    if (helpClick(kOpenHelp[group])) return;
    if (!DataSource1->enabled() || !AmbList.isOpen()) return;
    QPointer<QWidget>& editor =
        group == 0 ? testEditors_[slot - 1] : group == 1 ? specialistEditors_[slot - 1] : highSpecEditors_[slot - 1];
    // The slot's editor stays on top while it is open: a second click has nothing to do.
    if (editor) return;
    const SlotControls& c = controlsOf(group, slot);
    if (c.speciality) {
        auto* box = findChild<TDBLookupComboBox*>(QLatin1String(c.speciality));
        if (!box || box->currentText().trimmed().isEmpty()) return;
    }
    if (!referralhooks::OpenEditor) return;
    const referralhooks::Group g = group == 0   ? referralhooks::Group::Tests
                                   : group == 1 ? referralhooks::Group::Specialist
                                                : referralhooks::Group::HighSpec;
    editor = referralhooks::OpenEditor(*this, g, slot);
}

void TMDIChild::clearReferralSlot(int group, int slot)
{
    if (!validSlot(group, slot)) return;
    // The specialist clear labels have no video: they clear also in help mode.
    if (group == 0 && helpClick(91)) return;
    if (group == 2 && helpClick(96)) return;
    if (!DataSource1->enabled()) return;
    const AmbSheet::ReferralSlot& s = columnsOf(group, slot);
    if (group == 0) {
        if (!DBCheckBox24->isChecked() || fieldValue(QLatin1String(s.link)).isNull()) return;
        putField(QLatin1String(s.link), QVariant());
        putField(QLatin1String(s.number), QVariant());
        return;
    }
    // The number stays: it was handed out and is the referral's for good.
    putField(QLatin1String(s.speciality), QVariant());
    putField(QLatin1String(s.link), QVariant());
}

void TMDIChild::DBCheckBox15Click()
{
    switchReferralGroup(2);
}

void TMDIChild::switchReferralGroup(int group)
{
    if (group != 1 && group != 2) return;
    const bool on = (group == 1 ? DBCheckBox23 : DBCheckBox15)->isChecked();
    syncReferralSlots();
    if (!DataSource1->enabled() || loading_) return;
    for (int slot = 1; slot <= kSlotCount[group]; ++slot) {
        const QString number = QLatin1String(columnsOf(group, slot).number);
        if (!on) {
            // Unticking empties the numbers; they are kept aside so that a re-tick gives the same numbers back.
            const QVariant v = fieldValue(number);
            if (!v.isNull() && v.isValid()) switchedOffNumbers_.insert(number, v);
            putField(number, QVariant());
        } else if (switchedOffNumbers_.contains(number)) {
            if (fieldValue(number).isNull()) putField(number, switchedOffNumbers_.value(number));
            switchedOffNumbers_.remove(number);
        }
    }
}

void TMDIChild::syncReferralSlots()
{
    // "Болничен" prints the sheet's sick leave; it sits after "Бланка", which fills it in (that row is laid out
    // after the referral slots, so the button joins it when the first record is shown).
    if (auto* blank = findChild<QPushButton*>(QStringLiteral("BitBtn62"));
        blank && !findChild<QPushButton*>(QStringLiteral("BitBtn63"))) {
        auto* print = new QPushButton(QStringLiteral("Болничен"), blank->parentWidget());
        print->setObjectName(QStringLiteral("BitBtn63"));
        print->setToolTip(QStringLiteral("Печат на болничен лист"));
        print->setAutoDefault(false);
        if (QBoxLayout* row = layoutHolding(blank->parentWidget() ? blank->parentWidget()->layout() : nullptr, blank))
            row->insertWidget(row->indexOf(blank) + 1, print);
        QWidget::setTabOrder(blank, print);  // made last, it would be Tab's last stop, after the sheet's buttons
        connect(print, &QPushButton::clicked, this, [this] {
            if (referralhooks::PrintSickLeave) referralhooks::PrintSickLeave(*this);
        });
    }

    const bool data = DataSource1->enabled();
    const bool groupOn[] = {DBCheckBox24->isChecked(), DBCheckBox23->isChecked(), DBCheckBox15->isChecked()};
    for (int group = 0; group <= 2; ++group)
        for (int slot = 1; slot <= kSlotCount[group]; ++slot) {
            const SlotControls& c = controlsOf(group, slot);
            if (auto* b = findChild<QWidget*>(QLatin1String(c.button))) b->setEnabled(data && groupOn[group]);
            if (c.speciality)
                if (auto* box = findChild<QWidget*>(QLatin1String(c.speciality))) box->setEnabled(data && groupOn[group]);
        }
    // Numbers a switch emptied belong to the sheet as it was before its save (or before another sheet was shown).
    if (!editing()) switchedOffNumbers_.clear();
}

bool TMDIChild::writeFromReferral(const QString& column, const QVariant& value)
{
    if (!setFieldValue(column, value)) return false;
    showColumns({column});
    return true;
}

db::Database& TMDIChild::referralDatabase() const { return dm().SanvoroDB; }

void TMDIChild::DBCheckBox18Click()
{
    if (helpClick(116)) return;
    if (!DataSource1->enabled() || !AmbList.isOpen()) return;
    const auto copy = sickleave::diagnosisCopy(fieldValue(QStringLiteral("NOT_DISPANS_18")).toInt() == 1,
                                               fieldValue(QStringLiteral("HOSPIT_MKB")),
                                               fieldValue(QStringLiteral("LEAD_MKB")));
    if (copy) setFieldValue(QStringLiteral("HOSPIT_MKB"), *copy);
}

void TMDIChild::sickLeaveDateChanged()
{
    // A date filled from the record or at opening is not a change of the doctor's.
    if (loading_ || !editing()) return;
    setFieldValue(QStringLiteral("NUMHOSP_DAY"), sickleave::dayCount(DateTimePicker5->date(), DateTimePicker6->date()).days);
}

void TMDIChild::DateTimePicker6CloseUp()
{
    if (!editing()) return;
    const sickleave::DayCount count = sickleave::dayCount(DateTimePicker5->date(), DateTimePicker6->date());
    setFieldValue(QStringLiteral("NUMHOSP_DAY"), count.days);
    if (count.warn) ui::showMessage(QStringLiteral("Внимание!"), QStringLiteral("Некоректен брой дни в болнични!"));
}

}  // namespace quorvel
