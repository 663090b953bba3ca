/*
 * Checks the list files a user has picked and copies them into the update folder. The kind decides
 * how many files are accepted and how they must be named; after that, a signature lying beside a
 * file is verified, and copying starts only when that loop has finished. A refusal at any of these
 * steps returns with the error text set and the file list empty.
 */
#include "online/LocalUpdateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "online/UpdateCheck.h"
#include "online/UpdateSignature.h"
#include "platform/core/Folders.h"

namespace quorvel::online {

namespace {

// The name a price list is published under: its kind's three letters and the date.
QString nameRule(int kind)
{
    const QString prefix = QLatin1String(kindTexts(kind).prefix);
    return prefix + QStringLiteral("ддммгггг.txt (например ") + prefix + QStringLiteral("01032025.txt)");
}

// The prefix matches in either case, and the date read from the name must be a real one, so a
// right prefix alone is not enough.
bool named(const QString& path, const char* prefix)
{
    const QString name = QFileInfo(path).fileName();
    return name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive) && versionDate(updateFileDate(name)).isValid();
}

}  // namespace

LocalFiles takeLocalFiles(int kind, const QStringList& chosen, const QString& aktualizDir, const QString& publicKeyFile)
{
    LocalFiles out;
    QStringList ordered;
    if (kind == KindDrugs) {
        const char* prefixes[] = {"DRU", "MKB", "PRE"};
        // The outer loop runs over the prefixes, so the files come out in the importer's order
        // however the user picked them. The break takes one file per prefix.
        for (const char* prefix : prefixes)
            for (const QString& f : chosen)
                if (named(f, prefix)) {
                    ordered << f;
                    break;
                }
        // The size test comes first because the comparisons index three entries.
        const bool oneDate = ordered.size() == 3 &&
                             updateFileDate(QFileInfo(ordered[0]).fileName()) == updateFileDate(QFileInfo(ordered[1]).fileName()) &&
                             updateFileDate(QFileInfo(ordered[1]).fileName()) == updateFileDate(QFileInfo(ordered[2]).fileName());
        // Counting the chosen files as well refuses a selection of four that happens to contain a
        // matching three.
        if (chosen.size() != 3 || !oneDate) {
            out.error = QStringLiteral("Изберете заедно трите файла на лекарствения списък от една дата: DRUддммгггг.NDU, "
                                       "MKBддммгггг.IDL и PREддммгггг.DPU. Нищо не е променено.");
            return out;
        }
    } else if (kind >= KindLab && kind <= KindVsd) {
        if (chosen.size() != 1 || !named(chosen.value(0), kindTexts(kind).prefix)) {
            out.error = QStringLiteral("Файлът на ценовия списък трябва да носи името, с което е публикуван: %1. Нищо не е "
                                       "променено.")
                            .arg(nameRule(kind));
            return out;
        }
        ordered = chosen;
    } else {
        out.error = QStringLiteral("Този вид актуализация не се взима от файл.");
        return out;
    }

    // Signatures are checked in a loop of their own, before the first copy: a bad third file must
    // not leave two new ones in the folder.
    for (const QString& f : std::as_const(ordered)) {
        const QString signature = f + QStringLiteral(".sig");
        QString why;
        if (QFileInfo::exists(signature) && !verifyDetachedSignature(f, signature, publicKeyFile, &why)) {
            out.error = QStringLiteral("Файлът %1 не носи валиден подпис на производителя: %2 Нищо не е променено.")
                            .arg(QFileInfo(f).fileName(), why);
            return out;
        }
    }

    Folders::ensure(aktualizDir);
    QStringList placed;
    for (const QString& f : std::as_const(ordered)) {
        const QString target = Folders::join(aktualizDir, QFileInfo(f).fileName());
        // A file picked from the update folder itself is its own target. Removing the target would
        // then delete the source, so it stays where it is and is only listed.
        if (QFileInfo(f).absoluteFilePath() != QFileInfo(target).absoluteFilePath()) {
            // QFile::copy does not overwrite, so an earlier file of the same name has to go first.
            QFile::remove(target);
            if (!QFile::copy(f, target)) {
                for (const QString& p : std::as_const(placed)) QFile::remove(p);
                out.error = QStringLiteral("Файлът %1 не може да бъде копиран в %2.").arg(f, aktualizDir);
                return out;
            }
            // The copy takes over the source's permissions; one from a read-only source would
            // otherwise stay write-protected.
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        }
        placed << target;
    }
    out.files = placed;
    return out;
}

}  // namespace quorvel::online
