#include "examination/PatientSearch.h"

#include <QCoreApplication>
#include <optional>

#include "examination/ExamWindow.h"
#include "platform/db/CallWatch.h"
#include "platform/db/ClosingThreads.h"
#include "platform/db/ConnectionLoss.h"
#include "platform/db/Query.h"
#include "platform/text/Cp1251.h"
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

QString PatientSearch::prefix(int kind, const QString& typed)
{
    // The first name goes to the database as typed (up to what NORMAL_NAME takes; no stored name is that long):
    // the function there makes it what the stored names are compared as.
    if (kind == ByName) return typed.left(kNormalNameMost);
    return kind == ByEgn ? typed : typed.toUpper();
}

bool PatientSearch::searchable(int kind, const QString& typed)
{
    // Blanks alone are no name (a name's blanks do not count), and would offer the whole register as well.
    return !column(kind).isEmpty() && !typed.trimmed().isEmpty();
}

QString PatientSearch::unsearchableLetter(const QString& typed)
{
    for (qsizetype i = 0; i < typed.size(); ++i) {
        if (text::hasCp1251Form(typed.at(i))) continue;
        const bool pair = typed.at(i).isHighSurrogate() && i + 1 < typed.size() && typed.at(i + 1).isLowSurrogate();
        return typed.mid(i, pair ? 2 : 1);
    }
    return {};
}

QString PatientSearch::unsearchableText(const QString& letter)
{
    return QStringLiteral("Буквата „%1“ не може да бъде записана в базата данни, затова по нея не може да се търси. "
                          "Напишете името без нея или с най-близката българска или латинска буква.")
        .arg(letter);
}

std::vector<PatientSearchRow> PatientSearch::run(db::Database& db, int kind, const QString& typed, int rows)
{
    return PatientSearchCursor(db, kind, typed).next(rows);
}

// ---------------------------------------------------------------------------------------------------------

PatientSearchCursor::PatientSearchCursor(db::Database& db, int kind, const QString& typed)
    : prefix_(PatientSearch::prefix(kind, typed)), tra_(db, db::TransactionParams::report()), q_(db, tra_)
{
    if (!PatientSearch::searchable(kind, typed)) return;
    // STARTING WITH is LIKE '<prefix>%' without wildcards in the typed text. In the order of the column, the
    // engine walks the column's index from the prefix on and reads each row only as it is fetched. The first name
    // is compared in the form the database keeps of every stored name (NAME_NORM, whatever the case, the blanks
    // or a Latin look-alike letter of the stored name), the typed text made so by the same function.
    const QString column = PatientSearch::column(kind);
    const bool name = kind == PatientSearch::ByName;
    sql_ = QStringLiteral("SELECT EGN, NAME, SECOND_NAME, FAMILI_NAME FROM PATIENT WHERE %1 STARTING WITH %2 ORDER BY %1")
               .arg(name ? QStringLiteral("NAME_NORM") : column,
                    name ? QStringLiteral("NORMAL_NAME(?)") : QStringLiteral("?"));
}

std::vector<PatientSearchRow> PatientSearchCursor::next(int rows)
{
    std::vector<PatientSearchRow> out;
    if (sql_.isEmpty()) return out;
    if (!opened_) {
        q_.setSql(sql_);
        q_.setParams({prefix_});
        q_.open();
        opened_ = true;
    }
    const auto text = [this](int i) { return q_.field(i).isNull() ? QString() : q_.field(i).toString().trimmed(); };
    for (; !q_.eof() && int(out.size()) < rows; q_.next()) out.push_back({text(0), text(1), text(2), text(3)});
    return out;
}

// ---------------------------------------------------------------------------------------------------------

void PatientSearchModel::setRows(std::vector<PatientSearchRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void PatientSearchModel::appendRows(std::vector<PatientSearchRow> rows)
{
    if (rows.empty()) return;
    beginInsertRows({}, rowCount(), rowCount() + int(rows.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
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
    // The window is closing: its attachment goes with it, and the kept search with the attachment (whose closing
    // ends the search's transaction and cursor as a closing call, which a silent server does not hold up).
    if (db_) {
        try {
            db_->disconnect();
        } catch (const db::DbError&) {
            db_->forceClose();
        }
    }
    cursor_.reset();
    db_.reset();
    delete onThread_;
}

void ThreadPathientSearch::deliver(std::vector<PatientSearchRow> rows, quint64 generation, bool more, bool appended,
                                   std::optional<db::DbError> lost)
{
    // Handed to the window's thread, which alone touches the window, once no call to the server waits there; a
    // window that closed meanwhile takes nothing. A server found away is told as every other loss.
    ui::afterCalls(this, [this, rows = std::move(rows), generation, more, appended, lost] {
        if (!window_) return;
        if (appended) window_->SearchMore(rows, generation, more);
        else window_->SearchAndFill(rows, generation, more);
        if (lost) tellConnectionLost(*lost);
    });
}

void ThreadPathientSearch::search(int kind, const QString& typed, const QString& databasePath, quint64 generation)
{
    QMetaObject::invokeMethod(onThread_, [this, kind, typed, databasePath, generation] {
        std::optional<db::DbError> lost;
        std::vector<PatientSearchRow> rows = find(kind, typed, databasePath, &lost);
        cursorGeneration_ = generation;
        const bool more = cursor_ && !cursor_->atEnd();
        if (!more) cursor_.reset();
        deliver(std::move(rows), generation, more, false, lost);
    }, Qt::QueuedConnection);
}

void ThreadPathientSearch::more(quint64 generation)
{
    QMetaObject::invokeMethod(onThread_, [this, generation] {
        if (!cursor_ || cursorGeneration_ != generation || stopping_) return;
        std::optional<db::DbError> lost;
        std::vector<PatientSearchRow> rows;
        try {
            rows = cursor_->next(PatientSearch::kPageRows);
        } catch (const db::DbError& e) {
            failed(e, db_ ? db_->path() : QString(), &lost);
        }
        const bool more = cursor_ && !cursor_->atEnd();
        if (!more) cursor_.reset();
        deliver(std::move(rows), generation, more, true, lost);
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

void ThreadPathientSearch::failed(const db::DbError& e, const QString& databasePath, std::optional<db::DbError>* lost)
{
    if (db_) db_->forceClose();
    cursor_.reset();  // closed with the connection
    appendErrorEntry(QStringLiteral("Търсене на пациент: ") + e.engineText());
    if (e.isConnectionLost())
        *lost = e.isToldLoss() ? e
                               : db::DbError::toldLoss(db::connectionLostText(databasePath), e.engineText(), e.sqlCode(),
                                                       e.gdsCode());
}

std::vector<PatientSearchRow> ThreadPathientSearch::find(int kind, const QString& typed, const QString& databasePath,
                                                         std::optional<db::DbError>* lost)
{
    // The earlier search's cursor ends here, whatever this one finds.
    cursor_.reset();
    if (!PatientSearch::searchable(kind, typed)) return {};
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
            cursor_ = std::make_unique<PatientSearchCursor>(*db_, kind, typed);
            return cursor_->next(PatientSearch::kPageRows);
        } catch (const db::DbError& e) {
            if (db_) db_->forceClose();
            cursor_.reset();
            // An offer that cannot be made shows nothing; the doctor can still type the whole number. A server that
            // gave no answer even to a new connection is not tried again now.
            if (!kept || e.isUnanswered() || !e.isConnectionLost() || stopping_) {
                failed(e, databasePath, lost);
                return {};
            }
        }
    }
    return {};
}

}  // namespace quorvel
