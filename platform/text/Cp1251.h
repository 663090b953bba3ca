#pragma once
// The practice's stored text, control files and logs are in the Windows-1251 code page; the program works in
// QString. These two functions are the one crossing point.

#include <QByteArray>
#include <QString>

namespace quorvel::text {

// Characters without a Windows-1251 form become '?'.
QByteArray toCp1251(const QString& s);
QString fromCp1251(const QByteArray& bytes);

// Whether Windows-1251 has a form for the character.
bool hasCp1251Form(QChar c);
// The text as a Windows-1251 column keeps it by the program's rule: a letter with a mark the code page lacks is kept
// without the mark ("ö" as "o", "é" as "e"); any other character it lacks becomes "?". The result has a Windows-1251
// form throughout, so it is stored and read back exactly.
QString cp1251Fallback(const QString& s);

}  // namespace quorvel::text
