// A grid of many columns as the main menu opens it on a practice's screen: every column in sight, its heading and its
// texts whole (a long one on two lines), without scrolling sideways.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include "app/DeskProgram.h"
#include "app/MenuCommands.h"

using namespace quorvel;

namespace {

TEST(ColumnsInSight, TheDrugListShowsEveryColumnOnTheScreen)
{
    test::DeskProgram desk(test::DeskProgram::Practice::GeneralPractitioner);
    ASSERT_NE(desk.main, nullptr);
    test::closeWindows(test::commandWindows(*desk.main));
    ASSERT_TRUE(mainmenu::run(QStringLiteral("N4")));  // "Лекарствени средства"
    QCoreApplication::processEvents();
    QWidget* window = nullptr;
    for (const QPointer<QWidget>& w : test::commandWindows(*desk.main))
        if (w && w->objectName() == QLatin1String("Medicine")) window = w;
    ASSERT_NE(window, nullptr);
    auto* grid = window->findChild<QTableView*>(QStringLiteral("DBGrid1"));
    ASSERT_NE(grid, nullptr);
    EXPECT_LE(window->frameGeometry().width(), window->screen()->availableGeometry().width());
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
    const QHeaderView* header = grid->horizontalHeader();
    for (int c = 0; c < header->count(); ++c)
        EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c), grid->viewport()->width())
            << grid->model()->headerData(c, Qt::Horizontal).toString().toStdString();
    test::closeWindows({window});
}

}  // namespace
