#include "examination/PatientSearch.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "examination/ExamWindow.h"
#include "platform/db/CallWatch.h"
#include "platform/db/Query.h"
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

void ThreadPathientSearch::end()
{
    window_ = nullptr;
    stopping_ = true;
    QEventLoop loop;
    connect(this, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    quit();
    db::abortCallsOf(current_.load());
    QCoreApplication* app = QCoreApplication::instance();
    if (!isFinished() && app && app->thread() == QThread::currentThread()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    wait();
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
        std::vector<PatientSearchRow> rows = find(kind, typed, databasePath);
        // Handed to the window's thread, which alone touches the window; a window that closed meanwhile takes
        // nothing.
        QMetaObject::invokeMethod(
            this,
            [this, rows = std::move(rows), generation] {
                if (window_) window_->SearchAndFill(rows, generation);
            },
            Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void ThreadPathientSearch::attach(const QString& databasePath)
{
    db_ = std::make_unique<db::Database>();
    current_ = db_.get();
    db_->connect(databasePath, db::ConnectOptions::fromSettings());
    attachments_.fetchAndAddRelaxed(1);
}

std::vector<PatientSearchRow> ThreadPathientSearch::find(int kind, const QString& typed, const QString& databasePath)
{
    if (PatientSearch::column(kind).isEmpty()) return {};
    // The kept attachment first; one that fails (the server restarted, the network dropped) is let go and a fresh
    // one tries once more.
    for (int attempt = 0; attempt < 2 && !stopping_; ++attempt) {
        const bool kept = db_ && db_->isConnected() && db_->path() == databasePath;
        try {
            if (!kept) {
                if (db_) db_->forceClose();
                attach(databasePath);
            }
            return PatientSearch::run(*db_, kind, typed);
        } catch (const db::DbError& e) {
            db_->forceClose();
            // An offer that cannot be made shows nothing; the doctor can still type the whole number.
            if (!kept) {
                appendErrorEntry(QStringLiteral("Търсене на пациент: ") + e.message());
                return {};
            }
        }
    }
    return {};
}

}  // namespace quorvel
