#pragma once
// The program's date boxes (QDateEdit, and QDateTimeEdit with a date) as people use them: they show the full year
// (dd.MM.yyyy), and a date typed or pasted into them is taken whole, the way it is typed: its digits ("010326",
// "01032026"), or with dots, slashes or dashes ("1.3.26", "01.03.2026", "1/3/2026"). Qt's own box would put every
// digit into a section of its own ("010326" gives 10.10.32). The typed text shows character by character as it is
// typed and becomes the box's date on Enter, on leaving the box, or at once when it is a whole date with a
// four-digit year (a paste is taken at once); Escape gives the typing up. A text the box cannot take (no date, as
// "31.02.2026", or a date out of the box's range) is named in a message and the box keeps its date. The arrows
// and the calendar work as before.

#include <QDate>
#include <QString>

class QApplication;
class QDateTimeEdit;

namespace quorvel::ui {

// Which dates a box is for: any (an examination, a sick leave, a period: they may lie ahead), or only the past (a
// birth date, the day something already happened, a register entry).
enum class DateSpan { Any, PastOnly };

// The date a text typed into a date box stands for; an invalid date when it stands for none or lies outside
// [first, last] (and, for a past-only box, after today). Parts left out come from shown (the box's date): "15" is
// the 15th of its month, "15.4" or "1504" the 15th of April of its year. A two-digit year is the one within 50
// years of today (as the workstations have always read them), or the other century when only that one lies within
// [first, last]; in a past-only box it is the one of the last hundred years ("01.03.75" is 1975).
QDate typedDate(const QString& typed, const QDate& shown, const QDate& first, const QDate& last, const QDate& today,
                DateSpan span = DateSpan::Any);

// Makes one date box show the full year and take typed dates (once per box; a box showing only a time is left
// alone, and one showing a time beside its date keeps Qt's own typing).
void takeTypedDates(QDateTimeEdit* box);

// Marks a box as one for past dates only (see DateSpan); its typing is taken as well.
void takePastDatesOnly(QDateTimeEdit* box);
DateSpan dateSpan(const QDateTimeEdit* box);

// Does it for every date box of the program as it is first shown; installed once on the application.
void takeTypedDatesEverywhere(QApplication& app);

}  // namespace quorvel::ui
