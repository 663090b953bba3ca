#pragma once
// The main window: the multiple-document frame of the program. Its menus and toolbar stay disabled until a
// log-in succeeds; examination windows and most other windows open inside its workspace.

#include <QMainWindow>

class QMdiArea;
class QMenu;
class QToolBar;
class QLabel;
class QCheckBox;
class QAction;

namespace quorvel {

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);

    QMdiArea* workspace() const { return mdi_; }
    QToolBar* ToolBar2 = nullptr;
    QMenu *File1 = nullptr, *Edit1 = nullptr, *N2 = nullptr, *N12 = nullptr, *Window1 = nullptr, *N17 = nullptr,
          *N28 = nullptr, *Help1 = nullptr, *Services = nullptr;
    // Menu items that the log-in switches off on its own (the rest of the menus come with their commands).
    QAction *FileNewItem = nullptr, *N5 = nullptr, *N3 = nullptr, *N4 = nullptr, *N6 = nullptr, *N8 = nullptr,
            *N10 = nullptr, *N39 = nullptr, *N11 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QLabel* Label1 = nullptr;

    // Enables or disables every menu the log-in opens, and the toolbar.
    void setMenusEnabled(bool enabled);
    // Appends "No connection to DB : " with the date and time to LANError.txt.
    void LanError();
    // Whether the computer is on line (the program's one on-line test).
    bool FuncAvail() const;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QMdiArea* mdi_;
};

}  // namespace quorvel
