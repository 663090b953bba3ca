#pragma once
// Several doctors' monthly report files joined into the one file the fund expects: the first file's head (the
// declaration, the root start tag, the practice header and its own Doctor element), then the Doctor element of
// every further file in order, then the rest of the first file. The files are handled as bytes, read in blocks,
// so the joined file keeps their encoding and any size can be joined; the practice and month are not compared.

#include <QString>
#include <QStringList>

namespace quorvel::fundreports {

struct JoinOutcome {
    enum class Status {
        Joined,
        SameAsInput,   // the output would overwrite one of the files being read
        MissingFile,   // path: the listed file that cannot be opened
        NotAReport,    // path: a listed file without "<Doctor" ... "/Doctor>"
        OutputFailed,  // path: the output that cannot be written
    };
    Status status = Status::Joined;
    QString path;

    // The message box for a failure: its caption and text (empty for Joined).
    QString caption() const;
    QString text() const;
};

class ReportJoin {
public:
    // Joins inputs (at least one) into output. The output is written beside its place under a temporary name and
    // moved into place only when whole, so a failure leaves no partial file (and a file already there as it was).
    static JoinOutcome join(const QStringList& inputs, const QString& output);
    // Whether two paths name the same file (after resolving links where the files exist).
    static bool sameFile(const QString& a, const QString& b);
};

}  // namespace quorvel::fundreports
