#pragma once
// The documents data module: the attachment to the doctor's second database, which holds the prophylaxis
// questionnaire cards (ANKETA), the asthma programme's documents (LECHEBPLAN, FARMACMARSH, EPIKRIZA, DECLARACIA)
// and the specialists' examinations fetched for the practice (AMBLFROMSIMP), its
// structure upgrade, and the shared statement routine CommonDocQuery. Created at start; its creation handler
// finds the database (AnkNast.txt beside the program, or COMMONDATA.DOCDB of the main database), connects and
// upgrades it, and otherwise leaves it disconnected.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace quorvel {

class TDataModule1;

class TDataModule2 : public QObject {
    Q_OBJECT
public:
    explicit TDataModule2(QObject* parent = nullptr);
    ~TDataModule2() override;

    db::Database MDocDatabase;
    db::Transaction MDocTransaction;
    db::Query DocCommQu;

    // The control file beside the program whose first line names the documents database.
    static constexpr const char* kControlFile = "AnkNast.txt";
    static constexpr const char* kMissingFileText = "Липсва файла на базата с допълнителните документи!";
    static constexpr const char* kNotSetText = "Не е указана базата с допълнителните документи!";
    // Why the upgrade left the card numbers without their unique key.
    static constexpr const char* kSharedNumbersText =
        "Анкетни карти на един пациент имат еднакъв номер; уникалността на номерата не е наложена";

    // The creation handler. Without AnkNast.txt the path is read from the main database through main's CommQu
    // (main may be null or not yet connected: then nothing happens and nothing is said). Never throws; a
    // database that cannot be opened or upgraded leaves the module disconnected.
    void DataModuleCreate(TDataModule1* main);
    // The creation handler as the program's start runs it: with defer, a database named by AnkNast.txt is
    // attached only by attachDeferred(), which the start-up has the log-in call once a user has passed it, so that
    // a program waiting at the log-in window holds no database engine; everything else happens at once as in
    // DataModuleCreate. Without defer it is DataModuleCreate.
    void createAtStart(TDataModule1* main, bool defer);
    // Attaches and upgrades the database createAtStart put off; nothing when nothing waits.
    void attachDeferred();
    // True from createAtStart until the put-off attach has run, and again while a server that was away when it
    // ran keeps the database from being attached.
    bool attachPending() const { return attachPending_; }
    // The documents database for a window that needs it: one that a server away kept from being attached is
    // attached (and brought up to date) first, and a server still away is told as every lost connection. Null
    // when it is not attached.
    db::Database* documents();

    // Attaches MDocDatabase to the database at path with the administrator account of the settings.
    void connectDatabase(const QString& path);

    // Runs CommonVar.DocSqlText with CommonVar.DocSqlParams (cleared by the call) on DocCommQu: commits
    // MDocTransaction first when it is active, then opens the statement. Nothing is committed afterwards and
    // nothing is caught: callers that change data commit MDocTransaction themselves and handle every error.
    void CommonDocQuery();
    // The same with the text and values given here.
    void CommonDocQuery(const QString& sql, const QVariantList& params = {});

    // Adds what this version needs and the database lacks, each change committed on its own, and numbers the
    // cards without a card number (each the next number of its patient). What it makes is made with the
    // statements of data/schema/documents.sql, the one description of a new documents database. Nothing when MDocDatabase is not connected. A failing
    // change (or a script that cannot be read) ends the run with its db::DbError; what was committed before
    // stays and the next run goes on from there.
    void UpdateDocSanvoro();
    // The structure statements the latest UpdateDocSanvoro ran, in order.
    const QStringList& lastChanges() const { return changes_; }
    // The statements that put the card columns it added in their place among the others, as a new database has
    // them.
    const QStringList& lastMoves() const { return moves_; }
    // What the latest UpdateDocSanvoro left undone and why (cards of one patient sharing a number keep the
    // database without the card numbers' unique key).
    const QStringList& lastNotes() const { return notes_; }

private:
    // Runs one structure change, commits it and adds it to log.
    void alter(const QString& sql, QStringList& log);
    void openUpgraded(const QString& path);
    void numberUnnumberedCards();

    QStringList changes_;
    QStringList moves_;
    QStringList notes_;
    bool attachPending_ = false;
    QString pendingPath_;  // the database a server away kept from being attached
};

}  // namespace quorvel
