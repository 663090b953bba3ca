#pragma once
// The work of quorvelsvc: the start wait, the settings read once (main database from line 1 of nastr.txt, the
// documents database beside it, the practice's proxy, the doctor's speciality), then the pass cycle. For a
// general practitioner every tenth pass checks the insured status of a batch of patients and every twelfth
// imports the specialists' records of its patients (service/SimpImport.h; an answer that names no doctor ends
// imports until the next start); a specialist's practice only idles. SIGTERM and SIGINT end it at once: the
// sleep ends, a transfer in flight is cancelled, and the databases are never held between jobs.
//
// Everything it does goes to the journal (stderr), never a personal number, a password or a message body.

namespace quorvel::service {

// Runs until a stop is asked for (0) or nastr.txt is missing (0, one line in the journal).
int runService();

}  // namespace quorvel::service
