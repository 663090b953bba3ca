#pragma once
// The sheet-inventory window "Опис амб. листи" (TSimpAmbDesc): a month of the working year and four monthly
// inventories of the ambulatory sheets, each written as a new workbook through the shared inventory frame
// (fundreports/SheetInventory.h). A button acts once an inventory list is set for it.

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;

namespace quorvel {
class TDataModule1;
}

namespace quorvel::fundreports {

class SheetInventoryList;

class TSimpAmbDesc : public QWidget {
    Q_OBJECT
public:
    explicit TSimpAmbDesc(TDataModule1& dm, QWidget* parent = nullptr);

    QLabel* Label1;
    QComboBox* ComboBox1;
    QPushButton* BitBtn1;  // "Отчет "
    QPushButton* BitBtn2;  // "Опис СИМП"
    QPushButton* BitBtn3;  // "Опис ОПЛ"
    QPushButton* BitBtn4;  // "Опис ОПЛ 2"

    // Gives button 1 to 4 its inventory: a new list for each run. A button without one stays disabled.
    using ListFactory = std::function<std::unique_ptr<SheetInventoryList>()>;
    void setInventory(int button, ListFactory factory);

    // Runs the inventory of button 1 to 4: nothing while another workbook export is being written (after the
    // data module's message) or while the month box names no month; otherwise the frame writes the workbook and
    // it is opened in the desktop's spreadsheet program.
    void runInventory(int button);

    // The menu commands: "Опис на амб. листи" always opens a new window, "Опис на амбулаторни листи" shows the
    // open one.
    static void openReplace();
    static void openKeep();

private:
    QPushButton* buttonAt(int button) const;

    TDataModule1& dm_;
    std::array<ListFactory, 4> inventories_;
};

}  // namespace quorvel::fundreports
