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

    // Draws the window's shapes (all of it but the text) on a helper thread for a screen of that pixel ratio, while
    // the program sets itself up; the first paint of a splash window on such a screen takes them from there
    // instead of drawing them itself. Call once, on the user-interface thread, once the application object exists.
    static void prepareShapes(qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void paintText(QPainter& p);

    QString maker_;
    QImage picture_;  // the window's picture, drawn at the first paint
};

}  // namespace quorvel
