#pragma once
// What the three referral editors share: a tool window over the examination window that stays on top, one
// referral row read by its key, the record's diagnoses in lookup boxes, help videos and right-click clearing of
// boxes, and the save's last steps (the link written into the record, a refused save told with the input kept).

#include <QDateEdit>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "examination/ExamWindow.h"
#include "referrals/ReferralRules.h"

class QComboBox;

namespace quorvel {

class TMDIChild;

class TReferralEditor : public QWidget {
    Q_OBJECT
public:
    TReferralEditor(TMDIChild& owner, const referrals::SlotInfo& slot, const QString& table, const QString& keyColumn,
                    const QStringList& columns);

    referrals::ReferralRow& row() { return *row_; }
    const referrals::SlotInfo& slot() const { return slot_; }
    TMDIChild* owner() const { return owner_; }
    QDateEdit* DateTimePicker1 = nullptr;

    // Positions the editor on the row of that key, or on a new row when there is none (also when the key's row
    // has gone: never another row). True when a stored row was found.
    bool positionOn(const QVariant& key, const QVariantMap& newValues);

protected:
    // A lookup box of the record's diagnoses (key MKB_ID, the code shown) bound to a column of the row.
    QComboBox* diagnosisBox(const char* name, const char* column, const std::vector<referrals::DiagnosisItem>& list);
    // A plain lookup: the first entry is the empty one; each entry's key in Qt::UserRole.
    static void selectKey(QComboBox* box, const QVariant& key);
    static QVariant keyOf(const QComboBox* box);
    void setHelp(QWidget* w, int topic);
    void setRightClear(QWidget* w, std::function<void()> clear);
    // The save's database part: stores the row; a new row's key goes into the record's link column. False when
    // the save was refused (told to the doctor; the editor keeps its input).
    bool storeRow();
    bool eventFilter(QObject* watched, QEvent* e) override;

    QPointer<TMDIChild> owner_;
    referrals::SlotInfo slot_;
    std::unique_ptr<referrals::ReferralRow> row_;
    std::vector<referrals::DiagnosisItem> firstSet_, secondSet_;
    QHash<QObject*, int> help_;
    QHash<QObject*, std::function<void()>> rightClear_;
};

// Opens a slot's editor for the window (the hook of the examination window's slots).
QWidget* openReferralEditor(TMDIChild& owner, referralhooks::Group group, int slot);

}  // namespace quorvel
