#pragma once
// Where a diagnosis of the ICD-10 list belongs: its chapter and block. A group's name carries the range of codes
// it holds ("Чревни инфекциозни болести (A00–A09)"); a code goes to the narrowest group whose range holds its
// category (its letter and two digits), among the groups the database has and those of a model list (the
// shipped sample's chapters and blocks, or the groups of the file being brought in).

#include <QString>

#include <optional>

namespace quorvel::online {

struct IcdRange {
    QString from, to;  // categories, "A00" and "A09"

    bool contains(const QString& category) const { return from <= category && category <= to; }
    bool overlaps(const IcdRange& other) const { return from <= other.to && other.from <= to; }
    // How many categories the range spans, to find the narrowest of several.
    int span() const;
    bool operator==(const IcdRange&) const = default;
};

// The range at the end of a group's name, "(A00–A09)" or "(A00-A09)" or "(C43)"; none when the name has none.
std::optional<IcdRange> rangeOfGroup(const QString& name);
// The category of a code: "J20.9" -> "J20".
QString categoryOf(const QString& code);

// The group of codes that fit no chapter the database or the model list knows.
inline const QString kOtherCodesGroup = QStringLiteral("Други кодове");

}  // namespace quorvel::online
