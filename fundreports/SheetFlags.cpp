/*
 * Expands the flag marks in a statement's text into SQL tests by two regular expressions.
 */
#include "fundreports/SheetFlags.h"

#include <QRegularExpression>

namespace quorvel::fundreports {

QString withSheetFlags(QString sql)
{
    static const QRegularExpression yes(QStringLiteral("\\bYES\\(([A-Z0-9_.]+)\\)"));
    static const QRegularExpression no(QStringLiteral("\\bNO\\(([A-Z0-9_.]+)\\)"));
    sql.replace(yes, QStringLiteral("(\\1 = 1)"));
    // A plain "<> 1" would be unknown for null and drop those rows.
    sql.replace(no, QStringLiteral("(\\1 IS DISTINCT FROM 1)"));
    return sql;
}

}  // namespace quorvel::fundreports
