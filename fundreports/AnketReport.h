#pragma once
// The window `Отчет "Анкетна карта"` (TAnketReport): a month, "Отчет" to write the questionnaire-card report with
// its findings on the error board, and "Напълно попълнени" to mark every card as fully filled. The window only
// asks and shows; InquiryReport does the work.

#include <QString>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace quorvel::db {
class Database;
}

namespace quorvel::fundreports {

class TMsgBoard;

// The failure text of the recoding hand-off.
inline const QString kInquiryRecodeError = QStringLiteral("Грешка при кодиране на отчет анкетни карти!");

class TAnketReport : public QWidget {
    Q_OBJECT
public:
    explicit TAnketReport(QWidget* parent = nullptr);

    QLabel* Label1;
    QComboBox* ComboBox1;
    QPushButton* BitBtn2;  // "Отчет"
    QPushButton* BitBtn1;  // "Изход"
    QLabel* Label6;        // shown while a run works
    QLabel* Label2;
    QPushButton* BitBtn3;  // "Напълно попълнени"

    // The save dialog: the proposed name in, the chosen path out (empty when cancelled). A file dialog unless a
    // test puts its own answer here.
    std::function<QString(const QString& proposedName)> chooseReportFile;

    // Where the run reads; by default the main window's databases and the program's error board.
    void setDatabases(db::Database* main, db::Database* documents)
    {
        main_ = main;
        documents_ = documents;
    }
    void setBoard(TMsgBoard* board) { board_ = board; }
    // How long the mark waits for a card another workstation holds.
    int lockTimeoutSeconds = 5;

    void BitBtn2Click();  // "Отчет"
    void BitBtn3Click();  // "Напълно попълнени"

    // The menu command: shows the window centred on the main window, on top.
    static void showReport();

private:
    db::Database* mainDatabase() const;
    db::Database* documentsDatabase() const;
    TMsgBoard* board() const;
    QString askForFile(const QString& proposedName);
    void runReport(TMsgBoard* board);

    db::Database* main_ = nullptr;
    db::Database* documents_ = nullptr;
    TMsgBoard* board_ = nullptr;
};

}  // namespace quorvel::fundreports
