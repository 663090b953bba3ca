// Connecting the main database at every log-in press: the connection with its bounded retries, the schema
// upgrade, the repairs of incomplete patient rows, the appointment-database key, the announcement on the
// practice network and the proxy settings.
#include <QDate>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSysInfo>
#include <algorithm>
#include <netdb.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/core/Settings.h"
#include "platform/db/CallWatch.h"
#include "platform/db/ServerPath.h"
#include "platform/text/Cp1251.h"
#include "platform/text/PersonalNumber.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/CommonVarHelpers.h"
#include "shell/DataModule1.h"
#include "shell/DeskStart.h"
#include "shell/Seams.h"
#include "shell/ErrorLog.h"

namespace quorvel {

namespace {

// A press makes at most this many attempts, and starts none after kConnectBudgetMs: a server that is stopped
// refuses each attempt at once, one that does not answer (a silent network) lets each wait for its connect
// time-out. Either way the user gets one message within about twenty seconds.
constexpr int kLastAttempt = 19;
constexpr int kConnectBudgetMs = 15000;

const char* const kNoServerText =
    "Не е стартирана програмата Firebird / Interbase! Няма връзка с базата данни! Ако работите в LAN мрежа "
    "проверете работоспособността на мрежата. Докладвайте на системния администратор на мрежата за възникналия "
    "проблем!";
// A server that took every attempt's whole time without a word (a silent network, a switched-off machine): nothing
// is known of its Firebird, only that it gave no answer.
const char* const kServerSilentText =
    "Сървърът на базата данни %1 не отговаря: няма връзка с базата данни %2. Ако работите в LAN мрежа, проверете "
    "дали сървърът е включен и работоспособността на мрежата. Докладвайте на системния администратор на мрежата "
    "за възникналия проблем!";
const char* const kProxyDiffersText =
    "Настройките на прокси сървъра в програмата се различават от тези на компютъра. В програмата настройките "
    "можете да промените от меню Служебни данни / Настройки";

// Where the connection is announced: the limited broadcast address and the port the practice's peers listen on.
// Settings, so that an installation (or a test) can point the announcement elsewhere.
const char* const kAnnounceAddressKey = "Network/AnnounceAddress";
const char* const kAnnouncePortKey = "Network/AnnouncePort";
const char* const kAnnounceAddress = "255.255.255.255";
constexpr int kAnnouncePort = 8090;

const QString kUnknownEgn = QStringLiteral("0000000000");

bool hasValue(const QVariant& v) { return v.isValid() && !v.isNull() && !v.toString().trimmed().isEmpty(); }

// Waits between two attempts as a call to the server does: the windows repaint, nothing else of the program runs
// (platform/db/CallWatch.h).
void waitBeforeRetry(int ms) { db::pauseAsCall(ms); }

// Rows of a select run through the shared routine; nothing when the routine refused.
std::optional<std::vector<QVariantList>> selectRows(TDataModule1& dm, const QString& sql)
{
    if (!dm.CommonQuery(sql)) return std::nullopt;
    return dm.CommQu.fetchAll();
}

// Writes one column of the listed patients on the patient transaction and commits them together.
void writePatients(TDataModule1& dm, const QString& column, const std::vector<std::pair<QVariant, QVariant>>& rows)
{
    if (rows.empty()) return;
    db::Query q(dm.SanvoroDB, dm.PatientTran);
    q.setSql(QStringLiteral("UPDATE PATIENT SET %1 = ? WHERE PATIENT_ID = ?").arg(column));
    for (const auto& [id, value] : rows) {
        q.setParams({value, id});
        q.open();
        q.close();
    }
    dm.PatientTran.commit();
}

// Patients registered, entered or imported without a registration date, a sex or a birth date get the values
// the rest of the program relies on. A foreigner's number (EGN_ENCH 1) tells neither sex nor birth date, and
// the placeholder number 0000000000 nothing at all: such rows keep their empty columns, as does the birth date
// of a number whose digits form no date. One look finds all three kinds; its condition is the expression of
// IX_PATIENT_INCOMPLETE as it stands, so that the look reads only these rows however large the practice (it runs
// at every log-in).
bool repairPatients(TDataModule1& dm)
{
    const auto rows = selectRows(dm, QStringLiteral("SELECT PATIENT_ID, EGN, EGN_ENCH, REG_DATE, SEX, BORN_DATE FROM PATIENT "
                                                    "WHERE IIF(REG_DATE IS NULL OR SEX IS NULL OR BORN_DATE IS NULL, 1, "
                                                    "NULL) = 1"));
    if (!rows) return false;
    std::vector<std::pair<QVariant, QVariant>> regDates, sexes, births;
    for (const QVariantList& r : *rows) {
        const QVariant id = r.at(0);
        const QString egn = r.at(1).toString();
        const bool tellsNothing = egn == kUnknownEgn || r.at(2).toInt() == 1;
        if (r.at(3).isNull()) regDates.emplace_back(id, QDate(2008, 1, 1));
        if (r.at(4).isNull() && !tellsNothing) {
            const QString sex = text::egnSex(egn);
            if (!sex.isEmpty()) sexes.emplace_back(id, sex);
        }
        // A number whose first six digits form no date tells no birth date: the row keeps it empty (the card
        // and the monthly report say it is missing) rather than get one made up.
        if (r.at(5).isNull() && !tellsNothing)
            if (const QDate born = text::egnBirthDate(egn); born.isValid()) births.emplace_back(id, born);
    }
    writePatients(dm, QStringLiteral("REG_DATE"), regDates);
    writePatients(dm, QStringLiteral("SEX"), sexes);
    writePatients(dm, QStringLiteral("BORN_DATE"), births);
    return true;
}

// "NR24", the computer's name, ":" (left out when the path itself begins with one), the database path, "+",
// and the doctor's three names.
QByteArray announcement(const QString& computer, const QString& dbPath, const QString& doctor)
{
    QString text = QStringLiteral("NR24") + computer.left(255);
    if (!dbPath.startsWith(QLatin1Char(':'))) text += QLatin1Char(':');
    text += dbPath + QLatin1Char('+') + doctor;
    return text::toCp1251(text);
}

// One UDP datagram to a numeric address (IPv4 or IPv6; a host name is not looked up), broadcast allowed as the
// announcement's default address is the broadcast one. Plain sockets: the Qt network module would be loaded at
// every start of the program for this one datagram after the log-in.
void sendDatagram(const QByteArray& datagram, const QByteArray& address, quint16 port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (address.isEmpty() || getaddrinfo(address.constData(), QByteArray::number(port).constData(), &hints, &found) != 0)
        return;
    const int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    if (fd >= 0) {
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        (void)sendto(fd, datagram.constData(), size_t(datagram.size()), MSG_NOSIGNAL, found->ai_addr, found->ai_addrlen);
        close(fd);
    }
    freeaddrinfo(found);
}

// Tells the practice's network which database this computer works on. Nothing here may stop the log-in.
void announceConnection(TDataModule1& dm)
{
    try {
        if (!dm.CommonQuery(QStringLiteral("SELECT FIRST_NAME, SECOND_NAME, FAMILI_NAME FROM DOCTORS ORDER BY PROFF_ID")) ||
            dm.CommQu.eof())
            return;
        const QVariant first = dm.CommQu.field("FIRST_NAME");
        const QVariant second = dm.CommQu.field("SECOND_NAME");
        const QVariant family = dm.CommQu.field("FAMILI_NAME");
        if (!hasValue(first) || !hasValue(second) || !hasValue(family)) return;
        const QString doctor = first.toString() + QLatin1Char(' ') + second.toString() + QLatin1Char(' ') + family.toString();
        const QByteArray datagram = announcement(QSysInfo::machineHostName(), CommonVar.DbPath, doctor);

        const QString to = Settings::text(QString::fromLatin1(kAnnounceAddressKey), QString::fromLatin1(kAnnounceAddress));
        const int port = Settings::number(QString::fromLatin1(kAnnouncePortKey), kAnnouncePort);
        if (port <= 0 || port > 65535) return;
        sendDatagram(datagram, to.trimmed().toLatin1(), static_cast<quint16>(port));
    } catch (...) {
    }
}

// The desktop's proxy against the practice's: an empty practice setting takes the desktop's, a different one
// is only pointed out.
void reconcileProxy(TDataModule1& dm)
{
    const QString desktop = GetIeProxy();
    const int colon = desktop.indexOf(QLatin1Char(':'));
    const QString host = colon < 0 ? desktop : desktop.left(colon);
    const QString port = colon < 0 ? QString() : desktop.mid(colon + 1);

    if (!dm.CommonQuery(QStringLiteral("SELECT PROXY_SERVER, PROXY_PORT FROM COMMONDATA"))) return;
    const QVariant server = dm.CommQu.eof() ? QVariant() : dm.CommQu.field("PROXY_SERVER");
    const QVariant serverPort = dm.CommQu.eof() ? QVariant() : dm.CommQu.field("PROXY_PORT");

    if (hasValue(server) && hasValue(serverPort)) {
        if (!host.isEmpty() && !port.isEmpty() &&
            (host != server.toString().trimmed() || port != serverPort.toString().trimmed()))
            ui::showMessage(QStringLiteral("Внимание"), QString::fromUtf8(kProxyDiffersText));
        return;
    }
    if (host.isEmpty() || port.isEmpty() || host.size() >= 16 || port.size() >= 5) return;
    try {
        if (dm.CommonQuery(QStringLiteral("UPDATE COMMONDATA SET PROXY_SERVER = ?"), {host}))
            dm.CommonQuery(QStringLiteral("UPDATE COMMONDATA SET PROXY_PORT = ?"), {port});
    } catch (...) {
    }
}

}  // namespace

bool TDataModule1::CommonQueryWaitingForLock(const QString& sql, const QVariantList& params, bool* lockedOut)
{
    *lockedOut = false;
    if (CommQuTrans.isActive()) CommQuTrans.commit();
    const db::TransactionParams usual = CommQuTrans.params();
    CommQuTrans.setParams(db::TransactionParams::writer(kLockAttemptSeconds));
    const auto restore = qScopeGuard([&] {
        if (!CommQuTrans.isActive()) CommQuTrans.setParams(usual);
    });
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        bool locked = false;
        if (runShared(sql, params, &locked)) return true;
        if (!locked) return false;
        if (waited.elapsed() >= kLockWaitMs) {
            appendErrorEntry(QStringLiteral("Записът е зает от друго работно място (%1 s): %2\n%3")
                                 .arg(kLockWaitMs / 1000)
                                 .arg(sql, lockReason_));
            *lockedOut = true;
            return false;
        }
        waitBeforeRetry(300);
    }
}

void TDataModule1::DataModuleInit()
{
    // Each press counts its own failures; CommonVar.ConnectTries keeps the total of the run.
    QElapsedTimer spent;
    spent.start();
    bool unanswered = false;  // the last attempt waited its whole time-out: the client library calls that a rejection
    for (int failures = 0;;) {
        try {
            SanvoroDB.disconnect();
        } catch (const db::DbError&) {
            // disconnect has already dropped the attachment
        }
        try {
            // An attempt waits for the server's first answer no longer than the press may go on.
            const qint64 left = kConnectBudgetMs - spent.elapsed();
            const int timeout = int(std::clamp<qint64>(left / 1000, 1, db::kServerConnectTimeoutSeconds));
            const qint64 began = spent.elapsed();
            unanswered = false;
            try {
                connectDatabase(CommonVar.DbPath, timeout);
            } catch (const db::DbError& e) {
                unanswered = e.isUnanswered() ||
                             (db::isServerPath(CommonVar.DbPath) && spent.elapsed() - began >= timeout * 1000 - 300);
                throw;
            }
            break;
        } catch (const db::DbError& e) {
            ++failures;
            ++CommonVar.ConnectTries;
            // A path that names no database stays wrong however often it is tried: one message that says which
            // path and what to do, then the program ends as after the last attempt.
            const db::ConnectOptions account = db::ConnectOptions::fromSettings();
            if (const QString lasting =
                    deskstart::lastingConnectProblem(CommonVar.DbPath, e.gdsCode(), e.engineText(), account.user);
                !lasting.isEmpty()) {
                // What the engine or the server said stays in the log for whoever looks after the computer.
                appendErrorEntry(QStringLiteral("Базата данни %1 не може да бъде отворена за %2 ms: %3")
                                     .arg(CommonVar.DbPath)
                                     .arg(spent.elapsed())
                                     .arg(e.engineText().trimmed()));
                ui::showMessage(QStringLiteral("Внимание!"), lasting);
                if (closeMainWindow) closeMainWindow();
                return;
            }
            // A server the watch found giving no answer at all (it closed every connection to it) is not tried again.
            if (failures >= kLastAttempt || e.isUnanswered() ||
                spent.elapsed() + connectRetryPauseMs >= kConnectBudgetMs) {
                // How long the press tried, on the program's own clock.
                appendErrorEntry(QStringLiteral("Базата данни %1 не може да бъде отворена след %2 опита%3 за %4 ms: %5")
                                     .arg(CommonVar.DbPath)
                                     .arg(failures)
                                     .arg(unanswered ? QStringLiteral(" (сървърът не отговори)") : QString())
                                     .arg(spent.elapsed())
                                     .arg(e.engineText().trimmed()));
                const auto server = db::serverPathOf(CommonVar.DbPath);
                const QString said = unanswered && server
                                         ? QString::fromUtf8(kServerSilentText).arg(server->host, server->file)
                                         : QString::fromUtf8(kNoServerText);
                ui::showMessage(QStringLiteral("Внимание!"), said);
                if (closeMainWindow) closeMainWindow();
                return;
            }
            waitBeforeRetry(connectRetryPauseMs);
        }
    }

    UpdateSanvoro();
    if (!repairPatients(*this)) return;
    seams::call(seams::RepairPatientListMarks, SanvoroDB);

    CommonVar.ReservDoctorId = -1;
    if (!CommonQuery(QStringLiteral("SELECT RESERVDOCID FROM COMMONDATA"))) return;
    if (!CommQu.eof() && hasValue(CommQu.field("RESERVDOCID"))) CommonVar.ReservDoctorId = CommQu.field("RESERVDOCID").toInt();

    announceConnection(*this);
    reconcileProxy(*this);
    if (fatalPathRan()) return;

    Nastroiki.refresh();
    const QVariant server = Nastroiki.rowCount() ? Nastroiki.value(0, QStringLiteral("PROXY_SERVER")) : QVariant();
    const QVariant port = Nastroiki.rowCount() ? Nastroiki.value(0, QStringLiteral("PROXY_PORT")) : QVariant();
    CommonVar.ProxyHost = hasValue(server) ? server.toString().trimmed() : QString();
    CommonVar.ProxyPort = -1;
    if (hasValue(port)) {
        bool ok = false;
        const int p = port.toString().trimmed().toInt(&ok, 10);
        if (ok) CommonVar.ProxyPort = p;
        else CommonVar.ProxyHost.clear();
    }
}

}  // namespace quorvel
