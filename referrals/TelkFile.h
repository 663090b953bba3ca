#pragma once
// The form file of a referral to the expert medical commission: thirteen blocks of tag lines ("<NUM>" ...
// "</NUM>") in Windows-1251 with CR LF line ends, the date as a day number from 30 December 1899 written with the
// system's decimal separator. Files of older versions open: blocks may come in any order or be missing, a date
// line is read with "," or ".", and a date line that is no number leaves the date as it was.

#include <QDateTime>
#include <QString>

namespace quorvel {

struct TelkForm {
    // The one-line boxes.
    QString number, egn, patient, card, address, postAddress, workPlace;
    // The texts, lines separated by "\n".
    QString anamnesis, findings, investigations, diagnosis, sendFor;
    QDateTime date;
};

namespace telkfile {

// The file's bytes for a form. `decimalPoint`: the system's decimal separator.
QByteArray write(const TelkForm& form, QChar decimalPoint);
// Reads a file's bytes over `form`: a field with a block in the file is replaced, every other keeps its content.
void read(const QByteArray& bytes, TelkForm& form);

// Writes the file whole or not at all; false with `error` set when it could not.
bool save(const QString& path, const TelkForm& form, QString* error);
// Reads the file over `form`; false with `error` set (and `form` untouched) when it could not be read.
bool open(const QString& path, TelkForm& form, QString* error);

// The folder of the form files: Telk in the program's user-data folder.
QString folder();

}  // namespace telkfile

}  // namespace quorvel
