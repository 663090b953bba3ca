/*
 * Builds each plain-paper blank by drawing the same copy several times at growing left offsets,
 * with rules between the copies. Copy 0 is the one to fill: its texts are then carried to the
 * other copies by name. The strike-out reads the drug names of copy 0 alone but marks every copy,
 * so it must run after copy 0 is filled.
 */
#include "prescriptions/ReceptFreeReport.h"

#include "prescriptions/ReceptBlanks.h"

namespace quorvel {

namespace {

using namespace receptblanks;

constexpr const char* kDrugNames[] = {"QRLabel16", "QRLabel21", "QRLabel30"};

void copyLabels(report::ReportForm& f, bool threeMonth, int copies)
{
    for (const QString& first : copiedLabels(threeMonth)) {
        const report::Element* source = f.element(first);
        if (!source) continue;
        const QString text = source->text;
        // Copy 0 is the source, so targets start at 1: with three copies the text goes to copies 1
        // and 2.
        for (int c = 1; c < copies; ++c) f.setText(nameInCopy(first, threeMonth, c), text);
    }
}

void strikeOut(report::ReportForm& f, bool threeMonth, int copies)
{
    for (int line = 1; line <= 3; ++line) {
        const report::Element* name = f.element(QLatin1String(kDrugNames[line - 1]));
        // A missing label is skipped; a name made of spaces counts as filled, since isEmpty does
        // not trim.
        if (!name || !name->text.isEmpty()) continue;
        for (int c = 0; c < copies; ++c) f.setEnabled(strikeName(threeMonth, c, line), true);
    }
}

// The advertisement strip along the right edge, when the installation names one.
void strip(report::ReportForm& f, const QString& name, const QRectF& rect)
{
    const QImage image = stripImage();
    if (!image.isNull()) f.addImage(name, rect, image);
}

}  // namespace

TReceptFreeReport::TReceptFreeReport() : form_(report::PaperSize::A4, report::Orientation::Landscape)
{
    drawCopy(form_, {false, 0, 0.0});
    drawCopy(form_, {false, 1, 139.7});
    form_.addRule(QString(), QPointF(136.8, 0), QPointF(136.8, 205), 0.15);
    strip(form_, QStringLiteral("QRImage7"), QRectF(277.3, 40.2, 5.6, 148.4));
}

void TReceptFreeReport::CopyRep() { copyLabels(form_, false, 2); }

void TReceptFreeReport::strikeOutEmptySlots() { strikeOut(form_, false, 2); }

std::unique_ptr<report::ReportForm> TReceptFreeReport::blank()
{
    // The form is copied out before the temporary that owns it ends.
    return std::make_unique<report::ReportForm>(TReceptFreeReport().form());
}

TThreeMonthRecept::TThreeMonthRecept() : form_(report::PaperSize::A4, report::Orientation::Landscape)
{
    drawCopy(form_, {true, 0, 0.0});
    drawCopy(form_, {true, 1, 93.1});
    drawCopy(form_, {true, 2, 186.3});
    // Each rule stands 1.6 left of the next section: 93.1 - 1.6 = 91.5, 186.3 - 1.6 = 184.7.
    form_.addRule(QString(), QPointF(91.5, 0), QPointF(91.5, 204), 0.15);
    form_.addRule(QString(), QPointF(184.7, 0), QPointF(184.7, 204), 0.15);
    strip(form_, QStringLiteral("QRImage10"), QRectF(277.5, 38.1, 4.5, 123.0));
}

void TThreeMonthRecept::CopyRep3() { copyLabels(form_, true, 3); }

void TThreeMonthRecept::strikeOutEmptySlots() { strikeOut(form_, true, 3); }

}  // namespace quorvel
