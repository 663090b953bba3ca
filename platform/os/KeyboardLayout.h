#pragma once
// The keyboard layout of the user-interface thread. Windows keeps one layout handle per thread and the
// program switches it when a field is entered; Linux has no such handle, so this keeps the layout the
// program last asked for as the same 32-bit value (high word: layout, low word: language) and records every
// activation. Nothing here touches the real X keyboard. Used on the user-interface thread only.

#include <QList>
#include <QtGlobal>

namespace quorvel::os {

constexpr quint32 makeKeyboardLayout(quint16 high, quint16 low) { return (quint32(high) << 16) | low; }

// US English, the layout in force until the program activates another one.
inline constexpr quint32 UsEnglishKeyboardLayout = makeKeyboardLayout(0x0409, 0x0409);

quint32 currentKeyboardLayout();
// Makes the layout current and appends it to the record of activations.
void activateKeyboardLayout(quint32 layout);

// Every activation since the start or the last clear, oldest first.
QList<quint32> keyboardLayoutActivations();
void clearKeyboardLayoutActivations();

}  // namespace quorvel::os
