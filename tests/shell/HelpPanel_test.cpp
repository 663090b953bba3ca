/*
 * Drives the help panel and its video window without playing any media. A fake player, handed out
 * by the provider that the fixture installs, notes each file it is asked to start, and a recording
 * sink collects the messages meant for the user. The tests click buttons, topics or handlers and
 * then compare the noted files, the visible windows and the messages. Help mode, the form
 * registry, CommonVar and the player provider are shared by the whole process, so they are put
 * back around each test.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>
#include <memory>
#include <set>

#include "fixtures/TestEnv.h"
#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/ContextHelp.h"
#include "shell/FormRegistry.h"
#include "shell/MovieForm.h"
#include "shell/Startup.h"
#include "shell/WizzForm.h"

using namespace quorvel;

namespace {

// Records what it was asked to play; never touches real media.
struct PlayLog {
    std::vector<QString> started;  // file base names, in order
    int stops = 0;
    std::set<QString> failing;     // base names whose start() fails
    class FakePlayer* last = nullptr;
};

// The log belongs to the fixture and is only referenced here, so what was played can still be read
// whatever happens to the player.
class FakePlayer : public VideoPlayer {
public:
    // The widget is owned by its Qt parent, so there is no delete here. The newest player enters
    // itself as last, which lets a test report a playback failure on it by hand.
    FakePlayer(QWidget* parent, PlayLog& log) : widget_(new QWidget(parent)), log_(log) { log_.last = this; }
    QWidget* videoWidget() override { return widget_; }
    bool start(const QUrl& file) override
    {
        // Only the last suffix is dropped, so 12.flv is noted as "12" and the tests can compare
        // topic names without folders.
        const QString name = QFileInfo(file.toLocalFile()).completeBaseName();
        // The attempt is noted before its outcome is decided, so a file that fails to start is in
        // the list as well.
        log_.started.push_back(name);
        return !log_.failing.count(name);
    }
    void stop() override { ++log_.stops; }

private:
    QWidget* widget_;
    PlayLog& log_;
};

class HelpPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FormRegistry::instance().reset();
        ResetCommonVar();
        VideoPlayerProvider p;
        // The flag is read when the provider is asked, not now, so a test can change it after
        // SetUp has run.
        p.available = [this] { return available; };
        p.create = [this](QWidget* parent) { return std::make_unique<FakePlayer>(parent, log); };
        setVideoPlayerProvider(p);
        videos = Folders::join(Folders::dataDir(), QStringLiteral("help"));
        QDir().mkpath(videos);
        // Tests rely on what is missing here as much as on what is present: there is no file for
        // topic 99 or for t18, so both must end at SorryA.
        for (const char* n : {"12", "SorryA", "1000", "1001", "t16", "84"}) addVideo(n);
    }
    void TearDown() override
    {
        // The help cursor is set on the whole application, so a test that stopped in help mode
        // would hand it on to the next one.
        setHelpMode(false);
        FormRegistry::instance().reset();
        // The installed functions capture this fixture. They are replaced before it is destroyed,
        // or a later call would reach a dead object.
        setVideoPlayerProvider({});
        ResetCommonVar();
    }
    void addVideo(const char* name)
    {
        // The content does not matter, since the fake player never opens the file; it only has to
        // exist under the right name.
        test::writeFile(QDir(videos).filePath(QString::fromLatin1(name) + ".flv"), "FLV");
    }
    // The video window and the panel as the start-up table makes them, under a plain main window.
    TWizzForm* makePanel()
    {
        auto& r = FormRegistry::instance();
        // The factories of the other two windows look up MainForm as their parent, so it is
        // registered along with them, and the rows before the panel's are created first.
        r.registerFactory("MainForm", [] { return new QWidget; });
        r.registerFactory("MovieForm", [] { return new TMovieForm(FormRegistry::instance().get<QWidget>("MainForm")); });
        r.registerFactory("WizzForm", [] { return new TWizzForm(FormRegistry::instance().get<QWidget>("MainForm")); });
        r.createRows(1, FormRegistry::kHelpPanelRow - 1);
        r.createRow(FormRegistry::kHelpPanelRow);
        return r.get<TWizzForm>("WizzForm");
    }
    // The window is looked up on each call, not remembered, because one test deletes it.
    TMovieForm* movie() { return FormRegistry::instance().get<TMovieForm>("MovieForm"); }

    test::TempHome home_;
    PlayLog log;
    bool available = true;
    QString videos;
    ui::RecordingSink sink;
};

}  // namespace

TEST_F(HelpPanelTest, InHelpModeAClickPlaysTheTopicAndNothingElse)
{
    TWizzForm* panel = makePanel();
    ASSERT_NE(panel, nullptr);
    int ran = 0;
    // This is the pattern of an ordinary button handler: ask helpClick() first and return if it
    // took the click. The counter ran shows how often the real action was reached.
    auto handler = [&] {
        if (helpClick(12)) return;
        ++ran;
    };

    handler();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(log.started.empty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    panel->findChild<QPushButton*>("BitBtn1")->click();  // the panel is disabled until log-in
    EXPECT_FALSE(helpMode());
    panel->setEnabled(true);
    // The same click that did nothing on the disabled panel now switches help mode on.
    panel->findChild<QPushButton*>("BitBtn1")->click();
    ASSERT_TRUE(helpMode());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WhatsThisCursor);
    handler();
    handler();  // playing does not leave help mode
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(log.started, (std::vector<QString>{"12", "12"}));
    EXPECT_TRUE(movie()->isVisible());
    EXPECT_TRUE(helpMode());

    // Qt keeps override cursors on a stack. If the second "on" pushed another one, the single
    // "off" below would leave a help cursor behind and the null check would fail.
    panel->findChild<QPushButton*>("BitBtn1")->click();  // a second "on" keeps one help cursor
    panel->findChild<QPushButton*>("BitBtn2")->click();
    EXPECT_FALSE(helpMode());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    handler();
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(log.started.size(), 2u);
    EXPECT_TRUE(sink.records.empty());
}

TEST_F(HelpPanelTest, TakeMeHelpFallsBackToTheSorryVideo)
{
    TWizzForm* panel = makePanel();
    struct Case {
        int n;
        std::set<QString> failing;
        std::vector<QString> played;
    } cases[] = {
        {12, {}, {"12"}},
        {0, {}, {"SorryA"}},
        {-5, {}, {"SorryA"}},
        {99, {}, {"SorryA"}},            // no file for the topic
        {12, {"12"}, {"12", "SorryA"}},  // the call itself fails
    };
    // The played list shows each attempt in order. Topic 12 with a failing start gives 12 and then
    // SorryA, while 0, -5 and 99 go straight to SorryA without an attempt of their own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        log.started.clear();
        log.failing = c.failing;
        panel->TakeMeHelp(c.n);
        EXPECT_EQ(log.started, c.played);
    }
    EXPECT_TRUE(sink.records.empty());

    // A topic that fails while playing gives way to the fallback once; a failing fallback does not loop.
    log.started.clear();
    log.failing.clear();
    panel->TakeMeHelp(12);
    // Here start() succeeded and the failure is reported later, during playback. The first report
    // moves on from 12 to SorryA; the second concerns SorryA itself and must start nothing more.
    log.last->onFailure();
    log.last->onFailure();
    EXPECT_EQ(log.started, (std::vector<QString>{"12", "SorryA"}));
}

TEST_F(HelpPanelTest, WithoutEvenTheFallbackVideoTheUserIsTold)
{
    TWizzForm* panel = makePanel();
    // Topic 0 has no video and 99 has no file, so both depend on the fallback. With that removed,
    // the user gets one message and the video window stays closed.
    QFile::remove(QDir(videos).filePath("SorryA.flv"));
    for (int n : {0, 99}) {
        SCOPED_TRACE(n);
        sink.records.clear();
        panel->TakeMeHelp(n);
        ASSERT_EQ(sink.records.size(), 1u);
        EXPECT_EQ(sink.records.front().text, QString::fromUtf8(kNoHelpVideoMessage));
        EXPECT_FALSE(movie()->isVisible());
    }
    // Without a video window at all.
    sink.records.clear();
    // The panel gives up the window before it is deleted. Topic 12 does have a file, so the
    // message that follows comes from the missing window alone.
    panel->setMovieWindow(nullptr);
    delete movie();
    EXPECT_NO_FATAL_FAILURE(panel->TakeMeHelp(12));
    EXPECT_EQ(sink.records.size(), 1u);
}

TEST_F(HelpPanelTest, VideoFolderSettingAndUnsafeNames)
{
    const QString other = home_.file("elsewhere");
    QDir().mkpath(other);
    // 7 exists only in the other folder and 12 only in the default one. The checks below thus show
    // that the setting replaces the default folder and does not add to it, and that .mp4 is found
    // as well as .flv.
    QFile f(QDir(other).filePath("7.mp4"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(helpVideoFile("12"), QDir(videos).filePath("12.flv"));
    EXPECT_EQ(helpVideoFile("7"), QString());
    Settings::setValue(TWizzForm::VideoFolderKey, other);
    EXPECT_EQ(helpVideoFile("7"), QDir(other).filePath("7.mp4"));
    EXPECT_EQ(helpVideoFile("12"), QString());
    // The argument is a bare topic name. An empty one, or one with a slash or a dot as in these
    // samples, gives an empty path.
    for (const char* bad : {"../12", "", "a/b", "12.flv"}) EXPECT_EQ(helpVideoFile(bad), QString()) << bad;
}

TEST_F(HelpPanelTest, TopicTreeNamesAndTheirVideos)
{
    TWizzForm* panel = makePanel();
    auto* tree = panel->findChild<QTreeWidget*>("TreeView1");
    ASSERT_NE(tree, nullptr);
    // The order counts, not just the captions: the clicks further down pick their topics by
    // position.
    const std::vector<std::pair<QString, QStringList>> expected = {
        {"Как да работим с програмата", {}},
        {"Как да попълваме медицински документи",
         {"Амбулаторен лист", "Направление към СИМП", "Направление за ВСД", "Направление за МДД",
          "Направление за медицинска експертиза", "Рецепта", "Лекарствен протокол"}},
        {"Настройване номерата на документите", {}},
        {"Медицински отчети",
         {"Електронен отчет", "Спецификация", "Отчет Анкетни карти", "Отчет Новозаписани пациенти",
          "Диспансерен регистър", "Регистър Майчино здравеопазване", "Регистър Детско здравеопазване",
          "Регистър Рискови групи", "Регистър Профилактични прегледи на лица над 18 г.", "Отчет РЦЗ"}},
        {"Настройване на принтерите", {}},
        {"Обновяване на програмата", {}},
        {"Как да преинсталираме програмата", {}},
        {"Свързване с екипа за подръжка", {}},
    };
    // This has to stop the test on a mismatch, because the loop uses the same index for the
    // expected list.
    ASSERT_EQ(tree->topLevelItemCount(), int(expected.size()));
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        EXPECT_EQ(top->text(0), expected[i].first);
        QStringList children;
        for (int c = 0; c < top->childCount(); ++c) children << top->child(c)->text(0);
        EXPECT_EQ(children, expected[i].second) << top->text(0).toStdString();
    }

    // The log is emptied first, so the result holds only what this one click started. The handler
    // is called directly once the item is current.
    auto click = [&](QTreeWidgetItem* item) {
        log.started.clear();
        tree->setCurrentItem(item);
        panel->TreeView1Click();
        return log.started;
    };
    QTreeWidgetItem* documents = tree->topLevelItem(1);
    QTreeWidgetItem* reports = tree->topLevelItem(3);
    // Group headings play nothing, and neither does the first entry, although it has no children.
    for (QTreeWidgetItem* group : {tree->topLevelItem(0), documents, reports})
        EXPECT_TRUE(click(group).empty()) << group->text(0).toStdString();
    EXPECT_FALSE(movie()->isVisible());

    // The same topic plays 1000 or 1001 depending on the flag. The tree is not rebuilt in between,
    // so the flag must be read at the click.
    CommonVar.IsSpecialist = true;
    EXPECT_EQ(click(documents->child(0)), (std::vector<QString>{"1000"}));
    CommonVar.IsSpecialist = false;
    EXPECT_EQ(click(documents->child(0)), (std::vector<QString>{"1001"}));
    EXPECT_EQ(click(documents->child(1)), (std::vector<QString>{"84"}));
    EXPECT_EQ(click(reports->child(7)), (std::vector<QString>{"t16"}));
    EXPECT_EQ(click(reports->child(9)), (std::vector<QString>{"SorryA"}));  // t18 is not installed
    EXPECT_TRUE(sink.records.empty());
}

TEST_F(HelpPanelTest, HelpButtonOpensAndClosesThePanelBesideTheMainWindow)
{
    TWizzForm* panel = makePanel();
    auto* main = FormRegistry::instance().get<QWidget>("MainForm");
    main->setGeometry(100, 50, 1000, 700);
    main->show();
    CommonVar.IntroHelpPending = true;
    EXPECT_FALSE(panel->isEnabled());
    EXPECT_FALSE(movie()->isEnabled());
    EXPECT_EQ(panel->size(), QSize(25, 400));
    panel->setEnabled(true);
    panel->show();
    // The expected positions are measured from here: the panel's own width plus 18 to the left.
    // Open that is 600 + 18 = 618, closed 25 + 18 = 43; with a right edge of 1100 the panel stands
    // at 482 or 1057.
    const int right = main->frameGeometry().left() + main->width();

    // The same command opens the closed panel and closes the open one. This first opening also
    // enables the video window, plays the introduction and clears the pending flag.
    panel->ShockwaveFlash1FSCommand("HelpBtn");
    EXPECT_TRUE(panel->expanded());
    EXPECT_EQ(panel->size(), QSize(600, 400));
    EXPECT_EQ(panel->findChild<QWidget*>("ShockwaveFlash1")->width(), 600);
    EXPECT_EQ(panel->x(), right - 618);
    EXPECT_TRUE(movie()->isEnabled());
    EXPECT_EQ(panel->introPlayCount(), 1);
    EXPECT_FALSE(CommonVar.IntroHelpPending);

    // Every topic of the open panel's list is shown whole: a caption that is too long for its row wraps in it.
    QCoreApplication::processEvents();
    QTreeWidget* topics = panel->TreeView1;
    ASSERT_TRUE(topics->isVisible());
    // The text has less room than the row, by the style's focus margin plus one pixel on each
    // side. Leaving this out would let a caption pass that is in fact cut off.
    const int margins = 2 * (topics->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, topics) + 1);
    for (QTreeWidgetItemIterator it(topics); *it; ++it) {
        const QRect row = topics->visualItemRect(*it);
        const QString caption = (*it)->text(0);
        // The rectangle is 10000 high so that only the width limits the text; the height that
        // comes back is what the wrapped caption really needs.
        const QRect needed = topics->fontMetrics().boundingRect(QRect(0, 0, row.width() - margins, 10000),
                                                                Qt::TextWordWrap, caption);
        EXPECT_LE(needed.width(), row.width() - margins) << caption.toStdString();
        EXPECT_LE(needed.height(), row.height()) << caption.toStdString();
        EXPECT_LE(row.right(), topics->viewport()->width()) << caption.toStdString();
    }
    if (qEnvironmentVariableIsSet("QUORVEL_SHOT_DIR"))
        panel->grab().save(qEnvironmentVariable("QUORVEL_SHOT_DIR") + QStringLiteral("/HelpPanel.png"));

    // Help mode is switched on first, so that the check after closing shows it being ended by the
    // panel.
    panel->BitBtn1Click();
    panel->ShockwaveFlash1FSCommand("HelpBtn");  // closing leaves help mode
    EXPECT_FALSE(panel->expanded());
    EXPECT_EQ(panel->width(), 25);
    EXPECT_EQ(panel->x(), right - 25 - 18);
    EXPECT_FALSE(helpMode());

    panel->ShockwaveFlash1FSCommand("HelpBtn");
    // A command the panel does not know must change nothing, so it stays open after the reopening
    // above.
    panel->ShockwaveFlash1FSCommand("Unknown");
    EXPECT_TRUE(panel->expanded());
    EXPECT_EQ(panel->introPlayCount(), 1);  // the introduction plays once a run
}

TEST_F(HelpPanelTest, VideoWindowShapeAndClosing)
{
    makePanel();
    TMovieForm* m = movie();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->windowTitle(), QString::fromUtf8("Видео запис"));
    EXPECT_EQ(m->size(), QSize(809, 636));
    EXPECT_TRUE(m->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_NE(m->findChild<QWidget*>("MovieShockwaveFlash"), nullptr);
    auto* panel = FormRegistry::instance().get<TWizzForm>("WizzForm");
    // The opacity is about 0.47; the tolerance allows for rounding on the way to the window system
    // and back.
    EXPECT_NEAR(panel->windowOpacity(), 120 / 255.0, 0.01);

    panel->TakeMeHelp(12);
    ASSERT_TRUE(m->isVisible());
    // Closing must stop playback exactly once and keep the window, so the registry still returns
    // the same pointer and the next topic can use it.
    m->close();
    EXPECT_FALSE(m->isVisible());
    EXPECT_EQ(log.stops, 1);
    EXPECT_EQ(FormRegistry::instance().get<TMovieForm>("MovieForm"), m);  // it only hides
}

TEST_F(HelpPanelTest, FlashAvailableFollowsThePlayer)
{
    for (bool playerPresent : {true, false}) {
        SCOPED_TRACE(playerPresent);
        // SetUp runs once for the whole test, while each pass here starts the desk anew. The
        // registry, CommonVar and the messages of the first pass are therefore cleared by hand.
        FormRegistry::instance().reset();
        ResetCommonVar();
        sink.records.clear();
        // The flag must be set before startDesk(), whose result for FlashAvailable is checked
        // against it.
        available = playerPresent;
        registerShellObjects();
        startDesk(*static_cast<QApplication*>(QCoreApplication::instance()));
        releaseSingleInstance();
        EXPECT_EQ(CommonVar.FlashAvailable, playerPresent);
        // The video window is created in both cases; without a player the difference is the flag
        // and exactly one message.
        EXPECT_NE(FormRegistry::instance().find("MovieForm"), nullptr);
        if (playerPresent) {
            EXPECT_TRUE(sink.records.empty());
        } else {
            ASSERT_EQ(sink.records.size(), 1u);
            EXPECT_EQ(sink.records.front().text, noPlayerMessage());
        }
    }
}

TEST_F(HelpPanelTest, ControlsByNameAndPicture)
{
    TWizzForm* panel = makePanel();
    for (const char* name : {"ShockwaveFlash1", "TreeView1", "BitBtn1", "BitBtn2", "HelpBtn", "PredhBtn", "NewBtn"})
        EXPECT_NE(panel->findChild<QWidget*>(name), nullptr) << name;
    panel->setEnabled(true);
    panel->show();
    CommonVar.IntroHelpPending = true;
    panel->ShockwaveFlash1FSCommand("HelpBtn");
    QApplication::processEvents();
    const QImage open = panel->grab().toImage();
    // The picture is measured in device pixels, so on a screen with a ratio of 2 the 600 by 400
    // panel gives 1200 by 800.
    EXPECT_EQ(open.size(), QSize(600, 400) * panel->devicePixelRatioF());
    if (const QByteArray out = qgetenv("QUORVEL_SHOT_DIR"); !out.isEmpty()) {
        open.save(QString::fromLocal8Bit(out) + "/help-panel.png");
        // The left 25 pixels are saved separately; that is the width of the panel when it is
        // closed.
        panel->grab(QRect(0, 0, 25, 400)).save(QString::fromLocal8Bit(out) + "/help-strip.png");
    }
}
