#pragma once
// The window shown while the program creates its long-lived windows.

#include <QWidget>

namespace quorvel {

class TSplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit TSplashScreen(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString maker_;
};

}  // namespace quorvel
