/*
 * Reads one sheet of a .xls or .xlsx workbook into maps keyed by row and column. open() empties
 * the maps, looks at the file's first bytes and hands over to readXls (freexl) or readXlsx
 * (minizip and an XML reader), which both fill the maps through put() and putShown(). Each cell
 * can have two texts: the stored one, given by cell(), and the one a spreadsheet would display,
 * given by text(). Rows count from 1 and columns from 0 throughout.
 */
#include "platform/office/WorkbookReader.h"


#include <QDate>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "platform/office/OfficeLibraries.h"

namespace quorvel::office {

namespace {

// Used for content that cannot be parsed; a file that cannot be opened gets a message of its own
// from open(), and a library that cannot be loaded gets one from its loader.
QString cannotRead(const QString& path)
{
    return QStringLiteral("Файлът „%1“ не може да бъде прочетен като работна книга (.xls или .xlsx)!").arg(path);
}

// A whole number without a fraction or an exponent, as the user saw it in the sheet; others with up to 15
// significant digits, which is what a double holds.
QString numberText(double v)
{
    // The size limit comes before the cast because converting a double outside the range of
    // qlonglong is undefined. 541010016.0 gives "541010016", not an exponent form; 0.1 + 0.2 falls
    // through to the 15 digits below and gives "0.3".
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(static_cast<qlonglong>(v));
    return QLocale::c().toString(v, 'g', 15);
}

// A whole number's digits with leading zeros up to width; any other text as it is.
QString padded(const QString& number, int width)
{
    if (number.size() >= width) return number;
    // A sign or a decimal point stops the padding, since zeros in front of it would spoil the
    // number: "-5" at width 3 stays "-5", while "541010016" at width 10 becomes "0541010016".
    for (QChar c : number)
        if (c < u'0' || c > u'9') return number;
    return QString(width - number.size(), u'0') + number;
}

// "2024-03-05" or "2024-03-05 10:20:00" as freexl gives a date cell -> "05.03.2024"; other texts unchanged.
QString isoDateShown(const QString& text)
{
    const QDate d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : text;
}

// Whether an Excel number format shows a date: the built-in date formats, or a format of the file's own whose
// code, outside quoted texts, escaped characters and [..] sections, has a day or a year part.
bool isDateFormat(int id, const QString& code)
{
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return true;
    if (code.isEmpty()) return false;
    // The letter m alone does not make a date, because it also stands for minutes. The skipped
    // parts matter: the d in [Red] and the one in a quoted "days" are not date parts.
    bool quoted = false;
    int bracket = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') quoted = !quoted;
        else if (quoted) continue;
        else if (c == u'\\') ++i;
        else if (c == u'[') ++bracket;
        else if (c == u']') bracket = std::max(0, bracket - 1);
        else if (bracket == 0 && (c == u'd' || c == u'D' || c == u'y' || c == u'Y')) return true;
    }
    return false;
}

// How many digits a number format shows a whole number with at least, leading zeros added: "0000000000" shows
// 541010016 as 0541010016 (the way a spreadsheet keeps personal numbers that begin with a zero). 0 for any other
// format: its first section, colour and locale parts in brackets aside, must be zeros and nothing else.
int zeroPadding(int id, const QString& code)
{
    // Built-in formats have no code in the file, so this one is known by its id. Width 1 never
    // lengthens a number.
    if (id == 1) return 1;  // built-in "0"
    // Sections are separated by semicolons and the first is the one for positive numbers.
    // "[Red]000;-0" leaves "000" once the bracket is removed, so the result is 3.
    QString section = code.section(u';', 0, 0);
    static const QRegularExpression brackets(QStringLiteral("\\[[^\\]]*\\]"));
    section.remove(brackets);
    if (section.isEmpty()) return 0;
    for (QChar c : section)
        if (c != u'0') return 0;
    return int(section.size());
}

// How a cell format of the workbook (the s attribute of a cell) shows a number.
struct NumberStyle {
    bool date = false;
    int zeroPadding = 0;  // see zeroPadding()
};

// The position in the returned vector is what a cell's s attribute refers to, so each xf in
// cellXfs must add exactly one entry, even one with no special format. The xf elements of
// cellStyleXfs are a separate list, and counting them would shift the indexes; inXfs keeps them
// out. The format codes are already collected by then, because numFmts precedes cellXfs in the
// styles part.
std::vector<NumberStyle> numberStyles(const QByteArray& data)
{
    QHash<int, QString> codes;
    std::vector<NumberStyle> out;
    QXmlStreamReader xml(data);
    bool inXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"numFmt") {
                codes.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                             xml.attributes().value(QLatin1String("formatCode")).toString());
            } else if (xml.name() == u"cellXfs") {
                inXfs = true;
            } else if (inXfs && xml.name() == u"xf") {
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                out.push_back({isDateFormat(id, codes.value(id)), zeroPadding(id, codes.value(id))});
            }
        } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
            inXfs = false;
        }
    }
    return out;
}

// One zip archive, read part by part.
class ZipParts {
public:
    explicit ZipParts(const QString& path) : zip_(office::minizip().unzOpen64(QFile::encodeName(path).constData())) {}
    ~ZipParts()
    {
        if (zip_) office::minizip().unzClose(zip_);
    }
    // The object owns the open archive; a copy would close the same handle twice.
    ZipParts(const ZipParts&) = delete;
    ZipParts& operator=(const ZipParts&) = delete;
    bool isOpen() const { return zip_ != nullptr; }

    // The part's bytes; nothing when the archive has no such part or it cannot be unpacked. Part names are
    // compared without regard to case, as Office itself does.
    std::optional<QByteArray> part(const QString& name)
    {
        // Needs an open archive, so callers check isOpen() first. The 2 asks minizip for the
        // comparison without regard to case.
        if (office::minizip().unzLocateFile(zip_, name.toUtf8().constData(), 2) != UNZ_OK) return std::nullopt;
        if (office::minizip().unzOpenCurrentFile(zip_) != UNZ_OK) return std::nullopt;
        QByteArray data;
        char buf[65536];
        int n = 0;
        while ((n = office::minizip().unzReadCurrentFile(zip_, buf, sizeof buf)) > 0) data.append(buf, n);
        // The read loop ends with 0 at the end of the part and with a negative value on an error.
        // Closing after a full read also reports a checksum mismatch, so damaged data is refused
        // here instead of being parsed.
        const bool ok = n == 0 && office::minizip().unzCloseCurrentFile(zip_) == UNZ_OK;
        if (!ok) return std::nullopt;
        return data;
    }

private:
    unzFile zip_;
};

// The text of the element the reader stands on, with every <t> inside it joined (rich text runs), but not the
// phonetic hints (<rPh>).
QString joinedText(QXmlStreamReader& xml)
{
    const QStringView end = xml.name();
    // The view returned by name() is valid only until the reader moves on, so the name is copied
    // before the loop.
    const QString endName = end.toString();
    QString text;
    // Counts open rPh elements, so that a t inside one is passed over. Runs "Ab" and "c" followed
    // by a phonetic "x" give "Abc". readElementText() consumes the closing tag of t, and the loop
    // stops at the closing tag of the starting element.
    int skipDepth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"rPh") ++skipDepth;
            else if (xml.name() == u"t" && skipDepth == 0) text += xml.readElementText();
        } else if (xml.isEndElement()) {
            if (xml.name() == u"rPh") --skipDepth;
            else if (xml.name() == endName) break;
        }
    }
    return text;
}

// Cells refer to these strings by position, so an empty si must still add an entry. joinedText()
// leaves the reader at the closing tag of si, ready for the next one.
std::vector<QString> sharedStrings(const QByteArray& data)
{
    std::vector<QString> out;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"si") out.push_back(joinedText(xml));
    }
    return out;
}

// The path of a worksheet inside the archive: the workbook's n-th <sheet>, through the workbook's relations; the
// customary name when either part is missing.
QString sheetPart(ZipParts& zip, int index)
{
    // index counts from 0 while the customary names count from 1: index 0 gives sheet1.xml. The
    // number in a file name need not follow the order of the sheets, so this name serves only when
    // the relations give no answer.
    const QString fallback = QStringLiteral("xl/worksheets/sheet%1.xml").arg(index + 1);
    const auto workbook = zip.part(QStringLiteral("xl/workbook.xml"));
    const auto rels = zip.part(QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (!workbook || !rels) return fallback;
    QString rid;
    QXmlStreamReader wb(*workbook);
    int seen = 0;
    while (!wb.atEnd() && rid.isEmpty()) {
        wb.readNext();
        // seen goes up only at a sheet element, because the && tests before it stop the evaluation
        // at other elements.
        if (wb.isStartElement() && wb.name() == u"sheet" && seen++ == index) {
            for (const QXmlStreamAttribute& a : wb.attributes())
                if (a.name() == u"id") rid = a.value().toString();  // r:id, whatever the prefix
        }
    }
    if (rid.isEmpty()) return fallback;
    QXmlStreamReader rel(*rels);
    while (!rel.atEnd()) {
        rel.readNext();
        if (rel.isStartElement() && rel.name() == u"Relationship" && rel.attributes().value(QLatin1String("Id")) == rid) {
            // A target with a leading slash counts from the archive's root, others from the xl
            // folder: "/xl/worksheets/sheet2.xml" and "worksheets/sheet2.xml" both give
            // "xl/worksheets/sheet2.xml".
            QString target = rel.attributes().value(QLatin1String("Target")).toString();
            if (target.startsWith(u'/')) return target.mid(1);
            while (target.startsWith(QLatin1String("./"))) target = target.mid(2);
            return QStringLiteral("xl/") + target;
        }
    }
    return fallback;
}

}  // namespace

// Letters are read as a base-26 number with A as 1: "AB12" gives 1 * 26 + 2 = 28, so column 27,
// and row 12. row and column must not be null, and they are written only on success.
bool Workbook::parseAddress(const QString& address, int* row, int* column)
{
    int i = 0;
    int col = 0;
    const QString a = address.trimmed().toUpper();
    while (i < a.size() && a[i] >= u'A' && a[i] <= u'Z') {
        col = col * 26 + (a[i].unicode() - u'A' + 1);
        // 16384 is column XFD, the last one of an .xlsx sheet. Testing inside the loop also keeps
        // a long run of letters from overflowing col.
        if (col > 16384) return false;
        ++i;
    }
    if (i == 0 || i == a.size()) return false;
    bool ok = false;
    const int r = a.mid(i).toInt(&ok);
    // toInt() accepts a leading sign, so the first character is tested as well; otherwise "A+5"
    // would pass as A5.
    if (!ok || r < 1 || !a.mid(i).front().isDigit()) return false;
    *row = r;
    *column = col - 1;
    return true;
}

// A malformed address and an empty cell both give an empty string; use parseAddress() where the
// difference matters.
QString Workbook::cell(const QString& address) const
{
    int row = 0, column = 0;
    return parseAddress(address, &row, &column) ? cell(row, column) : QString();
}

QString Workbook::cell(int row, int column) const { return cells_.value(key(row, column)); }

// Tells how the file stores the cell, not how its text looks: "123" stored as text is no number. A
// date cell in .xlsx is stored as a number and counts, while one in .xls arrives as a date text
// and does not.
bool Workbook::isNumber(int row, int column) const { return numbers_.contains(key(row, column)); }

QString Workbook::text(const QString& address) const
{
    int row = 0, column = 0;
    return parseAddress(address, &row, &column) ? text(row, column) : QString();
}

QString Workbook::text(int row, int column) const
{
    // shown_ holds only cells whose displayed text differs from the stored one, so a miss there
    // means that the stored text is also the displayed one.
    const quint64 k = key(row, column);
    const auto shown = shown_.constFind(k);
    return shown != shown_.constEnd() ? *shown : cells_.value(k);
}

// Call it after put() for the same cell: it compares with the stored text to decide whether a
// separate entry is needed.
void Workbook::putShown(int row, int column, const QString& text)
{
    if (row < 1 || column < 0 || text.isEmpty()) return;
    if (cells_.value(key(row, column)) != text) shown_.insert(key(row, column), text);
}

void Workbook::put(int row, int column, const QString& text)
{
    // Empty texts are not stored, so an empty cell and an absent one look the same to callers. A
    // cell of spaces is stored and moves lastRow_, but its row does not count as one with text.
    if (row < 1 || column < 0 || text.isEmpty()) return;
    cells_.insert(key(row, column), text);
    lastRow_ = std::max(lastRow_, row);
    if (!text.trimmed().isEmpty()) rowsWithText_.insert(row);
}

// An empty string inside the result is not the same as no result: a cell that shares another
// cell's formula can have an f element without text. Only readXlsx() fills this map.
std::optional<QString> Workbook::uncalculatedFormula(int row, int column) const
{
    const auto it = uncalculated_.constFind(key(row, column));
    if (it == uncalculated_.constEnd()) return std::nullopt;
    return *it;
}

bool Workbook::open(const QString& path, QString* error) { return open(path, 0, error); }

bool Workbook::open(const QString& path, int sheet, QString* error)
{
    // Everything is emptied before the file is touched, so a failed open cannot leave cells of the
    // previous workbook behind.
    cells_.clear();
    shown_.clear();
    numbers_.clear();
    uncalculated_.clear();
    rowsWithText_.clear();
    lastRow_ = 0;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("Файлът „%1“ не може да бъде отворен: %2").arg(path, f.errorString());
        return false;
    }
    // The content, not the suffix, chooses the reader: an .xlsx file saved under a .xls name still
    // goes to readXlsx(). The file is closed first because both readers open it again by its path.
    const QByteArray head = f.read(8);
    f.close();
    static const QByteArray ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (head == ole) return readXls(path, sheet, error);
    if (head.startsWith("PK")) return readXlsx(path, sheet, error);
    if (error) *error = cannotRead(path);
    return false;
}

bool Workbook::readXls(const QString& path, int sheet, QString* error)
{
    // Past this check the throwing accessor freexl() can be used freely, because the loader keeps
    // its outcome.
    if (!office::freexlOrNull(error)) return false;  // opened here on first use
    const void* handle = nullptr;
    if (office::freexl().freexl_open(QFile::encodeName(path).constData(), &handle) != FREEXL_OK) {
        if (handle) office::freexl().freexl_close(handle);
        if (error) *error = cannotRead(path);
        return false;
    }
    // Closes the workbook on every return from here on; the failed open above has to close its own
    // handle.
    std::unique_ptr<const void, int (*)(const void*)> guard(handle, office::freexl().freexl_close);
    unsigned int rows = 0;
    unsigned short columns = 0;
    // The sign is tested before the cast, which would turn -1 into sheet 65535.
    if (sheet < 0 || office::freexl().freexl_select_active_worksheet(handle, static_cast<unsigned short>(sheet)) != FREEXL_OK ||
        office::freexl().freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
        if (error) *error = cannotRead(path);
        return false;
    }
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            // A cell that cannot be read is left out, and the rest of the sheet is still taken.
            if (office::freexl().freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) continue;
            QString text;
            switch (v.type) {
            case FREEXL_CELL_INT: text = QString::number(v.value.int_value); break;
            case FREEXL_CELL_DOUBLE: text = numberText(v.value.double_value); break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME: text = QString::fromUtf8(v.value.text_value); break;
            default: break;
            }
            // freexl counts rows from 0, hence the 1 added. Cell types not listed above leave text
            // empty, and put() ignores them.
            put(int(r) + 1, c, text);
            if (v.type == FREEXL_CELL_INT || v.type == FREEXL_CELL_DOUBLE) numbers_.insert(key(int(r) + 1, c));
            // cell() keeps "2024-03-05" while text() gives "05.03.2024". A time of day has no date
            // to rewrite and stays as freexl gives it.
            if (v.type == FREEXL_CELL_DATE || v.type == FREEXL_CELL_DATETIME) putShown(int(r) + 1, c, isoDateShown(text));
        }
    }
    return true;
}

bool Workbook::readXlsx(const QString& path, int sheetIndex, QString* error)
{
    if (!office::minizipOrNull(error)) return false;  // opened here on first use
    ZipParts zip(path);
    if (!zip.isOpen()) {
        if (error) *error = cannotRead(path);
        return false;
    }
    std::vector<QString> strings;
    // A workbook without shared texts or styles may lack these parts, so their absence is no
    // error; only a missing sheet part makes the reading fail.
    if (const auto sst = zip.part(QStringLiteral("xl/sharedStrings.xml"))) strings = sharedStrings(*sst);
    std::vector<NumberStyle> styles;
    if (const auto part = zip.part(QStringLiteral("xl/styles.xml"))) styles = numberStyles(*part);
    // Day 0 of the usual date system, chosen so that serial numbers from 1 March 1900 on come out
    // right although Excel counts a 29 February 1900: 45356 gives 05.03.2024. Workbooks marked
    // date1904 count from 1 January 1904.
    QDate epoch(1899, 12, 30);
    if (const auto wb = zip.part(QStringLiteral("xl/workbook.xml"))) {
        QXmlStreamReader x(*wb);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"workbookPr") {
                const auto v = x.attributes().value(QLatin1String("date1904"));
                if (v == u"1" || v == u"true") epoch = QDate(1904, 1, 1);
                break;
            }
        }
    }
    const auto sheet = zip.part(sheetPart(zip, sheetIndex));
    if (!sheet) {
        if (error) *error = cannotRead(path);
        return false;
    }
    QXmlStreamReader xml(*sheet);
    // The r attributes of rows and cells are optional, so a running position is kept. After C5
    // (row 5, column 2) a cell without an address gets column 3; the -1 makes the first such cell
    // of a row column 0.
    int row = 0, column = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"row") {
            bool ok = false;
            const int r = xml.attributes().value(QLatin1String("r")).toInt(&ok);
            row = ok ? r : row + 1;
            column = -1;
        } else if (xml.name() == u"c") {
            int r = 0, c = 0;
            if (parseAddress(xml.attributes().value(QLatin1String("r")).toString(), &r, &c)) {
                row = r;
                column = c;
            } else {
                ++column;
            }
            const QString type = xml.attributes().value(QLatin1String("t")).toString();
            bool styleOk = false;
            const int style = xml.attributes().value(QLatin1String("s")).toInt(&styleOk);
            // A missing or out-of-range style index falls back to a plain number without date or
            // padding.
            const NumberStyle shownAs =
                styleOk && style >= 0 && size_t(style) < styles.size() ? styles[size_t(style)] : NumberStyle{};
            QString value, inlineText, formula;
            bool hasValue = false, hasFormula = false;
            // Runs to the closing tag of the cell, collecting the children in whatever order they
            // come. readElementText() and joinedText() consume the closing tags of their own
            // elements, so the end of c is still seen here.
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == u"v") {
                    value = xml.readElementText();
                    hasValue = true;
                } else if (xml.isStartElement() && xml.name() == u"f") {
                    formula = xml.readElementText();
                    hasFormula = true;
                } else if (xml.isStartElement() && xml.name() == u"is") {
                    inlineText = joinedText(xml);
                } else if (xml.isEndElement() && xml.name() == u"c") {
                    break;
                }
            }
            // A program that writes formulas without calculating them leaves out v. Inline texts
            // are exempt because their content is in the is element.
            if (hasFormula && !hasValue && type != u"inlineStr") {
                // Nothing to show, but the cell is not empty: the row it is in is no blank row.
                if (row >= 1 && column >= 0) {
                    uncalculated_.insert(key(row, column), formula.trimmed());
                    rowsWithText_.insert(row);
                    lastRow_ = std::max(lastRow_, row);
                }
                continue;
            }
            QString text;
            if (type == u"s") {
                bool ok = false;
                const int i = value.toInt(&ok);
                // A bad index leaves text empty, so put() stores nothing for the cell.
                if (ok && i >= 0 && size_t(i) < strings.size()) text = strings[size_t(i)];
            } else if (type == u"inlineStr") {
                text = inlineText;
            } else {
                text = value;  // numbers as the file writes them, formula results, booleans as 0/1
            }
            put(row, column, text);
            // A cell without a type is a number. Texts, booleans and errors carry a type and stay
            // out of numbers_, even when their value reads as digits.
            if (type.isEmpty() || type == u"n") {
                bool ok = false;
                const double number = value.toDouble(&ok);
                if (ok) numbers_.insert(key(row, column));
                // 2958465 is 31.12.9999 in the usual date system, so larger values are shown as
                // plain numbers. The floor drops the time of day: 45356.43 is still 05.03.2024.
                if (ok && shownAs.date && number >= 0 && number < 2958466)
                    putShown(row, column, epoch.addDays(qint64(std::floor(number))).toString(QStringLiteral("dd.MM.yyyy")));
                else if (ok)
                    putShown(row, column, padded(numberText(number), shownAs.zeroPadding));
            }
        }
    }
    // The loop also ends at the first XML error, so a damaged sheet is noticed only here. Cells
    // read before that point stay in the maps; use the contents only after open() has returned
    // true.
    if (xml.hasError()) {
        if (error) *error = cannotRead(path);
        return false;
    }
    return true;
}

}  // namespace quorvel::office
