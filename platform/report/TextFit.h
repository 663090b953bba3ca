#pragma once
// How the text of a text element is set in its rectangle. The lines are measured once, at a fine resolution and
// in millimetres, so that the preview, a PDF and every printer break them in the same places and a check before
// the print knows exactly what the paper will show.
//
// An element with a minimum size (Element::minPointSize) that does not fit whole is set smaller, half a point at
// a time down to that minimum; a word-wrapped box that still does not fit sets its lines in two columns, again
// from its own size down to the minimum. Only what even that cannot hold is cut, at the end of the text.

#include <QFont>
#include <QString>
#include <QStringList>

#include "platform/report/ReportForm.h"

namespace quorvel::report {

struct FittedText {
    double pointSize = 0;     // the size the text is set in
    int columns = 1;          // 2: a word-wrapped box whose lines run down the left half, then the right one
    int linesPerColumn = 0;   // how many lines one column holds
    double lineSpacingMm = 0; // from one line's top to the next one's
    double lineHeightMm = 0;  // the height of one line's glyphs
    double columnGapMm = 0;
    QStringList lines;        // the lines that print, in reading order (the first column's, then the second's)
    bool complete = true;     // false: the end of the text does not fit in the rectangle and is cut
};

// The setting of a text element's text (a pitched text keeps its size and pitch and is complete when every
// character falls in the rectangle). Empty texts are complete.
FittedText fitText(const Element& e);

// True when the element prints its whole text (always true for elements that are not texts).
bool printsWhole(const Element& e);

// The font a text is drawn with at this size (the family through ReportPainter::fontFamily).
QFont reportFont(const FontStyle& style, double pointSize);

}  // namespace quorvel::report
