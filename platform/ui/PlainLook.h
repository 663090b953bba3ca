#pragma once
// Text colours, bold text and ruled panels set through the palette and the font instead of a style sheet. The
// first style sheet in a process sets up Qt's style-sheet machinery, and every widget under one is matched against
// its rules when it is polished; the windows that come up before the log-in use these instead, so that start-up
// does not pay for that. They look the same as the style-sheet rules they replace.

#include <QColor>
#include <QFrame>

class QApplication;
class QLineEdit;
class QWidget;

namespace quorvel::ui {

// The widget's text in colour, enabled or not (a style sheet's "color").
void setTextColour(QWidget* w, const QColor& colour);
// The widget's text in colour while enabled and in disabledColour while disabled.
void setTextColours(QWidget* w, const QColor& colour, const QColor& disabledColour);
// The widget's own font made bold.
void setBold(QWidget* w);
// The character a password edit shows for each typed one (a style sheet's "lineedit-password-character").
void setPasswordCharacter(QLineEdit* edit, QChar shown);

// A text area of several lines and a list show the keyboard's focus with the frame a one-line box shows (the style
// leaves their frames alike with or without it). Installed once on the application, as its style.
void showFocusOnEveryBox(QApplication& app);

// A panel with a one-pixel rule along its bottom edge, drawn over its last row of pixels (the bottom margin of
// its layout); with a background colour it fills itself with that colour.
class RuledPanel : public QFrame {
public:
    explicit RuledPanel(const QColor& rule, QWidget* parent = nullptr);
    void setBackground(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor rule_;
};

}  // namespace quorvel::ui
