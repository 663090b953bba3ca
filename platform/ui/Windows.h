#pragma once
// Placing and replacing the program's own windows.

#include <QString>

class QWidget;

namespace quorvel::ui {

// Centres window on over (its owner, the main window), or on its screen while over is missing or hidden; the
// window stays within the screen's available area (without a window manager nothing else would keep it there).
void centreOver(QWidget* window, QWidget* over);

// Moves window into its screen's available area; the top-left corner wins when the window is larger than it.
void keepOnScreen(QWidget* window);

// Frees every direct child of owner named name: the older window a command opened under that component name,
// with whatever was typed into it.
void freeChildrenNamed(QWidget* owner, const QString& name);

}  // namespace quorvel::ui
