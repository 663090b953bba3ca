// "Покажи" of the appointment book for a whole month at 10-minute slots, with 3,000 bookings of the doctor in that
// month (2,000 at slot starts, 1,000 between them, which the grid does not show): the book's own work (the read
// of the bookings and their placement into the slot grid), the window's whole press (reconnect, grid, bar chart),
// and beside them the bare query that reads the same bookings. The aim: under 1 s, and the book's work within
// twice its bare query.
//
// Run: build/bench/bench_appointments
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <QTableWidget>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>

#include "fixtures/TestEnv.h"
#include "patients/ReservBook.h"
#include "patients/ReservLong.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "shell/CommonVar.h"

namespace {

using namespace quorvel;

// The fixture spreads bookings with i % 31, so both dates have to span exactly the days of a
// 31-day month.
const QDate kFirst(2025, 3, 1), kLast(2025, 3, 31);
constexpr int kAtSlots = 2000, kBetween = 1000;

// Members are destroyed in reverse order, so db goes before dir, the temporary folder that holds
// its file. Keep dir declared first.
struct Fixture {
    QTemporaryDir dir;
    QString path;
    int doctor = 0;
    db::Database db;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("reserv.fdb"));
        test::createTestDatabase(path, QStringLiteral("appointments"));
        db.connect(path);
        doctor = ReservBook::ensureDoctor(db, -1);
        // Has to be a different id from doctor: with the same one the bare query would read 3,500
        // rows and report an error.
        const int other = ReservBook::ensureDoctor(db, -1);
        test::execute(db, "UPDATE COMMON_DATA SET VISITPERIOD = 10");
        db::Transaction tra(db);
        db::Query person(db, tra), booking(db, tra);
        person.setSql(QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, NAME, SECOND_NAME, FAMILI_NAME, PHONE, YEAR_OLD) "
                                     "VALUES (0, ?, ?, ?, ?, ?) RETURNING PATIENT_ID"));
        booking.setSql(QStringLiteral("INSERT INTO RESERVATION (RESERV_ID, PAT_ID, DOC_ID, RESERV_DAY, RESERV_TIME, SERV_ID, "
                                      "OBSERVED) VALUES (0, ?, ?, ?, ?, 1, ?)"));
        // Inserts a patient of its own for each booking, as the booking needs the id that
        // RETURNING hands back. The id is read before person is closed. n makes name and phone
        // distinct (7 gives 0888000007) and marks every third booking observed.
        auto add = [&](int doc, const QDate& day, const QTime& time, int n) {
            person.setParams({QStringLiteral("Име%1").arg(n), QStringLiteral("Презиме"), QStringLiteral("Фамилия%1").arg(n),
                              QStringLiteral("0888%1").arg(n, 6, 10, QLatin1Char('0')), 20 + n % 60});
            person.open();
            const QVariant id = person.field(0);
            person.close();
            booking.setParams({id, doc, day, time, n % 3 == 0 ? QVariant(QStringLiteral("Д")) : QVariant()});
            booking.open();
            booking.close();
        };
        const int slotsPerDay = 71;
        // The remainder picks the day and the quotient the slot, so no two bookings share both: i
        // = 35 falls on 5 March at 8:10, and the last, i = 1999, on 16 March at 18:40. The
        // quotient stays at 64 or below here; from i = 2201 on, slotsPerDay would wrap it and
        // double up slots, and the count of shown bookings would no longer match.
        for (int i = 0; i < kAtSlots; ++i)
            add(doctor, kFirst.addDays(i % 31), QTime(8, 0).addSecs(qint64(i / 31 % slotsPerDay) * 600), i);
        // Same spread, five minutes off the slot starts: i = 35 falls on 5 March at 8:15.
        for (int i = 0; i < kBetween; ++i)
            add(doctor, kFirst.addDays(i % 31), QTime(8, 5).addSecs(qint64(i / 31 % slotsPerDay) * 600), kAtSlots + i);
        // Another doctor's bookings of the same month, which the doctor's book passes over.
        for (int i = 0; i < 500; ++i) add(other, kFirst.addDays(i % 31), QTime(8, 0).addSecs(qint64(i / 31) * 600), 9000 + i);
        tra.commit();
    }
};

Fixture* g_fixture = nullptr;

void BM_BareQuery(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    size_t rows = 0;
    for (auto _ : state) {
        // The transaction is opened and committed inside the loop, so its cost is part of the
        // measured time.
        db::Transaction read(f.db, db::TransactionParams::report());
        db::Query q(f.db, read);
        q.setSql(QStringLiteral(
            "SELECT R.OBSERVED, R.RESERV_ID, R.RESERV_DAY, R.RESERV_TIME, P.NAME, P.SECOND_NAME, P.FAMILI_NAME, P.PHONE, "
            "P.YEAR_OLD FROM RESERVATION R LEFT JOIN PATIENT P ON P.PATIENT_ID = R.PAT_ID "
            "WHERE R.DOC_ID = ? AND R.RESERV_DAY BETWEEN ? AND ?"));
        q.setParams({f.doctor, kFirst, kLast});
        q.open();
        rows = q.fetchAll().size();
        q.close();
        read.commit();
    }
    if (rows != size_t(kAtSlots + kBetween)) state.SkipWithError("the query did not read every booking");
    state.counters["bookings"] = double(rows);
}
BENCHMARK(BM_BareQuery)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_ShowBook(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    ReservBook book(f.db, f.doctor);
    int shown = 0;
    size_t rows = 0;
    for (auto _ : state) {
        const std::vector<SlotRow> grid = book.show(kFirst, kLast);
        rows = grid.size();
        shown = int(std::count_if(grid.begin(), grid.end(), [](const SlotRow& r) { return r.reservId != 0; }));
    }
    // Exactly the 2,000 bookings at slot starts may appear. A larger count would mean that some of
    // the 1,000 in between got into the grid.
    if (shown != kAtSlots) state.SkipWithError("the grid does not show every booking at a slot start");
    state.counters["grid_rows"] = double(rows);
    state.counters["shown"] = shown;
}
BENCHMARK(BM_ShowBook)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_ShowWindow(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    // Set before the window is made, so that it finds the fixture's database and doctor whenever
    // it reads them.
    CommonVar.ReservDbPath = f.path;
    CommonVar.ReservDoctorId = f.doctor;
    TReservLong w(nullptr);
    // The window lives on the stack, so Qt must not delete it on close.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    w.selectDays(kFirst, kLast);
    for (auto _ : state) {
        w.BitBtn1Click();
        // Handles the events the press leaves pending, such as repaints, within the measured time.
        QApplication::processEvents();
    }
    // Holds for 31 days at a VISITPERIOD of 10; changing either calls for a new number.
    if (w.StringGrid1->rowCount() != 2231) state.SkipWithError("unexpected grid");
    state.counters["grid_rows"] = w.StringGrid1->rowCount();
}
BENCHMARK(BM_ShowWindow)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runOverFixture(argc, argv, "filling a month of 3,000 bookings", g_fixture);
}
