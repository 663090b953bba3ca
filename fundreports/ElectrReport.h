#pragma once
// The window "Електронен отчет": the doctor chooses a month of the working year and "Отчет" writes the practice's
// monthly report file for the fund (MonthReportWriter), with its findings on the error board. Made once at
// start and hidden when closed; the menu commands show it while no document is open.

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QFileSystemModel;
class QTreeView;

namespace quorvel::db {
class Database;
}

namespace quorvel::fundreports {

class TMsgBoard;

class TElectrReport : public QWidget {
    Q_OBJECT
public:
    explicit TElectrReport(QWidget* parent = nullptr);

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QLabel* Label1;
    QComboBox* ComboBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox1;
    QPushButton* BitBtn4;
    QPushButton* BitBtn2;
    QLabel* Label6;

    // "Осигурителен статус": the month's insurance-status replies copied into "Osig_<month>" of a chosen folder.
    QWidget* TabSheet2;
    QLabel* Label2;
    QComboBox* DriveComboBox1;    // the mounted file systems: root, home, removable media
    QTreeView* DirectoryListBox1; // the folders of the chosen one
    QPushButton* BitBtn1;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;

    // The file dialog: the proposed name in, the chosen path out (empty when cancelled). A save dialog unless a
    // test puts its own answer here.
    std::function<QString(const QString& proposedName)> chooseReportFile;

    // Where the run reads and what it fills; by default the main window's database and the board "MsgBoard".
    void setDatabase(db::Database* database) { database_ = database; }
    void setBoard(TMsgBoard* board) { board_ = board; }

    // "Отчет".
    void BitBtn4Click();

    // "Експорт".
    void BitBtn1Click();
    // The folder the export writes into (its "Osig_<month>" folder is made inside), and its choice as the folder
    // list makes it.
    QString chosenFolder() const { return chosenFolder_; }
    void setChosenFolder(const QString& folder);

    // Shows the window (the menu commands).
    static void showReport();

private:
    db::Database* database() const;
    TMsgBoard* board() const;
    QString askForFile(const QString& proposedName);
    void buildStatusTab();
    void showDrive(int index);

    db::Database* database_ = nullptr;
    TMsgBoard* board_ = nullptr;
    QFileSystemModel* folders_ = nullptr;
    QString chosenFolder_;
};

}  // namespace quorvel::fundreports
