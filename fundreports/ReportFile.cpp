/*
 * Builds a report in memory and passes it in large blocks to a hidden temporary file, which takes
 * the target's name only at the end. A caller runs open, then the text calls, then finish. Those
 * calls return nothing: a failed write is remembered in failed_ and surfaces when finish returns
 * false.
 */
#include "fundreports/ReportFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>

#include "fundreports/ReportText.h"
#include "platform/text/Cp1251.h"
#include "platform/core/OwnerOnly.h"

namespace quorvel::fundreports {

namespace {
// In bytes: a buffer of 262,100 that gains 100 reaches 262,200, passes the limit of 262,144 and is
// written out whole.
constexpr qsizetype kSpillSize = 256 * 1024;
}

ReportFile::ReportFile(FileEncoding encoding) : encoding_(encoding) {}

ReportFile::~ReportFile() { discard(); }

bool ReportFile::open(const QString& path)
{
    discard();
    error_.clear();
    failed_ = false;
    written_ = 0;
    // Needed besides discard, which returns early when no file is open and would leave text added
    // in that state.
    buffer_.clear();
    const QFileInfo info(path);
    // Created beside the target because the rename in finish cannot cross file systems.
    auto file = std::make_unique<QTemporaryFile>(info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    file->setAutoRemove(true);
    if (!file->open()) {
        error_ = QStringLiteral("Файлът не може да бъде създаден в папка %1: %2")
                     .arg(QDir::toNativeSeparators(info.absolutePath()), file->errorString());
        return false;
    }
    // The report names the practice's patients: it stays its owner's, as the temporary file is made.
    restrictToOwner(*file);
    file_ = std::move(file);
    buffer_.reserve(kSpillSize + 4096);
    return true;
}

void ReportFile::text(const QString& value)
{
    const QString safe = xmlText(value);
    buffer_.append(encoding_ == FileEncoding::Cp1251 ? text::toCp1251(safe) : safe.toUtf8());
    spill();
}

void ReportFile::element(const char* tag, const QString& value)
{
    buffer_.append('<').append(tag).append('>');
    text(value);
    buffer_.append("</").append(tag).append('>');
    spill();
}

void ReportFile::spill()
{
    if (buffer_.size() >= kSpillSize) writeBuffer();
}

bool ReportFile::writeBuffer()
{
    // After one failed write nothing more is written, so the file cannot continue past a gap.
    if (!file_ || failed_) return false;
    if (buffer_.isEmpty()) return true;
    const qint64 n = file_->write(buffer_);
    if (n != buffer_.size()) {
        failed_ = true;
        error_ = QStringLiteral("Грешка при запис на файла: %1").arg(file_->errorString());
        return false;
    }
    // Count and buffer change together, keeping bytesWritten the same across a spill.
    written_ += n;
    buffer_.clear();
    return true;
}

bool ReportFile::finish(const QString& target)
{
    if (!file_) {
        if (error_.isEmpty()) error_ = QStringLiteral("Файлът на отчета не е отворен.");
        return false;
    }
    if (!writeBuffer() || !file_->flush()) {
        // With failed_ set, writeBuffer has already stored the message; otherwise the flush
        // failed.
        if (!failed_) error_ = QStringLiteral("Грешка при запис на файла: %1").arg(file_->errorString());
        discard();
        return false;
    }
    const QString tempPath = file_->fileName();
    file_->close();
    if (file_->error() != QFileDevice::NoError) {
        error_ = QStringLiteral("Грешка при затваряне на файла: %1").arg(file_->errorString());
        discard();
        return false;
    }
    // rename() replaces an existing target in one step, so the old report stays whole until the new one is there.
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(tempPath).toStdString(), QFile::encodeName(target).toStdString(), ec);
    if (ec) {
        error_ = QStringLiteral("Файлът %1 не може да бъде записан: %2")
                     .arg(QDir::toNativeSeparators(target), QString::fromLocal8Bit(ec.message().c_str()));
        discard();
        return false;
    }
    // The temporary name is gone after the move, so there is nothing left to remove.
    file_->setAutoRemove(false);
    file_.reset();
    return true;
}

// Leaves error_ alone, so finish can set its message first and then call this.
void ReportFile::discard() noexcept
{
    if (!file_) return;
    file_->close();
    file_->remove();
    file_.reset();
    buffer_.clear();
}

}  // namespace quorvel::fundreports
