#include "setup/ServerPassword.h"

#include <QElapsedTimer>

#include "platform/db/ClientApi.h"
#include "platform/db/Environment.h"
#include "platform/db/ServerPath.h"

namespace quorvel::setup {

using namespace Firebird;

namespace {

// How long the change may take once the server has accepted it (it is one row of its security database).
constexpr int kActionLimitMs = 30000;

// A parameter block disposed of at the end of the scope.
class Block {
public:
    explicit Block(unsigned kind)
    {
        db::detail::call([&](ThrowStatusWrapper* st) {
            builder_ = db::Environment::instance().util()->getXpbBuilder(st, kind, nullptr, 0);
        });
    }
    ~Block()
    {
        if (builder_) builder_->dispose();
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    IXpbBuilder* operator->() const { return builder_; }
    IXpbBuilder* get() const { return builder_; }

private:
    IXpbBuilder* builder_ = nullptr;
};

// An attachment to the server's services, let go at the end of the scope.
class ServiceAttachment {
public:
    ServiceAttachment(const QString& serviceManager, const QString& user, const QString& password)
    {
        db::detail::call([&](ThrowStatusWrapper* st) {
            Block spb(IXpbBuilder::SPB_ATTACH);
            spb->insertString(st, isc_spb_user_name, user.toUtf8().constData());
            spb->insertString(st, isc_spb_password, password.toUtf8().constData());
            spb->insertInt(st, isc_spb_connect_timeout, db::kServerConnectTimeoutSeconds);
            const QByteArray name = serviceManager.toUtf8();
            service_ = db::Environment::instance().provider()->attachServiceManager(
                st, name.constData(), spb->getBufferLength(st), spb->getBuffer(st));
        });
    }
    ~ServiceAttachment()
    {
        if (!service_) return;
        try {
            db::detail::call([&](ThrowStatusWrapper* st) { service_->detach(st); });
        } catch (const db::DbError&) {
            service_->release();  // the server went away meanwhile: only our side is left to free
        }
    }
    ServiceAttachment(const ServiceAttachment&) = delete;
    ServiceAttachment& operator=(const ServiceAttachment&) = delete;

    // Starts the change and reads the service's output until it has ended; the server reports a refused change
    // (an unknown account, say) through the status of these calls.
    void modifyPassword(const QString& user, const QString& newPassword)
    {
        db::detail::call([&](ThrowStatusWrapper* st) {
            Block start(IXpbBuilder::SPB_START);
            start->insertTag(st, isc_action_svc_modify_user);
            start->insertString(st, isc_spb_sec_username, user.toUtf8().constData());
            start->insertString(st, isc_spb_sec_password, newPassword.toUtf8().constData());
            service_->start(st, start->getBufferLength(st), start->getBuffer(st));

            const unsigned char send[] = {isc_info_svc_timeout, 4, 0, 1, 0, 0, 0};  // one second a call
            const unsigned char items[] = {isc_info_svc_line};
            unsigned char out[1024];
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < kActionLimitMs) {
                service_->query(st, sizeof send, send, sizeof items, items, sizeof out, out);
                // isc_info_svc_line, a two-byte length, the text: an empty line means the action has ended.
                if (out[0] != isc_info_svc_line) break;
                const unsigned len = unsigned(out[1]) | (unsigned(out[2]) << 8);
                if (len == 0) break;
            }
        });
    }

private:
    IService* service_ = nullptr;
};

bool isLoginRefused(const db::DbError& e)
{
    return e.gdsCode() == isc_login || e.message().contains(QLatin1String("password"), Qt::CaseInsensitive);
}

}  // namespace

bool serverAcceptsLogin(const QString& serviceManager, const QString& user, const QString& password, QString* error)
{
    try {
        ServiceAttachment probe(serviceManager, user, password);
        return true;
    } catch (const db::DbError& e) {
        if (error) *error = e.message().simplified();
        return false;
    }
}

ServerPasswordResult changeServerPassword(const QString& serviceManager, const QString& user,
                                          const QString& currentPassword, const QString& newPassword)
{
    ServerPasswordResult r;
    if (user.trimmed().isEmpty() || newPassword.isEmpty()) {
        r.error = QStringLiteral("потребителят или новата парола не са зададени");
        return r;
    }
    try {
        ServiceAttachment service(serviceManager, user, currentPassword);
        service.modifyPassword(user, newPassword);
    } catch (const db::DbError& e) {
        // The old password refused: an earlier run may have changed it already, which the new one proves.
        if (isLoginRefused(e) && currentPassword != newPassword &&
            serverAcceptsLogin(serviceManager, user, newPassword)) {
            r.outcome = ServerPasswordResult::Outcome::AlreadySet;
            return r;
        }
        r.error = e.message().simplified();
        return r;
    }
    // The change counts once the server takes the new password.
    QString why;
    if (!serverAcceptsLogin(serviceManager, user, newPassword, &why)) {
        r.error = QStringLiteral("сървърът не приема новата парола: ") + why;
        return r;
    }
    r.outcome = ServerPasswordResult::Outcome::Changed;
    return r;
}

}  // namespace quorvel::setup
