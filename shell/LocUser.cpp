/*
 * Keeps one workstation's printers and print offsets in a local one-row table and turns them into
 * the placement of a printout. Two constant lists drive everything: kKinds ties each document kind
 * to its columns and defaults, and kOffsetColumns fixes the index of each offset in
 * CommonVar.PrintOffsets. Reads go through readRow() and writes through write(), each opening the
 * table anew. loadIntoCommonVar() has to run before placement() can give the stored offsets,
 * because placement() takes them from CommonVar and only the printer from the table.
 */
#include "shell/LocUser.h"

#include <QFileInfo>
#include <cmath>

#include "platform/core/Folders.h"
#include "shell/CommonVar.h"

namespace quorvel {

namespace {

// The last two numbers are the left and then the top default. Both offset names must also stand in
// kOffsetColumns with the same spelling, because placement() uses their position there as an array
// index and a name not found would give -1.
const std::vector<DocKindInfo> kKinds = {
    {DocKind::AmbList, "Амбулаторни листи", "AmbLPrinter", "AmbListLeftMargin", "AmbListTopMargin", 22, 7, true},
    {DocKind::Recept, "Рецепти", "ReceptPrinter", "ReceptLeftMargin", "ReceptTopMargin", 12, 4, false},
    {DocKind::NapObs, "Направления за изследване", "MDDPrinter", "NapObsLeftMargin", "NapObsTopMargin", 5, 5, false},
    {DocKind::SIMPNap, "Направление към СИМП", "SIMPPrinter", "SIMPNapLeftMargin", "SIMPNapTopMargin", 22, 7, false},
    // The hospitalisation referral is the one kind with its 22 mm at the top.
    {DocKind::Hospit, "Направление за хоспитализация", "HospitPrinter", "HospitLeftMargin", "HospitTopMargin", 7, 22, true},
    {DocKind::MedProt, "Лекарствен протокол", "MedProtPrinter", "MedProtLeftMargin", "MedProtTopMargin", 7, 7, true},
    {DocKind::DocData, "Лични данни за лекаря", "DocPrinter", "DocDataLeftMargin", "DocDataTopMargin", 4, 4, false},
    {DocKind::LKK, "ЛКК", "LKKPrinter", "LKKLeftMargin", "LKKTopMargin", 0, 0, false},
    // The sick-leave offsets are the columns whose names end in "Printer"; they hold millimetres all the same.
    {DocKind::Bol, "Болничен", "BolPrinter", "BolLeftPrinter", "BolTopPrinter", 4, 4, false},
    {DocKind::Green, "Зелена рецепта", "GreenPrinter", "GreenLeftMargin", "GreenTopMargin", 4, 4, false},
};

// The order of CommonVar.PrintOffsets, which every printout indexes.
const QStringList kOffsetColumns = {
    QStringLiteral("NapObsLeftMargin"),  QStringLiteral("NapObsTopMargin"),   QStringLiteral("AmbListLeftMargin"),
    QStringLiteral("AmbListTopMargin"),  QStringLiteral("HospitTopMargin"),   QStringLiteral("HospitLeftMargin"),
    QStringLiteral("ReceptLeftMargin"),  QStringLiteral("ReceptTopMargin"),   QStringLiteral("LKKLeftMargin"),
    QStringLiteral("LKKTopMargin"),      QStringLiteral("DocDataTopMargin"),  QStringLiteral("DocDataLeftMargin"),
    QStringLiteral("MedProtTopMargin"),  QStringLiteral("MedProtLeftMargin"), QStringLiteral("SIMPNapLeftMargin"),
    QStringLiteral("SIMPNapTopMargin"),  QStringLiteral("BolLeftPrinter"),    QStringLiteral("BolTopPrinter"),
    QStringLiteral("GreenLeftMargin"),   QStringLiteral("GreenTopMargin"),
};

const QString kProgId = QStringLiteral("ProgId");

// One identifier, ten printer and twenty offset columns, 31 in all. readRow() matches values to
// names by position in this list.
localdb::TableDef makeDefinition()
{
    localdb::TableDef def;
    def.fileName = QStringLiteral("LocUser.db");
    def.columns.push_back({kProgId, localdb::Type::Integer});
    for (const DocKindInfo& k : kKinds) def.columns.push_back({QString::fromLatin1(k.printerColumn), localdb::Type::Text});
    for (const QString& c : kOffsetColumns) def.columns.push_back({c, localdb::Type::Integer});
    return def;
}

// A whole number from a column, or nothing for an empty column or one that holds no number.
std::optional<qint32> wholeNumber(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return std::nullopt;
    if (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()) return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    // The limit is checked before the conversion, which would otherwise overflow qint32. Fractions
    // round to the nearest whole number, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (!ok || !std::isfinite(d) || std::fabs(d) > 2147483647.0) return std::nullopt;
    return static_cast<qint32>(std::lround(d));
}

}  // namespace

LocUser::LocUser(QString path) : path_(std::move(path)) {}

QString LocUser::defaultPath() { return Folders::join(Folders::localDir(), QStringLiteral("LocUser.db")); }

const localdb::TableDef& LocUser::definition()
{
    // Built on the first call and shared by every LocUser afterwards.
    static const localdb::TableDef def = makeDefinition();
    return def;
}

const std::vector<DocKindInfo>& LocUser::kinds() { return kKinds; }

const DocKindInfo& LocUser::info(DocKind kind)
{
    for (const DocKindInfo& k : kKinds)
        if (k.kind == kind) return k;
    // Reached only for a kind that has no entry in kKinds; the ambulatory sheet's entry is used
    // then.
    return kKinds.front();
}

const QStringList& LocUser::offsetColumns() { return kOffsetColumns; }

int LocUser::offsetIndex(const QString& column) { return static_cast<int>(kOffsetColumns.indexOf(column)); }

// Goes from index to column name to kind, since the offset list follows neither the order of
// kKinds nor a steady left-top order. Index 4 is HospitTopMargin and gives 22, index 5 is
// HospitLeftMargin and gives 7.
int LocUser::defaultOffset(int index)
{
    if (index < 0 || index >= kOffsetColumns.size()) return 0;
    const QString& column = kOffsetColumns[index];
    for (const DocKindInfo& k : kKinds) {
        if (column == QLatin1String(k.leftColumn)) return k.defaultLeft;
        if (column == QLatin1String(k.topColumn)) return k.defaultTop;
    }
    return 0;
}

bool LocUser::create(qint32 progId, QString* error) const
{
    if (!localdb::createTableFile(path_, definition(), error)) return false;
    // The new table has no row yet, so write() inserts one; columns not named here are left for
    // the readers to replace by defaults.
    return write({{kProgId, progId}}, error);
}

std::optional<QVariantMap> LocUser::readRow(QString* error) const
{
    localdb::LocalTable t;
    if (!t.open(path_, definition(), localdb::OpenMode::Shared, error)) return std::nullopt;
    try {
        const auto rows = t.rows();
        QVariantMap row;
        // A table without a row is not an error: the map stays empty, progId() finds no identifier
        // in it and printOffsets() gives every default.
        if (!rows.empty()) {
            const QStringList names = definition().columnNames();
            for (int i = 0; i < names.size(); ++i) row.insert(names[i], rows.front().value(i));
        }
        return row;
    } catch (const localdb::LocalError& e) {
        if (error) *error = e.message();
        return std::nullopt;
    }
}

std::optional<qint32> LocUser::progId(QString* error) const
{
    const auto row = readRow(error);
    if (!row) return std::nullopt;
    return wholeNumber(row->value(kProgId));
}

std::array<qint32, kPrintOffsetCount> LocUser::printOffsets(const QVariantMap& row)
{
    std::array<qint32, kPrintOffsetCount> out{};
    // Only a missing or unusable value falls back to the default. A stored 0 is kept as 0, while
    // an empty HospitTopMargin gives 22.
    for (int i = 0; i < kPrintOffsetCount; ++i) out[i] = wholeNumber(row.value(kOffsetColumns[i])).value_or(defaultOffset(i));
    return out;
}

bool LocUser::loadIntoCommonVar(QString* error) const
{
    const auto row = readRow(error);
    if (!row) return false;
    const auto id = wholeNumber(row->value(kProgId));
    // Checked before either assignment, so CommonVar never ends up with a new identifier and old
    // offsets. No message is put into error here, so a caller can get false without a reason.
    if (!id) return false;
    CommonVar.WorkstationId = *id;
    CommonVar.PrintOffsets = printOffsets(*row);
    return true;
}

QString LocUser::printerName(DocKind kind) const
{
    const auto row = readRow();
    // An unreadable table gives the same empty name as an empty column, so printing goes on with
    // the default printer.
    if (!row) return {};
    return row->value(QString::fromLatin1(info(kind).printerColumn)).toString().trimmed();
}

PrintPlacement LocUser::placement(DocKind kind) const
{
    const DocKindInfo& k = info(kind);
    PrintPlacement p;
    p.printerName = printerName(kind);
    p.leftMm = CommonVar.PrintOffsets[offsetIndex(QString::fromLatin1(k.leftColumn))];
    p.topMm = CommonVar.PrintOffsets[offsetIndex(QString::fromLatin1(k.topColumn))];
    p.zeroBottomMargin = k.zeroBottomMargin;
    return p;
}

bool LocUser::write(const QVariantMap& values, QString* error) const
{
    localdb::LocalTable t;
    if (!t.open(path_, definition(), localdb::OpenMode::Shared, error)) return false;
    try {
        // updateAll() has no row condition, which fits only because the table is kept to a single
        // row. Columns missing from values are not part of the change.
        if (t.rowCount() == 0) t.insert(values);  // the table's one row, made on the first write
        else t.updateAll(values);
        return true;
    } catch (const localdb::LocalError& e) {
        if (error) *error = e.message();
        return false;
    }
}

bool LocUser::setInstallPrinters(const QString& defaultPrinter, const QString& needlePrinter, QString* error) const
{
    QVariantMap values;
    // An empty defaultPrinter puts a null into the nine columns, so a printer chosen earlier is
    // cleared, not kept.
    for (const DocKindInfo& k : kKinds)
        if (k.kind != DocKind::Green)
            values.insert(QString::fromLatin1(k.printerColumn), defaultPrinter.isEmpty() ? QVariant() : QVariant(defaultPrinter));
    // Must follow the loop, as it replaces the BolPrinter entry already in the map. With "A" as
    // default and "B" as needle printer, BolPrinter gets "B" and the other eight get "A".
    if (!needlePrinter.isEmpty()) values.insert(QString::fromLatin1(info(DocKind::Bol).printerColumn), needlePrinter);
    return write(values, error);
}

}  // namespace quorvel
