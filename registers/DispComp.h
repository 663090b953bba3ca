#pragma once
// "Сравняване на диспансерните списъци": the dispensary register exchanged with the fund's workbooks. Puts a list
// in the submitted layout into the program (replacing the register or added to it), puts the fund's returned list
// in its place, compares a submitted-layout list with the register, and writes the entries begun in a period into
// the submitted layout. Opened from two menu commands, each in place of an open one; freed when closed.

#include <QWidget>
#include <functional>

#include "registers/DispExchange.h"

class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quorvel {

class TDispComp : public QWidget {
    Q_OBJECT
public:
    explicit TDispComp(QWidget* parent = nullptr, db::Database* db = nullptr);

    void setDatabase(db::Database* db) { db_ = db; }
    // The file dialog (no filter); an empty path is a cancelled dialog. Tests put their own choice here.
    std::function<QString()> chooseFile;

    QPushButton *BitBtn3, *BitBtn5;  // submitted layout: "Импорт на диспанс.", "Добавяне на диспанс."
    QPushButton* BitBtn6;            // returned layout: "Импорт на диспанс."
    QPushButton* BitBtn4;            // "Сравняване Excel"
    QDateEdit *DateTimePicker1, *DateTimePicker2;  // "От", "До"
    QPushButton* BitBtn1;            // "Експорт"
    QPushButton* BitBtn2;            // "Изход"
    QLabel* Label3;                  // the status
    QPlainTextEdit* Memo1;           // findings
    QPlainTextEdit* Memo2;           // instructions

    void BitBtn3Click();  // replace from the submitted layout
    void BitBtn5Click();  // add from the submitted layout
    void BitBtn6Click();  // replace from the returned layout
    void BitBtn4Click();  // compare
    void BitBtn1Click();  // export a period

    // The characters the returned list's cells may not bring along, turned into blanks.
    static QString CheckUncorrectSign(const QString& text) { return dispCheckUncorrectSign(text); }

private:
    db::Database* database() const;
    void runImport(DispListLayout layout, bool replace);
    bool readList(DispListLayout layout, std::vector<DispListRow>* rows);
    void addLines(const QStringList& lines);

    db::Database* db_;
};

}  // namespace quorvel
