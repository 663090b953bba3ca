#pragma once
// Internal: what a prepared statement looks like from our side — its input message with the types we send and
// its result columns — worked out once when the statement is first run and kept with it in the statement cache,
// so that a repeated statement only fills a buffer and runs.

#include <firebird/Interface.h>

#include <QHash>
#include <QString>
#include <vector>

namespace quorvel::db::detail {

struct StatementShape {
    struct Param {
        unsigned type, offset, nullOffset, length;
        int scale;
    };
    struct Column {
        unsigned type, offset, nullOffset, length, charset;
        int scale, subType;
    };

    StatementShape() = default;
    StatementShape(const StatementShape&) = delete;
    StatementShape& operator=(const StatementShape&) = delete;
    ~StatementShape()
    {
        if (inMeta) inMeta->release();
        if (outMeta) outMeta->release();
    }

    bool hasCursor = false;
    Firebird::IMessageMetadata* inMeta = nullptr;  // null when the statement has no parameters
    unsigned inLength = 0;
    std::vector<Param> params;
    Firebird::IMessageMetadata* outMeta = nullptr;
    unsigned outLength = 0;
    std::vector<Column> columns;
    std::vector<QString> names;
    QHash<QString, int> index;
};

}  // namespace quorvel::db::detail
