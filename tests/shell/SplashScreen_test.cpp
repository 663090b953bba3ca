// The splash window's shapes may be drawn ahead on a helper thread while the program sets itself up: the window
// must look exactly as when it draws them itself, and shapes drawn for another pixel ratio are not used.
#include "shell/SplashScreen.h"

#include "tests/fixtures/TestEnv.h"

#include <QFile>
#include <QImage>
#include <functional>
#include <gtest/gtest.h>

#include "platform/core/Folders.h"
#include "platform/core/Settings.h"

TEST(SplashScreenPicture, ShapesDrawnAheadLookAsTheWindowDrawsThem)
{
    quorvel::test::TempHome home;
    quorvel::TSplashScreen direct;
    const QImage drawn = direct.grab().toImage();
    ASSERT_FALSE(drawn.isNull());

    // Drawn for another screen: the window draws its own.
    quorvel::TSplashScreen::prepareShapes(direct.devicePixelRatioF() * 2);
    quorvel::TSplashScreen other;
    EXPECT_EQ(other.grab().toImage(), drawn);

    quorvel::TSplashScreen::prepareShapes(direct.devicePixelRatioF());
    quorvel::TSplashScreen ahead;
    EXPECT_EQ(ahead.grab().toImage(), drawn);
}

namespace {

QString keptPath() { return quorvel::Folders::join(quorvel::Folders::cacheDir(), QStringLiteral("splash.picture")); }

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A splash as start-up makes it: the helper thread prepares the picture first.
QImage startedSplash()
{
    quorvel::TSplashScreen probe;
    quorvel::TSplashScreen::prepareShapes(probe.devicePixelRatioF());
    quorvel::TSplashScreen splash;
    return splash.grab().toImage();
}

}  // namespace

// The finished picture is kept between runs and shown as kept while it was made for the same maker, program and
// screen; anything else about the kept file makes the window draw itself and keep the new picture.
TEST(SplashScreenPicture, AKeptPictureIsShownOnlyWhileItFitsAndIsWhole)
{
    quorvel::test::TempHome home;
    quorvel::Settings::setValue(quorvel::Settings::MakerName, QStringLiteral("Първа фирма"));
    quorvel::TSplashScreen direct;
    const QImage drawn = direct.grab().toImage();
    const QByteArray kept = readAll(keptPath());
    ASSERT_FALSE(kept.isEmpty());

    // Whole and made for this run: shown as it is, even when its pixels are not what the window would draw.
    QByteArray marked = kept;
    for (qsizetype i = marked.size() - 4000; i < marked.size(); ++i) marked[i] = '\x7f';
    writeAll(keptPath(), marked);
    const QImage fromKept = startedSplash();
    EXPECT_NE(fromKept, drawn);
    EXPECT_EQ(readAll(keptPath()), marked);

    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"another maker", [] { quorvel::Settings::setValue(quorvel::Settings::MakerName, QStringLiteral("Втора фирма")); }},
        {"cut short", [&] { writeAll(keptPath(), marked.left(marked.size() - 1)); }},
        {"a byte too many", [&] { writeAll(keptPath(), marked + "x"); }},
        {"not a picture", [] { writeAll(keptPath(), "QUORVEL SPLASH PICTURE 1"); }},
        {"none", [] { QFile::remove(keptPath()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quorvel::Settings::setValue(quorvel::Settings::MakerName, QStringLiteral("Първа фирма"));
        writeAll(keptPath(), marked);
        c.spoil();
        quorvel::TSplashScreen own;
        const QImage expected = own.grab().toImage();  // drawn by the window, kept again
        writeAll(keptPath(), marked);
        c.spoil();
        EXPECT_EQ(startedSplash(), expected);
        // The window's own picture replaces what did not fit, and the next start shows it.
        EXPECT_NE(readAll(keptPath()), marked);
        EXPECT_EQ(startedSplash(), expected);
    }
}
