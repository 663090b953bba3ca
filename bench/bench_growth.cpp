// How the jobs over a practice's whole history grow with it: the GP's statement, the monthly report (GP and
// specialist months), the new-patients report, the registers and the service's status pass, each on the
// generators' practice (1x) and on the same practice at four times its patients and sheets (4x). The two sizes
// are timed turn about in one run, so a machine busy with other work weighs on both alike; the table gives each
// job's median at both sizes and their ratio, which should stay within 4.5 (a job that grows no faster than its
// data is at about 4).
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
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "BenchMain.h"
#include "PracticeData.h"
#include "RegisterData.h"
#include "fixtures/TestEnv.h"
#include "fundreports/MonthReport.h"
#include "fundreports/MsgBoard.h"
#include "fundreports/NewPathReport.h"
#include "fundreports/StatementFigures.h"
#include "platform/db/Database.h"
#include "registers/RegDispans.h"
#include "registers/RegProfilakt.h"
#include "service/StatusPass.h"
#include "shell/CommonVar.h"
#include "status/BatchStatus.h"

namespace {

using namespace quorvel;

constexpr double kLimit = 4.5;

// One size of one job: made before the timing, run once per turn.
struct Sized {
    std::function<void()> run;
    std::function<void()> tearDown;
};

struct Job {
    const char* name;
    int turns;
    std::function<Sized(int scale)> make;  // scale 1 or 4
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

Sized gpStatement(int scale)
{
    using bench::StatementPractice;
    StatementPractice size;
    size.patients *= scale;
    size.sheetsPerMonth *= scale;
    const QString path = bench::cachedDatabase(scale == 1 ? QStringLiteral("statement") : QStringLiteral("statement-x%1").arg(scale),
                                               bench::kStatementPracticeVersion, [size](const QString& p) {
                                                   test::createTestDatabase(p);
                                                   db::Database fill;
                                                   fill.connect(p);
                                                   bench::fillStatementPractice(fill, size);
                                                   fill.disconnect();
                                               });
    auto db = openPractice(path);
    const QDate from(StatementPractice::reportYear, StatementPractice::reportMonth, 1);
    return {[db, from] {
                const auto counts = fundreports::StatementFigures(*db).count(from, from.addMonths(1).addDays(-1),
                                                                             StatementPractice::doctor);
                if (counts.feeCount < 0) std::puts("");
            },
            [db] { db->disconnect(); }};
}

Sized monthReport(int scale, bool specialist)
{
    using bench::ReportPractice;
    ReportPractice size;
    size.patients *= scale;
    size.gpSheets *= scale;
    size.specialistSheets *= scale;
    const QString path = bench::cachedDatabase(scale == 1 ? QStringLiteral("monthreport") : QStringLiteral("monthreport-x%1").arg(scale),
                                               bench::kReportPracticeVersion, [size](const QString& p) {
                                                   test::createTestDatabase(p);
                                                   db::Database fill;
                                                   fill.connect(p);
                                                   bench::fillReportPractice(fill, size);
                                                   fill.disconnect();
                                               });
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
            [db] { db->disconnect(); }};
}

Sized newPatients(int scale)
{
    using bench::NewPatientsPractice;
    NewPatientsPractice size;
    size.patients *= scale;
    size.inMonth *= scale;
    const QString path = bench::cachedDatabase(scale == 1 ? QStringLiteral("newpatients") : QStringLiteral("newpatients-x%1").arg(scale),
                                               bench::kNewPatientsPracticeVersion, [size](const QString& p) {
                                                   test::createTestDatabase(p);
                                                   db::Database fill;
                                                   fill.connect(p);
                                                   bench::fillNewPatientsPractice(fill, size);
                                                   fill.disconnect();
                                               });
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
            [db] { db->disconnect(); }};
}

// The dispensary register's editor and the adults' prophylaxis register, each read and shown.
Sized registers(int scale)
{
    auto dir = std::make_shared<QTemporaryDir>();
    const QString path = copyTo(bench::registerPracticeFile(scale), *dir, QStringLiteral("main.fdb"));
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
            }};
}

// One status pass: attachment, the batch selected, the request built, the answer read and written.
Sized servicePass(int scale)
{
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
        {"monthly report, GP month", 7, [](int s) { return monthReport(s, false); }},
        {"monthly report, specialist month", 7, [](int s) { return monthReport(s, true); }},
        {"new-patients report", 7, newPatients},
        {"registers (dispensary, prophylaxis)", 7, registers},
        {"service status pass", 7, servicePass},
    };

    struct Row {
        QString name;
        double one, four;
    };
    std::vector<Row> rows;
    bool failed = false;
    for (const Job& job : jobs) {
        if (!filter.isEmpty() && !QString::fromUtf8(job.name).contains(filter, Qt::CaseInsensitive)) continue;
        std::printf("%s: preparing both sizes ...\n", job.name);
        std::fflush(stdout);
        try {
            QElapsedTimer prep;
            prep.start();
            Sized one = job.make(1);
            Sized four = job.make(4);
            std::printf("  ready in %.1f s\n", prep.elapsed() / 1000.0);
            one.run();  // warm both: the first run pays the page cache and the statements' preparation
            four.run();
            std::vector<double> t1, t4;
            for (int i = 0; i < job.turns; ++i) {
                for (auto [sized, times] : {std::pair{&one, &t1}, std::pair{&four, &t4}}) {
                    QElapsedTimer t;
                    t.start();
                    sized->run();
                    times->push_back(t.nsecsElapsed() / 1e6);
                }
            }
            one.tearDown();
            four.tearDown();
            rows.push_back({QString::fromUtf8(job.name), median(t1), median(t4)});
        } catch (const std::exception& e) {
            std::fprintf(stderr, "  %s failed: %s\n", job.name, e.what());
            failed = true;
        }
    }

    std::printf("\n%-38s %10s %10s %7s\n", "job", "1x ms", "4x ms", "4x/1x");
    for (const Row& r : rows) {
        const double ratio = r.one > 0 ? r.four / r.one : 0;
        std::printf("%-38s %10.1f %10.1f %7.2f%s\n", qPrintable(r.name), r.one, r.four, ratio,
                    ratio > kLimit ? "  over the limit" : "");
    }
    std::printf("(medians of turns taken alternately at both sizes; limit %.1f)\n", kLimit);
    if (rows.empty() && !failed) {
        std::fprintf(stderr, "no job matches \"%s\": nothing was measured\n", qPrintable(filter));
        return 1;
    }
    return failed ? 1 : 0;
}
