#pragma once
// The monthly report of newly registered patients for the regional fund: the window "Новозаписани лица през
// месец" (TNewPathReport) and the run behind "Отчет" (NewPatientsReport). The run writes one XML file with the
// practice, the doctor and one DoctorsPatient per active patient registered in the month, in UTF-8, and notes
// what is missing or malformed in the window's findings list without ever stopping.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>
#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quorvel::db {
class Database;
}

namespace quorvel::report {
class ReportForm;
}

namespace quorvel::fundreports {

// A month of the working year: its first and last day, both included.
struct NewPatientsPeriod {
    int year = 0;
    int month = 0;
    QDate first() const { return QDate(year, month, 1); }
    QDate last() const { return first().addMonths(1).addDays(-1); }
};

// 1 when the text holds a character outside '0'...'9' (an empty text gives 0).
int HasNonDigit(const QString& s);

// "PL_" practice number "_" UIN "_" yyyymm ".xml"; "Error" in place of "PL_" practice number "_" when the practice
// number is null; a null UIN is left out. A "/" or "\" in a value becomes "_", so the name stays in the folder.
QString newPatientsFileName(const QVariant& practiceNumber, const QVariant& uin, int year, int month);

// The line of the included-patients list for one patient row (columns EGN, NAME, FAMILI_NAME).
QString includedPatientLine(const QVariantMap& patient);

class NewPatientsReport {
public:
    enum class Outcome { Written, Cancelled, Failed };

    // findings and included receive their lines the moment they are met.
    NewPatientsReport(db::Database& db, std::function<void(const QString&)> findings,
                      std::function<void(const QString&)> included);

    // Reads the doctor, asks for the file under the proposed name (an empty answer cancels), then writes the
    // file whole in one snapshot of the database. Failed: error() says what failed; no file is left behind.
    Outcome run(const NewPatientsPeriod& period, int doctorId,
                const std::function<QString(const QString& proposedName)>& chooseFile);

    const QString& error() const { return error_; }
    const QString& path() const { return path_; }
    int patientCount() const { return patients_; }

private:
    std::function<void(const QString&)> findings_;
    std::function<void(const QString&)> included_;
    db::Database& db_;
    QString error_;
    QString path_;
    int patients_ = 0;
};

// The failure text of the recoding hand-off.
inline const QString kNewPatientsRecodeError =
    QStringLiteral("Грешка при кодиране на отчет новозаписани пациенти! Вероятно липсва файла Pellardin.dll");

// Writes the report's path as the only line of BName.txt in the program's user-data folder and recodes the file
// it names to UTF-8. Empty on success, else what failed.
QString recodeHandOff(const QString& reportPath);
// BName.txt in the program's user-data folder.
QString handOffFilePath();

class TNewPathReport : public QWidget {
    Q_OBJECT
public:
    explicit TNewPathReport(QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label2;
    QComboBox* ComboBox1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn3;
    QPushButton* BitBtn2;
    QPushButton* BitBtn4;
    QLabel* Label4;
    QPlainTextEdit* Memo1;
    QLabel* Label5;
    QPlainTextEdit* Memo2;
    QLabel* Label7;
    QDateEdit* DateTimePicker1;
    QLabel* Label3;
    QLabel* Label6;

    // The save dialog: the proposed name in, the chosen path out (empty when cancelled). A file dialog unless a
    // test puts its own answer here.
    std::function<QString(const QString& proposedName)> chooseReportFile;
    // The print preview of the inventory on the named printer; returns when it closes. The preview window
    // unless a test puts its own here.
    std::function<void(const report::ReportForm& form, const QString& printerName)> showPreview;

    // Where the run reads; by default the main window's database.
    void setDatabase(db::Database* database) { database_ = database; }

    void BitBtn1Click();  // "Отчет"
    void BitBtn3Click();  // "Печат"
    void BitBtn4Click();  // help video 1013

    // The menu command: shows the window with both lists emptied.
    static void showReport();
    void clearLists();

private:
    db::Database* database() const;
    QString askForFile(const QString& proposedName);
    void addFinding(const QString& line);
    void addIncluded(const QString& line);
    void runReport();

    db::Database* database_ = nullptr;
};

}  // namespace quorvel::fundreports
