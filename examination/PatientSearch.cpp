#include "examination/PatientSearch.h"

#include <QCoreApplication>
#include <optional>

#include "examination/ExamWindow.h"
#include "platform/db/CallWatch.h"
#include "platform/db/ClosingThreads.h"
#include "platform/db/ConnectionLoss.h"
#include "platform/db/Query.h"
#include "platform/ui/CallWait.h"
#include "shell/ConnectionNotice.h"
#include "shell/ErrorLog.h"

namespace quorvel {

QString PatientSearch::column(int kind)
{
    switch (kind) {
    case ByEgn: return QStringLiteral("EGN");
    case ByName: return QStringLiteral("NAME");
    case BySecondName: return QStringLiteral("SECOND_NAME");
    case ByFamilyName: return QStringLiteral("FAMILI_NAME");
    default: return {};
    }
}

QString PatientSearch::prefix(int kind, const QString& typed) { return kind == ByEgn ? typed : typed.toUpper(); }

std::vector<PatientSearchRow> PatientSearch::run(db::Database& db, int kind, const QString& typed)
{
    const QString col = column(kind);
    if (col.isEmpty()) return {};
    db::Transaction tra(db, db::TransactionParams::report());
    db::Query q(db, tra);
    // STARTING WITH is LIKE '<prefix>%' without wildcards in the typed text, and it finds the rows through the
    // column's index.
    q.setSql(QStringLiteral("SELECT EGN, NAME, SECOND_NAME, FAMILI_NAME FROM PATIENT WHERE %1 STARTING WITH ?").arg(col));
    q.setParams({prefix(kind, typed)});
    q.open();
    std::vector<PatientSearchRow> rows;
    const auto text = [&](int i) { return q.field(i).isNull() ? QString() : q.field(i).toString().trimmed(); };
    for (; !q.eof(); q.next()) rows.push_back({text(0), text(1), text(2), text(3)});
    q.close();
    tra.commit();
    return rows;
}

// ---------------------------------------------------------------------------------------------------------

void PatientSearchModel::setRows(std::vector<PatientSearchRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int PatientSearchModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PatientSearchModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant PatientSearchModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const PatientSearchRow& r = rows_[static_cast<size_t>(index.row())];
    switch (index.column()) {
    case 0: return r.egn;
    case 1: return r.name;
    case 2: return r.secondName;
    case 3: return r.familyName;
    default: return {};
    }
}

// ---------------------------------------------------------------------------------------------------------

ThreadPathientSearch::ThreadPathientSearch(TMDIChild* window) : window_(window), onThread_(new QObject)
{
    onThread_->moveToThread(this);
    start();
}

ThreadPathientSearch::~ThreadPathientSearch()
{
    quit();
    wait();
}

void ThreadPathientSearch::end(ThreadPathientSearch* search)
{
    if (!search || search->stopping_.exchange(true)) return;
    search->window_ = nullptr;
    search->quit();
    // A call under way, the making of an attachment included, ends at once with its connection closed.
    db::abortCallsOf(search->current_.load());
    // The thread closes its attachment by itself (bounded by the watch), beside the other windows' threads; the
    // exit's copy of the database waits for them all.
    db::endInBackground(search);
}

void ThreadPathientSearch::run()
{
    exec();
    // The window is closing: its attachment goes with it.
    if (db_) {
        try {
            db_->disconnect();
        } catch (const db::DbError&) {
            db_->forceClose();
        }
        db_.reset();
    }
    delete onThread_;
}

void ThreadPathientSearch::search(int kind, const QString& typed, const QString& databasePath, quint64 generation)
{
    QMetaObject::invokeMethod(onThread_, [this, kind, typed, databasePath, generation] {
        std::optional<db::DbError> lost;
        std::vector<PatientSearchRow> rows = find(kind, typed, databasePath, &lost);
        // Handed to the window's thread, which alone touches the window, once no call to the server waits there; a
        // window that closed meanwhile takes nothing. A server found away is told as every other loss.
        ui::afterCalls(this, [this, rows = std::move(rows), generation, lost] {
            if (!window_) return;
            window_->SearchAndFill(rows, generation);
            if (lost) tellConnectionLost(*lost);
        });
    }, Qt::QueuedConnection);
}

void ThreadPathientSearch::attach(const QString& databasePath, int connectTimeoutSeconds)
{
    db_ = std::make_unique<db::Database>();
    current_ = db_.get();
    db::ConnectOptions account = db::ConnectOptions::fromSettings();
    account.connectTimeoutSeconds = connectTimeoutSeconds;
    db_->connect(databasePath, account);
    attachments_.fetchAndAddRelaxed(1);
}

std::vector<PatientSearchRow> ThreadPathientSearch::find(int kind, const QString& typed, const QString& databasePath,
                                                         std::optional<db::DbError>* lost)
{
    if (PatientSearch::column(kind).isEmpty()) return {};
    // The kept attachment first; one that fails (the server restarted, the network dropped) is let go and a fresh
    // one tries once more. A new attachment waits for the server no longer than the data layer's own attempt to
    // attach again: a search is an offer.
    for (int attempt = 0; attempt < 2 && !stopping_; ++attempt) {
        const bool kept = db_ && db_->isConnected() && db_->path() == databasePath;
        try {
            if (!kept) {
                if (db_) db_->forceClose();
                attach(databasePath, std::max(1, db::kReattachTryMs / 1000));
            }
            return PatientSearch::run(*db_, kind, typed);
        } catch (const db::DbError& e) {
            if (db_) db_->forceClose();
            // An offer that cannot be made shows nothing; the doctor can still type the whole number. A server that
            // gave no answer even to a new connection is not tried again now.
            if (!kept || e.isUnanswered() || !e.isConnectionLost() || stopping_) {
                appendErrorEntry(QStringLiteral("Търсене на пациент: ") + e.engineText());
                if (e.isConnectionLost())
                    *lost = e.isToldLoss() ? e
                                           : db::DbError::toldLoss(db::connectionLostText(databasePath), e.engineText(),
                                                                   e.sqlCode(), e.gdsCode());
                return {};
            }
        }
    }
    return {};
}

}  // namespace quorvel
