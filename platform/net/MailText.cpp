/*
 * Finds the text to show in a raw mail message and makes it readable. mailDisplayText has flatten
 * break the message into leaf parts, with splitPart separating headers from body at each level,
 * then picks one by media type and position. Only the chosen part is decoded, first from its
 * transfer encoding and then from its character set. Malformed input is tolerated throughout: what
 * cannot be understood is kept as it is, skipped or given a default.
 */
#include "platform/net/MailText.h"

#include <QList>
#include <QMap>
#include <QStringDecoder>

namespace quorvel::net {

namespace {

struct Part {
    QMap<QByteArray, QByteArray> headers;  // lower-case names, unfolded values
    QByteArray body;
};

// Cuts at the first blank line, whether lines end in CRLF or LF alone; whichever blank line comes
// first wins. Without one, everything is headers and the body is empty.
Part splitPart(const QByteArray& raw)
{
    Part p;
    qsizetype end = raw.indexOf("\r\n\r\n");
    qsizetype bodyStart = end + 4;
    const qsizetype lfEnd = raw.indexOf("\n\n");
    if (end < 0 || (lfEnd >= 0 && lfEnd < end)) {
        end = lfEnd;
        bodyStart = end + 2;
    }
    if (raw.startsWith("\r\n") || raw.startsWith("\n")) {  // no headers at all
        end = 0;
        bodyStart = raw.startsWith("\r\n") ? 2 : 1;
    }
    const QByteArray head = end < 0 ? raw : raw.left(end);
    p.body = end < 0 ? QByteArray() : raw.mid(bodyStart);
    QByteArray name, value;
    // Stores the header gathered so far. It runs when the next one starts, since folded lines may
    // still extend the value, and once after the loop for the last. A repeated header replaces the
    // earlier one.
    auto flush = [&] {
        if (!name.isEmpty()) p.headers.insert(name.trimmed().toLower(), value.trimmed());
        name.clear();
        value.clear();
    };
    for (QByteArray line : head.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        // A folded line is joined with one space: "a;" followed by a tab and "b" gives "a; b".
        if (!line.isEmpty() && (line.at(0) == ' ' || line.at(0) == '\t')) {
            value += ' ' + line.trimmed();
            continue;
        }
        flush();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            name = line.left(colon);
            value = line.mid(colon + 1);
        }
    }
    flush();
    return p;
}

// A parameter of a structured header: charset="utf-8" or boundary=abc.
QByteArray parameter(const QByteArray& header, const QByteArray& wanted)
{
    for (QByteArray item : header.split(';')) {
        item = item.trimmed();
        const qsizetype eq = item.indexOf('=');
        if (eq < 0 || item.left(eq).trimmed().toLower() != wanted) continue;
        QByteArray v = item.mid(eq + 1).trimmed();
        if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"')) v = v.mid(1, v.size() - 2);
        return v;
    }
    return {};
}

// "Text/HTML; charset=x" gives "text/html"; a missing type counts as plain text, the MIME default.
QByteArray mediaType(const Part& p)
{
    const QByteArray ct = p.headers.value("content-type");
    const QByteArray type = ct.left(ct.indexOf(';') < 0 ? ct.size() : ct.indexOf(';')).trimmed().toLower();
    return type.isEmpty() ? QByteArrayLiteral("text/plain") : type;
}

// Works on bytes, not characters: "=D0=96" becomes the two bytes D0 96, which only the charset
// step joins into one letter.
QByteArray decodeQuotedPrintable(const QByteArray& in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        if (c != '=') {
            out += c;
            continue;
        }
        if (i + 1 < in.size() && in.at(i + 1) == '\n') {  // soft line break
            i += 1;
            continue;
        }
        if (i + 2 < in.size() && in.at(i + 1) == '\r' && in.at(i + 2) == '\n') {
            i += 2;
            continue;
        }
        bool ok = false;
        const int v = in.mid(i + 1, 2).toInt(&ok, 16);
        // An "=" without two hex digits stays in the text. The length test catches a cut end such
        // as "=4", where the single digit would parse.
        if (ok && i + 2 < in.size()) {
            out += static_cast<char>(v);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

QString decodeText(const Part& p)
{
    const QByteArray encoding = p.headers.value("content-transfer-encoding").trimmed().toLower();
    QByteArray bytes = p.body;
    if (encoding == "base64")
        bytes = QByteArray::fromBase64(bytes);
    else if (encoding == "quoted-printable")
        bytes = decodeQuotedPrintable(bytes);
    QByteArray charset = parameter(p.headers.value("content-type"), "charset");
    if (charset.isEmpty()) charset = "utf-8";
    // An unknown charset name falls back to UTF-8 rather than losing the text.
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid()) decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(bytes);
}

bool isAttachment(const Part& p)
{
    const QByteArray disposition = p.headers.value("content-disposition").toLower();
    return disposition.startsWith("attachment") || !parameter(disposition, "filename").isEmpty() ||
           !parameter(p.headers.value("content-type"), "name").isEmpty();
}

// The leaf parts in order; a multipart is replaced by its parts. depth keeps a hostile nesting finite.
void flatten(const QByteArray& raw, QList<Part>& out, int depth)
{
    Part p = splitPart(raw);
    const QByteArray type = mediaType(p);
    // The message itself is depth 0. A multipart at depth 9 is kept unopened as a leaf, and as it
    // is not a text type it is never shown.
    if (!type.startsWith("multipart/") || depth > 8) {
        out.append(p);
        return;
    }
    const QByteArray boundary = parameter(p.headers.value("content-type"), "boundary");
    if (boundary.isEmpty()) return;
    const QByteArray delimiter = "--" + boundary;
    QList<QByteArray> pieces;
    // Whatever stands before the first delimiter is skipped. In "--b\r\nX\r\n--b--" the piece
    // starts at 5 and the next delimiter's line break is at 7, which leaves "X\r"; the CR belongs
    // to the delimiter and is cut off.
    qsizetype pos = p.body.indexOf(delimiter);
    while (pos >= 0) {
        qsizetype start = pos + delimiter.size();
        if (p.body.mid(start, 2) == "--") break;  // the closing delimiter
        const qsizetype lineEnd = p.body.indexOf('\n', start);
        if (lineEnd < 0) break;
        start = lineEnd + 1;
        const qsizetype next = p.body.indexOf("\n" + delimiter, start);
        // Without a further delimiter the piece runs to the end, so a truncated message still
        // shows its last part.
        QByteArray piece = p.body.mid(start, next < 0 ? -1 : next - start);
        if (piece.endsWith('\r')) piece.chop(1);
        pieces.append(piece);
        pos = next < 0 ? -1 : next + 1;
    }
    for (const QByteArray& piece : pieces) flatten(piece, out, depth + 1);
}

}  // namespace

std::optional<MailTextPart> mailDisplayText(const QByteArray& message)
{
    QList<Part> parts;
    flatten(message, parts, 0);
    // Takes any text type, but only text/html is marked as HTML below; the others are later
    // escaped as plain text.
    auto isText = [](const Part& p) { return mediaType(p).startsWith("text/") && !isAttachment(p); };
    auto make = [](const Part& p) { return MailTextPart{decodeText(p), mediaType(p) == "text/html"}; };
    // The position counts all leaves, attachments included. With plain text, a PDF and HTML the
    // second is no text part, so the HTML loop below decides.
    if (parts.size() >= 2 && isText(parts.at(1))) return make(parts.at(1));
    for (const Part& p : parts)
        if (isText(p) && mediaType(p) == "text/html") return make(p);
    for (const Part& p : parts)
        if (isText(p)) return make(p);
    return std::nullopt;
}

QString mailTextAsHtml(const MailTextPart& part)
{
    if (part.html) return part.text;
    return QStringLiteral("<html><body><p style=\"white-space: pre-wrap\">") + part.text.toHtmlEscaped() +
           QStringLiteral("</p></body></html>");
}

}  // namespace quorvel::net
