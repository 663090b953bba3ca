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
#include <algorithm>
#include <optional>
#include <utility>

#include "platform/text/Cp1251.h"
#include "platform/ui/CallWait.h"
#include "platform/ui/Messages.h"

namespace quorvel::ui {

namespace {

const char* const kCaptionProperty = "lengthLimitCaption";  // the caption a window gave the box

// What a change of a box's text brings that the database cannot hold, and the text with plain forms in its place.
struct CharacterCheck {
    bool changed = false;       // text and caret differ from the change as it was made
    QString text;
    int caret = 0;
    QStringList replaced, plain;  // the characters taken in their plain forms, and those forms
    QStringList refused;          // characters without a plain form: the change is refused whole
};

// The span of after that a change of before brought: what is left between the text both share at the start and at
// the end, a character outside the basic plane kept whole.
std::pair<qsizetype, qsizetype> broughtSpan(const QString& before, const QString& after)
{
    const qsizetype most = std::min(before.size(), after.size());
    qsizetype start = 0;
    while (start < most && before.at(start) == after.at(start)) ++start;
    qsizetype tail = 0;
    while (tail < most - start && before.at(before.size() - 1 - tail) == after.at(after.size() - 1 - tail)) ++tail;
    qsizetype end = after.size() - tail;
    if (start > 0 && start < after.size() && after.at(start).isLowSurrogate()) --start;
    if (end < after.size() && end > 0 && after.at(end - 1).isHighSurrogate()) ++end;
    return {start, std::max(start, end)};
}

CharacterCheck checkCharacters(const QString& before, const QString& after, int caret)
{
    CharacterCheck out;
    out.text = after;
    out.caret = caret;
    auto [start, end] = broughtSpan(before, after);
    if (text::charactersWithoutCp1251Form(after.mid(start, end - start)).isEmpty()) return out;
    // A mark typed on its own belongs to the letter before it ("u" and a diaeresis are "ü").
    if (start > 0 && after.at(start).category() == QChar::Mark_NonSpacing) --start;
    const QString brought = after.mid(start, end - start);
    const QString composed = brought.normalized(QString::NormalizationForm_C);
    QString kept;
    for (qsizetype i = 0; i < composed.size();) {
        const qsizetype n = composed.at(i).isHighSurrogate() && i + 1 < composed.size() ? 2 : 1;
        const QString c = composed.mid(i, n);
        i += n;
        if (n == 1 && text::hasCp1251Form(c.at(0))) {
            kept += c;
            continue;
        }
        const QString plain = text::cp1251PlainForm(c);
        if (plain.isEmpty()) {
            if (!out.refused.contains(c)) out.refused << c;
            continue;
        }
        kept += plain;
        if (!out.replaced.contains(c)) {
            out.replaced << c;
            out.plain << plain;
        }
    }
    if (!out.refused.isEmpty()) return out;
    out.changed = true;
    out.text = after.left(start) + kept + after.mid(end);
    if (caret >= end) out.caret = int(caret + kept.size() - brought.size());
    else if (caret > start) out.caret = int(start + kept.size());
    return out;
}

// A change a box refused: the text it would have made, and the characters it was refused for (none: its length).
struct Refusal {
    QString text;
    QStringList characters;
};

// Any text up to a number of characters (none: any length) that the box's own rule, if any, takes, with the
// characters the database holds; a longer text is no text of the box at all, and a character the database lacks is
// taken in its plain form or refuses the change. A longer text the program put into the box (a value read back) stays
// what it is: an edit that does not make it longer is taken, so that it can be shortened and the box still answers
// Return; so does a character without a plain form that the program put in (the save then names it).
class LengthValidator : public QValidator {
public:
    LengthValidator(int width, QObject* parent) : QValidator(parent), width_(width) {}

    State validate(QString& text, int& pos) const override
    {
        std::optional<std::pair<QStringList, QStringList>> plain;
        if (characters_) {
            const CharacterCheck c = checkCharacters(shown_, text, pos);
            if (!c.refused.isEmpty()) {
                refused_ = {text, c.refused};
                lastRefused_ = text;
                return Invalid;
            }
            if (c.changed) {
                text = c.text;
                pos = c.caret;
                if (!c.replaced.isEmpty()) plain = std::pair{c.replaced, c.plain};
            }
        }
        if (width_ > 0 && text.size() > width_ && text.size() > shown_.size()) {
            refused_ = {text, {}};
            lastRefused_ = text;
            return Invalid;
        }
        const State state = rule_ ? rule_->validate(text, pos) : Acceptable;
        if (state != Invalid && plain) plainTaken_ = plain;
        return state;
    }
    void fixup(QString& text) const override
    {
        if (rule_) rule_->fixup(text);
    }

    int width() const { return width_; }
    void setWidth(int width) { width_ = width; }
    void setCharacters(bool on) { characters_ = on; }
    void setRule(QValidator* rule) { rule_ = rule; }
    // The change this refused since the last call; an empty text when the box's own rule refused it, or nothing was.
    Refusal takeRefused() { return std::exchange(refused_, Refusal()); }
    // The characters the last change took in their plain forms, and those forms; nothing when it took none.
    std::optional<std::pair<QStringList, QStringList>> takePlainTaken() { return std::exchange(plainTaken_, std::nullopt); }
    // The box's text has changed to text; true when it is a text this refused, which the program put in.
    bool shown(const QString& text)
    {
        shown_ = text;
        const bool putIn = !lastRefused_.isNull() && text == lastRefused_;
        refused_ = Refusal();
        lastRefused_ = QString();
        return putIn;
    }

private:
    int width_;
    bool characters_ = true;
    QString shown_;
    QPointer<QValidator> rule_;
    mutable Refusal refused_;
    mutable QString lastRefused_;
    mutable std::optional<std::pair<QStringList, QStringList>> plainTaken_;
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

// How a box tells what it did: a refusal in a message box, which the doctor answers before typing on (the text
// typed was not taken); a plain form beside the box, without taking the keyboard, so that the rest of the word typed
// after the letter still goes into the box.
enum class Told { InABox, Beside };

// Tells, once the box has finished with the key or the paste, what the message says of the box; nothing when
// stillApplies says it no longer holds (the box took the text after all).
void tell(QObject* context, QWidget* box, Told how, std::function<QString(const QString& caption)> message,
          std::function<bool()> stillApplies = {})
{
    afterCalls(context, [box = QPointer<QWidget>(box), how, message = std::move(message), stillApplies] {
        if (!box || (stillApplies && !stillApplies())) return;
        const QString text = message(captionOf(box));
        if (how == Told::InABox) {
            showMessage(QStringLiteral("Внимание"), text);
            return;
        }
        // Beside an editable list, not over its frame.
        QWidget* named = box->parentWidget();
        showNotice(QStringLiteral("Внимание"), text, named && namedBox(box) == named ? named : box.data());
    });
}

void tellTooLong(QObject* context, QWidget* box, int width, qsizetype refused, std::function<bool()> stillRefused = {})
{
    tell(context, box, Told::InABox,
         [width, refused](const QString& caption) { return tooLongMessage(caption, width, refused); },
         std::move(stillRefused));
}

void tellRefusedCharacters(QObject* context, QWidget* box, const QStringList& characters,
                           std::function<bool()> stillRefused = {})
{
    tell(context, box, Told::InABox,
         [characters](const QString& caption) { return refusedCharactersMessage(caption, characters); },
         std::move(stillRefused));
}

void tellPlainForms(QObject* context, QWidget* box, const QStringList& characters, const QStringList& plain)
{
    tell(context, box, Told::Beside,
         [characters, plain](const QString& caption) { return plainFormMessage(caption, characters, plain); });
}

// Takes back a change that makes a long text longer than its width (none: any length) or brings a character the
// database cannot hold and that has no plain form; a character that has one is put in its place.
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
    int width() const { return width_; }

private:
    qsizetype length(const QString& text) const { return storedLength_ ? storedLength_(text) : text.size(); }

    void changed()
    {
        if (restoring_) return;
        QString text = memo_->toPlainText();
        const CharacterCheck c = checkCharacters(accepted_, text, memo_->textCursor().position());
        if (!c.refused.isEmpty()) {
            takeBack();
            tellRefusedCharacters(this, memo_, c.refused);
            return;
        }
        if (c.changed) {
            // The plain forms go in where the characters were, in one step of the box's own undo.
            const auto [start, end] = broughtSpan(accepted_, text);
            const qsizetype from = start > 0 && text.at(start).category() == QChar::Mark_NonSpacing ? start - 1 : start;
            const qsizetype keptLength = c.text.size() - (text.size() - end) - from;
            restoring_ = true;
            QTextCursor edit(memo_->document());
            edit.beginEditBlock();
            edit.setPosition(int(from));
            edit.setPosition(int(end), QTextCursor::KeepAnchor);
            edit.insertText(c.text.mid(from, keptLength));
            edit.endEditBlock();
            QTextCursor caret = memo_->textCursor();
            caret.setPosition(std::clamp(c.caret, 0, int(c.text.size())));
            memo_->setTextCursor(caret);
            restoring_ = false;
            text = memo_->toPlainText();
        }
        const qsizetype n = length(text);
        if (width_ > 0 && n > width_) {
            takeBack();
            tellTooLong(this, memo_, width_, n);
            return;
        }
        accepted_ = text;
        caret_ = memo_->textCursor().position();
        if (!c.replaced.isEmpty()) tellPlainForms(this, memo_, c.replaced, c.plain);
    }

    // The text and the caret as they were before the change.
    void takeBack()
    {
        restoring_ = true;
        memo_->setPlainText(accepted_);
        QTextCursor c = memo_->textCursor();
        c.setPosition(int(std::min<qsizetype>(caret_, accepted_.size())));
        memo_->setTextCursor(c);
        restoring_ = false;
    }

    QPlainTextEdit* memo_;
    int width_;
    std::function<qsizetype(const QString&)> storedLength_;
    QString accepted_;
    int caret_ = 0;
    bool restoring_ = false;
};

// The box's rule, made on its first call; a later call gives the new width and keeps the rest.
LengthValidator* ruleOf(QLineEdit* edit, int width)
{
    if (LengthValidator* limit = limitOf(edit)) {
        limit->setWidth(width);
        return limit;
    }
    auto* limit = new LengthValidator(width, edit);
    limit->setRule(const_cast<QValidator*>(edit->validator()));
    limit->shown(edit->text());
    edit->setMaxLength(32767);  // QLineEdit's own limit, which would cut a paste short
    edit->setValidator(limit);
    QObject::connect(edit, &QLineEdit::textChanged, limit, [edit, limit](const QString& text) {
        if (const auto plain = limit->takePlainTaken()) tellPlainForms(limit, edit, plain->first, plain->second);
        if (!limit->shown(text)) return;
        // A text the program put in that the rule refused (a longer value read back) is the box's now: checked again,
        // the box takes it as its own, so that a key after it is checked against it rather than let through unchecked.
        const QSignalBlocker quiet(edit);
        edit->setText(QString());
        edit->setText(text);
    });
    QObject::connect(edit, &QLineEdit::inputRejected, limit, [edit, limit] {
        const Refusal refused = limit->takeRefused();
        if (refused.text.isNull()) return;  // the box's own rule, which has nothing to say
        // A text the program puts in is refused by the check and then taken all the same: no refusal.
        auto stillRefused = [edit, text = refused.text] { return edit->text() != text; };
        if (!refused.characters.isEmpty()) tellRefusedCharacters(limit, edit, refused.characters, stillRefused);
        else tellTooLong(limit, edit, limit->width(), refused.text.size(), stillRefused);
    });
    return limit;
}

MemoLimit* ruleOf(QPlainTextEdit* memo, int width, std::function<qsizetype(const QString&)> storedLength)
{
    for (QObject* child : memo->children())
        if (auto* limit = dynamic_cast<MemoLimit*>(child)) {
            limit->set(width, std::move(storedLength));
            return limit;
        }
    return new MemoLimit(memo, width, std::move(storedLength));
}

QString oneOrMore(const QStringList& items, const char* one, const char* more)
{
    return QString::fromUtf8(items.size() == 1 ? one : more);
}

QString boxNamed(const QString& caption)
{
    return caption.isEmpty() ? QStringLiteral("Полето") : QStringLiteral("Полето „%1“").arg(caption);
}

}  // namespace

void limitLength(QLineEdit* edit, int width, const QString& caption)
{
    if (!caption.isEmpty()) edit->setProperty(kCaptionProperty, tidy(caption));
    ruleOf(edit, width);
}

void limitLength(QPlainTextEdit* memo, int width, const QString& caption,
                 std::function<qsizetype(const QString&)> storedLength)
{
    if (!caption.isEmpty()) memo->setProperty(kCaptionProperty, tidy(caption));
    ruleOf(memo, width, std::move(storedLength));
}

void keepStorableCharacters(QLineEdit* edit, const QString& caption)
{
    if (!caption.isEmpty()) edit->setProperty(kCaptionProperty, tidy(caption));
    const LengthValidator* limit = limitOf(edit);
    ruleOf(edit, limit ? limit->width() : 0)->setCharacters(true);
}

void keepStorableCharacters(QPlainTextEdit* memo, const QString& caption)
{
    if (!caption.isEmpty()) memo->setProperty(kCaptionProperty, tidy(caption));
    for (QObject* child : memo->children())
        if (dynamic_cast<MemoLimit*>(child)) return;
    new MemoLimit(memo, 0, {});
}

void allowAnyCharacter(QLineEdit* edit)
{
    if (LengthValidator* limit = limitOf(edit)) limit->setCharacters(false);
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
    return QStringLiteral("%1 побира най-много %2. Текст от %3 знака не е приет: проверете го (например за излишни "
                          "интервали) и го въведете отново.")
        .arg(boxNamed(caption), most, QString::number(refused));
}

QString plainFormMessage(const QString& caption, const QStringList& characters, const QStringList& plainForms)
{
    return QStringLiteral("%1 не може да съхрани %2 %3 (базата данни пази текста в кодиране Windows-1251): %4 като %5.")
        .arg(boxNamed(caption), oneOrMore(characters, "знака", "знаците"), text::namedCharacters(characters),
             oneOrMore(characters, "въведен е", "въведени са"), text::namedCharacters(plainForms));
}

QString refusedCharactersMessage(const QString& caption, const QStringList& characters)
{
    return QStringLiteral("%1 не може да съхрани %2 %3 (базата данни пази текста в кодиране Windows-1251). Текстът не е "
                          "приет: въведете го без %4.")
        .arg(boxNamed(caption), oneOrMore(characters, "знака", "знаците"), text::namedCharacters(characters),
             oneOrMore(characters, "него", "тях"));
}

}  // namespace quorvel::ui
