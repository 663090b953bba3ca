#pragma once
// The record of a printed referral to a specialist for the maker's web service, from which the specialist's
// practice fetches it by the patient's identifier: the sending doctor, the patient and the referral as flat XML
// elements in a fixed order, one line, without a declaration (the posting worker puts one naming UTF-8 in front).
// The element names, their order and the empty and repeated elements are what the service reads; they must not
// change.

#include <QString>
#include <QVariantMap>

namespace quorvel {

struct SimpNapSlot;

// Builds the record from the row the print read (TSimpNapQuRep::sql()), the sending doctor's speciality code and
// the slot's target speciality. substituteDoctor: the toolbar box "Преглежда заместващ лекар".
QString buildSimpNapRecord(const QVariantMap& row, const QString& doctorSpeciality, const SimpNapSlot& slot,
                           bool substituteDoctor);


}  // namespace quorvel
