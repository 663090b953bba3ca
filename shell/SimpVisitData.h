#pragma once
// The window "Прегледи извършени от СИМП": for one patient, the examinations made by specialists that the
// background service stored in the documents database (AMBLFROMSIMP). Created on demand, owned by the main window
// under the name "SimpVisDataWnd", freed when closed. The look-ups live in SimpVisits.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace quorvel {

class TDataModule1;
class TDataModule2;

class SimpVisits {
public:
    static constexpr const char* kNoPatientText = "<--- Няма избран пациент!";

    struct Patient {
        bool ran = false;    // false: the shared statement routine did not run (the program is closing)
        bool found = false;
        QVariant id;
        QString label;       // NAME + " " + FAMILI_NAME, or the no-patient text when either is missing
    };
    struct Line {
        QString key;   // AMBL_ID as text
        QString text;  // "СИМП извършил прегледа : " + names + " - " + dd.MM.yyyy
    };
    struct Details {
        QString leadMkb;
        QString attendMkb[4];
        QString anamnesis, condition, observations, therapy;
    };

    SimpVisits(TDataModule1& dm, TDataModule2* docs);

    // The specialist's names from DocUIN.txt, first, second and family name joined by single blanks; empty when
    // the file is missing or does not list the identifier.
    static QString FindDocByUIN(const QString& uin);

    Patient findPatient(const QString& egn);
    bool documentsConnected() const;
    // The stored examinations of a patient in the order the database gives them; rows without a key, a
    // specialist or a date are left out.
    std::vector<Line> examinations(const QVariant& patientId);
    // One stored examination by its key; nothing when it is gone.
    std::optional<Details> examination(const QString& key);

private:
    TDataModule1& dm_;
    TDataModule2* docs_;
};

class TSimpVisitData : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kNoDocumentsText =
        "Няма връзка с базата с допълнителните документи! Прегледите при СИМП не могат да бъдат показани.";

    TSimpVisitData(TDataModule1& dm, TDataModule2* docs, QWidget* parent = nullptr);

    // Frees an older "SimpVisDataWnd" of the main window, creates the window owned by it and shows it centred.
    static TSimpVisitData* open(QWidget* mainWindow, TDataModule1& dm, TDataModule2* docs);

    QLineEdit* Edit1 = nullptr;  // the patient's personal number
    QPushButton* BitBtn1 = nullptr;  // "Търси >>"
    QLabel* Label13 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;  // "Прегледи по дати"
    QWidget* TabSheet2 = nullptr;  // "Данни от прегледа"
    QListWidget* CheckListBox1 = nullptr;
    QLineEdit *Edit7 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr, *Edit5 = nullptr,
              *Edit6 = nullptr;
    QPlainTextEdit *Memo1 = nullptr, *Memo2 = nullptr, *Memo3 = nullptr, *Memo4 = nullptr;

    // The keys of the lines of CheckListBox1, line for line.
    const QStringList& keys() const { return keys_; }

    void FormCreate();
    void BitBtn1Click();
    void CheckListBox1MouseDown();
    void CheckListBox1ClickCheck();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clearDetails();

    SimpVisits visits_;
    QStringList keys_;
};

}  // namespace quorvel
