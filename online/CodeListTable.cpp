#include "online/CodeListTable.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include "online/CodeListUpdate.h"
#include "online/IcdGroups.h"
#include "platform/office/WorkbookReader.h"

namespace quorvel::online {

namespace {

// Wider sheets are not looked at: a code list has a handful of columns.
constexpr int kWidestSheet = 52;

bool looksLikeWorkbook(const QByteArray& head)
{
    static const QByteArray ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    return head.startsWith(ole) || head.startsWith("PK\x03\x04");
}

// One line of a text table split at sep; a cell in double quotes keeps the separator, "" inside it is one quote.
QStringList splitCells(const QString& textLine, QChar sep)
{
    QStringList cells;
    QString cell;
    bool inQuotes = false;
    for (qsizetype i = 0; i < textLine.size(); ++i) {
        const QChar c = textLine.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < textLine.size() && textLine.at(i + 1) == QLatin1Char('"')) {
                    cell += c;
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                cell += c;
            }
        } else if (c == QLatin1Char('"') && cell.trimmed().isEmpty()) {
            cell.clear();
            inQuotes = true;
        } else if (c == sep) {
            cells << cell;
            cell.clear();
        } else {
            cell += c;
        }
    }
    cells << cell;
    return cells;
}

QChar separatorOf(const QStringList& lines)
{
    for (QChar sep : {QLatin1Char('\t'), QLatin1Char(';')})
        for (const QString& l : lines)
            if (l.contains(sep)) return sep;
    return QLatin1Char(',');
}

void readText(const QByteArray& bytes, text::TextEncoding encoding, CodeTable* out)
{
    const text::DecodedText decoded = text::decodeText(bytes, encoding);
    out->encoding = decoded.encoding;
    out->badLines = decoded.badLines;
    QStringList lines = text::splitText(decoded.text);
    while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    const QChar sep = separatorOf(lines);
    for (const QString& l : lines) {
        out->rows.push_back(splitCells(l, sep));
        out->columns = std::max(out->columns, int(out->rows.back().size()));
    }
}

bool readSheet(const QString& path, CodeTable* out, QString* error)
{
    office::Workbook book;
    if (!book.open(path, error)) return false;
    out->workbook = true;
    for (int r = 1; r <= book.lastRow(); ++r) {
        QStringList cells;
        for (int c = 0; c < kWidestSheet; ++c) cells << book.text(r, c);
        while (!cells.isEmpty() && cells.last().isEmpty()) cells.removeLast();
        out->columns = std::max(out->columns, int(cells.size()));
        out->rows.push_back(cells);
    }
    return true;
}

// What a row of the table is, by its code cell (and, for a chapter's heading written in the name column, its name).
struct RowShape {
    enum Kind { Nothing, Chapter, Range, Code } kind = Nothing;
    std::optional<IcdRange> range;  // a range row's range
    QString rest;                   // the text after the numeral or range in the same cell (a name written there)
};

// "II", "XIV." : a chapter's Roman numeral.
bool isNumeral(const QString& upper)
{
    static const QRegularExpression numeral(QStringLiteral("^(X{0,3})(IX|IV|V?I{0,3})\\.?$"));
    return !upper.isEmpty() && upper != QLatin1String(".") && numeral.match(upper).hasMatch();
}

// "Глава II", "Клас 2. Новообразувания", "Chapter II": the word for a chapter, its number and what follows.
QRegularExpressionMatch chapterHeading(const QString& cell)
{
    static const QRegularExpression heading(
        QStringLiteral("^(?:глава|клас|класс|chapter)\\s+(?:[IVXL]+|\\d{1,2})\\b\\.?\\s*(.*)$"),
        QRegularExpression::CaseInsensitiveOption);
    return heading.match(cell);
}

RowShape shapeOf(const QString& codeCell, const QString& nameCell)
{
    static const QRegularExpression range(QStringLiteral(
        "^([A-Z]\\d\\d)(?:\\.\\d+)?\\s*[-–—]\\s*([A-Z]\\d\\d)(?:\\.\\d+)?(?:[\\s.:;,]+(.*))?$"));
    const QString code = codeCell.trimmed();
    const QString upper = code.toUpper();
    RowShape out;
    if (code.isEmpty()) {
        if (const auto m = chapterHeading(nameCell.trimmed()); m.hasMatch()) {
            out.kind = RowShape::Chapter;
            out.rest = m.captured(1).simplified();
        }
        return out;
    }
    if (isNumeral(upper)) {
        out.kind = RowShape::Chapter;
        return out;
    }
    if (const auto m = chapterHeading(code); m.hasMatch()) {
        out.kind = RowShape::Chapter;
        out.rest = m.captured(1).simplified();
        return out;
    }
    if (const auto m = range.match(upper); m.hasMatch()) {
        out.kind = RowShape::Range;
        if (m.captured(1) <= m.captured(2)) out.range = IcdRange{m.captured(1), m.captured(2)};
        // The name keeps its letters as written; the upper-cased copy only found where it starts.
        out.rest = code.mid(m.capturedStart(3)).simplified();
        if (m.capturedStart(3) < 0) out.rest.clear();
        return out;
    }
    out.kind = RowShape::Code;
    return out;
}

bool rangeWithin(const IcdRange& inner, const IcdRange& outer) { return outer.from <= inner.from && inner.to <= outer.to; }

// The chapters and blocks of a table as they are met, and the range of codes each holds.
class TableGroups {
public:
    struct Pending {
        int row = 0;
        QString key, parent, name;
        bool chapter = false;
        std::optional<IcdRange> declared;  // the range the table gives
        std::optional<IcdRange> seen;      // the categories of its codes and blocks
    };

    void chapter(int row, const QString& name, const std::optional<IcdRange>& declared)
    {
        chapter_ = add(row, {}, name, true, declared);
        block_ = -1;
    }

    // A range row; following: the next range row's range before the next chapter, if any.
    void range(int row, const QString& name, const IcdRange& r, const std::optional<IcdRange>& following)
    {
        const bool nextInside = following && rangeWithin(*following, r) && !(*following == r);
        if (chapter_ >= 0) {
            Pending& c = groups_[size_t(chapter_)];
            if (c.declared && *c.declared == r) return;  // the chapter's own range, written again
            // A chapter by its numeral, followed at once by its range: the range is the chapter's.
            if (!c.declared && !c.seen && nextInside) {
                c.declared = r;
                if (c.name.isEmpty()) c.name = name;
                return;
            }
            // Within the chapter's range; without one, any range but one that holds the next (a chapter's).
            if (c.declared ? rangeWithin(r, *c.declared) : !nextInside) {
                block_ = add(row, c.key, name, false, r);
                widen(chapter_, r);
                return;
            }
        }
        if (nextInside) {
            chapter(row, name, r);
            return;
        }
        // A block without its chapter in the table: under the sample's chapter of its range.
        chapter_ = modelChapter(r);
        block_ = add(row, chapter_ >= 0 ? groups_[size_t(chapter_)].key : QString(), name, false, r);
        if (chapter_ >= 0) widen(chapter_, r);
    }

    // The group of a code on this row: the block above it, or the chapter, when its range holds the code. A code
    // past its block in a chapter whose range the table does not give cannot be placed by the table: it goes where
    // its range belongs (an empty group).
    QString codeGroup(const QString& code)
    {
        const QString category = categoryOf(code);
        const IcdRange one{category, category};
        if (block_ >= 0 && groups_[size_t(block_)].declared->contains(category)) {
            widen(chapter_, one);
            return groups_[size_t(block_)].key;
        }
        if (chapter_ < 0) return {};
        const Pending& c = groups_[size_t(chapter_)];
        if (c.declared ? !c.declared->contains(category) : block_ >= 0) return {};
        widen(chapter_, one);
        return c.key;
    }

    // A group's name the database cannot keep: its row, how long the file's name is and the range the name would
    // be given at its end (empty when it has one).
    struct TooLong {
        int row = 0;
        qsizetype length = 0;
        QString added;
    };

    // The groups with their ranges at the end of their names; false, with what is too long, for a name the database
    // cannot keep.
    bool finish(std::vector<codelists::Group>* out, TooLong* tooLong)
    {
        for (const Pending& g : groups_) {
            const std::optional<IcdRange> r = g.declared ? g.declared : g.seen;
            QString name = g.name.isEmpty() ? (g.chapter ? QStringLiteral("Глава") : QStringLiteral("Блок")) : g.name;
            QString added;
            if (r && !rangeOfGroup(name))
                added = r->from == r->to ? QStringLiteral(" (%1)").arg(r->from) : QStringLiteral(" (%1–%2)").arg(r->from, r->to);
            if (name.size() + added.size() > codelists::kIcdGroupNameWidth) {
                *tooLong = {g.row, name.size(), added};
                return false;
            }
            name += added;
            out->push_back({g.row, g.key, g.parent, name});
        }
        return true;
    }

private:
    int add(int row, const QString& parent, const QString& name, bool chapter, const std::optional<IcdRange>& declared)
    {
        groups_.push_back({row, QStringLiteral("%1:%2").arg(chapter ? u'G' : u'B').arg(groups_.size()), parent, name,
                           chapter, declared, std::nullopt});
        return int(groups_.size()) - 1;
    }

    void widen(int index, const IcdRange& r)
    {
        if (index < 0) return;
        std::optional<IcdRange>& seen = groups_[size_t(index)].seen;
        if (!seen) seen = r;
        else seen = IcdRange{std::min(seen->from, r.from), std::max(seen->to, r.to)};
    }

    int modelChapter(const IcdRange& r)
    {
        if (!model_) model_ = shippedIcdGroups();
        for (const codelists::Group& g : *model_) {
            const std::optional<IcdRange> chapterRange = rangeOfGroup(g.name);
            if (!g.parent.isEmpty() || !chapterRange || !rangeWithin(r, *chapterRange)) continue;
            if (const auto it = fromModel_.constFind(g.key); it != fromModel_.constEnd()) return *it;
            const int index = add(0, {}, g.name, true, chapterRange);
            fromModel_.insert(g.key, index);
            return index;
        }
        return -1;
    }

    std::vector<Pending> groups_;
    int chapter_ = -1, block_ = -1;
    std::optional<std::vector<codelists::Group>> model_;
    QHash<QString, int> fromModel_;  // the sample's chapter key -> its group here
};

}  // namespace

bool readCodeTable(const QString& path, CodeTable* out, QString* error, QByteArray* text, text::TextEncoding encoding)
{
    if (text) text->clear();
    *out = CodeTable{};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("Файлът „%1“ не може да бъде отворен: %2").arg(path, f.errorString());
        return false;
    }
    const QByteArray head = f.peek(8);
    if (looksLikeWorkbook(head)) {
        f.close();
        return readSheet(path, out, error);
    }
    const QByteArray bytes = f.readAll();
    readText(bytes, encoding, out);
    if (text) *text = bytes;
    return true;
}

bool isIcdCode(const QString& code)
{
    static const QRegularExpression icd(QStringLiteral("^[A-Z]\\d\\d(\\.\\d{1,2})?[*+†]?$"));
    return icd.match(code).hasMatch();
}

QString columnLetters(int column)
{
    QString out;
    for (int n = column + 1; n > 0; n = (n - 1) / 26) out.prepend(QChar(u'A' + (n - 1) % 26));
    return out;
}

IcdColumns guessIcdColumns(const CodeTable& table)
{
    constexpr int kLooked = 200;  // rows looked at
    IcdColumns out;
    const int rows = std::min(int(table.rows.size()), kLooked);
    int most = 0;
    for (int c = 0; c < table.columns; ++c) {
        int codes = 0;
        for (int r = 0; r < rows; ++r) codes += isIcdCode(table.rows[size_t(r)].value(c).trimmed().toUpper());
        if (codes > most) {
            most = codes;
            out.code = c;
        }
    }
    if (most == 0) return out;
    for (int r = 0; r < rows; ++r)
        if (isIcdCode(table.rows[size_t(r)].value(out.code).trimmed().toUpper())) {
            out.firstRow = r + 1;
            break;
        }
    // The chapter and block rows right above the first code belong to the list.
    while (out.firstRow > 1) {
        const QStringList& above = table.rows[size_t(out.firstRow - 2)];
        const RowShape::Kind kind = shapeOf(above.value(out.code), {}).kind;
        if (kind != RowShape::Chapter && kind != RowShape::Range) break;
        --out.firstRow;
    }
    int longest = -1;
    for (int c = 0; c < table.columns; ++c) {
        if (c == out.code) continue;
        int letters = 0;
        for (int r = out.firstRow - 1; r < std::min(int(table.rows.size()), out.firstRow - 1 + kLooked); ++r)
            letters += int(table.rows[size_t(r)].value(c).trimmed().size());
        // Equal amounts of text: the column nearer the code's.
        if (letters > longest || (letters == longest && std::abs(c - out.code) < std::abs(out.name - out.code))) {
            longest = letters;
            out.name = c;
        }
    }
    return out;
}

bool icdFromTable(const CodeTable& table, const IcdColumns& columns, const QString& fileName, codelists::List* out,
                  QString* error)
{
    *out = codelists::List{};
    codelists::List list;
    const int nameWidth = codelists::nameWidth(codelists::Kind::Icd);
    auto refuse = [&](int row, const QString& why) {
        if (error) *error = codelists::lineError(fileName, row, why);
        return false;
    };
    if (!table.badLines.isEmpty()) {
        if (error) *error = text::badLinesText(fileName, {{}, table.encoding, table.badLines});
        return false;
    }
    if (columns.code == columns.name)
        return refuse(columns.firstRow, QStringLiteral("кодът и наименованието трябва да са в различни колони"));
    const QString codeColumn = columnLetters(columns.code), nameColumn = columnLetters(columns.name);
    const int first = std::max(1, columns.firstRow), last = int(table.rows.size());
    auto cellsOf = [&table](int r) -> const QStringList& { return table.rows[size_t(r - 1)]; };
    std::vector<RowShape> shapes(size_t(last + 1));
    for (int r = first; r <= last; ++r)
        shapes[size_t(r)] = shapeOf(cellsOf(r).value(columns.code), cellsOf(r).value(columns.name));
    // The range of the next range row, before the next chapter: what tells a chapter's range from a block's.
    auto followingRange = [&](int r) -> std::optional<IcdRange> {
        for (int n = r + 1; n <= last; ++n) {
            if (shapes[size_t(n)].kind == RowShape::Chapter) return std::nullopt;
            if (shapes[size_t(n)].kind == RowShape::Range) return shapes[size_t(n)].range;
        }
        return std::nullopt;
    };

    TableGroups groups;
    QHash<QString, int> seen;  // code -> its row
    for (int r = first; r <= last; ++r) {
        const QStringList& cells = cellsOf(r);
        const RowShape& shape = shapes[size_t(r)];
        QString name = cells.value(columns.name).simplified();
        if (shape.kind == RowShape::Nothing) continue;
        if (shape.kind == RowShape::Chapter) {
            // A chapter's name written after its numeral in the name column ("Глава I Някои ...") or in the code's.
            if (const auto m = chapterHeading(name); m.hasMatch()) name = m.captured(1).simplified();
            if (name.isEmpty()) name = shape.rest;
            groups.chapter(r, name, rangeOfGroup(name));
            continue;
        }
        if (shape.kind == RowShape::Range) {
            if (!shape.range)
                return refuse(r, QStringLiteral("„%1“ в колона %2 не е обхват от кодове").arg(cells.value(columns.code).trimmed(),
                                                                                          codeColumn));
            groups.range(r, name.isEmpty() ? shape.rest : name, *shape.range, followingRange(r));
            continue;
        }
        const QString code = cells.value(columns.code).trimmed().toUpper();
        if (!isIcdCode(code))
            return refuse(r, QStringLiteral("„%1“ в колона %2 не е код от МКБ-10").arg(cells.value(columns.code).trimmed(),
                                                                                  codeColumn));
        if (name.isEmpty()) return refuse(r, QStringLiteral("кодът %1 е без наименование в колона %2").arg(code, nameColumn));
        if (name.size() > nameWidth)
            return refuse(r, QStringLiteral("наименованието на %1 в колона %2 е по-дълго от %3 знака")
                                 .arg(code, nameColumn)
                                 .arg(nameWidth));
        if (const auto it = seen.constFind(code); it != seen.constEnd())
            return refuse(r, QStringLiteral("кодът %1 е повторен (вече е на ред %2)").arg(code).arg(*it));
        seen.insert(code, r);
        list.rows.push_back({r, code, name, groups.codeGroup(code), {}, {}});
    }
    if (list.rows.empty()) {
        if (error)
            *error = QStringLiteral("Във файла %1 няма нито един код от МКБ-10 в колона %2 от ред %3 нататък.")
                         .arg(fileName, codeColumn)
                         .arg(columns.firstRow);
        return false;
    }
    TableGroups::TooLong tooLong;
    if (!groups.finish(&list.groups, &tooLong)) {
        const int most = codelists::kIcdGroupNameWidth;
        if (tooLong.added.isEmpty())
            return refuse(tooLong.row, QStringLiteral("наименованието на главата или блока в колона %1 е %2 знака, по-дълго "
                                                      "от %3 знака")
                                           .arg(nameColumn)
                                           .arg(tooLong.length)
                                           .arg(most));
        // The name itself may fit: the range the program writes after it is what makes it too long.
        return refuse(tooLong.row, QStringLiteral("наименованието на главата или блока в колона %1 е %2 знака, а с обхвата "
                                                  "„%3“, който програмата добавя в края му, става %4 знака, по-дълго от %5; "
                                                  "съкратете го до %6 знака")
                                       .arg(nameColumn)
                                       .arg(tooLong.length)
                                       .arg(tooLong.added.trimmed())
                                       .arg(tooLong.length + tooLong.added.size())
                                       .arg(most)
                                       .arg(most - tooLong.added.size()));
    }
    *out = std::move(list);
    return true;
}

}  // namespace quorvel::online
