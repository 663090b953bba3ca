// A written file that no program of the computer opens: the user is told which file it is and in which folder,
// and the folder opens on request (in the program's own file window where nothing of the desktop shows folders); a
// file that opens says nothing.
#include "platform/office/DesktopOpen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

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
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = QDir(dir.path()).absolutePath();
    const QString book = QDir(folder).filePath(QStringLiteral("Опис 03-2026.xlsx"));
    struct Case {
        const char* name;
        bool folderOpens;
        bool chosen;  // "Отвори папката"
        bool asksForFolder;
        bool ownWindow;  // the folder shown in the program's own file window
    };
    const Case cases[] = {
        {"folder opened", true, true, true, false},
        {"closed", true, false, false, false},
        {"no program of the desktop shows the folder", false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        messages.records.clear();
        messages.answers = {c.chosen};
        desktop([&](const QString& path) { return path == folder && c.folderOpens; });
        QString shown;  // the folder the program's own window showed
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* window = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!window || window->objectName() != QStringLiteral("WrittenFileFolder")) return;
            shown = window->directory().absolutePath();
            window->reject();
        });
        watch.start();
        EXPECT_FALSE(office::openWrittenFile(book));
        EXPECT_EQ(asked, c.asksForFolder ? QStringList({book, folder}) : QStringList{book});
        EXPECT_EQ(shown, c.ownWindow ? folder : QString());
        ASSERT_EQ(messages.records.size(), 1u);
        const QString text = messages.records[0].text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("Работната книга е записана във файла\nОпис 03-2026.xlsx\n")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(folder)));
        EXPECT_TRUE(text.contains(QStringLiteral("няма програма за електронни таблици")));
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
