// What the check after a log-in decides from the files waiting in Aktualiz and the maker's status file: newer,
// equal, earlier and unknown versions per kind, the drug list's three files, and status files of every shape.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "online/UpdateCheck.h"
#include "UpdateTestKit.h"

using namespace quorvel;
using namespace quorvel::online;
using namespace quorvel::test;
using State = KindStatus::State;

namespace {

// Runs checkForUpdates on a throwaway Aktualiz folder and compares its outcome with the files left
// on disk. A test puts files there and fills the CheckInput with versions in force and, for the
// remote half, two callbacks that stand for the site and its status file, so no network is used.
// The local half judges waiting files first and deletes those no longer needed; the status file
// can then raise a kind to New. GoogleTest builds a new fixture for each test, but the cases of a
// table share one, so the loops reset what a case could inherit.
class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so nothing is written through
        // paths built on a directory that could not be made.
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(aktualiz());
        in.aktualizDir = aktualiz();
        // Named but not created: the drug list test expects installed files here, so the check has
        // to make the folder itself.
        in.localDir = dir.filePath("Data/Local");
        // The version at work for the program kind: 8002 in a file name or status line is older,
        // 8003 equal, 8004 newer.
        in.programVersion = QStringLiteral("8003");
    }
    QString aktualiz() const { return dir.filePath("Aktualiz"); }
    // The default content is one byte because most checks here read the date from the name.
    // writeBytes throws on failure, so a file that was not written cannot pass for one the check
    // deleted.
    void put(const QString& name, const QByteArray& data = "x") { writeBytes(QDir(aktualiz()).filePath(name), data); }
    bool waiting(const QString& name) const { return QFile::exists(QDir(aktualiz()).filePath(name)); }

    QTemporaryDir dir;
    // Without siteReachable and fetchStatus, as here, a test exercises the local half alone.
    CheckInput in;
};

// One waiting file per case. A later date keeps the file and flags the kind, an equal or earlier
// one deletes the file, and a comparison that cannot be made keeps it without flagging, except for
// the ICD-10 list.
TEST_F(UpdateCheckTest, PriceListsInAktualizAgainstTheVersionInForce)
{
    struct Case {
        const char* what;
        int kind;
        const char* file;
        // Empty means that no version is known, which is not an error; a text that is no date is
        // one, and is reported.
        std::optional<QString> version;
        State state;
        bool kept;
        bool error;
    };
    // In "later", MDD15032025.txt gives 15.03.2025, which is after 01.03.2025, so the kind is New
    // and the file stays for installing. In "equal", OPL01032025.txt gives the date already in
    // force, so the kind is Current and the file goes.
    const Case cases[] = {
        {"later", KindLab, "MDD15032025.txt", QStringLiteral("01.03.2025"), State::New, true, false},
        {"equal", KindGp, "OPL01032025.txt", QStringLiteral("01.03.2025"), State::Current, false, false},
        // Compared as dates: as text "31.01.2025" would sort after "01.03.2025".
        {"earlier by date, later as text", KindSpecialist, "SMP31012025.txt", QStringLiteral("01.03.2025"),
         State::Current, false, false},
        {"later by date, earlier as text", KindVsd, "VSD01042025.txt", QStringLiteral("31.03.2025"), State::New, true, false},
        {"no version known", KindLab, "MDD15032025.txt", std::nullopt, State::Unchanged, true, false},
        {"version is no date", KindGp, "OPL15032025.txt", QStringLiteral("2025-03-01"), State::Unchanged, true, true},
        {"name carries no date", KindVsd, "VSDnew.txt", QStringLiteral("01.03.2025"), State::Unchanged, true, true},
        // A practice that has only the shipped sample of the ICD-10 list is offered any list of the maker.
        {"ICD-10 list, only the sample so far", KindCodes, "ICD15032025.tsv", std::nullopt, State::New, true, false},
        {"ICD-10 list in force", KindCodes, "ICD01032025.tsv", QStringLiteral("01.03.2025"), State::Current, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A kept file would otherwise decide the next case too: ICD15032025.tsv from the sample
        // case is later than the 01.03.2025 of the case after it, which expects Current.
        for (const QString& n : QDir(aktualiz()).entryList(QDir::Files)) QFile::remove(QDir(aktualiz()).filePath(n));
        put(c.file);
        // Clears the versions of earlier cases, so that one kind alone has a version to compare.
        in.versions = {};
        in.versions[c.kind] = c.version;
        const CheckOutcome out = checkForUpdates(in);
        EXPECT_EQ(out.kinds[c.kind].state, c.state);
        EXPECT_EQ(waiting(c.file), c.kept);
        // With a single file waiting, the overall flag has to follow that one kind.
        EXPECT_EQ(out.updateAvailable, c.state == State::New);
        if (c.error) {
            // The whole list is compared, so a second error or one worded for another kind fails
            // as well.
            EXPECT_EQ(out.errors, QStringList{kindTexts(c.kind).checkErrorText});
        } else {
            EXPECT_TRUE(out.errors.isEmpty());
            // The date is published even when no version is known and the state stays Unchanged:
            // what is waiting can be shown without being judged.
            EXPECT_EQ(out.kinds[c.kind].published, updateFileDate(c.file));
        }
    }
}

// No versions are set, so the price list cannot be compared and stays. 8002 is below the program's
// 8003, so that package goes together with its signature.
TEST_F(UpdateCheckTest, OldProgramPackagesGoAndTheOtherKindsAreUntouched)
{
    put("ver8002.zip");
    put("ver8002.zip.sig");
    put("MDD01032025.txt");
    put("notes.txt");
    const CheckOutcome out = checkForUpdates(in);
    EXPECT_FALSE(waiting("ver8002.zip"));
    EXPECT_FALSE(waiting("ver8002.zip.sig"));
    EXPECT_TRUE(waiting("MDD01032025.txt"));
    // A name that belongs to no kind is left alone; the clean-up must not empty the folder.
    EXPECT_TRUE(waiting("notes.txt"));
    EXPECT_EQ(out.kinds[KindLab].published, "01.03.2025");
    EXPECT_FALSE(out.updateAvailable);
}

// The three files count as one list of one date. Two of them decide nothing, a later set waits, an
// equal set is put into the local folder, and an earlier set is deleted without being installed.
TEST_F(UpdateCheckTest, DrugListNeedsAllThreeFilesAndIsInstalledOnAnEqualDate)
{
    const QString ndu = QDir(in.localDir).filePath(kInstalledDrugList);
    const QString dpu = QDir(in.localDir).filePath(kInstalledRestrictions);
    struct Case {
        const char* what;
        // False leaves out the DPU file, which makes the set incomplete.
        bool all;
        QString version;
        State state;
        bool kept, installed;
    };
    const Case cases[] = {
        {"two of three", false, "01.03.2025", State::Unchanged, true, false},
        {"later", true, "01.02.2025", State::New, true, false},
        {"equal", true, "01.03.2025", State::Current, false, true},
        {"earlier", true, "01.04.2025", State::Current, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the "equal" case installed; otherwise "earlier" would find those files and
        // seem to have installed its own.
        QFile::remove(ndu);
        QFile::remove(dpu);
        put("DRU01032025.NDU", "drugs");
        put("MKB01032025.IDL", "relation");
        if (c.all) put("PRE01032025.DPU", "restrictions");
        in.versions = {};
        in.versions[KindDrugs] = c.version;
        const CheckOutcome out = checkForUpdates(in);
        EXPECT_EQ(out.kinds[KindDrugs].state, c.state);
        EXPECT_EQ(waiting("DRU01032025.NDU"), c.kept);
        // Where the DPU file was not written both sides are false, so the line tests something
        // only for complete sets.
        EXPECT_EQ(c.all && waiting("PRE01032025.DPU"), c.all && c.kept);
        // readBytes gives an empty array for a missing file, so empty stands for not installed.
        // The different contents would show the two files being swapped.
        EXPECT_EQ(readBytes(ndu), c.installed ? QByteArray("drugs") : QByteArray());
        EXPECT_EQ(readBytes(dpu), c.installed ? QByteArray("restrictions") : QByteArray());
        // An incomplete set publishes no date, although both files present carry one.
        EXPECT_EQ(out.kinds[KindDrugs].published, c.all ? QStringLiteral("01.03.2025") : QString());
        for (const QString& n : QDir(aktualiz()).entryList(QDir::Files)) QFile::remove(QDir(aktualiz()).filePath(n));
    }
}

// The position of a line gives its kind: program, drugs, ICD-10, lab, VSD, GP, specialist. A
// program line is eight-thousand-style digits, the others ddmmyyyy, and a line of another form is
// passed over without shifting those after it.
TEST_F(UpdateCheckTest, StatusFileLinesRaiseKindsToNewOnlyWhenOfTheExpectedForm)
{
    in.versions[KindLab] = QStringLiteral("01.03.2025");
    in.versions[KindVsd] = QStringLiteral("01.03.2025");
    in.versions[KindGp] = QStringLiteral("01.03.2025");
    in.versions[KindSpecialist] = std::nullopt;  // unknown: announced but never flagged
    in.versions[KindDrugs] = QStringLiteral("01.03.2025");
    struct Case {
        const char* what;
        QByteArray text;
        State program, drugs, lab, vsd, gp, specialist;
        QString programName, mddName, druName;
    };
    const Case cases[] = {
        {"higher program, later and equal lists",
         "8004\r\n02032025\r\nskip\r\n02032025\r\n01032025\r\n28022025\r\n05032025\r\n", State::New, State::New,
         State::New, State::Unchanged, State::Unchanged, State::Unchanged, "ver8004.zip", "MDD02032025.txt",
         "DRU02032025.NDU"},
        {"equal program", "8003\n", State::Current, State::Unchanged, State::Unchanged, State::Unchanged,
         State::Unchanged, State::Unchanged, "", "", ""},
        // Going back to an older program is no update.
        {"lower program", "8002\n01012020\n", State::Current, State::Unchanged, State::Unchanged, State::Unchanged,
         State::Unchanged, State::Unchanged, "", "", "DRU01012020.NDU"},
        {"malformed lines", "8.004\n2.3.2025\n\n3203202x\n32032025\n020320250\n", State::Unchanged, State::Unchanged,
         State::Unchanged, State::Unchanged, State::Unchanged, State::Unchanged, "", "", ""},
        {"empty file", "", State::Unchanged, State::Unchanged, State::Unchanged, State::Unchanged, State::Unchanged,
         State::Unchanged, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        in.siteReachable = [] { return true; };
        // The reference to c is good for this pass only; the next pass replaces the callback
        // before the check runs again.
        in.fetchStatus = [&c] { return std::optional<QByteArray>(c.text); };
        const CheckOutcome out = checkForUpdates(in);
        EXPECT_TRUE(out.siteReachable);
        EXPECT_EQ(out.kinds[KindProgram].state, c.program);
        EXPECT_EQ(out.kinds[KindDrugs].state, c.drugs);
        EXPECT_EQ(out.kinds[KindLab].state, c.lab);
        EXPECT_EQ(out.kinds[KindVsd].state, c.vsd);
        EXPECT_EQ(out.kinds[KindGp].state, c.gp);
        EXPECT_EQ(out.kinds[KindSpecialist].state, c.specialist);
        EXPECT_EQ(out.names.program, c.programName);
        // Names come from any well-formed line, newer or not: 01012020 still gives DRU01012020.NDU
        // while the drugs stay Unchanged.
        EXPECT_EQ(out.names.mdd, c.mddName);
        EXPECT_EQ(out.names.dru, c.druName);
        // VSD, GP and specialist are left out because every case expects them Unchanged.
        EXPECT_EQ(out.updateAvailable, c.program == State::New || c.drugs == State::New || c.lab == State::New);
    }
}

TEST_F(UpdateCheckTest, FullStatusFileNamesEveryFileAndShowsDottedDates)
{
    in.siteReachable = [] { return true; };
    // Five different dates, so a line read for the wrong kind shows up in a name. The third line
    // is no date and announces no ICD-10 list.
    in.fetchStatus = [] { return std::optional<QByteArray>("8010\n01052025\nx\n02052025\n03052025\n04052025\n05052025\n"); };
    const CheckOutcome out = checkForUpdates(in);
    EXPECT_EQ(out.names.dru, "DRU01052025.NDU");
    EXPECT_EQ(out.names.mkb, "MKB01052025.IDL");
    EXPECT_EQ(out.names.pre, "PRE01052025.DPU");
    EXPECT_EQ(out.names.mdd, "MDD02052025.txt");
    EXPECT_EQ(out.names.vsd, "VSD03052025.txt");
    EXPECT_EQ(out.names.opl, "OPL04052025.txt");
    EXPECT_EQ(out.names.smp, "SMP05052025.txt");
    // The program's number is shown as it stands, while list dates get their dots.
    EXPECT_EQ(out.kinds[KindProgram].published, "8010");
    EXPECT_EQ(out.kinds[KindVsd].published, "03.05.2025");
    // One date names three drug files; the second argument picks which, here the MKB one.
    EXPECT_EQ(out.names.forKind(KindDrugs, 2), "MKB01052025.IDL");
    // The status file only raises: no version known means nothing flagged, and nothing turns grey.
    EXPECT_EQ(out.kinds[KindVsd].state, State::Unchanged);
}

// Unlike the price lists, this kind is flagged when no version is known, because the practice then
// has just the shipped sample.
TEST_F(UpdateCheckTest, TheIcdListIsAnnouncedOnTheThirdLine)
{
    struct Case {
        const char* what;
        std::optional<QString> version;
        State state;
    };
    const Case cases[] = {
        {"only the sample so far", std::nullopt, State::New},
        {"an older list in force", QStringLiteral("01.03.2025"), State::New},
        {"this list in force", QStringLiteral("15.03.2025"), State::Unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        in.versions = {};
        in.versions[KindCodes] = c.version;
        in.siteReachable = [] { return true; };
        // The empty second line holds the drug list's place, so that the date is read as the
        // third. 8003 equals the program at work and raises nothing.
        in.fetchStatus = [] { return std::optional<QByteArray>("8003\n\n15032025\n"); };
        const CheckOutcome out = checkForUpdates(in);
        EXPECT_EQ(out.kinds[KindCodes].state, c.state);
        EXPECT_EQ(out.names.icd, "ICD15032025.tsv");
        EXPECT_EQ(out.names.forKind(KindCodes), "ICD15032025.tsv");
        EXPECT_EQ(out.kinds[KindCodes].published, "15.03.2025");
        EXPECT_EQ(out.updateAvailable, c.state == State::New);
    }
}

// The local half deletes the file of equal date and finds the kind Current. The fourth status
// line, 10.03.2025, is later and overrides both that state and the published date.
TEST_F(UpdateCheckTest, RemoteRaisesAKindTheLocalPartFoundCurrent)
{
    put("MDD01032025.txt");
    in.versions[KindLab] = QStringLiteral("01.03.2025");
    in.siteReachable = [] { return true; };
    in.fetchStatus = [] { return std::optional<QByteArray>("8003\n\n\n10032025\n"); };
    const CheckOutcome out = checkForUpdates(in);
    EXPECT_FALSE(waiting("MDD01032025.txt"));
    EXPECT_EQ(out.kinds[KindLab].state, State::New);
    EXPECT_EQ(out.kinds[KindLab].published, "10.03.2025");
}

// Two different failures: an unreachable site must not be asked for the file at all, while a
// reachable site without one clears the program label.
TEST_F(UpdateCheckTest, SiteDownMeansNoFetchAndNoStatusFileClearsTheProgramLabel)
{
    int fetches = 0;
    in.siteReachable = [] { return false; };
    in.fetchStatus = [&] {
        ++fetches;
        return std::optional<QByteArray>("8004\n");
    };
    CheckOutcome out = checkForUpdates(in);
    EXPECT_EQ(fetches, 0);
    EXPECT_FALSE(out.siteReachable);
    EXPECT_FALSE(out.programLabelCleared);
    EXPECT_TRUE(out.names.program.isEmpty());

    in.siteReachable = [] { return true; };
    in.fetchStatus = [&] {
        ++fetches;
        // An empty optional means that no status file could be had, which differs from an empty
        // file.
        return std::optional<QByteArray>();
    };
    out = checkForUpdates(in);
    EXPECT_EQ(fetches, 1);
    EXPECT_TRUE(out.siteReachable);
    EXPECT_TRUE(out.programLabelCleared);
    EXPECT_FALSE(out.updateAvailable);
}

// The name needs all eight digits after its three letters: seven give an empty text, and so does a
// name shorter than the letters themselves.
TEST(UpdateFileNames, DatesFromNames)
{
    EXPECT_EQ(updateFileDate("MDD01022025.txt"), "01.02.2025");
    EXPECT_EQ(updateFileDate("MDD0102202.txt"), "");
    EXPECT_EQ(updateFileDate("MD"), "");
    EXPECT_EQ(newProgramText("8004"), "Има нова версия на програмата: 8004");
}

}  // namespace
