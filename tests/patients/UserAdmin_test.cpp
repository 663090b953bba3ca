// Users and their databases: the current user row, adding a user with a new pair of databases, and removing a
// user from the control files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "PracticeFixture.h"
#include "patients/UserAdmin.h"
#include "platform/core/Folders.h"
#include "platform/core/PasswordHash.h"

using namespace quorvel;
using test::crlf;
using File = ControlFiles::File;

namespace {

// Each test writes the control files byte for byte, calls addUser, removeUser or saveCurrentUser
// on admin, and then compares the result code, the recorded messages, the raw files and the
// databases. DocName holds the doctors' names and Nastr their main database paths, and the two are
// paired by order, so tests that change one check the other too. The calls that save the current
// user act on the row being edited in dm.Users, so those tests open that table and append or edit
// a row first.
class UserAdminTest : public test::PracticeTest {
protected:
    // A user that addUser accepts as it stands, so a test can spoil one field and know that field
    // caused the outcome. The file names come from the first and family names only, here
    // "ГеоргиСтоянов"; the second name takes no part.
    NewUser georgi()
    {
        NewUser u;
        u.firstName = QStringLiteral("Георги");
        u.secondName = QStringLiteral("Иванов");
        u.familyName = QStringLiteral("Стоянов");
        u.userName = QStringLiteral("gstoyanov");
        u.password = QStringLiteral("тайна 7");
        u.email = QStringLiteral("g@example.org");
        return u;
    }
    // Sorted by name, so an expected list must give the DOCUMENTS_ file before the Sanvoro_ one. A
    // folder that does not exist gives an empty list.
    QStringList dataFiles() const
    {
        return QDir(Folders::dataDir()).entryList(QDir::Files, QDir::Name);
    }

    UserAdmin admin{dm};
};

}  // namespace

TEST_F(UserAdminTest, AddingAUserMakesBothDatabasesAndAppendsToEachControlFile)
{
    // Nastr starts with one path and DocName with two names: unlike a removal, an addition does
    // not ask the two files to agree.
    putRaw(File::Nastr, crlf({dbPath}));
    // Two names are the least that make addUser append. With fewer it writes DocName anew, which
    // the next test covers.
    putRaw(File::DocName, crlf({QStringLiteral("Иван Петров"), QStringLiteral("Мария Колева")}));
    putRaw(File::AnkNast, crlf({"/practice/DOCUMENTS.gdb"}));
    // Opened before the call, so that the check at the end shows the table open after the new
    // databases were made.
    dm.Users.open();

    ASSERT_EQ(admin.addUser(georgi(), QStringLiteral("Иван Петров")), UserAdmin::AddResult::Added);
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].caption, QStringLiteral("Внимание!"));
    EXPECT_EQ(messages.records[0].text, QStringLiteral("Поставянето на нов потребител приключи!"));

    // The names are joined without a blank in the file name, but DocName lists the same doctor as
    // "Георги Стоянов".
    const QString mainPath = Folders::dataDir() + QStringLiteral("/Sanvoro_ГеоргиСтоянов.gdb");
    const QString docPath = Folders::dataDir() + QStringLiteral("/DOCUMENTS_ГеоргиСтоянов.gdb");
    EXPECT_EQ(dataFiles(), (QStringList{"DOCUMENTS_ГеоргиСтоянов.gdb", "Sanvoro_ГеоргиСтоянов.gdb"}));

    // One line more in each file, Windows-1251 with CR LF, in the order the doctors are listed.
    EXPECT_EQ(raw(File::Nastr), crlf({dbPath, mainPath}));
    EXPECT_EQ(raw(File::DocName),
              crlf({QStringLiteral("Иван Петров"), QStringLiteral("Мария Колева"), QStringLiteral("Георги Стоянов")}));
    EXPECT_EQ(raw(File::AnkNast), crlf({"/practice/DOCUMENTS.gdb", docPath}));

    // The new main database knows its documents database and holds the typed account, password hashed.
    EXPECT_EQ(peekAt(mainPath, "SELECT DOCDB FROM COMMONDATA").toString(), docPath);
    EXPECT_EQ(peekAt(mainPath, "SELECT COUNT(*) FROM USERS").toInt(), 1);
    EXPECT_EQ(peekAt(mainPath, "SELECT USER_NAME || '|' || FIRST_NAME || '|' || SECOND_NAME || '|' || FAMILI_NAME "
                               "FROM USERS").toString(),
              QStringLiteral("gstoyanov|Георги|Иванов|Стоянов"));
    const QString stored = peekAt(mainPath, "SELECT U_PASSWORD FROM USERS").toString();
    // The prefix shows that a hash was stored, and verifyPassword then shows that it is the hash
    // of the typed password.
    EXPECT_TRUE(stored.startsWith(QLatin1String("pbkdf2-sha256$")));
    EXPECT_TRUE(verifyPassword(QStringLiteral("тайна 7"), stored));
    EXPECT_TRUE(peekAt(mainPath, "SELECT EMAIL FROM USERS").isNull());  // the e-mail stays in the window
    // The documents database opens too.
    EXPECT_EQ(peekAt(docPath, "SELECT COUNT(*) FROM RDB$DATABASE").toInt(), 1);

    // The program is still on the database it was on, with the users table open.
    EXPECT_TRUE(dm.SanvoroDB.isConnected());
    // Making and filling the new pair must not leave the program working on the new doctor's
    // database.
    EXPECT_EQ(dm.SanvoroDB.path(), dbPath);
    EXPECT_TRUE(dm.Users.isOpen());
}

// What counts is the number of names, not of lines: the last case has three lines but one name, so
// it is rewritten like the others.
TEST_F(UserAdminTest, ADocNameListingFewerThanTwoDoctorsIsRewrittenWithTheCurrentUserFirst)
{
    struct Case {
        const char* name;
        // No value means the file is absent; an empty array means it exists with nothing in it.
        std::optional<QByteArray> docName;
    };
    const Case cases[] = {
        {"missing", std::nullopt},
        {"empty", QByteArray()},
        {"one line", crlf({QStringLiteral("Стар Запис")})},
        {"one name among blank lines", crlf({"", QStringLiteral("Стар Запис"), ""})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left two names in the file, so without this the "missing" state could
        // not be relied on.
        QFile::remove(ControlFiles::path(File::DocName));
        if (c.docName) putRaw(File::DocName, *c.docName);
        NewUser u = georgi();
        // Each case needs its own database names, because the files of the earlier cases remain
        // and a repeated name would end in AlreadyExists. Blanks are taken out of the case name
        // only, so "one line" gives "Стояновoneline".
        u.familyName = QStringLiteral("Стоянов") + QString::fromLatin1(c.name).remove(' ');
        ASSERT_EQ(admin.addUser(u, QStringLiteral("Иван Петров")), UserAdmin::AddResult::Added);
        // The single old entry "Стар Запис" is dropped, not kept as a third line.
        EXPECT_EQ(raw(File::DocName), crlf({QStringLiteral("Иван Петров"), QStringLiteral("Георги ") + u.familyName}));
    }
    // Neither nastr.txt nor AnkNast.txt is made by adding a user.
    EXPECT_FALSE(ControlFiles::exists(File::Nastr));
    EXPECT_FALSE(ControlFiles::exists(File::AnkNast));
}

TEST_F(UserAdminTest, TypedNamesCannotLeaveTheDataFolder)
{
    // QString rather than a char pointer, since one case holds a NUL character and a pointer would
    // end the text there.
    struct Case {
        QString first, family, part;
    };
    // Letters and digits that Windows-1251 holds are kept and everything else is dropped, blanks
    // and hyphens included: "Ана-Мария" with "Ив. Петрова 2" becomes "АнаМарияИвПетрова2". When
    // nothing is left the part is empty.
    const Case cases[] = {
        {"../../etc/x", "Петров", QStringLiteral("etcxПетров")},
        {"a/b", "c\\d", "abcd"},
        {"; rm -rf", "/ #", "rmrf"},
        {"O'Brien", "\"Smith\"", "OBrienSmith"},
        {"Ана-Мария", "Ив. Петрова 2", QStringLiteral("АнаМарияИвПетрова2")},
        {QStringLiteral("\u0000x"), QStringLiteral("y\u200B\u3042"), "xy"},  // NUL, zero-width space, a letter cp1251 lacks
        {"..", "/", ""},
    };
    // Ё, ё, Ѝ and ѝ are listed singly because they lie outside the ranges А-Я and а-я. The plus
    // sign demands at least one character of the name.
    static const QRegularExpression plain(QStringLiteral("^Sanvoro_[0-9A-Za-zА-Яа-яЁёЍѝ]+\\.gdb$"));
    for (const Case& c : cases) {
        const QString part = UserAdmin::fileNamePart(c.first, c.family);
        EXPECT_EQ(part, c.part) << c.first.toStdString() << " " << c.family.toStdString();
        // An empty part makes no usable file name; addUser refuses it, as the end of this test
        // shows.
        if (part.isEmpty()) continue;
        const QFileInfo main(UserAdmin::mainDatabasePath(part));
        EXPECT_EQ(main.absolutePath(), Folders::dataDir());
        EXPECT_TRUE(plain.match(main.fileName()).hasMatch()) << main.fileName().toStdString();
        EXPECT_EQ(QFileInfo(UserAdmin::documentsDatabasePath(part)).absolutePath(), Folders::dataDir());
    }

    // End to end: a hostile name gets its databases inside Data under the cleaned name.
    putRaw(File::Nastr, crlf({dbPath}));
    NewUser u = georgi();
    u.firstName = QStringLiteral("../../etc/x");
    u.familyName = QStringLiteral("O'Brien; rm -rf /");
    ASSERT_EQ(admin.addUser(u, QStringLiteral("Иван Петров")), UserAdmin::AddResult::Added);
    EXPECT_EQ(dataFiles(), (QStringList{"DOCUMENTS_etcxOBrienrmrf.gdb", "Sanvoro_etcxOBrienrmrf.gdb"}));
    EXPECT_EQ(ControlFiles::lines(File::Nastr).last(), Folders::dataDir() + QStringLiteral("/Sanvoro_etcxOBrienrmrf.gdb"));
    EXPECT_FALSE(QFileInfo::exists(home.file("../etc")));

    // Names with nothing usable in them are refused before anything is made.
    messages.records.clear();
    // Both fields hold text, so the check for required fields passes; only the cleaning leaves
    // them empty, hence BadNames and not MissingFields.
    u.firstName = QStringLiteral("../");
    u.familyName = QStringLiteral("//");
    EXPECT_EQ(admin.addUser(u, QString()), UserAdmin::AddResult::BadNames);
    EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(UserAdmin::kBadNames)});
    // The two files are those of the addition above.
    EXPECT_EQ(dataFiles().size(), 2);
}

TEST_F(UserAdminTest, ARefusedAddChangesNothing)
{
    putRaw(File::Nastr, crlf({dbPath}));
    putRaw(File::DocName, crlf({"A B", "C D"}));
    const QByteArray nastr = raw(File::Nastr), docName = raw(File::DocName);
    // Two cases put a file straight into this folder, and QFile does not create a missing folder.
    Folders::ensure(Folders::dataDir());

    struct Case {
        const char* name;
        std::function<void(NewUser&)> change;
        // Null when the case needs no file beforehand.
        const char* existingFile;  // made before the attempt
        UserAdmin::AddResult result;
        QString message;
    };
    const QString required = QStringLiteral("Полетата /Име/,/Фамилия/,/Потребител/ и /Парола/ са задължителни!");
    const QString taken = QStringLiteral("Вече съществува потребител с това име! Променете имената!");
    // A first name of blanks counts as missing, just like an empty field. For the databases,
    // either file of the pair is enough for a refusal.
    const Case cases[] = {
        {"no first name", [](NewUser& u) { u.firstName = "  "; }, nullptr, UserAdmin::AddResult::MissingFields, required},
        {"no family name", [](NewUser& u) { u.familyName.clear(); }, nullptr, UserAdmin::AddResult::MissingFields, required},
        {"no user name", [](NewUser& u) { u.userName.clear(); }, nullptr, UserAdmin::AddResult::MissingFields, required},
        {"no password", [](NewUser& u) { u.password.clear(); }, nullptr, UserAdmin::AddResult::MissingFields, required},
        {"main database exists", [](NewUser&) {}, "Sanvoro_ГеоргиСтоянов.gdb", UserAdmin::AddResult::AlreadyExists, taken},
        {"documents database exists", [](NewUser&) {}, "DOCUMENTS_ГеоргиСтоянов.gdb", UserAdmin::AddResult::AlreadyExists,
         taken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.records.clear();
        // Clears what the previous case left; otherwise the documents case would be refused
        // because of the main database file still lying there. The list is read once before the
        // loop, so deleting does not disturb it.
        for (const QString& f : dataFiles()) QFile::remove(Folders::join(Folders::dataDir(), f));
        if (c.existingFile) {
            // The block closes the file, so its text is on disk before addUser looks for it.
            QFile f(Folders::join(Folders::dataDir(), QString::fromUtf8(c.existingFile)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("not a database");
        }
        NewUser u = georgi();
        c.change(u);
        EXPECT_EQ(admin.addUser(u, QStringLiteral("A B")), c.result);
        ASSERT_EQ(messages.records.size(), 1u);
        EXPECT_EQ(messages.records[0].caption, QStringLiteral("Внимание!"));
        EXPECT_EQ(messages.records[0].text, c.message);
        // Just the prepared file may be there: a refusal must not leave the other half of the pair
        // behind.
        EXPECT_EQ(dataFiles(), c.existingFile ? QStringList{QString::fromUtf8(c.existingFile)} : QStringList());
        EXPECT_EQ(raw(File::Nastr), nastr);
        EXPECT_EQ(raw(File::DocName), docName);
        if (c.existingFile) {  // the file already there is left as it was
            QFile f(Folders::join(Folders::dataDir(), QString::fromUtf8(c.existingFile)));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("not a database"));
        }
    }
}

// The three control files change together or not at all, since a path added without its name would
// break the pairing that removal depends on.
TEST_F(UserAdminTest, WhenAControlFileCannotBeWrittenNoneChangesAndTheNewDatabasesGo)
{
    putRaw(File::Nastr, crlf({dbPath}));
    putRaw(File::AnkNast, crlf({"/d.gdb"}));
    ASSERT_TRUE(QDir().mkpath(ControlFiles::path(File::DocName)));  // cannot be replaced by a file

    EXPECT_EQ(admin.addUser(georgi(), QStringLiteral("A B")), UserAdmin::AddResult::ControlFilesFailed);
    EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(UserAdmin::kControlFilesFailed)});
    // This file and AnkNast could have been written, yet both must keep their old bytes because
    // DocName failed.
    EXPECT_EQ(raw(File::Nastr), crlf({dbPath}));
    EXPECT_EQ(raw(File::AnkNast), crlf({"/d.gdb"}));
    EXPECT_TRUE(dataFiles().isEmpty());  // a retry with the same names is not refused
}

TEST_F(UserAdminTest, RemovingAUserTakesOutOneLineOfEachFileAndKeepsAllOthers)
{
    // 35 doctors: more than the 30 the removal list once held.
    QStringList paths, names;
    for (int i = 1; i <= 35; ++i) {
        // The connected database takes the third place, so the current doctor is neither first nor
        // last.
        paths << (i == 3 ? dbPath : QStringLiteral("/practice/Data/Sanvoro_%1.gdb").arg(i));
        names << QStringLiteral("Лекар %1").arg(i);
    }
    putRaw(File::Nastr, crlf(paths));
    putRaw(File::DocName, crlf(names));
    // One line against 35 in the other two files: removal neither compares this file with them nor
    // changes it.
    putRaw(File::AnkNast, crlf({"/d.gdb"}));
    // Positions count from 1 while removeUser takes an index from 0, so position 3 and index 2 are
    // the same doctor.
    ASSERT_EQ(admin.currentPosition(), 3);
    EXPECT_EQ(UserAdmin::registeredUsers(), names);

    // The connected doctor stays, and nothing is written.
    EXPECT_EQ(admin.removeUser(2), UserAdmin::RemoveResult::IsCurrent);
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].caption, QStringLiteral("Внимание!"));
    EXPECT_EQ(messages.records[0].text, QStringLiteral("Не може да премахнете текущия потребител!"));
    EXPECT_EQ(raw(File::Nastr), crlf(paths));
    EXPECT_EQ(raw(File::DocName), crlf(names));

    // Nothing chosen is answered by the result alone; the message count at the end of the test is
    // still 1.
    EXPECT_EQ(admin.removeUser(-1), UserAdmin::RemoveResult::NothingChosen);

    // Another doctor, before and after the 30th line.
    for (int index : {4, 31}) {
        ASSERT_EQ(admin.removeUser(index), UserAdmin::RemoveResult::Removed);
        // The expected lists shrink with the files, so the next index counts in the shortened
        // list: after index 4 is gone, index 31 is "Лекар 33".
        paths.removeAt(index);
        names.removeAt(index);
        EXPECT_EQ(raw(File::Nastr), crlf(paths));
        EXPECT_EQ(raw(File::DocName), crlf(names));
    }
    EXPECT_EQ(ControlFiles::lines(File::Nastr).size(), 33);
    EXPECT_EQ(raw(File::AnkNast), crlf({"/d.gdb"}));
    EXPECT_TRUE(QFileInfo::exists(dbPath));
    EXPECT_EQ(messages.records.size(), 1u);
}

// The removal pairs a name with its database as the log-in does: blank lines of either file shift nothing, and
// only the chosen doctor's two lines go. Files that name a different number of doctors remove nobody.
TEST_F(UserAdminTest, RemovalTakesTheChosenDoctorsOwnLinesWhateverBlankLinesTheFilesHold)
{
    // Without the blank lines the pairs are Анна with /a.gdb, Борис with /b.gdb and Цвета with
    // dbPath, although Борис is on the third line of his file and /b.gdb on the second of its own.
    putRaw(File::Nastr, crlf({"/a.gdb", "/b.gdb", "", dbPath}));
    putRaw(File::DocName, crlf({"Анна", "", "Борис", "Цвета"}));
    EXPECT_EQ(UserAdmin::registeredUsers(), (QStringList{"Анна", "Борис", "Цвета"}));
    // The path is on the fourth line but is the third one that is not blank.
    EXPECT_EQ(admin.currentPosition(), 3);
    EXPECT_EQ(admin.removeUser(2), UserAdmin::RemoveResult::IsCurrent);
    messages.records.clear();

    // Index 1 is the second doctor, not the second line. Cutting by line would take the blank out
    // of DocName and leave Борис without a database. The blank lines themselves stay where they
    // were.
    ASSERT_EQ(admin.removeUser(1), UserAdmin::RemoveResult::Removed);
    EXPECT_EQ(raw(File::Nastr), crlf({"/a.gdb", "", dbPath}));
    EXPECT_EQ(raw(File::DocName), crlf({"Анна", "", "Цвета"}));
    EXPECT_EQ(admin.currentPosition(), 2);

    // Three names now face the two paths left in Nastr, whose blank line is not counted.
    const QByteArray names = crlf({"Анна", "Борис", "Цвета"});
    putRaw(File::DocName, names);
    // Even the first doctor is refused: with unequal counts nothing tells which name lacks its
    // database, so no pair can be relied on.
    EXPECT_EQ(admin.removeUser(0), UserAdmin::RemoveResult::FilesDisagree);
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_TRUE(messages.records[0].text.startsWith(
        QStringLiteral("Във файла DocName.txt са записани имената на 3 лекари, а във файла nastr.txt – 2 бази данни.")))
        << messages.records[0].text.toStdString();
    EXPECT_EQ(raw(File::Nastr), crlf({"/a.gdb", "", dbPath}));
    EXPECT_EQ(raw(File::DocName), names);
}

TEST_F(UserAdminTest, WithTheConnectedDatabaseUnlistedNoDoctorIsCurrent)
{
    putRaw(File::Nastr, crlf({"/a.gdb", "/b.gdb"}));
    putRaw(File::DocName, crlf({"A", "B"}));
    // 0 means the connected database is not listed. It must not be read as index 0, or the first
    // doctor could not be removed.
    EXPECT_EQ(admin.currentPosition(), 0);
    ASSERT_EQ(admin.removeUser(0), UserAdmin::RemoveResult::Removed);
    EXPECT_EQ(raw(File::Nastr), crlf({"/b.gdb"}));
    EXPECT_EQ(raw(File::DocName), crlf({"B"}));
}

TEST_F(UserAdminTest, TheCurrentUserRowIsCheckedInOrderAndSavedWithAHashedPassword)
{
    dm.Users.open();
    struct Case {
        QVariantMap values;
        // No value means the password was not touched; an empty string means it was typed and left
        // empty. A new row is refused in both cases.
        std::optional<QString> typed;
        QString message;
    };
    // Holds no U_PASSWORD, which is why an untouched password is refused for a new row.
    const QVariantMap full{{"USER_NAME", "ivan"}, {"RIGHTS", 2}, {"EGN", "8001010001"}};
    auto without = [&](const char* field) {
        QVariantMap m = full;
        m.remove(QLatin1String(field));
        return m;
    };
    QVariantMap shortEgn = full;
    shortEgn["EGN"] = "800101000";
    // The checks run in the order user name, password, rights, EGN, and stop at the first failure:
    // the first case lacks all four and gets just the message about the user name. The last EGN
    // has nine digits instead of ten.
    const Case cases[] = {
        {QVariantMap{}, std::nullopt, QStringLiteral("Въведете потребител")},
        {full, std::nullopt, QStringLiteral("Въведете парола!")},
        {full, QString(), QStringLiteral("Въведете парола!")},
        {without("RIGHTS"), QStringLiteral("p"), QStringLiteral("Въведете ниво на достъп!")},
        {without("EGN"), QStringLiteral("p"), QStringLiteral("Некоректен ЕГН!")},
        {shortEgn, QStringLiteral("p"), QStringLiteral("Некоректен ЕГН!")},
    };
    for (const Case& c : cases) {
        messages.records.clear();
        // A failed check leaves the row in editing, so the previous case's row is dropped before a
        // new one is begun.
        dm.Users.cancel();
        dm.Users.append();
        for (auto it = c.values.begin(); it != c.values.end(); ++it) dm.Users.setValue(it.key(), it.value());
        EXPECT_EQ(admin.saveCurrentUser(c.typed), UserAdmin::SaveResult::CheckFailed) << c.message.toStdString();
        ASSERT_EQ(messages.records.size(), 1u);
        EXPECT_EQ(messages.records[0].caption, QStringLiteral("Внимание"));
        EXPECT_EQ(messages.records[0].text, c.message);
    }
    EXPECT_EQ(peek("SELECT COUNT(*) FROM USERS").toInt(), 0);

    // All filled: saved, committed, and the typed password is stored only as its hash.
    messages.records.clear();
    // Continues with the row of the last case, still being edited, where the short EGN was the one
    // thing wrong.
    dm.Users.setValue("EGN", "8001010001");
    ASSERT_EQ(admin.saveCurrentUser(QStringLiteral("нова парола")), UserAdmin::SaveResult::Saved);
    EXPECT_TRUE(messages.records.empty());
    const QString stored = peek("SELECT U_PASSWORD FROM USERS WHERE EGN = '8001010001'").toString();
    EXPECT_TRUE(verifyPassword(QStringLiteral("нова парола"), stored));
    EXPECT_NE(stored, QStringLiteral("нова парола"));

    // An untouched password keeps the stored value; nothing to save when nothing is being edited.
    dm.Users.edit(0);
    dm.Users.setValue("PHONE", "0888");
    ASSERT_EQ(admin.saveCurrentUser(std::nullopt), UserAdmin::SaveResult::Saved);
    EXPECT_EQ(peek("SELECT U_PASSWORD FROM USERS").toString(), stored);
    // The save above ended the editing, so a second call finds no row to store.
    EXPECT_EQ(admin.saveCurrentUser(std::nullopt), UserAdmin::SaveResult::NotEditing);
}

TEST_F(UserAdminTest, AUserWithAnotherUsersEgnIsRefusedAndTheEgnEmptied)
{
    execute("INSERT INTO USERS (USER_ID, USER_NAME, U_PASSWORD, RIGHTS, EGN) VALUES (0, 'a', 'x', 1, '8001010001')");
    dm.Users.open();
    dm.Users.append();
    dm.Users.setValue("USER_NAME", "b");
    // Zero is a valid level of rights; the check rejects a missing value, not 0.
    dm.Users.setValue("RIGHTS", 0);
    dm.Users.setValue("EGN", "8001010001");
    // Refused, not CheckFailed: every field passes its own check, and the row fails because
    // another user has the same EGN.
    EXPECT_EQ(admin.saveCurrentUser(QStringLiteral("p")), UserAdmin::SaveResult::Refused);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Вече съществува потребител с това ЕГН!")});
    EXPECT_EQ(dm.Users.state(), db::Table::State::Insert);  // still editing, to be corrected
    EXPECT_TRUE(dm.Users.bufferValue("EGN").toString().isEmpty());
    EXPECT_EQ(dm.Users.bufferValue("USER_NAME").toString(), "b");

    messages.records.clear();
    // The same row is carried on, so the user name and rights set earlier are still in it and just
    // the EGN is typed again.
    dm.Users.setValue("EGN", "8001010002");
    EXPECT_EQ(admin.saveCurrentUser(QStringLiteral("p")), UserAdmin::SaveResult::Saved);
    EXPECT_EQ(peek("SELECT COUNT(*) FROM USERS").toInt(), 2);
}
