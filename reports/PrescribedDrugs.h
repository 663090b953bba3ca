#pragma once
// Who got one drug in a period: each prescription line of it with the examination, the patient and the
// prescription's series and number, and the total of packages; read in one snapshot, laid out in a sheet. A
// prescription that no examination names (its sheet removed, or saved without it) is listed with its own
// patient, date and number and a note in place of the examination's number.

#include "reports/AmbJournal.h"
#include "reports/ListDoctor.h"

#include <QDate>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;

namespace quorvel::db {
class Database;
}
namespace quorvel::office {
class Worksheet;
}

namespace quorvel::reports {

struct PrescribedLine {
    QString sheetNumber;  // kOnNoSheet when the prescription is on no examination
    QDate sheetDate;      // on no examination: the prescription's own date
    QString name, secondName, familyName;
    QString prescription;  // series and number
    std::optional<int> packages;
};

struct PrescribedDrugList {
    ListDoctor doctor;
    std::vector<PrescribedLine> lines;
};

// The statement of the lines (parameters: drug, first and last fill date).
QString prescribedLineStatement();

// The lines of the drug whose prescriptions are filled in the range (both days included).
PrescribedDrugList readPrescribedDrug(db::Database& db, int medId, const QDate& from, const QDate& to, int userId);

// Header rows 5 to 8 (drugText is what names the drug in B5), headings in row 9, lines from row 10, the total
// row and the bordered block A9 to H of the total row.
void fillPrescribedDrugSheet(office::Worksheet& sheet, const PrescribedDrugList& list, const QString& drugText);

class TMedSprav : public QWidget {
public:
    // excelRun: the data module's question whether a workbook export is running (true: it said so, stop).
    TMedSprav(db::Database& db, int userId, std::function<bool()> excelRun, QWidget* parent = nullptr,
              const QDate& today = QDate::currentDate());

    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QComboBox* DBLookupComboBox2 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

    bool listsByTradeName() const { return byTradeName_; }
    void toggleShownText();  // the label's click
    // The written file of the last list (tests).
    const QString& lastPath() const { return lastPath_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void loadDrugs();
    void runList();

    db::Database& db_;
    int userId_;
    std::function<bool()> excelRun_;
    bool byTradeName_ = false;
    bool loaded_ = false;
    QString lastPath_;
};

}  // namespace quorvel::reports
