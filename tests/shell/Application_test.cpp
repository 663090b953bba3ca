/*
 * Runs handlers through deliverGuarded() and checks that a normal result is passed on, while a
 * database error, a standard exception and a thrown int each give false and one recorded message.
 */
#include <gtest/gtest.h>

#include "platform/db/DbError.h"
#include "platform/ui/Messages.h"
#include "shell/Application.h"

using namespace quorvel;

TEST(Application, AnErrorEscapingAHandlerIsShownAndTheProgramGoesOn)
{
    ui::RecordingSink messages;
    EXPECT_TRUE(deliverGuarded([] { return true; }));
    EXPECT_FALSE(deliverGuarded([]() -> bool { throw db::DbError::client(QStringLiteral("Няма връзка с базата данни")); }));
    EXPECT_FALSE(deliverGuarded([]() -> bool { throw std::runtime_error("disk full"); }));
    EXPECT_FALSE(deliverGuarded([]() -> bool { throw 42; }));
    ASSERT_EQ(messages.records.size(), 3u);
    EXPECT_EQ(messages.records[0].text, QStringLiteral("Няма връзка с базата данни"));
    EXPECT_EQ(messages.records[1].text, QStringLiteral("disk full"));
    // A thrown int carries no text, so the caption is checked instead.
    EXPECT_EQ(messages.records[2].caption, QStringLiteral("Внимание!"));
}
