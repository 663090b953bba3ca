#pragma once
// The administrator password of the practice's Firebird server, changed through the user-management calls of the
// server's services (the client library's services API). Both passwords travel only inside the client library's
// parameter blocks: never on a command line, in a file or in a log.

#include <QString>

namespace quorvel::setup {

struct ServerPasswordResult {
    enum class Outcome {
        Changed,     // the account now logs in with the new password, and no longer with the old one
        AlreadySet,  // the old password is refused and the new one works: an earlier run changed it already
        Failed,      // error: the server's words, or what is missing
    };
    Outcome outcome = Outcome::Failed;
    QString error;

    bool ok() const { return outcome != Outcome::Failed; }
};

// serviceManager: the server's services as a workstation names them ("server/3051:service_mgr"); user: the
// account whose password changes (it also logs in). A server that does not answer is an error within the
// client's connect timeout, never a long wait.
ServerPasswordResult changeServerPassword(const QString& serviceManager, const QString& user,
                                          const QString& currentPassword, const QString& newPassword);

// Whether the server's services accept this account now (nothing else is done). False with the server's words.
bool serverAcceptsLogin(const QString& serviceManager, const QString& user, const QString& password,
                        QString* error = nullptr);

}  // namespace quorvel::setup
