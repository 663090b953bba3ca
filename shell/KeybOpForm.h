#pragma once
// The keyboard options: whether the program switches the keyboard layout itself when the focus moves between a
// Latin and a Cyrillic field, and which Cyrillic layout it selects. KeyboardOptions is the stored part (two
// columns of the practice settings row); TKeybOpForm is the window, made at start and shown by the menu.

#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;

namespace quorvel {

namespace db {
class Database;
}

class TDataModule1;

class KeyboardOptions {
public:
    explicit KeyboardOptions(db::Database& database) : db_(database) {}

    static constexpr int LayoutCount = 5;

    // Reads the two columns; false when the settings row is missing.
    bool read();
    bool autoSwitch() const { return autoStored_.toInt() == 1; }
    int layout() const;  // 1 to 5; 0 when none is stored

    enum class Outcome { Saved, Unchanged, ChangedElsewhere, NoRow };
    // Writes the columns whose value differs from the row as read (a layout of 0 leaves the stored one), each
    // only when the database still holds what was read; another workstation's change to the other column stays.
    Outcome save(bool autoSwitch, int layout);

private:
    db::Database& db_;
    bool haveRow_ = false;
    QVariant autoStored_, layoutStored_;
};

class TKeybOpForm : public QWidget {
    Q_OBJECT
public:
    // The data module is dm, else the registry's "DataModule1".
    explicit TKeybOpForm(QWidget* parent = nullptr, TDataModule1* dm = nullptr);
    ~TKeybOpForm() override;

    QCheckBox* CheckBox1;       // "Автоматично превключване на езика"
    QGroupBox* RadioGroup1;     // the Cyrillic layout
    QPlainTextEdit* Memo1;
    QPushButton* BitBtn1;       // "Изход"

    static const QStringList& layoutNames();

    // Enables the window, reads the settings and shows it centred on the main window.
    void open();
    void FormShow();
    void BitBtn1Click();
    // The chosen layout, 1 to 5; 0 for none.
    int chosenLayout() const;
    void chooseLayout(int layout);

    static inline const QString kNoLayoutQuestion =
        QStringLiteral("Не е избрана кирилизация на клавиатурата! Желаете ли да продължите?");

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // The closing steps; false keeps the window open.
    bool closing();

    TDataModule1* dataModule() const;

    TDataModule1* dm_;
    QButtonGroup* layouts_;
    // The settings as this window read them; none while the window shows nothing read.
    std::unique_ptr<KeyboardOptions> options_;
};

}  // namespace quorvel
