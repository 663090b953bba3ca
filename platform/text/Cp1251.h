#pragma once
// The practice's stored text, control files and logs are in the Windows-1251 code page; the program works in
// QString. These two functions are the one crossing point.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quorvel::text {

// Characters without a Windows-1251 form become '?'.
QByteArray toCp1251(const QString& s);
QString fromCp1251(const QByteArray& bytes);

// Whether Windows-1251 has a form for the character.
bool hasCp1251Form(QChar c);
// The characters of the text that Windows-1251 has no form for, each once, in the order they first come (a character
// outside the basic plane as its two halves together); empty when the code page holds the whole text.
QStringList charactersWithoutCp1251Form(const QString& s);
// The plain form of one such character: the letter without its mark ("ü" as "u", "é" as "e", "ș" as "s"), or the
// Latin letters that are written so without one ("ł" as "l", "ø" as "o", "ß" as "ss"); empty when there is none (a
// Greek or Chinese letter, a sign, an emoji).
QString cp1251PlainForm(const QString& character);
// The text as a Windows-1251 column keeps it by the program's rule for outside files: a character the code page lacks
// is kept in its plain form (a letter and its mark written apart count as the letter); any other becomes "?". The
// result has a Windows-1251 form throughout, so it is stored and read back exactly. Nothing is stored by this rule
// unseen: the boxes offer the plain form and say so, or refuse the character (platform/ui/LengthLimit.h); a reader of
// outside files names what it changed, or refuses the row (charactersWithoutPlainForm); the data layer refuses a text
// it would alter.
QString cp1251Fallback(const QString& s);
// The characters of the text that have neither a Windows-1251 form nor a plain form (a sign, an emoji, a Greek
// letter), each once, in the order they first come: those cp1251Fallback keeps as "?". Empty when the fallback keeps
// every letter.
QStringList charactersWithoutPlainForm(const QString& s);

// The characters of the text that cp1251Fallback keeps in a plain form, each once in the order they first come, and
// those forms: "ü" and "u", "ß" and "ss".
struct PlainForms {
    QStringList characters, forms;
};
PlainForms cp1251PlainForms(const QString& s);

// The characters as a message names them: „ü“, „é“; one that shows nothing (a zero-width space, a control character)
// by its code, „U+200B“.
QString namedCharacters(const QStringList& characters);
// The characters as a message that says what the database cannot do with them names them: "знака „ü“" or "знаците
// „ü“, „ö“"; with the pronoun after them, "знака „ü“, който" or "знаците „ü“, „ö“, които".
QString theCharacters(const QStringList& characters);
QString theCharactersWhich(const QStringList& characters);
// Why the data layer refuses a text: "Текстът „Jürgen“ съдържа знака „ü“, който базата данни не може да съхрани ...".
QString cp1251RefusalText(const QString& text, const QStringList& lacking);

}  // namespace quorvel::text
