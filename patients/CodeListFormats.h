#pragma once
// The program's own code-list files (data/codelists): the ICD-10 list of groups and codes, the lists of a code and
// a name (specialities, funds, health regions, municipalities, immunisations, health programmes, highly
// specialised activities) and the laboratory tests with their groups and prices. A new database receives the
// shipped files; the code-list update of the update window brings in files of the same formats. Every line is
// read and checked before anything is written; a bad one is named by its file and line.
//
// Text is UTF-8, or Windows-1251 when the bytes are not UTF-8 (text::decodeText); lines end in LF or CR LF; an empty line and a line
// that begins with "#" carry nothing. Fields are separated by a tab.
//   ICD-10:          G <tab> group key <tab> parent group key (empty at the top) <tab> group name
//                    C <tab> code <tab> group key <tab> name
//   code and name:   code <tab> name
//   laboratory tests: group code <tab> group name <tab> test code <tab> test name <tab> price (a point before the
//                    stotinki)

#include <QByteArray>
#include <QString>

#include "platform/text/TextDecoding.h"

#include <vector>

namespace quorvel::codelists {

enum class Kind { Icd, Specialities, Funds, HealthRegions, Municipalities, Immunisations, Programmes, LabTests, Activities };

struct KindInfo {
    Kind kind;
    const char* file;  // the shipped file of data/codelists
    QString caption;   // as the update window names the list
    // The table of the main database that holds the list (for the laboratory tests, the tests; their groups are
    // CODEOBSERVPACKET), its key, code and name columns, and the column that marks a row usable ("Д"), empty for
    // a table without one.
    const char* table;
    const char* key;
    const char* codeColumn;
    const char* nameColumn;
    const char* activeColumn;
};
// Every kind, in the order the update window offers them.
const std::vector<KindInfo>& kinds();
const KindInfo& info(Kind kind);

// A group of the ICD-10 list; its key only links the lines of one file.
struct Group {
    int line = 0;
    QString key, parent, name;
};

// One entry of a list: a diagnosis (code, name and, in the program's own file, the key of its group), a code and
// its name, or a laboratory test (code and name of the test, code and name of its group, its price).
struct Row {
    int line = 0;
    QString code, name;
    QString group, groupName, price;
};

struct List {
    Kind kind = Kind::Icd;
    std::vector<Group> groups;  // ICD-10 from the program's own file only
    std::vector<Row> rows;
};

// The widest code and name each kind's table takes.
int codeWidth(Kind kind);
int nameWidth(Kind kind);
// The widest name of an ICD-10 chapter or block (MKB_GROUP.GROUP_NAME).
inline constexpr int kIcdGroupNameWidth = 255;

// "<file>, ред <n>: <why>", the form every reader names a bad line in.
QString lineError(const QString& fileName, int line, const QString& why);

// Reads a file of the kind's format, in the encoding given or in the one its bytes show. False, with the file and
// line in *error, at the first bad line, or when lines are not text in that encoding (named); *out is then empty.
bool read(Kind kind, const QByteArray& bytes, const QString& fileName, List* out, QString* error,
          text::TextEncoding encoding = text::TextEncoding::Guess);

// True when the text is the program's own ICD-10 file (every line that carries something is a "G" or "C" line),
// not a table whose columns the user names.
bool isIcdFile(const QByteArray& bytes);

}  // namespace quorvel::codelists
