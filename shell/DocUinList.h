#pragma once
// DocUIN.txt beside the program: a read-only list of doctors, Windows-1251 text, one doctor a line: the 10-digit
// UIN, a blank, then the first, second and family name separated by blanks. The program only reads it and works
// without it; where it comes from is the practice's business.

#include <QString>
#include <optional>

namespace quorvel {

struct DocUinNames {
    QString firstName;
    QString secondName;  // the second of three names; empty when the line carries only two
    QString familyName;  // the third name, or the second when the line carries only two

    // The names as one line: first, second and family name joined by single blanks (an empty one left out).
    QString fullName() const;
};

class DocUinList {
public:
    static QString fileName() { return QStringLiteral("DocUIN.txt"); }

    // The names of the first line whose UIN field (the line's first word) is this UIN; nothing when the file is
    // missing or no line carries the UIN. A UIN that appears elsewhere in a line (inside another number, among
    // the names) does not match.
    static std::optional<DocUinNames> find(const QString& uin);

    // The names of one line when its UIN field is this UIN. The names are read to the end of the line, so a
    // family name that ends the line keeps its last letter.
    static std::optional<DocUinNames> parseLine(const QString& line, const QString& uin);
};

}  // namespace quorvel
