// The one workbook writer: values read back through the reader, format layers merged per cell (column, row,
// ranges in order, the cell's own), fitted widths, owner-only files that never replace an older export, and a
// failed save that leaves nothing behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fixtures/TestEnv.h"
#include "platform/core/Folders.h"
#include "platform/office/WorkbookReader.h"
#include "platform/office/WorkbookTemplate.h"
#include "platform/office/WorkbookWriter.h"

using namespace quorvel;
using office::CellStyle;
using office::WorkbookWriter;

namespace {

// Builds workbooks in memory, saves them into temporary folders and judges them from two sides:
// the sheet itself is asked for texts, widths and effective styles, and the saved file is opened
// again through the reader. Cells are named either by an address such as "C3" or by a row counted
// from 1 and a column counted from 0. Setters report nothing at the call, so a bad address or name
// shows only when save() fails. The folder listing includes hidden files, which lets a test see
// temporaries left behind. Templates are applied to a new writer first and the export's own cells
// are set over them.
QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(WorkbookWriter, ValuesComeBackThroughTheReader)
{
    QTemporaryDir dir;
    WorkbookWriter book;
    auto& sheet = book.sheet(0);
    sheet.setAllColumnsStyle(CellStyle::textColumns(8));
    sheet.setText("A1", "ЕГН");
    sheet.setText("A2", "0041011234");  // a text of digits keeps its leading zero
    sheet.setText("B2", "Мария \"Колева\" <и> & сие");
    sheet.setNumber("C2", 42);
    // Row 3 and column 2 counted from 0 are the cell C3 read back below.
    sheet.setNumber(3, 2, 12.5);
    sheet.setDate("D2", QDate(2026, 12, 1));
    sheet.setTime("E2", QTime(9, 5));
    sheet.setText("B5", "ОПИС");
    sheet.mergeRange("B5:E5");
    sheet.setText("B3", "");  // an empty text is an empty cell
    // A two-letter column, and the furthest row used, which is why lastRow() is 12 below.
    sheet.setText("AA12", "край");
    // The reader takes the first worksheet only, so this text must not turn up in A1.
    book.addSheet("Втори").setText("A1", "не на първия лист");

    const QString path = dir.filePath("out.xlsx");
    QString error;
    ASSERT_TRUE(book.save(path, &error)) << error.toStdString();

    office::Workbook read;
    ASSERT_TRUE(read.open(path, &error)) << error.toStdString();
    EXPECT_EQ(read.cell("A1"), "ЕГН");
    EXPECT_EQ(read.cell("A2"), "0041011234");
    EXPECT_EQ(read.cell("B2"), "Мария \"Колева\" <и> & сие");
    EXPECT_EQ(read.cell("C2"), "42");
    EXPECT_EQ(read.cell("C3"), "12.5");
    EXPECT_EQ(read.cell("B3"), "");
    EXPECT_EQ(read.cell("B5"), "ОПИС");
    EXPECT_EQ(read.cell("AA12"), "край");
    EXPECT_EQ(read.lastRow(), 12);
    EXPECT_FALSE(read.cell("D2").isEmpty());  // a date is a serial number in the file
    // What the writer says it holds, dates and times as the user sees them.
    EXPECT_EQ(sheet.text("D2"), "01.12.2026");
    EXPECT_EQ(sheet.text("E2"), "09:05");
    EXPECT_EQ(sheet.text("C2"), "42");
    // Masks out the owner's bits and expects none of the rest, so the check holds whatever the
    // owner may do.
    EXPECT_EQ(QFile(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                            QFileDevice::WriteOther),
              QFileDevice::Permissions{});
    EXPECT_EQ(filesIn(dir.path()), QStringList{"out.xlsx"});  // no temporary left beside it
}

TEST(WorkbookWriter, FormatLayersMergeWeakestFirst)
{
    WorkbookWriter book;
    auto& sheet = book.sheet(0);
    // The weakest layer: it gives every cell the text format "@", font size 8 and wrapping, unless
    // a stronger layer sets the same property.
    CellStyle columns = CellStyle::textColumns(8);
    columns.wrap = true;
    sheet.setAllColumnsStyle(columns);
    // Sets wrapping alone; format and font size still come from the columns.
    sheet.setWrap("A1:F8", false);
    sheet.setBorders("A9:K10");
    sheet.setText("B5", "ОПИС", CellStyle::boldText());
    sheet.setText("C9", "№");
    CellStyle noBorder;
    noBorder.border = false;
    // Called after setBorders and still weaker, so the kind of layer decides here and not the
    // order of the calls. K10 lies in the range and keeps its border, while L10, one column
    // outside, has none.
    sheet.setRowStyle(10, noBorder);  // a row is weaker than a range: the range's border stays

    struct Case {
        const char* cell;
        bool wrap;
        bool border;
        bool bold;
    };
    // The cases sit on both sides of each edge: F8 is the last cell with wrapping off and G8 wraps
    // again from the columns; A9 starts the bordered range and A11 is just below it. B5 has its
    // own bold and still takes the range's wrapping.
    for (const Case& c : {Case{"A1", false, false, false}, Case{"F8", false, false, false}, Case{"G8", true, false, false},
                          Case{"B5", false, false, true}, Case{"A9", true, true, false}, Case{"C9", true, true, false},
                          Case{"K10", true, true, false}, Case{"L10", true, false, false}, Case{"A11", true, false, false}}) {
        const CellStyle s = sheet.effectiveStyle(c.cell);
        // A property no layer has set is empty, not false, so each one is read with the default a
        // plain cell would have.
        EXPECT_EQ(s.wrap.value_or(false), c.wrap) << c.cell;
        EXPECT_EQ(s.border.value_or(false), c.border) << c.cell;
        EXPECT_EQ(s.bold.value_or(false), c.bold) << c.cell;
        // Format and size hold in every case, B5 with its own style included: layers merge
        // property by property, and a stronger one does not replace the whole style.
        EXPECT_EQ(s.numberFormat.value_or(""), "@") << c.cell;
        EXPECT_EQ(s.fontSize.value_or(0), 8) << c.cell;
    }
    // A later range wins over an earlier one; a cell's own style over every range.
    sheet.setWrap("A9:A9", false);
    // The fallback is the opposite of the expected value, so an unset property would fail as well.
    EXPECT_FALSE(sheet.effectiveStyle("A9").wrap.value_or(true));
    CellStyle ownWrap;
    ownWrap.wrap = true;
    // Row 1, column 0 is A1, where the range A1:F8 had turned wrapping off.
    sheet.styleCell(1, 0, ownWrap);
    EXPECT_TRUE(sheet.effectiveStyle("A1").wrap.value_or(false));

    QTemporaryDir dir;
    QString error;
    EXPECT_TRUE(book.save(dir.filePath("layers.xlsx"), &error)) << error.toStdString();
}

TEST(WorkbookWriter, FittedWidthFollowsTheLongestLineAndFont)
{
    WorkbookWriter book;
    auto& sheet = book.sheet(0);
    // Column B alone, as both ends are counted from 0 and included; A and C keep the default font.
    sheet.setColumnsStyle(1, 1, CellStyle::textColumns(8));
    sheet.setText("A1", "12345");
    sheet.setText("A2", "1234567890");
    sheet.setText("A3", "кратко\nмного по-дълъг ред");  // 18 characters on its longest line
    sheet.setText("B1", QString(22, QChar(u'x')));     // at font 8 of the default 11
    sheet.setText("C1", QString(400, QChar(u'y')));
    sheet.setColumnWidth(3, 3, 7);
    sheet.fitColumns(0, 3);

    // 18 characters and 1 of margin. Counted as one text with its first line, A3 would come out
    // wider, so each line is measured by itself.
    EXPECT_DOUBLE_EQ(*sheet.columnWidth(0), 19.0);
    // The length is scaled by font size: 22 * 8 / 11 + 1 = 17.
    EXPECT_DOUBLE_EQ(*sheet.columnWidth(1), 22 * 8.0 / 11.0 + 1);
    // 400 characters would ask for 401, which is cut to the limit.
    EXPECT_DOUBLE_EQ(*sheet.columnWidth(2), 255.0);  // Excel's widest
    EXPECT_DOUBLE_EQ(*sheet.columnWidth(3), 7.0);    // nothing to fit: the set width stays
    // Column E lies outside the fitted range 0 to 3 and was given no width, so it has none to
    // report.
    EXPECT_FALSE(sheet.columnWidth(4).has_value());
}

TEST(WorkbookWriter, NewExportsNeverReplaceAnOlderFile)
{
    test::TempHome home;
    WorkbookWriter book;
    book.sheet(0).setText("A1", "първи");
    QString first, second, error;
    ASSERT_TRUE(book.saveAsNewExport("Опис 12/2026", &first, &error)) << error.toStdString();
    // The same writer is changed and saved again, so the two files must differ in content as well
    // as in name.
    book.sheet(0).setText("A1", "втори");
    ASSERT_TRUE(book.saveAsNewExport("Опис 12/2026", &second, &error)) << error.toStdString();

    // The slash of "12/2026" becomes an underscore; left in, it would name a subfolder.
    EXPECT_EQ(QFileInfo(first).fileName(), "Опис 12_2026.xlsx");
    EXPECT_EQ(QFileInfo(second).fileName(), "Опис 12_2026 (2).xlsx");
    EXPECT_EQ(QFileInfo(first).absolutePath(), QFileInfo(Folders::userDataDir()).absoluteFilePath());
    office::Workbook a, b;
    ASSERT_TRUE(a.open(first));
    ASSERT_TRUE(b.open(second));
    EXPECT_EQ(a.cell("A1"), "първи");
    EXPECT_EQ(b.cell("A1"), "втори");
    EXPECT_EQ(QFileInfo(second).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions{});
    // Looks for the ending of a file still being written; after both saves none may remain.
    EXPECT_FALSE(filesIn(Folders::userDataDir()).join(' ').contains(".part"));

    QString path;
    EXPECT_TRUE(book.saveAsNewExport("../../x", &path, &error));  // no way out of the export folder
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(Folders::userDataDir()).absoluteFilePath());
}

TEST(WorkbookWriter, AFailedSaveLeavesNoFile)
{
    QTemporaryDir dir;
    QString error;
    {
        // A slip in an address is no complete workbook.
        WorkbookWriter book;
        book.sheet(0).setText("A1", "ok");
        // The digit comes before the letter. The call itself goes through, and the slip makes the
        // whole save fail although A1 is good.
        book.sheet(0).setText("1A", "bad");
        EXPECT_FALSE(book.save(dir.filePath("bad.xlsx"), &error));
        EXPECT_FALSE(error.isEmpty());
    }
    {
        // A sheet name Excel refuses.
        WorkbookWriter book;
        // Excel allows no slash in a sheet name. As with the bad address, the sheet can still be
        // filled and the refusal comes from save().
        book.addSheet("a/b").setText("A1", "x");
        EXPECT_FALSE(book.save(dir.filePath("name.xlsx"), &error));
    }
    {
        // A folder that cannot be made (a file stands where it should be).
        QFile blocker(dir.filePath("blocker"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        WorkbookWriter book;
        book.sheet(0).setText("A1", "x");
        // The path needs "blocker" to be a folder, but it is a plain file, so nothing can be
        // created under it.
        EXPECT_FALSE(book.save(dir.filePath("blocker/out.xlsx"), &error));
        EXPECT_TRUE(error.contains("out.xlsx")) << error.toStdString();
    }
    {
        // A text longer than a cell may hold fails the save instead of being cut silently.
        WorkbookWriter book;
        // Excel holds at most 32767 characters in a cell.
        book.sheet(0).setText("A1", QString(40000, QChar(u'z')));
        EXPECT_FALSE(book.save(dir.filePath("long.xlsx"), &error));
    }
    // All the failed saves above share this folder, so one listing covers them: only the file made
    // by the test itself is there.
    EXPECT_EQ(filesIn(dir.path()), QStringList{"blocker"});
}

TEST(WorkbookWriter, HoldsTheExportTokenAndOpensThroughTheOpener)
{
    EXPECT_FALSE(office::exportRunning(office::ExportKind::Workbook));
    QString opened;
    // The opener belongs to the class, not to one writer, and this one refers to a local variable.
    // It has to be taken off before the test ends, or a later call would write to a variable that
    // is gone.
    WorkbookWriter::setOpener([&](const QString& p) {
        opened = p;
        return true;
    });
    {
        WorkbookWriter book;
        // Constructing the writer is enough to hold the token, before any cell is set, and it
        // counts for workbooks only.
        EXPECT_TRUE(office::exportRunning(office::ExportKind::Workbook));
        EXPECT_FALSE(office::exportRunning(office::ExportKind::Document));
        EXPECT_TRUE(WorkbookWriter::openInDesktop("/tmp/x.xlsx"));
    }
    WorkbookWriter::setOpener({});
    EXPECT_EQ(opened, "/tmp/x.xlsx");
    // The writer was destroyed at the end of the block above, which gives the token back.
    EXPECT_FALSE(office::exportRunning(office::ExportKind::Workbook));
}

// The file is closed when f goes out of scope on return, so the content is complete on disk before
// the caller uses the path.
QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& content) {
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return f.fileName();
}

TEST(WorkbookTemplate, ReplaysSheetsHeadingsAndLayersBeforeTheFill)
{
    QTemporaryDir dir;
    // A cell is either a plain text or an object with text and style, and a column entry without
    // "to" covers its "from" column alone. Row 4 and the range A4:F4 overlap on purpose, to show
    // their styles merging.
    const QString path = writeFile(dir, "t.json", R"({ "sheets": [
        { "name": "Регистър", "allColumns": { "numberFormat": "@", "fontSize": 8 },
          "columns": [ { "from": "A", "to": "B", "width": 14 }, { "from": "F", "style": { "wrap": true } } ],
          "rows": [ { "row": 4, "height": 30, "style": { "bold": true } } ],
          "cells": { "A2": "ЕГН", "B2": { "text": "Име", "style": { "hAlign": "center", "border": true } },
                     "F4": "оставена" },
          "merges": [ "A1:F1" ],
          "ranges": [ { "range": "A4:F4", "style": { "border": true } } ] },
        { "name": "Прегледи", "cells": { "A1": "№" } } ] })");
    WorkbookWriter book;
    QString error;
    ASSERT_TRUE(office::applyWorkbookTemplate(book, path, &error)) << error.toStdString();
    // The template's two sheets are all the book holds; no blank first sheet is left beside them.
    ASSERT_EQ(book.sheetCount(), 2);
    auto& sheet = book.sheet(0);
    EXPECT_EQ(sheet.name(), "Регистър");
    EXPECT_EQ(book.sheet(1).name(), "Прегледи");
    EXPECT_EQ(sheet.text("A2"), "ЕГН");
    EXPECT_EQ(*sheet.columnWidth(1), 14.0);
    EXPECT_TRUE(sheet.effectiveStyle("B2").border.value_or(false));
    EXPECT_EQ(sheet.effectiveStyle("B2").hAlign, office::HAlign::Center);
    // C4 has no entry among the cells: its bold comes from row 4 and its border from the range
    // A4:F4.
    EXPECT_TRUE(sheet.effectiveStyle("C4").bold.value_or(false));
    EXPECT_TRUE(sheet.effectiveStyle("C4").border.value_or(false));
    // F9 is an empty cell that no row or range touches. Wrapping comes from column F and the text
    // format from allColumns, so a column's style adds to the general one.
    EXPECT_TRUE(sheet.effectiveStyle("F9").wrap.value_or(false));
    EXPECT_EQ(sheet.effectiveStyle("F9").numberFormat.value_or(""), "@");

    // The export fills its cells over the template; a cell it leaves keeps the template's text.
    sheet.setText("A5", "0041011234");
    const QString out = dir.filePath("out.xlsx");
    ASSERT_TRUE(book.save(out, &error)) << error.toStdString();
    office::Workbook read;
    ASSERT_TRUE(read.open(out, &error));
    EXPECT_EQ(read.cell("A5"), "0041011234");
    EXPECT_EQ(read.cell("F4"), "оставена");
}

TEST(WorkbookTemplate, AMissingOrBrokenTemplateIsSaid)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray content;
    };
    // In turn: no sheets at all, JSON cut short, a reversed address, an alignment name that is not
    // known, and a range without its second corner. Valid JSON with one wrong value is refused
    // just like a syntax error.
    for (const Case& c : {Case{"empty.json", "{}"}, Case{"syntax.json", "{ \"sheets\": [ "},
                          Case{"cell.json", R"({ "sheets": [ { "cells": { "1A": "x" } } ] })"},
                          Case{"align.json", R"({ "sheets": [ { "cells": { "A1": { "text": "x", "style": { "hAlign": "middle" } } } } ] })"},
                          Case{"merge.json", R"({ "sheets": [ { "merges": [ "A1:" ] } ] })"}}) {
        // A new writer for each case, so nothing a refused template may have set carries over.
        WorkbookWriter book;
        QString error;
        EXPECT_FALSE(office::applyWorkbookTemplate(book, writeFile(dir, c.name, c.content), &error)) << c.name;
        EXPECT_TRUE(error.contains("повреден")) << c.name;
    }
    WorkbookWriter book;
    QString error;
    // A missing file gets its own message, apart from the one for a damaged template.
    EXPECT_FALSE(office::applyWorkbookTemplate(book, dir.filePath("none.json"), &error));
    EXPECT_TRUE(error.startsWith("Липсва шаблонът")) << error.toStdString();
    EXPECT_TRUE(office::workbookTemplatePath("disp").endsWith("/templates/disp.json"));
}

}  // namespace
