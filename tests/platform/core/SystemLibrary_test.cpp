// The C libraries the main program opens on first use: a library or an entry that is missing is told to the user
// in Bulgarian and leaves the table untouched, and every table of this program resolves in full against the
// libraries installed here (a misspelt or missing entry would otherwise surface only when a doctor needs it).
#include <gtest/gtest.h>

#include "platform/core/OpenSsl.h"
#include "platform/core/SystemLibrary.h"
#include "platform/office/OfficeLibraries.h"

using namespace quorvel;

TEST(SystemLibrary, OpensByNameOrTellsWhatIsMissing)
{
    struct Case {
        const char* name;
        std::initializer_list<const char*> sonames;
        const char* entry;
        bool opens;
        const char* inMessage;  // part of the message when it does not open
    };
    const Case cases[] = {
        {"the first name found serves", {"libquorvel-none.so.1", "libc.so.6"}, "strlen", true, ""},
        {"no such library", {"libquorvel-none.so.1", "libquorvel-none.so"}, "strlen", false, "libquorvel-none.so.1"},
        {"an entry the library lacks", {"libc.so.6"}, "quorvel_no_such_entry", false, "quorvel_no_such_entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        static int marker;
        void* slot = &marker;  // a failure must leave it as it was
        void* const before = slot;
        QString error;
        const bool opened = syslib::openAndResolve(c.sonames, QStringLiteral("опита"), {{c.entry, &slot}}, &error);
        EXPECT_EQ(opened, c.opens);
        if (c.opens) {
            EXPECT_NE(slot, before);
            EXPECT_NE(slot, nullptr);
            EXPECT_TRUE(error.isEmpty());
        } else {
            EXPECT_EQ(slot, before);
            EXPECT_TRUE(error.startsWith(QStringLiteral("Библиотеката за опита не може да бъде заредена"))) << error.toStdString();
            EXPECT_TRUE(error.contains(QLatin1String(c.inMessage))) << error.toStdString();
        }
    }
}

TEST(SystemLibrary, EveryTableOfTheProgramResolvesInFull)
{
    QString error;
    EXPECT_NE(ossl::cryptoOrNull(&error), nullptr) << error.toStdString();
    EXPECT_NE(ossl::sslOrNull(&error), nullptr) << error.toStdString();
    EXPECT_NE(office::xlsxwriterOrNull(&error), nullptr) << error.toStdString();
    EXPECT_NE(office::freexlOrNull(&error), nullptr) << error.toStdString();
    EXPECT_NE(office::minizipOrNull(&error), nullptr) << error.toStdString();
    EXPECT_NE(office::sqliteOrNull(&error), nullptr) << error.toStdString();
    // The throwing forms hand out the same tables.
    EXPECT_EQ(&ossl::crypto(), ossl::cryptoOrNull());
    EXPECT_EQ(&office::sqlite(), office::sqliteOrNull());
    // An entry is the library's own function.
    EXPECT_EQ(ossl::crypto().EVP_sha256(), EVP_sha256());
}
