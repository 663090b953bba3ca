#pragma once
// No box cuts a text short or changes a letter of it unseen. A line edit's own maximum length keeps the beginning of a
// longer paste and drops the rest without a word, and a text put into it is cut the same way; the rule here takes a
// text whole or refuses it whole, and says why: a key or a paste that would make the text longer than the box's width
// (the width of the column its text is stored in) leaves the box as it was, and once the box has finished with the key
// a message names the box and its width. Every window limits its boxes through here (ui::lineEdit does).
//
// The same boxes keep to the characters the database holds (its code page, Windows-1251, which would store any other
// character as "?"). A key or a paste that brings such a character is taken in its plain form when every one of them
// has one ("ü" as "u", "é" as "e", "ł" as "l"), and a notice beside the box says so before anything is stored, without
// taking the keyboard: the rest of the name typed after the letter goes on into the box (platform/ui/Notice.h);
// otherwise the change is refused whole and a message names the characters. A box whose text never reaches the
// database (a password that is stored sealed) is freed of that rule with allowAnyCharacter().
//
// A box is named by the caption its window gives, else by its label: the QLabel whose buddy it is, or the label
// that stands right before it in its row (above it, for a box with nothing to its left). A box that has neither
// gets a message that names the width alone. A longer text the program itself puts into a box (a value read back)
// is shown whole.

#include <QString>
#include <QStringList>
#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QValidator;
class QWidget;

namespace quorvel::ui {

// At most width characters in the box. A validator the box already has stays beside the limit: a text must pass
// both (a box of digits still refuses a letter, without a message). Called again on the same box, it takes the new
// width and caption (a window that lives on while the database under it changes).
void limitLength(QLineEdit* edit, int width, const QString& caption = {});

// The same for a long text: a change that would make the text longer than width, as storedLength counts it (in
// characters when none is given), is taken back, the caret where it was, with the same message. Call it before the
// window listens to the text's changes: a listener then reads the text as it stands after the change was taken back.
void limitLength(QPlainTextEdit* memo, int width, const QString& caption = {},
                 std::function<qsizetype(const QString&)> storedLength = {});

// The characters rule alone, for a box whose column has no width of its own (a text blob): what the database cannot
// hold is taken in its plain form or refused, as above.
void keepStorableCharacters(QLineEdit* edit, const QString& caption = {});
void keepStorableCharacters(QPlainTextEdit* memo, const QString& caption = {});
// Lifts the characters rule from a box whose text is not stored as typed (a password that is stored sealed).
void allowAnyCharacter(QLineEdit* edit);

// Gives the box a rule for its text beside its length limit (a line edit holds one validator; this keeps both).
// The box takes ownership of a validator without a parent.
void setValidator(QLineEdit* edit, QValidator* validator);

// The width a box's text is limited to; 0 when it has no limit of its own.
int lengthLimit(const QLineEdit* edit);

// The name a message gives the box: the caption its window gave, else its label's text on one line, without
// the colon or the keyboard mark; empty when it has none.
QString captionOf(const QWidget* box);

// "Полето „Име“ побира най-много 60 знака. Текст от 100 знака не е приет: ...", or without the name when the caption
// is empty.
QString tooLongMessage(const QString& caption, int width, qsizetype refused);
// "Полето „Име“ не може да съхрани знака „ü“ (...): въведен е като „u“." for the characters taken in their plain forms.
QString plainFormMessage(const QString& caption, const QStringList& characters, const QStringList& plainForms);
// "Полето „Име“ не може да съхрани знака „☺“ (...). Текстът не е приет: ..." for characters without a plain form.
QString refusedCharactersMessage(const QString& caption, const QStringList& characters);

}  // namespace quorvel::ui
