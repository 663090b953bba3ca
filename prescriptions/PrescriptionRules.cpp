/*
 * Judges a drug choice from values the caller has already read and builds the Bulgarian texts
 * shown for it. Each function works from its arguments alone, without database, window or shared
 * state, so there is no order of calls to keep. A null value means the rule does not apply or the
 * line is left out.
 */
#include "prescriptions/PrescriptionRules.h"

namespace quorvel::rxrules {

namespace {
QString text(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }
}  // namespace

bool gpFirstGroupWarning(const QVariant& doctorCode, const QVariant& predpisGroup, bool protocolTicked)
{
    // A ticked protocol settles the matter before the codes are looked at. The group is then
    // compared exactly as stored, case and blanks included.
    if (protocolTicked || doctorCode.isNull() || predpisGroup.isNull()) return false;
    if (!doctorCode.toString().startsWith(QLatin1String("00"))) return false;
    const QString group = predpisGroup.toString();
    return group == QLatin1String("1A") || group == QLatin1String("1B") || group == QLatin1String("1C");
}

bool singlePrescription(const QVariant& singleRp) { return !singleRp.isNull() && singleRp.toString().trimmed() == QLatin1String("1"); }

QString singlePrescriptionWarning(const QString& drugText)
{
    // "Лекрство" on the old warning line is mended.
    return QStringLiteral("Лекарство : ") + drugText + QStringLiteral(" се изписва на отделна рецепта!");
}

QStringList drugInformation(const QVariantMap& drug, int page)
{
    QStringList lines;
    const QVariant predpis = drug.value(QStringLiteral("PREDPIS"));
    // Without prescribing rules the list stays empty even when name, price or pack are known, so
    // an empty result means there is nothing to show.
    if (predpis.isNull()) return lines;
    const auto v = [&](const char* c) { return drug.value(QLatin1String(c)); };
    if (!v("SELL_NAME").isNull() && !v("NZOK_COD").isNull())
        lines << QStringLiteral("НАИМЕНОВАНИЕ: ") + text(v("SELL_NAME")) + QStringLiteral(" НЗОК КОД: ") + text(v("NZOK_COD"));
    if (!v("QUANT_MED_MAT").isNull()) lines << QStringLiteral("КОЛИЧЕСТВО ЛЕКАРСТВО: ") + text(v("QUANT_MED_MAT"));
    if (!v("PACK").isNull()) lines << QStringLiteral("ОПАКОВКА: ") + text(v("PACK"));
    // Page 1 differs in two ways: it leaves out the maximum price, and it gets an empty first line
    // at the end of the function.
    if (page != 1 && !v("MAX_PRICE").isNull()) lines << QStringLiteral("МАКСИМАЛНА ПРОДАЖНА ЦЕНА: ") + text(v("MAX_PRICE"));
    if (!v("PAY_NZOK_LEVEL").isNull()) lines << QStringLiteral("НИВО НА ЗАПЛАЩАНЕ ОТ НЗОК : ") + text(v("PAY_NZOK_LEVEL"));
    lines << QStringLiteral("РЕД И ИЗИСКВАНЕ ПРИ ПРЕДПИСВАНЕ :");
    lines << text(predpis);
    if (page == 1) lines.prepend(QString());
    return lines;
}

QString lastPrescribedMessage(int daysAgo, const QString& days)
{
    return QStringLiteral("Лекарството е изписано за последно преди ") + QString::number(daysAgo) +
           QStringLiteral(" за ") + days + QStringLiteral(" дни!");
}

}  // namespace quorvel::rxrules
