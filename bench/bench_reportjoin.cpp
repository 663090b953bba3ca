// The month's end of a group practice: ten doctors' report files of the 3,000-sheet general practitioner's month
// joined into one, and the month's 3,000 insurance-status replies exported, each beside its floor: the same bytes
// copied file by file with plain reads and writes, and the bare selection plus plain copies.
//
// Run: build/bench/bench_reportjoin  (the practice is generated once and kept, see cachedDatabase).
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "PracticeData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fixtures/TestEnv.h"
#include "fundreports/MonthReport.h"
#include "fundreports/MsgBoard.h"
#include "fundreports/ReportJoin.h"
#include "fundreports/StatusExport.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "shell/CommonVar.h"

namespace {

using namespace quorvel;
using bench::ReportPractice;

// Used for the files made in the fixture and for the ranges of the plain copy, so both sides
// handle the same number of reports.
constexpr int kFiles = 10;


// The connection goes straight to the kept database, not to a copy, so a benchmark that wrote to
// it would change the data of later runs. Reports, replies and targets all lie in the temporary
// folder.
struct Fixture {
    QTemporaryDir work;
    db::Database db;
    QStringList reports;
    QString replies, exportTarget, floorTarget;
    fundreports::ReportMonth month = fundreports::ReportMonth::of(ReportPractice::gpMonth, ReportPractice::reportYear);

    Fixture()
    {
        const QString path = bench::cachedDatabase(QStringLiteral("reportjoin"), bench::kReportPracticeVersion, [](const QString& p) {
            test::createTestDatabase(p);
            db::Database fill;
            fill.connect(p);
            bench::fillReportPractice(fill);
            // Every sheet of the month names a reply of its own, as the status check writes it.
            db::Transaction tra(fill);
            db::Query q(fill, tra);
            // The id is added to a ten-digit base, which makes each name unique: sheet 15 gets
            // 7000000015_01032026.xml.
            q.setSql(QStringLiteral("UPDATE AMBULATLIST SET CheckOsig = (7000000000 + AMBULLIST_ID) || '_01032026.xml'"));
            q.open();
            q.close();
            tra.commit();
            fill.disconnect();
        });
        db.connect(path);
        // CommonVar is shared by the whole program. It is filled before the report is written,
        // since the run below takes its doctor from it.
        CommonVar.CurrentYear = ReportPractice::reportYear;
        CommonVar.IsSpecialist = false;
        CommonVar.DoctorId = ReportPractice::gpDoctor;
        CommonVar.DoctorRzok = QStringLiteral("22");

        fundreports::ReportFindings findings;
        fundreports::MonthReportWriter writer(db, findings);
        // The callback turns the report's file name into a path in the temporary folder.
        writer.run(month, CommonVar.DoctorId, [this](const QString& p) { return work.filePath(p); });
        // One report is written and copied to doctor0.xml up to doctor9.xml, so the ten inputs are
        // equal byte for byte.
        for (int i = 0; i < kFiles; ++i) {
            reports << work.filePath(QStringLiteral("doctor%1.xml").arg(i));
            QFile::copy(writer.writtenPath(), reports.constLast());
        }

        replies = work.filePath(QStringLiteral("Osigurovki"));
        QDir().mkpath(replies);
        // Each reply is 1,557 bytes: 1,500 of filling and 57 of declaration, tags and line ends.
        const QByteArray body = QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<reply>") + QByteArray(1500, 'r') +
                                "</reply>\r\n";
        // The names come from the same selection that the export benchmark makes, so a file is
        // laid down for each name it will ask for.
        for (const QString& name : fundreports::StatusExport::replyNames(db, month)) {
            QFile f(QDir(replies).filePath(name));
            if (f.open(QIODevice::WriteOnly)) f.write(body);
        }
        // The export and its floor write to separate folders, so neither finds the other's files.
        exportTarget = work.filePath(QStringLiteral("export"));
        floorTarget = work.filePath(QStringLiteral("floor"));
        QDir().mkpath(exportTarget);
        QDir().mkpath(floorTarget);
    }
};

Fixture* g_fixture = nullptr;

void BM_JoinTenReports(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    const QString out = f.work.filePath(QStringLiteral("joined.xml"));
    for (auto _ : state) {
        if (fundreports::ReportJoin::join(f.reports, out).status != fundreports::JoinOutcome::Status::Joined)
            state.SkipWithError("the join failed");
    }
    // The size of the last joined file in millions of bytes.
    state.counters["MB"] = QFileInfo(out).size() / 1e6;
}

// The floor: the same byte ranges, found beforehand, copied file by file.
void BM_JoinFloorPlainCopy(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    const QString out = f.work.filePath(QStringLiteral("floor.xml"));
    struct Range {
        QString file;
        qint64 from, length;
    };
    // The joined file is made of eleven ranges: the first report up to the end of its Doctor
    // element, the Doctor element of each of the other nine, then the rest of the first report.
    QList<Range> ranges;
    const QByteArray first = test::readFile(f.reports.constFirst());
    // The 8 is the length of "/Doctor>", so the value is the offset just after the tag: found at
    // 100, it gives 108, and bytes 0 to 107 are copied.
    const qint64 endFirst = first.indexOf("/Doctor>") + 8;
    ranges << Range{f.reports.constFirst(), 0, endFirst};
    for (int i = 1; i < kFiles; ++i) {
        const QByteArray b = test::readFile(f.reports.at(i));
        const qint64 s = b.indexOf("<Doctor");
        // Length is end minus start: an element starting at 40 with its closing text at 100 gives
        // 100 + 8 - 40 = 68 bytes.
        ranges << Range{f.reports.at(i), s, b.indexOf("/Doctor>") + 8 - s};
    }
    ranges << Range{f.reports.constFirst(), endFirst, first.size() - endFirst};
    // One block serves all reads. It can stay uninitialised because only the n bytes just read are
    // written out.
    QByteArray block(256 * 1024, Qt::Uninitialized);
    for (auto _ : state) {
        QFile o(out);
        o.open(QIODevice::WriteOnly);
        for (const Range& r : ranges) {
            QFile in(r.file);
            in.open(QIODevice::ReadOnly);
            in.seek(r.from);
            for (qint64 left = r.length; left > 0;) {
                // The smaller of the two sizes keeps the read inside its range: 600,000 bytes go
                // as 262,144, 262,144 and 75,712. Zero or a negative result, at the end of the
                // file or on an error, leaves the loop instead of repeating it forever.
                const qint64 n = in.read(block.data(), std::min<qint64>(left, block.size()));
                if (n <= 0) break;
                o.write(block.constData(), n);
                left -= n;
            }
        }
    }
}

void BM_ExportMonthReplies(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    int copied = 0;
    for (auto _ : state) {
        // The selection is inside the timed loop, as it is in the floor below. The target folder
        // is not emptied between iterations.
        const QStringList names = fundreports::StatusExport::replyNames(f.db, f.month);
        const auto result = fundreports::StatusExport::copyReplies(names, f.replies, f.exportTarget, f.month.month);
        if (!result.ok()) state.SkipWithError("a copy failed");
        copied = result.copied;
    }
    state.counters["replies"] = copied;
}

// The floor: the bare selection and a plain copy of each file, replacing the one there.
void BM_ExportFloorSelectAndCopy(benchmark::State& state)
{
    Fixture& f = *g_fixture;
    const QString target = QDir(f.floorTarget).filePath(QStringLiteral("Osig_3"));
    QDir().mkpath(target);
    for (auto _ : state) {
        db::Transaction tra(f.db, db::TransactionParams::report());
        db::Query q(f.db, tra);
        // The period is half open: the first day of the month is included and the first day of the
        // next is not, so a time on the last day still counts.
        q.setSql(QStringLiteral("SELECT CheckOsig FROM AMBULATLIST WHERE OBSERV_DATA >= ? AND OBSERV_DATA < ? "
                                "AND (PAY_OBSERV IS NULL OR PAY_OBSERV = 0)"));
        q.setParams({f.month.first, f.month.next});
        for (q.open(); !q.eof(); q.next()) {
            const QString name = q.field(0).toString();
            const QString to = target + QLatin1Char('/') + name;
            QFile in(f.replies + QLatin1Char('/') + name), out(to);
            // The target is opened only after the source has opened, so a missing reply leaves no
            // empty file behind.
            if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::Truncate)) out.write(in.readAll());
        }
        q.close();
        tra.commit();
    }
}

// A fixed count of ten means the library does not search for an iteration count of its own, and
// each benchmark and its floor do the same number of rounds.
BENCHMARK(BM_JoinTenReports)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_JoinFloorPlainCopy)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ExportMonthReplies)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ExportFloorSelectAndCopy)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv)
{
    return bench::runOverFixture<Fixture>(argc, argv, "the report practice with a reply for every sheet (generated once, then kept)",
                                          g_fixture);
}
