#pragma once
// Errors of the data layer. A server error is anything the Firebird client library reported in its status
// vector (the statement reached the database engine or the connection failed); a client error is one of ours
// raised before anything was sent (an empty statement, no connection, a value that cannot be bound).

#include <QString>
#include <stdexcept>

namespace quorvel::db {

class DbError : public std::runtime_error {
public:
    enum class Origin { Server, Client };

    DbError(Origin origin, const QString& message, int sqlCode = 0, long gdsCode = 0);

    Origin origin() const { return origin_; }
    bool isServerError() const { return origin_ == Origin::Server; }
    const QString& message() const { return message_; }
    int sqlCode() const { return sqlCode_; }
    long gdsCode() const { return gdsCode_; }

    // Two writers on one row: "update conflicts with concurrent update" or a lock time-out.
    bool isLockConflict() const;
    // What the user is told of a lock conflict, in the program's words (the engine's go to the log).
    static QString lockConflictText();
    bool isUniqueViolation() const;
    // A unique key or index of that name refused the row.
    bool violates(const QString& keyOrIndex) const;
    // The row's key was refused as one another row holds: keyColumn alone is the violated key ("Problematic key
    // value is ("PATIENT_ID" = 7)").
    bool isTakenKey(const QString& keyColumn) const;
    bool isForeignKeyViolation() const;
    // The statement names a table, view, column or procedure the database does not have ("Table unknown",
    // "Column unknown", "Procedure unknown").
    bool isMissingObject() const;
    // The database is gone: the server stopped, the network failed or the file is unreachable.
    bool isConnectionLost() const;

    // What the database engine itself said. For most errors the message; for a lost connection the message is
    // the data layer's own Bulgarian explanation and this keeps the engine's words for the log.
    const QString& engineText() const { return engineText_.isEmpty() ? message_ : engineText_; }
    // A lost connection as the data layer tells it: the attachment is already marked lost and its next use
    // attaches again (platform/db/ConnectionLoss.h).
    bool isToldLoss() const { return toldLoss_; }
    static DbError toldLoss(const QString& message, const QString& engineText, int sqlCode, long gdsCode);
    // A call to a database server that got no answer within its bound, its connection closed by the data layer's
    // watch (platform/db/CallWatch.h): a lost connection whose server is not worth trying again at once.
    bool isUnanswered() const { return unanswered_; }
    static DbError unanswered(const QString& engineText);

    static DbError client(const QString& message) { return DbError(Origin::Client, message); }

private:
    Origin origin_;
    QString message_;
    int sqlCode_;
    long gdsCode_;
    QString engineText_;
    bool toldLoss_ = false;
    bool unanswered_ = false;
};

}  // namespace quorvel::db
