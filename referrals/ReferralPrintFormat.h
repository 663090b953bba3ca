#pragma once
// What every printed referral, sick-leave sheet and commission talon of the examination window shares: the rules
// that turn stored values into the texts of boxed fields (one character a box), a builder that draws the fund's
// blanks on plain paper from captions, rules and boxes, and the lines of the maker that close every blank.
//
// The box rules build on AmbListFormat, so that a referral and the ambulatory sheet print a value alike.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <array>
#include <utility>

#include "platform/report/ReportForm.h"

namespace quorvel {

namespace ReferralFormat {

// A stored value as text; empty for null.
QString text(const QVariant& value);
// A set key: not null and not blank.
bool isSet(const QVariant& value);

// One blank after every character ("123" -> "1 2 3 "); empty stays empty.
QString spaced(const QString& value);
// A whole number with "0" in front up to `digits`, then spaced; a longer number is not cut; empty for null.
QString spacedNumber(const QVariant& value, int digits);
// The day, month and year of a date, each spaced; three empty texts for no date.
std::array<QString, 3> spacedDate(const QVariant& date);
// The two boxed parts of a diagnosis code (code and sub-code), spaced. In the left column of a blank a code
// beginning with "I" gets one blank in front, so that it starts one box further right.
std::pair<QString, QString> diagnosis(const QString& code, bool leftColumn);

// The patient's identity: the identification number fills its twenty boxes when there is one, otherwise the
// personal number (ЕГН) its ten; the country code is "B G" when none is stored.
struct Identity {
    QString egn, identNum, country;
};
Identity identity(const QVariantMap& row, const QString& egnColumn = QStringLiteral("PATEGN"));

// The substitute or hired doctor: printed only while the toolbar box "Преглежда заместващ лекар" is ticked.
struct Substitute {
    QString uin;                    // spaced
    QString replaceMark, hireMark;  // `mark` or empty
};
Substitute substitute(const QVariantMap& row, bool substituteOn, const QString& mark);

// The doctor's first name, then two blanks and the family name when there is one.
QString doctorName(const QVariant& first, const QVariant& family);

// The maker's lines of a blank, from the settings Maker/Name, Maker/WebSite, Maker/Email and Maker/BookingSite.
QString permissionLine(bool withContacts);
QString advertLine();  // empty when no booking site is set

}  // namespace ReferralFormat

// Draws a fund's blank on plain paper. Every part it adds is a fixed part of the form (switched off until the
// form's frame routine switches it on) unless it is a data label; the lists let the form switch them and a test
// print show them empty.
class BlankBuilder {
public:
    explicit BlankBuilder(report::ReportForm& form) : form_(form) {}

    // A caption of the form.
    report::Element& caption(const QRectF& rect, const QString& text, double pt = 6, bool bold = false,
                             Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
    // A rule of the form.
    void rule(const QPointF& from, const QPointF& to, double width = 0.25);
    // A framed rectangle of the form.
    void frame(const QRectF& rect, double width = 0.25);
    // A row of `cells` character boxes of `pitch` millimetres each, and over it the data label `name` whose
    // characters fall one into each box (its text spaced, one blank after each character).
    report::Element& boxedField(const QString& name, const QPointF& topLeft, int cells, double pitch, double height,
                                const QString& placeholder = {}, double pt = 10);
    // A data label without boxes.
    report::Element& data(const QString& name, const QRectF& rect, const QString& placeholder = {}, double pt = 8,
                          bool bold = false);
    // Places a boxed field's text after a fill: blanks in front of it shift it by half a box each, so that a code
    // set off by one blank (a diagnosis beginning with "I") still has each character in the middle of a box.
    static void alignBoxedText(report::ReportForm& form, const QString& name);
    // A one-box mark ("x"), its frame drawn by the frame routine.
    report::Element& mark(const QString& name, const QRectF& rect);

    const QStringList& fixed() const { return fixed_; }
    const QStringList& dataLabels() const { return data_; }
    const QStringList& marks() const { return marks_; }

private:
    QString nextName(const char* prefix);

    report::ReportForm& form_;
    QStringList fixed_, data_, marks_;
    int counter_ = 0;
};

}  // namespace quorvel
