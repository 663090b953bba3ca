#pragma once
// The work of quorvelsvc: the start wait, the settings read once (main database from line 1 of nastr.txt, the
// documents database (service/ServiceRun.h: documentsDatabaseFor), the practice's proxy, the doctor's speciality), then the pass cycle. For a
// general practitioner every tenth pass checks the insured status of a batch of patients and every twelfth
// imports the specialists' records of its patients (service/SimpImport.h; an answer that names no doctor ends
// imports until the next start); a specialist's practice only idles. SIGTERM and SIGINT end it at once: the
// sleep ends, a transfer in flight is cancelled, and the databases are never held between jobs.
//
// Everything it does goes to the journal (stderr), never a personal number, a password or a message body.

#include <QString>

namespace quorvel::service {

struct DocumentsDb {
    QString path;  // empty: none
    QString why;   // why there is none, for the journal
};

// The documents database of the practice whose main database is mainDb. For a database on this computer:
// DOCUMENTS.GDB in its folder, whatever the case of its letters. For a database on a server, whose folder this
// computer cannot look into: the first line of AnkNast.txt beside the program (the main program's own file for
// it), used as written when it names a server's database too.
DocumentsDb documentsDatabaseFor(const QString& mainDb);

// Runs until a stop is asked for (0) or nastr.txt is missing (0, one line in the journal).
int runService();

}  // namespace quorvel::service
