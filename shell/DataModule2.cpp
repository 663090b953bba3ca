#include "shell/DataModule2.h"

#include <QFileInfo>
#include <QPointer>
#include <functional>
#include <optional>
#include <utility>

#include "platform/db/ConnectionLoss.h"
#include "platform/db/SchemaProbe.h"
#include "platform/db/SchemaScript.h"
#include "platform/db/ServerPath.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/ConnectionNotice.h"
#include "shell/ControlFileReader.h"
#include "shell/DataModule1.h"
#include "shell/ErrorLog.h"
#include "shell/FormRegistry.h"

namespace quorvel {

namespace {

const QString kCaptionBang = QStringLiteral("Внимание!");

// Columns of the questionnaire card added by later versions, in the order they are added; their definitions
// are the documents script's.
const char* const kCardColumns[] = {
    "NumCigar",        "Hypertonia",      "BLPRES_Diast",    "BodyMI",          "Central_Fat",
    "LDL",             "VLDL",            "No_FamAnam",      "No_PersAnam",     "Colorect_Carc",
    "Diabet_Type2",    "Have_Hypertony",  "Blood_Secretion", "KardNum",         "FullFilled"};

}  // namespace

TDataModule2::TDataModule2(QObject* parent) : QObject(parent), MDocTransaction(MDocDatabase), DocCommQu(MDocDatabase, MDocTransaction)
{
    setObjectName(QStringLiteral("DataModule2"));
}

TDataModule2::~TDataModule2() = default;

void TDataModule2::connectDatabase(const QString& path) { MDocDatabase.connect(path, db::ConnectOptions::fromSettings()); }

void TDataModule2::openUpgraded(const QString& path)
{
    pendingPath_.clear();
    try {
        if (MDocDatabase.isConnected()) MDocDatabase.disconnect();
        connectDatabase(path);
        UpdateDocSanvoro();
    } catch (const db::DbError& e) {
        DocCommQu.close();
        MDocDatabase.forceClose();
        if (e.isConnectionLost() && db::isServerPath(path)) {
            // A server that is away (stopped, or a network that fell silent): the user is told as of every lost
            // connection, and the database is attached (and brought up to date) at its next use, once the server
            // is back.
            pendingPath_ = path;
            attachPending_ = true;
            appendErrorEntry(
                QStringLiteral("Базата данни %1 не може да бъде отворена: %2").arg(path, e.engineText().trimmed()));
            tellConnectionLost(e.isToldLoss() ? e : db::DbError::toldLoss(db::connectionLostText(path), e.engineText(),
                                                                         e.sqlCode(), e.gdsCode()));
        }
        // Any other failure leaves the database alone for this run; the documents windows find it disconnected.
    } catch (...) {
        DocCommQu.close();
        MDocDatabase.forceClose();
    }
}

void TDataModule2::DataModuleCreate(TDataModule1* main)
{
    if (QFileInfo::exists(ControlFileReader::path(QString::fromLatin1(kControlFile)))) {
        const auto lines = ControlFileReader::read(QString::fromLatin1(kControlFile), 1);
        const QString path = lines && !lines->isEmpty() ? lines->first().trimmed() : QString();
        if (!path.isEmpty()) openUpgraded(path);
        return;
    }

    // Normally the main database is not connected yet at this moment, and then this ends silently.
    if (!main) return;
    QString docDb;
    try {
        main->CommQu.close();
        main->CommQu.setSql(QStringLiteral("Select DOCDB From COMMONDATA"));
        main->CommQu.clearParams();
        main->CommQu.open();
        if (!main->CommQu.eof()) docDb = main->CommQu.field(QStringLiteral("DOCDB")).toString().trimmed();
        main->CommQu.close();
    } catch (...) {
        main->CommQu.close();
        return;
    }
    if (docDb.isEmpty()) {
        ui::showMessage(kCaptionBang, QString::fromUtf8(kNotSetText));
    } else if (!QFileInfo::exists(docDb)) {
        ui::showMessage(kCaptionBang, QString::fromUtf8(kMissingFileText));
    } else {
        openUpgraded(docDb);
    }
}

void TDataModule2::createAtStart(TDataModule1* main, bool defer)
{
    // Only the control file's database waits; the main database's own entry is read only when the main database
    // is already open, which the log-in has not done yet, so that path stays immediate.
    if (!defer || !QFileInfo::exists(ControlFileReader::path(QString::fromLatin1(kControlFile)))) {
        DataModuleCreate(main);
        return;
    }
    attachPending_ = true;
}

void TDataModule2::attachDeferred()
{
    if (!std::exchange(attachPending_, false)) return;
    if (!pendingPath_.isEmpty()) {
        openUpgraded(QString(pendingPath_));  // a copy: the attempt starts by forgetting it
        return;
    }
    const long long start = startuptiming::enabled() ? startuptiming::nowNs() : 0;
    DataModuleCreate(nullptr);  // the control file names the database; main is not read on that path
    startuptiming::record(QStringLiteral("attach documents database"), start);
}

db::Database* TDataModule2::documents()
{
    if (attachPending_ && !pendingPath_.isEmpty()) attachDeferred();
    return MDocDatabase.isConnected() ? &MDocDatabase : nullptr;
}

void TDataModule2::CommonDocQuery()
{
    const QString sql = CommonVar.DocSqlText;
    CommonDocQuery(sql, std::exchange(CommonVar.DocSqlParams, QVariantList()));
}

void TDataModule2::CommonDocQuery(const QString& sql, const QVariantList& params)
{
    if (MDocTransaction.isActive()) MDocTransaction.commit();  // also closes the previous result
    DocCommQu.close();
    DocCommQu.setSql(sql);
    DocCommQu.setParams(params);
    DocCommQu.open();
}

void TDataModule2::alter(const QString& sql, QStringList& log)
{
    if (MDocTransaction.isActive()) MDocTransaction.commit();
    DocCommQu.close();
    // Statements kept prepared for reuse may name the table being altered; a structure change starts clean.
    MDocDatabase.clearStatementCache();
    // A trigger's body goes to the server as it stands, not as a statement whose markers take parameters.
    db::Transaction tra(MDocDatabase);
    db::TransactionGuard guard(tra);
    MDocDatabase.executeImmediate(tra, sql);
    guard.commit();  // each change is committed on its own
    log << sql;
}

void TDataModule2::numberUnnumberedCards()
{
    // Each card without a number takes the next number of its patient, in the order the cards were stored: a
    // patient's old cards become 1, 2, 3 ... instead of all 1, which the unique key would refuse.
    db::Transaction tra(MDocDatabase, db::TransactionParams::writer(5));
    db::TransactionGuard guard(tra);
    db::Query open(MDocDatabase, tra);
    open.setSql(QStringLiteral("SELECT ANKETA_ID, PATHIENTID FROM ANKETA WHERE KARDNUM IS NULL ORDER BY ANKETA_ID"));
    open.open();
    const auto cards = open.fetchAll();
    open.close();
    if (cards.empty()) return;
    db::Query number(MDocDatabase, tra);
    number.setSql(QStringLiteral(
        "UPDATE ANKETA SET KARDNUM = (SELECT COALESCE(MAX(a.KARDNUM), 0) + 1 FROM ANKETA a "
        "WHERE a.PATHIENTID IS NOT DISTINCT FROM ?) WHERE ANKETA_ID = ?"));
    for (const QVariantList& c : cards) {
        number.setParams({c.at(1), c.at(0)});
        number.open();
        number.close();
    }
    guard.commit();
}

void TDataModule2::UpdateDocSanvoro()
{
    changes_.clear();
    moves_.clear();
    notes_.clear();
    if (!MDocDatabase.isConnected()) return;
    try {
        db::SchemaProbe probe(MDocDatabase);
        std::optional<db::SchemaScript> script;
        // Read the first time a missing object is to be made: a current database never needs it.
        const auto shipped = [&script]() -> const db::SchemaScript& {
            if (!script) script = db::SchemaScript::shipped(QStringLiteral("documents"));
            return *script;
        };

        const QString card = QStringLiteral("ANKETA");
        bool extended = false;
        for (const char* c : kCardColumns) {
            const QString name = QString::fromLatin1(c);
            if (probe.column(card, name)) continue;
            QString definition = shipped().columnDefinition(card, name);
            // Written as this program has always written its column changes; a definition with a quoted default
            // keeps its letters.
            if (!definition.contains(QLatin1Char('\''))) definition = definition.toLower();
            alter(QStringLiteral("Alter table %1 add %2 %3").arg(card, name, definition), changes_);
            extended = true;
        }
        if (extended) {
            for (const QString& sql : db::columnOrderStatements(card, probe.columns(card), shipped().columns(card)))
                alter(sql, moves_);
        }

        // Each object of the examinations table is checked on its own, so a run that ended half-way (a
        // generator made, the table not) is completed by the next one instead of failing on what is there.
        const QString fetched = QStringLiteral("AMBLFROMSIMP");
        if (!probe.generator(QStringLiteral("GEN_AMBLFROMSIMP")))
            alter(shipped().generator(QStringLiteral("GEN_AMBLFROMSIMP")), changes_);
        if (!probe.table(fetched)) alter(shipped().createTable(fetched), changes_);
        // A key given by the writer is kept; only a missing one (NULL or 0) is taken from the generator, as
        // everywhere else in the program's databases.
        if (!probe.trigger(QStringLiteral("AMBLFROMSIMPTRIG")))
            alter(shipped().trigger(QStringLiteral("AMBLFROMSIMPTRIG")), changes_);

        // The asthma programme's four documents, each object probed on its own as above.
        for (const char* t : {"LECHEBPLAN", "FARMACMARSH", "EPIKRIZA", "DECLARACIA"}) {
            const QString table = QString::fromLatin1(t);
            const QString generator = QStringLiteral("GEN_%1_ID").arg(table);
            const QString trigger = QStringLiteral("%1_BI").arg(table);
            const QString index = QStringLiteral("IX_%1_PATHIENT").arg(table);
            if (!probe.generator(generator)) alter(shipped().generator(generator), changes_);
            if (!probe.table(table)) alter(shipped().createTable(table), changes_);
            if (!probe.trigger(trigger)) alter(shipped().trigger(trigger), changes_);
            if (!probe.index(index)) alter(shipped().index(index), changes_);
        }

        try {
            numberUnnumberedCards();
        } catch (const db::DbError& e) {
            // Another workstation stored a card of the same patient meanwhile; the next start numbers the rest.
            if (!e.isUniqueViolation()) throw;
            notes_ << e.message();
        }

        // Two workstations numbering a patient's card at one moment cannot both store the same number once this
        // key is there. A database whose cards already share numbers keeps them (a number may have gone out in
        // a report) and opens without the key; the next start tries again.
        const QString key = QStringLiteral("UQ_ANKETA_KARDNUM");
        if (!probe.constraint(key)) {
            try {
                alter(shipped().constraint(card, key), changes_);
            } catch (const db::DbError& e) {
                if (!e.isUniqueViolation()) throw;
                notes_ << QString::fromUtf8(kSharedNumbersText);
                qWarning("%s", qPrintable(notes_.last() + QStringLiteral(": ") + e.message()));
            }
        }
    } catch (...) {
        // A change that failed is committed by no one later: the guard rolls it back, and logs a roll-back the
        // server refuses, while the first error goes on to the caller.
        DocCommQu.close();
        if (MDocTransaction.isActive()) {
            db::TransactionGuard rollBack(MDocTransaction);
        }
        throw;
    }
}

}  // namespace quorvel
