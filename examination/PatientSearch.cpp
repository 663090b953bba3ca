#include "examination/PatientSearch.h"

#include <QCoreApplication>

#include "examination/ExamWindow.h"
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

ThreadPathientSearch::ThreadPathientSearch()
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void ThreadPathientSearch::run()
{
    QString typed;
    switch (SearchKind) {
    case PatientSearch::ByEgn: typed = EgnPrefix; break;
    case PatientSearch::ByName: typed = NamePrefix; break;
    case PatientSearch::BySecondName: typed = SecondNamePrefix; break;
    case PatientSearch::ByFamilyName: typed = FamilyNamePrefix; break;
    default: return;
    }
    std::vector<PatientSearchRow> rows;
    try {
        db::Database db;
        db.connect(DatabasePath, db::ConnectOptions::fromSettings());
        rows = PatientSearch::run(db, SearchKind, typed);
        db.disconnect();
    } catch (const db::DbError& e) {
        // An offer that cannot be made shows nothing; the doctor can still type the whole number.
        appendErrorEntry(QStringLiteral("Търсене на пациент: ") + e.message());
        return;
    }
    // Handed to the user-interface thread, which alone touches the window; a window closed meanwhile takes nothing.
    QPointer<TMDIChild> window = Window;
    const quint64 generation = Generation;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [window, generation, rows = std::move(rows)] {
            if (window) window->SearchAndFill(rows, generation);
        },
        Qt::QueuedConnection);
}

}  // namespace quorvel
