#include "platform/ui/PlainLook.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>
#include <QWidget>

namespace quorvel::ui {

namespace {

// The application's own style but for the character shown in place of each typed one.
class PasswordCharacterStyle : public QProxyStyle {
public:
    PasswordCharacterStyle(QChar shown, QObject* owner)
        : QProxyStyle(QApplication::style()->name()), shown_(shown)
    {
        setParent(owner);
    }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter) return shown_.unicode();
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

private:
    QChar shown_;
};

// The application's own style but for the frame of a text area or list that has the keyboard: drawn as a one-line
// box's, which shows the focus.
class FocusFrameStyle : public QProxyStyle {
public:
    FocusFrameStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_Frame && (option->state & State_HasFocus) && scrollingBox(widget)) element = PE_FrameLineEdit;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

private:
    static bool scrollingBox(const QWidget* w)
    {
        return qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
               qobject_cast<const QAbstractItemView*>(w);
    }
};

}  // namespace

void showFocusOnEveryBox(QApplication& app)
{
    if (dynamic_cast<FocusFrameStyle*>(app.style())) return;
    app.setStyle(new FocusFrameStyle);
}

void setTextColours(QWidget* w, const QColor& colour, const QColor& disabledColour)
{
    // Every role a widget may draw its text in: a label on a toolbar draws in the button text's.
    QPalette p = w->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor& c = g == QPalette::Disabled ? disabledColour : colour;
        for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) p.setColor(g, r, c);
    }
    w->setPalette(p);
}

void setTextColour(QWidget* w, const QColor& colour) { setTextColours(w, colour, colour); }

void setBold(QWidget* w)
{
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}

void setPasswordCharacter(QLineEdit* edit, QChar shown)
{
    edit->setStyle(new PasswordCharacterStyle(shown, edit));
}

RuledPanel::RuledPanel(const QColor& rule, QWidget* parent) : QFrame(parent), rule_(rule)
{
    setFrameShape(QFrame::NoFrame);
}

void RuledPanel::setBackground(const QColor& colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
    setAutoFillBackground(true);
}

void RuledPanel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(0, height() - 1, width(), 1, rule_);
}

}  // namespace quorvel::ui
