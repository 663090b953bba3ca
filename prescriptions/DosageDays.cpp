/*
 * Turns a dosage signature into arithmetic, computes its value and derives how many days the
 * packages last. A signature is first rewritten as an expression, which a small recursive-descent
 * evaluator reads one character at a time; the result, cut to three decimals, is the daily dose
 * that the caller hands to the day count together with the package's units. Unreadable input ends
 * as 0 in the public numeric functions, and only the expression evaluator itself tells "no value"
 * apart from zero.
 */
#include "prescriptions/DosageDays.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace quorvel::dosage {

namespace {

bool isXLetter(QChar c)
{
    return c == QLatin1Char('x') || c == QLatin1Char('X') || c == QChar(0x0445) || c == QChar(0x0425);
}

// One evaluation: the text, the position of the next character and one character of look-ahead, the tab
// standing for the end.
class Evaluator {
public:
    explicit Evaluator(const QString& text) : text_(text) {}

    std::optional<double> run()
    {
        pos_ = 0;
        const double v = sum();
        if (failed_ || !std::isfinite(v)) return std::nullopt;
        return v;
    }

private:
    // Moves ch_ to the next non-blank character. Since blanks vanish here, "1 2" is read as the
    // number 12.
    void next()
    {
        for (;;) {
            if (pos_ >= text_.size()) {
                ch_ = QLatin1Char('\t');
                return;
            }
            ch_ = text_.at(pos_++);
            if (ch_ != QLatin1Char(' ')) return;
        }
    }
    double checked(double v)
    {
        if (!std::isfinite(v)) failed_ = true;
        return v;
    }
    // Each level leaves ch_ on the first character it did not use, so the operator after a product
    // is already in ch_ when the loop tests it.
    double sum()
    {
        double v = product();
        while (!failed_ && (ch_ == QLatin1Char('+') || ch_ == QLatin1Char('-'))) {
            const bool plus = ch_ == QLatin1Char('+');
            const double r = product();
            v = checked(plus ? v + r : v - r);
        }
        return v;
    }
    double product()
    {
        double v = factor();
        while (!failed_ && (ch_ == QLatin1Char('*') || ch_ == QLatin1Char('/'))) {
            const bool times = ch_ == QLatin1Char('*');
            const double r = factor();
            if (failed_) break;
            if (!times && r == 0.0) {
                failed_ = true;
                break;
            }
            v = checked(times ? v * r : v / r);
        }
        return v;
    }
    // Reads its own first character, so callers must not call next() before it. A sign binds
    // tighter than "*": "-2*3" is (-2)*3.
    double factor()
    {
        next();
        if (failed_) return 0;
        if (ch_.isDigit() && ch_.unicode() < 128) {
            QString number;
            while ((ch_.isDigit() && ch_.unicode() < 128) || ch_ == QLatin1Char('.')) {
                number += ch_;
                next();
            }
            bool ok = false;
            const double v = valPrefix(number, &ok);
            if (!ok) failed_ = true;  // beyond double precision
            return checked(v);
        }
        if (ch_ == QLatin1Char('(')) {
            const double v = sum();
            next();  // over the closing parenthesis, or whatever stands there
            return v;
        }
        if (ch_ == QLatin1Char('+')) return factor();
        if (ch_ == QLatin1Char('-')) return -factor();
        // A factor that begins with anything else (a point, an operator, the end) has no value.
        failed_ = true;
        return 0;
    }
    // The text up to its second point; a trailing point is allowed.
    static double valPrefix(const QString& number, bool* ok)
    {
        // "1.2.3" is cut to "1.2", and "1..5" to "1." and then "1".
        const qsizetype first = number.indexOf(QLatin1Char('.'));
        const qsizetype second = first < 0 ? -1 : number.indexOf(QLatin1Char('.'), first + 1);
        QString head = second < 0 ? number : number.left(second);
        if (head.endsWith(QLatin1Char('.'))) head.chop(1);
        return QLocale::c().toDouble(head, ok);
    }

    // Only a reference: the text must outlive the evaluator, as it does in evaluateExpression,
    // where both last for one expression.
    const QString& text_;
    qsizetype pos_ = 0;
    QChar ch_;
    // Never reset, so an evaluator that has failed stays failed; the loops stop on it and run()
    // gives nothing.
    bool failed_ = false;
};

}  // namespace

QString signatureExpression(const QString& signature)
{
    QString out;
    int open = 0;
    for (const QChar c : signature) {
        if ((c.isDigit() && c.unicode() < 128) || c == QLatin1Char('.')) {
            out += c;
        } else if (c == QLatin1Char(',')) {
            out += QLatin1Char('.');
        } else if (c == QLatin1Char('-')) {
            out += QLatin1Char('+');
        } else if (c == QLatin1Char('/')) {
            out += QLatin1Char('/');
        } else if (isXLetter(c)) {
            // At most two groups are open at once. The first stays open to the end, and from the
            // third x-letter on the inner one is closed before the next opens: "1x2x3x4" becomes
            // "1*(2*(3)*(4))".
            if (open > 1) {
                out += QLatin1Char(')');
                --open;
            }
            out += QLatin1String("*(");
            ++open;
        }
    }
    out += QString(open, QLatin1Char(')'));
    return out;
}

std::optional<double> evaluateExpression(const QString& expression) { return Evaluator(expression).run(); }

double dailyDose(const QString& signature)
{
    const std::optional<double> v = evaluateExpression(signatureExpression(signature));
    if (!v) return 0;
    // Three decimals, through their text so that the dose is the one a doctor would read off it.
    bool ok = false;
    // "1/3" gives 0.333, and a dose below 0.0005 becomes 0, which days() answers with 0.
    const double rounded = QLocale::c().toDouble(QString::number(*v, 'f', 3), &ok);
    return ok ? rounded : 0;
}

int unitsPerPackage(const QString& pack)
{
    qsizetype i = 0;
    while (i < pack.size() && !(pack.at(i).isDigit() && pack.at(i).unicode() < 128)) ++i;
    const qsizetype from = i;
    while (i < pack.size() && pack.at(i).isDigit() && pack.at(i).unicode() < 128) ++i;
    if (i == from) return 0;
    bool ok = false;
    const int units = pack.mid(from, i - from).toInt(&ok);
    return ok ? units : 0;
}

int days(int unitsPerPackage, const QString& packagesText, double dailyDose)
{
    bool ok = false;
    const int packages = packagesText.trimmed().toInt(&ok);
    if (!ok || dailyDose == 0.0 || !std::isfinite(dailyDose)) return 0;
    // The product is taken in 64 bits because two int factors can exceed int. Two packages of 30
    // at 4 a day give 60 / 4 = 15.
    const double quotient = double(qint64(unitsPerPackage) * qint64(packages)) / dailyDose;
    if (!std::isfinite(quotient)) return 0;
    // Half to the even integer: 7.5 is 8, 2.5 is 2.
    const double rounded = std::nearbyint(quotient);
    // The range is tested while the value is still a double, as converting one outside int's range
    // is undefined.
    if (rounded > double(std::numeric_limits<int>::max()) || rounded < double(std::numeric_limits<int>::min()))
        return 0;
    return int(rounded);
}

}  // namespace quorvel::dosage
