#pragma once
// The specialist referral editor (NAP_TO_SIMP) and the highly specialised activities referral editor
// (NAP_TO_VSD): the date, six diagnoses chosen among the record's, "Диагнози" growing with the names of the chosen
// first-set diagnoses, "Изпраща се за:", "Приложени документи" and the type; the second adds the activity
// "Изследване" and the mark "болнична". "Запис" checks the type and the lead diagnosis, stores the row and links a
// new referral to its slot.

#include <QCheckBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "referrals/ReferralEditor.h"

class QComboBox;
class QRadioButton;

namespace quorvel {

class TSpecialistReferral : public TReferralEditor {
    Q_OBJECT
public:
    QComboBox *DBLookupComboBox1, *DBLookupComboBox2, *DBLookupComboBox3, *DBLookupComboBox4, *DBLookupComboBox5;
    QComboBox* SecondAttendant2;  // DBLookupComboBox6 (specialist) or DBLookupComboBox7 (highly specialised)
    QPlainTextEdit *DBMemo1, *DBMemo2, *DBMemo3;
    QGroupBox* DBRadioGroup1;
    QPushButton *BitBtn1, *BitBtn2;

    // The radio item of a stored type value; null for 0 or an unknown value.
    QRadioButton* typeItem(int value) const;
    void BitBtn1Click();  // "Запис"
    // A first-set diagnosis box closed with a choice: its name goes at the end of "Диагнози".
    void diagnosisChosen(QComboBox* box);

protected:
    struct Kind {
        QString table, key;
        QStringList columns;
        QStringList flags;  // set to 0 when null
        std::vector<std::pair<QString, int>> types;
        int saveHelp, exitHelp, typeHelp;
        std::vector<std::pair<const char*, int>> help;
    };
    TSpecialistReferral(TMDIChild& owner, const referrals::SlotInfo& slot, const Kind& kind);
    void build(const QVariant& linkKey, const QVariantMap& newValues, const char* secondAttendantName);
    void bindMemo(QPlainTextEdit* memo, const char* column);
    bool typeMarked() const;
    // Where the subclass adds its own rows under the diagnoses.
    virtual void addOwnRows(class QGridLayout* grid, int row) { Q_UNUSED(grid) Q_UNUSED(row) }
    Kind kind_;
    std::vector<std::pair<QRadioButton*, int>> typeItems_;
};

class TSimpNap : public TSpecialistReferral {
    Q_OBJECT
public:
    TSimpNap(TMDIChild& owner, const referrals::SlotInfo& slot, const QVariant& linkKey);
    QComboBox* DBLookupComboBox6 = nullptr;
};

class TVSDNap : public TSpecialistReferral {
    Q_OBJECT
public:
    TVSDNap(TMDIChild& owner, const referrals::SlotInfo& slot, const QVariant& linkKey);
    QComboBox* DBLookupComboBox6 = nullptr;  // the activity
    QComboBox* DBLookupComboBox7 = nullptr;
    QCheckBox* DBCheckBox1 = nullptr;  // "болнична"
    // "Изход": refused while no type is marked.
    void BitBtn2Click();
    void activityChosen();

protected:
    void addOwnRows(class QGridLayout* grid, int row) override;
};

}  // namespace quorvel
