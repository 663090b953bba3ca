#pragma once
// The local error log LANError.txt in the practice folder, in the Windows-1251 code page: the line the main
// window writes when the database is lost, and the three-line entries of ErrorLocalRegistr.

#include <QDateTime>
#include <QString>

namespace quorvel {

QString lanErrorPath();
// "No connection to DB : " with the date, two blanks and the time.
void appendLanErrorLine(const QDateTime& when = QDateTime::currentDateTime());
// A line with one blank, the text with " - " and the date and time, and again a line with one blank.
void appendErrorEntry(const QString& text, const QDateTime& when = QDateTime::currentDateTime());

}  // namespace quorvel
