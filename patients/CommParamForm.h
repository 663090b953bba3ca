#pragma once
// The settings window "Общи параметри": edits the practice settings row and the archive folder, and writes
// them back when it closes. Created on demand by the main menu and freed on close. Every control is named after
// the column it edits; the rules, SQL and protection of the proxy password live in PracticeSettings.

#include <QWidget>

#include "patients/PracticeSettings.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFormLayout;
class QGridLayout;
class QLineEdit;

namespace quorvel {

class TDataModule1;

class TCommParamForm : public QWidget {
    Q_OBJECT
public:
    // owner: the main window, on which the window is centred and above which it stays.
    explicit TCommParamForm(TDataModule1& dm, QWidget* owner = nullptr);

    PracticeSettings& settings() { return settings_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Entry { Text, Whole, Money, Price };

    QWidget* buildUpperPanel();
    QWidget* buildSimpPrices();
    QWidget* buildOplPrices();
    QWidget* buildStandards();

    QLineEdit* addEdit(QFormLayout* form, const char* column, const QString& caption, Entry entry);
    void addGrid(QGridLayout* grid, int row, int col, const char* column, const QString& caption, Entry entry);
    QLineEdit* makeEdit(const char* column, Entry entry);
    QCheckBox* makeSwitch(const char* column, const QString& caption);
    QDateEdit* makeDate(const char* column, bool blankWhenEmpty);
    void writeBack();

    TDataModule1& dm_;
    PracticeSettings settings_;
    QDateEdit* startDate_ = nullptr;
    QComboBox* mkbGroup_ = nullptr;
    QLineEdit* password_ = nullptr;
    bool passwordEdited_ = false;
    bool centred_ = false;
};

}  // namespace quorvel
