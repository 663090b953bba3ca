#include "patients/FieldFilters.h"

#include <QEvent>
#include <QLineEdit>
#include <QProxyStyle>
#include <QScreen>
#include <QValidator>

#include "platform/ui/CallWait.h"
#include "platform/ui/Messages.h"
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

// Any text up to a number of characters; a longer one is no text of the field at all. Remembers the length of the
// last text it refused, for the field to say why.
class LengthLimit : public QValidator {
public:
    LengthLimit(int width, QObject* parent) : QValidator(parent), width_(width) {}
    State validate(QString& text, int&) const override
    {
        if (text.size() <= width_) return Acceptable;
        refused_ = int(text.size());
        return Invalid;
    }
    int refused() const { return refused_; }
    int width() const { return width_; }
    void setWidth(int width) { width_ = width; }
    QString caption;

private:
    int width_;
    mutable int refused_ = 0;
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

void limitLength(QLineEdit* edit, int width, const QString& caption)
{
    QString name = caption.simplified();
    if (name.endsWith(u':')) name.chop(1);
    name = name.trimmed();
    // A field limited before (a window that lives on while the database under it changes) takes the new width.
    if (auto* limit = dynamic_cast<LengthLimit*>(const_cast<QValidator*>(edit->validator()))) {
        limit->setWidth(width);
        limit->caption = name;
        return;
    }
    edit->setMaxLength(32767);  // QLineEdit's own limit, which would cut a paste short
    auto* limit = new LengthLimit(width, edit);
    limit->caption = name;
    edit->setValidator(limit);
    QObject::connect(edit, &QLineEdit::inputRejected, edit, [limit] {
        if (limit->refused() <= limit->width()) return;
        const QString text = QStringLiteral("Полето \"%1\" побира най-много %2 знака. Текст от %3 знака не е приет: "
                                            "проверете го (например за излишни интервали) и го въведете отново.")
                                 .arg(limit->caption)
                                 .arg(limit->width())
                                 .arg(limit->refused());
        // After the field has finished with the key or the paste.
        ui::afterCalls(limit, [text] { ui::showMessage(QStringLiteral("Внимание"), text); });
    });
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
