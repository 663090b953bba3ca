#pragma once
// Reading a workbook that came from outside (the fund's patient list, register imports, price lists) without an
// office program: the first worksheet of an Excel 97-2003 file (.xls, through freexl) or of an Office Open XML
// file (.xlsx, its parts unpacked with minizip and read with QXmlStreamReader). Which of the two a file is, its
// first bytes tell, not its name. Every cell comes back as text: strings as written (shared or inline), numbers
// as the text the file holds for them (an .xls number that is whole is written without a fraction), dates as
// the text freexl gives. An empty or missing cell is an empty text; so is a formula the file keeps no result of,
// which uncalculatedFormula() tells apart.

#include <QHash>
#include <QSet>
#include <QString>
#include <optional>

namespace quorvel::office {

class Workbook {
public:
    // Reads the first worksheet of the file. False, with a message for the user in *error, when the file cannot be
    // read or is no workbook of either kind.
    bool open(const QString& path, QString* error = nullptr);
    // The same for the worksheet at a position counted from 0; false when the workbook has no such sheet.
    bool open(const QString& path, int sheet, QString* error = nullptr);

    // The cell at an "A1" address ("B12", "AA3"); empty for an address that is none.
    QString cell(const QString& address) const;
    // The cell at a row counted from 1 and a column counted from 0 (A = 0).
    QString cell(int row, int column) const;
    // The cell as a user reads it in the sheet: a date (a number under a date format in .xlsx, a date cell in
    // .xls) as "dd.MM.yyyy", a whole number as plain digits (no exponent, no ".0", so a personal number keeps
    // every digit) with the leading zeros of a format of zeros in .xlsx ("0000000000" shows 541010016 as
    // 0541010016), other numbers with up to 15 significant digits, texts as stored. freexl gives no cell's format:
    // an .xls number shows no leading zeros.
    QString text(const QString& address) const;
    QString text(int row, int column) const;
    // Whether the cell holds a number (a date in .xls is none): a number in a column of codes may have lost its
    // leading zeros, where a text of digits has them all.
    bool isNumber(int row, int column) const;
    // A cell holding a formula whose result the file does not keep (some programs write a workbook without
    // calculating it; only .xlsx tells): the formula as written, without its "=" (empty when the file keeps only a
    // reference to a shared formula). Nothing for any other cell. Such a cell's text is empty.
    std::optional<QString> uncalculatedFormula(int row, int column) const;
    // The last row that holds any cell (0 for an empty sheet).
    int lastRow() const { return lastRow_; }
    // Whether no cell of the row holds anything but blanks (a formula without its result is something).
    bool rowIsBlank(int row) const { return !rowsWithText_.contains(row); }

    // "B12" -> row 12, column 1. False for a text that is no address.
    static bool parseAddress(const QString& address, int* row, int* column);

private:
    static quint64 key(int row, int column) { return (quint64(quint32(row)) << 32) | quint32(column); }
    void put(int row, int column, const QString& text);
    void putShown(int row, int column, const QString& text);  // text() differs from cell() here
    bool readXls(const QString& path, int sheet, QString* error);
    bool readXlsx(const QString& path, int sheet, QString* error);

    QHash<quint64, QString> cells_;
    QHash<quint64, QString> shown_;
    QSet<quint64> numbers_;
    QHash<quint64, QString> uncalculated_;
    QSet<int> rowsWithText_;
    int lastRow_ = 0;
};

}  // namespace quorvel::office
