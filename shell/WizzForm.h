#pragma once
// The help side panel: a narrow strip at the right edge of the main window that opens into a panel with the
// list of help topics and the buttons that turn help mode on and off. It plays every help video of the
// program (TakeMeHelp) in the video window. It is created last at start; while it exists the program has
// video help.

#include <QString>
#include <QUrl>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace quorvel {

class TMovieForm;

extern const char* const kNoHelpVideoMessage;

// One node of the topic list; a node without a video only groups its children. Nodes with two videos use
// the second for a general practitioner.
struct HelpTopic {
    const char* caption;
    int level;  // 0 top, 1 child of the last top node
    const char* video;
    const char* gpVideo;
};
extern const HelpTopic kHelpTopics[25];

// The file of help video name ("12", "t16", "SorryA"), looked up in the folder of the setting
// Help/VideoFolder when given, else in "help" under the data folder, "help" beside the program and the
// program folder itself; empty when there is none.
QString helpVideoFile(const QString& name);

class TWizzForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCollapsedWidth = 25;
    static constexpr int kExpandedWidth = 600;
    static constexpr int kPanelHeight = 400;
    static constexpr const char* VideoFolderKey = "Help/VideoFolder";

    explicit TWizzForm(QWidget* parent = nullptr);

    QFrame* ShockwaveFlash1 = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

    // Plays topic video n; n <= 0 or a video that cannot be played plays the fallback video.
    void TakeMeHelp(int n);
    // Shows the video window and plays the file there; false when it could not be played.
    bool ShowMovieWindow(const QUrl& file);
    // Plays the panel's own introduction ("3000").
    void ShowIntroHelp(const QString& code);
    // The panel's commands: "HelpBtn" opens or closes the panel, "PredhBtn" opens the examination records,
    // "NewBtn" starts a new examination; anything else is ignored.
    void ShockwaveFlash1FSCommand(const QString& command, const QString& args = {});
    void TreeView1Click();
    void BitBtn1Click();
    void BitBtn2Click();

    bool expanded() const { return width() >= kExpandedWidth; }
    int introPlayCount() const { return introPlays_; }
    // The video window in use; the one of the start-up table unless set (tests).
    void setMovieWindow(TMovieForm* movie) { movie_ = movie; }
    TMovieForm* movieWindow() const;

private:
    void playWithFallback(const QString& name);
    bool playVideo(const QString& name);
    void triggerMainCommand(const QString& text);
    QWidget* mainWindow() const;
    void setPanelWidth(int w);

    QLabel* intro_ = nullptr;
    TMovieForm* movie_ = nullptr;
    int introPlays_ = 0;
};

}  // namespace quorvel
