#pragma once
// The diagnosis ranges of the three appendices of the yearly report to the regional health centre, in the
// order of the printed form, and the chapter rows whose counts make up the summary row.

#include <QString>
#include <vector>

namespace quorvel::reports {

enum class Appendix { Prophylactic = 4, Children = 5, Adults = 6 };

struct CodeRange {
    QString lower;
    QString upper;
    bool chapter = false;  // added into the summary row (appendices 5 and 6)
    QString label() const { return lower + QLatin1Char('-') + upper; }
};

// The rows of an appendix, the k-th range going into grid row k + 1.
const std::vector<CodeRange>& appendixRanges(Appendix which);

// Three-way comparison of two diagnosis codes as the database compares text: the shorter is taken as padded
// with spaces, so "B99" sorts before "B99.1" and "J06" equals "J06 ".
int compareCodes(const QString& a, const QString& b);

}  // namespace quorvel::reports
