#pragma once
// "МЕДИЦИНСКО НАПРАВЛЕНИЕ ЗА ТЕЛК" on plain A4: the form of the window filled in, with the logged-in doctor's
// names, practice address, phone and registration number. Always shown in the preview; the preview is a function
// a test replaces with a recorder.

#include <QObject>
#include <QVariantMap>
#include <functional>

#include "platform/report/ReportForm.h"
#include "referrals/TelkFile.h"

class QWidget;

namespace quorvel {

class TTelkQuRep : public QObject {
    Q_OBJECT
public:
    explicit TTelkQuRep(QObject* owner = nullptr);

    report::ReportForm& form() { return form_; }
    const report::ReportForm& form() const { return form_; }
    QString text(const QString& label) const;

    // The doctor's row (one parameter, the doctor's key).
    static QString doctorSql();
    void fill(const TelkForm& telk, const QVariantMap& doctor);

    using PreviewFunction = std::function<void(const report::ReportForm& form, QWidget* parent)>;
    static PreviewFunction& previewFunction();

private:
    report::ReportForm form_;
};

}  // namespace quorvel
