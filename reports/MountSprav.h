#pragma once
// The window of the monthly lists: one panel a list, each with its month box and buttons; the commands that open
// it show the one panel they are for.

#include <QWidget>
#include <functional>

class QComboBox;
class QPushButton;

namespace quorvel {
class TSpravki;
}
namespace quorvel::db {
class Database;
}

namespace quorvel::reports {

class TMountSprav : public QWidget {
public:
    // viewer: the record-search window that shows lists 2 and 3; year: the working year.
    TMountSprav(db::Database& database, int year, int doctorId, std::function<TSpravki*()> viewer,
                QWidget* parent = nullptr);

    QWidget *Panel1 = nullptr, *Panel2 = nullptr, *Panel3 = nullptr;
    QComboBox *ComboBox1 = nullptr, *ComboBox2 = nullptr, *ComboBox3 = nullptr, *ComboBox4 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr, *BitBtn4 = nullptr, *BitBtn5 = nullptr,
                *BitBtn6 = nullptr, *BitBtn7 = nullptr;

    // Shows panel 1, 2 or 3 alone.
    void showPanel(int panel);

    void BitBtn1Click();  // list 1 into a workbook
    void BitBtn3Click();  // list 2 into the record-search window
    void BitBtn5Click();  // list 3 into the record-search window
    void BitBtn7Click();  // list 3 into a workbook

    const QString& lastPath() const { return lastPath_; }

private:
    db::Database& db_;
    int year_;
    int doctorId_;
    std::function<TSpravki*()> viewer_;
    QString lastPath_;
};

}  // namespace quorvel::reports
