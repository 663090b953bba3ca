/*
 * Small independent helpers for the program's windows: text spacing and conversion, code lists,
 * numbers in Bulgarian words, file copying, and thin passes to the platform layer for the
 * keyboard, proxy, services and window transparency. They keep almost no state: SwitchKeyboard
 * reads its two settings from CommonVar, and the Windows-1251 table is built once, on first use.
 * Input outside a function's range gives an empty or false result instead of an error message.
 */
#include "shell/CommonVarHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringView>
#include <algorithm>
#include <span>

#include "platform/os/KeyboardLayout.h"
#include "platform/os/ServiceManager.h"
#include "platform/os/SystemProxy.h"
#include "platform/text/Digits.h"
#include "platform/text/PersonalNumber.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"

namespace quorvel {
namespace {

// Blanks follow the last character too: "AB" with one blank gives "A B ", four characters, which
// is what the reserve counts.
QString spaceOut(const QString& text, int blanks)
{
    QString out;
    out.reserve(text.size() * (blanks + 1));
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text[i];
        // A character outside the basic plane is two code units; keep them together.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) out += text[++i];
        out += QString(blanks, QLatin1Char(' '));
    }
    return out;
}

// Layout handles as (high word, low word), by the KbLayout setting; 5 and every unknown value give the last.
quint32 bulgarianLayout(qint32 kbLayout)
{
    switch (kbLayout) {
    case 1: return os::makeKeyboardLayout(0xFFFE, 0x0402);  // Phonetic
    case 2: return os::makeKeyboardLayout(0x0402, 0x0402);  // BDS
    case 3: return os::makeKeyboardLayout(0xF0AF, 0x0402);  // Bulgarian (Phonetic traditional) - Windows 7
    case 4: return os::makeKeyboardLayout(0xF0A3, 0x0402);  // Bulgarian (Phonetic) - Windows 7
    default: return os::makeKeyboardLayout(0xF0AA, 0x0402);  // Bulgarian - Windows 7
    }
}

// IsCodeInList serves two lists from this table: list 1 stops after the fourteenth entry, list 2
// takes all fifteen. The last entry differs from the fourth by its trailing blank, and the
// comparison is exact, so the order and the blank both matter.
constexpr QStringView PregnancyCodes[] = {u"Z34.0", u"Z34.8", u"Z34.9", u"Z39.2", u"Z35.0",
                                          u"Z35.1", u"Z35.2", u"Z35.3", u"Z35.4", u"Z35.5",
                                          u"Z35.6", u"Z35.7", u"Z35.8", u"Z35.9", u"Z39.2 "};
constexpr QStringView ScreeningCodes[] = {u"Z12.1", u"Z12.5", u"Z13.1", u"Z13.6", u"Z12.4", u"Z12.3"};

// The index is the number itself, 0 to 19. One and two stand in the feminine here; callers that
// need another form replace them.
constexpr QStringView SmallNumbers[] = {
    u"нула",       u"една",        u"две",           u"три",         u"четири",
    u"пет",        u"шест",        u"седем",         u"осем",        u"девет",
    u"десет",      u"единадесет",  u"дванадесет",    u"тринадесет",  u"четиринадесет",
    u"петнадесет", u"шестнадесет", u"седемнадесет",  u"осемнадесет", u"деветнадесет"};
// Indexed by the tens digit. The first two entries only fill their places, as numbers below 20
// come from SmallNumbers.
constexpr QStringView Tens[] = {u"",          u"",           u"двадесет",   u"тридесет",  u"четиридесет",
                                u"петдесет",  u"шестдесет",  u"седемдесет", u"осемдесет", u"деветдесет"};
// Indexed by the hundreds digit; its last entry sets the upper limit of 399 in NumberToWords.
constexpr QStringView Hundreds[] = {u"", u"сто", u"двеста", u"триста"};

// Needs 0 to 99, which both calls in NumberToWords ensure; there is no check here. 42 gives
// Tens[4], " и " and SmallNumbers[2]: "четиридесет и две".
QString belowHundred(int n)
{
    if (n < 20) return SmallNumbers[n].toString();
    const int unit = n % 10;
    if (unit == 0) return Tens[n / 10].toString();
    // In a compound number one is neuter: "двадесет и едно".
    return Tens[n / 10].toString() + QStringLiteral(" и ") +
           (unit == 1 ? QStringLiteral("едно") : SmallNumbers[unit].toString());
}

// Unicode to Windows-1251 for the characters above ASCII, read off the code page itself.
const QHash<char16_t, char>& cp1251Table()
{
    // Built by the first call and shared afterwards. When Qt has no decoder for the code page the
    // table stays empty, which Utf8TextToAnsi takes as failure.
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> t;
        for (int b = 0x80; b <= 0xFF; ++b) {
            // A new decoder for each byte, so that an error on one unassigned byte does not mark
            // the following ones as bad.
            QStringDecoder decoder("windows-1251", QStringConverter::Flag::Stateless);
            if (!decoder.isValid()) return QHash<char16_t, char>();
            const QString c = decoder.decode(QByteArray(1, char(b)));
            if (!decoder.hasError() && c.size() == 1 && c[0] != QChar::ReplacementCharacter)
                t.insert(c[0].unicode(), char(b));
        }
        return t;
    }();
    return table;
}

// Checks at compile time that the ten positions lie within 0 to 19 and that none repeats, so a
// wrong edit of EgnCarryingPositions stops the build.
constexpr bool distinctPositions(const std::array<int, 10>& positions)
{
    for (size_t i = 0; i < positions.size(); ++i) {
        if (positions[i] < 0 || positions[i] >= 20) return false;
        for (size_t j = 0; j < i; ++j)
            if (positions[i] == positions[j]) return false;
    }
    return true;
}
static_assert(distinctPositions(EgnCarryingPositions));

}  // namespace

QString SpaceOut1(const QString& text) { return spaceOut(text, 1); }
QString SpaceOut2(const QString& text) { return spaceOut(text, 2); }
QString SpaceOut3(const QString& text) { return spaceOut(text, 3); }

bool IsValidEgn(const QString& egn) { return text::egnCheckDigitValid(egn); }

void SwitchKeyboard(const QString& name)
{
    // With the setting off the user's layout is left alone. Otherwise exactly "En" selects the US
    // layout and every other name the Bulgarian one.
    if (!CommonVar.AutoKeyboardOn) return;
    const quint32 wanted = name == u"En" ? os::UsEnglishKeyboardLayout : bulgarianLayout(CommonVar.KbLayout);
    if (os::currentKeyboardLayout() != wanted) os::activateKeyboardLayout(wanted);
}

bool IsCodeInList(int list, int count, const QString& code)
{
    std::span<const QStringView> entries;
    switch (list) {
    case 1: entries = std::span(PregnancyCodes).first(14); break;
    case 2: entries = PregnancyCodes; break;
    case 3: entries = ScreeningCodes; break;
    default: return false;
    }
    // count limits the search to the start of the list: 3 with list 1 looks at Z34.0, Z34.8 and
    // Z34.9 only. A negative count is raised to 0 before the cast, which would otherwise turn it
    // into a huge number and search the whole list; a count too large is cut to the list's size.
    entries = entries.first(std::min(entries.size(), size_t(std::max(count, 0))));
    return std::any_of(entries.begin(), entries.end(), [&](QStringView e) { return e == code; });
}

QByteArray Utf8TextToAnsi(const QByteArray& utf8)
{
    // Stateless makes a sequence cut off at the end of the input an error, instead of being held
    // back for a further call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(utf8);
    if (decoder.hasError()) return {};
    const auto& table = cp1251Table();
    if (table.isEmpty()) return {};
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            out += char(c);
        } else {
            // A surrogate pair is one character outside the code page: one '?'.
            if (QChar::isHighSurrogate(c) && i + 1 < text.size()) ++i;
            out += table.value(c, '?');
        }
    }
    return out;
}

bool CopyFiles(const QString& source, const QString& destination)
{
    const QFileInfo src(source);
    if (!src.isFile()) return false;
    QString target = destination;
    // A folder as destination means a file of the source's name inside it.
    if (QFileInfo(destination).isDir()) target = QDir(destination).filePath(src.fileName());

    const QFileInfo dst(target);
    if (dst.exists()) {
        // Canonical paths also recognise the source when it is reached through a link or a
        // relative path. The user is asked only after this check.
        if (!dst.isFile() || dst.canonicalFilePath() == src.canonicalFilePath()) return false;
        if (!ui::ask(QStringLiteral("Внимание"),
                     QStringLiteral("Файлът ") + target + QStringLiteral(" вече съществува. Да бъде ли заменен?")))
            return false;
    }

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    // The data goes to a temporary file beside the target, which replaces the target only when complete.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) return false;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n == 0) break;
        // A read error is negative, and a short write counts as failure as well; cancelling leaves
        // an earlier target as it was.
        if (n < 0 || out.write(buffer.constData(), n) != n) {
            out.cancelWriting();
            return false;
        }
    }
    // Like a copy by the desktop, keep the file's date and permissions.
    out.flush();
    // Set after the flush, since writing buffered data later would change the date again.
    out.setFileTime(src.lastModified(), QFileDevice::FileModificationTime);
    if (!out.commit()) return false;
    // Only after commit does the target name belong to the new file. Failing to set the date or
    // permissions does not fail the copy.
    QFile::setPermissions(target, src.permissions());
    return true;
}

QString GetIeProxy() { return os::systemProxyServer(); }

QString NumberToWords(int number)
{
    if (number < 0 || number > 399) return {};
    if (number < 100) return belowHundred(number);
    const QString hundreds = Hundreds[number / 100].toString();
    const int rest = number % 100;
    if (rest == 0) return hundreds;
    // "и" goes before the last word: "сто и десет", "двеста и петнадесет", but "сто двадесет и едно".
    const bool oneWord = rest < 20 || rest % 10 == 0;
    // 342 gives "триста", a blank and "четиридесет и две"; 310 has a one-word rest and gives
    // "триста и десет".
    return hundreds + (oneWord ? QStringLiteral(" и ") : QStringLiteral(" ")) + belowHundred(rest);
}

// Covers 0 to 99 only. 22 gives "двадесет и два", where NumberToWords gives "двадесет и две".
QString NumberToWordsMasc(int number)
{
    if (number < 0 || number > 99) return {};
    // Months are counted in the masculine: "един", "два"; a compound number keeps that form ("двадесет и един").
    const auto unitWord = [](int n) {
        if (n == 1) return QStringLiteral("един");
        if (n == 2) return QStringLiteral("два");
        return SmallNumbers[n].toString();
    };
    if (number < 20) return unitWord(number);
    const int unit = number % 10;
    if (unit == 0) return Tens[number / 10].toString();
    return Tens[number / 10].toString() + QStringLiteral(" и ") + unitWord(unit);
}

bool StopService(const QString& machine, const QString& serviceName)
{
    // The answer is the service manager's own; no waiting or retrying is added here.
    return os::ServiceManager::instance().stopService(machine, serviceName);
}

void SetWindowAlpha(QWidget* window, int value, AlphaVariant variant)
{
    os::setWindowAlpha(window, value, variant);
}

}  // namespace quorvel
