#pragma once
// The main data module: the attachment to the chosen doctor's main database, its named transactions, the
// tables that data-aware windows edit, the work queries, and the shared SQL routine CommonQuery with its commit
// rules and its one fatal path. Created at start with the database closed; the log-in connects it.

#include <QObject>
#include <functional>
#include <map>

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/localdb/LocalTable.h"

namespace quorvel {

class TDataModule1 : public QObject {
    Q_OBJECT
public:
    explicit TDataModule1(QObject* parent = nullptr);
    ~TDataModule1() override;

    // --- connection and transactions ---
    db::Database SanvoroDB;
    db::Transaction SanvoroTransaction;
    db::Transaction CommQuTrans;
    db::Transaction PatientTran, DocTrans, TipDiagTran, ObshCodeTrans, MKBMedTran, DocMedTran, DocMddTran, DispTrans,
        NetTrans, NastrCommit, CutLKKTrans, BolnichTrans, SecuTrans, QuGenTran;

    // --- the shared query and the work queries ---
    db::Query CommQu;
    db::Query QuGenQu, SecurityQu, FirsTempQu, SecTempQu, MedPrQu;

    // --- tables that windows bind to ---
    db::Table RZOKCodes, MedicineList, Patient, Doctors, Users, CommProg, ImmunCodes, SIMP, Dentists, ObservPack,
        ObProgCodes, Periods, Counters, CodeProced, HeltReg, SecParam, OtchParam, MKBCode, MKBGroup, TipDiag, ObshCode,
        MkbMed, DoctCode, DoctMed, DocMDDRel, SubMDD, DispansRelation, NetworkTable, VSDCode, CutLKKTab, BolnichenTab,
        Nastroiki, CommIBTable;

    // Attaches SanvoroDB to the database at path with the administrator account of the settings; a server's first
    // answer is waited for connectTimeoutSeconds (0: the data layer's bound).
    void connectDatabase(const QString& path, int connectTimeoutSeconds = 0);

    // Runs sql with its bound values. Returns false when the statement did not run because the fatal path ran now
    // or earlier, or because the database server cannot be reached (the user is told once, the program goes on
    // and the next statement attaches again); client errors (raised before anything reached the server) and
    // every error while the schema upgrade runs are thrown to the caller.
    bool CommonQuery(const QString& sql, const QVariantList& params = {});
    // The same for CommonVar.SqlText with CommonVar.SqlParams (cleared by the call).
    bool CommonQuery();
    // CommonQuery for a change of a row that another workstation may hold locked for a moment (the log-in's
    // counter in COMMONDATA): the lock is waited for and the change tried again for a few seconds (the window
    // keeps painting), and a row still held is no lost server: false with lockedOut set, the engine's words in
    // LANError.txt, nothing ended.
    bool CommonQueryWaitingForLock(const QString& sql, const QVariantList& params, bool* lockedOut);
    // How long it goes on trying (the other workstation's save is over in a moment), and how long each try waits
    // for the row in the engine, the window blocked.
    static constexpr int kLockWaitMs = 8000;
    static constexpr int kLockAttemptSeconds = 1;

    // Brings the attached main database up to this version's structure (shell/SchemaUpgrade.h).
    void UpdateSanvoro();

    // Connects SanvoroDB to CommonVar.DbPath and readies the database for the log-in: retries a failing
    // connection, upgrades the schema, repairs incomplete patient rows, announces the connection on the local
    // network and settles the proxy (shell/DataModuleInit.cpp).
    void DataModuleInit();
    // The pause between two failed connection attempts of one DataModuleInit (the window keeps painting). The
    // attempts end after the 19th or after about 15 s; then one message, the engine's reason in LANError.txt.
    int connectRetryPauseMs = 400;

    void SendErrorByEmail(const QString& text);
    void ErrorLocalRegistr(const QString& text);
    bool HasInternet();
    void CloseLocal();

    // --- the workstation's local code-list cache (shell/LocalCache.cpp) ---
    // Refills the twelve local mirrors from the main database (log-in, code-list windows, the menu). When a
    // cache file cannot be opened exclusively: repairs the cache (CopyLokalDB), closes the main window and
    // returns false.
    bool LoadLokalDB();
    // The same refill after a switch to another doctor's database; a failure only closes the main window.
    bool BigSwitch();
    // Puts the pristine copies in place of the cache files, then refreshes the pristine copies from the
    // maker's download area when the computer is on line.
    void CopyLokalDB();
    // Downloads one pristine copy (a mirror's file name) into Data/LocalOriginal; true when it replaced the
    // old copy. A refusal of the server, a closed connection or a file that is no table of the mirror's columns
    // leave the old copy and return false; any other failure throws localcache::DownloadError.
    bool GetLokalFromNet(const QString& fileName);
    // The local table a refill writes, opened exclusively for one mirror at a time.
    localdb::LocalTable CommTable;
    bool ExcelRun();
    bool WordRun();

    bool online() const { return online_; }
    // True once the fatal path has run: the connection is closed for good and nothing more is written.
    bool fatalPathRan() const { return fatal_; }

    // Set by the main window when it exists: writes its "No connection to DB" line and closes the program.
    std::function<void()> lanError;
    std::function<void()> closeMainWindow;

    static constexpr const char* kConnectionLostText =
        "Няма връзка със сървъра! Проверете дали сървърът работи, а също и състоянието на локалната мрежа. "
        "Информирайте системния администратор за възникналия проблем!";

Q_SIGNALS:
    // The workstation's local tables must let go of their files (the fatal path, a refill of the cache).
    void closeLocalRequested();

private:
    bool runShared(const QString& sql, const QVariantList& params, bool* lockedOut);
    void fatalPath(const QString& sql);
    void wireTables();

    bool online_ = false;
    bool fatal_ = false;
    QString lockReason_;  // what the engine said of the last row found locked
    // Lets the local tables go when closeLocalRequested is emitted (shell/LocalCache.cpp).
    bool wireLocalTables();
    bool localTablesWired_ = wireLocalTables();
};

// True when the upper-cased statement contains UPDATE, INSERT or DELETE anywhere (a column named DELETED counts).
bool statementChangesData(const QString& sql);

}  // namespace quorvel
