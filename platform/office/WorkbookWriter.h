#pragma once
// The program's one way of writing a workbook (.xlsx, through libxlsxwriter). The whole workbook is kept in
// memory and written at the end: libxlsxwriter fixes a cell's format at the moment the cell is written, while our
// exports set formats on whole columns and on ranges (wrap off for a heading block, borders round a list) after
// or before the cells are filled. At save every cell's format is made from its layers, weakest first: the
// column's style, the row's style, the range styles in the order they were set, the cell's own style.
//
// A writer holds the workbook export token for its whole life, so that a second export of a kind is refused
// while one is being written (office::exportRunning).
//
// Files are written under a temporary name beside the target, made readable by the owner only, and renamed
// when complete: a failed save leaves no file and no half-written workbook under the target's name.

#include "platform/office/ActiveExports.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QTime>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>

namespace quorvel::office {

enum class HAlign { General, Left, Center, Right };
enum class VAlign { Bottom, Top, Center };

// A set of format attributes; an attribute left unset leaves the weaker layer's value in force.
struct CellStyle {
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<double> fontSize;
    std::optional<QString> fontName;
    std::optional<bool> wrap;
    std::optional<QString> numberFormat;  // "@" for text, "dd.mm.yyyy", "hh:mm", "0.00" ...
    std::optional<HAlign> hAlign;
    std::optional<VAlign> vAlign;
    std::optional<bool> border;  // a thin continuous line on all four sides

    // This style with every attribute that `over` sets taken from `over`.
    CellStyle overlaid(const CellStyle& over) const;
    bool operator==(const CellStyle&) const = default;

    static CellStyle textColumns(double fontSize);  // number format "@" with the given font size
    static CellStyle wrapped(bool on);
    static CellStyle bordered();
    static CellStyle boldText();
};

// A rectangle of cells, rows counted from 1 and columns from 0 (A = 0), both ends included.
struct CellRange {
    int firstRow = 0;
    int firstColumn = 0;
    int lastRow = 0;
    int lastColumn = 0;

    // "A9:K120" or a single "B2". False for a text that is no range.
    static bool parse(const QString& text, CellRange* out);
    bool contains(int row, int column) const {
        return row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
    }
};

using CellValue = std::variant<std::monostate, QString, double, QDate, QTime, QDateTime>;

class Worksheet {
public:
    explicit Worksheet(QString name) : name_(std::move(name)) {}

    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }

    // Values by "A1" address (or row from 1, column from 0). A text that is no address is ignored and makes
    // the next save fail, so that a programming slip does not pass as a complete workbook.
    void setText(const QString& address, const QString& text, const CellStyle& style = {});
    void setNumber(const QString& address, double value, const CellStyle& style = {});
    void setDate(const QString& address, const QDate& date, const CellStyle& style = {});
    void setTime(const QString& address, const QTime& time, const CellStyle& style = {});
    void setDateTime(const QString& address, const QDateTime& when, const CellStyle& style = {});
    void clear(const QString& address);  // the cell's value goes; its own style stays
    void setText(int row, int column, const QString& text, const CellStyle& style = {});
    void setNumber(int row, int column, double value, const CellStyle& style = {});
    void setDate(int row, int column, const QDate& date, const CellStyle& style = {});
    void setTime(int row, int column, const QTime& time, const CellStyle& style = {});
    // Adds attributes to a cell's own style without touching its value.
    void styleCell(int row, int column, const CellStyle& style);

    // Layers of format.
    void setColumnsStyle(int firstColumn, int lastColumn, const CellStyle& style);
    void setAllColumnsStyle(const CellStyle& style);  // every column of the sheet
    void setRowStyle(int row, const CellStyle& style);
    void styleRange(const QString& range, const CellStyle& style);
    void styleRange(const CellRange& range, const CellStyle& style);
    void setWrap(const QString& range, bool on) { styleRange(range, CellStyle::wrapped(on)); }
    void setBorders(const QString& range) { styleRange(range, CellStyle::bordered()); }
    void mergeRange(const QString& range);

    // Sizes: widths in characters of the default font, heights in points.
    void setColumnWidth(int firstColumn, int lastColumn, double width);
    void setRowHeight(int row, double height);
    // The height of every row without one of its own, the rows beyond the last written included.
    void setDefaultRowHeight(double height);
    // Each of these columns gets, at save, the width of the longest text it then holds (line by line for a
    // text with line breaks), within Excel's limits; libxlsxwriter has no fitting of its own.
    void fitColumns(int firstColumn, int lastColumn);

    // What the sheet holds, for callers and tests: the value, the value as text (dates dd.MM.yyyy, times
    // hh:mm, whole numbers without a fraction) and the format the cell will be written with.
    CellValue value(const QString& address) const;
    QString text(const QString& address) const;
    QString text(int row, int column) const;
    CellStyle effectiveStyle(const QString& address) const;
    CellStyle effectiveStyle(int row, int column) const;
    std::optional<double> columnWidth(int column) const;  // after fitting, as it will be written
    std::optional<double> defaultRowHeight() const { return defaultRowHeight_; }
    int lastRow() const { return lastRow_; }
    int lastColumn() const { return lastColumn_; }
    bool hasBadAddress() const { return badAddress_; }

private:
    friend class SheetWriterAccess;
    struct Cell {
        CellValue value;
        CellStyle style;
    };
    struct RangeStyle {
        CellRange range;
        CellStyle style;
    };
    static quint64 key(int row, int column) { return (quint64(quint32(row)) << 32) | quint32(column); }
    Cell& cellAt(int row, int column);
    bool resolve(const QString& address, int* row, int* column);
    void put(int row, int column, CellValue value, const CellStyle& style);
    double fittedWidth(int column) const;
    std::map<int, double> fittedWidths() const;  // every fitted column in one pass over the cells

    QString name_;
    std::map<quint64, Cell> cells_;  // ordered by row, then column
    std::map<int, CellStyle> columnStyles_;
    std::optional<CellStyle> allColumnsStyle_;
    std::map<int, CellStyle> rowStyles_;
    QList<RangeStyle> ranges_;
    QList<CellRange> merges_;
    std::map<int, double> columnWidths_;
    std::map<int, double> rowHeights_;
    std::optional<double> defaultRowHeight_;
    QList<std::pair<int, int>> fitted_;
    int lastRow_ = 0;
    int lastColumn_ = -1;
    bool badAddress_ = false;
};

class WorkbookWriter {
public:
    WorkbookWriter();
    ~WorkbookWriter();
    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;

    // Sheets by position from 0; asking for a position past the last adds sheets ("Sheet1", "Sheet2" ...).
    Worksheet& sheet(int index = 0);
    Worksheet& addSheet(const QString& name);
    int sheetCount() const { return int(sheets_.size()); }

    // Writes the workbook to `path` (temporary name, owner-only, rename). False with a message for the user in
    // *error when it could not be written; then no file is left at `path` and none under the temporary name.
    bool save(const QString& path, QString* error = nullptr) const;

    // Writes the workbook as a new file in the program's export folder (Folders::userDataDir()), named after
    // what it holds: "<stem>.xlsx", or "<stem> (2).xlsx" ... when that name is taken, so an older export is never
    // replaced, not even by another instance saving at the same moment. The stem's characters that cannot
    // stand in a file name become "_". The written file's path goes to *path.
    bool saveAsNewExport(const QString& stem, QString* path, QString* error = nullptr) const;

    // Opens a written file in the desktop's spreadsheet program, or says where it is (office/DesktopOpen). Tests
    // replace the opener.
    static bool openInDesktop(const QString& path);
    using Opener = std::function<bool(const QString& path)>;
    static void setOpener(Opener opener);  // an empty function restores the desktop's

private:
    ExportToken token_{ExportKind::Workbook};
    std::vector<std::unique_ptr<Worksheet>> sheets_;
};

// Text of a cell value as the writer's text() gives it.
QString cellValueText(const CellValue& value);

}  // namespace quorvel::office
