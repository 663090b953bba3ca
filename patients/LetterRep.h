#pragma once
// The envelope letter of the patient card's "Писмо": an A4 page with the logged-in doctor as "Подател" and the
// card's patient as "Получател", shown in the one preview window. Printing from the preview goes to the
// workstation's default printer. The preview is a function a test replaces with a recorder.

#include <QObject>
#include <QString>
#include <functional>

#include "patients/PatientCard.h"
#include "platform/report/ReportForm.h"

class QWidget;

namespace quorvel {

class TLetterRep : public QObject {
    Q_OBJECT
public:
    explicit TLetterRep(QObject* owner = nullptr);

    // Sets every data label from the letter; a part the letter lacks prints empty.
    void fill(const PatientCard::EnvelopeLetter& letter);
    const report::ReportForm& form() const { return form_; }

    // Shows the page in preview and returns when the preview closes.
    void preview(QWidget* parent);

    // Shows a form in the preview window (printing from there goes to the printer of that name; empty: the
    // system's default printer).
    using PreviewFunction =
        std::function<void(const report::ReportForm& form, const QString& printerName, QWidget* parent)>;
    static PreviewFunction& previewFunction();

    // Names of the page's data labels.
    static const QString kSenderName, kSenderAddress, kSenderTown, kSenderPostBox, kSenderPostCode;
    static const QString kRecipientName, kStreetLine, kRecipientTown, kRecipientPostBox, kRecipientPostCode;

private:
    report::ReportForm form_;
};

}  // namespace quorvel
