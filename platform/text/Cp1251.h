#pragma once
// The practice's stored text, control files and logs are in the Windows-1251 code page; the program works in
// QString. These two functions are the one crossing point.

#include <QByteArray>
#include <QString>

namespace quorvel::text {

// Characters without a Windows-1251 form become '?'.
QByteArray toCp1251(const QString& s);
QString fromCp1251(const QByteArray& bytes);

}  // namespace quorvel::text
