// The import of specialists' records in the background service: an answer of 5,000 examinations for a practice of
// 2,000 patients read and written into the documents database (every examination new, then the same answer again,
// every row refreshed). The web service's part, making the answer, is not timed.
//
// Run: build/bench/bench_simpimport
#include <benchmark/benchmark.h>

// Before any header that brings Qt's keyword macros in.
#include "PracticeData.h"

#include "BenchMain.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

#include "fixtures/TestEnv.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/text/PatientId.h"
#include "service/SimpImport.h"

namespace {

using namespace quorvel;

constexpr int kPatients = 2000;
// More visits than patients: 5,000 over 2,000 gives the first 1,000 patients three each and the
// other 1,000 two.
constexpr int kVisits = 5000;

// Holds the inputs that stay the same between runs: the main database, an empty documents database
// kept as a template, and the answer's bytes. The import writes to documentsPath, which
// freshDocuments() recreates from the template.
struct Fixture {
    QTemporaryDir dir;
    QString mainPath, emptyDocuments, documentsPath;
    QByteArray answer;

    Fixture()
    {
        mainPath = dir.filePath(QStringLiteral("main.fdb"));
        emptyDocuments = dir.filePath(QStringLiteral("empty-documents.fdb"));
        documentsPath = dir.filePath(QStringLiteral("DOCUMENTS.GDB"));
        test::createTestDatabase(mainPath);
        test::createTestDatabase(emptyDocuments, QStringLiteral("documents"));
        db::Database db;
        db.connect(mainPath);
        {
            // The block ends the query and the transaction before the database is disconnected
            // below.
            db::Transaction tra(db);
            db::TransactionGuard guard(tra);
            db::Query q(db, tra);
            q.setSql(QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME) VALUES (?, ?, ?, ?)"));
            // The statement is set once and run again with new parameters, closed after each row.
            // Ids start at 1 while patientEgn counts from 0.
            for (int i = 0; i < kPatients; ++i) {
                q.setParams({i + 1, bench::patientEgn(i), QStringLiteral("ИВАН"), QStringLiteral("ПЕТРОВ")});
                q.open();
                q.close();
            }
            guard.commit();
        }
        db.disconnect();

        // Two or three examinations a patient, each on its own day, with texts of realistic length.
        QString xml = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><AMBSTAT><DOCTOR><DOCUIN>2000054321"
            "</DOCUIN><CODESPEC>05</CODESPEC></DOCTOR>");
        const QDate first(2025, 1, 2);
        for (int v = 0; v < kVisits; ++v) {
            // Patient and day together are unique. Visit 4321 belongs to patient 321 and falls
            // 4321 / 2000 = 2 days after the first date, on 2025-01-04.
            const int p = v % kPatients;
            const QString text = QStringLiteral("Оплаквания от %1 дни, температура до 38,5 °C, кашлица № %2. ")
                                     .arg(v % 9 + 1)
                                     .arg(v)
                                     .repeated(3);
            // The three-argument arg() fills the places in a single pass, so inserted text is not
            // searched for place marks. The same text goes into four fields of the visit.
            xml += QStringLiteral(
                       "<VISIT><PATIENT><PATID>%1</PATID></PATIENT><AMBLIST><OBSERV_DATE>%2</OBSERV_DATE>"
                       "<LEAD_MKB>J06.9</LEAD_MKB><MKB_1>I10</MKB_1><MKB_2>E11.9</MKB_2><MKB_3/><MKB_4/>"
                       "<ANAMNEZ>%3</ANAMNEZ><REAL_CONDIT>%3</REAL_CONDIT><OBSERV_DESCR>%3</OBSERV_DESCR>"
                       "<TERAPY>%3</TERAPY></AMBLIST></VISIT>")
                       .arg(EncodeEGN(bench::patientEgn(p)), first.addDays(v / kPatients).toString(Qt::ISODate), text);
        }
        answer = (xml + QStringLiteral("</AMBSTAT>")).toUtf8();
    }

    // QFile::copy does not overwrite, so the old file goes first; on the first call there is none,
    // and the result of remove is not needed. The file must not be attached at this point, which
    // importOnce() ensures by disconnecting.
    void freshDocuments()
    {
        QFile::remove(documentsPath);
        if (!QFile::copy(emptyDocuments, documentsPath))
            throw std::runtime_error("the documents database cannot be copied");
        QFile::setPermissions(documentsPath, QFile::ReadOwner | QFile::WriteOwner);
    }
};

Fixture* g_fixture = nullptr;

// One complete import as both benchmarks time it: attaching the two databases, parsing the answer,
// writing the rows and detaching.
service::ImportCounts importOnce()
{
    db::Database main, documents;
    main.connect(g_fixture->mainPath);
    documents.connect(g_fixture->documentsPath);
    service::SimpImport import(main, documents, 3, [](const QString&) {});
    const service::AmbStatAnswer read = service::readAmbStat(g_fixture->answer);
    const service::ImportCounts c = import.write(read);
    documents.disconnect();
    main.disconnect();
    return c;
}

void BM_ImportNewVisits(benchmark::State& state)
{
    for (auto _ : state) {
        // Replacing the database is not timed, but it has to happen before each import, or the
        // second iteration would find the visits already there.
        state.PauseTiming();
        g_fixture->freshDocuments();
        state.ResumeTiming();
        const service::ImportCounts c = importOnce();
        if (c.inserted != kVisits) state.SkipWithError("not every visit was added");
        state.counters["rows_added"] = c.inserted;
    }
}
BENCHMARK(BM_ImportNewVisits)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportTheSameAnswerAgain(benchmark::State& state)
{
    // The first import runs before the loop and is not timed. Each timed import then finds all
    // 5,000 rows present and refreshes them, so no reset is needed between iterations.
    g_fixture->freshDocuments();
    importOnce();
    for (auto _ : state) {
        const service::ImportCounts c = importOnce();
        if (c.updated != kVisits) state.SkipWithError("not every row was refreshed");
        state.counters["rows_refreshed"] = c.updated;
    }
}
BENCHMARK(BM_ImportTheSameAnswerAgain)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    return bench::runOverFixture<Fixture>(argc, argv, "a practice of 2,000 patients and an answer of 5,000 visits",
                                          g_fixture);
}
