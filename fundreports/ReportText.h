#pragma once
// Text routines of the fund's report files: cutting blank-filled codes, reading a count out of a drug's pack
// text, and keeping values from breaking the markup of the file.

#include <QString>

namespace quorvel::fundreports {

// Characters before the first blank (code 32); a tab or a line end counts like a letter.
int LeadingTokenLength(const QString& s);
// The text cut at its first blank ("89.03     " -> "89.03").
inline QString leadingToken(const QString& s) { return s.left(LeadingTokenLength(s)); }
// The value of the first run of decimal digits; 1 when there is none or it does not fit a signed 32-bit number.
int LeadingNumber(const QString& s);
// The free texts typed on a sheet: double quote, ampersand, apostrophe, less-than and greater-than become blanks.
QString CheckUncorrectSign(const QString& s);

// A value as it may stand between two tags: "&", "<" and ">" as entities, characters XML 1.0 forbids (control
// characters, unpaired surrogates, U+FFFE, U+FFFF) as blanks, and every inner line end as CR LF.
QString xmlText(const QString& s);

}  // namespace quorvel::fundreports
