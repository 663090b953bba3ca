#pragma once
// The welcome window "Добре дошли!": the first set-up tasks of a new user, each with the menu command where it is
// done and a help video. The log-in window creates it after a log-in under the name "NastrInfo" while the user
// has not asked to stop seeing it (COMMONDATA.STOPSHOW_NASTR). Freed when closed.

#include <QWidget>
#include <functional>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quorvel {

class TDataModule1;

// One node of the task tree. A group node (a task) only groups its children; the first child runs the task's menu
// command, the second plays its help video (the contract period, the last task, has no video).
struct WelcomeNode {
    int number;
    const char* text;
    const char* menuItem;  // objectName of the main menu item, or nullptr
    int video;             // help topic, or 0
};
constexpr int kWelcomeNodeCount = 26;
extern const WelcomeNode kWelcomeNodes[kWelcomeNodeCount];

class TNeuUserInform : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kSkypeKey = "Support/SkypeContact";

    // dm may be null (no database yet): the check box then stores nothing.
    explicit TNeuUserInform(TDataModule1* dm, QWidget* parent = nullptr);

    QPlainTextEdit* Memo1 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    QPushButton* BitBtn1 = nullptr;   // "Затвори"
    QCheckBox* DBCheckBox1 = nullptr;  // stop showing the window

    // Acts on the selected node: a menu node runs its command, a video node plays its help video.
    void TreeView1Click();
    // The node of a number (tests, and the click).
    QTreeWidgetItem* node(int number) const;

    // Plays a help video; by default through the help panel, with the video window made ready first.
    std::function<void(int topic)> playVideo;

private:
    void storeStopShow(bool stop);
    void readStopShow();

    TDataModule1* dm_;
};

// The seam the log-in window calls: creates the welcome window owned by owner under the name "NastrInfo",
// shows it centred on the main window. The data module is the registry's "DataModule1".
void showWelcome(QWidget* owner);

}  // namespace quorvel
