#pragma once
// The drug files that the drug-list update leaves in the workstation's Data/Local folder: Drugs.NDU (the fund's
// drug list as imported) and Drugs-presc.DPU (the prescribing restrictions). Windows-1251 text, one entry a line,
// fields separated by "|" and counted from 1, empty ones included. A line too short for the field sought, or
// without an integer where one is due, is skipped.

#include <QHash>
#include <QString>
#include <QStringList>

namespace quorvel::drugfiles {

QString nduPath();  // Data/Local/Drugs.NDU
QString dpuPath();  // Data/Local/Drugs-presc.DPU

// The restriction value of each fund code in Drugs-presc.DPU (codes not in the file are left out): read from the
// first line, every line of the code sets its value and the last one decides, except that a 3 ends the code's
// reading at once. 1 marks a drug for one-month prescriptions only.
QHash<QString, int> restrictions(const QString& path, const QStringList& codes);

// The payment level (field 15) of each fund code in Drugs.NDU, from the first line of the code (field 3); codes
// not in the file are left out.
QHash<QString, QString> paymentLevels(const QString& path, const QStringList& codes);

}  // namespace quorvel::drugfiles
