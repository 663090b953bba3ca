#include "patients/LetterRep.h"

#include <QStringList>

#include "platform/report/ReportPainter.h"

namespace quorvel {

const QString TLetterRep::kSenderName = QStringLiteral("SenderName");
const QString TLetterRep::kSenderAddress = QStringLiteral("SenderAddress");
const QString TLetterRep::kSenderTown = QStringLiteral("SenderTown");
const QString TLetterRep::kSenderPostBox = QStringLiteral("SenderPostBox");
const QString TLetterRep::kSenderPostCode = QStringLiteral("SenderPostCode");
const QString TLetterRep::kRecipientName = QStringLiteral("RecipientName");
const QString TLetterRep::kStreetLine = QStringLiteral("StreetLine");
const QString TLetterRep::kRecipientTown = QStringLiteral("RecipientTown");
const QString TLetterRep::kRecipientPostBox = QStringLiteral("RecipientPostBox");
const QString TLetterRep::kRecipientPostCode = QStringLiteral("RecipientPostCode");

namespace {

// Names written one after another, the empty ones left out so that no double blank shows.
QString joined(std::initializer_list<QString> parts)
{
    QStringList kept;
    for (const QString& p : parts)
        if (!p.trimmed().isEmpty()) kept << p.trimmed();
    return kept.join(QLatin1Char(' '));
}

// One block of the envelope: its caption, the name, the lines under it and the "П.К" row. A line too long for
// the block is set smaller before anything of it is cut.
void addBlock(report::ReportForm& form, const QString& prefix, const QString& caption, double left, double top,
              double width, double pointSize, const QStringList& lineNames)
{
    const double lineHeight = pointSize * 0.55;
    report::FontStyle captionFont;
    captionFont.pointSize = pointSize - 1;
    captionFont.bold = true;
    captionFont.underline = true;
    form.addText(prefix + QStringLiteral("Caption"), {left, top, width, lineHeight}, caption, captionFont);

    report::FontStyle font;
    font.pointSize = pointSize;
    double y = top + lineHeight + 2;
    for (const QString& name : lineNames) {
        report::Element& e = form.addText(name, {left, y, width, lineHeight}, QString(), font);
        e.minPointSize = 7;
        y += lineHeight + 1;
    }
    form.addText(prefix + QStringLiteral("PostCaption"), {left, y, 12, lineHeight}, QStringLiteral("П.К"), font);
    form.addText(prefix + QStringLiteral("PostBox"), {left + 12, y, 20, lineHeight}, QString(), font).minPointSize = 7;
    form.addText(prefix + QStringLiteral("PostCode"), {left + 35, y, 30, lineHeight}, QString(), font).minPointSize = 7;
}

void showPreview(const report::ReportForm& form, const QString& printerName, QWidget* parent)
{
    report::ReportPainter::preview(form, printerName, true, parent);
}

}  // namespace

TLetterRep::TLetterRep(QObject* owner) : QObject(owner), form_(report::PaperSize::A4, report::Orientation::Portrait)
{
    // The sender in the top left corner, the recipient below it towards the right, as on an envelope.
    addBlock(form_, QStringLiteral("Sender"), QStringLiteral("Подател"), 20, 20, 95, 11,
             {kSenderName, kSenderAddress, kSenderTown});
    addBlock(form_, QStringLiteral("Recipient"), QStringLiteral("Получател"), 95, 80, 100, 13,
             {kRecipientName, kStreetLine, kRecipientTown});
}

void TLetterRep::fill(const PatientCard::EnvelopeLetter& l)
{
    form_.setText(kSenderName, joined({l.senderFamilyName, l.senderFirstName}));
    form_.setText(kSenderAddress, l.senderAddress);
    form_.setText(kSenderTown, l.senderTown);
    form_.setText(kSenderPostBox, l.senderPostBox);
    form_.setText(kSenderPostCode, l.senderPostCode);
    form_.setText(kRecipientName, joined({l.recipientFirstName, l.recipientSecondName, l.recipientFamilyName}));
    form_.setText(kStreetLine, l.streetLine.trimmed());
    form_.setText(kRecipientTown, l.recipientTown);
    form_.setText(kRecipientPostBox, l.recipientPostBox);
    form_.setText(kRecipientPostCode, l.recipientPostCode);
}

void TLetterRep::preview(QWidget* parent)
{
    // No kind of document in the workstation's print settings is a letter: it goes to the default printer.
    previewFunction()(form_, QString(), parent);
}

TLetterRep::PreviewFunction& TLetterRep::previewFunction()
{
    static PreviewFunction f = showPreview;
    return f;
}

}  // namespace quorvel
