// The words of the program as a doctor reads them: no message, window title, text of a control or main-menu command
// holds two blanks in a row, a blank before "!" or "?", a straight quote (Bulgarian quotes with „…“), or an English
// word (the names of programs, keys, files and the Latin of medicine aside). The messages are read from the
// program's sources: every text handed to the message functions (platform/ui/Messages.h) or to the setters of what a
// window shows, written there, kept in a named constant, or made by a function of the same file. The windows are
// read as the main menu opens them in the whole program, with what the log-in and the first steps of a new practice
// bring up.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTextEdit>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QTreeView>
#include <map>

#include "app/DeskProgram.h"
#include "app/MenuCommands.h"
#include "platform/office/DesktopOpen.h"
#include "shell/Seams.h"

using namespace quorvel;

namespace {

// Names a Bulgarian text writes in Latin letters: the programs and products it names, the keys of the keyboard, and
// the Latin of medicine (laboratory values and their units).
const QSet<QString>& keptWords()
{
    static const QSet<QString> words{
        // programs and products
        QStringLiteral("Quorvel"), QStringLiteral("quorveldesk"), QStringLiteral("quorvelsvc"), QStringLiteral("quorvelsetup"),
        QStringLiteral("Dravelin"), QStringLiteral("Skype"), QStringLiteral("Firebird"), QStringLiteral("Interbase"),
        QStringLiteral("Excel"), QStringLiteral("Word"), QStringLiteral("LibreOffice"), QStringLiteral("Calc"),
        QStringLiteral("Windows"), QStringLiteral("Linux"),
        QStringLiteral("OpenSSL"), QStringLiteral("SQLite"), QStringLiteral("libcurl"), QStringLiteral("gbak"),
        QStringLiteral("gfix"), QStringLiteral("gsec"), QStringLiteral("systemctl"), QStringLiteral("systemd"),
        QStringLiteral("Pellardin"), QStringLiteral("Ostrevik"),
        // keys
        QStringLiteral("Enter"), QStringLiteral("Esc"), QStringLiteral("Escape"), QStringLiteral("Tab"),
        QStringLiteral("Shift"), QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("Del"),
        QStringLiteral("Delete"), QStringLiteral("Insert"), QStringLiteral("Backspace"), QStringLiteral("Space"),
        QStringLiteral("Home"), QStringLiteral("End"), QStringLiteral("PageUp"), QStringLiteral("PageDown"),
        // medicine
        QStringLiteral("Rp"), QStringLiteral("mmol"), QStringLiteral("mmHg"), QStringLiteral("Hb"), QStringLiteral("Hct"),
        QStringLiteral("pH"), QStringLiteral("St"), QStringLiteral("Eo"), QStringLiteral("Ba"), QStringLiteral("Mo"),
        QStringLiteral("Ly"), QStringLiteral("Sg"), QStringLiteral("Eryt"), QStringLiteral("Leukociti"),
        QStringLiteral("Trombociti")};
    return words;
}

// Whether the word at [start, end) of line is part of a file name, a path, an address, a setting's name or a code:
// a dot, slash, underscore or digit joined to it.
bool partOfAName(const QString& line, qsizetype start, qsizetype end)
{
    const auto at = [&line](qsizetype i) { return i >= 0 && i < line.size() ? line.at(i) : QChar(u' '); };
    const QChar before = at(start - 1), after = at(end);
    if (before.isDigit() || after.isDigit()) return true;
    if (QStringView(u"./\\_@").contains(before) || QStringView(u"/\\_@").contains(after)) return true;
    // "nastr.txt", "https://"
    return (after == u'.' && at(end + 1).isLetterOrNumber()) || (after == u':' && at(end + 1) == u'/');
}

// What keeps text from reading as the program's Bulgarian; empty when nothing does. Each line is read without the
// blanks at its ends (they only place it). A list's entries may be rows of the practice's data, whose Latin is their
// own (the names of the code lists): there only the blanks are read.
QString wordingFault(const QString& text, bool latinIsData = false)
{
    static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]+"));
    // A colon right after a word and right before what it introduces ("ЕГН:8503150028", "Брой листи:%1"); a time
    // ("10:30", "%1:%2") and a name ("https://", "localhost:3050") join theirs.
    static const QRegularExpression colonJoined(QStringLiteral(R"x((\w*)(?<=[\p{L})\]“]):(?=[\p{L}\p{N}%„(]))x"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    // A Cyrillic letter run into a number or a number's place ("Преглед1", "8503150028и", "%1пациента"); a form's
    // letter after its number ("бланка 3А") belongs to it.
    static const QRegularExpression letterOnNumber(
        QStringLiteral(R"x([А-Яа-яЁёЍѝ](?=\d|%\d)|(?<=\d)(?![А-ЯЁЍ](?![А-Яа-яЁёЍѝ]))[А-Яа-яЁёЍѝ])x"));
    static const QRegularExpression latinOnly(QStringLiteral("^[A-Za-z]{2,}$"));
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.contains(QStringLiteral("  "))) return QStringLiteral("two blanks in a row");
        if (line.contains(QStringLiteral(" !"))) return QStringLiteral("a blank before \"!\"");
        if (line.contains(QStringLiteral(" ?"))) return QStringLiteral("a blank before \"?\"");
        if (line.contains(QStringLiteral(" :"))) return QStringLiteral("a blank before \":\"");
        // A list's entries of the practice's data hold codes of their own ("ОБ001").
        if (!latinIsData) {
            for (auto it = colonJoined.globalMatch(line); it.hasNext();)
                if (!latinOnly.match(it.next().captured(1)).hasMatch()) return QStringLiteral("no blank after \":\"");
            if (const QRegularExpressionMatch m = letterOnNumber.match(line); m.hasMatch())
                return QStringLiteral("a letter run into a number (\"%1\")")
                    .arg(line.mid(std::max<qsizetype>(0, m.capturedStart() - 3), 7));
        }
        // A Bulgarian text quotes with „…“; the practice's own data (a list's entries) may hold what it holds.
        if (!latinIsData && line.contains(QLatin1Char('"'))) return QStringLiteral("a straight quote");
        for (auto it = latinWord.globalMatch(line); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString word = m.captured();
            if (latinIsData || word.size() == 1 || word == word.toUpper() || keptWords().contains(word)) continue;  // "OK", "PDF", "IV"
            if (partOfAName(line, m.capturedStart(), m.capturedEnd())) continue;
            return QStringLiteral("the English word \"%1\"").arg(word);
        }
    }
    return {};
}

TEST(UserTexts, TheRuleFindsBlanksAndEnglishButLeavesNamesAlone)
{
    struct Case {
        const char* text;
        bool faulty;
        bool list = false;
    } cases[] = {
        {"Талон за  ЛКК", true},
        {"Внимание !", true},
        {"Желаете ли да ги запишете ?", true},
        {"\"31.02.2026\" не е дата", true},
        {"Полето \"Данъчен N\" побира 12 знака", true},
        {"„31.02.2026“ не е дата. Желаете ли да продължите?", false},
        {"Лекарство \"ОБРАЗЕЦ\" 5 mg", false, true},
        {"Минимално време между два прегледа min.", true},
        {"Folder", true},
        {"Bulgarian (Phonetic) - Windows 7", true},
        {"Грешка: I/O error during \"open\" operation", true},
        {"Данни за лекаря", false},
        {"Оставащ лимит за месеца      ", false},  // blanks at the ends only place a text
        {"Първи ред\n  Втори ред", false},
        {"Файлът nastr.txt е празен; настройката FirstUse/Password е във файла quorvel.conf", false},
        {"Натиснете Enter или Esc", false},
        {"Отчетът е записан като PDF, версия 8004", false},
        {"Програмата Skype не е инсталирана", false},
        {"Педикулоза, причинена от Pediculus humanus capitis", false, true},
        {"01  Благоевград", true, true},
        {"Критични  грешки", true},
        {"Брой листи :2", true},
        {"Пациент с ЕГН :", true},
        {"ЕГН:8503150028", true},
        {"Обработката е приключила! Брой листи:%1", true},
        {"амб. лист N:7!", true},
        {"Брой листи: 2", false},
        {"Код на РЗОК:", false},  // the value follows on its own
        {"Часът е 10:30, следващият в %1:%2", false},
        {"Адресът https://example.bg/status отговаря в 10:30", false},
        {"ОБ001", false, true},  // a code of the practice's data
        {"ЕГН: 8503150028и амб. лист N: 2!", true},
        {"Рецепта - Преглед1", true},
        {"Има коректно въведени данни за %1пациента", true},
        {"Издадени направления бланка МЗ-НЗОК № 3А", false},
        {"ЕГН: 8503150028 и амб. лист N: 2!", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!wordingFault(QString::fromUtf8(c.text), c.list).isEmpty(), c.faulty) << c.text;
}

QString joinFault(const QString& args);

// A value joined to a text in the call that shows them: after a colon it needs a blank, and a word after it too.
TEST(UserTexts, TheJoinRuleFindsAValueRunIntoItsText)
{
    const struct {
        const char* args;
        bool faulty;
    } cases[] = {
        {R"(QStringLiteral("Липсва анамнеза за пациент с ЕГН:") + tail)", true},
        {R"(egn + QStringLiteral("и амб. лист N: ") + n)", true},
        {R"(patientEgnText(     ) + QStringLiteral("и амб. лист N: "))", true},
        {R"(QStringLiteral("Липсва анамнеза за пациент с ЕГН: ") + tail)", false},
        {R"(QStringLiteral("ЕГН:") + QStringLiteral(" 8503150028"))", false},
        {R"(egn + QStringLiteral(" и амб. лист N: ") + n + QStringLiteral("!"))", false},
        {R"(QStringLiteral("Отчетът ") + QStringLiteral("е записан"))", false},
        {R"(note + QStringLiteral("Натиснете „Преглед“."))", false},
    };
    for (const auto& c : cases) EXPECT_EQ(!joinFault(QString::fromUtf8(c.args)).isEmpty(), c.faulty) << c.args;
}

// --- the messages, read from the sources ---

// A C++ source with its comments taken out and its character literals blanked, so that only string literals hold text.
QString codeOf(const QString& source)
{
    QString out;
    out.reserve(source.size());
    for (qsizetype i = 0; i < source.size();) {
        const QChar c = source.at(i);
        if (c == u'R' && source.mid(i + 1, 1) == QLatin1String("\"") && (i == 0 || !source.at(i - 1).isLetterOrNumber())) {
            // A raw literal (a request or a document, never a message): left out whole.
            const qsizetype open = source.indexOf(QLatin1Char('('), i);
            const QString end = QLatin1Char(')') + source.mid(i + 2, open - i - 2) + QLatin1Char('"');
            const qsizetype close = source.indexOf(end, open);
            out += QStringLiteral("\"\"");
            i = close < 0 ? source.size() : close + end.size();
        } else if (c == u'"' || c == u'\'') {
            qsizetype j = i + 1;
            while (j < source.size() && source.at(j) != c) j += source.at(j) == u'\\' ? 2 : 1;
            out += c == u'"' ? source.mid(i, j + 1 - i) : QStringLiteral("' '");
            i = j + 1;
        } else if (source.mid(i, 2) == QLatin1String("//")) {
            const qsizetype end = source.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? source.size() : end;
        } else if (source.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = source.indexOf(QLatin1String("*/"), i);
            i = end < 0 ? source.size() : end + 2;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// The end of the bracketed part that opens at code[open] ('(' or '{'), string literals skipped.
qsizetype closing(const QString& code, qsizetype open)
{
    const QChar opening = code.at(open), closer = opening == u'(' ? u')' : u'}';
    int depth = 0;
    for (qsizetype i = open; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == u'"') {
            for (++i; i < code.size() && code.at(i) != u'"';) i += code.at(i) == u'\\' ? 2 : 1;
        } else if (c == opening) {
            ++depth;
        } else if (c == closer && --depth == 0) {
            return i;
        }
    }
    return code.size();
}

// What of a call's arguments can become its text: a call nested in them is left out (a key looked up, a path, a
// number), but for the calls that only make or fill a text, and a function of the program is kept as its name.
QString textArguments(const QString& args)
{
    static const QSet<QString> keepsText{QStringLiteral("QStringLiteral"), QStringLiteral("QString"),
                                         QStringLiteral("QLatin1String"), QStringLiteral("fromUtf8"),
                                         QStringLiteral("fromLatin1"), QStringLiteral("u"), QStringLiteral("arg")};
    QString out = args;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out.at(i) == u'"') {
            for (++i; i < out.size() && out.at(i) != u'"';) i += out.at(i) == u'\\' ? 2 : 1;
            continue;
        }
        if (out.at(i) != u'(') continue;
        qsizetype name = i;
        while (name > 0 && out.at(name - 1).isSpace()) --name;
        if (name > 0 && out.at(name - 1) == u'>') {  // findChild<QLabel*>(...)
            const qsizetype open = out.lastIndexOf(QLatin1Char('<'), name - 1);
            if (open > 0) name = open;
        }
        const qsizetype nameEnd = name;
        while (name > 0 && (out.at(name - 1).isLetterOrNumber() || out.at(name - 1) == u'_')) --name;
        if (name == nameEnd || keepsText.contains(out.mid(name, nameEnd - name))) continue;
        const qsizetype close = closing(out, i);
        out.replace(i + 1, close - i - 1, QString(close - i - 1, QLatin1Char(' ')));
    }
    return out;
}

// Whether a call's arguments are more than one: a comma outside brackets and string literals.
bool topLevelComma(const QString& args)
{
    int depth = 0;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QChar c = args.at(i);
        if (c == u'"') {
            for (++i; i < args.size() && args.at(i) != u'"';) i += args.at(i) == u'\\' ? 2 : 1;
        } else if (c == u'(' || c == u'{' || c == u'[') {
            ++depth;
        } else if (c == u')' || c == u'}' || c == u']') {
            --depth;
        } else if (c == u',' && depth == 0) {
            return true;
        }
    }
    return false;
}

// The texts written in code: each run of adjacent string literals is one text, its escapes read.
QStringList literalTexts(const QString& code)
{
    static const QRegularExpression run(QStringLiteral(R"x((?:"(?:[^"\\\n]|\\.)*"\s*)+)x"));
    static const QRegularExpression literal(QStringLiteral(R"x("((?:[^"\\\n]|\\.)*)")x"));
    QStringList out;
    for (auto it = run.globalMatch(code); it.hasNext();) {
        QString text;
        for (auto parts = literal.globalMatch(it.next().captured()); parts.hasNext();) {
            const QString part = parts.next().captured(1);
            for (qsizetype i = 0; i < part.size(); ++i) {
                if (part.at(i) != u'\\' || i + 1 == part.size()) {
                    text += part.at(i);
                    continue;
                }
                const QChar e = part.at(++i);
                text += e == u'n' ? QChar(u'\n') : e == u't' ? QChar(u'\t') : e;
            }
        }
        out << text;
    }
    return out;
}

struct SourceText {
    QString file;
    int line;
    QString via;  // the constant or function it was found through; empty when written in the call
    QString text;
    QString joinFault = {};  // a text and the value joined to it in the call that read as one word (see joinFault)
};

// What keeps a text and a value that the call joins to it (text + value, value + text) from reading as written:
// the value right after a colon ("ЕГН:" + egn), or a sentence going on right after the value (egn + "и амб. лист";
// a sentence that begins after it, with its capital, follows a value that ends the one before). A value joined to a
// text is any operand that is not a literal itself.
QString joinFault(const QString& args)
{
    static const QRegularExpression colonThenValue(
        QStringLiteral(R"x(:"\s*\)?\s*\+\s*(?!(?:QStringLiteral\s*\(\s*|QString\s*\(\s*)?"[\s,.!?;)])(?=[\w(]))x"));
    static const QRegularExpression valueThenWord(
        QStringLiteral(R"x((?:[\w\]]|(?<!")\))\s*\+\s*(?:QStringLiteral\s*\(\s*|QString\s*\(\s*)?"[а-яёѝ])x"));
    if (colonThenValue.match(args).hasMatch()) return QStringLiteral("a value joined right after \":\"");
    if (valueThenWord.match(args).hasMatch()) return QStringLiteral("a word joined right after a value");
    return {};
}

class ProgramSources {
public:
    ProgramSources()
    {
        const QDir root(QStringLiteral(QUORVEL_SOURCE_DIR));
        for (const char* folder : {"examination", "fundreports", "online", "patients", "platform", "prescriptions",
                                   "referrals", "registers", "reports", "service", "setup", "shell", "status"}) {
            QDirIterator it(root.filePath(QString::fromLatin1(folder)), {QStringLiteral("*.cpp"), QStringLiteral("*.h"),
                                                                        QStringLiteral("*.inc")},
                            QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                if (!f.open(QIODevice::ReadOnly)) continue;
                code_[root.relativeFilePath(f.fileName())] = codeOf(QString::fromUtf8(f.readAll()));
            }
        }
        gatherConstants();
    }

    bool empty() const { return code_.empty(); }

    // Every text handed to the message functions, and to the setters of what a window shows once it is open (a
    // status line, a title, a label or a log that the window's work fills, a hint).
    std::vector<SourceText> messageTexts() const
    {
        static const QRegularExpression call(QStringLiteral(
            R"x((?:(?<![\w.>])(?:ui::)?(?:showMessage|ask|offer|keepOrDiscard)|(?:->|\.)(?<setter>setText|setWindowTitle|)x"
            R"x(setLabelText|setPlainText|appendPlainText|setToolTip|setStatusTip|setPlaceholderText|setTitle)|)x"
            // the lines of a report's board of findings
            R"x((?:->|\.)(?:critical|criticalWithoutFlag|warning|paid|appendCritical|appendWarning|appendPaid))\s*\()x"));
        std::vector<SourceText> out;
        for (const auto& [file, code] : code_) {
            if (file.startsWith(QLatin1String("platform/ui/Messages."))) continue;  // where they are made
            for (auto it = call.globalMatch(code); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                const qsizetype open = m.capturedEnd() - 1;
                const QString args = textArguments(code.mid(open + 1, closing(code, open) - open - 1));
                // A widget's setter takes the text alone; a setter of two (a cell's address, a printed form's field
                // and the value) fills a file or a print, whose words are the fund's or the form's.
                if (m.capturedLength(QStringLiteral("setter")) > 0 && topLevelComma(args)) continue;
                const int line = int(code.left(m.capturedStart()).count(QLatin1Char('\n'))) + 1;
                if (const QString fault = joinFault(args); !fault.isEmpty())
                    out.push_back({file, line, QString(), code.mid(open + 1, closing(code, open) - open - 1).simplified(), fault});
                QSet<QString> visited;
                gather(file, line, args, QString(), 0, visited, out);
            }
        }
        return out;
    }

private:
    // The texts of part (a call's arguments, or the body of a function they call): its literals, the constants it
    // names, and the texts of the functions of the same file it calls, a few calls deep.
    void gather(const QString& file, int line, const QString& part, const QString& via, int depth, QSet<QString>& visited,
                std::vector<SourceText>& out) const
    {
        static const QRegularExpression identifier(QStringLiteral(R"x(\b([A-Za-z_]\w*)\b(\s*\()?)x"));
        static const QRegularExpression literal(QStringLiteral(R"x("(?:[^"\\\n]|\\.)*")x"));
        for (const QString& t : literalTexts(part)) out.push_back({file, line, via, t});
        QString names = part;
        names.remove(literal);
        for (auto ids = identifier.globalMatch(names); ids.hasNext();) {
            const QRegularExpressionMatch id = ids.next();
            const QString name = id.captured(1);
            if (visited.contains(name)) continue;
            visited << name;
            if (id.capturedLength(2) == 0) {
                for (const QString& t : constantTexts(file, name)) out.push_back({file, line, name, t});
            } else if (depth < 3) {
                for (const QString& body : functionBodies(code_.at(file), name))
                    gather(file, line, textArguments(body), name + QStringLiteral("()"), depth + 1, visited, out);
            }
        }
    }

    // Constants that hold a text: "kName = QStringLiteral(...)", "const char* const kName = ...", "nameText = ...".
    void gatherConstants()
    {
        static const QRegularExpression constant(QStringLiteral(
            R"x(\b(k[A-Z]\w*|\w+Text)\s*=\s*(?:QStringLiteral\(|QString::fromUtf8\(|QString\()?\s*((?:"(?:[^"\\\n]|\\.)*"\s*)+))x"));
        for (const auto& [file, code] : code_)
            for (auto it = constant.globalMatch(code); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                constants_[m.captured(1)][file] << literalTexts(m.captured(2));
            }
    }

    // The texts of the constant name as used in file: its own when file has one of that name, else those of every
    // other file (a header's).
    QStringList constantTexts(const QString& file, const QString& name) const
    {
        const auto c = constants_.find(name);
        if (c == constants_.end()) return {};
        if (const auto own = c->second.find(file); own != c->second.end()) return own->second;
        QStringList out;
        for (const auto& [other, texts] : c->second) out << texts;
        return out;
    }

    // The bodies of the functions of code named name that return a QString.
    static QStringList functionBodies(const QString& code, const QString& name)
    {
        const QRegularExpression definition(
            QStringLiteral(R"x(\bQString\s+(?:\w+::)*%1\s*\([^;{)]*\)\s*(?:const\s*)?\{)x").arg(name));
        QStringList out;
        for (auto it = definition.globalMatch(code); it.hasNext();) {
            const qsizetype open = it.next().capturedEnd() - 1;
            out << code.mid(open, closing(code, open) - open);
        }
        return out;
    }

    std::map<QString, QString> code_;
    std::map<QString, std::map<QString, QStringList>> constants_;  // name: file: texts
};

TEST(UserTexts, EveryMessageReadsAsBulgarian)
{
    const ProgramSources sources;
    ASSERT_FALSE(sources.empty()) << QUORVEL_SOURCE_DIR;
    const std::vector<SourceText> texts = sources.messageTexts();
    // The three ways a text reaches a message box are all read.
    const auto found = [&texts](auto pred) { return std::any_of(texts.begin(), texts.end(), pred); };
    EXPECT_TRUE(found([](const SourceText& t) { return t.via.isEmpty(); }));
    EXPECT_TRUE(found([](const SourceText& t) { return t.via.startsWith(QLatin1Char('k')); }));
    EXPECT_TRUE(found([](const SourceText& t) { return t.via.endsWith(QLatin1String("()")); }));
    QSet<QString> told;
    for (const SourceText& t : texts) {
        const QString fault = t.joinFault.isEmpty() ? wordingFault(t.text) : t.joinFault;
        if (fault.isEmpty() || told.contains(t.text)) continue;
        told << t.text;
        ADD_FAILURE_AT(t.file.toUtf8().constData(), t.line)
            << fault.toStdString() << (t.via.isEmpty() ? std::string() : " (through " + t.via.toStdString() + ")")
            << ": \"" << t.text.toStdString() << "\"";
    }
}

// --- the windows, as the main menu opens them ---

QString plain(const QString& text)
{
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

struct ShownText {
    QString text;
    bool list = false;  // an entry of a choice list
    const char* kind = "";
};

// The texts of window a doctor reads: its title, and the texts of its labels, buttons, frames, tabs, column headings,
// choice lists and read-only texts (not the data rows of its grids, nor what is typed).
std::vector<ShownText> windowTexts(QWidget* window)
{
    std::vector<ShownText> out{{window->windowTitle(), false, "title"}};
    const auto add = [&out](const QString& text, const char* kind) { out.push_back({text, false, kind}); };
    for (QLabel* l : window->findChildren<QLabel*>()) add(plain(l->text()), "label");
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) add(QString(b->text()).remove(QLatin1Char('&')), "button");
    for (QGroupBox* g : window->findChildren<QGroupBox*>()) add(QString(g->title()).remove(QLatin1Char('&')), "frame");
    for (QTabBar* t : window->findChildren<QTabBar*>())
        if (!qobject_cast<QMdiArea*>(t->parentWidget()))
            for (int i = 0; i < t->count(); ++i) add(QString(t->tabText(i)).remove(QLatin1Char('&')), "tab");
    for (QAbstractItemView* v : window->findChildren<QAbstractItemView*>()) {
        if (!v->model()) continue;
        QHeaderView* h = nullptr;
        if (auto* t = qobject_cast<QTableView*>(v)) h = t->horizontalHeader();
        else if (auto* t = qobject_cast<QTreeView*>(v)) h = t->header();
        if (h && !h->isHidden())
            for (int i = 0; i < h->count(); ++i) add(v->model()->headerData(i, Qt::Horizontal).toString(), "column");
    }
    for (QComboBox* c : window->findChildren<QComboBox*>())
        if (!c->isEditable())
            for (int i = 0; i < c->count(); ++i) out.push_back({c->itemText(i), true, "list entry"});
    // The texts a window gives to read (its instructions, what its work found), not those typed into it.
    for (QPlainTextEdit* t : window->findChildren<QPlainTextEdit*>())
        if (t->isReadOnly()) add(t->toPlainText(), "text");
    for (QTextEdit* t : window->findChildren<QTextEdit*>())
        if (t->isReadOnly()) add(t->toPlainText(), "text");
    return out;
}

class Reading {
public:
    void read(const QString& where, const QString& text, bool list = false)
    {
        // The name the practice gave its account is its own ("Превключване към друг лекар" lists it).
        if (text == QLatin1String(setup::kDefaultFirstUserName)) return;
        const QString fault = wordingFault(text, list);
        if (!fault.isEmpty() && !told_.contains(text)) {
            told_ << text;
            ADD_FAILURE() << where.toStdString() << ": " << fault.toStdString() << ": \"" << text.toStdString() << "\"";
        }
    }
    void readWindow(const QString& where, QWidget* w)
    {
        for (const ShownText& t : windowTexts(w))
            read(QStringLiteral("%1 / %2, %3").arg(where, w->objectName(), QLatin1String(t.kind)), t.text, t.list);
    }
    void readMessages(const QString& where, ui::RecordingSink& messages)
    {
        for (const ui::MessageRecord& r : messages.records) {
            read(where + " (message)", r.caption);
            read(where + " (message)", r.text);
        }
        messages.records.clear();
    }

private:
    QSet<QString> told_;
};

void readTheProgram(test::DeskProgram& desk)
{
    ASSERT_NE(desk.main, nullptr);
    TMainForm& main = *desk.main;
    Reading reading;
    // What the log-in brought up: the main window with its start page, the first steps of a new practice.
    reading.readMessages(QStringLiteral("log-in"), desk.messages);
    reading.readWindow(QStringLiteral("main window"), &main);
    for (const QPointer<QWidget>& w : test::commandWindows(main)) reading.readWindow(QStringLiteral("log-in"), w);
    test::closeWindows(test::commandWindows(main));
    // The doctor's data as a new practice fills them in first.
    seams::call(seams::ShowPersData);
    QCoreApplication::processEvents();
    for (const QPointer<QWidget>& w : test::commandWindows(main)) reading.readWindow(QStringLiteral("first steps"), w);
    reading.readMessages(QStringLiteral("first steps"), desk.messages);
    test::closeWindows(test::commandWindows(main));

    for (QMenu* menu : main.menuBar()->findChildren<QMenu*>()) {
        reading.read(QStringLiteral("menu"), QString(menu->title()).remove(QLatin1Char('&')));
        for (QAction* a : menu->actions())
            if (a->isVisible()) reading.read(QStringLiteral("menu ") + menu->title(), QString(a->text()).remove(QLatin1Char('&')));
    }

    // A modal window a command runs is read and closed while it waits; a document a command writes is not opened.
    QString current;
    QTimer watch;
    watch.setInterval(30);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            reading.readWindow(current, d);
            d->reject();
        }
    });
    watch.start();
    office::setDesktopOpener([](const QString&) { return true; });
    for (const QString& item : test::menuCommands()) {
        current = item;
        const QList<QPointer<QWidget>> before = test::commandWindows(main);
        mainmenu::run(item);
        QCoreApplication::processEvents();
        reading.readMessages(item, desk.messages);
        QList<QPointer<QWidget>> mine;
        for (const QPointer<QWidget>& w : test::commandWindows(main))
            if (!before.contains(w)) mine << w;
        for (const QPointer<QWidget>& w : mine) reading.readWindow(item, w);
        test::closeWindows(mine);
        reading.readMessages(item, desk.messages);  // what closing them said
    }
    office::setDesktopOpener({});
}

TEST(UserTexts, EveryWindowOfTheMainMenuReadsAsBulgarianForAGeneralPractitioner)
{
    test::DeskProgram desk(test::DeskProgram::Practice::GeneralPractitioner);
    readTheProgram(desk);
}

TEST(UserTexts, EveryWindowOfTheMainMenuReadsAsBulgarianForASpecialist)
{
    test::DeskProgram desk(test::DeskProgram::Practice::Specialist);
    readTheProgram(desk);
}

}  // namespace
