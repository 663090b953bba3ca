#pragma once
// The questionnaire card's rules without a window: the values it derives while the doctor types (body-mass index,
// LDL and VLDL, central obesity), the clean-up of the four laboratory boxes, the flags a new card starts with and
// the ones the patient's dispensary codes preset, and the two texts the card hands to the examination record.
// Numbers are read and written through the locale the card works in.

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace quorvel::anketrules {

// A number as typed in the locale; nothing for an empty text or one that is not a number.
std::optional<double> number(const QString& text, const QLocale& locale);

// weight / (height × height / 10000), cm and kg; the value to two significant digits with three decimals in the
// locale ("25,000"). Nothing when a text is no number or the height is 0.
std::optional<QString> bodyMassIndex(const QString& height, const QString& weight, const QLocale& locale);
// (cholesterol − HDL) − triglycerides / 2.2.
std::optional<double> ldl(const QString& cholesterol, const QString& hdl, const QString& triglycerides,
                          const QLocale& locale);
// (cholesterol − HDL) − LDL, the LDL as its box shows it.
std::optional<double> vldl(const QString& cholesterol, const QString& hdl, const QString& ldlText,
                           const QLocale& locale);
// The whole number a computed LDL or VLDL is stored as: the nearest, halves away from zero.
int storedWhole(double value);
// Whether the waist marks central obesity: above 102 for a man, above 88 for a woman (a Latin "M" is a man).
bool centralObesity(const QString& sex, const QString& waist, const QLocale& locale);

// A laboratory box after a change: a last character that is no digit, comma or point cut off, then the first
// comma or point turned into the locale's decimal separator.
QString cleanLabEntry(const QString& text, const QLocale& locale);

// The flags a new card starts with at 0.
const QStringList& newCardFlags();
// The flags the patient's dispensary codes set to 1: E10 to E10.9, E11 to E11.9, I10 to I16 (text ranges).
QVariantMap dispensaryPresets(const QStringList& codes);

// The history phrases appended to the anamnesis, from the card's flags and its cigarettes box.
QString historyText(const QVariantMap& card, const QString& cigarettes);
// The findings that replace the record's tests text, from the boxes as shown (column name -> text).
QString findingsText(const QVariantMap& boxes);

}  // namespace quorvel::anketrules
