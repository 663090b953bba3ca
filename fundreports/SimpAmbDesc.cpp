/*
 * Lets the user pick a month and start one of four inventories by button. The constructor gives
 * each button a factory through setInventory(); a click goes to runInventory(), which makes a new
 * list from the factory, hands it to a SheetInventoryFrame with the month, and opens the saved
 * workbook. The run happens inside the click handler, so the window is disabled until it ends.
 */
#include "fundreports/SimpAmbDesc.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "fundreports/AmbulatoryInventory.h"
#include "fundreports/MonthBox.h"
#include "fundreports/SectionedInventory.h"
#include "fundreports/SheetInventory.h"
#include "fundreports/SpecialistCheck.h"
#include "platform/office/WorkbookWriter.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "shell/BordMessage.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel::fundreports {

namespace {
// Serves both as the window's object name and as the name given to the mainmenu openers; one
// constant keeps the two equal.
const QString kName = QStringLiteral("SimpAmbDesc");
const QString kCaption = QStringLiteral("Внимание");

// Gives null when there is no main window or it has no data module, because the window keeps a
// reference to the module and cannot exist without one.
QWidget* createWindow(QWidget* owner)
{
    TMainForm* main = mainmenu::mainWindow();
    TDataModule1* dm = main ? main->dataModule1() : nullptr;
    if (!dm) return nullptr;
    return new TSimpAmbDesc(*dm, owner);
}
}  // namespace

TSimpAmbDesc::TSimpAmbDesc(TDataModule1& dm, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), dm_(dm)
{
    setObjectName(kName);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Опис амб. листи"));

    Label1 = new QLabel(QStringLiteral("За месец"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ComboBox1 = monthBox(this);
    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Отчет "));
    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("Опис СИМП"));
    BitBtn3 = ui::button(this, "BitBtn3", QStringLiteral("Опис ОПЛ"));
    BitBtn4 = ui::button(this, "BitBtn4", QStringLiteral("Опис ОПЛ 2"));

    auto* month = new QHBoxLayout;
    month->addWidget(Label1);
    month->addWidget(ComboBox1, 1);
    auto* buttons = new QGridLayout;
    buttons->addWidget(BitBtn1, 0, 0);
    buttons->addWidget(BitBtn2, 0, 1);
    buttons->addWidget(BitBtn3, 1, 0);
    buttons->addWidget(BitBtn4, 1, 1);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(6, 6, 6, 6);
    box->addLayout(month);
    box->addLayout(buttons);

    for (int b = 1; b <= 4; ++b) {
        // Disabled first, since setInventory() below enables a button again; b is captured by
        // value, so each click keeps its own number.
        buttonAt(b)->setEnabled(false);
        connect(buttonAt(b), &QPushButton::clicked, this, [this, b] { runInventory(b); });
    }
    setInventory(1, [] { return std::make_unique<SpecialistCheckList>(TBordMessage::shared()); });
    setInventory(2, [] { return std::make_unique<SpecialistSheetInventory>(); });
    setInventory(3, [] { return std::make_unique<GpSheetInventory>(); });
    // CommonVar.DoctorId is read when the list is made at a click, not when the window opens.
    setInventory(4, [] { return std::make_unique<GpSectionedInventory>(CommonVar.DoctorId); });
}

QPushButton* TSimpAmbDesc::buttonAt(int button) const
{
    switch (button) {
    case 1: return BitBtn1;
    case 2: return BitBtn2;
    case 3: return BitBtn3;
    case 4: return BitBtn4;
    default: return nullptr;
    }
}

void TSimpAmbDesc::setInventory(int button, ListFactory factory)
{
    if (button < 1 || button > 4) return;
    // The factory is tested here because the next line moves it away; passing an empty one
    // disables the button.
    buttonAt(button)->setEnabled(bool(factory));
    inventories_[size_t(button - 1)] = std::move(factory);
}

void TSimpAmbDesc::runInventory(int button)
{
    if (button < 1 || button > 4 || !inventories_[size_t(button - 1)]) return;
    if (dm_.ExcelRun()) return;
    // An empty box, or a typed text that names none of the twelve months, is no month: nothing is begun.
    const int m = chosenMonth(ComboBox1);
    if (m < 1) return;
    // A CurrentYear of 0 falls back to today's calendar year.
    const int year = CommonVar.CurrentYear ? int(CommonVar.CurrentYear) : QDate::currentDate().year();
    const std::unique_ptr<SheetInventoryList> list = inventories_[size_t(button - 1)]();
    SheetInventoryFrame frame(dm_.SanvoroDB, CommonVar.UserId);
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto outcome = frame.run(*list, InventoryMonth{year, m});
    // Cursor and window are restored before the failure message, which would otherwise show under
    // the wait cursor. A button disabled on its own stays disabled, as Qt keeps that state apart
    // from the parent's.
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    if (outcome != SheetInventoryFrame::Outcome::Written) {
        ui::showMessage(kCaption, QStringLiteral("Описът не е съставен. ") + frame.error());
        return;
    }
    office::WorkbookWriter::openInDesktop(frame.path());  // says where the file is when it cannot open it
}

void TSimpAmbDesc::openReplace() { mainmenu::openReplace(kName, createWindow); }

void TSimpAmbDesc::openKeep() { mainmenu::openKeep(kName, createWindow); }

}  // namespace quorvel::fundreports
