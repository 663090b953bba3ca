#pragma once
// Placing and replacing the program's own windows.

#include <QString>

class QWidget;

namespace quorvel::ui {

// Centres window on over (its owner, the main window), or on its screen while over is missing or hidden.
void centreOver(QWidget* window, QWidget* over);

// Frees every direct child of owner named name: the older window a command opened under that component name,
// with whatever was typed into it.
void freeChildrenNamed(QWidget* owner, const QString& name);

}  // namespace quorvel::ui
