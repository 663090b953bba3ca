#pragma once
// Users of the practice and their databases: the checks and the save of the current user row, adding a
// user (a new pair of main and documents databases made from the program's schema scripts, registered in the
// control files beside the program) and removing a user from those control files. Every message goes
// through ui::showMessage; the users window only gathers the input and shows the result.

#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel {

class TDataModule1;
namespace db {
class Database;
}

struct NewUser {
    QString firstName;
    QString secondName;
    QString familyName;
    QString userName;
    QString password;
    QString email;  // shown in the window only; a new database starts without it
};

class UserAdmin {
public:
    explicit UserAdmin(TDataModule1& dm);

    // --- the current user row (table Users of the data module) ---

    enum class SaveResult { NotEditing, CheckFailed, Refused, Saved };
    // Runs the checks of closing the window on the row being edited or inserted and posts it. typedPassword
    // is the password typed in the window since the row was loaded (std::nullopt when untouched); it is
    // stored as its salted hash. Refused: the database did not take the row; for a repeated ЕГН the buffer's
    // EGN is emptied. A saved row is committed.
    SaveResult saveCurrentUser(const std::optional<QString>& typedPassword);

    // --- adding a user ---

    enum class AddResult { MissingFields, BadNames, AlreadyExists, CreateFailed, ControlFilesFailed, Added };
    // currentUserName: "first family" of the current user row, for a DocName.txt that lists fewer than two
    // doctors.
    AddResult addUser(const NewUser& user, const QString& currentUserName);

    // The typed first and family names run together with everything but letters and digits left out, so
    // that no typed text can reach outside the Data folder or name a second file. Letters are kept in any
    // alphabet that Windows-1251 writes (Latin and Cyrillic), since the path is stored in nastr.txt.
    static QString fileNamePart(const QString& firstName, const QString& familyName);
    static QString mainDatabasePath(const QString& fileNamePart);       // Data/Sanvoro_<part>.gdb
    static QString documentsDatabasePath(const QString& fileNamePart);  // Data/DOCUMENTS_<part>.gdb

    // --- removing a user ---

    // The doctors of DocName.txt, paired with their databases as the log-in pairs them (shell/DoctorList.h); when
    // the two files disagree, the names DocName.txt lists (none can then be removed).
    static QStringList registeredUsers();
    // 1-based position among registeredUsers() of the doctor whose database is connected; 0 when none is.
    int currentPosition() const;

    enum class RemoveResult { NothingChosen, IsCurrent, FilesDisagree, WriteFailed, Removed };
    // index: 0-based item of registeredUsers(). Takes that doctor's name out of DocName.txt and his database's
    // line out of nastr.txt; every other line of both files stays, in its order. Refused, with the reason, while
    // the two files disagree. The database files stay on disk; AnkNast.txt is not touched.
    RemoveResult removeUser(int index);

    static constexpr const char* kControlFilesFailed = "Файловете до програмата не могат да бъдат записани!";
    static constexpr const char* kCreateFailed = "Базите данни на новия потребител не могат да бъдат създадени!";
    static constexpr const char* kBadNames = "Името и фамилията трябва да съдържат букви или цифри!";

    // Makes a new pair of databases from the program's own schema scripts, points the main one at its documents
    // database, gives it the typed account (the first-use preparation of a workstation does the same for the
    // initial account) and loads the shipped lists into it (loadShippedLists). Each file is added to
    // made before it is created, so that a caller whose creation fails knows what to remove. Throws DbError.
    static void createNewDatabases(const QString& mainPath, const QString& documentsPath, const NewUser& user,
                                   QStringList& made);
    // The lists that ship in data/codelists, each into its tables while they are empty: the diagnosis sample, the
    // reference lists, the health programmes, the immunisation calendar and the sample drug list. Throws DbError.
    static void loadShippedLists(db::Database& db);

private:

    TDataModule1& dm_;
};

}  // namespace quorvel
