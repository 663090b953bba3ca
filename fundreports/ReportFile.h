#pragma once
// The writer of a report file for the fund: tags and values one after another exactly as the caller writes them
// (a line break only where the caller puts one), values made safe for the markup, the whole text encoded in the
// file's code page. The text goes into a temporary file beside the target and is moved into place only when it
// is complete, so the folder never holds a half-written or misnamed report.

#include <QByteArray>
#include <QString>
#include <memory>

class QTemporaryFile;

namespace quorvel::fundreports {

enum class FileEncoding { Cp1251, Utf8 };

class ReportFile {
public:
    explicit ReportFile(FileEncoding encoding = FileEncoding::Cp1251);
    ~ReportFile();  // a file never finished is removed
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // Opens a temporary file in the folder of path. False (with error()) when the folder cannot take one.
    bool open(const QString& path);
    bool isOpen() const { return file_ != nullptr; }

    // Markup as it stands (ASCII tags, declaration, line breaks).
    void raw(const char* ascii) { buffer_.append(ascii); spill(); }
    // A value between tags: entities for & < >, blanks for forbidden characters, CR LF inside.
    void text(const QString& value);
    // "<tag>" value "</tag>"
    void element(const char* tag, const QString& value);
    void lineBreak() { raw("\r\n"); }

    // Writes what is buffered, flushes, closes and moves the file to target, replacing a file of that name.
    // False (with error()) when any write, the flush or the move failed; the temporary file is then removed.
    bool finish(const QString& target);
    // Removes the temporary file without placing it.
    void discard() noexcept;

    const QString& error() const { return error_; }
    qint64 bytesWritten() const { return written_ + buffer_.size(); }

private:
    void spill();
    bool writeBuffer();

    FileEncoding encoding_;
    std::unique_ptr<QTemporaryFile> file_;
    QByteArray buffer_;
    qint64 written_ = 0;
    bool failed_ = false;
    QString error_;
};

}  // namespace quorvel::fundreports
