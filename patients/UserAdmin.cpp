/*
 * Works on three things that belong together: the edited row of the Users table, a user's pair of
 * database files, and the text control files that list them. Saving checks the table's edit
 * buffer, then posts and commits it. Adding first creates and fills both databases, then registers
 * them in the control files, and takes back what was done when one of these steps fails. Removing
 * pairs names with database paths and takes one line from each of two files. The control files are
 * snapshotted before the first write so that they can be put back.
 */
#include "patients/UserAdmin.h"

#include <QFile>
#include <QFileInfo>

#include "patients/ControlFiles.h"
#include "patients/DiagnosisSample.h"
#include "patients/DrugSample.h"
#include "patients/ReferenceLists.h"
#include "platform/core/Folders.h"
#include "platform/core/PasswordHash.h"
#include "platform/core/Settings.h"
#include "platform/db/Query.h"
#include "platform/db/ScriptRunner.h"
#include "platform/text/Cp1251.h"
#include "platform/ui/Messages.h"
#include "shell/DataModule1.h"
#include "shell/DoctorList.h"
#include "shell/ErrorLog.h"

namespace quorvel {

namespace {

const QString kCaption = QStringLiteral("Внимание");
const QString kCaptionBang = QStringLiteral("Внимание!");

using File = ControlFiles::File;

db::ConnectOptions adminOptions() { return db::ConnectOptions::fromSettings(); }

bool keepsInFileName(QChar c)
{
    if (!c.isLetter() && !c.isDigit()) return false;
    // Only what nastr.txt can hold: a character without a Windows-1251 form would come back as '?'.
    const QString one(c);
    return text::fromCp1251(text::toCp1251(one)) == one;
}

void removeFiles(const QStringList& paths)
{
    for (const QString& p : paths) QFile::remove(p);
}

}  // namespace

UserAdmin::UserAdmin(TDataModule1& dm) : dm_(dm) {}

// ---------------------------------------------------------------------------------------------------------
// The current user row

UserAdmin::SaveResult UserAdmin::saveCurrentUser(const std::optional<QString>& typedPassword)
{
    db::Table& t = dm_.Users;
    if (t.state() != db::Table::State::Edit && t.state() != db::Table::State::Insert) return SaveResult::NotEditing;

    // When nothing was typed, the buffer's stored value stands in, so the emptiness test below
    // works for both cases.
    const QString password = typedPassword ? *typedPassword : t.bufferValue(QStringLiteral("U_PASSWORD")).toString();
    QString problem;
    if (t.bufferValue(QStringLiteral("USER_NAME")).toString().isEmpty())
        problem = QStringLiteral("Въведете потребител");
    else if (password.isEmpty())
        problem = QStringLiteral("Въведете парола!");
    else if (t.bufferValue(QStringLiteral("RIGHTS")).toString().isEmpty())
        problem = QStringLiteral("Въведете ниво на достъп!");
    else if (t.bufferValue(QStringLiteral("EGN")).toString().size() != 10)
        problem = QStringLiteral("Некоректен ЕГН!");
    if (!problem.isEmpty()) {
        ui::showMessage(kCaption, problem);
        return SaveResult::CheckFailed;
    }

    // Hashed only after the checks pass, and only when typed: hashing the buffer's own value would
    // replace a stored hash with the hash of a hash.
    if (typedPassword) t.setValue(QStringLiteral("U_PASSWORD"), hashPassword(*typedPassword));
    try {
        t.post();
        // A saved user row is made durable at once rather than left to whatever commits the shared
        // transaction later.
        t.transaction().commit();
    } catch (const db::DbError& e) {
        // Only an error reported by the server is turned into a message; other database errors go
        // on to the caller.
        if (!e.isServerError()) throw;
        // A uniqueness violation is taken to be about the EGN. With the buffer's EGN emptied, the
        // next save stops at the ten-character check until a new one is entered.
        if (e.isUniqueViolation()) {
            ui::showMessage(kCaption, QStringLiteral("Вече съществува потребител с това ЕГН!"));
            t.setValue(QStringLiteral("EGN"), QString());
        } else {
            ui::showMessage(kCaption, QStringLiteral("Грешка при запис: ") + e.message());
        }
        return SaveResult::Refused;
    }
    return SaveResult::Saved;
}

// ---------------------------------------------------------------------------------------------------------
// Adding a user

QString UserAdmin::fileNamePart(const QString& firstName, const QString& familyName)
{
    // The names are joined without a separator: "Ana-Maria" and "Petrova" give "AnaMariaPetrova".
    // The result is empty when neither name has a usable character, which addUser refuses.
    QString out;
    for (QChar c : firstName + familyName)
        if (keepsInFileName(c)) out += c;
    return out;
}

QString UserAdmin::mainDatabasePath(const QString& part)
{
    return Folders::join(Folders::dataDir(), QStringLiteral("Sanvoro_") + part + QStringLiteral(".gdb"));
}

QString UserAdmin::documentsDatabasePath(const QString& part)
{
    return Folders::join(Folders::dataDir(), QStringLiteral("DOCUMENTS_") + part + QStringLiteral(".gdb"));
}

UserAdmin::AddResult UserAdmin::addUser(const NewUser& user, const QString& currentUserName)
{
    // The destructor runs at every return of addUser, so reopening Users is tried whatever the
    // outcome. Errors are swallowed there because an exception leaving a destructor would end the
    // program.
    struct ReopenUsers {
        TDataModule1& dm;
        ~ReopenUsers()
        {
            try {
                if (dm.SanvoroDB.isConnected() && !dm.Users.isOpen()) dm.Users.open();
            } catch (const db::DbError&) {
            }
        }
    } reopen{dm_};

    const QString first = user.firstName.trimmed();
    const QString family = user.familyName.trimmed();
    if (first.isEmpty() || family.isEmpty() || user.userName.trimmed().isEmpty() || user.password.isEmpty()) {
        ui::showMessage(kCaptionBang,
                        QStringLiteral("Полетата /Име/,/Фамилия/,/Потребител/ и /Парола/ са задължителни!"));
        return AddResult::MissingFields;
    }

    const QString part = fileNamePart(first, family);
    if (part.isEmpty()) {
        ui::showMessage(kCaptionBang, QString::fromUtf8(kBadNames));
        return AddResult::BadNames;
    }
    const QString mainPath = mainDatabasePath(part);
    const QString docPath = documentsDatabasePath(part);
    // Either file alone is enough to refuse. Since neither path exists past this point, deleting
    // the paths in made later does not take an older user's databases.
    if (QFile::exists(mainPath) || QFile::exists(docPath)) {
        ui::showMessage(kCaptionBang, QStringLiteral("Вече съществува потребител с това име! Променете имената!"));
        return AddResult::AlreadyExists;
    }

    // The two databases are made from the program's own schema scripts and filled in their own attachment, so
    // the connected database and every window bound to it are left alone.
    Folders::ensure(Folders::dataDir());
    QStringList made;
    try {
        createNewDatabases(mainPath, docPath, user, made);
    } catch (const db::DbError& e) {
        appendErrorEntry(QStringLiteral("Нов потребител: ") + e.message());
        removeFiles(made);
        ui::showMessage(kCaptionBang, QString::fromUtf8(kCreateFailed));
        return AddResult::CreateFailed;
    }

    // The control files: all three change or none does.
    const auto nastr = ControlFiles::snapshot(File::Nastr);
    // Taken before the first append, since restore needs the contents as they were before any of
    // the three files changed.
    const auto docName = ControlFiles::snapshot(File::DocName);
    const auto ankNast = ControlFiles::snapshot(File::AnkNast);
    const QString newName = first + QLatin1Char(' ') + family;
    bool ok = true;
    if (nastr) ok = ControlFiles::append(File::Nastr, mainPath);
    if (ok) {
        // Names counted as the log-in pairs them: blank lines name nobody.
        int names = 0;
        for (const QString& line : docName ? ControlFiles::splitLines(*docName) : QStringList())
            if (!line.trimmed().isEmpty()) ++names;
        // With two or more names the new one is added at the end. With none or one, the file is
        // written anew as two lines, the current user's name and the new one, so the current user
        // is named as well.
        ok = names > 1 ? ControlFiles::append(File::DocName, newName)
                       : ControlFiles::write(File::DocName, {currentUserName.trimmed(), newName});
    }
    if (ok && ankNast) ok = ControlFiles::append(File::AnkNast, docPath);
    // All three are put back, even those not reached, and the new databases go too; left on disk
    // they would make a second attempt end in AlreadyExists.
    if (!ok) {
        ControlFiles::restore(File::Nastr, nastr);
        ControlFiles::restore(File::DocName, docName);
        ControlFiles::restore(File::AnkNast, ankNast);
        removeFiles(made);
        ui::showMessage(kCaptionBang, QString::fromUtf8(kControlFilesFailed));
        return AddResult::ControlFilesFailed;
    }

    ui::showMessage(kCaptionBang, QStringLiteral("Поставянето на нов потребител приключи!"));
    return AddResult::Added;
}

void UserAdmin::createNewDatabases(const QString& mainPath, const QString& documentsPath, const NewUser& user,
                                   QStringList& made)
{
    const QString schema = Folders::join(Folders::shippedDataDir(), QStringLiteral("schema"));
    made << mainPath;
    db::createDatabaseFromScript(mainPath, Folders::join(schema, QStringLiteral("main.sql")), adminOptions());
    made << documentsPath;
    db::createDatabaseFromScript(documentsPath, Folders::join(schema, QStringLiteral("documents.sql")), adminOptions());

    db::Database fresh;
    fresh.connect(mainPath, adminOptions());
    db::Transaction tra(fresh);
    db::TransactionGuard guard(tra);
    db::Query q(fresh, tra);
    q.setSql(QStringLiteral("UPDATE COMMONDATA SET DOCDB = ?"));
    q.setParams({documentsPath});
    q.open();

    // One list serves both statements below: the column order is the same, and the INSERT writes
    // USER_ID as a literal 0, which leaves five placeholders. The password is hashed once, here.
    const QVariantList values = {user.userName.trimmed(), hashPassword(user.password), user.firstName.trimmed(),
                                 user.secondName.trimmed(), user.familyName.trimmed()};
    // The UPDATE has no WHERE, so an account row the script put in is overwritten by the typed
    // one; zero affected rows means there was none.
    q.setSql(QStringLiteral("UPDATE USERS SET USER_NAME = ?, U_PASSWORD = ?, FIRST_NAME = ?, SECOND_NAME = ?, "
                            "FAMILI_NAME = ?"));
    q.setParams(values);
    q.open();
    if (q.rowsAffected() == 0) {
        // A database made from the schema has no account yet: the typed one becomes its first user.
        q.setSql(QStringLiteral("INSERT INTO USERS (USER_ID, USER_NAME, U_PASSWORD, FIRST_NAME, SECOND_NAME, "
                                "FAMILI_NAME) VALUES (0, ?, ?, ?, ?, ?)"));
        q.setParams(values);
        q.open();
    }
    q.close();
    guard.commit();
    // Called after the commit because the loaders get the connection, not this transaction; the
    // account is already stored when they run.
    loadShippedLists(fresh);
    fresh.disconnect();
}

void UserAdmin::loadShippedLists(db::Database& fresh)
{
    // The diagnoses a doctor can choose before the first code-list update; an installation without the sample
    // file starts with an empty list.
    if (QFileInfo::exists(DiagnosisSample::defaultPath())) DiagnosisSample::loadInto(fresh);
    // The specialities, funds, regions and municipalities the doctor record and the first-run page choose from,
    // the health programmes and the immunisation calendar.
    if (ReferenceLists::shipped()) ReferenceLists::loadInto(fresh);
    // The sample drug list, after the diagnoses it is related to.
    if (DrugSample::shipped()) DrugSample::loadInto(fresh);
}

// ---------------------------------------------------------------------------------------------------------
// Removing a user

namespace {

nastr::DoctorList listedDoctors()
{
    return nastr::pairDoctors(ControlFiles::lines(File::DocName), ControlFiles::lines(File::Nastr));
}

}  // namespace

QStringList UserAdmin::registeredUsers()
{
    const nastr::DoctorList doctors = listedDoctors();
    if (doctors.agree()) return doctors.offeredNames();
    // Shown as the file names them, though none can be removed until the files agree again.
    QStringList names;
    for (const QString& line : ControlFiles::lines(File::DocName))
        if (!line.trimmed().isEmpty()) names << line.trimmed();
    return names;
}

// indexOfPath counts from 0 and gives -1 for an unlisted path, so adding 1 turns the first doctor
// into 1 and no match into 0.
int UserAdmin::currentPosition() const { return listedDoctors().indexOfPath(dm_.SanvoroDB.path()) + 1; }

UserAdmin::RemoveResult UserAdmin::removeUser(int index)
{
    if (index < 0) return RemoveResult::NothingChosen;
    const nastr::DoctorList doctors = listedDoctors();
    // Checked before the index is used: while the files disagree, no index can be tied to one name
    // and one path.
    if (!doctors.agree()) {
        ui::showMessage(kCaptionBang, doctors.disagreement());
        return RemoveResult::FilesDisagree;
    }
    if (size_t(index) >= doctors.doctors.size()) return RemoveResult::NothingChosen;
    if (index == doctors.indexOfPath(dm_.SanvoroDB.path())) {
        ui::showMessage(kCaptionBang, QStringLiteral("Не може да премахнете текущия потребител!"));
        return RemoveResult::IsCurrent;
    }
    // The doctor's own two lines go; every other line of both files stays as it was, blank ones too.
    const nastr::Doctor& gone = doctors.doctors[size_t(index)];
    const auto nastr = ControlFiles::snapshot(File::Nastr);
    const auto docName = ControlFiles::snapshot(File::DocName);
    QStringList paths = ControlFiles::splitLines(nastr.value_or(QByteArray()));
    QStringList names = ControlFiles::splitLines(docName.value_or(QByteArray()));
    // pathLine and nameLine count from 1 and can differ, since blank lines take no part in the
    // pairing. If DocName.txt holds "A", an empty line and "B", then B has index 1 but nameLine 3,
    // so removeAt(2) takes it out.
    paths.removeAt(gone.pathLine - 1);
    names.removeAt(gone.nameLine - 1);
    // The second write is tried only if the first succeeds; after either failure both files are
    // put back, so that they go on agreeing.
    if (!ControlFiles::write(File::Nastr, paths) || !ControlFiles::write(File::DocName, names)) {
        ControlFiles::restore(File::Nastr, nastr);
        ControlFiles::restore(File::DocName, docName);
        ui::showMessage(kCaptionBang, QString::fromUtf8(kControlFilesFailed));
        return RemoveResult::WriteFailed;
    }
    return RemoveResult::Removed;
}

}  // namespace quorvel
