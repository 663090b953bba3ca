#pragma once
// Grids whose columns show their texts whole: a column is widened to its heading (the header's, or the heading
// and row captions a grid keeps as cells of its own) when the width it was given cuts it.

class QTableView;

namespace quorvel::ui {

// Widens each column of grid that cuts its heading, or a text of its cells when the grid's items are its own
// (QTableWidget); never narrows one. Returns how much wider the columns became together, for the window to grow
// by as much.
int widenColumnsToTexts(QTableView* grid);

}  // namespace quorvel::ui
