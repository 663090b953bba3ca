#pragma once
// The readable text of a fetched mail message (RFC 5322 with MIME): its parts are walked in order, nested
// multiparts flattened, each part's transfer encoding (base64, quoted-printable) and character set undone.

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvel::net {

struct MailTextPart {
    QString text;
    bool html = false;  // text/html; otherwise text/plain (or another text type)
};

// The text to show: the second part when it is a text part (a support message sends its plain text first and
// its page second); otherwise the first HTML part, else the first text part. Nothing when the message holds no
// text part at all. Attachments (a part with a file name or "attachment" disposition) never count.
std::optional<MailTextPart> mailDisplayText(const QByteArray& message);

// The text as an HTML page: HTML as it is, plain text escaped with its line breaks kept.
QString mailTextAsHtml(const MailTextPart& part);

}  // namespace quorvel::net
