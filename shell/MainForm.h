#pragma once
// The main window: the multiple-document frame of the program. Its creation prepares the workstation before
// any database is open (library swap, folders, firewall rules, start markers, database paths, working year).
// Its menus and toolbar stay disabled until a log-in succeeds; examination windows and most other windows open
// inside its workspace.

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class QMdiArea;
class QMenu;
class QToolBar;
class QLabel;
class QCheckBox;
class QAction;
class QFrame;

namespace quorvel {

class TDataModule1;
class TDataModule2;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);

    // The start sequence, run once by the start-up right after the window is built. It runs before either data
    // module exists and touches no database.
    void FormCreate();

    QMdiArea* workspace() const { return mdi_; }
    QToolBar* ToolBar2 = nullptr;
    QMenu *File1 = nullptr, *Edit1 = nullptr, *N2 = nullptr, *N12 = nullptr, *Window1 = nullptr, *N17 = nullptr,
          *N28 = nullptr, *Help1 = nullptr, *Services = nullptr;
    // Menu items that the log-in switches off on its own (the rest of the menus come with their commands).
    QAction *FileNewItem = nullptr, *N5 = nullptr, *N3 = nullptr, *N4 = nullptr, *N6 = nullptr, *N8 = nullptr,
            *N10 = nullptr, *N39 = nullptr, *N11 = nullptr;
    QAction* FileExitItem = nullptr;  // "Изход"
    QAction* N47 = nullptr;           // "Архив"

    // The window's action list.
    QAction *FileNew1 = nullptr, *FileExit1 = nullptr, *HelpAbout1 = nullptr, *EditCut1 = nullptr,
            *EditCopy1 = nullptr, *EditPaste1 = nullptr, *WindowCascade1 = nullptr, *WindowTileHorizontal1 = nullptr,
            *WindowTileVertical1 = nullptr, *WindowMinimizeAll1 = nullptr, *WindowArrangeAll1 = nullptr;

    QCheckBox* CheckBox1 = nullptr;  // "Преглежда заместващ лекар"
    QLabel* Label1 = nullptr;        // remaining monthly limit
    QFrame* Panel3 = nullptr;        // version and the maker's support contacts
    QLabel* Label3 = nullptr;        // the program version, read by the update check
    QLabel* Label9 = nullptr;        // "Изпрати съобщ."
    QFrame* PanelK = nullptr;        // "Превишен рег. стандарт", shown by the referral-standards monitor

    // While on, showing, resizing and moving the window keep the help panel docked at its right edge.
    bool HelpPanelDocked = false;
    // The start-page window once it is set up after log-in; kept filling the workspace.
    QPointer<QWidget> StartPageWindow;
    // The patient-list import window the menu command creates; its worker reads it.
    QPointer<QWidget> PatListForm;

    // Enables or disables every menu the log-in opens, and the toolbar.
    void setMenusEnabled(bool enabled);
    // Appends "No connection to DB : " with the date and time to LANError.txt.
    void LanError();
    // Whether the computer is on line (the program's one on-line test).
    bool FuncAvail() const;
    // Shows the window that receives an electronic referral. User-interface thread only; workers use
    // seams::ShowNapFromOPL.
    void ShowNapFromOPL();
    // Places the help panel at the right edge of the window, centred on its height.
    void DockHelpPanel();
    // The second status-bar panel: "Текуща година: <year>".
    void showWorkingYear(int year);

    // The data modules the exit and the archive work on; the program's own ones (by component name) until set.
    void setDataModules(TDataModule1* main, TDataModule2* documents);
    TDataModule1* dataModule1() const;
    TDataModule2* dataModule2() const;

    // The close gate and the exit sequence, run for every request to close the window. True when the window may
    // close. While the sequence runs, further requests are refused.
    bool FormClose();
    // Shuts the database at path down with gfix before its file is copied; false when gfix failed or did not
    // finish within shutTimeoutMs.
    bool ShutDB(const QString& path);
    int shutTimeoutMs = 100000;
    // "Архив": a copy of the main and the documents database, made with gbak, under a file name the user chooses.
    void N47Click();
    // The save dialog of "Архив" (folder: the archive folder); an empty name means the user cancelled.
    std::function<QString(const QString& folder, const QString& suggestedName)> chooseArchiveFile;

    // Called once the window has agreed to close (the exit, the fatal path): the program ends then, whatever
    // other window is still open.
    std::function<void()> programEnds;

    // True when the start sequence found an empty first line in nastr.txt: the program ends before any window
    // can be used.
    bool endRequested() const { return endRequested_; }

    // Settings of the installation shown on Panel3.
    static constexpr const char* SupportSkypeKey = "Support/SkypeContact";
    static constexpr const char* SupportEmailKey = "Support/ContactEmail";
    static constexpr const char* SupportPhoneKey = "Support/Telephone";

    static constexpr const char* kProgramVersion = "8003";

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the window's keyboard goes when nothing of it that takes keys has it (the workspace itself, or the tick
    // box by the window's activation): the sheet in use, else the menus, as Alt alone gives them.
    void keyboardHome();
    void buildActions();
    void buildToolBar();
    QFrame* buildPanel3();
    QFrame* buildPanelK();
    // Buttons and commands whose windows are part of the program only once those windows are built.
    void updateCommandAvailability();
    void fitStartPage();
    void scrollActiveChildTo(const QString& controlName);
    void tileSubWindows(Qt::Orientation stacking);
    void arrangeMinimized();
    // Messages of the start sequence are shown once the message loop runs, above the main window and not
    // behind the splash window, which stays on top while the objects are created.
    void deferMessage(const QString& caption, const QString& text);

    // The steps of the exit sequence after the gate; true when the window may close.
    bool runExitSequence();
    // Puts back the connections a refused exit had closed.
    void restoreConnections();
    // The archive folder of the practice (SECPARAM.ARX_PATH); empty when none is set.
    QString archiveFolder();

    void ToolButton1Click();
    void ToolButton12Click();
    void ToolButton2Click();
    void Label9Click();

    QMdiArea* mdi_;
    QLabel* statusPanel0_ = nullptr;
    QLabel* statusPanel1_ = nullptr;
    QAction *toolButton1_ = nullptr, *toolButton12_ = nullptr;
    bool endRequested_ = false;
    bool exitRunning_ = false;
    TDataModule1* dm1_ = nullptr;
    TDataModule2* dm2_ = nullptr;
    QString mainClosedByExit_;  // the main database the exit disconnected, to reconnect after a refusal
    QString docsClosedByExit_;
    std::vector<std::pair<QString, QString>> pendingMessages_;
};

}  // namespace quorvel
