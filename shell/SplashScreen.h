#pragma once
// The window shown while the program creates its long-lived windows.

#include <QImage>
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
    void paintShapes(QPainter& p);
    void paintText(QPainter& p);

    QString maker_;
    QImage picture_;  // the window's picture, drawn at the first paint
};

}  // namespace quorvel
