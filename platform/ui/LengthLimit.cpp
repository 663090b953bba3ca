#include "platform/ui/LengthLimit.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QValidator>
#include <utility>

#include "platform/ui/CallWait.h"
#include "platform/ui/Messages.h"

namespace quorvel::ui {

namespace {

const char* const kCaptionProperty = "lengthLimitCaption";  // the caption a window gave the box

// Any text up to a number of characters that the box's own rule, if any, takes; a longer one is no text of the box
// at all. A longer text the program put into the box (a value read back) stays what it is: an edit that does not
// make it longer is taken, so that it can be shortened and the box still answers Return.
class LengthValidator : public QValidator {
public:
    LengthValidator(int width, QObject* parent) : QValidator(parent), width_(width) {}

    State validate(QString& text, int& pos) const override
    {
        if (text.size() > width_ && text.size() > shown_) {
            refused_ = lastRefused_ = text;
            return Invalid;
        }
        return rule_ ? rule_->validate(text, pos) : Acceptable;
    }
    void fixup(QString& text) const override
    {
        if (rule_) rule_->fixup(text);
    }

    int width() const { return width_; }
    void setWidth(int width) { width_ = width; }
    void setRule(QValidator* rule) { rule_ = rule; }
    // The text this refused since the last call; empty when the box's own rule refused it, or nothing was refused.
    QString takeRefused() { return std::exchange(refused_, QString()); }
    // The box's text has changed to text; true when it is a longer text this refused, which the program put in.
    bool shown(const QString& text)
    {
        shown_ = text.size();
        const bool putIn = text.size() > width_ && text == lastRefused_;
        refused_.clear();
        lastRefused_.clear();
        return putIn;
    }

private:
    int width_;
    qsizetype shown_ = 0;
    QPointer<QValidator> rule_;
    mutable QString refused_, lastRefused_;
};

LengthValidator* limitOf(const QLineEdit* edit)
{
    return edit ? dynamic_cast<LengthValidator*>(const_cast<QValidator*>(edit->validator())) : nullptr;
}

// A caption as a message names it: on one line, without a colon at its end.
QString tidy(QString caption)
{
    caption = caption.simplified();
    while (caption.endsWith(QLatin1Char(':'))) caption = caption.chopped(1).trimmed();
    return caption;
}

QString labelText(const QLabel* label)
{
    QString text = label->text();
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich) text = QTextDocumentFragment::fromHtml(text).toPlainText();
    if (label->buddy()) {
        // The keyboard mark of a label with a buddy is no letter of its caption; "&&" is an ampersand.
        text.replace(QLatin1String("&&"), QString(QChar(0xE000)));
        text.remove(QLatin1Char('&'));
        text.replace(QChar(0xE000), QLatin1Char('&'));
    }
    return tidy(text);
}

// The layout under root that holds item (a widget or a layout) itself, and the item's place in it.
QLayout* holderOf(QLayout* root, const QObject* item, int* index)
{
    for (int i = 0; i < root->count(); ++i) {
        QLayoutItem* it = root->itemAt(i);
        if ((it->widget() && it->widget() == item) || (it->layout() && it->layout() == item)) {
            *index = i;
            return root;
        }
        if (QLayout* inner = it->layout())
            if (QLayout* found = holderOf(inner, item, index)) return found;
    }
    return nullptr;
}

// The label that stands right before item: the cell to its left in a grid (above it when nothing is to its left),
// the label of its row in a form, the widget before it in a row or a column of widgets (before a row itself when
// the item is the row's first).
const QLabel* labelBefore(QLayout* root, const QObject* item)
{
    int index = -1;
    QLayout* holder = holderOf(root, item, &index);
    if (!holder) return nullptr;
    if (auto* form = qobject_cast<QFormLayout*>(holder)) {
        int row = -1;
        QFormLayout::ItemRole role = QFormLayout::LabelRole;
        form->getItemPosition(index, &row, &role);
        if (role != QFormLayout::FieldRole) return nullptr;
        QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
        return label ? qobject_cast<const QLabel*>(label->widget()) : nullptr;
    }
    if (auto* grid = qobject_cast<QGridLayout*>(holder)) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        // A box with nothing to its left (a long text across the window) has its label above it.
        QLayoutItem* left = column > 0 ? grid->itemAtPosition(row, column - 1) : nullptr;
        if (!left && row > 0) left = grid->itemAtPosition(row - 1, column);
        return left ? qobject_cast<const QLabel*>(left->widget()) : nullptr;
    }
    if (auto* box = qobject_cast<QBoxLayout*>(holder)) {
        for (int i = index - 1; i >= 0; --i) {
            QLayoutItem* before = box->itemAt(i);
            if (before->spacerItem()) continue;
            return qobject_cast<const QLabel*>(before->widget());
        }
        return box->direction() == QBoxLayout::LeftToRight ? labelBefore(root, box) : nullptr;
    }
    return nullptr;
}

// The box a label names: an editable list's own line edit is named as the list.
const QWidget* namedBox(const QWidget* box)
{
    if (auto* combo = qobject_cast<const QComboBox*>(box ? box->parentWidget() : nullptr); combo && combo->lineEdit() == box)
        return combo;
    return box;
}

// Tells, after the box has finished with the key or the paste, that a text of refused characters was not taken;
// nothing when stillRefused says the box took it after all.
void tellTooLong(QObject* context, const QWidget* box, int width, qsizetype refused,
                 std::function<bool()> stillRefused = {})
{
    afterCalls(context, [box = QPointer<const QWidget>(box), width, refused, stillRefused] {
        if (!box || (stillRefused && !stillRefused())) return;
        showMessage(QStringLiteral("Внимание"), tooLongMessage(captionOf(box), width, refused));
    });
}

// Takes back a change that makes a long text longer than its width.
class MemoLimit : public QObject {
public:
    MemoLimit(QPlainTextEdit* memo, int width, std::function<qsizetype(const QString&)> storedLength)
        : QObject(memo), memo_(memo), width_(width), storedLength_(std::move(storedLength))
    {
        accepted_ = memo->toPlainText();
        caret_ = memo->textCursor().position();
        connect(memo, &QPlainTextEdit::textChanged, this, [this] { changed(); });
        connect(memo, &QPlainTextEdit::cursorPositionChanged, this, [this] {
            if (!restoring_ && memo_->toPlainText() == accepted_) caret_ = memo_->textCursor().position();
        });
    }
    void set(int width, std::function<qsizetype(const QString&)> storedLength)
    {
        width_ = width;
        if (storedLength) storedLength_ = std::move(storedLength);
    }

private:
    qsizetype length(const QString& text) const { return storedLength_ ? storedLength_(text) : text.size(); }

    void changed()
    {
        if (restoring_) return;
        const QString text = memo_->toPlainText();
        const qsizetype n = length(text);
        if (n <= width_) {
            accepted_ = text;
            caret_ = memo_->textCursor().position();
            return;
        }
        restoring_ = true;
        memo_->setPlainText(accepted_);
        QTextCursor c = memo_->textCursor();
        c.setPosition(int(std::min<qsizetype>(caret_, accepted_.size())));
        memo_->setTextCursor(c);
        restoring_ = false;
        tellTooLong(this, memo_, width_, n);
    }

    QPlainTextEdit* memo_;
    int width_;
    std::function<qsizetype(const QString&)> storedLength_;
    QString accepted_;
    int caret_ = 0;
    bool restoring_ = false;
};

}  // namespace

void limitLength(QLineEdit* edit, int width, const QString& caption)
{
    if (!caption.isEmpty()) edit->setProperty(kCaptionProperty, tidy(caption));
    // A box limited before takes the new width.
    if (LengthValidator* limit = limitOf(edit)) {
        limit->setWidth(width);
        return;
    }
    auto* limit = new LengthValidator(width, edit);
    limit->setRule(const_cast<QValidator*>(edit->validator()));
    limit->shown(edit->text());
    edit->setMaxLength(32767);  // QLineEdit's own limit, which would cut a paste short
    edit->setValidator(limit);
    QObject::connect(edit, &QLineEdit::textChanged, limit, [edit, limit](const QString& text) {
        if (!limit->shown(text)) return;
        // A longer text the program put in (a value read back) is the box's now: checked again, the box takes it as
        // its own, so that a key after it is checked against it rather than let through unchecked.
        const QSignalBlocker quiet(edit);
        edit->setText(QString());
        edit->setText(text);
    });
    QObject::connect(edit, &QLineEdit::inputRejected, limit, [edit, limit] {
        const QString refused = limit->takeRefused();
        if (refused.isEmpty()) return;  // the box's own rule, which has nothing to say
        // A longer text the program puts in is refused by the check and then taken all the same: no refusal.
        tellTooLong(limit, edit, limit->width(), refused.size(), [edit, refused] { return edit->text() != refused; });
    });
}

void limitLength(QPlainTextEdit* memo, int width, const QString& caption,
                 std::function<qsizetype(const QString&)> storedLength)
{
    if (!caption.isEmpty()) memo->setProperty(kCaptionProperty, tidy(caption));
    for (QObject* child : memo->children())
        if (auto* limit = dynamic_cast<MemoLimit*>(child)) {
            limit->set(width, std::move(storedLength));
            return;
        }
    new MemoLimit(memo, width, std::move(storedLength));
}

void setValidator(QLineEdit* edit, QValidator* validator)
{
    if (validator && !validator->parent()) validator->setParent(edit);
    if (LengthValidator* limit = limitOf(edit)) {
        limit->setRule(validator);
        return;
    }
    edit->setValidator(validator);
}

int lengthLimit(const QLineEdit* edit)
{
    const LengthValidator* limit = limitOf(edit);
    return limit ? limit->width() : 0;
}

QString captionOf(const QWidget* box)
{
    if (!box) return {};
    const QString given = box->property(kCaptionProperty).toString();
    if (!given.isEmpty()) return given;
    const QWidget* named = namedBox(box);
    if (named != box) {
        const QString list = named->property(kCaptionProperty).toString();
        if (!list.isEmpty()) return list;
    }
    const QWidget* window = named->window();
    for (const QLabel* label : window->findChildren<QLabel*>())
        if (label->buddy() == named) return labelText(label);
    // A box in a layout is a child of the layout's widget.
    QLayout* layout = named->parentWidget() ? named->parentWidget()->layout() : nullptr;
    const QLabel* label = layout ? labelBefore(layout, named) : nullptr;
    return label ? labelText(label) : QString();
}

QString tooLongMessage(const QString& caption, int width, qsizetype refused)
{
    const QString most = width == 1 ? QStringLiteral("1 знак") : QStringLiteral("%1 знака").arg(width);
    const QString box = caption.isEmpty() ? QStringLiteral("Полето") : QStringLiteral("Полето „%1“").arg(caption);
    return QStringLiteral("%1 побира най-много %2. Текст от %3 знака не е приет: проверете го (например за излишни "
                          "интервали) и го въведете отново.")
        .arg(box, most, QString::number(refused));
}

}  // namespace quorvel::ui
