#pragma once
// The support call window: a small borderless strip with one button that calls the support team's Skype contact.
// It is shown once the Skype client runs; until then it stays hidden and looks every two seconds.

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace quorvel {

class TSkypeForm : public QWidget {
    Q_OBJECT
public:
    explicit TSkypeForm(QWidget* parent = nullptr);

    QPushButton* BitBtn2;  // the call
    QPushButton* BitBtn1;  // "X"
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QFrame* Shape1;
    QFrame* Shape2;
    QTimer* SkipeTimer;

    void BitBtn2Click();
    void SkipeTimerTimer();

    // The main-menu command: no client, the message; otherwise a new window under "SkypeWin" (the older one freed),
    // shown at once when the client runs, else after the client has been started and is up.
    static TSkypeForm* open(QWidget* owner);

    static QString refusedText(const QString& contact);
};

}  // namespace quorvel
