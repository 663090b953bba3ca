#pragma once
// The one reading of a sheet's yes/no columns (PROFILAKT_OBS, DISP_OBS, KONSULT_OBS, PAY_OBSERV and the like) that
// the monthly report and both monthly statements share: a column says "yes" only when it holds 1; 0 and null
// both say "no", so a null PAY_OBSERV is an examination the fund pays. New sheets are stored with 0; nulls come
// from older data, which must bill the same in the statements as in the report (markSet in MonthReport.h).

#include <QString>

namespace quorvel::fundreports {

// Expands the flag tests of a statement text: "YES(A.DISP_OBS)" becomes a test that the column holds 1 and
// "NO(A.DISP_OBS)" one that it does not (null included).
QString withSheetFlags(QString sql);

}  // namespace quorvel::fundreports
