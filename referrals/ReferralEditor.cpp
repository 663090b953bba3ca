/*
 * Holds the common working of the referral editors and the function that opens the right one for a
 * slot. An editor keeps one ReferralRow: positionOn() reads it or starts a new one, the diagnosis
 * boxes write the user's choices into it, and storeRow() saves it and puts its key into the record
 * of the examination window. The row must be positioned before the boxes are made, because a box
 * takes its value from the row once, at creation. Help and right-click clearing both run through
 * one event filter that looks the clicked widget up in two tables.
 */
#include "referrals/ReferralEditor.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QMouseEvent>
#include <optional>

#include "examination/ExamWindow.h"
#include "patients/FieldFilters.h"
#include "platform/db/DbError.h"
#include "platform/ui/Messages.h"
#include "referrals/TMedNap.h"
#include "referrals/TSimpNap.h"
#include "shell/ContextHelp.h"

namespace quorvel {

using namespace referrals;

TReferralEditor::TReferralEditor(TMDIChild& owner, const SlotInfo& slot, const QString& table, const QString& keyColumn,
                                 const QStringList& columns)
    : QWidget(&owner, Qt::Tool | Qt::WindowStaysOnTopHint),
      owner_(&owner),
      slot_(slot),
      row_(std::make_unique<ReferralRow>(owner.referralDatabase(), table, keyColumn, columns))
{
    setObjectName(slot.component);
    // The editor deletes itself when closed, so a plain pointer to it is good only until then.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(slot.caption);
    // The diagnosis lists are taken from the record as it stands now; a diagnosis changed in the
    // window later does not reach an open editor.
    const DiagnosisParams params = diagnosisParams(owner.record());
    firstSet_ = diagnosisList(params.first);
    secondSet_ = diagnosisList(params.second);
    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    DateTimePicker1->setDate(owner.DateTimePicker1->date());
}

// Neither branch writes the picker's date into the row; it only sets what the picker shows. A
// stored row without a valid date leaves the picker as it was, which after construction is the
// examination's date.
bool TReferralEditor::positionOn(const QVariant& key, const QVariantMap& newValues)
{
    if (row_->read(key)) {
        const QDate stored = row_->value(QStringLiteral("NAP_DATE")).toDate();
        if (stored.isValid()) DateTimePicker1->setDate(stored);
        return true;
    }
    row_->startNew(newValues);
    if (owner_) DateTimePicker1->setDate(owner_->DateTimePicker1->date());
    return false;
}

QComboBox* TReferralEditor::diagnosisBox(const char* name, const char* column, const std::vector<DiagnosisItem>& list)
{
    auto* box = new QComboBox(this);
    box->setObjectName(QLatin1String(name));
    // Entry 0 is the empty choice that selectKey() and keyOf() count on; the diagnoses start at
    // index 1.
    box->addItem(QString());
    for (const DiagnosisItem& d : list) {
        box->addItem(d.code, d.id);
        box->setItemData(box->count() - 1, d.name, Qt::ToolTipRole);
    }
    box->view()->setMinimumWidth(120);
    const QString col = QLatin1String(column);
    // A stored key that is not in the list shows as the empty entry, but the row keeps that key
    // until the user picks or clears something.
    selectKey(box, row_->value(col));
    // QComboBox emits activated for a choice by the user and not for setCurrentIndex(), so showing
    // the stored key does not write to the row. For the same reason the clearing below has to set
    // the column itself.
    connect(box, &QComboBox::activated, this, [this, box, col] { row_->setValue(col, keyOf(box)); });
    setRightClear(box, [this, box, col] {
        row_->setValue(col, QVariant());
        box->setCurrentIndex(0);
    });
    return box;
}

// Keys are compared as trimmed text, so a number 12 finds an entry whose key is the padded string
// "12 ". The first match wins; a null or unknown key selects the empty entry.
void TReferralEditor::selectKey(QComboBox* box, const QVariant& key)
{
    int index = 0;
    if (key.isValid() && !key.isNull())
        for (int i = 1; i < box->count(); ++i)
            if (box->itemData(i).toString().trimmed() == key.toString().trimmed()) {
                index = i;
                break;
            }
    box->setCurrentIndex(index);
}

QVariant TReferralEditor::keyOf(const QComboBox* box)
{
    return box->currentIndex() > 0 ? box->currentData() : QVariant();
}

// Clicks land on the inner widgets of a composite control, so each descendant is entered too.
// Those created after this call are not covered, so call it once the control is complete.
void TReferralEditor::setHelp(QWidget* w, int topic)
{
    help_.insert(w, topic);
    w->installEventFilter(this);
    for (QWidget* inner : w->findChildren<QWidget*>()) {
        help_.insert(inner, topic);
        inner->installEventFilter(this);
    }
}

// One action is kept per widget; a second call replaces the first. Qt holds a filter object once
// per watched object, so a widget also given to setHelp() still has each event filtered once.
void TReferralEditor::setRightClear(QWidget* w, std::function<void()> clear)
{
    rightClear_.insert(w, std::move(clear));
    w->installEventFilter(this);
}

bool TReferralEditor::eventFilter(QObject* watched, QEvent* e)
{
    const bool press = e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick;
    if (press || e->type() == QEvent::MouseButtonRelease) {
        // In help mode a control with a video plays it and does nothing else.
        if (helpMode() && help_.contains(watched)) {
            // The video starts on the press alone; the release and the double click are swallowed
            // without starting it again.
            if (e->type() == QEvent::MouseButtonPress) helpClick(help_.value(watched));
            // The hospital mark plays its video and still toggles.
            if (watched->objectName() == QLatin1String("DBCheckBox1")) return QWidget::eventFilter(watched, e);
            return true;
        }
        // Qt delivers the second press of a quick pair as a double click, so press covers both and
        // a fast second right click clears as well.
        if (press && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton && rightClear_.contains(watched)) {
            rightClear_.value(watched)();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// The order of the steps matters: save, tell of an earlier save that did arrive, link the row, and
// only then report this save's outcome. Returning at the refusal before linking would leave a
// referral in the database that the record does not name.
bool TReferralEditor::storeRow()
{
    ReferralRow::Result result = ReferralRow::Result::Saved;
    std::optional<QString> refused;
    try {
        result = row_->save();
    } catch (const db::DbError& e) {
        // The exception is kept rather than reported at once, because the steps up to the link
        // must run after a failed save too. In that case result still says Saved, so refused has
        // to be tested before it.
        refused = e.message();
    }
    // Told once: stored by the save whose answer was lost, and, when another workstation changed it since, that
    // what was typed after that save is not stored over the other's change.
    const bool changedSince = row_->storedEarlier() && row_->changedSinceEarlier();
    if (row_->storedEarlier()) {
        QString told = QStringLiteral("Направлението е записано: записът е стигнал до базата данни, въпреки че "
                                      "връзката със сървъра прекъсна, преди програмата да получи отговор.");
        if (changedSince)
            told += result == ReferralRow::Result::ChangedElsewhere
                        ? QStringLiteral(" След това е променено от друга работна станция, затова промените ви след "
                                         "записа не са записани. Затворете направлението и го отворете отново.")
                        : QStringLiteral(" След това е променено от друга работна станция.");
        ui::showMessage(QStringLiteral("Внимание"), told);
    }
    // A stored referral that the record does not name yet (a new one, or one that an earlier save stored unseen) is
    // linked now, whatever became of a change written over it.
    if (owner_ && !row_->isNew()) {
        // The link column is looked up by the window title, which the constructor set from the
        // slot's caption; a different title would change the lookup. The record is written only if
        // it names no referral or another one: with 12 in the record and 15 as the row's key, 15
        // is written.
        const QString link = linkColumnOfCaption(slot_.group, windowTitle());
        const QVariant named = link.isEmpty() ? QVariant() : owner_->fieldValue(link);
        if (!link.isEmpty() && (named.isNull() || named.toInt() != row_->key().toInt()))
            owner_->writeFromReferral(link, row_->key());
    }
    if (refused) {
        ui::showMessage(QStringLiteral("Внимание!"),
                        row_->hasUnconfirmedSave()
                            ? QStringLiteral("Връзката със сървъра прекъсна по време на записа и не е известно дали "
                                             "направлението е записано. Данните в него са запазени. При следващия "
                                             "„Запис“ програмата първо ще провери дали е записано и няма да го "
                                             "запише втори път.\n\n%1")
                                  .arg(*refused)
                            : QStringLiteral("Направлението не е записано: %1").arg(*refused));
        return false;
    }
    if (result == ReferralRow::Result::ChangedElsewhere) {
        // The message above has already told of the other workstation's change, so no second one
        // is shown.
        if (changedSince) return false;
        ui::showMessage(QStringLiteral("Внимание!"),
                        QStringLiteral("Направлението е променено от друга работна станция след отварянето му. "
                                       "Затворете го и го отворете отново."));
        return false;
    }
    if (result == ReferralRow::Result::Gone) {
        ui::showMessage(QStringLiteral("Внимание!"),
                        QStringLiteral("Направлението е изтрито от друга работна станция. Затворете го и го отворете "
                                       "отново."));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------

QWidget* openReferralEditor(TMDIChild& owner, referralhooks::Group group, int slot)
{
    const std::optional<SlotInfo> info = slotInfo(group, slot);
    if (!info) return nullptr;
    // The checks below and the key passed to the editor come from this one copy of the record. The
    // link column's value is that key, and it is null while the slot has no referral.
    const QVariantMap record = owner.record();
    TReferralEditor* editor = nullptr;
    if (group == Group::Tests) {
        if (!hasFirstSetDiagnosis(record)) {
            ui::showMessage(QStringLiteral("Внимание"), QStringLiteral("Няма избрано нито едно заболяване!"));
            return nullptr;
        }
        const QVariant patient = record.value(QStringLiteral("PATIENT_ID"));
        if (patient.isNull() || !patient.isValid()) {
            ui::showMessage(QStringLiteral("Внимание"), QStringLiteral("Данните за пациента не са попълнени!"));
            return nullptr;
        }
        editor = new TMedNap(owner, *info, record.value(info->link), patient);
    } else if (group == Group::Specialist) {
        editor = new TSimpNap(owner, *info, record.value(info->link));
    } else {
        editor = new TVSDNap(owner, *info, record.value(info->link));
    }
    centreOnMainWindow(editor);
    editor->show();
    return editor;
}

}  // namespace quorvel
