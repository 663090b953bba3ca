#include "shell/LocalCache.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <map>
#include <sys/stat.h>

#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "platform/db/Query.h"
#include "platform/net/HttpFetch.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/ErrorLog.h"

namespace quorvel {

namespace localcache {

namespace {

using localdb::Type;

struct Field {
    const char* local;
    const char* source;  // null: the same name as the local field
    Type type;
};

Mirror makeMirror(const char* file, const char* source, std::initializer_list<Field> fields, bool keyed = true)
{
    Mirror m;
    m.local.fileName = QString::fromLatin1(file);
    m.sourceTable = QString::fromLatin1(source);
    bool first = true;
    for (const Field& f : fields) {
        // The first column of a keyed code list is its key, which the local table keeps as its own.
        m.local.columns.push_back({QString::fromLatin1(f.local), f.type, keyed && first});
        m.sourceColumns << QString::fromLatin1(f.source ? f.source : f.local);
        first = false;
    }
    if (keyed) m.sourceKey = m.sourceColumns.first();
    return m;
}

std::vector<Mirror> makeMirrors()
{
    const Type I = Type::Integer, T = Type::Text;
    return {
        makeMirror("LCommCod.db", "CODECOMMONPROGRAMS", {{"COMMPROG_ID", nullptr, I}, {"COMMPROG_CODE", nullptr, T}, {"COMMPROG_NAME", nullptr, T}}),
        makeMirror("CodeSpec.db", "CODESPECIALPROGRAMS",
                   {{"SPECIALPROG_ID", nullptr, I}, {"SPECIALPROG_CODE", nullptr, T}, {"SPECIALPROG_NAME", nullptr, T},
                    {"SPECIALPROG_MKB", nullptr, T}}),
        // One row per diagnosis-drug pair, without a key of its own.
        makeMirror("LockMKBMed.db", "MKB_MED_RELATION",
                   {{"MKB_ID", nullptr, I}, {"MED_ID", nullptr, I}, {"MKB", nullptr, T}, {"NZOK_COD", nullptr, T}}, false),
        // The local code field is spelt IMMUNPOG_CODE; the readers of the cache know it by that name.
        makeMirror("ImunCode.db", "CODEIMMUNIZATIONS",
                   {{"IMMUNPROG_ID", nullptr, I}, {"IMMUNPOG_CODE", "IMMUNPROG_CODE", T}, {"IMMUNPROG_NAME", nullptr, T},
                    {"ENABLED_YN", nullptr, T}}),
        makeMirror("LoMKBGr.db", "MKB_GROUP",
                   {{"GROUP_ID", nullptr, I}, {"GROUP_NAME", nullptr, T}, {"IN_GROUP", nullptr, I}, {"ACTIVE_GR", nullptr, T}}),
        makeMirror("LockMkb.db", "MKB_CODE",
                   {{"MKB_ID", nullptr, I}, {"DESEAS_NAME", nullptr, T}, {"MKB_CODE", nullptr, T}, {"GROUP_ID", nullptr, I},
                    {"ACTIVE_MKB", nullptr, T}}),
        makeMirror("ProcCode.db", "CODEPROCEDURE",
                   {{"PROCEDURE_ID", nullptr, I}, {"PROCEDURE_CODE", nullptr, T}, {"PROCEDURE_NAME", nullptr, T}}),
        makeMirror("SIMPCode.db", "CODEDOCTORS", {{"DOCT_ID", nullptr, I}, {"DOCT_CODE", nullptr, T}, {"DOCTSPEC_NAME", nullptr, T}}),
        makeMirror("ObsCode.db", "CODEOBSERVPACKET",
                   {{"OBSERV_ID", nullptr, I}, {"OBSERV_CODE", nullptr, T}, {"OBSERV_NAME", nullptr, T}}),
        makeMirror("LocRzok.db", "RZOKCODES", {{"RZOK_ID", nullptr, I}, {"RZOK_COD", nullptr, T}, {"RZOK_NAME", nullptr, T}}),
        makeMirror("LocHelt.db", "HEALTREGCODES",
                   {{"HELT_REG_ID", nullptr, I}, {"HELT_REG_COD", nullptr, T}, {"HELT_REG_NAME", nullptr, T}}),
        // Every drug, the inactive ones too: readers filter on ACTIVE_MED themselves.
        makeMirror("LocMedLi.db", "MEDLIST",
                   {{"MED_ID", nullptr, I}, {"INTER_NAME", nullptr, T}, {"NZOK_COD", nullptr, T}, {"SELL_NAME", nullptr, T},
                    {"QUANT_MED_MAT", nullptr, T}, {"PACK", nullptr, T}, {"PREDPIS", nullptr, T}, {"MED_FORM", nullptr, T},
                    {"MAX_PRICE", nullptr, T}, {"PAY_NZOK_LEVEL", nullptr, T}, {"ATC", nullptr, T}, {"SINGLERP", nullptr, T},
                    {"ACTIVE_MED", nullptr, T}}),
    };
}

}  // namespace

const std::vector<Mirror>& mirrors()
{
    static const std::vector<Mirror> all = makeMirrors();
    return all;
}

const Mirror* mirror(const QString& fileName)
{
    for (const Mirror& m : mirrors())
        if (m.fileName() == fileName) return &m;
    return nullptr;
}

const QStringList& downloadOrder()
{
    // LoMKBGr.db comes twice; the second copy replaces the first.
    static const QStringList order = {
        QStringLiteral("CodeSpec.db"), QStringLiteral("ImunCode.db"),   QStringLiteral("LCommCod.db"),
        QStringLiteral("LocHelt.db"),  QStringLiteral("LockMkb.db"),    QStringLiteral("LockMKBMed.db"),
        QStringLiteral("LocMedLi.db"), QStringLiteral("LocRzok.db"),    QStringLiteral("LoMKBGr.db"),
        QStringLiteral("LoMKBGr.db"),  QStringLiteral("ObsCode.db"),    QStringLiteral("ProcCode.db"),
        QStringLiteral("SIMPCode.db"),
    };
    return order;
}

QString cachePath(const QString& fileName) { return Folders::join(Folders::localDir(), fileName); }
QString pristinePath(const QString& fileName) { return Folders::join(Folders::localOriginalDir(), fileName); }

QString downloadUrl(const QString& fileName)
{
    QString base = Settings::text(QString::fromLatin1(kDownloadBaseUrlKey)).trimmed();
    if (base.isEmpty()) return {};
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    return base + QStringLiteral("quorvelfiles/") + fileName;
}

bool ensurePristineCopy(const Mirror& m, QString* error)
{
    const QString path = pristinePath(m.fileName());
    if (localdb::isValidTableFile(path, m.local)) return true;
    return Folders::ensure(Folders::localOriginalDir()) && localdb::createTableFile(path, m.local, error);
}

bool prepareWorkstationTables(QString* error)
{
    if (!Folders::ensure(Folders::localDir()) || !Folders::ensure(Folders::localOriginalDir())) {
        if (error) *error = QStringLiteral("Папката %1 не може да бъде създадена").arg(Folders::localDir());
        return false;
    }
    for (const Mirror& m : mirrors()) {
        if (!ensurePristineCopy(m, error)) return false;
        if (!QFileInfo::exists(cachePath(m.fileName())) &&
            !localdb::replaceFile(pristinePath(m.fileName()), cachePath(m.fileName()), error))
            return false;
    }
    return true;
}

}  // namespace localcache

// ---------------------------------------------------------------------------------------------------------
// The refill, the repair and the download: methods of the main data module.

namespace {

const QString kCaption = QStringLiteral("Внимание");

using localcache::Mirror;

QString selectFor(const Mirror& m)
{
    // Names from the program's own table of mirrors, never from outside.
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(m.sourceColumns.join(QStringLiteral(", ")), m.sourceTable);
    if (!m.sourceKey.isEmpty()) sql += QStringLiteral(" ORDER BY ") + m.sourceKey;
    return sql;
}

enum class RefillFailure { Repair, CloseOnly };

// What each cache file was copied from, and what the file was right after: a mirror whose source and file are
// both as they were then already holds the source's rows, and a refill leaves it alone. One line a mirror in
// Data/Local: the file name, a tab, the mark.
QString marksPath() { return Folders::join(Folders::localDir(), QStringLiteral("LocalCache.marks")); }

std::map<QString, QString> readMarks()
{
    std::map<QString, QString> marks;
    QFile f(marksPath());
    if (!f.open(QIODevice::ReadOnly)) return marks;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab > 0) marks[QString::fromUtf8(line.left(tab))] = QString::fromUtf8(line.mid(tab + 1));
    }
    return marks;
}

void writeMarks(const std::map<QString, QString>& marks)
{
    QSaveFile f(marksPath());
    if (!f.open(QIODevice::WriteOnly)) return;  // without marks the next refill copies everything again
    for (const auto& [file, mark] : marks) f.write(file.toUtf8() + '\t' + mark.toUtf8() + '\n');
    f.commit();
}

// The source table as it stands, in the database given: the count of its rows and the sum and the largest of
// their record versions (the number of the transaction that wrote each row), which every committed insert,
// update or delete changes. Counted by the server, without a row travelling.
QString sourceMark(TDataModule1& dm, const Mirror& m, const QString& database)
{
    db::Query q(dm.SanvoroDB, dm.SanvoroTransaction);
    // The table's name comes from the program's own table of mirrors, never from outside.
    q.setSql(QStringLiteral("SELECT COUNT(*), SUM(RDB$RECORD_VERSION), MAX(RDB$RECORD_VERSION) FROM ") + m.sourceTable);
    q.open();
    const QString mark = QStringLiteral("%1 %2 %3 %4")
                             .arg(database, q.field(0).toString(), q.field(1).toString(), q.field(2).toString());
    q.close();
    return mark;
}

// The cache file as it stands: which file it is, its size and the moment of its last change; any write (a
// repair's copy, another program) changes them.
QString fileMark(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return QStringLiteral("-");
    return QStringLiteral("%1 %2 %3.%4")
        .arg(qulonglong(st.st_ino))
        .arg(qlonglong(st.st_size))
        .arg(qlonglong(st.st_mtim.tv_sec))
        .arg(qlonglong(st.st_mtim.tv_nsec));
}

// Refills mirrors 1 to 12. A cache file that cannot be opened exclusively, or that breaks while it is being
// written, stops the refill: the log-in repairs the cache first; both then close the main window, which ends
// the program, and the next start works on the repaired files. A server error while reading a source table
// goes to the caller; the cache table being written is then left as it was. A mirror whose source and file are
// both as they were when it was last copied (the usual log-in) is opened and checked as any other, but not
// written again.
bool refill(TDataModule1& dm, RefillFailure onFailure)
{
    // Every local table of the program lets go of its file, so that the exclusive opens below succeed.
    dm.CloseLocal();
    struct CloseOnExit {
        localdb::LocalTable& t;
        ~CloseOnExit() { t.close(); }
    } closeOnExit{dm.CommTable};

    const QString database =
        dm.SanvoroDB.path() + QLatin1Char('@') + QString::fromLatin1(dm.SanvoroDB.creationStamp().toHex());
    const std::map<QString, QString> before = readMarks();
    std::map<QString, QString> marks;
    for (const Mirror& m : localcache::mirrors()) {
        dm.CommTable.close();
        const QString path = localcache::cachePath(m.fileName());
        // Taken before the rows are read: a change committed in between makes the next refill copy them again.
        const QString source = sourceMark(dm, m, database);
        const auto kept = before.find(m.fileName());
        const bool unchanged = kept != before.end() && kept->second == source + QLatin1Char('|') + fileMark(path);
        QString why;
        bool ok = dm.CommTable.open(path, m.local, localdb::OpenMode::Exclusive, &why);
        if (ok && !unchanged) {
            db::Query rows(dm.SanvoroDB, dm.SanvoroTransaction);
            rows.setSql(selectFor(m));
            rows.open();
            try {
                dm.CommTable.replaceRows([&rows](QVariantList& row) {
                    if (rows.eof()) return false;
                    row = rows.row();
                    rows.next();
                    return true;
                });
            } catch (const localdb::LocalError& e) {
                ok = false;
                why = e.message();
            }
            rows.close();
        }
        dm.CommTable.close();
        if (!ok) {
            QFile::remove(marksPath());
            appendErrorEntry(QStringLiteral("Локалната таблица не може да бъде обновена: ") + why);
            if (onFailure == RefillFailure::Repair) dm.CopyLokalDB();
            if (dm.closeMainWindow) dm.closeMainWindow();
            return false;
        }
        // An unchanged file keeps the mark it had: a write by anyone since the look above shows at the next refill.
        marks[m.fileName()] = unchanged ? kept->second : source + QLatin1Char('|') + fileMark(path);
    }
    if (marks != before) writeMarks(marks);
    return true;
}

}  // namespace

bool TDataModule1::wireLocalTables()
{
    connect(this, &TDataModule1::closeLocalRequested, this, [this] { CommTable.close(); });
    return true;
}

bool TDataModule1::LoadLokalDB() { return refill(*this, RefillFailure::Repair); }

bool TDataModule1::BigSwitch() { return refill(*this, RefillFailure::CloseOnly); }

void TDataModule1::CopyLokalDB()
{
    CommTable.close();
    Folders::ensure(Folders::localDir());
    for (const Mirror& m : localcache::mirrors()) {
        QString why;
        // A missing or damaged pristine copy is made afresh from the program's own definition; only when that
        // fails too is the file reported missing.
        if (!localcache::ensurePristineCopy(m, &why)) {
            appendErrorEntry(QStringLiteral("Липсва фаил: ") + m.fileName() + QStringLiteral(" (") + why + QLatin1Char(')'));
            ui::showMessage(kCaption, QStringLiteral("Липсва фаил: ") + m.fileName());
            continue;
        }
        if (!localdb::replaceFile(localcache::pristinePath(m.fileName()), localcache::cachePath(m.fileName()), &why)) {
            appendErrorEntry(QStringLiteral("Локалната таблица не може да бъде възстановена: ") + why);
            ui::showMessage(kCaption, QStringLiteral("Файлът %1 не може да бъде възстановен!").arg(m.fileName()));
        }
    }

    if (!HasInternet()) return;
    if (localcache::downloadUrl(QString()).isEmpty()) return;  // this installation has no download area
    for (const QString& name : localcache::downloadOrder()) {
        try {
            GetLokalFromNet(name);
        } catch (const localcache::DownloadError& e) {
            // The rest would meet the same network; the copies in place serve the next repair.
            appendErrorEntry(QStringLiteral("Изтегляне на ") + name + QStringLiteral(": ") + e.message());
            return;
        }
    }
}

bool TDataModule1::GetLokalFromNet(const QString& fileName)
{
    const Mirror* m = localcache::mirror(fileName);
    if (!m) return false;  // only the mirrors' own files are ever fetched or written
    const QString url = localcache::downloadUrl(fileName);
    if (url.isEmpty()) return false;

    net::HttpFetchOptions options;
    options.proxy.host = CommonVar.ProxyHost;
    options.proxy.port = CommonVar.ProxyPort;
    options.proxy.user = CommonVar.ProxyUser;
    options.proxy.password = CommonVar.ProxyPassword;
    const net::HttpFetchResult r = net::httpFetch(url, options);
    switch (r.outcome) {
    case net::HttpFetchResult::Outcome::HttpError:
    case net::HttpFetchResult::Outcome::ClosedByServer:
    case net::HttpFetchResult::Outcome::Cancelled: return false;
    case net::HttpFetchResult::Outcome::Failed: throw localcache::DownloadError(r.error);
    case net::HttpFetchResult::Outcome::Ok: break;
    }

    // The downloaded bytes become the pristine copy only as a sound table of the mirror's columns; nothing in
    // them is ever run.
    QString why;
    Folders::ensure(Folders::localOriginalDir());
    if (!localdb::installTableBytes(r.body, localcache::pristinePath(fileName), m->local, &why)) {
        appendErrorEntry(QStringLiteral("Изтегленият файл ") + fileName + QStringLiteral(" е отхвърлен: ") + why);
        return false;
    }
    return true;
}

}  // namespace quorvel
