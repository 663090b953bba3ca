// The probe for a Skype client: a desktop entry for the "skype:" links in the XDG application folders, or a
// Skype program on the PATH; the folders and the PATH are the test's own.
#include <gtest/gtest.h>

#include <QDir>

#include "fixtures/TestEnv.h"
#include "platform/os/SkypeProbe.h"

using namespace quorvel;

namespace {

class SkypeProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* d : {"home-data/applications", "sys-data/applications", "bin"}) QDir().mkpath(home.file(d));
    }
    test::TempHome home;
    test::EnvVar dataHome{"XDG_DATA_HOME", home.file("home-data")};
    test::EnvVar dataDirs{"XDG_DATA_DIRS", home.file("sys-data")};
    test::EnvVar path{"PATH", home.file("bin")};
};

TEST_F(SkypeProbeTest, AClientIsFoundByItsLinkHandlerOrItsProgram)
{
    EXPECT_FALSE(os::SkypeProbe::clientPresent()) << "nothing installed";

    // Entries that are no handler: another scheme, the type in another group, a hidden entry.
    test::writeFile(home.file("sys-data/applications/mail.desktop"),
                    "[Desktop Entry]\nName=Mail\nMimeType=x-scheme-handler/mailto;\n");
    test::writeFile(home.file("sys-data/applications/odd.desktop"),
                    "[Desktop Entry]\nName=Odd\n[Desktop Action x]\nMimeType=x-scheme-handler/skype;\n");
    test::writeFile(home.file("home-data/applications/gone.desktop"),
                    "[Desktop Entry]\nName=Gone\nMimeType=x-scheme-handler/skype;\nHidden=true\n");
    // A program of that name that cannot be run is none.
    test::writeFile(home.file("bin/skypeforlinux"), "not runnable");
    EXPECT_FALSE(os::SkypeProbe::clientPresent());

    test::writeFile(home.file("sys-data/applications/skypeforlinux.desktop"),
                    "[Desktop Entry]\nName=Skype\nExec=skypeforlinux %U\nMimeType=text/plain;X-Scheme-Handler/Skype;\n");
    EXPECT_EQ(os::SkypeProbe::findClient(), home.file("sys-data/applications/skypeforlinux.desktop"));

    QFile::remove(home.file("sys-data/applications/skypeforlinux.desktop"));
    test::writeProgram(home.file("bin/skype"), "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(os::SkypeProbe::findClient(), home.file("bin/skype"));
}

}  // namespace
