#include "patients/FieldFilters.h"

#include <QEvent>
#include <QLineEdit>
#include <QProxyStyle>
#include <QScreen>

#include "platform/ui/Windows.h"
#include "shell/CommonVarHelpers.h"
#include "shell/FormRegistry.h"

namespace quorvel {

namespace {

class HashMaskStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter) return '#';
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

// Switches the keyboard to one layout whenever the field it watches takes the focus.
class LayoutOnFocus : public QObject {
public:
    LayoutOnFocus(const QString& layout, QObject* parent) : QObject(parent), layout_(layout) {}
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::FocusIn) SwitchKeyboard(layout_);
        return QObject::eventFilter(watched, e);
    }

private:
    QString layout_;
};

}  // namespace

QString keepAllowed(const QString& text, const std::function<bool(QChar)>& allowed)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (allowed(c)) out += c;
    return out;
}

void keepOnly(QLineEdit* edit, std::function<bool(QChar)> allowed)
{
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, allowed](const QString& text) {
        const QString kept = keepAllowed(text, allowed);
        if (kept == text) return;
        edit->setText(kept);
        edit->setCursorPosition(int(kept.size()));
    });
}

void maskWithHash(QLineEdit* edit)
{
    auto* style = new HashMaskStyle;
    style->setParent(edit);
    edit->setStyle(style);
    edit->setEchoMode(QLineEdit::Password);
    // A password is stored hashed from what was typed: any character goes, as it does at the log-in.
    ui::allowAnyCharacter(edit);
}

void switchToCyrillicOnEnter(QWidget* field)
{
    field->installEventFilter(new LayoutOnFocus(QStringLiteral("Bg"), field));
}

void switchToLatinOnEnter(QWidget* field) { field->installEventFilter(new LayoutOnFocus(QStringLiteral("En"), field)); }

void centreOnMainWindow(QWidget* window)
{
    ui::centreOver(window, qobject_cast<QWidget*>(FormRegistry::instance().find(QStringLiteral("MainForm"))));
}

}  // namespace quorvel
