/*
 * Builds one request asking about several patients and turns the answer into a map from personal
 * number to outcome. The two halves share no state: body() only reads the request's fields, and
 * readBatchAnswer() makes one forward pass over the answer's bytes. That pass collects a number
 * and a status inside a patient's element and files them when the element ends. A parse error
 * anywhere discards all that was collected.
 */
#include "status/BatchStatus.h"

#include <QXmlStreamReader>

namespace quorvel::online {

namespace {

// The check date the service expects in every request, whatever the day.
const char* const kCheckDate = "2010-02-17T20:28:19.183+02:00";

// Escapes <, >, & and the double quote, so a value can stand as element text or inside a
// double-quoted attribute; single quotes are left as they are, so attributes here must keep double
// quotes.
QString xmlValue(const QString& s) { return s.toHtmlEscaped(); }

}  // namespace

QByteArray BatchStatusRequest::body() const
{
    // ".0Z" follows the local time as the service has always received it.
    const QString reqDate = requestTime.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QLatin1String(".0Z");
    QString xml;
    // An estimate to spare regrowth, not a limit: 28 patients reserve 400 + 28 * 110 = 3480
    // characters.
    xml.reserve(400 + patients.size() * 110);
    xml += QLatin1String(R"(<?xml version="1.0" encoding="UTF-8"?>)");
    xml += QLatin1String(R"(<PIS_Request ReqDate=")") + reqDate;
    xml += QLatin1String(R"(" Ver="4.0" UserPassword=")") + xmlValue(password);
    xml += QLatin1String(R"(" RespType="0" UserName=")") + xmlValue(userName);
    xml += QLatin1String(R"(" RCZNo=")") + xmlValue(rczNumber);
    xml += QLatin1String(R"(" xsi:schemaLocation="request.ws.nhif pis_req.xsd" xmlns="request.ws.nhif")"
                         R"( xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)");
    for (const BatchPatient& p : patients) {
        xml += QLatin1String("<Patient><PIN>") + xmlValue(p.personalNumber);
        xml += QLatin1String("</PIN><PINType>") + QString::number(p.numberKind);
        xml += QLatin1String("</PINType><ChkDt>") + QLatin1String(kCheckDate) + QLatin1String("</ChkDt></Patient>");
    }
    xml += QLatin1String("</PIS_Request>");
    return xml.toUtf8();
}

BatchAnswer readBatchAnswer(const QByteArray& answer, int maxElements)
{
    BatchAnswer result;
    // The service's prefixes are read as they stand ("ns0:PIN"), whatever namespace they are bound to.
    QXmlStreamReader xml(answer);
    xml.setNamespaceProcessing(false);

    // Depth 1 is the root, 2 the patients' elements, 3 their children.
    int depth = 0;
    int visited = 0;
    bool counting = false;  // inside a patient's element that is read
    QString pin;
    std::optional<QString> status;
    QHash<QString, BatchOutcome> outcomes;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 2) {
                // Counts every child of the root, also one without a number. With maxElements 2
                // the third is walked through unread, yet parsing goes on, so a malformed end is
                // still noticed.
                counting = ++visited <= maxElements;
                pin.clear();
                status.reset();
            } else if (depth == 3 && counting) {
                const QStringView name = xml.qualifiedName();
                if (name == u"ns0:PIN" || name == u"ns0:Status") {
                    // Text of nested elements is included, where the reader's default would raise
                    // an error.
                    const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                    --depth;  // readElementText consumed the end element
                    if (name == u"ns0:PIN") pin = text;
                    else status = text;
                }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // Filed at the end tag because number and status may come in either order.
            if (depth == 2 && counting && !pin.isEmpty()) {
                const BatchOutcome outcome = !status        ? BatchOutcome::Unknown
                                             : *status == u"1" ? BatchOutcome::Insured
                                             : *status == u"2" ? BatchOutcome::NotInsured
                                                               : BatchOutcome::Unknown;
                // Statuses 1 then 5 for one number stay Insured; 1 then 2 end as NotInsured.
                auto it = outcomes.find(pin);
                if (it == outcomes.end()) outcomes.insert(pin, outcome);
                else if (outcome != BatchOutcome::Unknown) *it = outcome;
            }
            if (depth == 2) counting = false;
            --depth;
        }
    }
    // A truncated answer also lands here.
    if (xml.hasError()) {
        result.error = xml.errorString();
        return result;
    }
    result.outcomes = std::move(outcomes);
    return result;
}

}  // namespace quorvel::online
