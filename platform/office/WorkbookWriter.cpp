/*
 * Collects a workbook in memory as sheets of values and style layers, then writes it out as .xlsx
 * through libxlsxwriter. Worksheet setters only record; a bad address raises a flag instead of
 * failing, and the save refuses a sheet that carries it. At the save, writeTemporary creates a
 * file in the target folder, fill passes each sheet to SheetWriterAccess::write with one shared
 * FormatCache, and closing the workbook produces the file. Only a complete file gets its final
 * name, by rename in save or by link in saveAsNewExport. Styles are resolved as late as the save,
 * so layers may be set before or after the cells they affect.
 */
#include "platform/office/WorkbookWriter.h"

#include "platform/core/Folders.h"
#include "platform/office/WorkbookReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <unordered_map>
#include <unordered_set>

#include <algorithm>
#include <unordered_set>
#include <cerrno>
#include <cmath>
#include <unistd.h>

#include "platform/office/DesktopOpen.h"
#include "platform/office/OfficeLibraries.h"

namespace quorvel::office {

namespace {

// Columns are counted from 0 and rows from 1, so the limits are the last valid values of each:
// 16384 columns and 1048576 rows.
constexpr int kMaxColumn = 16383;     // XFD
constexpr int kMaxRow = 1048576;
constexpr double kMaxWidth = 255.0;  // Excel's widest column
constexpr double kDefaultFontSize = 11.0;

// An empty optional means "not set here" and leaves the lower layer's value. A set one replaces
// it, even when it is false.
template <typename T>
void take(std::optional<T>& mine, const std::optional<T>& theirs) {
    if (theirs) mine = theirs;
}

}  // namespace

// ---- CellStyle ----

CellStyle CellStyle::overlaid(const CellStyle& over) const {
    // Works on a copy, so neither layer changes. A field added to CellStyle needs a line here, or
    // it is lost whenever layers combine, and one in FormatCache::get, or it never reaches the
    // file.
    CellStyle s = *this;
    take(s.bold, over.bold);
    take(s.italic, over.italic);
    take(s.fontSize, over.fontSize);
    take(s.fontName, over.fontName);
    take(s.wrap, over.wrap);
    take(s.numberFormat, over.numberFormat);
    take(s.hAlign, over.hAlign);
    take(s.vAlign, over.vAlign);
    take(s.border, over.border);
    return s;
}

CellStyle CellStyle::textColumns(double fontSize) {
    CellStyle s;
    // "@" is Excel's text format: what is typed into such a column later stays text and keeps its
    // leading zeros.
    s.numberFormat = QStringLiteral("@");
    s.fontSize = fontSize;
    return s;
}

CellStyle CellStyle::wrapped(bool on) {
    CellStyle s;
    s.wrap = on;
    return s;
}

CellStyle CellStyle::bordered() {
    CellStyle s;
    s.border = true;
    return s;
}

CellStyle CellStyle::boldText() {
    CellStyle s;
    s.bold = true;
    return s;
}

// ---- CellRange ----

bool CellRange::parse(const QString& text, CellRange* out) {
    // Accepts one address or two joined by a colon; a single "B2" becomes a range of one cell.
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.isEmpty() || parts.size() > 2) return false;
    CellRange r;
    if (!Workbook::parseAddress(parts.front(), &r.firstRow, &r.firstColumn)) return false;
    r.lastRow = r.firstRow;
    r.lastColumn = r.firstColumn;
    if (parts.size() == 2 && !Workbook::parseAddress(parts.back(), &r.lastRow, &r.lastColumn)) return false;
    // Corners may come in any order: "C5:A2" ends as rows 2 to 5 and columns 0 to 2. Loops over a
    // range rely on first being no greater than last.
    if (r.lastRow < r.firstRow) std::swap(r.firstRow, r.lastRow);
    if (r.lastColumn < r.firstColumn) std::swap(r.firstColumn, r.lastColumn);
    if (r.lastRow > kMaxRow || r.lastColumn > kMaxColumn) return false;
    // *out is written only on success, and a null pointer makes the call a mere check of the text.
    if (out) *out = r;
    return true;
}

// ---- values as text ----

QString cellValueText(const CellValue& value) {
    struct Visitor {
        QString operator()(std::monostate) const { return {}; }
        QString operator()(const QString& s) const { return s; }
        QString operator()(double d) const {
            // Whole numbers below 1e15 go through qint64 to be written digit by digit: 541010016
            // gives "541010016", where 'g' with a small precision would turn to an exponent. The
            // size limit also keeps the conversion within the range of qint64. The rest get 15
            // significant digits, so 0.1 + 0.2 reads "0.3".
            if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(qint64(d));
            return QString::number(d, 'g', 15);
        }
        QString operator()(const QDate& d) const { return d.toString(QStringLiteral("dd.MM.yyyy")); }
        // Seconds are left out of this text, though toLxw still writes them into the file.
        QString operator()(const QTime& t) const { return t.toString(QStringLiteral("hh:mm")); }
        QString operator()(const QDateTime& t) const { return t.toString(QStringLiteral("dd.MM.yyyy hh:mm")); }
    };
    return std::visit(Visitor{}, value);
}

// ---- Worksheet ----

bool Worksheet::resolve(const QString& address, int* row, int* column) {
    // parseAddress knows the form of an address; the limits of a sheet are checked here. The
    // setters return nothing, so the flag is how a failure reaches the save.
    if (Workbook::parseAddress(address, row, column) && *row <= kMaxRow && *column <= kMaxColumn) return true;
    badAddress_ = true;
    return false;
}

// Creates the cell when it is missing and widens the used area. Callers check the limits first,
// because a key made from a bad row or column would be stored like any other.
Worksheet::Cell& Worksheet::cellAt(int row, int column) {
    lastRow_ = std::max(lastRow_, row);
    lastColumn_ = std::max(lastColumn_, column);
    return cells_[key(row, column)];
}

void Worksheet::put(int row, int column, CellValue value, const CellStyle& style) {
    if (row < 1 || row > kMaxRow || column < 0 || column > kMaxColumn) {
        badAddress_ = true;
        return;
    }
    Cell& c = cellAt(row, column);
    // The value is replaced but the style is laid over the one already there. Filling a cell that
    // a template styled therefore keeps the template's font and borders, except for the fields the
    // new style sets.
    c.value = std::move(value);
    c.style = c.style.overlaid(style);
}

void Worksheet::setText(const QString& address, const QString& text, const CellStyle& style) {
    int r, c;
    if (resolve(address, &r, &c)) put(r, c, text, style);
}
void Worksheet::setNumber(const QString& address, double value, const CellStyle& style) {
    int r, c;
    if (resolve(address, &r, &c)) put(r, c, value, style);
}
void Worksheet::setDate(const QString& address, const QDate& date, const CellStyle& style) {
    int r, c;
    // An invalid date becomes an empty value, yet the style is still applied, so the cell keeps
    // its borders in the output. Times and date-times are treated the same way.
    if (resolve(address, &r, &c)) put(r, c, date.isValid() ? CellValue(date) : CellValue(), style);
}
void Worksheet::setTime(const QString& address, const QTime& time, const CellStyle& style) {
    int r, c;
    if (resolve(address, &r, &c)) put(r, c, time.isValid() ? CellValue(time) : CellValue(), style);
}
void Worksheet::setDateTime(const QString& address, const QDateTime& when, const CellStyle& style) {
    int r, c;
    if (resolve(address, &r, &c)) put(r, c, when.isValid() ? CellValue(when) : CellValue(), style);
}
void Worksheet::clear(const QString& address) {
    int r, c;
    if (!resolve(address, &r, &c)) return;
    auto it = cells_.find(key(r, c));
    // Only the value goes. The entry stays with its own style, so a cleared cell is still written
    // as a formatted blank, and the used area does not shrink.
    if (it != cells_.end()) it->second.value = std::monostate{};
}
void Worksheet::setText(int row, int column, const QString& text, const CellStyle& style) {
    put(row, column, text, style);
}
void Worksheet::setNumber(int row, int column, double value, const CellStyle& style) {
    put(row, column, value, style);
}
void Worksheet::setDate(int row, int column, const QDate& date, const CellStyle& style) {
    put(row, column, date.isValid() ? CellValue(date) : CellValue(), style);
}
void Worksheet::setTime(int row, int column, const QTime& time, const CellStyle& style) {
    put(row, column, time.isValid() ? CellValue(time) : CellValue(), style);
}
void Worksheet::styleCell(int row, int column, const CellStyle& style) {
    if (row < 1 || row > kMaxRow || column < 0 || column > kMaxColumn) {
        badAddress_ = true;
        return;
    }
    Cell& c = cellAt(row, column);
    // Styling a cell that has no value creates an entry with an empty value, which the save writes
    // as a blank if a format results.
    c.style = c.style.overlaid(style);
}

void Worksheet::setColumnsStyle(int firstColumn, int lastColumn, const CellStyle& style) {
    // Columns outside the sheet are cut off without raising the bad-address flag, unlike rows and
    // cells. Repeated calls add up: the later style is laid over the earlier one, column by
    // column.
    for (int c = std::max(0, firstColumn); c <= std::min(lastColumn, kMaxColumn); ++c)
        columnStyles_[c] = columnStyles_[c].overlaid(style);
}

void Worksheet::setAllColumnsStyle(const CellStyle& style) {
    // The optional tells "never set" from "set to an empty style"; the first call starts from an
    // empty style.
    allColumnsStyle_ = allColumnsStyle_.value_or(CellStyle{}).overlaid(style);
}

void Worksheet::setRowStyle(int row, const CellStyle& style) {
    if (row < 1 || row > kMaxRow) {
        badAddress_ = true;
        return;
    }
    rowStyles_[row] = rowStyles_[row].overlaid(style);
}

void Worksheet::styleRange(const QString& range, const CellStyle& style) {
    CellRange r;
    if (!CellRange::parse(range, &r)) {
        badAddress_ = true;
        return;
    }
    styleRange(r, style);
}

void Worksheet::styleRange(const CellRange& range, const CellStyle& style) {
    // A range built by hand has not passed through CellRange::parse, so its limits are checked
    // again.
    if (range.firstRow < 1 || range.firstColumn < 0 || range.lastRow > kMaxRow || range.lastColumn > kMaxColumn) {
        badAddress_ = true;
        return;
    }
    // The range is kept whole rather than spread over its cells. Order of the calls matters:
    // effectiveStyle applies ranges as they were appended, the later over the earlier.
    ranges_.append({range, style});
}

void Worksheet::mergeRange(const QString& range) {
    CellRange r;
    if (!CellRange::parse(range, &r)) {
        badAddress_ = true;
        return;
    }
    // Only the area is recorded. At the save the merged block shows the value of its first cell,
    // and values in its other cells are not written.
    merges_.append(r);
}

void Worksheet::setColumnWidth(int firstColumn, int lastColumn, double width) {
    // Widths are forced into 0 to 255, so a request for 300 gives 255.
    for (int c = std::max(0, firstColumn); c <= std::min(lastColumn, kMaxColumn); ++c)
        columnWidths_[c] = std::clamp(width, 0.0, kMaxWidth);
}

void Worksheet::setRowHeight(int row, double height) {
    if (row < 1 || row > kMaxRow) {
        badAddress_ = true;
        return;
    }
    // Forced into 0 to 409 like the default height below.
    rowHeights_[row] = std::clamp(height, 0.0, 409.0);
}

void Worksheet::setDefaultRowHeight(double height) { defaultRowHeight_ = std::clamp(height, 0.0, 409.0); }

void Worksheet::fitColumns(int firstColumn, int lastColumn) {
    // Records just the span; the widths are worked out at the save, so cells filled after this
    // call count too.
    fitted_.append({std::max(0, firstColumn), std::min(lastColumn, kMaxColumn)});
}

CellValue Worksheet::value(const QString& address) const {
    int r, c;
    // Reading at a bad address gives an empty value and does not raise the flag, so a lookup
    // cannot spoil a later save.
    if (!Workbook::parseAddress(address, &r, &c)) return {};
    auto it = cells_.find(key(r, c));
    return it == cells_.end() ? CellValue{} : it->second.value;
}

QString Worksheet::text(const QString& address) const { return cellValueText(value(address)); }

QString Worksheet::text(int row, int column) const {
    // find() rather than [] keeps a read from creating a cell.
    auto it = cells_.find(key(row, column));
    return it == cells_.end() ? QString() : cellValueText(it->second.value);
}

CellStyle Worksheet::effectiveStyle(const QString& address) const {
    int r, c;
    if (!Workbook::parseAddress(address, &r, &c)) return {};
    return effectiveStyle(r, c);
}

// Builds the format from the widest layer to the narrowest: all columns, the column, the row, the
// ranges in order, the cell itself. With font size 8 on the column, bold from a range and size 10
// on the cell, the result is bold at size 10. The save uses this for its cells, so a change of
// order changes the written files.
CellStyle Worksheet::effectiveStyle(int row, int column) const {
    CellStyle s = allColumnsStyle_.value_or(CellStyle{});
    if (auto it = columnStyles_.find(column); it != columnStyles_.end()) s = s.overlaid(it->second);
    if (auto it = rowStyles_.find(row); it != rowStyles_.end()) s = s.overlaid(it->second);
    for (const RangeStyle& rs : ranges_)
        if (rs.range.contains(row, column)) s = s.overlaid(rs.style);
    if (auto it = cells_.find(key(row, column)); it != cells_.end()) s = s.overlaid(it->second.style);
    return s;
}

double Worksheet::fittedWidth(int column) const {
    double widest = 0;
    for (const auto& [k, cell] : cells_) {
        // The key holds the row in its upper 32 bits and the column in its lower 32.
        if (int(k & 0xffffffffu) != column) continue;
        const int row = int(k >> 32);
        bool merged = false;
        for (const CellRange& m : merges_)
            if (m.contains(row, column)) merged = true;
        // Text in a merged block spreads over several columns, so a long heading must not widen
        // the one it starts in.
        if (merged) continue;
        const CellStyle s = effectiveStyle(row, column);
        // The width is estimated as characters times font size relative to 11, without measuring
        // glyphs. The longest line of a multi-line text counts: 5 characters at size 22 give 5 * 2
        // = 10, and the extra 1 below makes it 11.
        const double scale = s.fontSize.value_or(kDefaultFontSize) / kDefaultFontSize;
        for (const QString& line : cellValueText(cell.value).split(QLatin1Char('\n')))
            widest = std::max(widest, line.size() * scale);
    }
    return widest > 0 ? std::min(kMaxWidth, widest + 1.0) : 0.0;
}

// Does the work of fittedWidth for all fitted columns in one pass over the cells, where calling it
// per column would scan every cell each time. The two must keep the same rule, or columnWidth()
// and the saved file would disagree.
std::map<int, double> Worksheet::fittedWidths() const {
    std::map<int, double> widest;
    if (fitted_.isEmpty()) return widest;
    const auto isFitted = [this](int column) {
        for (const auto& [first, last] : fitted_)
            if (column >= first && column <= last) return true;
        return false;
    };
    for (const auto& [k, cell] : cells_) {
        const int column = int(k & 0xffffffffu), row = int(k >> 32);
        if (!isFitted(column)) continue;
        bool merged = false;
        for (const CellRange& m : merges_)
            if (m.contains(row, column)) merged = true;
        if (merged) continue;
        const CellStyle s = effectiveStyle(row, column);
        const double scale = s.fontSize.value_or(kDefaultFontSize) / kDefaultFontSize;
        // A column whose cells are all empty still gets an entry here, with width 0, which the
        // save takes as "no fitted width".
        double& w = widest[column];
        for (const QString& line : cellValueText(cell.value).split(QLatin1Char('\n')))
            w = std::max(w, line.size() * scale);
    }
    for (auto& [column, w] : widest) w = w > 0 ? std::min(kMaxWidth, w + 1.0) : 0.0;
    return widest;
}

std::optional<double> Worksheet::columnWidth(int column) const {
    // A fitted width wins over a set one, but only when the column has text to measure; otherwise
    // the set width applies, and nothing at all means the default.
    for (const auto& [first, last] : fitted_)
        if (column >= first && column <= last) {
            const double w = fittedWidth(column);
            if (w > 0) return w;
        }
    if (auto it = columnWidths_.find(column); it != columnWidths_.end()) return it->second;
    return std::nullopt;
}

// ---- WorkbookWriter ----

WorkbookWriter::WorkbookWriter() = default;
WorkbookWriter::~WorkbookWriter() = default;

Worksheet& WorkbookWriter::sheet(int index) {
    // Creates every sheet up to the index, so asking an empty writer for sheet 2 makes Sheet1,
    // Sheet2 and Sheet3. The sheets are held by pointer, so references returned earlier stay valid
    // while the list grows.
    while (int(sheets_.size()) <= index)
        sheets_.push_back(std::make_unique<Worksheet>(QStringLiteral("Sheet%1").arg(sheets_.size() + 1)));
    return *sheets_[std::max(0, index)];
}

Worksheet& WorkbookWriter::addSheet(const QString& name) {
    sheets_.push_back(std::make_unique<Worksheet>(name));
    return *sheets_.back();
}

namespace {

// Formats made for one save; libxlsxwriter owns them and frees them with the workbook.
class FormatCache {
public:
    explicit FormatCache(lxw_workbook* wb) : wb_(wb) {}

    lxw_format* get(const CellStyle& s) {
        // Null is libxlsxwriter's way of saying "no format", so a style with nothing set costs no
        // format object. Callers also read null as "nothing to write" for an empty cell.
        if (s == CellStyle{}) return nullptr;
        // Neighbouring cells mostly share a format: the last one found is tried first.
        if (last_ < made_.size() && made_[last_].first == s) return made_[last_].second;
        for (size_t i = 0; i < made_.size(); ++i)
            if (made_[i].first == s) {
                last_ = i;
                return made_[i].second;
            }
        // The format belongs to the workbook, so the pointers in this cache must not be used after
        // workbook_close.
        lxw_format* f = office::xlsxwriter().workbook_add_format(wb_);
        if (!f) return nullptr;
        if (s.bold.value_or(false)) office::xlsxwriter().format_set_bold(f);
        if (s.italic.value_or(false)) office::xlsxwriter().format_set_italic(f);
        if (s.fontSize) office::xlsxwriter().format_set_font_size(f, *s.fontSize);
        if (s.fontName) office::xlsxwriter().format_set_font_name(f, s.fontName->toUtf8().constData());
        if (s.wrap.value_or(false)) office::xlsxwriter().format_set_text_wrap(f);
        if (s.numberFormat) office::xlsxwriter().format_set_num_format(f, s.numberFormat->toUtf8().constData());
        if (s.hAlign) {
            switch (*s.hAlign) {
            case HAlign::Left: office::xlsxwriter().format_set_align(f, LXW_ALIGN_LEFT); break;
            case HAlign::Center: office::xlsxwriter().format_set_align(f, LXW_ALIGN_CENTER); break;
            case HAlign::Right: office::xlsxwriter().format_set_align(f, LXW_ALIGN_RIGHT); break;
            // General alignment is Excel's default and needs no call; the same goes for bottom
            // alignment below.
            case HAlign::General: break;
            }
        }
        if (s.vAlign) {
            switch (*s.vAlign) {
            case VAlign::Top: office::xlsxwriter().format_set_align(f, LXW_ALIGN_VERTICAL_TOP); break;
            case VAlign::Center: office::xlsxwriter().format_set_align(f, LXW_ALIGN_VERTICAL_CENTER); break;
            case VAlign::Bottom: break;
            }
        }
        if (s.border.value_or(false)) office::xlsxwriter().format_set_border(f, LXW_BORDER_THIN);
        made_.push_back({s, f});
        last_ = made_.size() - 1;
        return f;
    }

private:
    lxw_workbook* wb_;
    std::vector<std::pair<CellStyle, lxw_format*>> made_;
    size_t last_ = 0;
};

// A date or time written into a text column would show as its serial number: such a cell gets a date format.
CellStyle withValueFormat(CellStyle s, const CellValue& v) {
    // Only a missing, empty or text format is replaced. A format the caller chose on purpose, such
    // as "mm.yyyy" for a date, is left alone.
    const bool textOrNone = !s.numberFormat || *s.numberFormat == QLatin1String("@") || s.numberFormat->isEmpty();
    if (!textOrNone) return s;
    if (std::holds_alternative<QDate>(v)) s.numberFormat = QStringLiteral("dd.mm.yyyy");
    else if (std::holds_alternative<QTime>(v)) s.numberFormat = QStringLiteral("hh:mm");
    else if (std::holds_alternative<QDateTime>(v)) s.numberFormat = QStringLiteral("dd.mm.yyyy hh:mm");
    else if (std::holds_alternative<double>(v) && s.numberFormat && *s.numberFormat == QLatin1String("@"))
        s.numberFormat = QStringLiteral("General");
    return s;
}

lxw_datetime toLxw(const CellValue& v) {
    // Starts with all fields zero, so a date gets the time 00:00:00 and a bare time carries no
    // calendar date.
    lxw_datetime d{};
    if (const QDate* date = std::get_if<QDate>(&v)) {
        d.year = date->year();
        d.month = date->month();
        d.day = date->day();
    } else if (const QTime* t = std::get_if<QTime>(&v)) {
        d.hour = t->hour();
        d.min = t->minute();
        d.sec = t->second();
    } else if (const QDateTime* dt = std::get_if<QDateTime>(&v)) {
        d.year = dt->date().year();
        d.month = dt->date().month();
        d.day = dt->date().day();
        d.hour = dt->time().hour();
        d.min = dt->time().minute();
        d.sec = dt->time().second();
    }
    return d;
}

lxw_error writeValue(lxw_worksheet* ws, int row, int col, const CellValue& v, lxw_format* f) {
    // Rows are counted from 1 in this class and from 0 in libxlsxwriter, while columns start at 0
    // in both: B12 is row 12, column 1 here and row 11, column 1 there.
    const lxw_row_t r = lxw_row_t(row - 1);
    const lxw_col_t c = lxw_col_t(col);
    if (const QString* s = std::get_if<QString>(&v)) {
        // An empty text is written as a blank, which keeps the cell's format without storing a
        // string.
        if (s->isEmpty()) return office::xlsxwriter().worksheet_write_blank(ws, r, c, f);
        return office::xlsxwriter().worksheet_write_string(ws, r, c, s->toUtf8().constData(), f);
    }
    if (const double* d = std::get_if<double>(&v)) return office::xlsxwriter().worksheet_write_number(ws, r, c, *d, f);
    if (std::holds_alternative<std::monostate>(v)) return office::xlsxwriter().worksheet_write_blank(ws, r, c, f);
    lxw_datetime dt = toLxw(v);
    return office::xlsxwriter().worksheet_write_datetime(ws, r, c, &dt, f);
}

bool validSheetName(const QString& name) {
    // Excel's own rules for a sheet name: 1 to 31 characters and none of these. Checking them here
    // gives the user a message that names the sheet.
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    if (name.isEmpty() || name.size() > 31) return false;
    return std::none_of(name.begin(), name.end(), [](QChar ch) { return forbidden.contains(ch); });
}

QString lxwMessage(lxw_error e) { return QString::fromUtf8(office::xlsxwriter().lxw_strerror(e)); }

QString address(int row, int column) {
    QString letters;
    // Column letters are a base-26 count without a zero, hence the c - 1 in each step. Column 27
    // starts as c = 28: 27 % 26 gives B, then c = 27 / 26 = 1 gives A, so the result is "AB".
    for (int c = column + 1; c > 0; c = (c - 1) / 26) letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row);
}

}  // namespace

// Writes one sheet's layers into libxlsxwriter; a friend of Worksheet so the sheet's layers stay private.
class SheetWriterAccess {
public:
    static bool write(lxw_workbook* wb, const Worksheet& sheet, FormatCache& formats, QString* why);
};

namespace {
bool fill(lxw_workbook* wb, const std::vector<std::unique_ptr<Worksheet>>& sheets, QString* why) {
    // One cache for the whole workbook: two format objects with the same attributes on two sheets would make
    // libxlsxwriter look the second one up again for every cell that uses it.
    FormatCache formats(wb);
    // Stops at the first sheet that fails; the caller still has to close the workbook.
    for (const auto& sheet : sheets)
        if (!SheetWriterAccess::write(wb, *sheet, formats, why)) return false;
    return true;
}
}  // namespace

bool SheetWriterAccess::write(lxw_workbook* wb, const Worksheet& sheet, FormatCache& formats, QString* why) {
    // Both checks run before the sheet is added, and a rejected sheet ends the whole save: an
    // address error in one cell means no file rather than a file lacking that value.
    if (sheet.hasBadAddress()) {
        *why = QStringLiteral("лист „%1“ има клетка с невалиден адрес").arg(sheet.name());
        return false;
    }
    if (!validSheetName(sheet.name())) {
        *why = QStringLiteral("невалидно име на лист „%1“").arg(sheet.name());
        return false;
    }
    lxw_worksheet* ws = office::xlsxwriter().workbook_add_worksheet(wb, sheet.name().toUtf8().constData());
    if (!ws) {
        *why = QStringLiteral("листът „%1“ не може да бъде добавен").arg(sheet.name());
        return false;
    }
    const CellStyle base = sheet.allColumnsStyle_.value_or(CellStyle{});

    // Columns: each column with its own style, width or fitting one by one, the rest of the sheet in one span
    // with the all-columns style. Spans must not overlap, or Excel calls the file damaged.
    int lastSpecial = -1;
    for (const auto& [c, _] : sheet.columnStyles_) lastSpecial = std::max(lastSpecial, c);
    for (const auto& [c, _] : sheet.columnWidths_) lastSpecial = std::max(lastSpecial, c);
    // A fitted span may reach to the last column of the sheet, so it is cut at the last used one.
    // Fitting columns 0 to 16383 over five used columns then loops over 5 columns, not 16384.
    for (const auto& [first, last] : sheet.fitted_) lastSpecial = std::max(lastSpecial, std::min(last, sheet.lastColumn_));
    // Computed once for the sheet before the column loop, since it walks over all cells.
    const std::map<int, double> fitted = sheet.fittedWidths();
    const auto widthOf = [&](int c) -> std::optional<double> {
        if (auto it = fitted.find(c); it != fitted.end() && it->second > 0) return it->second;
        if (auto it = sheet.columnWidths_.find(c); it != sheet.columnWidths_.end()) return it->second;
        return std::nullopt;
    };
    for (int c = 0; c <= lastSpecial; ++c) {
        CellStyle s = base;
        if (auto it = sheet.columnStyles_.find(c); it != sheet.columnStyles_.end()) s = s.overlaid(it->second);
        const std::optional<double> width = widthOf(c);
        lxw_format* f = formats.get(s);
        // A column with neither width nor format is left to Excel's defaults. If it has just one
        // of them, the other still has to be passed, hence the default width below.
        if (!width && !f) continue;
        office::xlsxwriter().worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), width.value_or(LXW_DEF_COL_WIDTH), f);
    }
    // The remainder starts right after the last column handled above: with lastSpecial 3 it covers
    // 4 to 16383. With no special column at all, lastSpecial is -1 and it covers the whole sheet.
    if (sheet.allColumnsStyle_ && lastSpecial < kMaxColumn)
        office::xlsxwriter().worksheet_set_column(ws, lxw_col_t(lastSpecial + 1), lxw_col_t(kMaxColumn), LXW_DEF_COL_WIDTH, formats.get(base));

    const double rowHeight = sheet.defaultRowHeight_.value_or(LXW_DEF_ROW_HEIGHT);
    if (sheet.defaultRowHeight_) office::xlsxwriter().worksheet_set_default_row(ws, rowHeight, LXW_FALSE);
    // Merges the rows with a style and the rows with a height into one list, because
    // worksheet_set_row sets both at once and a second call for a row would replace the first.
    std::map<int, bool> rows;
    for (const auto& [r, _] : sheet.rowStyles_) rows[r] = true;
    for (const auto& [r, _] : sheet.rowHeights_) rows[r] = true;
    for (const auto& [r, _] : rows) {
        // One format serves the whole row, so column styles cannot enter into it. Cells that are
        // written get all the layers from effectiveStyle instead.
        CellStyle s = base;
        if (auto it = sheet.rowStyles_.find(r); it != sheet.rowStyles_.end()) s = s.overlaid(it->second);
        auto h = sheet.rowHeights_.find(r);
        // A row that has only a style keeps the sheet's default height, and one that has only a
        // height gets no format of its own.
        office::xlsxwriter().worksheet_set_row(ws, lxw_row_t(r - 1), h != sheet.rowHeights_.end() ? h->second : rowHeight,
                          sheet.rowStyles_.count(r) ? formats.get(s) : nullptr);
    }

    // Every cell that holds a value, and every empty cell a range gives a format, is written with its layers; the
    // cells a merge covers, but its first, are left to the merge.
    std::unordered_set<quint64> mergedAway;
    for (const CellRange& m : sheet.merges_)
        for (int r = m.firstRow; r <= m.lastRow; ++r)
            for (int c = m.firstColumn; c <= m.lastColumn; ++c)
                if (r != m.firstRow || c != m.firstColumn) mergedAway.insert(Worksheet::key(r, c));
    // Most cells of a long list carry no style of their own and no row style: their format follows from the
    // column, the ranges over them and the kind of value alone, and is looked up once per such combination.
    const CellStyle none;
    // Each range takes one bit of the lookup key above its 20 low bits, so 40 ranges use 60 of the
    // 64 bits. With more ranges the format is resolved for every cell the long way.
    const bool fewRanges = sheet.ranges_.size() <= 40;
    std::unordered_map<quint64, lxw_format*> plainFormats;
    const auto formatOf = [&](int r, int c, const CellValue& v, const CellStyle& own) -> lxw_format* {
        // A row style or a style of the cell's own is not part of the lookup key, so such cells
        // must not use the short cut; they would hand their format to others in the column.
        if (!fewRanges || !(own == none) || sheet.rowStyles_.count(r))
            return formats.get(withValueFormat(sheet.effectiveStyle(r, c), v));
        quint64 ranges = 0;
        for (qsizetype i = 0; i < sheet.ranges_.size(); ++i)
            if (sheet.ranges_[i].range.contains(r, c)) ranges |= quint64(1) << i;
        // The column needs at most 14 bits and sits above the 4 bits for the kind of value. The
        // kind belongs in the key because withValueFormat may give a date and a text in the same
        // column different formats. A cell in column 1 under ranges 0 and 2 has ranges = 5 and the
        // key (5 << 20) | (1 << 4) | kind.
        const quint64 k = (ranges << 20) | (quint64(c) << 4) | quint64(v.index());
        auto it = plainFormats.find(k);
        if (it == plainFormats.end())
            it = plainFormats.emplace(k, formats.get(withValueFormat(sheet.effectiveStyle(r, c), v))).first;
        return it->second;
    };
    const auto writeCell = [&](int r, int c, const CellValue& v, const CellStyle& own) {
        lxw_format* f = formatOf(r, c, v, own);
        // An empty cell without a format would leave no trace in the sheet, so it is skipped.
        if (std::holds_alternative<std::monostate>(v) && !f) return true;
        const lxw_error e = writeValue(ws, r, c, v, f);
        if (e != LXW_NO_ERROR) {
            *why = QStringLiteral("клетка %1: %2").arg(address(r, c), lxwMessage(e));
            return false;
        }
        return true;
    };
    for (const auto& [k, cell] : sheet.cells_) {
        // A value under a merged block is dropped here, because writing it would conflict with the
        // blank that the merge puts there.
        if (!mergedAway.empty() && mergedAway.count(k)) continue;
        if (!writeCell(int(k >> 32), int(k & 0xffffffffu), cell.value, cell.style)) return false;
    }
    std::unordered_set<quint64> blanks;
    for (const auto& rs : sheet.ranges_)
        for (int r = rs.range.firstRow; r <= rs.range.lastRow; ++r)
            for (int c = rs.range.firstColumn; c <= rs.range.lastColumn; ++c) {
                const quint64 k = Worksheet::key(r, c);
                // Cells with an entry were written above and must not be overwritten by a blank.
                // Where ranges overlap, the first visit is enough, since the format already
                // combines all ranges over the cell.
                if (sheet.cells_.count(k) || mergedAway.count(k) || !blanks.insert(k).second) continue;
                if (!writeCell(r, c, CellValue{}, none)) return false;
            }
    // Merges come last, so that their format and text stand over what the loops above wrote to the
    // first cell.
    for (const CellRange& m : sheet.merges_) {
        auto it = sheet.cells_.find(Worksheet::key(m.firstRow, m.firstColumn));
        const CellValue v = it != sheet.cells_.end() ? it->second.value : CellValue{};
        lxw_format* f = formats.get(withValueFormat(sheet.effectiveStyle(m.firstRow, m.firstColumn), v));
        const QString* s = std::get_if<QString>(&v);
        // This call takes only text. For a number or a date it gets an empty text to set up the
        // block, and the real value is then written over the first cell with the same format.
        lxw_error e = office::xlsxwriter().worksheet_merge_range(ws, lxw_row_t(m.firstRow - 1), lxw_col_t(m.firstColumn),
                                            lxw_row_t(m.lastRow - 1), lxw_col_t(m.lastColumn),
                                            s ? s->toUtf8().constData() : "", f);
        if (e == LXW_NO_ERROR && !s && !std::holds_alternative<std::monostate>(v))
            e = writeValue(ws, m.firstRow, m.firstColumn, v, f);
        if (e != LXW_NO_ERROR) {
            *why = lxwMessage(e);
            return false;
        }
    }
    return true;
}

namespace {

// Writes the workbook to a fresh owner-only temporary file in `dir`; its path goes to *tmpPath.
bool writeTemporary(const std::vector<std::unique_ptr<Worksheet>>& sheets, const QString& dir, QString* tmpPath,
                    QString* why) {
    // This has to come before any other use of xlsxwriter() in the save: when the library cannot
    // be opened, the user gets the reason in *why.
    if (!office::xlsxwriterOrNull(why)) return false;  // opened here on first use
    // The file is made in the target's own folder because rename and link work only within one
    // file system.
    QTemporaryFile tmp(QDir(dir).filePath(QStringLiteral(".quorvel-XXXXXX.xlsx.part")));
    // The file must outlive this object, so from here on every failure has to remove it by hand.
    tmp.setAutoRemove(false);
    if (!tmp.open()) {
        *why = QStringLiteral("не може да се създаде файл в „%1“: %2").arg(dir, tmp.errorString());
        return false;
    }
    // The mode stays with the file through rename and link, so the finished workbook is readable
    // and writable by its owner alone.
    tmp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    *tmpPath = tmp.fileName();
    // QTemporaryFile serves to reserve a unique name; libxlsxwriter opens the file again by that
    // name.
    tmp.close();

    const QByteArray native = QFile::encodeName(*tmpPath);
    lxw_workbook* wb = office::xlsxwriter().workbook_new(native.constData());
    if (!wb) {
        *why = QStringLiteral("не може да се създаде работна книга");
        QFile::remove(*tmpPath);
        return false;
    }
    bool ok = fill(wb, sheets, why);
    const lxw_error closed = office::xlsxwriter().workbook_close(wb);  // frees the workbook whatever happened
    // A failure in fill is the first cause and keeps its message. The result of closing counts
    // only when filling succeeded, since most of the file is written at that point.
    if (ok && closed != LXW_NO_ERROR) {
        *why = lxwMessage(closed);
        ok = false;
    }
    if (!ok) QFile::remove(*tmpPath);
    return ok;
}

QString saveFailure(const QString& path, const QString& why) {
    return QStringLiteral("Файлът „%1“ не можа да бъде записан: %2").arg(QDir::toNativeSeparators(path), why);
}

}  // namespace

bool WorkbookWriter::save(const QString& path, QString* error) const {
    const QFileInfo target(path);
    QString tmpPath, why;
    if (sheets_.empty()) {
        if (error) *error = saveFailure(path, QStringLiteral("работната книга няма листове"));
        return false;
    }
    // When the folder cannot be made, writeTemporary is not called and why stays empty; the
    // message below then speaks of the missing folder.
    if (!Folders::ensure(target.absolutePath()) ||
        !writeTemporary(sheets_, target.absolutePath(), &tmpPath, &why)) {
        if (error) *error = saveFailure(path, why.isEmpty() ? QStringLiteral("папката липсва") : why);
        return false;
    }
    // rename(2) replaces an older file of the name in one step: readers see the old or the new workbook.
    if (::rename(QFile::encodeName(tmpPath).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        // The reason is read before the temporary file is removed, because that call may change
        // errno.
        const QString reason = QString::fromLocal8Bit(strerror(errno));
        QFile::remove(tmpPath);
        if (error) *error = saveFailure(path, reason);
        return false;
    }
    return true;
}

bool WorkbookWriter::saveAsNewExport(const QString& stem, QString* path, QString* error) const {
    const QString dir = Folders::userDataDir();
    QString clean;
    // Control characters and those that file systems or Windows refuse in a name become "_", so
    // "a/b" gives "a_b" and the stem cannot lead into another folder.
    for (QChar ch : stem.trimmed())
        clean += (ch < QChar(0x20) || QStringLiteral("/\\:*?\"<>|").contains(ch)) ? QChar(u'_') : ch;
    // A leading dot would make the export a hidden file: ".x" becomes "Export.x", and an empty
    // stem becomes "Export".
    if (clean.isEmpty() || clean.startsWith(QLatin1Char('.'))) clean.prepend(QStringLiteral("Export"));
    QString tmpPath, why;
    if (sheets_.empty()) why = QStringLiteral("работната книга няма листове");
    else if (!Folders::ensure(dir)) why = QStringLiteral("папката „%1“ не може да бъде създадена").arg(dir);
    // An earlier reason ends the save before any file is created; otherwise writeTemporary fills
    // in why itself.
    if (!why.isEmpty() || !writeTemporary(sheets_, dir, &tmpPath, &why)) {
        if (error) *error = saveFailure(Folders::join(dir, clean + QStringLiteral(".xlsx")), why);
        return false;
    }
    // link(2) refuses a name that exists, so two saves at the same moment take two names and neither replaces
    // the other or an older export.
    const QByteArray tmpNative = QFile::encodeName(tmpPath);
    // Tries "list.xlsx", then "list (2).xlsx", up to number 9999. The workbook is written once,
    // and only the name is tried again.
    for (int n = 1; n < 10000; ++n) {
        const QString name = n == 1 ? clean + QStringLiteral(".xlsx") : QStringLiteral("%1 (%2).xlsx").arg(clean).arg(n);
        const QString candidate = Folders::join(dir, name);
        if (::link(tmpNative.constData(), QFile::encodeName(candidate).constData()) == 0) {
            // After the link the file has two names; removing the temporary one leaves the export
            // as it is.
            QFile::remove(tmpPath);
            if (path) *path = candidate;
            return true;
        }
        // A taken name is the one failure that another number can cure. Anything else, such as a
        // full disk or a missing permission, ends the search at once.
        if (errno != EEXIST) {
            const QString reason = QString::fromLocal8Bit(strerror(errno));
            QFile::remove(tmpPath);
            if (error) *error = saveFailure(candidate, reason);
            return false;
        }
    }
    // Reached when every number is taken; the finished temporary file is discarded.
    QFile::remove(tmpPath);
    if (error) *error = saveFailure(Folders::join(dir, clean + QStringLiteral(".xlsx")), QStringLiteral("няма свободно име"));
    return false;
}

bool WorkbookWriter::openInDesktop(const QString& path) { return openWrittenFile(path); }

void WorkbookWriter::setOpener(Opener o) { setDesktopOpener(std::move(o)); }

}  // namespace quorvel::office
