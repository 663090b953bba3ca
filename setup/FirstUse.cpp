#include "setup/FirstUse.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <limits>

#include "patients/ControlFiles.h"
#include "patients/DrugSample.h"
#include "patients/UserAdmin.h"
#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "shell/LocUser.h"
#include "shell/LocalCache.h"

namespace quorvel::setup {

namespace {

using File = ControlFiles::File;

FirstUseResult failed(const QString& message) { return {FirstUseResult::Outcome::Failed, message}; }

qint32 newWorkstationId() { return QRandomGenerator::system()->bounded(1, std::numeric_limits<qint32>::max()); }

// The workstation row keeps the identifier it has; a new row gets a new one. Workstations of one practice
// share its databases, where the identifier names the workstation, so it is drawn at random.
bool prepareWorkstationRow(QString* error)
{
    const LocUser table;
    if (localdb::isValidTableFile(table.path(), LocUser::definition())) {
        if (table.progId()) return true;
        return table.write({{QStringLiteral("ProgId"), newWorkstationId()}}, error);
    }
    return table.create(newWorkstationId(), error);
}

bool setDefaultArchiveFolder(const QString& mainPath, QString* error)
{
    const QString folder = Folders::defaultArchiveDir();
    if (!Folders::ensure(folder)) {
        *error = QStringLiteral("Папката за архив %1 не може да бъде създадена.").arg(folder);
        return false;
    }
    try {
        db::Database d;
        d.connect(mainPath, db::ConnectOptions::fromSettings());
        if (db::executeCommitted(d, QStringLiteral("UPDATE SECPARAM SET ARX_PATH = ?"), {folder}) == 0)
            db::executeCommitted(d, QStringLiteral("INSERT INTO SECPARAM (ARX_PATH) VALUES (?)"), {folder});
        d.disconnect();
    } catch (const db::DbError& e) {
        *error = QStringLiteral("Папката за архив не може да бъде записана в базата данни: ") + e.message();
        return false;
    }
    return true;
}

// How the practice logs in the first time: the account's name, and where its password is written (never the password:
// whoever reads the console may not be the doctor).
QString logInText(const QString& userName)
{
    const QString key = QString::fromLatin1(kFirstPasswordKey);
    const QString where = Settings::value(key).isValid()
                              ? QStringLiteral("паролата е записана в настройката %1 във файла %2")
                                    .arg(key, QDir::toNativeSeparators(Settings::filePath()))
                              : QStringLiteral("първоначалната парола е посочена във файла README.md на Quorvel");
    return QStringLiteral("Работното място е подготвено. Стартирайте quorveldesk и влезте с потребителското име „%1“; "
                          "%2. След първото влизане сменете паролата от „Служебни данни“ / „Потребители“.")
        .arg(userName, where);
}

}  // namespace

QString firstMainDatabasePath() { return Folders::join(Folders::dataDir(), QStringLiteral("Sanvoro.gdb")); }
QString firstDocumentsDatabasePath() { return Folders::join(Folders::dataDir(), QStringLiteral("DOCUMENTS.gdb")); }

FirstUseResult prepareFirstUse(const std::function<QString()>& defaultPrinter)
{
    if (ControlFiles::exists(File::Nastr)) return {FirstUseResult::Outcome::AlreadyPrepared, {}};

    const QString userName = Settings::text(QString::fromLatin1(kFirstUserNameKey), QString::fromLatin1(kDefaultFirstUserName)).trimmed();
    const QString password = Settings::text(QString::fromLatin1(kFirstPasswordKey), QString::fromLatin1(kDefaultFirstPassword));
    if (userName.isEmpty() || password.isEmpty())
        return failed(QStringLiteral("Потребителското име и паролата на първоначалния потребител (настройки %1 и %2) не "
                                     "могат да бъдат празни.")
                          .arg(QString::fromLatin1(kFirstUserNameKey), QString::fromLatin1(kFirstPasswordKey)));

    const QString mainPath = firstMainDatabasePath();
    const QString docPath = firstDocumentsDatabasePath();
    // A database without nastr.txt may hold a practice's records: it is never overwritten or deleted.
    for (const QString& p : {mainPath, docPath})
        if (QFileInfo::exists(p))
            return failed(QStringLiteral("Файлът %1 вече съществува, а %2 липсва. Проверете папката на програмата: "
                                         "базата данни не е променена.")
                              .arg(p, ControlFiles::path(File::Nastr)));

    for (const QString& dir : {Folders::programDir(), Folders::dataDir()})
        if (!Folders::ensure(dir)) return failed(QStringLiteral("Папката %1 не може да бъде създадена.").arg(dir));

    QString error;
    if (!localcache::prepareWorkstationTables(&error) || !prepareWorkstationRow(&error))
        return failed(QStringLiteral("Локалните таблици не могат да бъдат създадени: ") + error);
    // The drug files the prescription save checks against, until the drug-list update installs the fund's.
    if (!DrugSample::installFiles())
        return failed(QStringLiteral("Файловете на лекарствения списък не могат да бъдат записани в ") + Folders::localDir());
    if (defaultPrinter) {
        // The workstation's documents go to the system's default printer; a failure leaves the choice empty,
        // which means the same printer.
        const QString printer = defaultPrinter();
        if (!printer.isEmpty()) LocUser().setInstallPrinters(printer, QString());
    }

    QStringList made;
    auto undo = [&made] {
        for (const QString& p : made) QFile::remove(p);
    };
    try {
        NewUser account;
        account.userName = userName;
        account.password = password;
        UserAdmin::createNewDatabases(mainPath, docPath, account, made);
    } catch (const db::DbError& e) {
        undo();
        return failed(QStringLiteral("Базите данни не могат да бъдат създадени: ") + e.message());
    }
    // The exit copies from the first day: an archive folder in the practice folder, which the practice settings
    // ("Път до архива") move elsewhere, e.g. to another disk.
    if (!setDefaultArchiveFolder(mainPath, &error)) {
        undo();
        return failed(error);
    }

    // nastr.txt last: while it is missing, the practice counts as not prepared.
    made << ControlFiles::path(File::AnkNast) << ControlFiles::path(File::DocName);
    if (!ControlFiles::write(File::AnkNast, {docPath}) || !ControlFiles::write(File::DocName, {userName}) ||
        !ControlFiles::write(File::Nastr, {mainPath})) {
        made << ControlFiles::path(File::Nastr);
        undo();
        return failed(QStringLiteral("Файловете до програмата не могат да бъдат записани в ") + Folders::programDir());
    }
    return {FirstUseResult::Outcome::Prepared, logInText(userName)};
}

}  // namespace quorvel::setup
