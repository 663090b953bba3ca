#pragma once
// Small behaviours that the users, doctor and periods windows give their edit fields: characters outside a
// field's set are removed as soon as they are typed, a masked field shows "#" for every character, the
// keyboard switches to Cyrillic when a name field is entered, and a window is centred on the main window.

#include <QChar>
#include <QString>
#include <functional>

#include "platform/text/Digits.h"
#include "platform/ui/LengthLimit.h"

class QLineEdit;
class QWidget;

namespace quorvel {

// The text with every character that fails allowed left out.
QString keepAllowed(const QString& text, const std::function<bool(QChar)>& allowed);

// On every edit by the user: characters that fail allowed are removed at once, the caret after what the edit brought;
// an edit that brings none that pass changes nothing (the text and its selection stay as they were).
// Call it before connecting other listeners to textEdited; they should read the field's text(), which is
// already cleaned when they run.
void keepOnly(QLineEdit* edit, std::function<bool(QChar)> allowed);

inline bool isPlainDigit(QChar c) { return text::isAsciiDigit(c); }

// At most width characters, the width of the column the field is stored in, a longer text refused whole with its
// caption named (platform/ui/LengthLimit).
using ui::limitLength;

// A password field that shows "#" in place of each character.
void maskWithHash(QLineEdit* edit);

// Entering the field switches the keyboard to the Bulgarian layout (when automatic switching is on).
void switchToCyrillicOnEnter(QWidget* field);
// Entering the field switches the keyboard to the Latin layout (when automatic switching is on).
void switchToLatinOnEnter(QWidget* field);

// Centres a window on the main window, or on its screen when there is no main window.
void centreOnMainWindow(QWidget* window);

}  // namespace quorvel
