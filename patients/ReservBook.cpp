/*
 * Lays out a doctor's days as rows of equal time slots, puts the stored bookings into them and
 * writes edited rows back to the appointment database. The slot length comes from COMMON_DATA;
 * show() builds the rows with it and keeps in each the booking key, names and note as read. save()
 * compares those kept values with the locked stored row before it writes. Names travel through the
 * grid as one text: patientText() joins them and splitName() takes them apart again.
 */
#include "patients/ReservBook.h"

#include <QHash>
#include <QRegularExpression>

#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace quorvel {

namespace reservbook {

namespace {
constexpr int kDayMinutes = 720;  // the book's day runs 12 hours from 08:00
}

// Counts the header row too, so slotRows() subtracts one. The whole span is divided at once, not
// day by day: two days at 7 minutes give 1440 / 7 = 205, while one day alone gives 102. An
// unusable period or range answers 1, the header alone.
int gridRowCount(const QDate& first, const QDate& last, int period)
{
    if (period <= 0 || !first.isValid() || !last.isValid() || last < first) return 1;
    const qint64 days = first.daysTo(last) + 1;
    return int(days * kDayMinutes / period);
}

std::vector<SlotRow> slotRows(const QDate& first, const QDate& last, int period)
{
    std::vector<SlotRow> rows;
    const int total = gridRowCount(first, last, period) - 1;
    if (total <= 0) return rows;
    rows.resize(size_t(total));
    // One slot fewer than fit: at 20 minutes 720 / 20 - 1 = 35 slots, the last starting at 19:20.
    // Two such days have 71 rows, 70 of them slots and the last one without a day.
    const int perDay = kDayMinutes / period - 1;
    size_t r = 0;
    for (QDate d = first; d <= last && r < rows.size(); d = d.addDays(1)) {
        for (int k = 0; k < perDay && r < rows.size(); ++k, ++r) {
            rows[r].day = d;
            rows[r].time = QTime(8, 0).addSecs(qint64(k) * period * 60);
        }
    }
    return rows;
}

QStringList splitName(const QString& text)
{
    QString names = text;
    // The phone and age shown after the names come back when a shown row is saved again.
    const int tail = names.indexOf(QStringLiteral(" / "));
    // The cut also works at position 0: a booking without names but with a phone is shown starting
    // with this mark, and must come back as three empty names, not as words of the phone.
    if (tail >= 0) names.truncate(tail);
    QStringList words = names.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    while (words.size() < 3) words << QString();
    return words.mid(0, 3);
}

// The " / " before the phone and before the age is the mark splitName() cuts at, so the two
// functions must change together.
QString patientText(const QStringList& names, const QString& phone, const QVariant& age)
{
    QStringList filled;
    for (const QString& n : names)
        if (!n.trimmed().isEmpty()) filled << n.trimmed();
    QString text = filled.join(QLatin1Char(' '));
    if (!phone.trimmed().isEmpty()) text += QStringLiteral(" / тел.") + phone.trimmed();
    if (age.isValid() && !age.isNull() && !age.toString().trimmed().isEmpty())
        text += QStringLiteral(" / възр.") + age.toString().trimmed() + QStringLiteral(" г.");
    return text;
}

}  // namespace reservbook

namespace {

// NULL and blanks become an empty string, so a NULL column equals an empty one when save()
// compares stored with read values.
QString text(const QVariant& v) { return v.isNull() ? QString() : v.toString().trimmed(); }

QStringList namesOf(const QVariant& a, const QVariant& b, const QVariant& c) { return {text(a), text(b), text(c)}; }

}  // namespace

std::optional<int> ReservBook::storedPeriod()
{
    const QVariant p = db::scalar(db_, QStringLiteral("SELECT FIRST 1 VISITPERIOD FROM COMMON_DATA"));
    if (!p.isValid() || p.isNull()) return std::nullopt;
    return p.toInt();
}

std::optional<int> ReservBook::visitPeriod()
{
    const std::optional<int> p = storedPeriod();
    // A length of no minutes or of more than the day would give no slots at all (or divide by nothing).
    if (!p || *p <= 0 || *p > 720) return std::nullopt;
    return p;
}

bool ReservBook::setVisitPeriod(int minutes, const std::optional<int>& asRead)
{
    db::Transaction tra(db_);
    db::TransactionGuard unit(tra);
    // The row stays locked until the transaction ends, so no other workstation can change the
    // length between the comparison and the UPDATE.
    const QVariantList now = db::firstRowValues(tra, QStringLiteral("SELECT FIRST 1 VISITPERIOD FROM COMMON_DATA WITH LOCK"));
    db::Query q(db_, tra);
    if (now.isEmpty()) {
        q.setSql(QStringLiteral("INSERT INTO COMMON_DATA (VISITPERIOD) VALUES (?)"));
    } else {
        const std::optional<int> stored = now.at(0).isNull() ? std::nullopt : std::optional<int>(now.at(0).toInt());
        // A NULL length has become nullopt and so equals an asRead that found nothing. Nothing has
        // been written when this returns.
        if (stored != asRead) return false;
        q.setSql(QStringLiteral("UPDATE COMMON_DATA SET VISITPERIOD = ?"));
    }
    q.setParams({minutes});
    q.open();
    q.close();
    unit.commit();
    return true;
}

std::vector<SlotRow> ReservBook::show(const QDate& first, const QDate& last)
{
    const std::optional<int> period = visitPeriod();
    if (!period) return {};
    std::vector<SlotRow> rows = reservbook::slotRows(first, last, *period);
    QHash<qint64, int> at;  // day and minute of a slot start -> its first row
    at.reserve(int(rows.size()));
    // A day has 1440 minutes, so two different pairs of day and minute never share a key. In a
    // 20-minute grid 09:20 on the first day leads to row 4, while 09:10 has no entry and its
    // booking is passed over.
    auto key = [](const QDate& d, const QTime& t) { return d.toJulianDay() * 1440 + t.hour() * 60 + t.minute(); };
    for (int r = int(rows.size()) - 1; r >= 0; --r)
        if (rows[size_t(r)].isSlot()) at.insert(key(rows[size_t(r)].day, rows[size_t(r)].time), r);

    db::Transaction read(db_, db::TransactionParams::report());
    db::Query q(db_, read);
    q.setSql(QStringLiteral(
        "SELECT R.OBSERVED, R.RESERV_ID, R.RESERV_DAY, R.RESERV_TIME, P.NAME, P.SECOND_NAME, P.FAMILI_NAME, P.PHONE, "
        "P.YEAR_OLD FROM RESERVATION R LEFT JOIN PATIENT P ON P.PATIENT_ID = R.PAT_ID "
        "WHERE R.DOC_ID = ? AND R.RESERV_DAY BETWEEN ? AND ?"));
    q.setParams({doctorId_, first, last});
    q.open();
    for (; !q.eof(); q.next()) {
        const QVariant day = q.field(2), time = q.field(3);
        if (day.isNull() || time.isNull()) continue;
        const QTime t = time.toTime();
        const auto it = at.constFind(key(day.toDate(), QTime(t.hour(), t.minute())));
        if (it == at.cend()) continue;
        SlotRow& row = rows[size_t(*it)];
        if (row.reservId != 0) continue;  // the first booking of a slot is the one shown
        row.reservId = q.field(1).toInt();
        row.namesRead = namesOf(q.field(4), q.field(5), q.field(6));
        row.patient = reservbook::patientText(row.namesRead, text(q.field(7)), q.field(8));
        row.observedRead = text(q.field(0));
        row.observed = row.observedRead;
    }
    q.close();
    read.commit();
    return rows;
}

// Each edited row gets a transaction of its own, so a conflict in one leaves the rows already
// written in place. An error from the locking reads, or one that is not the server's, is thrown
// on; rows committed before it stay saved.
ReservBook::SaveResult ReservBook::save(std::vector<SlotRow>& rows, const std::vector<int>& edited)
{
    SaveResult result;
    for (int index : edited) {
        if (index < 0 || index >= int(rows.size())) continue;
        SlotRow& row = rows[size_t(index)];
        if (!row.isSlot()) continue;
        const QStringList names = reservbook::splitName(row.patient);
        const QString observed = row.observed.trimmed();
        // A slot row left empty books nobody.
        if (row.reservId == 0 && names.join(QString()).isEmpty() && observed.isEmpty()) continue;

        db::Transaction tra(db_);
        db::TransactionGuard unit(tra);
        // The booking and its person locked while compared, so nothing changes between comparison and update.
        QVariantList found = db::firstRowValues(
            tra,
            QStringLiteral("SELECT RESERV_ID, PAT_ID, OBSERVED FROM RESERVATION "
                           "WHERE DOC_ID = ? AND RESERV_DAY = ? AND RESERV_TIME = ? WITH LOCK"),
            {doctorId_, row.day, row.time});
        if (!found.isEmpty()) {
            // A booking without a person is padded to three nulls below. show() got the same nulls
            // from its LEFT JOIN, so both sides turn into empty names and compare equal.
            QVariantList person = found.at(1).isNull()
                                      ? QVariantList()
                                      : db::firstRowValues(tra,
                                                           QStringLiteral("SELECT NAME, SECOND_NAME, FAMILI_NAME FROM "
                                                                          "PATIENT WHERE PATIENT_ID = ? WITH LOCK"),
                                                           {found.at(1)});
            while (person.size() < 3) person << QVariant();
            found = {found.at(0), found.at(1), person.at(0), person.at(1), person.at(2), found.at(2)};
        }
        db::Query q(db_, tra);
        try {
            if (!found.isEmpty()) {
                // Only the booking this row showed, unchanged since, is changed here.
                if (found.at(0).toInt() != row.reservId || namesOf(found.at(2), found.at(3), found.at(4)) != row.namesRead ||
                    text(found.at(5)) != row.observedRead) {
                    result.conflicts.push_back(index);
                    continue;
                }
                q.setSql(QStringLiteral("UPDATE PATIENT SET NAME = ?, SECOND_NAME = ?, FAMILI_NAME = ? WHERE PATIENT_ID = ?"));
                q.setParams({names.at(0), names.at(1), names.at(2), found.at(1)});
                q.open();
                q.close();
                q.setSql(QStringLiteral("UPDATE RESERVATION SET OBSERVED = ? WHERE RESERV_ID = ?"));
                q.setParams({observed, row.reservId});
                q.open();
                q.close();
            } else {
                if (row.reservId != 0) {  // freed on another workstation since it was read
                    result.conflicts.push_back(index);
                    continue;
                }
                // The person goes in first, because the booking needs the key read back through
                // RETURNING. Both inserts share one transaction, so a refused booking leaves no
                // person behind.
                q.setSql(QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, NAME, SECOND_NAME, FAMILI_NAME) VALUES (0, ?, ?, ?) "
                                        "RETURNING PATIENT_ID"));
                q.setParams({names.at(0), names.at(1), names.at(2)});
                q.open();
                const QVariant person = q.field(0);
                q.close();
                q.setSql(QStringLiteral("INSERT INTO RESERVATION (RESERV_ID, PAT_ID, DOC_ID, RESERV_DAY, RESERV_TIME, "
                                        "SERV_ID, OBSERVED) VALUES (0, ?, ?, ?, ?, 1, ?) RETURNING RESERV_ID"));
                q.setParams({person, doctorId_, row.day, row.time, observed});
                q.open();
                row.reservId = q.field(0).toInt();
                q.close();
            }
            unit.commit();
        } catch (const db::DbError& e) {
            // The slot was taken by another workstation at the same moment (the book holds one booking a slot).
            if (!e.isServerError()) throw;
            // The key may already have been set by an INSERT whose commit then failed; with 0 the
            // row counts as unbooked again.
            if (found.isEmpty()) row.reservId = 0;
            result.conflicts.push_back(index);
            continue;
        }
        // Once committed, what was written counts as what was read. Otherwise a second save of the
        // same row would compare with the old names and report a conflict.
        row.namesRead = names;
        row.observedRead = observed;
        ++result.saved;
    }
    return result;
}

int ReservBook::remove(const QDate& first, const QDate& last)
{
    db::Transaction tra(db_);
    db::TransactionGuard unit(tra);
    db::Query q(db_, tra);
    q.setSql(QStringLiteral("SELECT RESERV_ID, PAT_ID FROM RESERVATION WHERE DOC_ID = ? AND RESERV_DAY BETWEEN ? AND ? "
                            "WITH LOCK"));
    q.setParams({doctorId_, first, last});
    q.open();
    const std::vector<QVariantList> bookings = q.fetchAll();
    q.close();
    for (const QVariantList& b : bookings) {
        // The booking goes before its person, or the NOT EXISTS below would still find it. A
        // person with two bookings in the range survives the first round and is deleted in the
        // second.
        q.setSql(QStringLiteral("DELETE FROM RESERVATION WHERE RESERV_ID = ?"));
        q.setParams({b.at(0)});
        q.open();
        q.close();
        if (b.at(1).isNull()) continue;
        // A person still booked elsewhere stays.
        q.setSql(QStringLiteral("DELETE FROM PATIENT WHERE PATIENT_ID = ? AND NOT EXISTS "
                                "(SELECT 1 FROM RESERVATION WHERE PAT_ID = ?)"));
        q.setParams({b.at(1), b.at(1)});
        q.open();
        q.close();
    }
    unit.commit();
    return int(bookings.size());
}

// A key of 0 or less, or one the book does not hold, leads to a new doctor row. The caller must
// keep the returned key, or the next call makes another row.
int ReservBook::ensureDoctor(db::Database& database, int doctorId)
{
    if (doctorId > 0 && db::exists(database, QStringLiteral("SELECT 1 FROM DOCTORS WHERE PROFF_ID = ?"), {doctorId}))
        return doctorId;
    db::Transaction tra(database);
    db::TransactionGuard unit(tra);
    const QVariant key = db::scalar(tra, QStringLiteral("INSERT INTO DOCTORS (PROFF_ID) VALUES (0) RETURNING PROFF_ID"));
    unit.commit();
    return key.toInt();
}

}  // namespace quorvel
