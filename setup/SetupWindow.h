#pragma once
// The workstation setup's window, "Инсталиране на Quorvel": "Инсталирай" runs the chain step by step and lists each
// step's outcome; closing the window, whatever closes it, gives the workstation's documents the system's default
// printer. The steps themselves live in SetupChain.

#include <QWidget>
#include <functional>

#include "setup/SetupChain.h"

class QApplication;
class QLabel;
class QListWidget;
class QPushButton;

namespace quorvel::setup {

inline const QString kFilesMissingText = QStringLiteral("Липсват файлове на инсталацията!");
inline const QString kFilesMissingCaption = QStringLiteral("Внимание!");
// Nothing set up here waits for a restart of the computer: the programs may start at once.
inline const QString kSetupDoneText = QStringLiteral("Инсталирането завърши. Програмата може да бъде стартирана.");
inline const QString kCautionCaption = QStringLiteral("Внимание!");
// That no Skype client was found, said once the setup is through: the client serves only the call to the support
// team, and can be installed at any time (from the address of the setting Support/SkypeDownloadUrl, when there is one).
QString noSkypeAfterSetupText();

// The keyboard in the setup's window as in the practice's programs: Return presses the button that has it, as Space
// does ("Инсталирай", "Край"). Installed once on the application.
void setupKeyboard(QApplication& app);

class SetupWindow : public QWidget {
    Q_OBJECT
public:
    SetupWindow(SetupSeams seams, std::function<QString()> defaultPrinter, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QListWidget* StepList = nullptr;   // one line per step that ran
    QLabel* FailedSteps = nullptr;     // the steps that did not go through, at the end

    // Every step ran, or the chain ended at a step; "Край" is shown.
    bool chainEnded() const { return ended_; }
    // Runs the whole chain now, without waiting for the event loop (what "Инсталирай" does step by step).
    void runChain();

signals:
    void chainFinished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Button1Click();
    void runNext();
    bool runStep(SetupStep step);
    void end(bool allDone);
    void writePrinters();

    SetupChain chain_;
    std::function<QString()> defaultPrinter_;
    QList<SetupStep> pending_;
    QStringList failed_;
    bool ended_ = false;
    bool closed_ = false;
};

}  // namespace quorvel::setup
