/*
 * Turns a specialist's XML answer into rows of AMBLFROMSIMP. readAmbStat parses the bytes into an
 * AmbStatAnswer of plain strings, and its error has to be looked at before the visits are used.
 * SimpImport::write then checks each visit, finds its patient in the main database, converts and
 * cuts the texts, and updates or inserts a row in the documents database. Two maps built before
 * the loop, patients by number and rows by patient and date, replace a lookup per visit. The
 * second grows with each insert, so repeats inside one answer are recognised too.
 */
#include "service/SimpImport.h"

#include <QHash>
#include <QPair>
#include <QXmlStreamReader>

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/text/Cp1251.h"
#include "platform/text/Digits.h"
#include "platform/text/PatientId.h"

namespace quorvel::service {

namespace {

// The 66 replacements in their order: the capitals with Ё after Е, then the small letters with ё after е.
const QList<QPair<QByteArray, QByteArray>>& cyrillicReplacements()
{
    // Built on the first call and shared afterwards. Each pair holds a letter's UTF-8 bytes and
    // its Windows-1251 byte: А is D0 90 in the first and C0 in the second.
    static const QList<QPair<QByteArray, QByteArray>> table = [] {
        QList<QPair<QByteArray, QByteArray>> t;
        const auto add = [&t](char16_t c) {
            const QString letter(QChar{c});
            t.append({letter.toUtf8(), text::toCp1251(letter)});
        };
        for (char16_t c = u'А'; c <= u'Я'; ++c) {
            add(c);
            // Ё lies outside the Unicode range А to Я, so the loop alone would miss it; ё below is
            // the same case.
            if (c == u'Е') add(u'Ё');
        }
        for (char16_t c = u'а'; c <= u'я'; ++c) {
            add(c);
            if (c == u'е') add(u'ё');
        }
        return t;
    }();
    return table;
}

QVariant orNull(const QString& v)
{
    // Missing and empty elements both reach the database as NULL, not as an empty string.
    return v.isEmpty() ? QVariant() : QVariant(v);
}
QVariant orNull(const QByteArray& v)
{
    return v.isEmpty() ? QVariant() : QVariant(v);
}

// The text of the current element's children by name, the reader left on the element's end.
QHash<QString, QString> childTexts(QXmlStreamReader& xml)
{
    QHash<QString, QString> out;
    while (xml.readNextStartElement()) {
        const QString name = xml.name().toString();
        // Text inside nested markup is taken along instead of raising a parse error. When a name
        // occurs twice, the later element replaces the earlier one.
        out.insert(name, xml.readElementText(QXmlStreamReader::IncludeChildElements));
    }
    return out;
}

AmbStatVisit readVisit(QXmlStreamReader& xml)
{
    AmbStatVisit v;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("PATIENT")) {
            // value() gives an empty string for a missing PATID, which isPatId later refuses, so a
            // visit without a patient needs no check here.
            v.patId = childTexts(xml).value(QStringLiteral("PATID")).trimmed();
        } else if (xml.name() == QLatin1String("AMBLIST")) {
            const QHash<QString, QString> t = childTexts(xml);
            v.observDate = t.value(QStringLiteral("OBSERV_DATE")).trimmed();
            v.leadMkb = t.value(QStringLiteral("LEAD_MKB")).trimmed();
            // The array counts from 0 and the elements from 1: mkb[0] comes from MKB_1, mkb[3]
            // from MKB_4.
            for (int i = 0; i < 4; ++i) v.mkb[i] = t.value(QStringLiteral("MKB_%1").arg(i + 1)).trimmed();
            v.anamnez = t.value(QStringLiteral("ANAMNEZ"));
            v.realCondit = t.value(QStringLiteral("REAL_CONDIT"));
            v.observDescr = t.value(QStringLiteral("OBSERV_DESCR"));
            v.terapy = t.value(QStringLiteral("TERAPY"));
        } else {
            // Without the skip the loop would step into the unknown element and take its end for
            // the end of the visit.
            xml.skipCurrentElement();
        }
    }
    return v;
}

bool isPatId(const QString& id)
{
    // write relies on this test before it hands the identifier to DecodeEGN.
    return id.size() == 20 && text::allAsciiDigits(id);
}

}  // namespace

QByteArray FixUtf8Cyrillic(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    bool ascii = true;
    for (char c : bytes)
        if (uchar(c) >= 0x80) {
            ascii = false;
            break;
        }
    // Pure ASCII holds none of the sequences in the table, so the 66 passes over the text are
    // spared.
    if (ascii) return bytes;
    // Each pass works on the bytes the passes before it left, so the order of the table is part of
    // the result.
    for (const auto& [from, to] : cyrillicReplacements()) bytes.replace(from, to);
    return bytes;
}

QByteArray cutBytes(const QByteArray& text, int maxBytes)
{
    if (text.size() <= maxBytes) return text;
    // A Windows-1251 letter can look like the lead byte of a UTF-8 sequence; reading it as one only cuts a
    // letter earlier, never through a sequence.
    qsizetype at = 0;
    while (at < text.size()) {
        const uchar b = uchar(text[at]);
        qsizetype length = 1;
        // The number of continuation bytes the lead byte announces. It counts only when that many
        // bytes of the form 10xxxxxx really follow; otherwise the byte is taken as a single
        // character.
        const int following = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xC2 && b <= 0xDF ? 1 : 0;
        if (following > 0 && at + following < text.size() + 0) {
            bool sequence = true;
            for (int k = 1; k <= following; ++k)
                if (at + k >= text.size() || (uchar(text[at + k]) & 0xC0) != 0x80) sequence = false;
            if (sequence) length += following;
        }
        // at stands on a character boundary and never passes maxBytes. With a limit of 348 and a
        // "№" starting at 347, 347 + 3 is 350, so the whole sign is dropped and 347 bytes remain.
        if (at + length > maxBytes) break;
        at += length;
    }
    return text.left(at);
}

QDate readObservDate(const QString& text)
{
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    // 2024-03-05 and 05.03.2024 give the same date. A day that does not exist, such as 31.02.2024,
    // fails both patterns and stays invalid.
    if (!d.isValid()) d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
    return d;
}

AmbStatAnswer readAmbStat(const QByteArray& bytes)
{
    AmbStatAnswer a;
    QXmlStreamReader xml(bytes);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("AMBSTAT")) {
        // Broken XML and a well-formed document with another root both end here, the first with
        // the parser's own message.
        a.error = xml.hasError() ? xml.errorString() : QStringLiteral("the root element is not AMBSTAT");
        return a;
    }
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("DOCTOR")) {
            const QHash<QString, QString> t = childTexts(xml);
            a.docUin = t.value(QStringLiteral("DOCUIN")).trimmed();
            a.codeSpec = t.value(QStringLiteral("CODESPEC")).trimmed();
        } else if (xml.name() == QLatin1String("VISIT")) {
            a.visits.append(readVisit(xml));
        } else {
            xml.skipCurrentElement();
        }
    }
    while (!xml.atEnd() && !xml.hasError()) xml.readNext();
    // The rest of the document has been read by now, so damage after the last visit is noticed as
    // well. All visits are then dropped, so that a broken answer is not imported in part; docUin
    // and codeSpec keep what was read.
    if (xml.hasError()) {
        a.error = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
        a.visits.clear();
    }
    return a;
}

SimpImport::SimpImport(db::Database& main, db::Database& documents, int lockTimeoutSeconds,
                       std::function<void(const QString&)> log)
    : main_(main), documents_(documents), lockTimeoutSeconds_(lockTimeoutSeconds), log_(std::move(log))
{
}

QString SimpImport::practiceDoctorUin()
{
    return db::scalar(main_, QStringLiteral("SELECT FIRST 1 UNIC_DOC_ID FROM DOCTORS ORDER BY PROFF_ID"))
        .toString()
        .trimmed();
}

ImportCounts SimpImport::write(const AmbStatAnswer& answer)
{
    ImportCounts counts;
    // The doctor's values go into every inserted row, so one that is too long rules out the whole
    // answer, before either database is touched.
    if (answer.docUin.size() > kCodeColumnChars || answer.codeSpec.size() > 2) {
        log_(QStringLiteral("the answer's doctor does not fit its columns: %1 visits skipped")
                 .arg(answer.visits.size()));
        counts.skipped = int(answer.visits.size());
        return counts;
    }

    // The personal number has no index: the practice's patients are read in one pass instead of one pass a
    // visit. The first row of a number is the patient, as a lookup would find it.
    QHash<QString, int> patients;
    {
        db::Transaction tra(main_, db::TransactionParams::report());
        db::Query q(main_, tra);
        q.setSql(QStringLiteral("SELECT EGN, PATIENT_ID FROM PATIENT WHERE EGN IS NOT NULL ORDER BY PATIENT_ID"));
        q.open();
        for (; !q.eof(); q.next()) {
            const QString egn = q.field(0).toString().trimmed();
            // The rows come by ascending PATIENT_ID: if 7 and 12 share a number, 7 is kept.
            if (!egn.isEmpty() && !patients.contains(egn)) patients.insert(egn, q.field(1).toInt());
        }
        q.close();
        tra.commit();
    }

    db::Transaction tra(documents_, db::TransactionParams::writer(lockTimeoutSeconds_));
    db::TransactionGuard guard(tra);
    // This sender's rows by patient and date; only the service writes the table.
    QHash<QPair<int, QDate>, int> rows;
    {
        db::Query q(documents_, tra);
        q.setSql(
            QStringLiteral("SELECT AMBL_ID, PATIENT_ID, OBSERV_DATA FROM AMBLFROMSIMP WHERE WHO_SEND_UIN = ? "
                           "ORDER BY AMBL_ID"));
        q.setParams({answer.docUin});
        q.open();
        for (; !q.eof(); q.next()) {
            const QPair<int, QDate> key{q.field(1).toInt(), q.field(2).toDate()};
            // Should the table already hold two rows for one key, the one with the lowest AMBL_ID
            // is the one refreshed.
            if (!rows.contains(key)) rows.insert(key, q.field(0).toInt());
        }
        q.close();
    }

    // The 13 markers are filled in this order: patient, sender, speciality code, date, five codes,
    // four texts. AMBL_ID is sent as 0, and the identifier the row really has is read back through
    // RETURNING.
    const QString insertSql = QStringLiteral(
        "INSERT INTO AMBLFROMSIMP (AMBL_ID, PATIENT_ID, WHO_SEND_UIN, CODE_SPEC, OBSERV_DATA, LEAD_MKB, ATTEND_MKB_1, "
        "ATTEND_MKB_2, ATTEND_MKB_3, ATTEND_MKB_4, ANAMNEZA, REAL_CONDIT, OBSERV_DESCR, TERAPY) "
        "VALUES (0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING AMBL_ID");
    // Sender, patient and date identify the row and are not set again; CODE_SPEC also keeps the
    // value from its insert.
    const QString updateSql = QStringLiteral(
        "UPDATE AMBLFROMSIMP SET LEAD_MKB = ?, ATTEND_MKB_1 = ?, ATTEND_MKB_2 = ?, ATTEND_MKB_3 = ?, ATTEND_MKB_4 = ?, "
        "ANAMNEZA = ?, REAL_CONDIT = ?, OBSERV_DESCR = ?, TERAPY = ? WHERE AMBL_ID = ?");

    constexpr int kCommitEvery = 250;  // the main program sees the rows as they arrive
    int sinceCommit = 0;
    for (qsizetype i = 0; i < answer.visits.size(); ++i) {
        const AmbStatVisit& v = answer.visits[i];
        const QString which = QStringLiteral("visit %1").arg(i + 1);
        if (!isPatId(v.patId)) {
            log_(which + QStringLiteral(": the patient identifier is not 20 digits, skipped"));
            ++counts.skipped;
            continue;
        }
        // A number not found is counted as skipped but, unlike the other skips, not logged.
        const auto patient = patients.constFind(DecodeEGN(v.patId));
        if (patient == patients.cend()) {
            ++counts.skipped;  // not a patient of this practice
            continue;
        }
        const QDate date = readObservDate(v.observDate);
        if (!date.isValid()) {
            log_(which + QStringLiteral(": the examination date is not a date, skipped"));
            ++counts.skipped;
            continue;
        }
        const QString codes[5] = {v.leadMkb, v.mkb[0], v.mkb[1], v.mkb[2], v.mkb[3]};
        bool codesFit = true;
        // A code of 11 characters skips the visit, while a long text is only cut: a shortened code
        // could mean another diagnosis.
        for (const QString& c : codes) codesFit = codesFit && c.size() <= kCodeColumnChars;
        if (!codesFit) {
            log_(which + QStringLiteral(": a diagnosis code is longer than its column, skipped"));
            ++counts.skipped;
            continue;
        }
        QVariantList texts;
        for (const QString* t : {&v.anamnez, &v.realCondit, &v.observDescr, &v.terapy}) {
            const QByteArray fixed = FixUtf8Cyrillic(*t);
            // The cut comes after the conversion because the limit is in stored bytes: 400 letters
            // а are 800 bytes in UTF-8 and 400 afterwards, of which 348 are kept.
            const QByteArray kept = cutBytes(fixed, kTextColumnBytes);
            if (kept.size() < fixed.size()) {
                log_(which + QStringLiteral(": a text of %1 bytes cut to %2").arg(fixed.size()).arg(kept.size()));
                ++counts.cut;
            }
            texts << orNull(kept);
        }
        QVariantList codeValues;
        for (const QString& c : codes) codeValues << orNull(c);

        const QPair<int, QDate> key{*patient, date};
        const auto row = rows.constFind(key);
        try {
            db::Query q(documents_, tra);
            if (row != rows.cend()) {
                q.setSql(updateSql);
                // The order must match updateSql: codes, texts, then the AMBL_ID for its WHERE.
                q.setParams(codeValues + texts + QVariantList{*row});
                q.open();
                q.close();
                ++counts.updated;
            } else {
                q.setSql(insertSql);
                q.setParams(QVariantList{*patient, answer.docUin, orNull(answer.codeSpec), date} + codeValues + texts);
                q.open();
                // Remembers the new row, so a later visit of the same patient and day in this
                // answer updates it. The field is read before the query is closed.
                rows.insert(key, q.field(0).toInt());
                q.close();
                ++counts.inserted;
            }
        } catch (const db::DbError& e) {
            // The failed statement undoes itself; the visits before it stay.
            log_(which + QStringLiteral(": not written (%1)")
                             .arg(e.isLockConflict() ? QStringLiteral("row held by a workstation")
                                                     : QStringLiteral("database error")));
            ++counts.skipped;
            continue;
        }
        // Only written visits count, as the skipped ones have left the loop body earlier. With 600
        // written, commits follow the 250th and the 500th, and the last 100 wait for the final
        // commit. Committed batches stay even if a later error ends the import.
        if (++sinceCommit >= kCommitEvery) {
            tra.commitRetaining();
            sinceCommit = 0;
        }
    }
    // This stands outside the try, so an error thrown here reaches the caller instead of being
    // counted as a skipped visit.
    guard.commit();
    return counts;
}

}  // namespace quorvel::service
