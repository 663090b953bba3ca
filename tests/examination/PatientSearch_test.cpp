// The deferred patient search: which patients a typed start of a personal number or a name finds, when the
// examination window asks (six digits and a pause, a name and a pause), that a newer key makes an older search
// come too late, and what a click on an offered patient does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QPointer>
#include <QTableView>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include "examination/ExamFixture.h"
#include "examination/ExamWindow.h"
#include "examination/PatientSearch.h"
#include "fixtures/RecordReads.h"
#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"
#include "platform/db/ClosingThreads.h"
#include "shell/FormRegistry.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

class PatientSearchTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        const struct {
            const char* egn;
            const char* name;
            const char* second;
            const char* family;
        } patients[] = {
            {"8512151234", "ИВАН", "ПЕТРОВ", "ИВАНОВ"},
            {"8512157777", "ИВАНКА", nullptr, "ДИМОВА"},
            {"8512169999", "МАРИЯ", "ИВАНОВА", "ПЕТРОВА"},
            {"9001011111", "ПЕТЪР", "ИВАНОВ", "ИВАНОВ"},
            {"9001022222", "ИВ%Н", nullptr, "ЗНАК"},
        };
        for (const auto& p : patients)
            execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME) VALUES (0, ?, ?, ?, ?)",
                    {QString::fromUtf8(p.egn), QString::fromUtf8(p.name),
                     p.second ? QVariant(QString::fromUtf8(p.second)) : QVariant(), QString::fromUtf8(p.family)});
    }
    static QStringList egns(const std::vector<PatientSearchRow>& rows)
    {
        QStringList out;
        for (const auto& r : rows) out << r.egn;
        out.sort();
        return out;
    }
    static QStringList gridColumn(QTableView* grid, int column)
    {
        QStringList out;
        for (int r = 0; r < grid->model()->rowCount(); ++r) out << grid->model()->index(r, column).data().toString();
        out.sort();
        return out;
    }
    static int gridRows(QTableView* grid) { return grid->model()->rowCount(); }
    // One Backspace, pressed and released.
    static void backspace(QWidget* w)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }
    // A window on the screen whose pause before a search is short.
    TMDIChild* shownWindow()
    {
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        w->resize(1060, 800);
        w->show();
        w->InsertDelayTimer->setInterval(10);
        return w;
    }
    // The attachments to the practice's database other than the one asking.
    int otherAttachments()
    {
        return execute("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                       "AND MON$SYSTEM_FLAG = 0")
            .toInt();
    }
    // Waits, handling events, until the condition holds.
    static bool waitFor(const std::function<bool()>& condition) { return test::waitUntil(condition); }
};

TEST_F(PatientSearchTest, TheColumnOfTheKindBeginsWithTheTypedText)
{
    struct Case {
        int kind;
        const char* typed;
        QStringList found;
    } cases[] = {
        {PatientSearch::ByEgn, "851215", {"8512151234", "8512157777"}},
        {PatientSearch::ByEgn, "8512", {"8512151234", "8512157777", "8512169999"}},
        {PatientSearch::ByEgn, "1234", {}},
        {PatientSearch::ByName, "иван", {"8512151234", "8512157777"}},  // upper-cased, Cyrillic too
        {PatientSearch::ByName, "ИВАНК", {"8512157777"}},
        {PatientSearch::BySecondName, "иванов", {"8512169999", "9001011111"}},
        {PatientSearch::ByFamilyName, "Петров", {"8512169999"}},
        {PatientSearch::ByName, "ив%", {"9001022222"}},  // what is typed is text, not a pattern
        {PatientSearch::ByName, "_ВАН", {}},
        {PatientSearch::ByName, "", {}},  // an empty box offers nobody, not everybody
        {7, "ИВАН", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(egns(PatientSearch::run(dm.SanvoroDB, c.kind, QString::fromUtf8(c.typed))), c.found)
            << c.kind << " " << c.typed;
}

// Names as older programs and the fund's lists stored them: in small letters, with a Latin letter that looks like a
// Cyrillic one, with blanks around; found however the doctor types the name, along the searched names' index.
TEST_F(PatientSearchTest, ANameIsFoundWhateverItsCaseBlanksOrLookAlikeLettersAreStored)
{
    const struct {
        const char* egn;
        const char* name;
    } stored[] = {{"7001010001", "Иванка"}, {"7001010002", "ИBAНКА"}, {"7001010003", " ИВАНКА"}, {"7001010004", "Иван  Асен "}};
    for (const auto& p : stored)
        execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME) VALUES (0, ?, ?)",
                {QString::fromUtf8(p.egn), QString::fromUtf8(p.name)});
    const QStringList all = {"7001010001", "7001010002", "7001010003", "7001010004", "8512151234", "8512157777"};
    struct Case {
        const char* typed;
        QStringList found;
    } cases[] = {
        {"иван", all},
        {"ИВАНК", {"7001010001", "7001010002", "7001010003", "8512157777"}},
        {"  Ива", all},            // blanks before what is typed count for nothing
        {"иbaн", all},             // nor Latin look-alikes in it
        {"иван асен", {"7001010004"}},
        {"иван   асен  ", {"7001010004"}},
        {"   ", {}},               // blanks alone are no name
    };
    for (const Case& c : cases)
        EXPECT_EQ(egns(PatientSearch::run(dm.SanvoroDB, PatientSearch::ByName, QString::fromUtf8(c.typed))), c.found)
            << c.typed;

    // The offer shows the names as they are stored, read along the index of the searched names.
    const test::TableReads before = test::tableReads(dm.SanvoroDB, "PATIENT");
    const std::vector<PatientSearchRow> rows = PatientSearch::run(dm.SanvoroDB, PatientSearch::ByName, "иванк");
    EXPECT_EQ((test::tableReads(dm.SanvoroDB, "PATIENT") - before).sequential, 0);
    QStringList names;
    for (const PatientSearchRow& r : rows) names << r.name;
    names.sort();
    EXPECT_EQ(names, (QStringList{"ИBAНКА", "ИВАНКА", "ИВАНКА", "Иванка"}));
}

// Every Latin capital that looks like a letter of the Bulgarian alphabet, and that letter: a name stored with either
// is found by the other, typed in either case, wherever it stands in the name.
const struct LookAlike {
    char16_t latin, cyrillic;
} kLookAlikes[] = {{u'A', u'А'}, {u'B', u'В'}, {u'C', u'С'}, {u'E', u'Е'}, {u'H', u'Н'}, {u'K', u'К'},
                   {u'M', u'М'}, {u'O', u'О'}, {u'P', u'Р'}, {u'T', u'Т'}, {u'X', u'Х'}, {u'Y', u'У'}};

TEST_F(PatientSearchTest, EveryLookAlikeLetterIsFoundBothWays)
{
    QStringList latinStored, cyrillicStored;
    int i = 0;
    for (const LookAlike& l : kLookAlikes) {
        const QString latin(QChar(l.latin)), cyrillic(QChar(l.cyrillic));
        // The letter inside a name, and as the name's first letter.
        for (const QString& name : {QStringLiteral("Щ%1Щ").arg(latin), latin + QStringLiteral("ЪЪ")}) {
            latinStored << QStringLiteral("61%1").arg(i++, 8, 10, QLatin1Char('0'));
            execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME) VALUES (0, ?, ?)", {latinStored.last(), name});
        }
        for (const QString& name : {QStringLiteral("ю%1ю").arg(cyrillic.toLower()), cyrillic + QStringLiteral("ЬЬ")}) {
            cyrillicStored << QStringLiteral("62%1").arg(i++, 8, 10, QLatin1Char('0'));
            execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME) VALUES (0, ?, ?)", {cyrillicStored.last(), name});
        }
    }
    i = 0;
    for (const LookAlike& l : kLookAlikes) {
        const QString latin(QChar(l.latin)), cyrillic(QChar(l.cyrillic));
        SCOPED_TRACE(latin.toStdString());
        const QStringList storedLatin = latinStored.mid(2 * i, 2), storedCyrillic = cyrillicStored.mid(2 * i, 2);
        ++i;
        const auto found = [this](const QString& typed) {
            return egns(PatientSearch::run(dm.SanvoroDB, PatientSearch::ByName, typed));
        };
        // Stored with the Latin letter, typed with the Cyrillic one (small and capital).
        for (const QString& c : {cyrillic, cyrillic.toLower()}) {
            EXPECT_EQ(found(QStringLiteral("щ%1щ").arg(c)), storedLatin.mid(0, 1));
            EXPECT_EQ(found(c + QStringLiteral("ъъ")), storedLatin.mid(1, 1));
        }
        // Stored with the Cyrillic letter, typed with the Latin one (small and capital).
        for (const QString& c : {latin, latin.toLower()}) {
            EXPECT_EQ(found(QStringLiteral("Ю%1Ю").arg(c)), storedCyrillic.mid(0, 1));
            EXPECT_EQ(found(c + QStringLiteral("ьь")), storedCyrillic.mid(1, 1));
        }
    }
}

// The database's form of a name changes no Latin letter but those of the table: a foreigner's name keeps its letters.
TEST_F(PatientSearchTest, NoOtherLatinLetterIsTakenForACyrillicOne)
{
    QString others;
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        if (std::none_of(std::begin(kLookAlikes), std::end(kLookAlikes), [c](const LookAlike& l) { return l.latin == c; }))
            others += QChar(c);
    ASSERT_EQ(others.size(), 26 - int(std::size(kLookAlikes)));
    for (const QChar c : others) {
        SCOPED_TRACE(QString(c).toStdString());
        const QString name = QStringLiteral("Ж%1Ж").arg(c);
        EXPECT_EQ(execute("SELECT NORMAL_NAME(?) FROM RDB$DATABASE", {name.toLower()}).toString(), name);
    }
    execute("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME) VALUES (0, '6300000001', 'John')");
    EXPECT_EQ(egns(PatientSearch::run(dm.SanvoroDB, PatientSearch::ByName, "jOH")), QStringList{"6300000001"});
}

// A letter the database's character set cannot hold is no part of any stored name: it is named, not searched.
TEST(PatientSearchLetters, ALetterTheDatabaseCannotHoldIsNamed)
{
    const struct {
        const char* typed;
        const char* letter;
    } cases[] = {
        {"Иван", ""},  {"Jürgen", "ü"}, {"Łukasz", "Ł"}, {"ab€№", ""},  // the euro and the numero sign are in it
        {"Иван 😀", "😀"},                                              // both halves of a character outside the plane
        {"Şerban", "Ş"}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PatientSearch::unsearchableLetter(QString::fromUtf8(c.typed)), QString::fromUtf8(c.letter)) << c.typed;
}

TEST_F(PatientSearchTest, ALetterTheDatabaseCannotHoldIsToldNotOfferedEmpty)
{
    TMDIChild* w = shownWindow();
    auto* name = w->findChild<QLineEdit*>("Edit2");
    auto* panel = w->findChild<QFrame*>("CommonPanel");
    typeInto(name, "ив");
    ASSERT_TRUE(waitFor([&] { return panel->isVisible(); }));
    typeInto(name, "ü");
    ASSERT_TRUE(waitFor([&] { return !messages.records.empty(); }));
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].text, PatientSearch::unsearchableText("ü"));
    EXPECT_TRUE(messages.records[0].text.contains("„ü“"));
    EXPECT_FALSE(panel->isVisible());  // not the offer of "ив", nor an empty one
    EXPECT_EQ(name->text(), "ивü");    // what was typed stays
    // Taken out again, the name is searched as before.
    backspace(name);
    ASSERT_TRUE(waitFor([&] { return panel->isVisible(); }));
    EXPECT_EQ(messages.records.size(), 1u);
}

// Keys that type nothing into the box (a copy, a select-all, the lock keys, Insert) start no search, and so can
// bring no offer back over the sheet once it was closed; six digits of a personal number keep their search as
// the typing armed it.
TEST_F(PatientSearchTest, KeysThatTypeNothingSearchNothing)
{
    TMDIChild* w = shownWindow();
    auto* name = w->findChild<QLineEdit*>("Edit2");
    auto* panel = w->findChild<QFrame*>("CommonPanel");
    typeInto(name, "ив");
    ASSERT_TRUE(waitFor([&] { return panel->isVisible(); }));
    w->findChild<QPushButton*>("BitBtn68")->click();  // "X"
    ASSERT_FALSE(panel->isVisible());
    const struct {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"Insert", Qt::Key_Insert, Qt::NoModifier},         {"Ctrl+C", Qt::Key_C, Qt::ControlModifier},
        {"Ctrl+A", Qt::Key_A, Qt::ControlModifier},         {"Ctrl+Insert", Qt::Key_Insert, Qt::ControlModifier},
        {"Num Lock", Qt::Key_NumLock, Qt::NoModifier},      {"Pause", Qt::Key_Pause, Qt::NoModifier},
        {"Scroll Lock", Qt::Key_ScrollLock, Qt::NoModifier}, {"Print", Qt::Key_Print, Qt::NoModifier},
        {"Tab back in", Qt::Key_Backtab, Qt::ShiftModifier}, {"End", Qt::Key_End, Qt::NoModifier},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.what);
        const quint64 armed = w->searchGeneration();
        name->setFocus();
        QTest::keyClick(name, Qt::Key(k.key), k.modifiers);
        EXPECT_EQ(name->text(), "ив");
        EXPECT_FALSE(w->InsertDelayTimer->isActive());
        EXPECT_EQ(w->searchGeneration(), armed);
        EXPECT_FALSE(panel->isVisible());
    }

    auto* egn = w->findChild<QLineEdit*>("Edit1");
    typeInto(egn, "851215");
    ASSERT_TRUE(w->InsertDelayTimer->isActive());
    const quint64 armed = w->searchGeneration();
    QTest::keyClick(egn, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(w->InsertDelayTimer->isActive());
    EXPECT_EQ(w->searchGeneration(), armed);
    delete w;
}

TEST_F(PatientSearchTest, SixDigitsArmTheSearchAndASeventhCancelsIt)
{
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    auto* edit1 = w->findChild<QLineEdit*>("Edit1");
    typeInto(edit1, "85121");
    EXPECT_FALSE(w->InsertDelayTimer->isActive());
    typeInto(edit1, "5");
    EXPECT_TRUE(w->InsertDelayTimer->isActive());
    EXPECT_EQ(w->InsertDelayTimer->interval(), 2000);
    EXPECT_EQ(w->SearchField, PatientSearch::ByEgn);
    typeInto(edit1, "1");
    EXPECT_FALSE(w->InsertDelayTimer->isActive());
    // Back to six characters: the pause starts again.
    backspace(edit1);
    EXPECT_EQ(edit1->text(), "851215");
    EXPECT_TRUE(w->InsertDelayTimer->isActive());

    // A name field restarts the pause at every key and searches that field.
    w->InsertDelayTimer->stop();
    auto* edit2 = w->findChild<QLineEdit*>("Edit2");
    typeInto(edit2, "ив");
    EXPECT_TRUE(w->InsertDelayTimer->isActive());
    EXPECT_EQ(w->SearchField, PatientSearch::ByName);
    // A read-only box (the Tab that leaves "Име" is released there) leaves the search of the name as it was.
    const quint64 armed = w->searchGeneration();
    typeInto(w->findChild<QLineEdit*>("Edit4"), "x");
    EXPECT_EQ(w->SearchField, PatientSearch::ByName);
    EXPECT_TRUE(w->InsertDelayTimer->isActive());
    EXPECT_EQ(w->searchGeneration(), armed);
}

// An emptied name searches nothing: deleting the last letter stops the pause, and names cleared while it runs
// ("X") leave nothing for it to search when it ends.
TEST_F(PatientSearchTest, AnEmptiedNameSearchesNothing)
{
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    w->InsertDelayTimer->setInterval(10);
    auto* edit2 = w->findChild<QLineEdit*>("Edit2");
    typeInto(edit2, "и");
    EXPECT_TRUE(w->InsertDelayTimer->isActive());
    backspace(edit2);
    ASSERT_TRUE(edit2->text().isEmpty());
    EXPECT_FALSE(w->InsertDelayTimer->isActive());

    typeInto(edit2, "и");
    const quint64 armed = w->searchGeneration();
    w->findChild<QPushButton*>("BitBtn10")->click();  // "X" empties the names
    ASSERT_TRUE(waitFor([&] { return !w->InsertDelayTimer->isActive(); }));
    EXPECT_EQ(w->searchGeneration(), armed);  // no search was started
    EXPECT_EQ(w->searchThread(), nullptr);

    // The offer of letters since deleted goes with them: Down and Return can no longer take one of its patients.
    TMDIChild* shown = shownWindow();
    auto* name = shown->findChild<QLineEdit*>("Edit2");
    auto* panel = shown->findChild<QFrame*>("CommonPanel");
    typeInto(name, "и");
    ASSERT_TRUE(waitFor([&] { return panel->isVisible(); }));
    backspace(name);
    ASSERT_TRUE(name->text().isEmpty());
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(PatientSearchTest, ThePatientsComeAfterThePauseAndAClickTakesOne)
{
    TMDIChild* w = shownWindow();
    auto* edit1 = w->findChild<QLineEdit*>("Edit1");
    auto* panel = w->findChild<QFrame*>("CommonPanel");
    auto* grid = w->findChild<QTableView*>("StringGrid1");
    ASSERT_FALSE(panel->isVisible());
    typeInto(edit1, "851215");
    ASSERT_TRUE(waitFor([&] { return panel->isVisible(); }));
    EXPECT_EQ(gridColumn(grid, 0), (QStringList{"8512151234", "8512157777"}));
    EXPECT_EQ(gridColumn(grid, 3), (QStringList{"ДИМОВА", "ИВАНОВ"}));
    // Below the personal number and to its right.
    const QPoint edit1Corner = edit1->mapTo(panel->parentWidget(), QPoint(edit1->width(), edit1->height()));
    EXPECT_EQ(panel->y(), edit1Corner.y() + 3);
    EXPECT_GE(panel->x(), edit1Corner.x() - 10);

    // A second search with fewer matches leaves nothing of the first.
    auto* edit2 = w->findChild<QLineEdit*>("Edit2");
    typeInto(edit2, "ИВАНК");
    ASSERT_TRUE(waitFor([&] { return gridRows(grid) == 1; }));
    EXPECT_EQ(gridColumn(grid, 0), QStringList{"8512157777"});

    // Nothing found: what is shown stays as it was.
    edit2->clear();
    typeInto(edit2, "ЯЯЯ");
    ASSERT_TRUE(waitFor([&] { return gridRows(grid) == 0; }));
    EXPECT_TRUE(panel->isVisible());

    // "X" only hides; a click on a row fills the personal number, which looks the patient up.
    w->findChild<QPushButton*>("BitBtn68")->click();
    EXPECT_FALSE(panel->isVisible());
    edit1->clear();
    typeInto(edit1, "851216");
    ASSERT_TRUE(waitFor([&] { return panel->isVisible(); }));
    w->StringGrid1Click(0);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(edit1->text(), "8512169999");
    EXPECT_EQ(w->findChild<QLineEdit*>("Edit2")->text(), "МАРИЯ");
    EXPECT_FALSE(w->fieldValue("PATIENT_ID").isNull());
}

TEST_F(PatientSearchTest, ANewerKeyMakesAnOlderSearchComeTooLate)
{
    TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
    auto* grid = w->findChild<QTableView*>("StringGrid1");
    const std::vector<PatientSearchRow> rows{{"8512151234", "ИВАН", "ПЕТРОВ", "ИВАНОВ"}};
    w->SearchAndFill(rows, w->searchGeneration());
    EXPECT_EQ(gridRows(grid), 1);

    const quint64 started = w->searchGeneration();
    typeInto(w->findChild<QLineEdit*>("Edit2"), "М");
    w->SearchAndFill({}, started);  // the answer to the search before the key
    EXPECT_EQ(gridRows(grid), 1);

    // A window that closed before its answer came takes nothing and nothing breaks.
    w->InsertDelayTimer->setInterval(1);
    typeInto(w->findChild<QLineEdit*>("Edit1"), "851215");
    QPointer<TMDIChild> guard(w);
    ASSERT_TRUE(waitFor([&] { return w->searchThread() != nullptr; })) << "the search has not started";
    QPointer<QThread> worker(w->searchThread());
    delete w;
    // The worker ends by itself after the window; whatever it handed over before is delivered now.
    db::waitForBackgroundEnds();
    EXPECT_TRUE(worker.isNull());
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

// The window's searches share one attachment, made at the first search and closed with the window; one that the
// server dropped is made again (one attachment, not one per search), and the search that met it still brings its rows.
TEST_F(PatientSearchTest, TheWindowKeepsOneAttachmentForItsSearches)
{
    const int before = otherAttachments();
    TMDIChild* w = shownWindow();
    auto* edit2 = w->findChild<QLineEdit*>("Edit2");
    auto* grid = w->findChild<QTableView*>("StringGrid1");
    EXPECT_EQ(w->searchThread(), nullptr);  // nothing is attached before the first search
    const struct {
        const char* typed;
        int rows;
    } searches[] = {{"ИВАН", 2}, {"МАР", 1}, {"ЯЯЯ", 0}, {"ИВ", 3}};
    for (const auto& search : searches) {
        edit2->clear();
        typeInto(edit2, QString::fromUtf8(search.typed));
        ASSERT_TRUE(waitFor([&] { return !w->InsertDelayTimer->isActive() && gridRows(grid) == search.rows; }))
            << search.typed;
    }
    ASSERT_NE(w->searchThread(), nullptr);
    EXPECT_EQ(w->searchThread()->attachmentsMade(), 1);
    EXPECT_EQ(otherAttachments(), before + 1);

    // The server lets go of every attachment but the window's data module's.
    const QVariant kept = db::scalar(dm.SanvoroDB, QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
    execute("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$ATTACHMENT_ID <> ? "
            "AND MON$SYSTEM_FLAG = 0",
            {kept});
    ASSERT_EQ(otherAttachments(), before);
    edit2->clear();
    typeInto(edit2, QString::fromUtf8("ИВАНК"));
    ASSERT_TRUE(waitFor([&] { return !w->InsertDelayTimer->isActive() && gridRows(grid) == 1; }));
    EXPECT_EQ(gridColumn(grid, 0), QStringList{"8512157777"});
    // Made again once, whether by the data layer's own re-attach or by the thread's fresh attachment.
    EXPECT_EQ(otherAttachments(), before + 1);

    // Ended when the window closes, which does not wait for it: what waits for the threads of closed windows (the
    // exit's copy of the database) finds it gone, not only once the window is deleted later.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(w->close());
    EXPECT_EQ(w->searchThread(), nullptr);
    db::waitForBackgroundEnds();
    EXPECT_EQ(otherAttachments(), before);
    delete w;
}

// A prefix that most of the register shares: the first rows come, read along the name's index, and further rows
// only as the doctor scrolls the offer to its end; each patient comes once, and the search reads the rows it
// shows, not the rows it matches.
class PatientSearchLargeTest : public PatientSearchTest {
protected:
    static constexpr int kMatching = 1000;
    void SetUp() override
    {
        PatientSearchTest::SetUp();
        test::executeImmediate(dm.SanvoroDB, QStringLiteral(
            "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= %1) DO BEGIN "
            "INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, FAMILI_NAME) VALUES (0, 6000000000 + :i, "
            "IIF(MOD(:i, 2) = 0, 'ИЛИЯ', 'ИВО'), 'ФАМИЛИЯ'); i = i + 1; END END").arg(kMatching));
    }
    // PATIENT rows read by the attachments of the database other than the one asking (the window's search thread).
    qint64 readByOthers()
    {
        return execute("SELECT COALESCE(SUM(r.MON$RECORD_SEQ_READS + r.MON$RECORD_IDX_READS), 0) "
                       "FROM MON$ATTACHMENTS a JOIN MON$TABLE_STATS t ON t.MON$STAT_ID = a.MON$STAT_ID "
                       "JOIN MON$RECORD_STATS r ON r.MON$STAT_ID = t.MON$RECORD_STAT_ID "
                       "WHERE a.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND TRIM(t.MON$TABLE_NAME) = 'PATIENT'")
            .toLongLong();
    }
};

TEST_F(PatientSearchLargeTest, AShortPrefixReadsTheRowsItShows)
{
    constexpr int kPage = PatientSearch::kPageRows;
    struct Case {
        int kind;
        const char* typed;
        int found;
    } cases[] = {
        {PatientSearch::ByName, "", 0},
        {PatientSearch::ByName, "и", kPage},
        {PatientSearch::ByFamilyName, "ф", kPage},
        {PatientSearch::ByEgn, "6", kPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const test::TableReads before = test::tableReads(dm.SanvoroDB, "PATIENT");
        EXPECT_EQ(int(PatientSearch::run(dm.SanvoroDB, c.kind, QString::fromUtf8(c.typed)).size()), c.found);
        const test::TableReads read = test::tableReads(dm.SanvoroDB, "PATIENT") - before;
        EXPECT_EQ(read.sequential, 0);
        // The page, and what the data layer fetches ahead of it.
        EXPECT_LE(read.indexed, 2 * kPage);
    }

    // Page after page from one cursor: every match once, in the name's order.
    PatientSearchCursor cursor(dm.SanvoroDB, PatientSearch::ByName, QStringLiteral("и"));
    QStringList egns, names;
    while (!cursor.atEnd()) {
        const std::vector<PatientSearchRow> rows = cursor.next(kPage);
        ASSERT_FALSE(rows.empty());
        for (const PatientSearchRow& r : rows) egns << r.egn, names << r.name;
    }
    EXPECT_EQ(egns.size(), kMatching + 3);  // and ИВАН, ИВАНКА, ИВ%Н
    EXPECT_EQ(QSet<QString>(egns.begin(), egns.end()).size(), egns.size());
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(names, sorted);
}

TEST_F(PatientSearchLargeTest, TheOfferGrowsAsItIsScrolledToItsEnd)
{
    TMDIChild* w = shownWindow();
    auto* panel = w->findChild<QFrame*>("CommonPanel");
    auto* grid = w->findChild<QTableView*>("StringGrid1");
    const qint64 before = readByOthers();
    typeInto(w->findChild<QLineEdit*>("Edit2"), "И");
    ASSERT_TRUE(waitFor([&] { return panel->isVisible(); }));
    EXPECT_EQ(gridRows(grid), PatientSearch::kPageRows);
    EXPECT_LE(readByOthers() - before, 2 * PatientSearch::kPageRows);

    // Scrolled to the end, again and again: the rows come a page at a time until every match is offered once.
    for (int page = 1; gridRows(grid) < kMatching + 3 && page <= kMatching / PatientSearch::kPageRows + 1; ++page) {
        const int shown = gridRows(grid);
        grid->scrollToBottom();
        ASSERT_TRUE(waitFor([&] { return gridRows(grid) > shown; })) << "page " << page;
    }
    const QStringList offered = gridColumn(grid, 0);
    EXPECT_EQ(offered.size(), kMatching + 3);
    EXPECT_EQ(QSet<QString>(offered.begin(), offered.end()).size(), offered.size());

    // A newer search starts its offer afresh.
    auto* edit2 = w->findChild<QLineEdit*>("Edit2");
    edit2->clear();
    typeInto(edit2, "ИВАНК");
    ASSERT_TRUE(waitFor([&] { return gridRows(grid) == 1; }));
    delete w;
}

// The offer of a newer search shows its first patients at the top, however far the one before was scrolled, and
// reads its first page only: the next comes when the doctor scrolls this one.
TEST_F(PatientSearchLargeTest, ANewOfferStartsAtItsFirstPatient)
{
    TMDIChild* w = shownWindow();
    auto* panel = w->findChild<QFrame*>("CommonPanel");
    auto* grid = w->findChild<QTableView*>("StringGrid1");
    auto* name = w->findChild<QLineEdit*>("Edit2");
    typeInto(name, "И");
    ASSERT_TRUE(waitFor([&] { return panel->isVisible() && gridRows(grid) == PatientSearch::kPageRows; }));
    grid->scrollToBottom();
    ASSERT_TRUE(waitFor([&] { return gridRows(grid) == 2 * PatientSearch::kPageRows; }));
    grid->scrollToBottom();
    ASSERT_GT(grid->rowAt(0), 0);

    int appended = 0, offers = 0;
    QObject::connect(grid->model(), &QAbstractItemModel::rowsInserted, grid, [&] { ++appended; });
    QObject::connect(grid->model(), &QAbstractItemModel::modelReset, grid, [&] { ++offers; });
    typeInto(name, "Л");  // "ИЛ": five hundred patients
    ASSERT_TRUE(waitFor([&] { return offers == 1; }));
    QApplication::processEvents();
    EXPECT_EQ(grid->rowAt(0), 0);
    EXPECT_EQ(grid->verticalScrollBar()->value(), 0);
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), "ИЛИЯ");
    // One more search after it: what the window asked of the thread before comes before its answer.
    typeInto(name, "И");
    ASSERT_TRUE(waitFor([&] { return offers == 2; }));
    EXPECT_EQ(appended, 0) << "a second page was read before the offer was scrolled";
    EXPECT_EQ(gridRows(grid), PatientSearch::kPageRows);
    delete w;
}

}  // namespace
