// Several doctors' monthly reports joined into the one file the fund expects: the join byte for byte, the files
// it refuses, and the window "Обединявани файлове" as the two menus open it.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QXmlStreamReader>
#include <optional>

#include "fundreports/ConcatXml.h"
#include "fundreports/ReportFixture.h"
#include "fundreports/ReportJoin.h"
#include "fundreports/ReportsMainWindow.h"
#include "platform/text/Cp1251.h"
#include "shell/MainMenu.h"

namespace quorvel::test {
namespace {

using fundreports::JoinOutcome;
using fundreports::ReportJoin;
using fundreports::TConcatXML;
using S = JoinOutcome::Status;

// The join as described for the practice's own developer: every byte read is shifted through windows of 7 and 8
// characters started as blanks. Kept apart from the block reading of the program to check it.
QByteArray joinByWindows(const QList<QByteArray>& files)
{
    QByteArray out;
    const QByteArray& first = files.at(0);
    // Eight blanks match no marker, so the loop can stop only on bytes that were really read.
    QByteArray end(8, ' ');
    qsizetype i = 0;
    while (end != "/Doctor>" && i < first.size()) {
        out += first[i];
        // The window drops its oldest byte and takes the new one. When it reads "/Doctor>", the
        // marker is already in out and i is one past it, where the rest of the first file begins.
        end = end.mid(1) + first[i++];
    }
    // Later files give only their Doctor element; their prologue and closing tags are left behind.
    for (qsizetype f = 1; f < files.size(); ++f) {
        const QByteArray& b = files.at(f);
        QByteArray start(7, ' ');
        qsizetype j = 0;
        while (start != "<Doctor" && j < b.size()) start = start.mid(1) + b[j++];
        // Such a file adds nothing here, whereas ReportJoin refuses the whole join, so the two are
        // compared only on files that hold both markers.
        if (start != "<Doctor") continue;
        // The seven bytes of "<Doctor" were consumed by the search without being copied, so they
        // are written from the window.
        out += start;
        // A fresh window for the end marker, filled only from bytes after the start marker.
        QByteArray e(8, ' ');
        while (e != "/Doctor>" && j < b.size()) {
            out += b[j];
            e = e.mid(1) + b[j++];
        }
    }
    // The tail of the first file closes the document. If its end marker was never found, i equals
    // the size and nothing is added.
    return out + first.mid(i);
}

// Makes its input with the real monthly report run, one doctor per file, and joins the files into
// joined. The helpers write broken files by hand and read the UIN elements back out of a result.
class ReportJoinTest : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        joined = home.file(QStringLiteral("joined.xml"));
    }

    // The month of one doctor as the report run writes it, kept under name.
    QString doctorsMonth(const QString& name, const QString& uin, const QString& egn, int sheets)
    {
        // The previous doctor and his sheets are removed first, so that each file holds the month
        // of one doctor only.
        execute("DELETE FROM AMBULATLIST");
        execute("DELETE FROM DOCTORS");
        // This value comes out as the UIN element of the file, by which the tests tell the doctors
        // apart.
        seedDoctor({{"UNIC_DOC_ID", uin}});
        const int p = addCleanPatient(egn);
        // Sheet i is dated i March 2026, so sheets may be 31 at most.
        for (int i = 1; i <= sheets; ++i) addCleanSheet(p, i, QDate(2026, 3, i), {{"LEAD_MKB", kCleanDiagnosis}});
        EXPECT_EQ(runReport(3), fundreports::MonthReportWriter::Outcome::Written);
        const QString path = home.file(name);
        // Moved away from the writer's own path, so the next run cannot write over it.
        // QFile::rename does not replace an existing file, so name must be new within a test.
        EXPECT_TRUE(QFile::rename(writer->writtenPath(), path));
        return path;
    }
    // Returns void because ASSERT_TRUE needs it; a failure ends this helper but not the test that
    // called it. The file is closed when f goes out of scope.
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Returns the UINs in document order. It reads to the end of the document, so the error check
    // after the loop also shows that the joined file is well formed.
    static QStringList uins(const QByteArray& file)
    {
        QXmlStreamReader xml(text::fromCp1251(file));
        QStringList out;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("UIN")) out << xml.readElementText();
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        return out;
    }

    QString joined;
};

// Checks the join in two ways: against the three pieces cut out with indexOf, and against
// joinByWindows. The result must also pass the schema.
TEST_F(ReportJoinTest, TwoDoctorsMonthsJoinByteForByteIntoOneValidReport)
{
    const QString a = doctorsMonth(QStringLiteral("a.xml"), QStringLiteral("0123456789"), QStringLiteral("8001011234"), 2);
    const QString b = doctorsMonth(QStringLiteral("b.xml"), QStringLiteral("9876543210"), QStringLiteral("8502021234"), 3);
    const QByteArray A = readFile(a), B = readFile(b);

    const JoinOutcome ok = ReportJoin::join({a, b}, joined);
    EXPECT_EQ(ok.status, S::Joined) << ok.text().toStdString();
    const QByteArray out = readFile(joined);
    // The marker "/Doctor>" is 8 bytes long, so endA is the position just after it.
    const qsizetype endA = A.indexOf("/Doctor>") + 8;
    // The length is the end of the closing marker less the start of the opening one. In
    // "<P><Doctor>1</Doctor></P>" the markers are at 3 and 13, so 13 + 8 - 3 = 18 bytes are taken,
    // the whole element.
    const QByteArray elementB = B.mid(B.indexOf("<Doctor"), B.indexOf("/Doctor>") + 8 - B.indexOf("<Doctor"));
    EXPECT_EQ(out, A.left(endA) + elementB + A.mid(endA));
    EXPECT_EQ(out, joinByWindows({A, B}));
    EXPECT_EQ(schemaErrors(out), QString());
    // The doctors stand in the order in which the files were given.
    EXPECT_EQ(uins(out), (QStringList{QStringLiteral("0123456789"), QStringLiteral("9876543210")}));

    // One file is copied unchanged; the same file twice gives its Doctor element twice.
    struct Case {
        QStringList inputs;
        QByteArray expected;
        QStringList uins;
    };
    const std::vector<Case> cases{
        {{a}, A, {QStringLiteral("0123456789")}},
        {{b, b}, joinByWindows({B, B}), {QStringLiteral("9876543210"), QStringLiteral("9876543210")}},
        {{b, a, b}, joinByWindows({B, A, B}), {QStringLiteral("9876543210"), QStringLiteral("0123456789"), QStringLiteral("9876543210")}},
    };
    // Each case writes to the same output, so these joins also show that an existing joined file
    // is replaced.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inputs.join(QLatin1Char(' ')).toStdString());
        ASSERT_EQ(ReportJoin::join(c.inputs, joined).status, S::Joined);
        EXPECT_EQ(readFile(joined), c.expected);
        EXPECT_EQ(schemaErrors(readFile(joined)), QString());
        EXPECT_EQ(uins(readFile(joined)), c.uins);
    }
    // The inputs are only read: both hold the same bytes after all the joins.
    EXPECT_EQ(readFile(a), A);
    EXPECT_EQ(readFile(b), B);
}

// Each case gives the expected status and the path the outcome must name: the file at fault for a
// bad input, the output as it was spelt for the rest.
TEST_F(ReportJoinTest, RefusedJoinsLeaveNoOutputAndTheInputsAsTheyWere)
{
    const QString a = doctorsMonth(QStringLiteral("a.xml"), QStringLiteral("0123456789"), QStringLiteral("8001011234"), 1);
    const QString b = doctorsMonth(QStringLiteral("b.xml"), QStringLiteral("9876543210"), QStringLiteral("8502021234"), 1);
    const QByteArray A = readFile(a), B = readFile(b);
    const QString lower = home.file(QStringLiteral("lower.xml")), plain = home.file(QStringLiteral("plain.xml")),
                  open = home.file(QStringLiteral("open.xml")), missing = home.file(QStringLiteral("missing.xml"));
    // Works on a copy of B, since replace() changes the array it is called on and B is compared
    // with its file later.
    write(lower, QByteArray(B).replace("<Doctor>", "<doctor>").replace("</Doctor>", "</doctor>"));
    write(plain, "<?xml version=\"1.0\"?>\r\n<Practice></Practice>\r\n");
    // Cut just before "/Doctor>", so the opening marker is found and the closing one is not.
    write(open, B.left(B.indexOf("/Doctor>")));
    // The same file as a, but a different string, so comparing the paths as text would not notice
    // that the output is an input.
    const QString aAgain = home.path() + QStringLiteral("/./a.xml");

    struct Case {
        const char* what;
        QStringList inputs;
        QString output;
        S status;
        QString path;
    };
    const std::vector<Case> cases{
        {"a lower-case tag is not found", {a, lower}, joined, S::NotAReport, lower},
        {"a file without <Doctor", {a, plain}, joined, S::NotAReport, plain},
        {"a first file without <Doctor", {plain, a}, joined, S::NotAReport, plain},
        {"<Doctor without /Doctor> after it", {a, open}, joined, S::NotAReport, open},
        {"a first file that ends in its Doctor element", {open, a}, joined, S::NotAReport, open},
        {"the missing second of three", {a, missing, b}, joined, S::MissingFile, missing},
        {"a missing first file", {missing, a}, joined, S::MissingFile, missing},
        {"the output is the first input", {a, b}, a, S::SameAsInput, a},
        {"the output is a later input, spelt otherwise", {b, a}, aAgain, S::SameAsInput, aAgain},
        {"the output's folder does not exist", {a, b}, home.file(QStringLiteral("none/joined.xml")), S::OutputFailed,
         home.file(QStringLiteral("none/joined.xml"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const JoinOutcome r = ReportJoin::join(c.inputs, c.output);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.path, c.path);
        // No case in the table may create this file, so a join that fails on its second or third
        // input must not leave what it had taken from the first.
        EXPECT_FALSE(QFile::exists(joined));
        EXPECT_EQ(readFile(a), A);
        EXPECT_EQ(readFile(b), B);
        // Nothing half-written is left beside the output either.
        EXPECT_EQ(QDir(home.path()).entryList({QStringLiteral("joined*")}, QDir::Files | QDir::Hidden), QStringList());
    }

    // A join that fails keeps an earlier joined file as it was.
    ASSERT_EQ(ReportJoin::join({a, b}, joined).status, S::Joined);
    // Kept to show that a failing join does not empty or remove an output that was already there.
    const QByteArray earlier = readFile(joined);
    EXPECT_EQ(ReportJoin::join({a, missing, b}, joined).status, S::MissingFile);
    EXPECT_EQ(readFile(joined), earlier);

    // The messages the window shows.
    EXPECT_EQ((JoinOutcome{S::MissingFile, missing}).text(), QStringLiteral("Липсващ файл: ") + missing);
    EXPECT_EQ((JoinOutcome{S::NotAReport, plain}).text(), QStringLiteral("Файлът не е електронен отчет: ") + plain);
    EXPECT_EQ((JoinOutcome{S::OutputFailed, joined}).text(), QStringLiteral("Не може да бъде отворен файл: файл: ") + joined);
    // This text is about the choice of the output and names no path, unlike the three above.
    EXPECT_EQ((JoinOutcome{S::SameAsInput, a}).text(), QStringLiteral("Изходният файл не може да бъде един от обединяваните файлове!"));
    EXPECT_EQ((JoinOutcome{S::SameAsInput, a}).caption(), QStringLiteral("Внимание"));
}

// The files are read in blocks: markers that straddle a block's end are found all the same.
TEST_F(ReportJoinTest, MarkersAcrossBlockEndsAreFound)
{
    constexpr qsizetype kBlock = 256 * 1024;
    for (const qsizetype pad : {kBlock - 20, kBlock - 3, kBlock - 7, kBlock - 8, kBlock - 1, kBlock, 3 * kBlock + 5}) {
        SCOPED_TRACE(pad);
        // The filler in X comes before the Doctor element, so the opening marker moves along with
        // pad.
        const QByteArray head = "<?xml version=\"1.0\"?>\r\n<Practice><X>" + QByteArray(pad, 'x') + "</X>";
        const QByteArray A = head + "<Doctor><UIN>1</UIN>" + QByteArray(pad, 'a') + "</Doctor>\r\n</Practice>\r\n";
        // Half the filler in the second file puts its closing marker at another offset than in the
        // first.
        const QByteArray B = head + "<Doctor><UIN>2</UIN>" + QByteArray(pad / 2, 'b') + "</Doctor>\r\n</Practice>\r\n";
        write(home.file(QStringLiteral("a.xml")), A);
        write(home.file(QStringLiteral("b.xml")), B);
        ASSERT_EQ(ReportJoin::join({home.file(QStringLiteral("a.xml")), home.file(QStringLiteral("b.xml"))}, joined).status, S::Joined);
        // The expected bytes come from joinByWindows, which goes byte by byte and so does not
        // depend on any block size.
        EXPECT_EQ(readFile(joined), joinByWindows({A, B}));
    }
}

// Opens the join window through the menu commands, as a user does, and looks it up again through
// the menu. Messages go to sink instead of the screen.
class ConcatWindow : public ::testing::Test {
protected:
    void SetUp() override { menu.emplace(); }
    void TearDown() override { menu.reset(); }
    QList<TConcatXML*> windows() const { return menu->windows<TConcatXML>(QStringLiteral("ConcatXML")); }
    // A window freed with deleteLater() goes only when its deferred delete event is delivered. No
    // event loop runs in the test, so the events are sent here, and windows() is counted after
    // that.
    void settle() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    TempHome home;
    ui::RecordingSink sink;
    std::optional<ReportsMainWindow> menu;
};

// N35 keeps an open window with its contents, while N53 puts a new, empty one in its place.
TEST_F(ConcatWindow, TheSpecialistsCommandReplacesAndTheGPsKeeps)
{
    ASSERT_TRUE(mainmenu::run(QStringLiteral("N35")));
    settle();
    ASSERT_EQ(windows().size(), 1);
    TConcatXML* w = windows().constFirst();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Обединявани файлове"));
    EXPECT_EQ(w->Memo1->toPlainText().split(QLatin1Char('\n')).size(), 4);
    EXPECT_EQ(w->Label3->text(), QStringLiteral("    "));
    // The list and the output name are filled in so that a kept window can be told from a new one.
    w->ListBox1->addItem(QStringLiteral("/reports/a.xml"));
    w->Edit1->setText(QStringLiteral("/reports/all.xml"));

    ASSERT_TRUE(mainmenu::run(QStringLiteral("N35")));
    settle();
    ASSERT_EQ(windows().size(), 1);
    // The same object as before, so the second N35 only brought back the open window.
    EXPECT_EQ(windows().constFirst(), w);
    EXPECT_EQ(w->files(), QStringList{QStringLiteral("/reports/a.xml")});
    EXPECT_EQ(w->Edit1->text(), QStringLiteral("/reports/all.xml"));

    ASSERT_TRUE(mainmenu::run(QStringLiteral("N53")));
    settle();
    // Still one window: the old one has been freed, and w must not be used from here on.
    ASSERT_EQ(windows().size(), 1);
    TConcatXML* fresh = windows().constFirst();
    // The contents are compared and not the pointers, because a new window may be allocated at the
    // address of the freed one.
    EXPECT_TRUE(fresh->files().isEmpty());
    EXPECT_TRUE(fresh->Edit1->text().isEmpty());

    // "Изход" frees the window: the next opening starts empty.
    fresh->BitBtn2->click();
    settle();
    EXPECT_TRUE(windows().isEmpty());
}

TEST_F(ConcatWindow, ChoiceAddAndJoinAnswerThroughTheDialog)
{
    ASSERT_TRUE(mainmenu::run(QStringLiteral("N53")));
    TConcatXML* w = windows().constFirst();
    QStringList presets;
    QString answer;
    // Captures by reference, so setting answer before a click decides what the dialog returns for
    // that click.
    w->chooseFile = [&](const QString& preset) {
        presets << preset;
        return answer;
    };
    // "Избор" with an empty list asks nothing.
    w->BitBtn4->click();
    EXPECT_TRUE(presets.isEmpty());

    const QString a = home.file(QStringLiteral("a.xml")), b = home.file(QStringLiteral("b.xml"));
    const QByteArray A = "<Practice>\r\n<Doctor><UIN>1</UIN></Doctor>\r\n</Practice>\r\n";
    const QByteArray B = "<Practice>\r\n<Doctor><UIN>2</UIN></Doctor>\r\n</Practice>\r\n";
    for (const auto& [path, bytes] : {std::pair{a, A}, std::pair{b, B}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The null path at the end is the cancelled dialog.
    for (const QString& path : {a, b, QString()}) {
        answer = path;
        w->BitBtn1->click();  // a cancelled dialog adds nothing
    }
    EXPECT_EQ(w->files(), (QStringList{a, b}));
    // The dialog for adding is opened three times, each time with no name proposed.
    EXPECT_EQ(presets, (QStringList{QString(), QString(), QString()}));

    // "Избор" presets the first file's name: taken as it is, it is refused.
    presets.clear();
    answer = a;
    w->BitBtn4->click();
    // Only the file name is proposed, without its folder.
    EXPECT_EQ(presets, QStringList{QStringLiteral("a.xml")});
    EXPECT_EQ(w->Edit1->text(), a);
    w->BitBtn3->click();
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(sink.records[0].caption, QStringLiteral("Внимание"));
    EXPECT_EQ(sink.records[0].text, QStringLiteral("Изходният файл не може да бъде един от обединяваните файлове!"));
    // The refusal comes before anything is written, so the input that was chosen as output is
    // still whole.
    EXPECT_EQ(readFile(a), A);

    answer = home.file(QStringLiteral("all.xml"));
    w->BitBtn4->click();
    w->BitBtn3->click();
    // The count is still the one refusal: a successful join shows no message.
    EXPECT_EQ(sink.records.size(), 1u);
    // Both elements stand side by side, and the line end after them comes from the first file; the
    // one after the second file's element is not copied.
    EXPECT_EQ(readFile(answer), "<Practice>\r\n<Doctor><UIN>1</UIN></Doctor><Doctor><UIN>2</UIN></Doctor>\r\n</Practice>\r\n");
    // One blank after a join, where a newly opened window has four.
    EXPECT_EQ(w->Label3->text(), QStringLiteral(" "));

    // "Изчистване" empties the list; "Обедини" then does nothing.
    w->BitBtn5->click();
    EXPECT_TRUE(w->files().isEmpty());
    // Removed first, so that a file found afterwards could only come from the click that follows.
    QFile::remove(answer);
    w->BitBtn3->click();
    EXPECT_FALSE(QFile::exists(answer));
    EXPECT_EQ(sink.records.size(), 1u);
}

// Saves a picture of the window for a person to look at. It checks no appearance and is skipped
// unless the variable names a folder.
TEST_F(ConcatWindow, RenderedForALook)
{
    const QString out = qEnvironmentVariable("QUORVEL_RENDER_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "QUORVEL_RENDER_DIR not set";
    ASSERT_TRUE(mainmenu::run(QStringLiteral("N53")));
    TConcatXML* w = windows().constFirst();
    // The files need not exist, as the list shows only their names and nothing is joined here.
    w->ListBox1->addItems({QStringLiteral("/media/usb/AL_2300000001_0123456789_00_202603.xml"),
                           QStringLiteral("/media/usb/AL_2300000001_9876543210_00_202603.xml")});
    w->Edit1->setText(QStringLiteral("/media/usb/AL_2300000001_202603.xml"));
    w->grab().save(out + "/ConcatXML.png");
}

}  // namespace
}  // namespace quorvel::test
