// A written file that no program of the computer opens: the user is told which file it is and in which folder,
// and the folder opens on request; a file that opens says nothing.
#include "platform/office/DesktopOpen.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>

#include "platform/ui/Messages.h"

using namespace quorvel;

namespace {

class DesktopOpenTest : public ::testing::Test {
protected:
    void TearDown() override { office::setDesktopOpener({}); }
    // The desktop opens what canOpen says, and records what it was asked to open.
    void desktop(std::function<bool(const QString&)> canOpen)
    {
        office::setDesktopOpener([this, canOpen](const QString& path) {
            asked << path;
            return canOpen(path);
        });
    }
    QStringList asked;
    ui::RecordingSink messages;
};

const QString kBook = QStringLiteral("/home/doc/.local/share/Quorvel/Опис 03-2026.xlsx");
const QString kFolder = QStringLiteral("/home/doc/.local/share/Quorvel");

}  // namespace

TEST_F(DesktopOpenTest, AFileThatOpensSaysNothing)
{
    desktop([](const QString&) { return true; });
    EXPECT_TRUE(office::openWrittenFile(kBook));
    EXPECT_EQ(asked, QStringList{kBook});
    EXPECT_TRUE(messages.records.empty());
}

TEST_F(DesktopOpenTest, AFileNothingOpensIsNamedWithItsFolderWhichOpensOnRequest)
{
    struct Case {
        const char* name;
        bool folderOpens;
        bool chosen;  // "Отвори папката"
        QStringList asked;
        int messages;
    };
    const Case cases[] = {
        {"folder opened", true, true, {kBook, kFolder}, 1},
        {"closed", true, false, {kBook}, 1},
        {"the folder does not open either", false, true, {kBook, kFolder}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        messages.records.clear();
        messages.answers = {c.chosen};
        desktop([&c](const QString& path) { return path == kFolder && c.folderOpens; });
        EXPECT_FALSE(office::openWrittenFile(kBook));
        EXPECT_EQ(asked, c.asked);
        ASSERT_EQ(int(messages.records.size()), c.messages);
        const QString text = messages.records[0].text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("Работната книга е записана във файла\nОпис 03-2026.xlsx\n")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(kFolder)));
        EXPECT_TRUE(text.contains(QStringLiteral("няма програма за електронни таблици")));
        if (c.messages == 2) {
            EXPECT_TRUE(messages.records[1].text.contains(kFolder));
        }
    }
}

TEST_F(DesktopOpenTest, ADocumentIsNamedAsADocument)
{
    desktop([](const QString&) { return false; });
    messages.answers = {false};
    EXPECT_FALSE(office::openWrittenFile(QStringLiteral("/home/doc/EUSpec/Foreign.odt")));
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(messages.records[0].text.startsWith(QStringLiteral("Документът е записан във файла\nForeign.odt\n")));
    EXPECT_TRUE(messages.records[0].text.contains(QStringLiteral("няма текстообработваща програма")));
}
