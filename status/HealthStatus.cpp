/*
 * Carries one insurance check from request text to reply file, with the posting left to a function
 * the caller passes in. runStatusCheck() posts the first body and lets the answer decide whether
 * the repeat body follows; the answer it keeps then yields the status, the names and the texts to
 * show. Answers are searched as raw bytes, not parsed as XML, so a tag must match exactly, prefix
 * included. Writing the reply file is a separate step for the caller, using the answer in the
 * result.
 */
#include "status/HealthStatus.h"

#include <QDir>
#include <QSaveFile>
#include <QStringDecoder>

#include "platform/core/Folders.h"
#include "platform/text/Cp1251.h"
#include "platform/core/OwnerOnly.h"

namespace quorvel::online {

namespace {

// The service compares these byte for byte.
const QByteArray kInsured = QByteArrayLiteral("<ns0:Status>1</ns0:Status>");
const QByteArray kNotInsured = QByteArrayLiteral("<ns0:Status>2</ns0:Status>");
const QByteArray kRepeat = QByteArrayLiteral("<ns0:Status>5</ns0:Status>");

// The check date the service expects in every request, whatever the day.
const char* const kCheckDate = "2010-02-17T20:28:19.183+02:00";

// The account comes from settings: escape it so that no value can break out of its attribute.
QString xmlValue(const QString& s)
{
    return s.toHtmlEscaped();
}

}  // namespace

QString statusServiceUrl(const QString& hostSetting)
{
    QString host = hostSetting.trimmed();
    while (host.endsWith(QLatin1Char('/'))) host.chop(1);
    // Tested after the slashes are gone, so a setting of "/" also counts as no host.
    if (host.isEmpty()) return {};
    // A bracketed IPv6 address carries colons of its own; only a colon after the bracket names a port.
    const qsizetype bracket = host.lastIndexOf(QLatin1Char(']'));
    // "[::1]" has its bracket at index 4 and no colon after it, so the default port is added;
    // "[::1]:8443" has a colon at index 5 and keeps its own.
    const bool hasPort = host.indexOf(QLatin1Char(':'), bracket < 0 ? 0 : bracket) >= 0;
    if (!hasPort) host += QLatin1Char(':') + QString::number(kStatusServicePort);
    return QLatin1String("https://") + host + QLatin1String(kStatusServicePath);
}

QByteArray HealthStatusRequest::body(StatusRequestKind kind) const
{
    // The kind changes only the version and the PINType; everything else, ReqDate included, is the
    // same in both bodies.
    const bool first = kind == StatusRequestKind::First;
    // ".0Z" follows the local time as the service has always received it.
    const QString reqDate = requestTime.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QLatin1String(".0Z");
    QString xml;
    xml += QLatin1String(R"(<?xml version="1.0" encoding="UTF-8"?>)");
    xml += QLatin1String(R"(<PIS_Request ReqDate=")") + reqDate;
    xml += QLatin1String(R"(" Ver=")") + QLatin1String(first ? "4.0" : "3.0");
    xml += QLatin1String(R"(" UserPassword=")") + xmlValue(password);
    xml += QLatin1String(R"(" RespType="0" UserName=")") + xmlValue(userName);
    xml += QLatin1String(R"(" RCZNo=")") + xmlValue(rczNumber);
    xml += QLatin1String(R"(" xsi:schemaLocation="request.ws.nhif pis_req.xsd" xmlns="request.ws.nhif")"
                         R"( xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)");
    xml += QLatin1String("<Patient><PIN>") + xmlValue(personalNumber);
    xml += QLatin1String("</PIN><PINType>") + QLatin1String(first ? "0" : "1");
    xml += QLatin1String("</PINType><ChkDt>") + QLatin1String(kCheckDate) + QLatin1String("</ChkDt></Patient>");
    xml += QLatin1String("</PIS_Request>");
    return xml.toUtf8();
}

InsuranceStatus readStatus(const QByteArray& answer)
{
    // The first match wins, so an answer holding both 1 and 5 reads as Insured. A Status element
    // with spaces or attributes matches none of the three and ends as NoStatus.
    if (answer.contains(kInsured)) return InsuranceStatus::Insured;
    if (answer.contains(kNotInsured)) return InsuranceStatus::NotInsured;
    if (answer.contains(kRepeat)) return InsuranceStatus::RepeatNeeded;
    return InsuranceStatus::NoStatus;
}

QByteArray answerElement(const QByteArray& answer, const QString& tag)
{
    const QByteArray open = "<ns0:" + tag.toLatin1() + '>';
    const QByteArray close = "</ns0:" + tag.toLatin1() + '>';
    const qsizetype start = answer.indexOf(open);
    if (start < 0) return {};
    const qsizetype from = start + open.size();
    // The search starts behind the opening tag, so a closing tag earlier in the answer cannot give
    // a negative length.
    const qsizetype end = answer.indexOf(close, from);
    if (end < 0) return {};
    // Stateless makes a character cut off at the end of the text an error; otherwise the decoder
    // would hold its bytes back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(answer.mid(from, end - from));
    // decode() converts only when its result is assigned to the QString, so the error flag has to
    // be asked after that line.
    if (decoder.hasError()) return {};
    return text::toCp1251(text);
}

InsuredNames readNames(const QByteArray& answer)
{
    // The order must follow the fields of InsuredNames: given, second, family. A missing tag
    // leaves just its own name empty.
    return {answerElement(answer, QStringLiteral("GN")), answerElement(answer, QStringLiteral("SN")),
            answerElement(answer, QStringLiteral("FN"))};
}

QString boxCaption()
{
    return QStringLiteral("Внимание!");
}

StatusMessages offlineMessages()
{
    return {QStringLiteral("Липсва интернет връзка! Проверката за здравно-осигурителен статус е невъзможна!"), {},
            false};
}

StatusMessages noConnectionMessages()
{
    return {QStringLiteral("Липсва връзка със сървъра на НАП! Проверката за осигурителен статус не е извършена!"),
            QStringLiteral("Липсва връзка с НАП. Това води до забавяне на програмата при проверка на осигурителния "
                           "статус. Ако искате да спрете проверката, натиснете „Добре“!"),
            true};
}

StatusMessages notSetUpMessages()
{
    // The box spells out setting keys that StatusExchange.h defines; a key renamed there must be
    // changed in this text too.
    return {QStringLiteral("Проверката за осигурителен статус не е настроена!"),
            QStringLiteral("Проверката на осигурителния статус в НАП не е настроена на този компютър: в настройките на "
                           "програмата липсват адресът на услугата на НАП (Status/ServiceHost) или профилът на "
                           "практиката в нея (Status/UserName, Status/Password). Обърнете се към поддръжката на "
                           "програмата, за да ги въведе. Ако искате дотогава програмата да не проверява статуса, "
                           "натиснете „Добре“."),
            true};
}

StatusMessages statusMessages(InsuranceStatus status, CheckForm form)
{
    switch (status) {
    case InsuranceStatus::Insured:
        return {QStringLiteral("Пациентът е здравно осигурен!"), {}, false};
    case InsuranceStatus::NotInsured:
        return {QStringLiteral("Неосигурен! Неосигурен! Неосигурен!"),
                QStringLiteral("Пациентът не е здравно осигурен!"), false};
    // Both go on to the shared texts below. runStatusCheck() replaces RepeatNeeded by NoStatus
    // before it asks for messages.
    case InsuranceStatus::RepeatNeeded:
    case InsuranceStatus::NoStatus:
        break;
    }
    const QString box = QStringLiteral("Липсва информация за осигурителния статус на пациента!");
    return {form == CheckForm::Window ? QStringLiteral("Липсва информация за осигурителния статус!") : box, box,
            false};
}

StatusCheckResult runStatusCheck(const HealthStatusRequest& request, CheckForm form, const StatusPost& post)
{
    StatusCheckResult result;
    // Built once, so the second try sends the very same bytes. A check makes at most three posts:
    // two of this body and one repeat.
    const QByteArray first = request.body(StatusRequestKind::First);
    std::optional<QByteArray> answer = post(first);
    if (!answer) answer = post(first);
    if (!answer) {
        result.messages = noConnectionMessages();
        return result;
    }
    // Set before the repeat: when the repeat fails, the result is still connected, with an empty
    // answer and NoStatus.
    result.connected = true;
    result.answer = *answer;
    // Looks for the code itself instead of calling readStatus(), which would let a 1 or 2 in the
    // same answer hide the 5.
    if (result.answer.contains(kRepeat)) {
        // One repeat only; when it fails nothing of the first answer is kept.
        result.answer = post(request.body(StatusRequestKind::Repeat)).value_or(QByteArray());
    }
    result.status = readStatus(result.answer);
    // A repeat that again asks for a repeat has told nothing.
    if (result.status == InsuranceStatus::RepeatNeeded) result.status = InsuranceStatus::NoStatus;
    // Names come from the same answer as the status, so after a repeat the first answer's names
    // play no part.
    if (result.status == InsuranceStatus::Insured) result.names = readNames(result.answer);
    result.messages = statusMessages(result.status, form);
    return result;
}

QString replyFileName(const QString& personalNumber, const QDate& day)
{
    // A second check of the same number on the same day gets the same name and so replaces the
    // earlier file.
    return personalNumber + QLatin1Char('_') + day.toString(QStringLiteral("ddMMyyyy")) + QLatin1String(".xml");
}

QString replyFolder()
{
    return Folders::join(Folders::userDataDir(), QStringLiteral("Osigurovki"));
}

bool isReplyFileName(const QString& fileName)
{
    // Both kinds of slash are refused on every platform.
    return !fileName.isEmpty() && !fileName.contains(QLatin1Char('/')) && !fileName.contains(QLatin1Char('\\')) &&
           fileName != QLatin1String(".") && fileName != QLatin1String("..") && !fileName.contains(QChar(0));
}

QByteArray replyFileContent(const QByteArray& answer)
{
    QByteArray out;
    qsizetype i = 0;
    const qsizetype n = answer.size();
    // Each turn copies one line without its ending. "a\r\nb" gives "a\r\n" and "b\r\n", and the
    // line after the loop adds the last "\r\n". An empty answer skips the loop and gives a single
    // "\r\n".
    while (i < n) {
        qsizetype end = i;
        while (end < n && answer[end] != '\r' && answer[end] != '\n') ++end;
        out += answer.mid(i, end - i);
        out += "\r\n";
        // Steps over the LF of a CR LF pair, which would otherwise count as an extra blank line.
        if (end < n && answer[end] == '\r' && end + 1 < n && answer[end + 1] == '\n') ++end;
        i = end + 1;
    }
    out += "\r\n";
    return out;
}

bool writeReplyFile(const QString& folder, const QString& fileName, const QByteArray& answer)
{
    // The name is built from a typed number: it must stay a plain name inside the reply folder.
    if (!isReplyFileName(fileName)) return false;
    if (!Folders::ensure(folder)) return false;
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
    // leaves an earlier reply of that name intact.
    QSaveFile file(Folders::join(folder, fileName));
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Called while the file is still empty, before the patient's data goes in.
    restrictToOwner(file);
    const QByteArray content = replyFileContent(answer);
    // A short write counts as a failure, so a partial reply never takes the final name.
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace quorvel::online
