#pragma once
// The window shown while the program creates its long-lived windows.

#include <QWidget>

class QPainter;

namespace quorvel {

class TSplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit TSplashScreen(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void paintContents(QPainter& p);

    QString maker_;
};

}  // namespace quorvel
