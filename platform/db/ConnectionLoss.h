#pragma once
// A database whose server goes away (stopped, restarted, the network down) is an everyday event at a practice
// with a server. The data layer then lets go of the dead attachment, tells the program in its own words, and
// attaches again at the next use of the database (bounded in time), so that every caller works on once the
// server is back without the program being started again. What the engine said goes to an observer (the main
// program's error log), never to the user.

#include <QString>
#include <functional>

namespace quorvel::db {

struct ConnectionEvent {
    enum class Kind {
        Lost,            // an attachment that worked found its connection gone
        ReattachFailed,  // the database could not be attached again (the server is still away)
        Reattached,      // attached again after a loss
    };
    Kind kind;
    QString path;        // the database as the workstation names it
    QString engineText;  // what the engine said (empty for Reattached)
    // The program's own clock (monotonic milliseconds, the data layer's watch's clock): when the attempt to attach
    // again began (for Lost, the event itself), and the event.
    qint64 startedMs = 0;
    qint64 atMs = 0;
    qint64 spanMs() const { return atMs - startedMs; }
};

// The observer of every attachment of the process; called on the thread that met the event. Replaces the
// previous one; an empty function removes it.
void setConnectionObserver(std::function<void(const ConnectionEvent&)> observer);

// The user's message for a database at path that cannot be reached: names the server (or the file) and says
// that what was typed in the open windows is kept.
QString connectionLostText(const QString& path);

// How long one attempt to attach again may go on trying (a server that restarts takes a moment), and how long
// after a failed attempt further uses fail at once instead of waiting again (one action makes many statements).
// Within the user's action that met the failure no further attempt is made however long it goes on (the user
// reads its message meanwhile).
inline constexpr int kReattachTryMs = 3000;
inline constexpr int kReattachQuietMs = 2000;

// One action of the user: the main program opens one around each event it handles from its outermost level (a
// click, a key, a timer), so that the action, with the modal messages it shows and the events handled while they
// are open, meets a server that is away once: one attempt to attach again, one message. Scopes nest; the
// outermost one makes the action.
class ActionScope {
public:
    ActionScope();
    ~ActionScope();
    ActionScope(const ActionScope&) = delete;
    ActionScope& operator=(const ActionScope&) = delete;
};
// The action under way on this thread; 0 outside any.
quint64 currentAction();

}  // namespace quorvel::db
