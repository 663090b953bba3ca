#pragma once
// The flat XML records the maker's web service receives (examinations, referrals): elements written one after
// another on one line, their character data escaped so that a parser gives back the very text.

#include <QString>

namespace quorvel {

// Character data of an element: the five markup characters as the standard references, line ends as character
// references (the record stays on one line and reads back unchanged), characters XML cannot carry left out.
QString xmlEscaped(const QString& value);

class RecordXml {
public:
    void open(const char* name) { text_ += QLatin1Char('<') + QLatin1String(name) + QLatin1Char('>'); }
    void close(const char* name) { text_ += QLatin1String("</") + QLatin1String(name) + QLatin1Char('>'); }
    void element(const char* name, const QString& value)
    {
        open(name);
        text_ += xmlEscaped(value);
        close(name);
    }
    const QString& text() const { return text_; }

private:
    QString text_;
};

}  // namespace quorvel
