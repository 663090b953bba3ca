#pragma once
// The first-run page "Лични данни": what a new practice must enter before it can work, in one place: the doctor
// record (DOCTORS), the report data of the facility (REPORTDATA) and the examination spacing and keyboard layout
// of the practice settings (COMMONDATA). Shown after every log-in until the practice ticks "Не показвай повече
// този прозорец". "Следващ >>" checks the required fields, stores the three rows in one transaction and leads a
// specialist to the code lists, a general practitioner to the document counters.
//
// FirstRunData is the page's work without a window: the rows as read, the look-up lists, the checks and the
// save. The page works on a connection of its own, so its transaction never mixes with the main data module's.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

#include "patients/ReportData.h"
#include "platform/db/Database.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace quorvel {

class FirstRunData {
public:
    struct Item {
        QVariant value;  // what the row stores
        QString code;
        QString name;
    };
    // The DOCTORS columns the page edits (USER_ID included: the save gives the row to the logged-in user).
    static const QStringList& doctorColumns();
    // The COMMONDATA columns the page edits; the rest of the settings row is never written here.
    static const QStringList& settingsColumns();

    explicit FirstRunData(db::Database& db);

    // Reads the look-up lists and the three rows in one read-only transaction: the user's doctor row (else the
    // first row, else a new one), that doctor's report data (else the first row that belongs to no doctor, else a
    // new one) and the settings row.
    void read(int userId);

    std::vector<Item> specialities, funds, regions;

    QVariant doctor(const QString& column) const;
    void setDoctor(const QString& column, const QVariant& value);
    QVariant doctorKey() const { return doctorKey_; }
    ReportData& report() { return report_; }
    QVariant setting(const QString& column) const;
    void setSetting(const QString& column, const QVariant& value);
    // The settings row as read says the page is not to be shown.
    bool stopShowing() const;
    // Stores the box "Не показвай повече този прозорец" at once and on its own: the doctor's wish holds whether or
    // not the rest of the page is complete or ever stored. Database errors are thrown.
    void storeStopShowing(bool on);

    // The message of the first section with an empty required field; empty when both sections are complete.
    QString missingFieldMessage() const;
    // The column of the first required field left empty, in the order the message names them; empty when none is.
    QString missingFieldColumn() const;
    // The chosen speciality is not general practice (its code does not begin with "00").
    bool specialistChosen() const;

    enum class Outcome { Saved, ChangedElsewhere };
    // Stores the doctor row (USER_ID := userId), the report data (DOCT_ID := the doctor's key) and the settings
    // columns in one transaction, committed only when all three are written. Nothing is written when a row
    // changed on another workstation since it was read; database errors are thrown and leave nothing behind.
    Outcome save(int userId);

    static QString changedElsewhereText();

private:
    bool writeDoctor(db::Transaction& tra, int userId, QVariant* key);
    bool writeSettings(db::Transaction& tra);

    db::Database& db_;
    QVariant doctorKey_;
    QVariantList doctorStored_, doctorBuffer_;
    ReportData report_;
    bool settingsExist_ = false;
    QVariantList settingsStored_, settingsBuffer_;
};

class TPersData : public QWidget {
    Q_OBJECT
public:
    explicit TPersData(QWidget* parent = nullptr);
    ~TPersData() override;

    // What the log-in runs when its window closes after a log-in: the page (made once, owned by the main window
    // under the name "PersData") is connected, read and shown centred on the main window, unless the practice's
    // settings say it is not to be shown any more.
    static void showAfterLogin(QWidget* mainWindow);

    // Connects the page's own attachment to CommonVar.DbPath and reads the rows into the fields. False (and the
    // reason shown) when the database cannot be read.
    bool prepare();
    FirstRunData* data() { return data_.get(); }

    // "Следващ >>". True when the rows were stored and the page closed.
    bool next();

    QLineEdit* edit(const QString& name) const;
    QComboBox *SpecialityCombo, *FundCombo, *RegionCombo;
    QCheckBox* StopShowWindow;
    QButtonGroup* LanguageGroup;
    QPushButton* NextButton;
    QScrollArea* ScrollBox;
    QPlainTextEdit* InfoMemo;
    std::map<QString, QCheckBox*> kindBoxes;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void fillFields();
    bool gatherFields(QString* badNumberCaption);
    void storeStopShowing(bool on);
    void release();

    db::Database db_;
    std::unique_ptr<FirstRunData> data_;
    std::map<QString, QLineEdit*> edits_;
    std::map<QString, QString> captions_;
};

}  // namespace quorvel
