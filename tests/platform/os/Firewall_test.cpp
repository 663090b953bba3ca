/*
 * Checks that firewall rules are kept in a file, that a request rewrites it only when it changes
 * something, and that changes read back. Each test works in a TempHome of its own. markFile puts a
 * note at the head of the file between two requests: if the note is still there afterwards the
 * file was left alone, and if it is gone the file was written anew.
 */
#include "platform/os/Firewall.h"

#include <gtest/gtest.h>

#include "fixtures/TestEnv.h"
#include "platform/core/Folders.h"

using namespace quorvel;
using namespace quorvel::os;
using quorvel::test::readFile;
using quorvel::test::writeFile;

namespace {

// The rules the main program asks for at every start.
bool askForTheStartRules()
{
    bool ok = true;
    // The call stands to the left of && so that it runs even after an earlier one failed; the
    // other way round a failure would skip the remaining rules.
    for (int port : {21, 20, 22}) ok = Firewall::OpenFirewallPort("FTP1", port) && ok;
    ok = Firewall::OpenFirewallPort("SMTP", 25) && ok;
    ok = Firewall::AuthorizeFirewallApp("/opt/quorvel/quorveldesk", "Quorvel") && ok;
    return ok;
}

// A note an administrator put at the head of the file: it survives as long as nobody rewrites the file.
const QByteArray kNote = "; checked by the administrator\n";

void markFile()
{
    const QByteArray text = readFile(Firewall::filePath());
    // A fatal assertion leaves just this helper, not the test that called it. It keeps the note
    // from being put into a file that holds no rules.
    ASSERT_FALSE(text.isEmpty());
    writeFile(Firewall::filePath(), kNote + text);
}

}  // namespace

TEST(Firewall, RulesAskedForAgainLeaveTheFileAlone)
{
    test::TempHome home;
    ASSERT_TRUE(askForTheStartRules());
    markFile();

    // The next start asks for the same rules: every call succeeds and the file is not written.
    ASSERT_TRUE(askForTheStartRules());
    EXPECT_TRUE(readFile(Firewall::filePath()).startsWith(kNote));
    // Ports 21, 20, 22 and 25. The first three share the name "FTP1", so rules must not be merged
    // by name.
    EXPECT_EQ(Firewall::portRules().size(), 4);
    EXPECT_EQ(Firewall::programRules().size(), 1);
}

TEST(Firewall, AChangedRuleIsWrittenAndReadsBack)
{
    test::TempHome home;
    ASSERT_TRUE(askForTheStartRules());

    // The cases build on one another in the same file, and the checks after the loop depend on
    // their order and number.
    const struct {
        const char* what;
        bool (*change)();
    } cases[] = {
        {"a new port", [] { return Firewall::OpenFirewallPort("POP3", 110); }},
        {"a port's rule disabled", [] { return Firewall::OpenFirewallPort("SMTP", 25, Firewall::Protocol::Tcp,
                                                                          Firewall::Scope::All, false); }},
        {"the same port over UDP", [] { return Firewall::OpenFirewallPort("FTP1", 21, Firewall::Protocol::Udp); }},
        {"the program's scope", [] {
             return Firewall::AuthorizeFirewallApp("/opt/quorvel/quorveldesk", "Quorvel",
                                                   Firewall::Scope::LocalSubnet);
         }},
        {"a second program", [] { return Firewall::AuthorizeFirewallApp("/opt/quorvel/quorvelsvc", "Service"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto ports = Firewall::portRules();
        const auto programs = Firewall::programRules();
        markFile();
        ASSERT_TRUE(c.change());
        EXPECT_FALSE(readFile(Firewall::filePath()).startsWith(kNote)) << "the change was not written";
        // Either list may have changed, as some cases touch ports and others programs.
        EXPECT_TRUE(Firewall::portRules() != ports || Firewall::programRules() != programs);
    }
    // What the changes left, read back from the file.
    const auto ports = Firewall::portRules();
    // Four from the start plus POP3 and port 21 over UDP. Disabling SMTP changes its rule in
    // place, so it stays at index 3, and the UDP rule, added last, is at index 5.
    ASSERT_EQ(ports.size(), 6);
    EXPECT_FALSE(ports[3].enabled);  // SMTP
    EXPECT_EQ(ports[5].protocol, Firewall::Protocol::Udp);
    const auto programs = Firewall::programRules();
    ASSERT_EQ(programs.size(), 2);
    // The new scope went into the existing rule for that program, which keeps its place ahead of
    // the second one.
    EXPECT_EQ(programs[0].scope, Firewall::Scope::LocalSubnet);
}

TEST(Firewall, ASettingsFolderThatCannotBeWrittenFailsEveryRequest)
{
    test::TempHome home;
    // An ordinary file at the folder's path means the folder cannot be created, nor anything
    // written inside it.
    writeFile(Folders::configDir(), "a file where the settings folder should be");
    EXPECT_FALSE(Firewall::OpenFirewallPort("FTP1", 21));
    // Asked a second time on purpose: a rule that could not be saved must not count as present, or
    // the repeat would report success.
    EXPECT_FALSE(Firewall::OpenFirewallPort("FTP1", 21));
    EXPECT_FALSE(Firewall::AuthorizeFirewallApp("/opt/quorvel/quorveldesk", "Quorvel"));
    EXPECT_TRUE(Firewall::portRules().isEmpty());
}
