#pragma once
// Brings a doctor's main database up to the structure this version expects, applies the standing data repairs
// and makes sure the background service is installed and named in the log-on Run value. Every structural step
// probes first and changes only what is missing, so a run over a current database changes nothing; it runs at
// every connection of the main database (TDataModule1::UpdateSanvoro).

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>

#include "platform/db/SchemaProbe.h"
#include "platform/db/SchemaScript.h"

namespace quorvel {

class TDataModule1;
class RegisterWork;

// How many characters a diagnosis's name may have (MKB_CODE.DESEAS_NAME, as data/schema/main.sql makes it): the
// longest name of the published ICD-10 list whole, with room to spare.
inline constexpr int kDiagnosisNameWidth = 500;

// The statement that widens a text column of an older database to the width the schema script gives it, with the
// script's definition; empty when the column is as wide already (or the database has none). A column is only ever
// widened: what it holds stays.
QString columnWidening(db::SchemaProbe& probe, const db::SchemaScript& script, const QString& table, const QString& column);
// The same for MKB_CODE.DESEAS_NAME (kDiagnosisNameWidth in the shipped script).
QString diagnosisNamesWidening(db::SchemaProbe& probe);
// Probes and widens on an attachment of its own (the code-list update's), the change committed on its own; the
// statement run, or empty when there was nothing to do. Throws db::DbError.
QString widenDiagnosisNames(db::Database& db);

// What one run did, in order.
struct SchemaUpgradeReport {
    // Each change statement run, and each data repair that touched rows.
    QStringList changes;
    // Steps left out because the table they work on is not in this database yet.
    QStringList skipped;
    // The statements that put added columns in their place among the others, as a new database has them.
    QStringList moved;
    // What the service registration did (a program started, the Run value written, the message shown).
    QStringList service;
};

// The log-on registration of the background service.
class ServiceRegistration {
public:
    ServiceRegistration();

    static constexpr const char* RunValueName = "Quorvel";
    static constexpr const char* FirstRunText = "sc start QuorvelService";
    static constexpr const char* LaterRunText = "echo off sc start QuorvelService";
    // %1: the user's folder of service units, which could not be read.
    static constexpr const char* NoRightsText =
        "Фоновата услуга на Quorvel (quorvelsvc) не е инсталирана, защото папката с услугите на потребителя %1 не може "
        "да бъде прочетена. Проверете правата над тази папка и стартирайте програмата отново.";

    // The service program beside the main program (or in the build's service folder); empty when there is none.
    static QString findServiceProgram();

    // Where the service program is; empty: none, and run() does nothing. Starts as findServiceProgram().
    QString serviceProgram;
    // Starts a program with arguments without waiting for it (QProcess::startDetached, no shell).
    std::function<bool(const QString& program, const QStringList& arguments)> launch;

    void run(QStringList& log);
};

class SchemaUpgrade {
public:
    explicit SchemaUpgrade(TDataModule1& dm);

    // Runs every step with CommonVar.SchemaUpgrading set (cleared again on every way out). The objects it makes
    // are made with the statements of the schema script data/schema/main.sql, the one description of a new
    // database. A change statement that fails, a probe that fails for another reason than a missing table or
    // column, or a script that cannot be read ends the run with its db::DbError; what was committed before
    // stays, and the next run goes on from there.
    void run();

    const SchemaUpgradeReport& report() const { return report_; }

    ServiceRegistration registration;

    // The report of the latest TDataModule1::UpdateSanvoro in this process.
    static const SchemaUpgradeReport& lastReport();

    // The most empty prescriptions one run removes; the rest wait for the next connection.
    static constexpr int EmptyPrescriptionBatch = 119;
    // The patients' keys whose searched first names one step of the upgrade fills (a commit each); a register of
    // more patients to fill shows the progress.
    static constexpr int NormalNameBatch = 5000;

private:
    // The main schema script, read the first time a missing object is to be made: a current database never
    // needs it.
    const db::SchemaScript& script();
    // Runs one data change and commits it; the rows it touched.
    int change(const QString& sql, const QVariantList& params = {});
    // A structure change as the script (or the column's definition there) has it, committed on its own and
    // added to log (the report's changes unless said otherwise).
    void alter(const QString& sql, QStringList& log);
    void alter(const QString& sql);
    void finishStatement();
    // Adds the column with its script definition when the table lacks it; true when it was added.
    bool addColumn(const QString& table, const QString& column);
    void ensureGenerator(const QString& name);
    void ensureTable(const QString& name);
    void ensureForeignKey(const QString& table, const QString& column);
    void ensureTrigger(const QString& name);
    // Puts the columns of the tables this run added columns to in the script's order.
    void orderColumns();

    void upgradeStructure();
    // The columns SAVE_MARK of the tables whose rows a save whose answer was lost must find again, and the generator
    // of the foreigners' substitute numbers.
    void keepSavesApart();
    // The first marks of the rows a lost save finds again, and the triggers that give every write of them its own
    // mark (shell/SchemaUpgradeMarks.cpp).
    void markEveryWrite();
    // The database's own refusal of a second patient of one foreigner's identifier; the patients an older database
    // holds under one identifier already are marked and named to the doctor once (shell/SchemaUpgradeMarks.cpp).
    void oneIdentifierOnePatient();
    // The searched first names, and the indexes the month's lists, the exports and the service read along.
    void patientReadsAlongIndexes();
    // A function an earlier version made with another body takes the script's body.
    void keepFunctionBody(const QString& name);
    // Fills the searched first names still missing, a range of keys at a time, telling work how far it got (when
    // shown); false when a range was left for the next run (a patient held by another workstation).
    bool fillNormalNames(RegisterWork* work);
    void writeActivityList();
    void repairSexLetters();
    void purgeEmptyPrescriptions();

    TDataModule1& dm_;
    db::SchemaProbe probe_;
    std::optional<db::SchemaScript> script_;
    QStringList extended_;  // tables that got a column in this run
    SchemaUpgradeReport report_;
};

}  // namespace quorvel
