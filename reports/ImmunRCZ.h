#pragma once
// The number of distinct patients immunised in a period, optionally only those born in a period and only for one
// kind of immunisation, for the regional health centre's figures. One number on the screen; nothing is written.

#include <QDate>
#include <QVariant>
#include <QWidget>
#include <memory>
#include <optional>
#include <utility>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;

namespace quorvel::db {
class Database;
class Table;
class Transaction;
}

namespace quorvel::reports {

struct ImmunConditions {
    std::optional<std::pair<QDate, QDate>> period;  // immunised on an examination in it (both days included)
    std::optional<std::pair<QDate, QDate>> born;    // born in it (both days included)
    bool kind = false;                              // the kind box ticked
    QVariant immunId;                               // the chosen kind; null: none chosen
};

// The count in a read-only transaction; the four immunisation slots of an examination all count.
int countImmunised(db::Database& database, const ImmunConditions& c);

// Which codes the kind list offers.
enum class CodeChoice { Active = 0, Inactive = 1, All = 2 };
void applyCodeChoice(db::Table& codes, CodeChoice choice);

class TRCZImmun : public QWidget {
public:
    explicit TRCZImmun(db::Database& database, QWidget* parent = nullptr);
    ~TRCZImmun() override;

    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr, *DateTimePicker3 = nullptr,
              *DateTimePicker4 = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr;
    QComboBox* DBLookupComboBox1 = nullptr;
    QGroupBox* RadioGroup1 = nullptr;
    QRadioButton* codeItems[3] = {};
    QLineEdit* Edit1 = nullptr;
    QLabel* Label6 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;

    void SelectImmun();
    void BitBtn2Click();
    ImmunConditions conditions() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    db::Database& db_;
    std::unique_ptr<db::Transaction> tra_;
    std::unique_ptr<db::Table> codes_;
};

}  // namespace quorvel::reports
