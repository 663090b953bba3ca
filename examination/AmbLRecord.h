#pragma once
// The record of a saved examination for the maker's web service, from which the patient's general practitioner
// fetches what the specialist found: the doctor, the patient, the diagnoses and the four texts of the sheet, as
// flat XML elements in a fixed order, one line, without a declaration (the posting worker puts one naming UTF-8
// in front). Every value is escaped; a line break inside a text is written as a character reference, so the
// record stays on one line and reads back unchanged.
//
// Sent after every save of a specialist's sheet that has its history, its condition, its patient and its lead
// diagnosis, while the computer is on line.

#include <QString>
#include <optional>

namespace quorvel {

namespace db {
class Database;
}

// The record of the saved sheet, read in one transaction; nothing when the sheet is not there.
// doctorId: the logged-in doctor (DOCTORS.PROFF_ID), whose registration, UIN, names and speciality go out.
std::optional<QString> buildAmbLRecord(db::Database& db, int sheetId, int doctorId);

// The last step of a save in specialist mode: when the sheet qualifies and the computer is on line, builds the
// record and hands it to the posting worker. The save is complete before this runs: any error here ends it
// without a message.
void SendAmbLRecord(db::Database& db, int sheetId);

}  // namespace quorvel
