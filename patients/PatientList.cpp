#include "patients/PatientList.h"

#include "patients/PatientRules.h"
#include "platform/office/WorkbookReader.h"
#include "platform/text/Cp1251.h"

namespace quorvel::patients {

const std::array<QString, PatientListColumnCount>& patientListHeaders()
{
    static const std::array<QString, PatientListColumnCount> headers{
        QStringLiteral("ЕГН/ЛНЧ"),  QStringLiteral("Име, презиме и фамилия"), QStringLiteral("Област"),
        QStringLiteral("Община"),   QStringLiteral("Нас. място"),            QStringLiteral("Адрес"),
        QStringLiteral("Телефон"),  QStringLiteral("РЗОК N:"),               QStringLiteral("Здравен район N:")};
    return headers;
}

QString listCellText(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c == u'\r' || c == u'\n' || c == u'"' || c == u'&' || c == u'\'' || c == u'<' || c == u'>') c = u' ';
    return out;
}

QString listEgnDigits(const QString& cell)
{
    // Every digit of the cell counts: eleven digits, or two numbers in one cell, are no personal number, and the
    // row is named instead of a person being placed under the first ten of them.
    QString digits;
    for (QChar c : cell)
        if (c >= u'0' && c <= u'9') digits += c;
    return digits.size() == 10 ? digits : QString();
}

QString egnOfNumberCell(const QString& shown)
{
    if (shown.isEmpty() || shown.size() >= 10) return {};
    for (QChar c : shown)
        if (c < u'0' || c > u'9') return {};
    const QString egn = QString(10 - shown.size(), u'0') + shown;
    const EgnFacts facts = analyseEgn(egn);
    return facts.checkDigitOk && facts.birthDate.isValid() ? egn : QString();
}

namespace {

constexpr int kFirstListRow = 5;

// A formula the workbook keeps no result of, as the grid shows it.
QString formulaCell(const QString& formula)
{
    return QStringLiteral("=") + (formula.isEmpty() ? QStringLiteral("?") : formula.simplified());
}

}  // namespace

namespace {

// One sheet row as the grid takes it.
PatientListRow workbookRow(const office::Workbook& book, int n, const QString& rzok, const QString& region)
{
    static constexpr int sourceColumns[] = {1, 3, 4, 5, 6, 7};  // B, D, E, F, G, H
    PatientListRow row;
    if (const auto formula = book.uncalculatedFormula(n, 0)) {
        row[ListEgn] = formulaCell(*formula);
    } else {
        const QString a = book.text(n, 0);
        QString egn = listEgnDigits(a);
        if (egn.isEmpty() && book.isNumber(n, 0)) egn = egnOfNumberCell(a);
        // A cell without ten digits, an empty one too, goes into the grid as it is: the check names that row,
        // instead of the person vanishing from the list unseen.
        row[ListEgn] = egn.isEmpty() ? listCellText(a).trimmed() : egn;
    }
    for (int i = 0; i < 6; ++i) {
        const auto formula = book.uncalculatedFormula(n, sourceColumns[i]);
        row[size_t(ListFullName + i)] = formula ? formulaCell(*formula) : listCellText(book.text(n, sourceColumns[i]));
    }
    row[ListRzok] = rzok;
    row[ListRegion] = region;
    return row;
}

// The sheet row that ends the list: the first wholly blank one from row 5 on.
int listEnd(const office::Workbook& book)
{
    int end = kFirstListRow;
    while (!book.rowIsBlank(end)) ++end;
    return end;
}

}  // namespace

PatientList listFromWorkbook(const office::Workbook& book, const QString& rzok, const QString& region)
{
    PatientList rows;
    for (int n = kFirstListRow; !book.rowIsBlank(n); ++n) rows.push_back(workbookRow(book, n, rzok, region));
    return rows;
}

PatientList unreadWorkbookRows(const office::Workbook& book, const QString& rzok, const QString& region)
{
    PatientList rows;
    for (int n = listEnd(book) + 1; n <= book.lastRow(); ++n)
        if (!book.rowIsBlank(n)) rows.push_back(workbookRow(book, n, rzok, region));
    return rows;
}

QString unreadRowsNotice(const office::Workbook& book)
{
    const int end = listEnd(book);
    int from = end + 1;
    while (from <= book.lastRow() && book.rowIsBlank(from)) ++from;
    if (from > book.lastRow()) return {};
    return QStringLiteral("Листата свършва на празния ред %1 на листа, но след него има още попълнени редове (от %2 до "
                          "%3), които не са прочетени: пациентите в тях няма да бъдат поставени, но и няма да бъдат "
                          "отписани. Ако в тях има пациенти, премахнете празния ред или, ако той съдържа формули, "
                          "отворете файла в Excel или LibreOffice Calc, запишете го и го заредете отново.")
        .arg(end)
        .arg(from)
        .arg(book.lastRow());
}

PatientList listFromClipboard(const QString& text)
{
    PatientList rows;
    PatientListRow row;
    QString cell;
    int column = 0;
    bool rowHasText = false;
    const auto endCell = [&] {
        if (column < PatientListColumnCount) row[size_t(column)] = cell;
        if (!cell.isEmpty()) rowHasText = true;
        cell.clear();
        ++column;
    };
    const auto endRow = [&] {
        endCell();
        rows.push_back(row);
        row = {};
        column = 0;
        rowHasText = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\t') {
            endCell();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            endRow();
            ++i;
        } else if (c == u'\n') {
            endRow();
        } else {
            cell += c;
        }
    }
    // A last line without its line end still counts.
    if (!cell.isEmpty() || column > 0) {
        endCell();
        if (rowHasText) rows.push_back(row);
    }
    while (!rows.empty()) {
        bool empty = true;
        for (const QString& s : rows.back()) empty = empty && s.isEmpty();
        if (!empty) break;
        rows.pop_back();
    }
    return rows;
}

ListName splitListName(const QString& fullName)
{
    const QStringList words = fullName.split(u' ');
    const auto word = [&](int i) { return i < words.size() ? words[i].toUpper() : QString(); };
    return {word(0), word(1), word(2)};
}

std::optional<QString> listCode(const QString& code)
{
    if (code.size() == 1) return QStringLiteral("0") + code;
    if (code.size() == 2) return code;
    return std::nullopt;
}

namespace {

// What is wrong with one row, or nothing when it can be stored.
QString rowFault(const PatientListRow& row)
{
    // A formula the workbook keeps no result of: nothing to store, and the doctor can have it calculated.
    for (size_t c = 0; c < size_t(ListRzok); ++c)
        if (row[c].startsWith(u'='))
            return QStringLiteral("В колона „%1“ има формула без изчислена стойност (%2). Отворете файла в Excel "
                                  "или LibreOffice Calc, запишете го и заредете листата отново.")
                .arg(patientListHeaders()[c], row[c]);
    const QString& egn = row[ListEgn];
    if (egn.trimmed().isEmpty()) return QStringLiteral("Липсва ЕГН.");
    bool digits = egn.size() == 10;
    for (QChar c : egn) digits = digits && c >= u'0' && c <= u'9';
    if (!digits) return QStringLiteral("Грешно ЕГН „%1“! ЕГН трябва да съдържа точно 10 цифри.").arg(egn);
    if (row[ListRzok].isEmpty()) return QStringLiteral("Грешен код на РЗОК!");
    if (row[ListRegion].isEmpty()) return QStringLiteral("Грешен код на здравен район!");
    if (!listCode(row[ListRzok])) return QStringLiteral("Грешен код на РЗОК! Брой символи различен от 2.");
    if (!listCode(row[ListRegion])) return QStringLiteral("Грешен код на здравен район! Брой символи различен от 2.");
    // A letter the database cannot hold is stored in its plain form ("ü" as "u") and named in the last message; a
    // character without one (a sign, an emoji, a Greek letter) would be stored as "?", so the row waits until it is
    // mended in the grid. A code is stored as it stands or not at all.
    for (const PatientListColumn c : {ListFullName, ListOblast, ListObshtina, ListTown, ListStreet, ListPhone, ListRzok,
                                      ListRegion}) {
        const bool code = c == ListRzok || c == ListRegion;
        const QStringList lacking =
            code ? text::charactersWithoutCp1251Form(row[c]) : text::charactersWithoutPlainForm(row[c]);
        if (lacking.isEmpty()) continue;
        const bool one = lacking.size() == 1;
        return QStringLiteral("В колона „%1“ %2 %3, %4 базата данни не може да съхрани (тя пази текста в кодиране "
                              "Windows-1251). Поправете текста в таблицата.")
            .arg(patientListHeaders()[c], one ? QStringLiteral("има знак") : QStringLiteral("има знаци"),
                 text::namedCharacters(lacking), one ? QStringLiteral("който") : QStringLiteral("които"));
    }
    return {};
}

bool emptyRow(const PatientListRow& row)
{
    for (const QString& cell : row)
        if (!cell.trimmed().isEmpty()) return false;
    return true;
}

// A message box with thousands of lines helps nobody: the first ones are named, the rest counted.
constexpr int kNamedRows = 30;

}  // namespace

ListCheck checkPatientList(const PatientList& rows)
{
    ListCheck check;
    QStringList lines;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (emptyRow(rows[r])) continue;
        const QString fault = rowFault(rows[r]);
        if (fault.isEmpty()) {
            check.valid.push_back(r);
            continue;
        }
        check.bad.push_back(r);
        if (lines.size() < kNamedRows) lines << QStringLiteral("ред %1: %2").arg(r + 1).arg(fault);
    }
    if (check.bad.empty()) return check;
    check.message = QStringLiteral("Следните редове на таблицата не могат да бъдат поставени:\n") + lines.join(u'\n');
    if (check.bad.size() > size_t(kNamedRows))
        check.message += QStringLiteral("\n... и още %1 реда с грешки.").arg(check.bad.size() - size_t(kNamedRows));
    check.message += QStringLiteral("\nТези редове няма да бъдат поставени.");
    return check;
}

}  // namespace quorvel::patients
