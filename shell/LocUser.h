#pragma once
// The workstation table LocUser.db in the local folder: one row with the workstation's identifier (ProgId), the
// printer chosen for each kind of printed document and a left and a top offset in millimetres for each kind.
// The log-in copies the identifier and the offsets into the program-wide state; the printers are read from the
// table at every print, so a printer chosen in the print settings applies to the next print at once.
//
// A printer is stored by its name, not by its position in the system's list: adding or removing a printer
// never sends a document to another printer. An empty printer column means the system's default printer; an
// empty offset column means the kind's default offset.

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <array>
#include <optional>
#include <vector>

#include "platform/localdb/LocalTable.h"

namespace quorvel {

enum class DocKind { AmbList, Recept, NapObs, SIMPNap, Hospit, MedProt, DocData, LKK, Bol, Green };

struct DocKindInfo {
    DocKind kind;
    const char* caption;        // the kind's group in the print settings window
    const char* printerColumn;
    const char* leftColumn;
    const char* topColumn;
    int defaultLeft;
    int defaultTop;
    bool zeroBottomMargin;      // the ambulatory sheet, the hospitalisation referral and the drug protocol
};

// Where a document of one kind goes and how far its page is shifted.
struct PrintPlacement {
    QString printerName;  // empty: the report form's own printer, the system's default
    int leftMm = 0;
    int topMm = 0;
    bool zeroBottomMargin = false;
};

constexpr int kPrintOffsetCount = 20;

class LocUser {
public:
    explicit LocUser(QString path = defaultPath());

    static QString defaultPath();  // Data/Local/LocUser.db
    static const localdb::TableDef& definition();

    // The ten kinds in the order of the print settings window.
    static const std::vector<DocKindInfo>& kinds();
    static const DocKindInfo& info(DocKind kind);
    // The twenty offset columns in the order of CommonVar.PrintOffsets, and their defaults.
    static const QStringList& offsetColumns();
    static int offsetIndex(const QString& column);  // -1 for a column that is no offset
    static int defaultOffset(int index);

    // Creates the table with its one row: the identifier given, every printer and offset empty. A file of that
    // name is replaced.
    bool create(qint32 progId, QString* error = nullptr) const;

    // The one row by column name (NULL as an invalid QVariant); an empty map when the table has no row;
    // std::nullopt when the table cannot be read.
    std::optional<QVariantMap> readRow(QString* error = nullptr) const;

    // ProgId; std::nullopt when it is empty or the table cannot be read.
    std::optional<qint32> progId(QString* error = nullptr) const;

    // The row's offsets in the order of CommonVar.PrintOffsets; an empty column (or one that holds no number)
    // gives its default. Offsets are whole millimetres and may be negative.
    static std::array<qint32, kPrintOffsetCount> printOffsets(const QVariantMap& row);

    // The log-in's step: CommonVar.WorkstationId from ProgId and CommonVar.PrintOffsets from the row. Returns
    // false and copies nothing when ProgId is empty or the table cannot be read; the log-in then ends the
    // program.
    bool loadIntoCommonVar(QString* error = nullptr) const;

    // The printer chosen for the kind, read from the table now; empty: the system's default printer.
    QString printerName(DocKind kind) const;

    // The rule of every printout of a kind: the kind's printer from the table, its offsets from
    // CommonVar.PrintOffsets (the values of the log-in or of the print settings window).
    PrintPlacement placement(DocKind kind) const;

    // Writes columns of the row by name (the print settings window, the setup program).
    bool write(const QVariantMap& values, QString* error = nullptr) const;

    // The setup program's choice: the nine printer columns other than GreenPrinter get defaultPrinter, then
    // BolPrinter gets needlePrinter when one was found. Offsets and GreenPrinter are not touched.
    bool setInstallPrinters(const QString& defaultPrinter, const QString& needlePrinter, QString* error = nullptr) const;

    const QString& path() const { return path_; }

private:
    QString path_;
};

}  // namespace quorvel
