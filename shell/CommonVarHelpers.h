#pragma once
// Small routines that windows all over the program call directly: digit spacing for the boxed fields of
// printed forms, the ЕГН check digit, the automatic keyboard switch, the built-in diagnosis code lists,
// Bulgarian number words, Windows-1251 text, file copying, the proxy setting, stopping a service, window
// transparency, and the encoding of an ЕГН into the 20-digit patient identifier.

#include <QByteArray>
#include <QChar>
#include <QString>
#include <array>

#include "platform/os/WindowEffects.h"
#include "platform/text/PatientId.h"

class QWidget;

namespace quorvel {

// The text with one, two or three blanks after every character, the last one included.
QString SpaceOut1(const QString& text);
QString SpaceOut2(const QString& text);
QString SpaceOut3(const QString& text);

// True when the text is ten digits and the tenth is the check digit of the first nine.
bool IsValidEgn(const QString& egn);

// When automatic switching is on: "En" activates US English, any other name the Bulgarian layout chosen in
// the settings (CommonVar.KbLayout). Nothing happens when that layout is already the current one.
void SwitchKeyboard(const QString& name);

// True when code equals one of the first count entries of built-in list 1, 2 or 3 (exact comparison,
// blanks included); false for any other list number.
bool IsCodeInList(int list, int count, const QString& code);

// UTF-8 to Windows-1251; characters without a Windows-1251 form become '?'. Invalid UTF-8 gives an empty
// result.
QByteArray Utf8TextToAnsi(const QByteArray& utf8);

// Copies one file (a folder as source fails). An existing folder as destination receives the file under
// its own name; an existing target file is replaced only after the user agrees. True when the copy is
// complete; an interrupted copy leaves the old target as it was.
bool CopyFiles(const QString& source, const QString& destination);

// The desktop's proxy server as "host:port", or empty.
QString GetIeProxy();

// 0 to 399 in Bulgarian words, feminine forms ("една", "две"); empty below 0 or above 399.
QString NumberToWords(int number);
// 0 to 99 in Bulgarian words, masculine forms ("един", "два"), as months are counted; empty otherwise.
QString NumberToWordsMasc(int number);

// DigitComplement, EncodeEGN and DecodeEGN: platform/text/PatientId.h (the background service links them too).

// Stops a service of this computer (machine empty or this computer's name); true when it ends stopped.
bool StopService(const QString& machine, const QString& serviceName);

using os::AlphaVariant;
// value 0 to 255; see AlphaVariant for what each variant sets.
void SetWindowAlpha(QWidget* window, int value, AlphaVariant variant = AlphaVariant::Opacity);

}  // namespace quorvel
