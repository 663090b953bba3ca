#pragma once
// The ICD-10 list as the fund or a publisher hands it out: a workbook (.xls or .xlsx) or a text file (UTF-8 or
// Windows-1251) with the code and the Bulgarian name in columns that the user names, the data beginning at a row
// the user names, and the list's chapters and blocks between the codes as it publishes them. The table is read whole
// first; the list is then taken from it and checked row by row, and the first row that is no entry is named, so that
// nothing is written from a file with a bad row.

#include <QString>
#include <QStringList>

#include <vector>

#include "patients/CodeListFormats.h"
#include "platform/text/TextDecoding.h"

namespace quorvel::online {

// The cells of a table, row 1 first, column A first.
struct CodeTable {
    std::vector<QStringList> rows;
    int columns = 0;  // the widest row
    bool workbook = false;
    // A text file: the encoding it was read in, and the lines (from 1) whose bytes are not text in it.
    text::TextEncoding encoding = text::TextEncoding::Utf8;
    QList<int> badLines;
};

// Reads the first sheet of a workbook (told by its first bytes, not its name) or a text file: a tab separates the
// cells when the file has one, else a semicolon, else a comma; a cell in double quotes may hold the separator. A
// text file is read in the encoding given, or in the one its bytes show (text::decodeText).
// False, with a message for the user in *error, when the file cannot be read. text, when given, receives the bytes
// of a text file as read (empty for a workbook), for a list in the program's own format.
bool readCodeTable(const QString& path, CodeTable* out, QString* error, QByteArray* text = nullptr,
                   text::TextEncoding encoding = text::TextEncoding::Guess);

// Where the list lies in the table: columns counted from 0 (A), rows from 1.
struct IcdColumns {
    int code = 0;
    int name = 1;
    int firstRow = 1;
};

// The diagnoses of the table from firstRow on, with the chapters and blocks the table shows (out->groups, each a
// group of the program's own ICD-10 format, its name ending in its range of codes as the database keeps it). A row
// whose code cell holds a chapter's numeral ("II", "Глава II") begins a chapter; a row whose code cell holds a range
// of codes ("A00–A09") begins a block of the chapter, or a chapter when the ranges after it lie within it. A code
// goes to the block (or chapter) above it when its range holds the code; a block the table gives without its
// chapter goes under the shipped sample's chapter of its range. A blank code cell carries nothing (a chapter's name
// written there, "Глава I ...", begins a chapter). Every other row must hold an ICD-10 code and a name; a code given
// twice, a code that is none, a code without a name and a name longer than the database keeps are named with their
// row, as is a line of a text file that is not text in its encoding. A table without a single code is refused too
// (a wrong column). False with *error; *out is then empty.
bool icdFromTable(const CodeTable& table, const IcdColumns& columns, const QString& fileName, codelists::List* out,
                  QString* error);

// Where the list most likely lies: the column with the most ICD-10 codes, the row of its first code, and the
// column beside it that holds the most text (the name). A guess for the window to offer; the user may change it.
IcdColumns guessIcdColumns(const CodeTable& table);

// A code of the ICD-10 list: a Latin capital, two digits, optionally a point and one or two digits, optionally the
// dagger or asterisk mark ("A09", "J20.9", "G01*").
bool isIcdCode(const QString& code);
// "A" for column 0, "AA" for column 26.
QString columnLetters(int column);

}  // namespace quorvel::online
