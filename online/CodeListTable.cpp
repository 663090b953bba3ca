#include "online/CodeListTable.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include "platform/office/WorkbookReader.h"
#include "shell/ControlFileReader.h"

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

void readText(const QByteArray& bytes, CodeTable* out)
{
    QStringList lines = ControlFileReader::splitLines(bytes);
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

// "A00–A09", "A00-A09": the heading of a block, not a code.
bool isRange(const QString& code)
{
    static const QRegularExpression range(QStringLiteral("^[A-Z]\\d\\d(\\.\\d+)?\\s*[-–—]\\s*[A-Z]\\d\\d(\\.\\d+)?$"));
    return range.match(code).hasMatch();
}

}  // namespace

bool readCodeTable(const QString& path, CodeTable* out, QString* error, QByteArray* text)
{
    if (text) text->clear();
    *out = CodeTable{};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("Файлът \"%1\" не може да бъде отворен: %2").arg(path, f.errorString());
        return false;
    }
    const QByteArray head = f.peek(8);
    if (looksLikeWorkbook(head)) {
        f.close();
        return readSheet(path, out, error);
    }
    const QByteArray bytes = f.readAll();
    readText(bytes, out);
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
    if (columns.code == columns.name)
        return refuse(columns.firstRow, QStringLiteral("кодът и наименованието трябва да са в различни колони"));
    const QString codeColumn = columnLetters(columns.code), nameColumn = columnLetters(columns.name);
    QHash<QString, int> seen;  // code -> its row
    for (int r = std::max(1, columns.firstRow); r <= int(table.rows.size()); ++r) {
        const QStringList& cells = table.rows[size_t(r - 1)];
        const QString code = cells.value(columns.code).trimmed().toUpper();
        const QString name = cells.value(columns.name).simplified();
        if (code.isEmpty() || isRange(code)) continue;
        if (!isIcdCode(code))
            return refuse(r, QStringLiteral("„%1“ в колона %2 не е код от МКБ-10").arg(cells.value(columns.code).trimmed(),
                                                                                  codeColumn));
        if (name.isEmpty()) return refuse(r, QStringLiteral("кодът %1 е без наименование в колона %2").arg(code, nameColumn));
        if (name.size() > nameWidth)
            return refuse(r, QStringLiteral("наименованието в колона %1 е по-дълго от %2 знака").arg(nameColumn).arg(nameWidth));
        if (const auto it = seen.constFind(code); it != seen.constEnd())
            return refuse(r, QStringLiteral("кодът %1 е повторен (вече е на ред %2)").arg(code).arg(*it));
        seen.insert(code, r);
        list.rows.push_back({r, code, name, {}, {}, {}});
    }
    if (list.rows.empty()) {
        if (error)
            *error = QStringLiteral("Във файла %1 няма нито един код от МКБ-10 в колона %2 от ред %3 нататък.")
                         .arg(fileName, codeColumn)
                         .arg(columns.firstRow);
        return false;
    }
    *out = std::move(list);
    return true;
}

}  // namespace quorvel::online
