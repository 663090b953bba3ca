/*
 * Widens the shown columns of a table until their headings and, in an item-based table, their cell
 * texts fit, and adds up the growth.
 */
#include "platform/ui/GridFit.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>
#include <algorithm>

namespace quorvel::ui {

// Columns only ever grow here; one wide enough keeps its width. The result is in pixels, 0 without
// a grid or model.
int widenColumnsToTexts(QTableView* grid)
{
    if (!grid || !grid->model()) return 0;
    QHeaderView* header = grid->horizontalHeader();
    // Null for a plain QTableView, whose columns are then fitted to their headings alone.
    const auto* items = qobject_cast<QTableWidget*>(grid);
    // The header's text stands between its margins; a cell's between the item's focus margins.
    const int headingMargins = 4 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 4;
    const int cellMargins = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 2;
    int grown = 0;
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        // Qt reports width 0 for a hidden column, so its whole wanted width would count as growth.
        if (grid->isColumnHidden(c)) continue;
        int wanted = 0;
        if (!header->isHidden()) {
            const QString heading = grid->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            const QFontMetrics fm(header->font());
            int widest = 0;
            // A heading that wraps needs its longest word; any other its whole line.
            const QStringList parts = header->defaultAlignment() & Qt::TextWordWrap ? heading.split(QLatin1Char(' '))
                                                                                     : QStringList{heading};
            for (const QString& part : parts) widest = std::max(widest, fm.horizontalAdvance(part));
            if (widest > 0) wanted = widest + headingMargins;
        }
        if (items)
            for (int r = 0; r < items->rowCount(); ++r) {
                const QTableWidgetItem* item = items->item(r, c);
                // A cell spanning several columns has their joint width, so its text must not
                // widen the first one alone.
                if (!item || item->text().isEmpty() || items->columnSpan(r, c) > 1) continue;
                const QFontMetrics fm(item->font());
                int widest = 0;
                for (const QString& line : item->text().split(QLatin1Char('\n')))
                    widest = std::max(widest, fm.horizontalAdvance(line));
                wanted = std::max(wanted, widest + cellMargins);
            }
        if (wanted > grid->columnWidth(c)) {
            // Added before the resize, which replaces the old width: a column of 50 wanting 80
            // adds 30.
            grown += wanted - grid->columnWidth(c);
            grid->setColumnWidth(c, wanted);
        }
    }
    return grown;
}

}  // namespace quorvel::ui
