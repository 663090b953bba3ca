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

    // On a helper thread, for a screen of that pixel ratio and while the program sets itself up: reads the picture
    // the window kept at an earlier run, or, without one that fits, draws the window's shapes (all of it but the
    // text). The first paint of a splash window on such a screen takes them from there instead of drawing them
    // itself, and keeps the picture it finished. Call once, on the user-interface thread, once the application
    // object exists.
    static void prepareShapes(qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void paintText(QPainter& p);

    QString maker_;
    QImage picture_;  // the window's picture, drawn at the first paint
};

}  // namespace quorvel
