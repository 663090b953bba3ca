#pragma once
// The window "Настройка на броячите": the numbers of the last documents issued, one counter a field, from which
// the program numbers the next documents. Created on demand, owned by the main window under the name "AdjCount",
// freed when closed. The rules live in CountersEdit.

#include <QString>
#include <QWidget>
#include <map>
#include <optional>
#include <vector>

#include "shell/DocumentCounters.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvel {

namespace db {
class Database;
}

class TDataModule1;

// The counters the window shows, in the order it shows them.
struct CounterField {
    CounterKind kind;
    const char* label;
    const char* edit;  // objectName of the field
};
extern const std::vector<CounterField> kCounterFields;

// Reads the counters row and writes back what the user changed. Several workstations may edit the counters at
// once: a counter is written only while it still holds the number this workstation read, so no change made
// elsewhere in the meantime is overwritten unseen.
class CountersEdit {
public:
    using Values = std::map<CounterKind, std::optional<int>>;

    enum class Outcome {
        Saved,           // the changed counters are stored
        NothingChanged,  // no counter differs from what was read
        BadInput,        // a field holds no valid number; nothing stored
        Conflict,        // another workstation moved or holds a changed counter; nothing stored
    };

    // lockTimeoutSeconds: how long a save waits for a counter row another workstation holds.
    explicit CountersEdit(db::Database& db, int lockTimeoutSeconds = 5);

    // Reads the row in a transaction of its own: what the window shows and what a save compares with.
    void read();
    const Values& shown() const { return shown_; }
    // The field's text for a counter: its number, empty while none has been issued.
    QString text(CounterKind kind) const;

    // A field's text as a counter: empty is none issued; otherwise a whole number from 0 on. False for anything
    // else.
    static bool parse(const QString& text, std::optional<int>& value);

    // Writes every counter whose wanted value differs from the one read, all or nothing, in one transaction.
    // Counters not in wanted are left as they are. After Saved the row is read again.
    Outcome save(const Values& wanted);

private:
    db::Database& db_;
    int lockTimeoutSeconds_;
    Values shown_;
};

class TAdjCount : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kConflictText =
        "Друг потребител променя в момента броячите! Вашата промяна се отхвърля. Може да направите нов опит, след "
        "като всички други потребители прекратят да редактират стойностите на броячите!";
    static constexpr const char* kSavedText =
        "Номерата са записани. Програмата ще продължи номерацията от тях: следващият документ получава следващия номер.";
    static constexpr const char* kNothingChangedText = "Не сте променили нито един номер. Нищо не е записано.";
    static constexpr const char* kPrintSetupText =
        "В прозореца, който ще се появи след малко, трябва да укажете на кой принтер да се разпечатва всеки "
        "документ. Желателно е всички документи без болничния лист да се разпечатват на лазерен принтер!";

    explicit TAdjCount(TDataModule1& dm, QWidget* parent = nullptr, int lockTimeoutSeconds = -1);

    // Frees an older "AdjCount" of the main window, creates the window owned by it and shows it centred.
    static TAdjCount* open(QWidget* mainWindow, TDataModule1& dm);

    QLabel* Label1 = nullptr;  // the heading
    QLabel* Label2 = nullptr;  // the fixed text
    std::map<CounterKind, QLineEdit*> fields;
    QLineEdit* field(CounterKind kind) const { return fields.at(kind); }
    QPushButton* BitBtn1 = nullptr;  // "Запис"
    QPushButton* BitBtn2 = nullptr;  // "Изход"
    QPushButton* BitBtn3 = nullptr;  // "Брой"

    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void FormClose();

    // "Брой" was pressed and waits for the next "Запис".
    bool receptBlockPending() const { return receptBlock_; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void fill();

    CountersEdit edit_;
    bool receptBlock_ = false;
};

}  // namespace quorvel
