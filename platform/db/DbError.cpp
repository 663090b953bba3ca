#include "platform/db/DbError.h"

#include <ibase.h>

namespace quorvel::db {

bool DbError::isMissingObject() const
{
    if (!isServerError()) return false;
    if (gdsCode_ == isc_dsql_relation_err || gdsCode_ == isc_dsql_field_err || gdsCode_ == isc_dsql_procedure_err)
        return true;
    // A statement the server cannot prepare reports the general "Dynamic SQL Error" first; the kind is in its
    // SQL code: -204 an unknown table or procedure, -206 an unknown column.
    return gdsCode_ == isc_dsql_error && (sqlCode_ == -204 || sqlCode_ == -206);
}

bool DbError::violates(const QString& keyOrIndex) const
{
    return isUniqueViolation() && message_.contains(QLatin1Char('"') + keyOrIndex + QLatin1Char('"'));
}

bool DbError::isTakenKey(const QString& keyColumn) const
{
    return isUniqueViolation() &&
           message_.contains(QStringLiteral("Problematic key value is (\"%1\" = ").arg(keyColumn), Qt::CaseInsensitive);
}

QString DbError::lockConflictText()
{
    return QStringLiteral("Записът се променя в момента от друга работна станция. Нищо не е записано; опитайте "
                          "отново след малко.");
}

DbError DbError::toldLoss(const QString& message, const QString& engineText, int sqlCode, long gdsCode)
{
    DbError e(Origin::Server, message, sqlCode, gdsCode);
    e.engineText_ = engineText;
    e.toldLoss_ = true;
    return e;
}

DbError DbError::unanswered(const QString& engineText)
{
    DbError e(Origin::Server, engineText, -902, isc_network_error);
    e.unanswered_ = true;
    return e;
}

}  // namespace quorvel::db
