// The splash window's shapes may be drawn ahead on a helper thread while the program sets itself up: the window
// must look exactly as when it draws them itself, and shapes drawn for another pixel ratio are not used.
#include "shell/SplashScreen.h"

#include "tests/fixtures/TestEnv.h"

#include <QImage>
#include <gtest/gtest.h>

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
