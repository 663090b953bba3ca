#pragma once
// Brings a doctor's main database up to the structure this version expects, applies the standing data repairs
// and makes sure the background service is installed and named in the log-on Run value. Every structural step
// probes first and changes only what is missing, so a run over a current database changes nothing; it runs at
// every connection of the main database (TDataModule1::UpdateSanvoro).

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

namespace quorvel {

class TDataModule1;

// What one run did, in order.
struct SchemaUpgradeReport {
    // Each change statement run, and each data repair that touched rows.
    QStringList changes;
    // Steps left out because the table they work on is not in this database yet.
    QStringList skipped;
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
    static constexpr const char* NoRightsText =
        "Ако ползвате Windows 7 или по - нова версия, спрете програмата и щракнете не с ляв а с десен бутон на "
        "мишката. От появилия се списък изберете /Run as Administrator/. Това се прави за да може програмата да се "
        "обнови коректно! Прави се еднократно!";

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

    // Runs every step with CommonVar.SchemaUpgrading set (cleared again on every way out). A change statement
    // that fails, or a probe that fails for another reason than a missing table or column, ends the run with
    // its db::DbError; what was committed before stays, and the next run goes on from there.
    void run();

    const SchemaUpgradeReport& report() const { return report_; }

    ServiceRegistration registration;

    // The report of the latest TDataModule1::UpdateSanvoro in this process.
    static const SchemaUpgradeReport& lastReport();

    // The most empty prescriptions one run removes; the rest wait for the next connection.
    static constexpr int EmptyPrescriptionBatch = 119;

private:
    bool present(const QString& probe);
    bool found(const QString& sql, const QVariantList& params);
    bool tableExists(const QString& table);
    bool generatorExists(const QString& generator);
    bool triggerExists(const QString& trigger);
    bool procedureExists(const QString& procedure);
    bool indexExists(const QString& index);
    bool foreignKeyExists(const QString& table, const QString& column);
    // Runs one change and commits it; the rows it touched.
    int change(const QString& sql, const QVariantList& params = {});
    // A structure change, reported as its statement.
    void alter(const QString& sql);
    // A procedure or trigger with a body, run as it stands.
    void alterModule(const QString& sql);
    void finishStatement();
    // Probe-and-change: the change runs only when the probe finds its column or table missing.
    void ensure(const QString& probe, const QString& statement);

    void upgradeStructure();
    void writeActivityList();
    void repairSexLetters();
    void purgeEmptyPrescriptions();

    TDataModule1& dm_;
    SchemaUpgradeReport report_;
};

}  // namespace quorvel
