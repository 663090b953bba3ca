#pragma once
// The fund's procedure codes grouped by speciality, as the window "Кодове" offers them for the practice's list.
// The catalogue ships as a text file (data/codelists/procedure-catalogue.txt, UTF-8, one row a line) and is read
// at run time; it never changes while the program runs.
//
// A row is one of three kinds:
//   heading:   eight blanks, then the speciality's name in capitals;
//   procedure: the code, a run of blanks, the name, and for a marked row a run of eight blanks and the marker
//              "ВСД" (highly specialised activity) or "ХИР_ОРТ" (surgery and orthopaedics package);
//   blank:     nothing (or blanks only); the catalogue ends with three of them.

#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel {

enum class ProcedureKind { Plain, HighlySpecialised, SurgeryPackage };

// What a procedure row hands over to the practice's list.
struct CatalogueEntry {
    QString code;
    QString name;
    ProcedureKind kind = ProcedureKind::Plain;
};

class ProcedureCatalogue {
public:
    // data/codelists/procedure-catalogue.txt of the shipped data folder.
    static QString defaultPath();

    // The rows of the file as they stand (trailing blanks kept). An unreadable file gives no rows and its reason in
    // error.
    static QStringList load(const QString& path = defaultPath(), QString* error = nullptr);

    // A heading: its first eight characters are blanks (and something follows them).
    static bool isHeading(const QString& row);
    // Nothing but blanks.
    static bool isBlank(const QString& row);

    // The entry of a procedure row; nothing for a heading or a blank row.
    //   code: the row up to its first blank;
    //   name: after the blanks that follow the code, up to the first run of eight blanks (its first blank
    //         included) or to the end of the row;
    //   kind: "ХИР_ОРТ" anywhere in the row makes a surgery-package procedure, otherwise "ВСД" a highly
    //         specialised activity, otherwise plain.
    static std::optional<CatalogueEntry> parse(const QString& row);
};

}  // namespace quorvel
