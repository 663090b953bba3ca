/*
 * Looks up a doctor's names by UIN: find() reads the file through ControlFileReader and hands line
 * after line to parseLine(), stopping at the first that matches.
 */
#include "shell/DocUinList.h"

#include <QRegularExpression>
#include <QStringList>

#include "shell/ControlFileReader.h"

namespace quorvel {

std::optional<DocUinNames> DocUinList::parseLine(const QString& line, const QString& uin)
{
    const QString wanted = uin.trimmed();
    if (wanted.isEmpty()) return std::nullopt;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = line.split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty() || words.first() != wanted) return std::nullopt;
    DocUinNames names;
    const QString second = words.value(2);
    const QString third = words.value(3);
    names.firstName = words.value(1);
    // words.value() gives an empty string past the end, so short lines need no length test: "1 A
    // B" leaves third empty and B becomes the family name, while "1 A B C" fills all three fields.
    names.secondName = third.isEmpty() ? QString() : second;
    names.familyName = third.isEmpty() ? second : third;
    return names;
}

QString DocUinNames::fullName() const
{
    QStringList parts;
    for (const QString& name : {firstName, secondName, familyName})
        if (!name.isEmpty()) parts << name;
    return parts.join(QLatin1Char(' '));
}

std::optional<DocUinNames> DocUinList::find(const QString& uin)
{
    const auto lines = ControlFileReader::read(fileName());
    if (!lines) return std::nullopt;
    for (const QString& line : *lines)
        if (auto names = parseLine(line, uin)) return names;
    return std::nullopt;
}

}  // namespace quorvel
