/*
 * Moves the running program from one doctor's database to another's. run() first reads what it
 * needs from the chosen database over a separate probe connection, so a refusal there leaves the
 * main connection as it was. Only then does it change the log-in mark in the old database, close
 * the tables, disconnect and connect to the new path; if that connect fails it tries to return to
 * the old one. CommonVar is filled after the connect has succeeded, and the data module's refresh
 * steps follow it.
 */
#include "shell/DoctorSwitch.h"

#include <algorithm>
#include <optional>

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/DataModule2.h"
#include "shell/ErrorLog.h"
#include "shell/MainMenu.h"
#include "shell/Password.h"

namespace quorvel {

namespace {

const QString kCaution = QStringLiteral("Внимание");
const QString kCautionBang = QStringLiteral("Внимание!");
const QString kWrongUserText = QStringLiteral("Грешна парола или потребителско име!");
const QString kNoDoctorText = QStringLiteral("Нямате регистрация като лекар в програмата!");
const QString kNoPeriodText = QStringLiteral("Няма активен период в базата данни на избрания лекар!");

// Tells a usable column value from NULL and from text of blanks alone. In run() a column that
// fails here gives an empty string, keeps its default or, for the doctor's PROFF_ID, ends the
// switch.
bool filled(const QVariant& v) { return v.isValid() && !v.isNull() && !v.toString().trimmed().isEmpty(); }

// What the log-in takes from a database for its user, read from the chosen database before it is taken into use.
struct NewDoctor {
    qint32 userId = 0;
    qint32 doctorId = 0;
    QString uin, rzok, code, caption;
    qint32 periodId = 0;
    // Stays -1 when COMMONDATA has no row or the first row's column is blank.
    qint32 reservDoctorId = -1;
};

// Runs one statement in a transaction of its own and fetches the rows before the commit, so the
// result no longer depends on the query. A DbError passes through to run(), which turns it into
// NoConnection.
std::vector<QVariantList> readAll(db::Database& database, const QString& sql, const QVariantList& params)
{
    db::Transaction read(database, db::TransactionParams::report());
    db::Query q(database, read);
    q.setSql(sql);
    q.setParams(params);
    q.open();
    std::vector<QVariantList> rows = q.fetchAll();
    q.close();
    read.commit();
    return rows;
}

// Every table of the data module reads its rows again from the database it is then connected to.
void closeTables(TDataModule1& dm)
{
    db::Table* tables[] = {&dm.RZOKCodes,   &dm.MedicineList, &dm.Patient,     &dm.Doctors,       &dm.Users,
                           &dm.CommProg,    &dm.ImmunCodes,   &dm.SIMP,        &dm.Dentists,      &dm.ObservPack,
                           &dm.ObProgCodes, &dm.Periods,      &dm.Counters,    &dm.CodeProced,    &dm.HeltReg,
                           &dm.SecParam,    &dm.OtchParam,    &dm.MKBCode,     &dm.MKBGroup,      &dm.TipDiag,
                           &dm.ObshCode,    &dm.MkbMed,       &dm.DoctCode,    &dm.DoctMed,       &dm.DocMDDRel,
                           &dm.SubMDD,      &dm.DispansRelation, &dm.NetworkTable, &dm.VSDCode,   &dm.CutLKKTab,
                           &dm.BolnichenTab, &dm.Nastroiki,   &dm.CommIBTable};
    for (db::Table* t : tables) {
        // A row still being inserted or edited is cancelled first: its unsaved values are dropped
        // and not carried into the next database.
        if (t->state() == db::Table::State::Insert || t->state() == db::Table::State::Edit) t->cancel();
        t->close();
    }
    dm.CommQu.close();
}

// The workstation's log-in mark in the connected main database; writes mark and returns what was there before.
QVariant setLogInMark(TDataModule1& dm, const QVariant& mark)
{
    // The old value is read and the new one written in one transaction, so the value returned is
    // the one this UPDATE replaced.
    db::TransactionGuard unit(dm.SecuTrans);
    dm.SecurityQu.close();
    dm.SecurityQu.setSql(QStringLiteral("SELECT ID_VAR FROM SECURITY WHERE U_ID = ?"));
    dm.SecurityQu.setParams({CommonVar.WorkstationId});
    dm.SecurityQu.open();
    // Without a row for this workstation the result is an invalid QVariant, and the UPDATE below
    // then changes nothing.
    const QVariant before = dm.SecurityQu.eof() ? QVariant() : dm.SecurityQu.field(0);
    dm.SecurityQu.close();
    dm.SecurityQu.setSql(QStringLiteral("UPDATE SECURITY SET ID_VAR = ? WHERE U_ID = ?"));
    dm.SecurityQu.setParams({mark, CommonVar.WorkstationId});
    dm.SecurityQu.open();
    dm.SecurityQu.close();
    unit.commit();
    return before;
}

}  // namespace

DoctorDatabases DoctorDatabases::read()
{
    DoctorDatabases d;
    const std::optional<nastr::DoctorList> doctors = nastr::readDoctors();
    if (!doctors) return d;
    // When the two files disagree, names and paths stay empty and problem carries the message;
    // when a file cannot be read, all three stay empty.
    d.names = doctors->offeredNames(MaxPaths);
    // offeredNames() takes doctors from the front, so the k-th path belongs to the k-th name even
    // when MaxPaths cuts the list.
    for (int k = 0; k < d.names.size(); ++k) d.paths << doctors->pathOf(k);
    d.problem = doctors->disagreement();
    return d;
}

// The two steps that reach outside are held as callables. run() accepts an unset documentsClosed
// but calls connectMain without a test, so that one must stay set.
DoctorSwitch::DoctorSwitch(TDataModule1& dm, TDataModule2* docs)
    : documentsClosed([] { return mainmenu::documentsGuard(); }),
      connectMain([](TDataModule1& m, const QString& p) { m.connectDatabase(p); }),
      dm_(dm),
      docs_(docs)
{
}

// Empty parts bring no separator of their own: "A", "", "B", "C" gives "A B - C", and without the
// specialty "A B".
QString DoctorSwitch::doctorCaption(const QString& first, const QString& second, const QString& family,
                                    const QString& specialty)
{
    QString c = first.trimmed();
    if (!second.trimmed().isEmpty()) c += QLatin1Char(' ') + second.trimmed();
    if (!family.trimmed().isEmpty()) c += QLatin1Char(' ') + family.trimmed();
    if (!specialty.trimmed().isEmpty()) c += QStringLiteral(" - ") + specialty.trimmed();
    return c;
}

DoctorSwitch::Outcome DoctorSwitch::run(const QString& path, const QString& userName, const QString& password)
{
    Outcome out;
    // An unset documentsClosed counts as consent; one that returns false ends the run before any
    // database is touched.
    if (documentsClosed && !documentsClosed()) {
        out.result = Result::DocumentsOpen;
        return out;
    }

    // 1. The chosen database answers and accepts the user; everything the log-in takes from it is read now.
    NewDoctor next;
    {
        // The block bounds the probe's life: it is gone before the main connection moves. Every
        // return inside the block comes before the first change to the main connection, the tables
        // or CommonVar.
        db::Database probe;
        try {
            probe.connect(path, db::ConnectOptions::fromSettings());
        } catch (const db::DbError& e) {
            appendErrorEntry(QStringLiteral("Превключване към ") + path + QStringLiteral(": ") + e.message());
            return {Result::NoConnection, kCaution, kNoConnectionText, {}};
        }
        try {
            // The name and password are checked against the chosen database, so userId is the
            // user's number there, not the one in the old database.
            const std::optional<UserMatch> user = findUser(probe, userName, password);
            if (!user) return {Result::WrongPassword, kCautionBang, kWrongUserText, {}};
            next.userId = user->userId;

            // Columns are taken by position below, from 0 (UNIC_DOC_ID) to 7 (DOCTSPEC_NAME), so a
            // change to this list must change the indices too. The LEFT JOIN keeps a doctor with
            // no matching CODEDOCTORS row; code and specialty are then empty.
            const QString doctorSql = QStringLiteral(
                "SELECT D.UNIC_DOC_ID, D.LOC_RZOK, D.PROFF_ID, D.FIRST_NAME, D.SECOND_NAME, D.FAMILI_NAME, "
                "C.DOCT_CODE, C.DOCTSPEC_NAME FROM DOCTORS D LEFT JOIN CODEDOCTORS C ON D.SIMP_ID = C.DOCT_ID ");
            // The user's own doctor record; a user of the practice who is no doctor works for its first doctor.
            auto rows = readAll(probe, doctorSql + QStringLiteral("WHERE D.USER_ID = ? ORDER BY D.PROFF_ID"), {next.userId});
            if (rows.empty()) rows = readAll(probe, doctorSql + QStringLiteral("ORDER BY D.PROFF_ID"), {});
            // Column 2 is PROFF_ID, which becomes doctorId; a first row without it is treated like
            // no doctor at all.
            if (rows.empty() || !filled(rows.front().at(2))) return {Result::NoDoctor, kCaution, kNoDoctorText, {}};
            const QVariantList& d = rows.front();
            next.uin = filled(d.at(0)) ? d.at(0).toString().trimmed() : QString();
            next.rzok = filled(d.at(1)) ? d.at(1).toString().trimmed() : QString();
            next.doctorId = d.at(2).toInt();
            next.code = filled(d.at(6)) ? d.at(6).toString().trimmed() : QString();
            next.caption = doctorCaption(d.at(3).toString(), d.at(4).toString(), d.at(5).toString(),
                                         filled(d.at(7)) ? d.at(7).toString() : QString());

            const auto periods = readAll(probe, QStringLiteral("SELECT PERIOD_ID FROM PERIODS WHERE PERIOD_STATUS = ? "
                                                               "ORDER BY PERIOD_ID"),
                                         {QStringLiteral("активен")});
            if (periods.empty()) return {Result::NoPeriod, kCaution, kNoPeriodText, {}};
            // With several active periods the lowest PERIOD_ID is taken.
            next.periodId = periods.front().at(0).toInt();

            const auto reserv = readAll(probe, QStringLiteral("SELECT RESERVDOCID FROM COMMONDATA"), {});
            if (!reserv.empty() && filled(reserv.front().at(0))) next.reservDoctorId = reserv.front().at(0).toInt();
        } catch (const db::DbError& e) {
            appendErrorEntry(QStringLiteral("Превключване към ") + path + QStringLiteral(": ") + e.message());
            return {Result::NoConnection, kCaution, kNoConnectionText, {}};
        }
        // The probe stays attached until here, so a file that vanished meanwhile is caught below.
    }

    // 2. The old database: the workstation is logged out there; what the mark was is kept for the way back.
    const QString oldPath = dm_.SanvoroDB.isConnected() ? dm_.SanvoroDB.path() : QString();
    QVariant oldMark;
    // Set only once the mark has been written, so the way back restores oldMark only if it was
    // really read and replaced. A failure to write it is logged and does not stop the switch.
    bool marked = false;
    if (dm_.SanvoroDB.isConnected()) {
        try {
            oldMark = setLogInMark(dm_, -1);
            marked = true;
        } catch (const db::DbError& e) {
            appendErrorEntry(QStringLiteral("Отписване от ") + oldPath + QStringLiteral(": ") + e.message());
        }
    }
    // Comes after the mark, which still needs the old connection, and before the disconnect, so no
    // table stays open on a database that is going away.
    closeTables(dm_);
    try {
        dm_.SanvoroDB.disconnect();
    } catch (const db::DbError&) {
        // disconnect has dropped the attachment all the same
    }

    // 3. The chosen database; should it fail now, the old one is taken back with its mark.
    try {
        connectMain(dm_, path);
    } catch (const db::DbError& e) {
        appendErrorEntry(QStringLiteral("Превключване към ") + path + QStringLiteral(": ") + e.message());
        try {
            // With no old path this throw goes straight to the catch below, so having nothing to
            // return to and failing to return both end in NoDatabase.
            if (oldPath.isEmpty()) throw db::DbError::client(QStringLiteral("no database before"));
            connectMain(dm_, oldPath);
            if (marked) setLogInMark(dm_, oldMark);
        } catch (const db::DbError&) {
            return {Result::NoDatabase, kCaution, kNoConnectionText, kNoDoctorCaption};
        }
        return {Result::NoConnection, kCaution, kNoConnectionText, {}};
    }

    // 4. The new database is the program's from here on.
    auto& cv = CommonVar;
    // run() writes no field of CommonVar before this point, so its failing returns above leave the
    // old doctor's values there.
    cv.DbPath = path;
    cv.UserId = next.userId;
    cv.DoctorId = next.doctorId;
    cv.DoctorUin = next.uin;
    cv.DoctorRzok = next.rzok;
    if (!next.code.isEmpty()) {
        const QString two = next.code.left(2);
        cv.IsSpecialist = two != QStringLiteral("00");
        bool ok = false;
        const int n = two.toInt(&ok, 10);
        // toInt alone would also accept a sign or a blank: "+5" converts to 5, but the digit test
        // makes it 0. "07" gives 7, and "A1" gives 0 although IsSpecialist is true for it.
        cv.SpecialtyCode = ok && std::all_of(two.begin(), two.end(), [](QChar c) { return c.isDigit(); }) ? n : 0;
    }
    cv.ActivePeriodId = next.periodId;
    cv.ReservDoctorId = next.reservDoctorId;

    // A cache that could not be refilled has closed the main window already.
    if (!dm_.BigSwitch()) {
        // The connection and CommonVar already belong to the new database, so the outcome is still
        // Switched; only the refresh steps below are skipped.
        out.result = Result::Switched;
        out.windowCaption = next.caption;
        return out;
    }
    // A failure here is logged and no more: the switch has taken place and is not undone.
    try {
        dm_.UpdateSanvoro();
    } catch (const db::DbError& e) {
        appendErrorEntry(QStringLiteral("Обновяване на ") + path + QStringLiteral(": ") + e.message());
    }
    // docs_ may be null and its database may be closed; the documents' own update runs only when
    // there is an open one.
    if (docs_ && docs_->MDocDatabase.isConnected()) docs_->UpdateDocSanvoro();
    copyPracticeSettings(dm_);

    out.result = Result::Switched;
    out.windowCaption = next.caption;
    return out;
}

}  // namespace quorvel
