#pragma once
// The printed inventory of the newly registered patients ("Опис на новозаписаните пациенти"): a first page with
// the practice's framed box, the title and the month, then the list of included patients in a framed band over
// as many pages as it needs. A4 portrait, Arial, 20 mm left margin and 10 mm elsewhere.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <vector>

#include "platform/report/ReportForm.h"

namespace quorvel::fundreports {

class TOpisNewPat : public QObject {
    Q_OBJECT
public:
    explicit TOpisNewPat(QObject* parent = nullptr);

    // The REPORTDATA columns the practice box shows.
    static const std::vector<const char*>& practiceColumns();

    // practice: REPORTDATA column -> value (a null leaves its label empty); monthName as the window shows it;
    // patients: the included-patients list, one patient a line.
    void fill(const QVariantMap& practice, const QString& monthName, const QString& patients);

    const report::ReportForm& form() const { return form_; }

private:
    report::ReportForm form_;
};

}  // namespace quorvel::fundreports
