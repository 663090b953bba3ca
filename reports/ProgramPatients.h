#pragma once
// The registered patients of the logged-in doctor who are in a specialised programme or under dispensary
// observation for chosen lead diagnoses in a period: into a grid and into a tab-separated text file in the
// system code page (Windows-1251), each record ended by a carriage return alone.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QWidget>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace quorvel::db {
class Database;
}

namespace quorvel::reports {

struct ProgrammePatient {
    QString egn, names, address, diagnosis, code;
};

// The rows (an empty list of keys gives none).
std::vector<ProgrammePatient> readProgrammePatients(db::Database& database, const QVariantList& mkbIds,
                                                    const QDate& from, const QDate& to, int doctorId);

// The six fields of a record as the grid shows them: running number, ЕГН, names, address, diagnosis, code.
QStringList programmePatientFields(int number, const ProgrammePatient& p);
// One record of the file: every field followed by its tab, a missing one as an empty field, then CR.
QByteArray programmePatientRecord(int number, const ProgrammePatient& p);

// Writes the whole file under a temporary name and renames it; false with a message in *error.
bool writeProgrammePatientsFile(const QString& path, const std::vector<ProgrammePatient>& rows, QString* error);

class TXLSForm : public QWidget {
public:
    TXLSForm(db::Database& database, int doctorId, QWidget* parent = nullptr,
             const QDate& today = QDate::currentDate());

    QComboBox* DBLookupComboBox1 = nullptr;
    QLabel *Label1 = nullptr, *Label3 = nullptr;
    QListWidget *ListBox1 = nullptr, *ListBox2 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr;
    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr;
    QTableWidget* StringGrid1 = nullptr;

    // The diagnoses offered (MKB_ID, code, name); the window reads them from the local code cache.
    void setDiagnoses(const std::vector<QVariantList>& rows);
    void addChosen();           // the lookup's current diagnosis to both lists
    void switchShownField();    // name / code
    void runList(const QString& path);
    void BitBtn1Click();        // asks for the file, then runList

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    db::Database& db_;
    int doctorId_;
    bool byCode_ = false;
    std::vector<QVariantList> diagnoses_;
};

}  // namespace quorvel::reports
