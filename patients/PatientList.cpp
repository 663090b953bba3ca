#include "patients/PatientList.h"

#include "platform/office/WorkbookReader.h"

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
    QString digits;
    for (QChar c : cell) {
        if (c >= u'0' && c <= u'9') digits += c;
        if (digits.size() == 10) return digits;
    }
    return {};
}

PatientList listFromWorkbook(const office::Workbook& book, const QString& rzok, const QString& region)
{
    static constexpr int sourceColumns[] = {1, 3, 4, 5, 6, 7};  // B, D, E, F, G, H
    PatientList rows;
    for (int n = 5;; ++n) {
        const QString a = book.cell(n, 0);
        if (a.isEmpty()) break;
        const QString egn = listEgnDigits(a);
        if (egn.isEmpty()) continue;
        PatientListRow row;
        row[ListEgn] = egn;
        for (int i = 0; i < 6; ++i) row[size_t(ListFullName + i)] = listCellText(book.cell(n, sourceColumns[i]));
        row[ListRzok] = rzok;
        row[ListRegion] = region;
        rows.push_back(row);
    }
    return rows;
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

ListCheck checkPatientList(const PatientList& rows)
{
    ListCheck check;
    for (const PatientListRow& row : rows) {
        if (row[ListEgn].isEmpty()) break;
        const QString& egn = row[ListEgn];
        bool digits = egn.size() == 10;
        for (QChar c : egn) digits = digits && c >= u'0' && c <= u'9';
        if (!digits) {
            check.message = QStringLiteral("Грешно ЕГН \"%1\" на ред %2! ЕГН трябва да съдържа точно 10 цифри. "
                                           "Обработката е прекъсната.")
                                .arg(egn)
                                .arg(check.validRows + 1);
            return check;
        }
        if (row[ListRzok].isEmpty()) {
            check.message = QStringLiteral("Грешен код на РЗОК! Обработката е прекъсната.");
            return check;
        }
        if (row[ListRegion].isEmpty()) {
            check.message = QStringLiteral("Грешен код на здравен район! Обработката е прекъсната.");
            return check;
        }
        if (!listCode(row[ListRzok])) {
            check.message =
                QStringLiteral("Грешен код на РЗОК! Брой символи различен от 2. Обработката е прекъсната.");
            return check;
        }
        if (!listCode(row[ListRegion])) {
            check.message = QStringLiteral(
                "Грешен код на здравен район! Брой символи различен от 2. Обработката е прекъсната.");
            return check;
        }
        ++check.validRows;
    }
    return check;
}

}  // namespace quorvel::patients
