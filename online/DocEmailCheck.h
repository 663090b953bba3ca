#pragma once
// The doctor's mailbox at the support team, read once per log-in in the background: the first waiting message
// is fetched, its text saved as Mailbuf.html in the user-data folder and shown in the support window; only once
// it has been saved and shown is it deleted from the mailbox, so a message is never lost to a failed save or a
// program that closed meanwhile. Later messages wait for later log-ins.

#include <QString>

#include <functional>

#include "platform/net/Pop3Client.h"

class QObject;

namespace quorvel::online {

class DocEmailCheck {
public:
    struct Input {
        net::Pop3Settings pop3;
        QString folder;  // where Mailbuf.html goes (the user-data folder)
    };

    enum class Result {
        Offline,       // the computer is off line: nothing tried
        NoMailbox,     // not configured, or the server cannot be reached or refuses the account
        Empty,         // no message waits
        Shown,         // the first message was saved, shown and deleted
        NotShown,      // saved or shown failed: the message stays for the next log-in
        WithoutText,   // the first message holds nothing to show: deleted, so it cannot block the later ones
        NotSecure,     // the server offers no TLS or its certificate does not hold: nothing was sent, no password
    };

    // Shows the saved page; true once it is in sight. Called from the thread that runs the check.
    using Show = std::function<bool(const QString& mailbufPath)>;

    // The mailbox of the doctor with that UIN (digits only; otherwise the check does nothing).
    static Input inputFor(const QString& uin);

    // The whole check on the calling thread. A NotSecure check leaves the user's message naming the server in
    // notice.
    static Result run(const Input& input, const Show& show, QString* notice = nullptr);

    // Starts the check on a thread of its own (the log-in does not wait). show runs on the user-interface
    // thread through context; a check whose window side never answers (the program closes) deletes nothing. A
    // mailbox that could not be read securely is said in a message on that thread, as it would otherwise stay
    // silent at every log-in.
    static void start(Input input, QObject* context, std::function<bool(const QString&)> show);

    static constexpr const char* kMailbufName = "Mailbuf.html";
};

}  // namespace quorvel::online
