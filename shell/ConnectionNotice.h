#pragma once
// The main program's side of a database connection that went away: what goes to LANError.txt, and the one
// message the user sees for it (the data layer attaches again by itself at the next use).

namespace quorvel {

namespace db {
class DbError;
struct ConnectionEvent;
}

// Writes what happens to the connections of the program's attachments to LANError.txt: a lost connection as
// the "No connection to DB" line with the engine's own words, a failed attempt to attach again, and the
// connection back. Installed once for the whole process.
void installConnectionLog();
// What installConnectionLog has written for one event (for an observer that keeps the events as well).
void logConnectionEvent(const db::ConnectionEvent& event);

// Shows the data layer's message for a lost connection (it names the server and says the typed work is kept),
// unless the same was said a moment ago: one action that meets a server away tells it once.
void tellConnectionLost(const db::DbError& e);

// While it lives, tellConnectionLost says nothing: the code that opened it tells the loss in its own words (the
// exit, which ends the program all the same, says so once). Scopes nest. The first loss held back so is kept until
// the next outermost scope begins (tellHeldBackLoss).
class ConnectionLossToldByCaller {
public:
    ConnectionLossToldByCaller();
    ~ConnectionLossToldByCaller();
    ConnectionLossToldByCaller(const ConnectionLossToldByCaller&) = delete;
    ConnectionLossToldByCaller& operator=(const ConnectionLossToldByCaller&) = delete;
};
// Tells, once, the loss the last such scope held back: for code that ended otherwise than it meant to tell it (an
// exit the doctor turned back), so that a server found away is not left without a word.
void tellHeldBackLoss();

}  // namespace quorvel
