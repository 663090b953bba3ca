#pragma once
// Dates and times as the program shows and logs them: dd.MM.yyyy and HH:mm:ss (the practice's workstations are
// set to this format), and Delphi's day serials, which stored files and reports still count in.

#include <QDate>
#include <QDateTime>
#include <QString>

namespace quorvel::text {

QString shortDate(const QDate& d);   // dd.MM.yyyy
QString longTime(const QTime& t);    // HH:mm:ss
// A date typed or stored as text: d.M.yyyy or dd.MM.yyyy (blanks around it ignored); an invalid date for any
// other text and for a day the calendar lacks (31.02.2024).
QDate parseShortDate(const QString& s);

// Day 0 is 30 December 1899.
double toDelphiSerial(const QDateTime& dt);
QDateTime fromDelphiSerial(double serial);

}  // namespace quorvel::text
