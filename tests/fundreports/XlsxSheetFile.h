/*
 * Opens a workbook as a zip archive and parses two of its parts, the styles and the first
 * worksheet, into containers that tests can query. open() has to succeed before anything else is
 * meaningful. Sizes are read straight from the public maps, while bordered() follows a chain: cell
 * address to style number, style number to border number, border number to a flag.
 */
#pragma once
// What the cell reader does not give: the row heights, column widths and cell borders of the first worksheet of a
// written .xlsx file, read from its XML parts.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QXmlStreamReader>
#include <map>
#include <optional>
#include <vector>

#include <minizip/unzip.h>

#include "platform/office/WorkbookReader.h"

namespace quorvel::test {

class XlsxSheetFile {
public:
    // Returns false when the archive cannot be opened or either part is missing or empty. Use a
    // new object for each file: the style lists are appended to, and their positions are the
    // numbers that cells refer to.
    bool open(const QString& path)
    {
        unzFile zip = unzOpen64(QFile::encodeName(path).constData());
        if (!zip) return false;
        const auto part = [&](const char* name) {
            QByteArray data;
            // The 2 asks minizip to compare names without regard to case. A part that cannot be
            // found or opened comes back empty.
            if (unzLocateFile(zip, name, 2) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK) return data;
            char buf[16384];
            int n;
            while ((n = unzReadCurrentFile(zip, buf, sizeof buf)) > 0) data.append(buf, n);
            unzCloseCurrentFile(zip);
            return data;
        };
        const QByteArray sheet = part("xl/worksheets/sheet1.xml");
        const QByteArray styles = part("xl/styles.xml");
        unzClose(zip);
        if (sheet.isEmpty() || styles.isEmpty()) return false;
        readStyles(styles);
        readSheet(sheet);
        return true;
    }

    std::optional<double> defaultRowHeight;
    std::map<int, double> rowHeights;    // row from 1
    std::map<int, double> columnWidths;  // column from 0

    // A thin line on all four sides of the cell.
    bool bordered(const QString& address) const
    {
        // A cell absent from the sheet, or a number outside its list, counts as not bordered.
        const auto it = cellStyles_.find(address);
        if (it == cellStyles_.end() || it->second < 0 || size_t(it->second) >= xfBorders_.size()) return false;
        const int border = xfBorders_[size_t(it->second)];
        return border >= 0 && size_t(border) < fullBorders_.size() && fullBorders_[size_t(border)];
    }

private:
    void readStyles(const QByteArray& data)
    {
        QXmlStreamReader xml(data);
        // The flags matter because xf and border elements also occur elsewhere in the styles part,
        // and counting those would shift the positions.
        bool inBorders = false, inCellXfs = false;
        // Counts the thin sides of the current border. Three thin sides and a medium one give 3,
        // which is not a full border.
        int sides = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            const auto name = xml.name();
            if (xml.isStartElement()) {
                if (name == QLatin1String("borders")) inBorders = true;
                else if (name == QLatin1String("cellXfs")) inCellXfs = true;
                else if (inBorders && name == QLatin1String("border")) sides = 0;
                else if (inBorders && (name == QLatin1String("left") || name == QLatin1String("right") ||
                                       name == QLatin1String("top") || name == QLatin1String("bottom")))
                    sides += xml.attributes().value(QLatin1String("style")) == QLatin1String("thin") ? 1 : 0;
                else if (inCellXfs && name == QLatin1String("xf"))
                    xfBorders_.push_back(xml.attributes().value(QLatin1String("borderId")).toInt());
            } else if (xml.isEndElement()) {
                if (name == QLatin1String("borders")) inBorders = false;
                else if (name == QLatin1String("cellXfs")) inCellXfs = false;
                else if (inBorders && name == QLatin1String("border")) fullBorders_.push_back(sides == 4);
            }
        }
    }

    void readSheet(const QByteArray& data)
    {
        QXmlStreamReader xml(data);
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement()) continue;
            const auto a = xml.attributes();
            const auto name = xml.name();
            // A col element covers a range counted from 1, so min 2 and max 3 fill keys 1 and 2;
            // columns past 64 are skipped. A cell without a style attribute gets style 0.
            if (name == QLatin1String("sheetFormatPr") && a.hasAttribute(QLatin1String("defaultRowHeight")))
                defaultRowHeight = a.value(QLatin1String("defaultRowHeight")).toDouble();
            else if (name == QLatin1String("col"))
                for (int c = a.value(QLatin1String("min")).toInt(); c <= a.value(QLatin1String("max")).toInt() && c <= 64; ++c)
                    columnWidths[c - 1] = a.value(QLatin1String("width")).toDouble();
            else if (name == QLatin1String("row") && a.hasAttribute(QLatin1String("ht")))
                rowHeights[a.value(QLatin1String("r")).toInt()] = a.value(QLatin1String("ht")).toDouble();
            else if (name == QLatin1String("c"))
                cellStyles_[a.value(QLatin1String("r")).toString()] =
                    a.hasAttribute(QLatin1String("s")) ? a.value(QLatin1String("s")).toInt() : 0;
        }
    }

    // Indexed by a cell's style number; the value is an index into fullBorders_.
    std::vector<int> xfBorders_;
    std::vector<bool> fullBorders_;
    std::map<QString, int> cellStyles_;
};

}  // namespace quorvel::test
