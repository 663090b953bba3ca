/*
 * Finds out which price lists, drug lists, diagnosis codes and program version are newer than
 * those in force. checkForUpdates works in two passes that fill one CheckOutcome: first over the
 * update files lying in a local folder, then over a status text obtained through the caller's
 * callbacks. The local pass also tidies the folder, deleting files that bring nothing newer, while
 * the remote pass only compares and builds download names. Dates travel as eight digits, day
 * first, and are turned into QDate before any comparison, because their text order is not their
 * time order.
 */
#include "online/UpdateCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include "platform/core/Folders.h"

namespace quorvel::online {

namespace {

// Rows are picked by the kind's number, so their order must follow the Kind constants. Row 0 is
// the blank fallback of kindTexts. The program row has no file prefix and must stay out of prefix
// searches: an empty prefix matches every file name.
const std::array<KindTexts, kKindCount> kKinds = {{
    {"", "", "", "", "", {}, {}, {}},
    {"MDD", "MDD_VER", "MddLabel", "Label6", "MDDPanel",
     QStringLiteral("Има нови цени на изследванията! Обнови от тук>>"),
     QStringLiteral("Цените на изследванията са актуализирани"),
     QStringLiteral("Грешка при проверка за нови цени на МДД -та!")},
    {"OPL", "OPLPRICE_VER", "OPLLabel", "Label3", "OPLPanel",
     QStringLiteral("Има нови цени на дейности извършвани от ОПЛ! Обнови от тук>>"),
     QStringLiteral("Цените на дейности извършвани от ОПЛ са актуализирани"),
     QStringLiteral("Грешка при проверка за нови цени на ОПЛ - дейности!")},
    {"SMP", "SIMPPRICE_VER", "SMPLabel", "Label7", "SMPPanel",
     QStringLiteral("Има нови цени на дейности извършвани от СИМП! Обнови от тук>>"),
     QStringLiteral("Цените на дейностите извършвани от СИМП са актуализирани"),
     QStringLiteral("Грешка при проверка за нови цени на СИМП - дейности!")},
    {"VSD", "VSD_VER", "VSDLabel", "Label12", "VSDPanel", QStringLiteral("Има нови цени ВСД! Обнови от тук>>"),
     QStringLiteral("Цените на ВСД са актуализирани"), QStringLiteral("Грешка при проверка за нови цени на ВСД - дейности!")},
    {"", "", "PROLabel", "Label5", "ProgrPanel", {}, kProgramCurrentText, {}},
    {"DRU", "LEKARST_VER", "MEDLabel", "Label16", "MEDPanel", QStringLiteral("Има нов лекарствен списък! Обнови от тук>>"),
     QStringLiteral("Лекарствения списък е актуализиран!"), QStringLiteral("Грешка при проверка за нов лекарствен списък!")},
    {"ICD", "MKB_VER", "CodesLabel", "Label24", "CodesPanel",
     QStringLiteral("Има нов списък на диагнозите (МКБ-10)! Обнови от тук>>"),
     QStringLiteral("Списъкът на диагнозите (МКБ-10) е актуализиран"),
     QStringLiteral("Грешка при проверка за нов списък на диагнозите!")},
}};

// Accepts ASCII digits only, where QChar::isDigit would also let other scripts' digits through.
// Empty text counts as not numeric, so callers need no separate check for it.
bool allDigits(const QString& s)
{
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// ddmmyyyy -> dd.mm.yyyy, empty unless it is a real date.
QString dottedDate(const QString& eight)
{
    // The digit test alone is not enough: 31022030 passes it and becomes 31.02.2030, which
    // versionDate finds invalid, so the result is empty.
    if (eight.size() != 8 || !allDigits(eight)) return {};
    const QString dotted = eight.left(2) + QLatin1Char('.') + eight.mid(2, 2) + QLatin1Char('.') + eight.mid(4, 4);
    return versionDate(dotted).isValid() ? dotted : QString();
}

// The update files of the folder, by name; signatures that came with a file are not files of their own.
QStringList updateFiles(const QString& dir)
{
    QStringList out;
    for (const QString& name : QDir(dir).entryList(QDir::Files, QDir::Name))
        if (!name.endsWith(QLatin1String(".sig"), Qt::CaseInsensitive)) out << name;
    return out;
}

// Returns the first match in list order, which is by name here, or an empty string when nothing
// matches. Further files with the same prefix are left for a later check.
QString firstWithPrefix(const QStringList& files, const char* prefix)
{
    for (const QString& name : files)
        if (name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive)) return name;
    return {};
}

void removeWithSignature(const QString& dir, const QString& name)
{
    // Both results are ignored: a file without a signature is normal, and a file that cannot be
    // deleted is simply met again at the next check.
    QFile::remove(Folders::join(dir, name));
    QFile::remove(Folders::join(dir, name + QStringLiteral(".sig")));
}

// Puts a copy of source in place of target without a moment where target is half written.
void installCopy(const QString& source, const QString& target)
{
    const QString part = target + QStringLiteral(".part");
    // QFile::copy refuses to overwrite, so a leftover part file from an interrupted run would make
    // every later copy fail.
    QFile::remove(part);
    if (!QFile::copy(source, part)) return;  // a failing copy is passed over: the old file stays
    // QFile::rename does not replace an existing file either, so the target has to be gone before
    // the part file takes its name.
    QFile::remove(target);
    if (!QFile::rename(part, target)) QFile::remove(part);
}

}  // namespace

// Any number outside the table gets the blank row 0, so the reference is always valid.
const KindTexts& kindTexts(int kind) { return kKinds.at(kind >= 0 && kind < kKindCount ? kind : 0); }

QString newProgramText(const QString& version)
{
    return QStringLiteral("Има нова версия на програмата: ") + version;
}

QString programInstalledText(const QString& version)
{
    return QStringLiteral("Новата версия %1 е изтеглена и инсталирана; тя ще работи след повторно стартиране на "
                          "програмата.")
        .arg(version);
}

QString updateFileDate(const QString& fileName)
{
    // Takes the eight characters after a three-letter prefix: MDD05112030.txt gives 05.11.2030.
    // Only digits are checked, not the calendar, so callers must still pass the result through
    // versionDate.
    const QString digits = fileName.mid(3, 8);
    if (digits.size() != 8 || !allDigits(digits)) return {};
    return digits.left(2) + QLatin1Char('.') + digits.mid(2, 2) + QLatin1Char('.') + digits.mid(4, 4);
}

QDate versionDate(const QString& text)
{
    // Text that does not fit the format gives an invalid QDate, which callers use as their test
    // for an unusable version.
    return QDate::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy"));
}

VersionStatus parseVersionStatus(const QByteArray& text)
{
    QList<QByteArray> raw = text.split('\n');
    QStringList lines;
    for (QByteArray& l : raw) lines << QString::fromLatin1(l.trimmed());
    // Counts lines from 1 and gives an empty string past the end, so a shortened text just leaves
    // the later fields empty.
    auto line = [&](int n) { return n <= lines.size() ? lines.at(n - 1) : QString(); };
    VersionStatus s;
    if (allDigits(line(1)) && line(1).size() <= 9) s.program = line(1);
    // dottedDate serves only as a test here; the field keeps the raw eight digits because the
    // download names are built from them.
    s.drugs = dottedDate(line(2)).isEmpty() ? QString() : line(2);
    s.codes = dottedDate(line(3)).isEmpty() ? QString() : line(3);
    s.lab = dottedDate(line(4)).isEmpty() ? QString() : line(4);
    s.vsd = dottedDate(line(5)).isEmpty() ? QString() : line(5);
    s.gp = dottedDate(line(6)).isEmpty() ? QString() : line(6);
    s.specialist = dottedDate(line(7)).isEmpty() ? QString() : line(7);
    return s;
}

QString RemoteNames::forKind(int kind, int drugStep) const
{
    // drugStep matters for the drug kind alone, whose update consists of three files fetched as
    // steps 1 to 3; any other step gives an empty name. Names stay empty until the remote pass has
    // filled them.
    switch (kind) {
    case KindLab: return mdd;
    case KindGp: return opl;
    case KindSpecialist: return smp;
    case KindVsd: return vsd;
    case KindProgram: return program;
    case KindDrugs: return drugStep == 1 ? dru : drugStep == 2 ? mkb : drugStep == 3 ? pre : QString();
    case KindCodes: return icd;
    default: return {};
    }
}

CheckOutcome checkForUpdates(const CheckInput& in)
{
    CheckOutcome out;
    auto markNew = [&](int kind) {
        out.kinds[kind].state = KindStatus::State::New;
        out.updateAvailable = true;
    };

    const QDir aktualiz(in.aktualizDir);
    if (!aktualiz.exists()) {
        QDir().mkpath(in.aktualizDir);  // a failure is passed over
    } else {
        QStringList files = updateFiles(in.aktualizDir);
        // A program package of an earlier update (and its signature) has served its turn.
        for (const QString& name : QDir(in.aktualizDir).entryList(QDir::Files, QDir::Name))
            if (name.startsWith(QLatin1String("ver"), Qt::CaseInsensitive)) QFile::remove(aktualiz.filePath(name));
        // Listed again so that the program packages just deleted are not among the names searched
        // below.
        files = updateFiles(in.aktualizDir);

        // These kinds come as one file each; the drug list needs three and is handled after the
        // loop.
        for (int kind : {KindLab, KindGp, KindSpecialist, KindVsd, KindCodes}) {
            const QString name = firstWithPrefix(files, kKinds[kind].prefix);
            if (name.isEmpty()) continue;
            const QString published = updateFileDate(name);
            if (!in.versions[kind]) {
                out.kinds[kind].published = published;
                // No version known: nothing to compare with, the file stays. Only the ICD-10 sample so far: any list
                // of the maker is newer.
                if (kind == KindCodes && versionDate(published).isValid()) markNew(kind);
                continue;
            }
            const QDate fileDate = versionDate(published), inForce = versionDate(*in.versions[kind]);
            // If either date is unreadable, no verdict is given: the error text is reported and
            // the file stays.
            if (!fileDate.isValid() || !inForce.isValid()) {
                out.errors << kKinds[kind].checkErrorText;
                continue;
            }
            out.kinds[kind].published = published;
            // Only a strictly later date is new. With 01.03.2030 in force, a file of 02.03.2030 is
            // offered, while one of 28.02.2030 or of the same day is removed.
            if (fileDate > inForce) {
                markNew(kind);
            } else {
                removeWithSignature(in.aktualizDir, name);
                out.kinds[kind].state = KindStatus::State::Current;
            }
        }

        const QString dru = firstWithPrefix(files, "DRU"), mkb = firstWithPrefix(files, "MKB"),
                      pre = firstWithPrefix(files, "PRE");
        // The drug update counts only when all three files are present; an incomplete set is left
        // in place without an error. The date is read from the PRE file.
        if (!dru.isEmpty() && !mkb.isEmpty() && !pre.isEmpty()) {
            const QString published = updateFileDate(pre);
            const auto& version = in.versions[KindDrugs];
            const QDate fileDate = versionDate(published);
            const QDate inForce = version ? versionDate(*version) : QDate();
            // An unknown version is not an error: the published date is still filled in, but the
            // state stays untouched and the files remain.
            if (version && (!fileDate.isValid() || !inForce.isValid())) {
                out.errors << kKinds[KindDrugs].checkErrorText;
            } else {
                out.kinds[KindDrugs].published = published;
                if (version) {
                    if (fileDate > inForce) {
                        markNew(KindDrugs);
                    } else {
                        // Files matching the version in force are first copied to the local folder
                        // under their fixed names, which must happen before the removal below.
                        // Older files are removed without a copy.
                        if (fileDate == inForce) {
                            QDir().mkpath(in.localDir);
                            installCopy(aktualiz.filePath(dru), Folders::join(in.localDir, QLatin1String(kInstalledDrugList)));
                            installCopy(aktualiz.filePath(pre),
                                        Folders::join(in.localDir, QLatin1String(kInstalledRestrictions)));
                        }
                        for (const QString& n : {dru, mkb, pre}) removeWithSignature(in.aktualizDir, n);
                        out.kinds[KindDrugs].state = KindStatus::State::Current;
                    }
                }
            }
        }
    }

    // The remote part: what the maker announces.
    out.siteReachable = in.siteReachable && in.siteReachable();
    // Results of the local pass are kept on this and the next early return.
    if (!out.siteReachable) return out;
    const std::optional<QByteArray> text = in.fetchStatus ? in.fetchStatus() : std::nullopt;
    if (!text) {
        out.programLabelCleared = true;
        return out;
    }
    const VersionStatus s = parseVersionStatus(*text);

    if (!s.program.isEmpty() && allDigits(in.programVersion)) {
        // Compared as numbers, since as text 999 would rank above 1000.
        out.kinds[KindProgram].published = s.program;
        // Only a later program is offered: going back to an older one is no update.
        if (s.program.toULongLong() > in.programVersion.toULongLong()) {
            out.names.program = QStringLiteral("ver") + s.program + QStringLiteral(".zip");
            markNew(KindProgram);
        } else {
            out.kinds[KindProgram].state = KindStatus::State::Current;
        }
    } else if (!s.program.isEmpty()) {
        // The program's own version is not numeric, so the announced one is shown without a
        // verdict.
        out.kinds[KindProgram].published = s.program;
    }

    auto remote = [&](int kind, const QString& eight, QString* name, const char* prefix, const char* ext) {
        // A missing or invalid announcement leaves the local pass's result for this kind as it
        // was.
        if (eight.isEmpty()) return;
        const QString dotted = dottedDate(eight);
        out.kinds[kind].published = dotted;
        *name = QLatin1String(prefix) + eight + QLatin1String(ext);
        const auto& version = in.versions[kind];
        const QDate inForce = version ? versionDate(*version) : QDate();
        // The state is only ever raised to New here, so a newer file found locally keeps its mark
        // even if the announced date is not later. Without a known version, only the diagnosis
        // codes are offered.
        if ((inForce.isValid() && versionDate(dotted) > inForce) || (kind == KindCodes && !version)) markNew(kind);
    };
    remote(KindDrugs, s.drugs, &out.names.dru, "DRU", ".NDU");
    // All three drug files share the one announced date, so the other two names are derived from
    // it.
    if (!s.drugs.isEmpty()) {
        out.names.mkb = QStringLiteral("MKB") + s.drugs + QStringLiteral(".IDL");
        out.names.pre = QStringLiteral("PRE") + s.drugs + QStringLiteral(".DPU");
    }
    remote(KindLab, s.lab, &out.names.mdd, "MDD", ".txt");
    remote(KindVsd, s.vsd, &out.names.vsd, "VSD", ".txt");
    remote(KindGp, s.gp, &out.names.opl, "OPL", ".txt");
    remote(KindSpecialist, s.specialist, &out.names.smp, "SMP", ".txt");
    remote(KindCodes, s.codes, &out.names.icd, "ICD", ".tsv");
    return out;
}

}  // namespace quorvel::online
