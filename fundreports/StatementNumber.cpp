/*
 * Fixes the decimal separator at construction, so later locale changes leave it alone.
 */
#include "fundreports/StatementNumber.h"

#include <QLocale>

namespace quorvel::fundreports {

StatementNumber::StatementNumber() : point_(QLocale().decimalPoint()) {}

StatementNumber::StatementNumber(const QString& decimalPoint) : point_(decimalPoint) {}

}  // namespace quorvel::fundreports
