#pragma once
// Internal: the Firebird client library's interface as the data layer calls it, with its status turned into our
// DbError; the making of an attachment; and the small messages of integers the data layer's own statements use.

#include <firebird/Interface.h>
#include <ibase.h>

#include <QString>
#include <vector>

#include "platform/db/ConnectOptions.h"
#include "platform/db/DbError.h"

namespace quorvel::db::detail {

// Status objects are reused from a small per-thread pool: creating one per call costs more than many of the
// calls themselves.
Firebird::IStatus* takeStatus();
void giveBackStatus(Firebird::IStatus* s) noexcept;

class Status {
public:
    Status() : status_(takeStatus()), wrapper_(status_) {}
    ~Status() { giveBackStatus(status_); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    Firebird::ThrowStatusWrapper* operator&() { return &wrapper_; }

private:
    Firebird::IStatus* status_;
    Firebird::ThrowStatusWrapper wrapper_;
};

DbError toDbError(const Firebird::FbException& e);

// Runs f(status) and turns a Firebird exception into a server DbError.
template <class F>
auto call(F&& f)
{
    Status st;
    try {
        return f(&st);
    } catch (const Firebird::FbException& e) {
        throw toDbError(e);
    }
}

// Attaches to (or, given create, creates) the database at path: one call to the client library, on the calling
// thread. A server is told the program behind the attachment (platform/db/ProcessMark.h).
Firebird::IAttachment* openAttachment(Firebird::ThrowStatusWrapper* st, const QString& path,
                                      const ConnectOptions& options, const CreateOptions* create);

// The server's number of an attachment just made (isc_info_attachment_id); 0 when it does not say. Throws what the
// call met.
qint64 attachmentIdOf(Firebird::IAttachment* a, Firebird::ThrowStatusWrapper* st);

// A message of 64-bit integers and short texts (the parameters or the result of the few statements the data layer
// runs itself), none of them NULL.
class SimpleMessage {
public:
    enum class Column { Integer, Text };
    static constexpr unsigned kTextLength = 255;  // a text column's room, in bytes

    SimpleMessage(Firebird::ThrowStatusWrapper* st, const std::vector<Column>& columns);
    // count integer columns.
    SimpleMessage(Firebird::ThrowStatusWrapper* st, unsigned count)
        : SimpleMessage(st, std::vector<Column>(count, Column::Integer))
    {
    }
    ~SimpleMessage();
    SimpleMessage(const SimpleMessage&) = delete;
    SimpleMessage& operator=(const SimpleMessage&) = delete;

    Firebird::IMessageMetadata* metadata() const { return meta_; }
    unsigned char* data() { return data_.data(); }
    void set(unsigned i, qint64 v);
    // ASCII, at most kTextLength bytes (more is cut: the data layer's own marks never are that long).
    void setText(unsigned i, const QByteArray& text);
    qint64 get(unsigned i) const;
    // A text column's bytes; empty when it is NULL.
    QByteArray text(unsigned i) const;
    bool isNull(unsigned i) const;

private:
    void setNotNull(unsigned i);

    Firebird::IMessageMetadata* meta_ = nullptr;
    std::vector<unsigned char> data_;
    std::vector<unsigned> offsets_, nullOffsets_;
};

}  // namespace quorvel::db::detail
