/*
 * Lays a large grey word over a form and switches it on for prints that carry a sample drug. add()
 * and show() share nothing but the element name built by name(), so a mark is found again only
 * under the same copy number.
 */
#include "prescriptions/SampleMark.h"

#include "patients/DrugSample.h"

namespace quorvel::samplemark {

QString name(int copy) { return QStringLiteral("SampleMark%1").arg(copy + 1); }

void add(report::ReportForm& form, int copy, const QRectF& areaMm)
{
    report::FontStyle font;
    font.pointSize = 72;
    font.bold = true;
    report::Element& e = form.addText(name(copy), areaMm, DrugSample::kMark, font, Qt::AlignCenter);
    // The text starts at 72 points; 12 is the lower limit for fitting it into a small area.
    e.minPointSize = 12;
    e.color = QColor(150, 150, 150);
    e.enabled = false;
}

bool anySample(const QVariantList& nzokCodes)
{
    for (const QVariant& code : nzokCodes)
        if (DrugSample::isSampleCode(code)) return true;
    return false;
}

bool anySample(const std::array<QVariantMap, 3>& drugs)
{
    QVariantList codes;
    for (const QVariantMap& drug : drugs) codes << drug.value(QStringLiteral("NZOK_COD"));
    return anySample(codes);
}

bool show(report::ReportForm& form, bool sample)
{
    // With `sample` false the marks stay as they are: nothing here switches one off.
    bool shown = false;
    // The forms hold at most three copies: the three sections of the three-month blank.
    for (int copy = 0; copy < 3; ++copy)
        if (sample && form.setEnabled(name(copy), true)) shown = true;
    return shown;
}

}  // namespace quorvel::samplemark
