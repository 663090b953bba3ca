#pragma once
// The workbook libraries (libxlsxwriter for the workbooks we write, freexl and minizip for the ones we read and
// for program packages) and SQLite (the local code cache), opened the first time they are needed rather than at
// every start (see platform/core/SystemLibrary.h). libxlsxwriter alone brings OpenSSL's libcrypto with it.

#include <freexl.h>
#include <minizip/unzip.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include "platform/core/SystemLibrary.h"

#define QUORVEL_XLSXWRITER_FUNCTIONS(X)                                                                      \
    X(workbook_new) X(workbook_add_worksheet) X(workbook_add_format) X(workbook_close) X(lxw_strerror)      \
    X(format_set_align) X(format_set_bold) X(format_set_border) X(format_set_font_name) X(format_set_font_size) \
    X(format_set_italic) X(format_set_num_format) X(format_set_text_wrap) X(worksheet_merge_range)         \
    X(worksheet_set_column) X(worksheet_set_default_row) X(worksheet_set_row) X(worksheet_write_blank)     \
    X(worksheet_write_datetime) X(worksheet_write_number) X(worksheet_write_string)

#define QUORVEL_FREEXL_FUNCTIONS(X)                                                                          \
    X(freexl_open) X(freexl_close) X(freexl_get_cell_value) X(freexl_select_active_worksheet)             \
    X(freexl_worksheet_dimensions)

#define QUORVEL_MINIZIP_FUNCTIONS(X)                                                                         \
    X(unzOpen64) X(unzClose) X(unzLocateFile) X(unzOpenCurrentFile) X(unzReadCurrentFile)                  \
    X(unzCloseCurrentFile) X(unzGetCurrentFileInfo64) X(unzGoToFirstFile) X(unzGoToNextFile)

#define QUORVEL_SQLITE_FUNCTIONS(X)                                                                          \
    X(sqlite3_open_v2) X(sqlite3_close) X(sqlite3_busy_timeout) X(sqlite3_db_config) X(sqlite3_prepare_v2) \
    X(sqlite3_bind_text) X(sqlite3_step) X(sqlite3_finalize) X(sqlite3_column_type) X(sqlite3_column_int64) \
    X(sqlite3_column_double) X(sqlite3_column_text) X(sqlite3_column_bytes)

namespace quorvel::office {

struct XlsxWriter {
    QUORVEL_XLSXWRITER_FUNCTIONS(QUORVEL_SYSLIB_SLOT)
};
struct FreeXl {
    QUORVEL_FREEXL_FUNCTIONS(QUORVEL_SYSLIB_SLOT)
};
struct MiniZip {
    QUORVEL_MINIZIP_FUNCTIONS(QUORVEL_SYSLIB_SLOT)
};
struct Sqlite {
    QUORVEL_SQLITE_FUNCTIONS(QUORVEL_SYSLIB_SLOT)
};

// The loaded library; throws syslib::SystemLibraryMissing when it cannot be had. Callers check with the *OrNull
// form (which gives the user's message instead) where their feature starts, and use these after it.
const XlsxWriter& xlsxwriter();
const FreeXl& freexl();
const MiniZip& minizip();
const Sqlite& sqlite();
const XlsxWriter* xlsxwriterOrNull(QString* error = nullptr);
const FreeXl* freexlOrNull(QString* error = nullptr);
const MiniZip* minizipOrNull(QString* error = nullptr);
const Sqlite* sqliteOrNull(QString* error = nullptr);

}  // namespace quorvel::office
