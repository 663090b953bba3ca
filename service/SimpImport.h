#pragma once
// The import of specialists' records: the answer AMBSTAT of the maker's web service (RGetAmbL.xml) read, and
// each examination it holds written into AMBLFROMSIMP of the documents database, where the main program lists
// them. A row stands for one patient, one sending doctor and one date: an examination received again, or a
// second one of that day, refreshes the row instead of adding one.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <functional>

namespace quorvel::db {
class Database;
}

namespace quorvel::service {

// The text as UTF-8 with the two-byte sequence of each Cyrillic letter replaced, everywhere in the text, by
// that letter's byte of Windows-1251: the capitals А to Я with Ё after Е, then the small letters а to я with ё
// after е, one letter after the other. ASCII stays as it is, any other character stays as its UTF-8 bytes
// ("№" keeps its three). This is the form the specialists' texts are kept in.
QByteArray FixUtf8Cyrillic(const QString& text);

// At most maxBytes of text, cut so that no UTF-8 sequence left in it is split.
QByteArray cutBytes(const QByteArray& text, int maxBytes);

inline constexpr int kTextColumnBytes = 348;  // ANAMNEZA, REAL_CONDIT, OBSERV_DESCR, TERAPY
inline constexpr int kCodeColumnChars = 10;   // LEAD_MKB, ATTEND_MKB_1 ... 4, WHO_SEND_UIN

struct AmbStatVisit {
    QString patId;  // the 20-digit identifier standing for the personal number
    QString observDate;
    QString leadMkb, mkb[4];
    QString anamnez, realCondit, observDescr, terapy;
};

struct AmbStatAnswer {
    QString error;  // not empty: the answer is not well-formed (nothing of it may be used)
    QString docUin, codeSpec;
    QList<AmbStatVisit> visits;
};

// Reads the answer; an element missing or empty gives an empty value.
AmbStatAnswer readAmbStat(const QByteArray& xml);

// The date of an examination: yyyy-mm-dd or dd.mm.yyyy; an invalid date for anything else.
QDate readObservDate(const QString& text);

struct ImportCounts {
    int inserted = 0;
    int updated = 0;
    int skipped = 0;  // unusable identifier, unknown patient, unreadable date, over-long code, database error
    int cut = 0;      // texts cut to their column
};

class SimpImport {
public:
    // log: one line for each visit that is skipped or cut (never a personal number).
    SimpImport(db::Database& main, db::Database& documents, int lockTimeoutSeconds,
               std::function<void(const QString&)> log);

    // UNIC_DOC_ID of the practice's first doctor; empty when it has none. Throws db::DbError.
    QString practiceDoctorUin();

    // Writes the visits of a well-formed answer with a doctor. Each visit stands alone: one that cannot be written
    // is skipped and undoes nothing before it. Throws db::DbError when the databases cannot be read at all.
    ImportCounts write(const AmbStatAnswer& answer);

private:
    db::Database& main_;
    db::Database& documents_;
    int lockTimeoutSeconds_;
    std::function<void(const QString&)> log_;
};

}  // namespace quorvel::service
