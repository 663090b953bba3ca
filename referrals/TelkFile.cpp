/*
 * Converts a TelkForm to and from the bytes of its form file, and wraps both directions in file
 * access. One table, kBlocks, drives the writer and the reader, so a tag and its field are paired
 * in a single place. save() builds the bytes with write() and commits them as a whole; open()
 * reads the file completely before read() changes the form.
 */
#include "referrals/TelkFile.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QStringList>

#include "platform/core/Folders.h"
#include "platform/text/Cp1251.h"
#include "platform/text/Formats.h"
#include "platform/core/OwnerOnly.h"

namespace quorvel::telkfile {

namespace {

enum class Kind { Line, Text, Date };

// The member pointer lets one loop handle every text field. It is null for the date, so the kind
// has to be checked before it is used.
struct Block {
    const char* tag;
    Kind kind;
    QString TelkForm::* field;  // null for the date
};

// In the order of the file.
const Block kBlocks[] = {
    {"NUM", Kind::Line, &TelkForm::number},          {"EGN", Kind::Line, &TelkForm::egn},
    {"Patient", Kind::Line, &TelkForm::patient},     {"Cart", Kind::Line, &TelkForm::card},
    {"Address", Kind::Line, &TelkForm::address},     {"PostAddress", Kind::Line, &TelkForm::postAddress},
    {"WorkPlace", Kind::Line, &TelkForm::workPlace}, {"Anamnes", Kind::Text, &TelkForm::anamnesis},
    {"Nahodka", Kind::Text, &TelkForm::findings},    {"Observ", Kind::Text, &TelkForm::investigations},
    {"Diagnoz", Kind::Text, &TelkForm::diagnosis},   {"Sendfor", Kind::Text, &TelkForm::sendFor},
    {"Date", Kind::Date, nullptr},
};

QString opening(const Block& b) { return QLatin1Char('<') + QLatin1String(b.tag) + QLatin1Char('>'); }
QString closing(const Block& b) { return QStringLiteral("</") + QLatin1String(b.tag) + QLatin1Char('>'); }

// A day number with "," or "." as its separator; nullopt-like: an invalid date time for no number.
QDateTime dayNumber(const QString& line)
{
    QString t = line.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double serial = t.toDouble(&ok);
    if (!ok || t.isEmpty()) return {};
    return text::fromDelphiSerial(serial);
}

}  // namespace

QByteArray write(const TelkForm& form, QChar decimalPoint)
{
    QStringList lines;
    for (const Block& b : kBlocks) {
        lines << opening(b);
        if (b.kind == Kind::Date) {
            // Fifteen significant digits leave about ten decimals after a five-digit day, finer
            // than a millisecond. An invalid date is written as 0.
            QString serial = form.date.isValid() ? QString::number(text::toDelphiSerial(form.date), 'g', 15)
                                                 : QStringLiteral("0");
            serial.replace(QLatin1Char('.'), decimalPoint);
            lines << serial;
        } else {
            QString value = form.*(b.field);
            value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            value.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            // A one-line box holds one line: a line break typed or pasted into it would split its block.
            if (b.kind == Kind::Line) value.replace(QLatin1Char('\n'), QLatin1Char(' '));
            // An empty value splits into one empty piece, so its block holds one blank line, which
            // read() turns back into an empty field.
            lines << value.split(QLatin1Char('\n'));
        }
        lines << closing(b);
    }
    return text::toCp1251(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// Tags are matched against whole lines, with case and spaces counting. Lines outside a known block
// are skipped, and when a block is repeated the later one wins.
void read(const QByteArray& bytes, TelkForm& form)
{
    QString all = text::fromCp1251(bytes);
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = all.split(QLatin1Char('\n'));
    int i = 0;
    // A last line end leaves one empty piece after it that is no line of the file.
    const int count = all.endsWith(QLatin1Char('\n')) ? int(lines.size()) - 1 : int(lines.size());
    while (i < count) {
        const Block* block = nullptr;
        for (const Block& b : kBlocks)
            if (lines[i] == opening(b)) block = &b;
        ++i;
        if (!block) continue;
        QStringList value;
        while (i < count && lines[i] != closing(*block)) value << lines[i++];
        // A block without a closing line runs to the end of the file; this check then keeps the
        // index within the count.
        if (i < count) ++i;  // the closing line
        if (block->kind == Kind::Line) {
            // Several lines in a one-line block are joined with nothing between them, so "ab" and
            // "c" give "abc". A block with no lines empties the field.
            form.*(block->field) = value.join(QString());
        } else if (block->kind == Kind::Text) {
            form.*(block->field) = value.join(QLatin1Char('\n'));
        } else {
            for (const QString& line : value) {
                const QDateTime date = dayNumber(line);
                if (date.isValid()) form.date = date;
            }
        }
    }
}

bool save(const QString& path, const TelkForm& form, QString* error)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
    // before that leaves an existing form file intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    // Comes after open(), once there is a file to act on, and before any patient data is written.
    restrictToOwner(file);
    // The workstation's decimal separator is the one of the program's own (Bulgarian) locale, whatever the
    // system's is.
    const QByteArray bytes = write(form, QLocale().decimalPoint().at(0));
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (error) *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

bool open(const QString& path, TelkForm& form, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    // readAll() has no failure result of its own and may return only part of the data, so the
    // error state is checked before the form is touched.
    if (file.error() != QFileDevice::NoError) {
        if (error) *error = file.errorString();
        return false;
    }
    read(bytes, form);
    return true;
}

QString folder() { return Folders::userDataDir() + QStringLiteral("/Telk"); }

}  // namespace quorvel::telkfile
