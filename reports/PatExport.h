#pragma once
// The patients born in a period, optionally only the registered ones, in a chosen order, into a workbook without
// headings: one row per patient with the running number, personal number, names, birth date, telephone and
// address.

#include <QDate>
#include <QString>
#include <QWidget>
#include <functional>

class QCheckBox;
class QDateEdit;
class QPushButton;

namespace quorvel::db {
class Database;
}
namespace quorvel::office {
class Worksheet;
}

namespace quorvel::reports {

struct PatientExportOptions {
    QDate from, to;             // birth dates, both included
    bool ascending = false;     // "Дата на раждане >"
    bool descending = false;    // "Дата на раждане <"
    bool alphabetical = false;  // "По азбучен ред"
    bool onlyRegistered = false;
};

// The statement's ORDER BY clause for the boxes (empty for none).
QString patientExportOrder(const PatientExportOptions& o);
QString patientExportStatement(const PatientExportOptions& o);

// Writes the patients from row 1 down; returns how many were written (0: nothing matched, sheet untouched).
int writePatientExport(db::Database& database, const PatientExportOptions& o, office::Worksheet& sheet);

class TPatExport : public QWidget {
public:
    // excelRun: the data module's question whether a workbook export is running (true: it said so, stop).
    TPatExport(db::Database& database, std::function<bool()> excelRun, QWidget* parent = nullptr,
               const QDate& today = QDate::currentDate());

    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr, *CheckBox4 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;

    PatientExportOptions options() const;
    void BitBtn1Click();
    const QString& lastPath() const { return lastPath_; }

private:
    db::Database& db_;
    std::function<bool()> excelRun_;
    QString lastPath_;
};

}  // namespace quorvel::reports
