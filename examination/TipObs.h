#pragma once
// "Типизирано изследване": named sets of up to six laboratory packages with one test each, which the lab-test
// referral copies. The window edits a copy of one set; "Запис" stores it, moving to another set or closing drops
// what was not stored.

#include <QWidget>
#include <array>
#include <vector>

#include "examination/TypicalTexts.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace quorvel {

class TTipObs : public QWidget {
    Q_OBJECT
public:
    explicit TTipObs(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* DBEdit1;                  // "Тип"
    std::array<QComboBox*, 6> packets;   // DBLookupComboBox1 to 6
    std::array<QComboBox*, 6> tests;     // DBLookupComboBox7 to 12
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn5;  // "Нов", "Запис", ">>", "<<", "Изход"

    void newSet();
    void save();
    void next();
    void prior();
    // Row 0 to 5: a package chosen, emptied (right button) or the test emptied.
    void packetCloseUp(int row);
    void clearPacket(int row);
    void clearTest(int row);

    // The set as the window shows it.
    const TestSet& current() const { return edit_; }
    int setCount() const { return static_cast<int>(sets_.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void reload();
    void showSet(int index);
    void fillTests(int row, const QVariant& packageId);
    void showRow(int row);

    TestSets store_;
    std::vector<TestSet> sets_;
    std::vector<PackageItem> packages_;
    int index_ = -1;  // the shown set; sets_.size() for a new one
    TestSet edit_;
    bool showing_ = false;
};

}  // namespace quorvel
