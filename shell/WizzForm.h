#pragma once
// The help side panel. It is created last at start; while it exists the program has video help.

#include <QWidget>

namespace quorvel {

class TWizzForm : public QWidget {
    Q_OBJECT
public:
    explicit TWizzForm(QWidget* parent = nullptr);
};

}  // namespace quorvel
