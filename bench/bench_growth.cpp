// How the jobs over a practice's whole history grow with it, in two tables.
//
// First, with the practice: the GP's statement, the monthly report (GP and specialist months), the new-patients
// report, the registers and the service's status pass, each on the generators' practice (1x) and on the same
// practice at four times its patients and sheets (4x); the ratio should stay within 4.5 (a job that grows no faster
// than its data is at about 4).
//
// Second, with the register alone: the same jobs (the service's pass aside) and the immunisation plan, the persons of
// an age band and the specialist's statement, each on its practice behind a history of patients who left long ago
// (PracticeData.h, addPracticeHistory) that makes the register 100,000 patients, and one that makes it 400,000: four
// times the register, the same rows shown. Each reads the patients it shows along an index, so its time should not
// grow with the register: the ratio should stay within 1.2.
//
// Figures of a run on the development machine (8 cores at 2 GHz, other developers building and testing on it, load
// average 10 to 30), the second table: the statement 21.3 / 21.7 ms, the monthly report's GP month 634 / 609 ms and
// specialist month 274 / 266 ms, the new-patients report 18.4 / 19.0 ms, the registers 93 / 95 ms, the immunisation
// plan 11.7 / 13.2 ms, the persons of an age band 8.8 / 8.9 ms, the specialist's statement 237 / 237 ms (ratios 0.96 to
// 1.13, no patient read in storage order). In the first table the new-patients report's month of four times the
// newcomers took 5.5 times as long (19.5 / 107 ms): its newcomers lie one to a page of a register that outgrows the
// page cache at four times; the statement it replaced read the whole register, 350 to 420 ms at four times.
//
// The two sizes of a job are timed turn about in one run, so a machine busy with other work weighs on both alike; the
// tables give each job's median at both sizes and their ratio.
//
// Run: build/bench/bench_growth [filter]  (the practices are generated once into the build folder and kept; the
// first run takes some minutes). A filter (a word, or --benchmark_filter=word) runs only the jobs whose name
// contains it; the other --benchmark_ flags that `make bench` passes to every program are taken and change nothing.
// A filter that matches no job ends with an error.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <tuple>
#include <memory>
#include <vector>

#include "BenchMain.h"
#include "PracticeData.h"
#include "RegisterData.h"
#include "fixtures/RecordReads.h"
#include "fixtures/TestEnv.h"
#include "fundreports/CommonPatientForm.h"
#include "fundreports/ImmunisationPlan.h"
#include "fundreports/MonthReport.h"
#include "fundreports/MsgBoard.h"
#include "fundreports/NewPathReport.h"
#include "fundreports/SpecialistFigures.h"
#include "fundreports/StatementFigures.h"
#include "fundreports/StatementPeriod.h"
#include "platform/db/Database.h"
#include "registers/RegDispans.h"
#include "registers/RegProfilakt.h"
#include "service/StatusPass.h"
#include "shell/CommonVar.h"
#include "status/BatchStatus.h"

namespace {

using namespace quorvel;

constexpr double kGrowthLimit = 4.5, kRegisterLimit = 1.2;
constexpr int kRegisterSmall = 100000, kRegisterLarge = 400000;

// A practice of one job: its own at the generators' size (scale 1) or four times it (scale 4), or the one of scale 1
// behind a history of former patients that makes its register `register` patients.
struct Size {
    int scale = 1;
    int register_ = 0;  // 0: the practice's own patients only
};

// One size of one job: made before the timing, run once per turn.
struct Sized {
    std::function<void()> run;
    std::function<void()> tearDown;
    // The PATIENT records its attachment has read in storage order so far; empty where the job keeps none of its own.
    std::function<qint64()> patientsInOrder = {};
};

struct Job {
    const char* name;
    int turns;
    std::function<Sized(const Size&)> make;
    bool withRegister = true;  // in the second table
    bool withGrowth = true;    // in the first
};

template <class T>
std::shared_ptr<T> keep(std::unique_ptr<T> p)
{
    return std::shared_ptr<T>(std::move(p));
}

// A cached practice opened read-write in place: the jobs below only read, or (the service) work on a copy.
std::shared_ptr<db::Database> openPractice(const QString& path)
{
    auto db = std::make_shared<db::Database>();
    db->connect(path);
    return db;
}

QString copyTo(const QString& cached, QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    QFile::remove(path);
    if (!QFile::copy(cached, path)) throw std::runtime_error("a cached practice cannot be copied");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// The practice file of a size: the cached practice of its scale, or that of scale 1 behind its history.
QString practiceFile(const Size& size, const QString& name, int version, const std::function<void(const QString&, int)>& fill)
{
    const auto made = [&](int scale) {
        return bench::cachedDatabase(scale == 1 ? name : QStringLiteral("%1-x%2").arg(name).arg(scale), version,
                                     [&fill, scale](const QString& p) {
                                         test::createTestDatabase(p);
                                         fill(p, scale);
                                     });
    };
    if (size.register_ == 0) return made(size.scale);
    return bench::practiceWithHistory(made(1), name, version, size.register_);
}

// Fills the practice at p with fill(db) on an attachment of its own.
std::function<void(const QString&, int)> filling(const std::function<void(db::Database&, int scale)>& fill)
{
    return [fill](const QString& p, int scale) {
        db::Database db;
        db.connect(p);
        fill(db, scale);
        db.disconnect();
    };
}

QString statementPractice(const Size& size)
{
    return practiceFile(size, QStringLiteral("statement"), bench::kStatementPracticeVersion,
                        filling([](db::Database& db, int scale) {
                            bench::StatementPractice practice;
                            practice.patients *= scale;
                            practice.sheetsPerMonth *= scale;
                            bench::fillStatementPractice(db, practice);
                        }));
}

Sized gpStatement(const Size& size)
{
    using bench::StatementPractice;
    auto db = openPractice(statementPractice(size));
    const QDate from(StatementPractice::reportYear, StatementPractice::reportMonth, 1);
    return {[db, from] {
                const auto counts = fundreports::StatementFigures(*db).count(from, from.addMonths(1).addDays(-1),
                                                                             StatementPractice::doctor);
                if (counts.feeCount < 0) std::puts("");
            },
            [db] { db->disconnect(); },
            [db] { return test::tableReads(*db, "PATIENT").sequential; }};
}

// The immunisation plan of the statement's month.
Sized immunisationPlan(const Size& size)
{
    using bench::StatementPractice;
    auto db = openPractice(statementPractice(size));
    const QDate from(StatementPractice::reportYear, StatementPractice::reportMonth, 1);
    return {[db, from] {
                const auto f = fundreports::ImmunisationPlan(*db).count(from, from.addMonths(1).addDays(-1));
                if (f.bands[5][0] <= 0) throw std::runtime_error("the plan counts no adult on the list");
            },
            [db] { db->disconnect(); },
            [db] { return test::tableReads(*db, "PATIENT").sequential; }};
}

// The persons behind the statement's figure of the adults from 18 to 65, listed.
Sized bandPersons(const Size& size)
{
    using bench::StatementPractice;
    auto db = openPractice(statementPractice(size));
    auto list = std::make_shared<fundreports::TCommonPatientForm>(nullptr);
    const QDate end = QDate(StatementPractice::reportYear, StatementPractice::reportMonth, 1).addMonths(1).addDays(-1);
    return {[db, list, end] {
                list->fill(*db, *fundreports::ageBandOf(QStringLiteral("ЗЗОЛ от 18 до 65г.")), end);
                if (list->CurrentIBQuery->rowCount() == 0) throw std::runtime_error("the band lists nobody");
            },
            [db, list]() mutable {
                list.reset();
                db->disconnect();
            },
            [db] { return test::tableReads(*db, "PATIENT").sequential; }};
}

// The specialist's statement of the surgeon's month.
Sized specialistStatement(const Size& size)
{
    using bench::SpecialistPractice;
    auto db = openPractice(practiceFile(size, QStringLiteral("specialistspec"), bench::kSpecialistPracticeVersion,
                                        filling([](db::Database& db, int scale) {
                                            bench::SpecialistPractice practice;
                                            practice.patients *= scale;
                                            practice.sheetsPerMonth *= scale;
                                            bench::fillSpecialistPractice(db, practice);
                                        })));
    const QDate from(SpecialistPractice::reportYear, SpecialistPractice::reportMonth, 1);
    const fundreports::SpecialistPeriod period{from, from.addMonths(1).addDays(-1), from.addMonths(-2), from.addMonths(1).addDays(-1)};
    return {[db, period] {
                const auto c = fundreports::SpecialistFigures(*db).count(period, SpecialistPractice::doctor, 25);
                if (c.feeCount < 0) std::puts("");
            },
            [db] { db->disconnect(); },
            [db] { return test::tableReads(*db, "PATIENT").sequential; }};
}

Sized monthReport(const Size& size, bool specialist)
{
    using bench::ReportPractice;
    const QString path = practiceFile(size, QStringLiteral("monthreport"), bench::kReportPracticeVersion,
                                      filling([](db::Database& db, int scale) {
                                          ReportPractice practice;
                                          practice.patients *= scale;
                                          practice.gpSheets *= scale;
                                          practice.specialistSheets *= scale;
                                          bench::fillReportPractice(db, practice);
                                      }));
    auto db = openPractice(path);
    auto out = std::make_shared<QTemporaryDir>();
    return {[db, out, specialist] {
                CommonVar.CurrentYear = ReportPractice::reportYear;
                CommonVar.IsSpecialist = specialist;
                CommonVar.DoctorId = specialist ? ReportPractice::specialistDoctor : ReportPractice::gpDoctor;
                CommonVar.DoctorRzok = QStringLiteral("22");
                fundreports::ReportFindings findings;
                fundreports::MonthReportWriter writer(*db, findings);
                const auto month = fundreports::ReportMonth::of(
                    specialist ? ReportPractice::specialistMonth : ReportPractice::gpMonth, ReportPractice::reportYear);
                if (writer.run(month, CommonVar.DoctorId, [&out](const QString& p) { return QDir(out->path()).filePath(p); }) !=
                    fundreports::MonthReportWriter::Outcome::Written)
                    throw std::runtime_error("the monthly report was not written");
            },
            [db] { db->disconnect(); },
            [db] { return test::tableReads(*db, "PATIENT").sequential; }};
}

Sized newPatients(const Size& size)
{
    using bench::NewPatientsPractice;
    const QString path = practiceFile(size, QStringLiteral("newpatients"), bench::kNewPatientsPracticeVersion,
                                      filling([](db::Database& db, int scale) {
                                          NewPatientsPractice practice;
                                          practice.patients *= scale;
                                          practice.inMonth *= scale;
                                          bench::fillNewPatientsPractice(db, practice);
                                      }));
    auto db = openPractice(path);
    auto out = std::make_shared<QTemporaryDir>();
    return {[db, out] {
                CommonVar.CurrentYear = NewPatientsPractice::reportYear;
                CommonVar.DoctorId = NewPatientsPractice::doctor;
                CommonVar.AppDataDir = out->path();
                fundreports::NewPatientsReport report(*db, [](const QString&) {}, {});
                if (report.run({NewPatientsPractice::reportYear, NewPatientsPractice::month}, NewPatientsPractice::doctor,
                               [&out](const QString& p) { return QDir(out->path()).filePath(p); }) !=
                    fundreports::NewPatientsReport::Outcome::Written)
                    throw std::runtime_error("the new-patients report was not written");
            },
            [db] { db->disconnect(); },
            [db] { return test::tableReads(*db, "PATIENT").sequential; }};
}

// The dispensary register's editor and the adults' prophylaxis register, each read and shown.
Sized registers(const Size& size)
{
    const int scale = size.scale;
    auto dir = std::make_shared<QTemporaryDir>();
    const QString cached = size.register_ == 0 ? bench::registerPracticeFile(scale)
                                                : bench::practiceWithHistory(bench::registerPracticeFile(1), QStringLiteral("register"),
                                                                             bench::kRegisterDataVersion, size.register_);
    const QString path = copyTo(cached, *dir, QStringLiteral("main.fdb"));
    auto db = openPractice(path);
    CommonVar.CurrentYear = quint16(QDate::currentDate().year());
    CommonVar.DoctorRzok = QStringLiteral("22");
    auto editor = std::make_shared<TRegDispans>(nullptr, db.get());
    auto adults = std::make_shared<TRegProfilakt>(nullptr, db.get());
    return {[editor, adults, scale] {
                editor->hide();
                editor->open();
                editor->DBGrid1->viewport()->grab();
                if (editor->DispQu->rowCount() != bench::kRegisterDispensaryEntries * scale)
                    throw std::runtime_error("the dispensary register does not hold every entry");
                adults->hide();
                adults->open();
                adults->DBGrid1->viewport()->grab();
                if (adults->rowCount() == 0) throw std::runtime_error("the prophylaxis register shows nobody");
            },
            [db, dir, editor, adults]() mutable {
                editor->hide();
                adults->hide();
                editor.reset();
                adults.reset();
                db->disconnect();
            },
            [db] { return test::tableReads(*db, "PATIENT").sequential; }};
}

// One status pass: attachment, the batch selected, the request built, the answer read and written.
Sized servicePass(const Size& size)
{
    const int scale = size.scale;
    auto dir = std::make_shared<QTemporaryDir>();
    const QString path = dir->filePath(QStringLiteral("main.fdb"));
    bench::servicePracticeCopy(100000 * scale, path);
    return {[dir, path] {
                const QDate today = QDate::currentDate();
                db::Database db;
                service::StatusPass pass(db, 3);
                db.connect(path);
                const auto due = pass.selectDue(today);
                if (!due || due->patients.size() != online::kBatchSize) throw std::runtime_error("no full batch due");
                online::BatchStatusRequest request{due->rczNumber, "123456789", "QWERTYUIOP12345",
                                                   QDateTime::currentDateTime(), due->patients};
                const QByteArray body = request.body();
                QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?><ns0:PisAnswer xmlns:ns0="response.ws.nhif">)";
                for (int i = 0; i < due->patients.size(); ++i)
                    xml += "<ns0:Patient><ns0:PIN>" + due->patients[i].personalNumber.toUtf8() +
                           "</ns0:PIN><ns0:Status>" + (i % 5 ? "1" : "2") + "</ns0:Status></ns0:Patient>";
                xml += "</ns0:PisAnswer>";
                const auto read = online::readBatchAnswer(xml, int(due->patients.size()) + 1);
                pass.write(read.outcomes, due->patients, today);
                db.disconnect();
                (void)body;
            },
            [dir] {}};
}

using quorvel::bench::median;

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home, firebirdRoot;
    qputenv("QUORVEL_HOME", QFile::encodeName(home.path()));
    qputenv("QUORVEL_FIREBIRD_ROOT", QFile::encodeName(firebirdRoot.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::NoBlockingBoxes boxes;
    // The arguments `make bench` hands every benchmark program: the flags of the other programs' benchmark library
    // are taken and have nothing to change here (the two sizes always run in turns, each job a fixed number of
    // times); --benchmark_filter=X or a bare word picks the jobs whose name contains it.
    QString filter;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--benchmark_filter="))) {
            filter = arg.section(QLatin1Char('='), 1);
        } else if (arg.startsWith(QLatin1String("--benchmark_"))) {
            std::printf("%s: not used by this program\n", argv[i]);
        } else if (arg.startsWith(QLatin1Char('-'))) {
            std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
            return 1;
        } else {
            filter = arg;
        }
    }
    // google benchmark's own filter is a regular expression; a bare word of it or ".*" means what it says here too.
    if (filter == QLatin1String(".") || filter == QLatin1String(".*") || filter == QLatin1String("all")) filter.clear();

    const std::vector<Job> jobs = {
        {"GP statement", 7, gpStatement},
        {"monthly report, GP month", 7, [](const Size& s) { return monthReport(s, false); }},
        {"monthly report, specialist month", 7, [](const Size& s) { return monthReport(s, true); }},
        {"new-patients report", 7, newPatients},
        {"registers (dispensary, prophylaxis)", 7, registers},
        {"service status pass", 7, servicePass, false},
        {"immunisation plan", 7, immunisationPlan, true, false},
        {"persons of an age band", 7, bandPersons, true, false},
        {"specialist statement", 7, specialistStatement, true, false},
    };

    struct Row {
        QString name;
        double one, four;
        qint64 inOrderOne = -1, inOrderFour = -1;  // PATIENT records read in storage order by a run; -1: not counted
    };
    bool failed = false;
    // The jobs of one table: each at its two sizes, turn about.
    const auto table = [&](const char* title, const Size& small, const Size& large, double limit, bool registerTable) {
        std::vector<Row> rows;
        for (const Job& job : jobs) {
            if (registerTable ? !job.withRegister : !job.withGrowth) continue;
            if (!filter.isEmpty() && !QString::fromUtf8(job.name).contains(filter, Qt::CaseInsensitive)) continue;
            std::printf("%s, %s: preparing both sizes ...\n", job.name, title);
            std::fflush(stdout);
            try {
                QElapsedTimer prep;
                prep.start();
                Sized one = job.make(small);
                Sized four = job.make(large);
                std::printf("  ready in %.1f s\n", prep.elapsed() / 1000.0);
                one.run();  // warm both: the first run pays the page cache and the statements' preparation
                four.run();
                Row row{QString::fromUtf8(job.name), 0, 0};
                std::vector<double> t1, t4;
                for (int i = 0; i < job.turns; ++i) {
                    for (auto [sized, times, inOrder] :
                         {std::tuple{&one, &t1, &row.inOrderOne}, std::tuple{&four, &t4, &row.inOrderFour}}) {
                        const qint64 before = sized->patientsInOrder ? sized->patientsInOrder() : -1;
                        QElapsedTimer t;
                        t.start();
                        sized->run();
                        times->push_back(t.nsecsElapsed() / 1e6);
                        if (before >= 0) *inOrder = sized->patientsInOrder() - before;
                    }
                }
                one.tearDown();
                four.tearDown();
                row.one = median(t1);
                row.four = median(t4);
                rows.push_back(row);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "  %s failed: %s\n", job.name, e.what());
                failed = true;
            }
        }
        if (rows.empty()) return 0;
        std::printf("\n%s\n%-38s %10s %10s %7s %12s\n", title, "job", "small ms", "large ms", "ratio", "PATIENT read");
        for (const Row& r : rows) {
            const double ratio = r.one > 0 ? r.four / r.one : 0;
            const QString reads = r.inOrderOne < 0 ? QStringLiteral("-")
                                                   : QStringLiteral("%1 / %2").arg(r.inOrderOne).arg(r.inOrderFour);
            std::printf("%-38s %10.1f %10.1f %7.2f %12s%s\n", qPrintable(r.name), r.one, r.four, ratio, qPrintable(reads),
                        ratio > limit ? "  over the limit" : "");
        }
        std::printf("(medians of turns taken alternately at both sizes; limit %.1f; PATIENT read: the records one run "
                    "read in storage order at each size)\n\n",
                    limit);
        return int(rows.size());
    };
    int measured = table("with the practice: its patients and sheets at 1x and 4x", Size{1, 0}, Size{4, 0}, kGrowthLimit, false);
    measured += table("with the register: 100,000 and 400,000 patients, the same ones shown", Size{1, kRegisterSmall},
                      Size{1, kRegisterLarge}, kRegisterLimit, true);
    if (measured == 0 && !failed) {
        std::fprintf(stderr, "no job matches \"%s\": nothing was measured\n", qPrintable(filter));
        return 1;
    }
    return failed ? 1 : 0;
}
