#pragma once
// The window "Обединявани файлове": the doctors' report files of a group practice listed in order and joined
// into one output file (ReportJoin). Freed when closed, so every opening starts with an empty list.

#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace quorvel::fundreports {

class TConcatXML : public QWidget {
    Q_OBJECT
public:
    explicit TConcatXML(QWidget* parent = nullptr);

    QListWidget* ListBox1;
    QLabel* Label1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn5;
    QLineEdit* Edit1;
    QLabel* Label2;
    QPushButton* BitBtn4;
    QLabel* Label3;
    QPushButton* BitBtn3;
    QPushButton* BitBtn2;
    QPlainTextEdit* Memo1;

    // The file dialog of "Добави" and "Избор": the preset file name in, the chosen path out (empty when
    // cancelled). An open dialog without a filter unless a test puts its own answer here.
    std::function<QString(const QString& presetName)> chooseFile;

    QStringList files() const;

    void BitBtn1Click();  // "Добави"
    void BitBtn4Click();  // "Избор"
    void BitBtn3Click();  // "Обедини"

    // The menu commands: "replace" frees an open window and opens a new one, "keep" shows the open one.
    static void openReplace();
    static void openKeep();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString askForFile(const QString& presetName);
};

}  // namespace quorvel::fundreports
