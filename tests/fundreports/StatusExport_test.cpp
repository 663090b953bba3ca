// The tab "Осигурителен статус" as the practice uses it at the month's end: the replies of the month's unpaid
// examinations copied into "Osig_<month>" of a chosen folder, and every way a copy can go wrong told.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <unistd.h>

#include "fundreports/ElectrReport.h"
#include "fundreports/ReportFixture.h"
#include "fundreports/StatusExport.h"
#include "platform/core/Folders.h"
#include "status/HealthStatus.h"

namespace quorvel::test {
namespace {

using fundreports::TElectrReport;

// Each test starts with one patient, an empty target folder and the tab already in front. Tests
// lay reply files with reply(), add the examinations that name them with sheet(), press the button
// with exportMonth() and then look at the folder, the two labels and the recorded messages.
class StatusExportTab : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        seedDoctor();
        patient = addPatient(QStringLiteral("8001011234"));
        // The tab offers a month without a year; the year comes from here, so the examinations
        // have to be dated in it to be found.
        CommonVar.CurrentYear = 2026;
        target = home.file(QStringLiteral("flash"));
        QDir().mkpath(target);
        // reply() opens its file without making folders, so the reply folder has to exist first.
        QDir().mkpath(online::replyFolder());
        window.setDatabase(&dm.SanvoroDB);
        window.setChosenFolder(target);
        window.PageControl1->setCurrentWidget(window.TabSheet2);
        window.show();
    }

    // A reply file kept by the status check, its content naming it.
    QByteArray reply(const QString& name)
    {
        // With its own name inside, a reply copied under another's name would show in the byte
        // comparison.
        const QByteArray content = "<reply>" + name.toUtf8() + "</reply>\r\n";
        QFile f(QDir(online::replyFolder()).filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return content;
    }
    // An examination with no reply name takes a null checkOsig. A null paid, the default, and 0
    // both count as unpaid; 1 is paid.
    void sheet(const QDate& day, const QVariant& checkOsig, const QVariant& paid = {})
    {
        addSheet(patient, lastSheet + 1, day, {{"CheckOsig", checkOsig}, {"PAY_OBSERV", paid}});
    }
    // The text is typed rather than picked, so other letter case, an empty text and a misspelt
    // month can be tried. click() runs the export before it returns, so the results can be checked
    // straight after.
    void exportMonth(const QString& month)
    {
        window.ComboBox1->setEditText(month);
        window.BitBtn1->click();
    }
    QString monthFolder(int m) const { return fundreports::StatusExport::targetFolder(target, m); }
    // A missing folder also gives an empty list, so tests that need the folder to be absent ask
    // exists().
    QStringList copied(int m) const { return QDir(monthFolder(m)).entryList(QDir::Files, QDir::Name); }

    int patient = 0;
    QString target;
    TElectrReport window;
};

TEST_F(StatusExportTab, CopiesTheRepliesOfTheMonthsUnpaidExaminationsOnly)
{
    const QString a = QStringLiteral("8001011234_01032026.xml");
    const QString feb = QStringLiteral("8001011234_27022026.xml");  // checked in February, examined in March
    const QString twice = QStringLiteral("7501011234_10032026.xml");
    const QByteArray aBytes = reply(a), febBytes = reply(feb), twiceBytes = reply(twice);
    // These lie ready to be copied, so their absence afterwards comes from the examinations. The
    // unnamed one has a March date in its name, but no examination names it.
    for (const char* other : {"paid_15032026.xml", "before_28022026.xml", "after_01042026.xml", "unnamed_05032026.xml"})
        reply(QString::fromLatin1(other));
    // The first and the last day of March are both in; 28 February and 1 April, further down, are
    // the nearest days outside.
    sheet(QDate(2026, 3, 1), a);
    sheet(QDate(2026, 3, 31), feb, 0);
    // Two examinations naming one reply give one file and no error.
    sheet(QDate(2026, 3, 10), twice);
    sheet(QDate(2026, 3, 11), twice);
    sheet(QDate(2026, 3, 15), QStringLiteral("paid_15032026.xml"), 1);
    sheet(QDate(2026, 2, 28), QStringLiteral("before_28022026.xml"));
    sheet(QDate(2026, 4, 1), QStringLiteral("after_01042026.xml"));
    sheet(QDate(2026, 3, 20), QVariant());
    // A name whose reply does not exist is passed over: the run still ends without errors and
    // without a message.
    sheet(QDate(2026, 3, 21), QStringLiteral("missing_21032026.xml"));

    EXPECT_EQ(window.PageControl1->tabText(1), QStringLiteral("Осигурителен статус"));
    EXPECT_EQ(window.BitBtn1->text(), QStringLiteral("Експорт"));
    EXPECT_TRUE(window.Label5->text().isEmpty());
    exportMonth(QStringLiteral("Март"));
    EXPECT_EQ(copied(3), (QStringList{twice, a, feb}));
    EXPECT_EQ(readFile(QDir(monthFolder(3)).filePath(a)), aBytes);
    EXPECT_EQ(readFile(QDir(monthFolder(3)).filePath(feb)), febBytes);
    EXPECT_EQ(readFile(QDir(monthFolder(3)).filePath(twice)), twiceBytes);
    EXPECT_TRUE(window.Label4->text().isEmpty());
    EXPECT_EQ(window.Label5->text(), QStringLiteral("Експорта приключи!"));
    EXPECT_TRUE(messages.records.empty());
    // The month's folder is the sole entry, so nothing else was left beside it.
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("Osig_3")});

    // A second run replaces what is there with the same content and adds nothing.
    QFile stale(QDir(monthFolder(3)).filePath(a));
    // Opening for writing empties the copy, so it holds just "stale" until the next export
    // replaces it.
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();
    exportMonth(QStringLiteral("март"));
    EXPECT_EQ(copied(3), (QStringList{twice, a, feb}));
    EXPECT_EQ(readFile(QDir(monthFolder(3)).filePath(a)), aBytes);
    EXPECT_EQ(window.Label5->text(), QStringLiteral("Експорта приключи!"));
}

TEST_F(StatusExportTab, DecemberEndsBeforeTheNextYearAndNamesItsFolderWithoutALeadingZero)
{
    // The window was already shown under 2026, so this also checks that the year is read when the
    // export runs.
    CommonVar.CurrentYear = 2011;
    reply(QStringLiteral("first_01122011.xml"));
    reply(QStringLiteral("next_01012012.xml"));
    sheet(QDate(2011, 12, 1), QStringLiteral("first_01122011.xml"));
    sheet(QDate(2012, 1, 1), QStringLiteral("next_01012012.xml"));
    exportMonth(QStringLiteral("Декември"));
    EXPECT_EQ(copied(12), QStringList{QStringLiteral("first_01122011.xml")});
    EXPECT_TRUE(monthFolder(12).endsWith(QStringLiteral("/Osig_12")));
    EXPECT_TRUE(fundreports::StatusExport::targetFolder(target, 3).endsWith(QStringLiteral("/Osig_3")));
}

TEST_F(StatusExportTab, NamesThatLeaveTheReplyFolderAreNeitherReadNorCopied)
{
    // Files a crafted name could reach: beside the reply folder, and by an absolute path.
    const QString outside = QDir(online::replyFolder()).filePath(QStringLiteral("../secret.xml"));
    // The file has to exist, or its absence from the copies would prove nothing about the name.
    QFile s(outside);
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    s.write("secret");
    s.close();
    const QString good = QStringLiteral("8001011234_02032026.xml");
    reply(good);
    // A reply in a subfolder is inside the reply folder and still refused: a name has to be a
    // plain file name.
    QDir().mkpath(QDir(online::replyFolder()).filePath(QStringLiteral("sub")));
    reply(QStringLiteral("sub/inner.xml"));
    for (const QString& name : {QStringLiteral("../secret.xml"), QStringLiteral("/etc/hostname"), QStringLiteral("sub/inner.xml"),
                                QStringLiteral("..\\secret.xml"), QStringLiteral(".."), good})
        sheet(QDate(2026, 3, 2), name);

    exportMonth(QStringLiteral("Март"));
    EXPECT_EQ(copied(3), QStringList{good});
    // Folders are listed here too, so a "sub" made on the way would be noticed.
    EXPECT_EQ(QDir(monthFolder(3)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{good});
    EXPECT_EQ(window.Label5->text(), QStringLiteral("Експорта приключи с грешки!"));
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].caption, QStringLiteral("Внимание!"));
    const QString text = messages.records[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Не бяха копирани файловете: "))) << text.toStdString();
    // ".." is not looked for, because "../secret.xml" contains it and the check would pass either
    // way.
    for (const QString& name : {QStringLiteral("../secret.xml"), QStringLiteral("/etc/hostname"), QStringLiteral("sub/inner.xml"), QStringLiteral("..\\secret.xml")})
        EXPECT_TRUE(text.contains(name)) << name.toStdString();
    EXPECT_FALSE(text.contains(good));
}

TEST_F(StatusExportTab, AFailedCopyIsToldAndTheRestGoOn)
{
    const QString a = QStringLiteral("a_02032026.xml"), b = QStringLiteral("b_02032026.xml");
    reply(a);
    reply(b);
    sheet(QDate(2026, 3, 2), a);
    sheet(QDate(2026, 3, 3), b);

    // The label what also decides the skip for root below. spoil runs on a freshly made target,
    // and notCopied holds the names in the order the message gives them.
    struct Case {
        const char* what;
        std::function<void()> spoil;
        QStringList notCopied;
    };
    // In the first and third case nothing can be written, so both names are told. In the second a
    // folder already stands where b should go, so a is copied and b alone is told.
    const std::vector<Case> cases{
        {"the month's folder cannot be made: a file has its name",
         [&] { QFile f(monthFolder(3)); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); }, {a, b}},
        {"one copy cannot replace a folder of its name", [&] { QDir().mkpath(QDir(monthFolder(3)).filePath(b)); }, {b}},
        {"the chosen folder is read-only",
         [&] { ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::ExeOwner)); }, {a, b}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Permission bits do not stop root, so the copies would succeed. The test goes by the
        // label, so rewording it would lose the skip.
        if (QString::fromLatin1(c.what).contains(QLatin1String("read-only")) && ::geteuid() == 0) continue;  // root writes anyway
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        messages.records.clear();
        c.spoil();
        exportMonth(QStringLiteral("Март"));
        // Write permission comes back before the checks, because a failed ASSERT leaves the test
        // and the folder must still be removable.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(window.Label5->text(), QStringLiteral("Експорта приключи с грешки!"));
        ASSERT_EQ(messages.records.size(), 1u);
        EXPECT_EQ(messages.records[0].text, QStringLiteral("Не бяха копирани файловете: ") + c.notCopied.join(QStringLiteral(", ")));
    }
}

TEST_F(StatusExportTab, NothingToCopyOrNoMonthLeavesNoFolder)
{
    reply(QStringLiteral("paid_02032026.xml"));
    sheet(QDate(2026, 3, 2), QStringLiteral("paid_02032026.xml"), 1);
    sheet(QDate(2026, 3, 3), QVariant());
    exportMonth(QStringLiteral("Март"));
    // The folder is made only once there is something to copy; a paid examination and one without
    // a reply give nothing, and that is no error.
    EXPECT_FALSE(QDir(monthFolder(3)).exists());
    EXPECT_TRUE(window.Label4->text().isEmpty());
    EXPECT_EQ(window.Label5->text(), QStringLiteral("Експорта приключи!"));
    EXPECT_TRUE(messages.records.empty());

    for (const QString& typed : {QString(), QStringLiteral("Мартт")}) {
        SCOPED_TRACE(typed.toStdString());
        messages.records.clear();
        exportMonth(typed);
        ASSERT_EQ(messages.records.size(), 1u);
        EXPECT_EQ(messages.records[0].caption, QStringLiteral("Внимание!"));
        EXPECT_EQ(messages.records[0].text, QStringLiteral("Не е избран месецът, за който ще се експортира осигурителният статус!"));
        // The message alone tells of the refusal; the label reads as it did after the March run
        // above.
        EXPECT_EQ(window.Label5->text(), QStringLiteral("Експорта приключи!"));
    }
    EXPECT_TRUE(QDir(target).isEmpty());
}

TEST_F(StatusExportTab, TheFolderListKeepsItsChoiceBetweenShows)
{
    ASSERT_GE(window.DriveComboBox1->count(), 2);
    EXPECT_EQ(window.DriveComboBox1->itemData(0).toString(), QStringLiteral("/"));
    EXPECT_EQ(window.chosenFolder(), QDir::cleanPath(target));
    // Showing the window again must not reset the folder to a default.
    window.hide();
    window.show();
    EXPECT_EQ(window.chosenFolder(), QDir::cleanPath(target));
    // Choosing a drive starts at its root.
    const int other = window.DriveComboBox1->currentIndex() == 0 ? 1 : 0;
    window.DriveComboBox1->setCurrentIndex(other);
    EXPECT_EQ(window.chosenFolder(), window.DriveComboBox1->itemData(other).toString());
}

// Makes a picture for a person to look at and checks nothing, so it is skipped unless a folder for
// it is given.
TEST_F(StatusExportTab, RenderedForALook)
{
    const QString out = qEnvironmentVariable("QUORVEL_RENDER_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "QUORVEL_RENDER_DIR not set";
    QDir().mkpath(target + QStringLiteral("/Отчети"));
    reply(QStringLiteral("8001011234_02032026.xml"));
    sheet(QDate(2026, 3, 2), QStringLiteral("8001011234_02032026.xml"));
    exportMonth(QStringLiteral("Март"));
    // Lets pending layout and painting finish before the picture is taken.
    QApplication::processEvents();
    window.grab().save(out + "/ElectrReport-status.png");
}

}  // namespace
}  // namespace quorvel::test
