#include "platform/office/DesktopOpen.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <optional>

#include "platform/ui/Messages.h"

namespace quorvel::office {

namespace {

DesktopOpener& testOpener()
{
    static DesktopOpener opener;
    return opener;
}

// Whether the desktop names a program for files of this kind; nothing when it cannot tell. (The desktop's own
// opener starts its helper and reports success whether or not a program then opens the file.)
std::optional<bool> desktopHasProgramFor(const QString& mimeType)
{
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty()) return std::nullopt;
    QProcess p;
    p.start(query, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!p.waitForFinished(5000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(1000);
        return std::nullopt;
    }
    return !p.readAllStandardOutput().trimmed().isEmpty();
}

bool openWithDesktop(const QString& path)
{
    if (testOpener()) return testOpener()(path);
    if (!desktopHasProgramFor(QMimeDatabase().mimeTypeForFile(path).name()).value_or(true)) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// "Работната книга е записана" / "Документът е записан" and the kind of program that opens it.
std::pair<QString, QString> kindOf(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xls"))
        return {QStringLiteral("Работната книга е записана"), QStringLiteral("програма за електронни таблици")};
    if (suffix == QLatin1String("odt") || suffix == QLatin1String("doc") || suffix == QLatin1String("docx"))
        return {QStringLiteral("Документът е записан"), QStringLiteral("текстообработваща програма")};
    return {QStringLiteral("Файлът е записан"), QStringLiteral("програма за такива файлове")};
}

// The folder of path in the program's own file window, with the file chosen in it: for a computer whose desktop has
// no program that shows folders. It only shows: nothing there is renamed or deleted.
void showFolder(const QString& path)
{
    const QFileInfo file(path);
    QFileDialog folder(ui::causingWindow(), QStringLiteral("Папка %1").arg(QDir::toNativeSeparators(file.absolutePath())),
                       file.absolutePath());
    folder.setObjectName(QStringLiteral("WrittenFileFolder"));
    folder.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly);
    folder.setFileMode(QFileDialog::ExistingFile);
    folder.setViewMode(QFileDialog::Detail);
    folder.setLabelText(QFileDialog::Accept, QStringLiteral("Затвори"));
    folder.selectFile(file.fileName());
    folder.exec();
}

// Opens path; where nothing opens it, tells where it is (whereItIs, the folder after it) with what to do, and offers
// its folder.
bool openOrTell(const QString& path, const QString& whereItIs)
{
    if (openWithDesktop(path)) return true;
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    const QString text = QStringLiteral("%1\nв папката\n%2\n\nНа този компютър няма %3, която да отвори файла: "
                                        "отворете го на компютър с такава програма или инсталирайте такава.")
                             .arg(whereItIs, folder, kindOf(path).second);
    if (!ui::offer(QStringLiteral("Внимание"), text, QStringLiteral("Отвори папката"))) return false;
    if (!openWithDesktop(QFileInfo(path).absolutePath())) showFolder(path);
    return false;
}

}  // namespace

bool openWrittenFile(const QString& path)
{
    return openOrTell(path, QStringLiteral("%1 във файла\n%2").arg(kindOf(path).first, QFileInfo(path).fileName()));
}

bool openKeptFile(const QString& path, const QString& whatItIs) { return openOrTell(path, whatItIs + QStringLiteral(" е")); }

void setDesktopOpener(DesktopOpener opener) { testOpener() = std::move(opener); }

}  // namespace quorvel::office
