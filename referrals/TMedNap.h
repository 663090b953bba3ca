#pragma once
// The lab-test referral editor: the referring diagnosis, a second diagnosis, the type, the date and six test rows
// (a group and one test of it), each shown by code or by name. "Запис" checks the referral, prices it, stores the
// MEDNAPRAVL row, puts its tests in front of the examination's "Изследвания", links a new referral to its slot and
// closes.

#include <QLabel>
#include <QTimer>
#include <array>

#include "referrals/ReferralEditor.h"

class QComboBox;
class QPushButton;

namespace quorvel {

class TClickLabel;

class TMedNap : public TReferralEditor {
    Q_OBJECT
public:
    TMedNap(TMDIChild& owner, const referrals::SlotInfo& slot, const QVariant& linkKey, const QVariant& patientId);

    QComboBox *DBLookupComboBox1, *DBLookupComboBox12, *DBLookupComboBox23, *DBLookupComboBox28;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3;
    QLabel* Label22;
    QTimer* FlashTimer;
    int FlashLabelIndex = 0;

    struct TestRowControls {
        QComboBox *groupName, *groupCode, *testName, *testCode;
        TClickLabel* label;
        QLabel *groupIndicator, *testIndicator;
        bool codeMode = true;
        std::vector<QVariantList> tests;  // the row's list: OBS_SUB_CODE, OBS_NAME, PRICE
    };
    std::array<TestRowControls, 6> rows;

    // The rows as the boxes show them.
    referrals::TestRows shownRows() const;
    // Step handlers.
    void groupChosen(int row, bool fromBox = true);  // row 0 to 5
    void testChosen(int row);
    void clearGroup(int row);
    void clearTest(int row);
    void toggleMode(int row);
    void pointerOver(int row, bool groupPlace, int x, int width);
    void FlashTimerTimer();
    void BitBtn2Click();  // "Запис"
    void BitBtn3Click();  // "X": the typical set

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void build();
    void loadTests(int row);
    void showRow(int row);
    void hideIndicators();
    void warnGeneralPractitioner();
    QLabel* indicator(int number) const;

    std::vector<QVariantList> groups_;  // OBSERV_ID, OBSERV_CODE, OBSERV_NAME
    std::vector<QVariantList> sets_;    // TIPIZ_OBSEV rows
    bool shown_ = false;
};

}  // namespace quorvel
