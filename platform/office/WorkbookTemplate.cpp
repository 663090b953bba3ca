/*
 * Turns a JSON description of sheets into calls on a WorkbookWriter. applyWorkbookTemplate reads
 * and parses the file, takes the writer's sheet at the same position for each entry of "sheets",
 * and lets replaySheet set its columns, rows, merges, ranges and cells, with styleOf building the
 * styles. The helpers return no error codes: they throw Bad with the text they could not use, and
 * applyWorkbookTemplate catches it and puts that text into the user's message.
 */
#include "platform/office/WorkbookTemplate.h"

#include "platform/core/Folders.h"
#include "platform/office/WorkbookReader.h"
#include "platform/office/WorkbookWriter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quorvel::office {

namespace {

struct Bad {
    QString what;
};

// Borrows the address parser by adding a row number: "C" becomes "C1" and gives column 2. A
// missing key reads as an empty text, which leaves only "1", no address, and so throws.
int columnOf(const QJsonValue& v) {
    int row = 0, column = 0;
    if (!Workbook::parseAddress(v.toString() + QStringLiteral("1"), &row, &column)) throw Bad{v.toString()};
    return column;
}

CellStyle styleOf(const QJsonValue& value) {
    // A missing style is no error, so callers pass the value of an absent key straight in and get
    // a style with nothing set.
    if (value.isUndefined() || value.isNull()) return {};
    if (!value.isObject()) throw Bad{QStringLiteral("style")};
    const QJsonObject o = value.toObject();
    CellStyle s;
    // A field is set only when its key is present. An absent key lets the layers below show
    // through, while "bold": false is a set value and switches off bold coming from a lower layer.
    if (o.contains(u"bold")) s.bold = o.value(u"bold").toBool();
    if (o.contains(u"italic")) s.italic = o.value(u"italic").toBool();
    if (o.contains(u"fontSize")) s.fontSize = o.value(u"fontSize").toDouble();
    if (o.contains(u"fontName")) s.fontName = o.value(u"fontName").toString();
    if (o.contains(u"wrap")) s.wrap = o.value(u"wrap").toBool();
    if (o.contains(u"numberFormat")) s.numberFormat = o.value(u"numberFormat").toString();
    if (o.contains(u"border")) s.border = o.value(u"border").toBool();
    if (o.contains(u"hAlign")) {
        const QString a = o.value(u"hAlign").toString();
        if (a == u"left") s.hAlign = HAlign::Left;
        else if (a == u"center") s.hAlign = HAlign::Center;
        else if (a == u"right") s.hAlign = HAlign::Right;
        else throw Bad{QStringLiteral("hAlign ") + a};
    }
    if (o.contains(u"vAlign")) {
        const QString a = o.value(u"vAlign").toString();
        if (a == u"top") s.vAlign = VAlign::Top;
        else if (a == u"center") s.vAlign = VAlign::Center;
        else if (a == u"bottom") s.vAlign = VAlign::Bottom;
        else throw Bad{QStringLiteral("vAlign ") + a};
    }
    return s;
}

void replaySheet(Worksheet& sheet, const QJsonObject& o) {
    if (o.contains(u"allColumns")) sheet.setAllColumnsStyle(styleOf(o.value(u"allColumns")));
    for (const QJsonValue& c : o.value(u"columns").toArray()) {
        const QJsonObject col = c.toObject();
        const int first = columnOf(col.value(u"from"));
        // Without "to" the entry covers the one column "from".
        const int last = col.contains(u"to") ? columnOf(col.value(u"to")) : first;
        if (col.contains(u"width")) sheet.setColumnWidth(first, last, col.value(u"width").toDouble());
        if (col.contains(u"style")) sheet.setColumnsStyle(first, last, styleOf(col.value(u"style")));
    }
    for (const QJsonValue& r : o.value(u"rows").toArray()) {
        const QJsonObject row = r.toObject();
        // toInt() gives 0 for a missing key, a non-number or a fraction, so the check below
        // refuses these along with 0 and negative rows. A row beyond the sheet's limit passes
        // here; the Worksheet marks itself bad and the save refuses it.
        const int n = row.value(u"row").toInt();
        if (n < 1) throw Bad{QStringLiteral("row")};
        if (row.contains(u"height")) sheet.setRowHeight(n, row.value(u"height").toDouble());
        if (row.contains(u"style")) sheet.setRowStyle(n, styleOf(row.value(u"style")));
    }
    for (const QJsonValue& m : o.value(u"merges").toArray()) {
        // The setter would only mark the sheet bad and fail much later, at the save. Parsing
        // first, with no output wanted, reports the offending text now.
        if (!CellRange::parse(m.toString(), nullptr)) throw Bad{m.toString()};
        sheet.mergeRange(m.toString());
    }
    for (const QJsonValue& r : o.value(u"ranges").toArray()) {
        const QString range = r.toObject().value(u"range").toString();
        if (!CellRange::parse(range, nullptr)) throw Bad{range};
        // Ranges are layers kept in the order of the array: where two overlap, the later one wins
        // in the fields it sets.
        sheet.styleRange(range, styleOf(r.toObject().value(u"style")));
    }
    const QJsonObject cells = o.value(u"cells").toObject();
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        int row = 0, column = 0;
        if (!Workbook::parseAddress(it.key(), &row, &column)) throw Bad{it.key()};
        if (it.value().isString()) {
            sheet.setText(row, column, it.value().toString());
        } else if (it.value().isObject()) {
            const QJsonObject cell = it.value().toObject();
            sheet.setText(row, column, cell.value(u"text").toString(), styleOf(cell.value(u"style")));
        } else {
            throw Bad{it.key()};
        }
    }
}

}  // namespace

QString workbookTemplatePath(const QString& name) {
    return Folders::join(Folders::join(Folders::shippedDataDir(), QStringLiteral("templates")),
                         name + QStringLiteral(".json"));
}

bool applyWorkbookTemplate(WorkbookWriter& writer, const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("Липсва шаблонът „%1“.").arg(path);
        return false;
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    // A document that did not parse, or whose root is no object, gives an empty array here.
    const QJsonArray sheets = doc.object().value(u"sheets").toArray();
    if (parse.error != QJsonParseError::NoError || sheets.isEmpty()) {
        if (error) *error = QStringLiteral("Шаблонът „%1“ е повреден.").arg(path);
        return false;
    }
    try {
        for (int i = 0; i < sheets.size(); ++i) {
            const QJsonObject o = sheets.at(i).toObject();
            Worksheet& sheet = writer.sheet(i);
            if (o.contains(u"name")) sheet.setName(o.value(u"name").toString());
            replaySheet(sheet, o);
        }
    } catch (const Bad& bad) {
        if (error) *error = QStringLiteral("Шаблонът „%1“ е повреден (%2).").arg(path, bad.what);
        return false;
    }
    return true;
}

}  // namespace quorvel::office
