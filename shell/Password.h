#pragma once
// The log-in window: sits on top of the main window from the start, translucent, until a user logs in.

#include <QDialog>

class QLineEdit;
class QPushButton;
class QLabel;
class QGroupBox;

namespace quorvel {

class TPassword : public QDialog {
    Q_OBJECT
public:
    explicit TPassword(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* Edit1;
    QLabel* Label2;
    QLineEdit* MaskEdit1;
    QPushButton* BitBtn1;
    QGroupBox* RadioGroup1;
};

}  // namespace quorvel
