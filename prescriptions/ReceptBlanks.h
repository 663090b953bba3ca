#pragma once
// What the prescription report forms share: the design texts of their labels, the strike-out picture over an
// empty drug slot, the advertisement strip, and the drawing of one complete copy of the fund's one-month blank
// (the plain-paper form draws two of them, the three-month form three narrower ones as its sections).

#include <QImage>
#include <QString>

#include "platform/report/ReportForm.h"

namespace quorvel::receptblanks {

// The setting naming the image file of the advertisement strip printed along the right edge of the complete
// blanks: a single line of text turned by 90 degrees. None when unset or unreadable.
inline constexpr const char* kStripSetting = "Print/ReceptStrip";
QImage stripImage();

// The design text of a row of n digit boxes: "0 0 0" for three.
QString zeros(int boxes);

// A Z-shaped strike-out: a top rule, a diagonal from the upper right to the lower left corner, a bottom rule.
const QImage& strikeImage();

// Which blank a copy belongs to and where it lies.
struct CopyPlace {
    bool threeMonth = false;
    int copy = 0;       // 0 the first copy (section С), 1 the second copy (section B), 2 section A
    double x0 = 0;      // its left edge on the band, in millimetres
};

// Draws one copy with its captions, rules, boxes, data labels (design texts), the identifier boxes and the
// strike-out pictures (off). Labels take their names in this copy.
void drawCopy(report::ReportForm& form, const CopyPlace& place);

// The name a label of the first copy (section С) bears in the given copy; empty when the label has none there.
QString nameInCopy(const QString& first, bool threeMonth, int copy);

// The labels that the copy routines carry over, first-copy names, in the order of the role table.
const QStringList& copiedLabels(bool threeMonth);

// The strike-out picture of drug line 1 to 3 in a copy, and the identifier boxes of a copy.
QString strikeName(bool threeMonth, int copy, int line);
QStringList identBoxNames(bool threeMonth, int copy);

}  // namespace quorvel::receptblanks
