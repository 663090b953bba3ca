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
        if (!edit->isUndoAvailable()) {  // a masked field keeps no undo: what passes stays
            edit->setText(kept);
            edit->setCursorPosition(int(kept.size()));
            return;
        }
        // What the edit brought, found between what it left alone at either end of the text before it.
        edit->undo();
        const QString before = edit->text();
        qsizetype head = 0;
        while (head < before.size() && head < text.size() && before[head] == text[head]) ++head;
        qsizetype tail = 0;
        while (tail < before.size() - head && tail < text.size() - head &&
               before[before.size() - 1 - tail] == text[text.size() - 1 - tail])
            ++tail;
        const QString brought = keepAllowed(text.mid(head, text.size() - head - tail), allowed);
        // A key or paste that brings nothing the field takes changes nothing: a letter typed over a selected number
        // leaves the number (and its selection) as it was instead of deleting it.
        if (brought.isEmpty()) return;
        // A paste of a number with its separators ("750101-0010") keeps the digits.
        const QString taken = keepAllowed(text.left(head), allowed) + brought;
        edit->setText(keepAllowed(text, allowed));
        edit->setCursorPosition(int(taken.size()));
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
