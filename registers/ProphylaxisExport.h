#pragma once
// The register of adults under yearly prophylaxis in the fund's workbook, from TRegProfilakt: sheet 1 holds the
// doctor's heading and the register from row 7 (patients registered after the period's end left out), sheet 2 the
// period's prophylactic examinations of adults from row 4 with their referral numbers and tests. Each examined
// patient who is not in the register gets a line on the findings board.

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

#include "registers/RegisterSheets.h"

namespace quorvel {

class TestCodeLists;

namespace office {
class WorkbookWriter;
}

namespace registerexports {

QString prophylaxisTemplate();
QString prophylaxisPrefix();

// Writes the register rows (sheet 1 from row 7) and the examination rows (sheet 2 from row 4); returns the lines
// for the examined patients outside the register.
QStringList fillProphylaxisSheets(office::WorkbookWriter& book, const QDate& to,
                                  const std::vector<registersheets::RegisterEntry>& adults,
                                  const std::vector<registersheets::ExamRecord>& exams,
                  const TestCodeLists& tests);

}  // namespace registerexports
}  // namespace quorvel
