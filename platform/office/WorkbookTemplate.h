#pragma once
// The fund's workbook templates, kept as our own description in data/templates/<name>.json and replayed into a
// WorkbookWriter before an export fills its cells: the sheets with their names, fixed heading cells, column
// widths, row heights, merged blocks and format layers. The originals are Excel files we do not ship; the
// description holds only what the exports and the fund read.
//
// Format (every key optional except "sheets"):
//   { "sheets": [ { "name": "Sheet1",
//                   "allColumns": STYLE,
//                   "columns": [ { "from": "A", "to": "C", "width": 12, "style": STYLE } ],
//                   "rows":    [ { "row": 1, "height": 24, "style": STYLE } ],
//                   "cells":   { "A1": "text", "B2": { "text": "...", "style": STYLE } },
//                   "merges":  [ "A1:F1" ],
//                   "ranges":  [ { "range": "A4:F4", "style": STYLE } ] } ] }
//   STYLE: { "bold": true, "italic": false, "fontSize": 8, "fontName": "Arial", "wrap": true,
//            "numberFormat": "@", "hAlign": "left|center|right", "vAlign": "top|center|bottom", "border": true }

#include <QString>

namespace quorvel::office {

class WorkbookWriter;

// The shipped description of a template by its name ("disp_register" -> data/templates/disp_register.json).
QString workbookTemplatePath(const QString& name);

// Replays a description into the writer: its sheets become the writer's sheets 0, 1, ... (created or renamed).
// False, with a message for the user in *error, when the file is missing or is no valid description; the writer
// may then hold part of it and must not be saved.
bool applyWorkbookTemplate(WorkbookWriter& writer, const QString& path, QString* error = nullptr);

}  // namespace quorvel::office
