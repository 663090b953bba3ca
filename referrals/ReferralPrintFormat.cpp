/*
 * Turns stored values into the spaced texts that fall one character to a box, and draws a blank's
 * captions, rules, frames and boxes on a report form. The text functions take a row's columns as
 * they come: null gives empty text instead of an error. The builder files the name of every part
 * it adds in a list, and starts the fixed parts disabled while data labels and marks keep their
 * default state. Spacing and geometry depend on each other: the blank after each character is what
 * makes a slot of half a box put one character in each box.
 */
#include "referrals/ReferralPrintFormat.h"

#include "examination/AmbListReport.h"
#include "platform/core/Settings.h"

namespace quorvel {

namespace ReferralFormat {

QString text(const QVariant& value) { return value.isValid() && !value.isNull() ? value.toString() : QString(); }

bool isSet(const QVariant& value) { return !text(value).trimmed().isEmpty(); }

QString spaced(const QString& value) { return AmbListFormat::boxed(value); }

// Pads before spacing, so the zeros get boxes of their own: 7 with 3 digits becomes "007" and then
// "0 0 7 ".
QString spacedNumber(const QVariant& value, int digits)
{
    return spaced(AmbListFormat::zeroPadded(value, digits));
}

std::array<QString, 3> spacedDate(const QVariant& date)
{
    auto parts = AmbListFormat::dateParts(date);
    for (QString& p : parts) p = spaced(p);
    return parts;
}

std::pair<QString, QString> diagnosis(const QString& code, bool leftColumn)
{
    auto parts = AmbListFormat::diagnosisParts(code);
    QString main = spaced(parts.first);
    // The blank goes in after the spacing, so it takes one half-box slot and not a whole box: "I 1
    // 0 " becomes " I 1 0 ". alignBoxedText counts such leading blanks to place the characters.
    if (leftColumn && main.startsWith(QLatin1Char('I'))) main.prepend(QLatin1Char(' '));
    return {main, spaced(parts.second)};
}

Identity identity(const QVariantMap& row, const QString& egnColumn)
{
    Identity id;
    const QString ident = text(row.value(QStringLiteral("IDENT_NUM"))).trimmed();
    // Just one of the two fields is filled; the other stays empty, so a patient is never printed
    // with both numbers.
    if (!ident.isEmpty()) id.identNum = spaced(ident);
    else id.egn = spaced(text(row.value(egnColumn)).trimmed());
    const QString country = text(row.value(QStringLiteral("COUNTRY_NUM"))).trimmed();
    id.country = country.isEmpty() ? QStringLiteral("B G") : spaced(country);
    return id;
}

Substitute substitute(const QVariantMap& row, bool substituteOn, const QString& mark)
{
    Substitute s;
    // Leaves before the row is read, so a substitute stored with the examination does not reach
    // the blank while the box is unticked.
    if (!substituteOn) return s;
    s.uin = spaced(text(row.value(QStringLiteral("ZAM_DOC_UIN"))).trimmed());
    if (row.value(QStringLiteral("REPLACE_DOC")).toInt() == 1) s.replaceMark = mark;
    if (row.value(QStringLiteral("CONTRACT_DOC")).toInt() == 1) s.hireMark = mark;
    return s;
}

QString doctorName(const QVariant& first, const QVariant& family)
{
    QString name = text(first);
    if (isSet(family)) name += QStringLiteral("  ") + text(family);
    else if (name.isEmpty()) return {};
    return name;
}

QString permissionLine(bool withContacts)
{
    QString line = QStringLiteral("Отпечатано с разрешение на НЗОК. Програмен продукт 'Quorvel'");
    QStringList parts{Settings::text(QStringLiteral("Product/MakerName")).trimmed()};
    if (withContacts)
        parts << Settings::text(QStringLiteral("Product/MakerWebSite")).trimmed()
              << Settings::text(QStringLiteral("Product/MakerEmail")).trimmed();
    // An unset setting comes back as empty text. Dropping those before the join avoids stray
    // commas: a name and an e-mail without a web site give "name, e-mail".
    parts.removeAll(QString());
    if (!parts.isEmpty()) line += QLatin1Char(' ') + parts.join(QStringLiteral(", "));
    return line;
}

QString advertLine()
{
    const QString site = Settings::text(QStringLiteral("Product/BookingSite")).trimmed();
    return site.isEmpty() ? QString() : QStringLiteral("Запазете си час за преглед на ") + site;
}

}  // namespace ReferralFormat

// One counter serves all prefixes, so names run Caption1, Rule2, Frame3 and stay unique within
// this builder. A second builder on the same form would start again at 1.
QString BlankBuilder::nextName(const char* prefix)
{
    return QLatin1String(prefix) + QString::number(++counter_);
}

report::Element& BlankBuilder::caption(const QRectF& rect, const QString& text, double pt, bool bold,
                                       Qt::Alignment align)
{
    const QString name = nextName("Caption");
    report::FontStyle f;
    f.pointSize = pt;
    f.bold = bold;
    report::Element& e = form_.addText(name, rect, text, f, align);
    e.enabled = false;
    fixed_ << name;
    return e;
}

void BlankBuilder::rule(const QPointF& from, const QPointF& to, double width)
{
    const QString name = nextName("Rule");
    form_.addRule(name, from, to, width).enabled = false;
    fixed_ << name;
}

void BlankBuilder::frame(const QRectF& rect, double width)
{
    const QString name = nextName("Frame");
    form_.addBox(name, rect, width).enabled = false;
    fixed_ << name;
}

report::Element& BlankBuilder::boxedField(const QString& name, const QPointF& topLeft, int cells, double pitch,
                                          double height, const QString& placeholder, double pt)
{
    // The suffix "Boxes" is how alignBoxedText finds the boxes belonging to a label; change it in
    // both places or not at all.
    const QString boxes = name + QStringLiteral("Boxes");
    report::Element& b = form_.addBox(boxes, QRectF(topLeft, QSizeF(cells * pitch, height)), 0.2);
    b.cells = cells;
    b.enabled = false;
    fixed_ << boxes;
    report::FontStyle f;
    f.pointSize = pt;
    // A character and the blank after it make one box: each character is centred in the first half of a slot as
    // wide as the box, so the row of slots starts a quarter box to the right to put it in the box's middle.
    report::Element& e = form_.addText(name, QRectF(topLeft + QPointF(pitch / 4, 0), QSizeF(cells * pitch + pitch, height)),
                                       placeholder, f);
    // With boxes of 5 mm a slot is 2.5 mm and the first one starts at 1.25 mm, so its character is
    // centred at 2.5 mm, the middle of the box.
    e.pitchMm = pitch / 2;
    data_ << name;
    return e;
}

void BlankBuilder::alignBoxedText(report::ReportForm& form, const QString& name)
{
    report::Element* e = form.element(name);
    const report::Element* boxes = form.element(name + QStringLiteral("Boxes"));
    if (!e || !boxes || boxes->cells < 1) return;
    const double pitch = boxes->rect.width() / boxes->cells;
    int leading = 0;
    while (leading < e->text.size() && e->text.at(leading) == QLatin1Char(' ')) ++leading;
    // Reckoned from the boxes and not from the label's present place, so repeated fills do not add
    // up. With 5 mm boxes and one leading blank the label starts at -1.25 mm and the first real
    // character's slot at 1.25 mm, as without the blank.
    e->rect.moveLeft(boxes->rect.left() + pitch / 4 - leading * pitch / 2);
}

report::Element& BlankBuilder::data(const QString& name, const QRectF& rect, const QString& placeholder, double pt,
                                    bool bold)
{
    report::FontStyle f;
    f.pointSize = pt;
    f.bold = bold;
    report::Element& e = form_.addText(name, rect, placeholder, f);
    data_ << name;
    return e;
}

report::Element& BlankBuilder::mark(const QString& name, const QRectF& rect)
{
    report::FontStyle f;
    f.pointSize = 9;
    report::Element& e = form_.addText(name, rect, QString(), f, Qt::AlignCenter);
    // A mark is listed among the data labels as well, so whatever handles all data labels covers
    // the marks too.
    data_ << name;
    marks_ << name;
    return e;
}

}  // namespace quorvel
