// Where the service finds the documents database: beside a main database of this computer, or, for a main database
// on a server, as AnkNast.txt names it on the server.
#include <gtest/gtest.h>

#include <QDir>

#include "fixtures/TestEnv.h"
#include "service/ServiceRun.h"

using namespace quorvel;

namespace {

// Runs documentsDatabaseFor over a table of main database names and checks the path it returns, or
// the reason when it returns none. One temporary home serves all rows: the Data folder holds a
// documents file next to the main one, the Empty folder holds neither. AnkNast.txt is set up anew
// for each row, so the rows do not depend on each other.
TEST(DocumentsDatabase, IsFoundBesideALocalMainDatabaseOrAsAnkNastNamesItOnTheServer)
{
    test::TempHome home;
    QDir().mkpath(home.file("Data"));
    QDir().mkpath(home.file("Empty"));
    test::writeFile(home.file("Data/Sanvoro.gdb"), "main");
    // The extension case differs from the DOCUMENTS.GDB of the journal text, so on a
    // case-sensitive file system an exact-name lookup would miss this file.
    test::writeFile(home.file("Data/Documents.GDB"), "documents");

    struct Case {
        const char* what;
        QString mainDb;
        std::optional<QString> ankNast;  // nothing: no AnkNast.txt
        QString expected;                // empty: none
        QString why;                     // a part of the journal's reason when none
    };
    const QList<Case> cases = {
        {"beside a local main database, any case of letters", home.file("Data/Sanvoro.gdb"),
         QStringLiteral("srv:/data/DOCUMENTS.GDB"), home.file("Data/Documents.GDB"), {}},
        {"none beside a local main database", home.file("Empty/Sanvoro.gdb"), std::nullopt, {}, "no DOCUMENTS.GDB"},
        {"a server's main database: AnkNast.txt as written", "srv/3051:/var/lib/quorvel/MAIN.GDB",
         QStringLiteral("  srv/3051:/var/lib/quorvel/DOCUMENTS.GDB "), "srv/3051:/var/lib/quorvel/DOCUMENTS.GDB", {}},
        {"another server's documents database", "srv:/data/MAIN.GDB", QStringLiteral("docs.example:D:\\Quorvel\\DOCUMENTS.GDB"),
         "docs.example:D:\\Quorvel\\DOCUMENTS.GDB", {}},
        {"a local file beside a server's main database", "srv:/data/MAIN.GDB", home.file("Data/Documents.GDB"), {},
         "names a file of this computer"},
        {"AnkNast.txt missing", "srv:/data/MAIN.GDB", std::nullopt, {}, "AnkNast.txt is missing"},
        {"AnkNast.txt empty", "srv:/data/MAIN.GDB", QString(), {}, "names no database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, the row with no AnkNast.txt would read the name left by the row before it.
        QFile::remove(test::beside("AnkNast.txt"));
        // A present but empty string still writes a file, holding just a line end; only nullopt
        // leaves the file out.
        if (c.ankNast) test::writeFile(test::beside("AnkNast.txt"), c.ankNast->isEmpty() ? QByteArray("\r\n") : test::crlf({*c.ankNast}));
        const service::DocumentsDb found = service::documentsDatabaseFor(c.mainDb);
        EXPECT_EQ(found.path, c.expected);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(found.why.contains(c.why)) << found.why.toStdString();
        }
    }
}

}  // namespace
