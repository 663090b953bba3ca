#pragma once
// How many days the packages of a drug line last: the daily dose read from the dosage signature, the units in one
// package and the number of packages. Pure functions; the editor's "Бр. дни" fields call them.
//
// A signature reads the same on every page and on every desktop: digits with a comma or a point as the decimal
// point, "-" between the doses of the day ("1-0-1" is 2), "/" a fraction ("1/2"), and an x-letter (x, X, Cyrillic
// х, Х) a multiplier whose group runs to the next x-letter or to the end ("1-1-1 x 2" is 4). Everything else is
// dropped.

#include <QString>
#include <optional>

namespace quorvel::dosage {

// The signature as an arithmetic expression of digits, ".", "+", "*", "/" and parentheses.
QString signatureExpression(const QString& signature);

// The value of such an expression: sums, products and quotients left to right, unary signs, parentheses (a
// missing closing one is accepted), blanks skipped anywhere, a number read up to its second point. Nothing on
// a division by zero, a value beyond double precision or a factor that begins with anything else.
std::optional<double> evaluateExpression(const QString& expression);

// The daily dose of a signature, rounded to three decimals; 0 when it cannot be read.
double dailyDose(const QString& signature);

// The units in one package: the value of the first run of digits of PACK; 0 when there is none or it is too big.
int unitsPerPackage(const QString& pack);

// (units x packages) / daily dose rounded to the nearest integer, a half to the even one. 0 when the packages
// text is no integer, the dose is 0, or the result does not fit the days field.
int days(int unitsPerPackage, const QString& packagesText, double dailyDose);

}  // namespace quorvel::dosage
