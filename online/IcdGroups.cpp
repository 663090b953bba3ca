/*
 * Reads the code range that ends a group's name and measures how many categories it spans, so that
 * callers can pick the narrowest group for a code.
 */
#include "online/IcdGroups.h"

#include <QRegularExpression>

namespace quorvel::online {

namespace {

// Letter times 100 plus the two digits: A09 gives 9 and B05 gives 105, so A00 to A09 spans 10. The
// category must not be empty.
int ordinal(const QString& category)
{
    return (category.at(0).unicode() - u'A') * 100 + category.mid(1, 2).toInt();
}

}  // namespace

int IcdRange::span() const { return ordinal(to) - ordinal(from) + 1; }

std::optional<IcdRange> rangeOfGroup(const QString& name)
{
    static const QRegularExpression range(
        QStringLiteral("\\(\\s*([A-Z]\\d\\d)(?:\\s*[-–—]\\s*([A-Z]\\d\\d))?\\s*\\)\\s*$"));
    const QRegularExpressionMatch m = range.match(name);
    if (!m.hasMatch()) return std::nullopt;
    IcdRange r{m.captured(1), m.captured(2).isEmpty() ? m.captured(1) : m.captured(2)};
    if (r.to < r.from) return std::nullopt;
    return r;
}

QString categoryOf(const QString& code) { return code.left(3); }

}  // namespace quorvel::online
