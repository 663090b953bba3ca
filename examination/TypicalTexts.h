#pragma once
// Ready-made texts and test sets kept by the practice: one template of the four examination texts per diagnosis
// (TIPIC_DIAG) and named sets of up to six laboratory packages with one test each (TIPIZ_OBSEV). The windows
// edit copies; a save writes only when the copy differs from the row as read, and only when no other workstation
// changed that row since (the update names every value it read).

#include <QString>
#include <QVariant>
#include <array>
#include <optional>
#include <vector>

#include "platform/db/Database.h"

namespace quorvel {

// One typical examination. Texts in the order ANAMNEZA, REAL_CONDIT, TERAPY, IZSLEDV; an empty text is stored
// as null.
struct TypicalTemplate {
    QVariant tipId;  // null for a template not stored yet
    QVariant mkbId;
    std::array<QString, 4> texts;
    bool sameTexts(const TypicalTemplate& o) const { return texts == o.texts; }
};

// One typical test set: a name and six package/test pairs (a null package and an empty test where unused).
struct TestSet {
    QVariant id;  // null for a set not stored yet
    QString name;
    std::array<QVariant, 6> packages;
    std::array<QString, 6> tests;
    bool operator==(const TestSet& o) const;
};

enum class SaveResult { Saved, Unchanged, Conflict };

class TypicalTexts {
public:
    static const std::array<QString, 4>& columns();
    explicit TypicalTexts(db::Database& db) : db_(db) {}

    // The template of a diagnosis; none when the diagnosis has none.
    std::optional<TypicalTemplate> find(const QVariant& mkbId);
    // The first template of the table (the one a fresh window shows before a diagnosis is chosen).
    std::optional<TypicalTemplate> first();
    // One column of a diagnosis's template; null without a template or with an empty text.
    QVariant text(const QVariant& mkbId, const QString& column);
    // Stores edited over asRead: Unchanged when the texts are the same, Conflict when another workstation changed
    // or removed the row, or stored a template of that diagnosis meanwhile.
    SaveResult save(const TypicalTemplate& asRead, const TypicalTemplate& edited, QVariant* newId = nullptr);

private:
    db::Database& db_;
};

struct PackageItem {
    QVariant id;
    QString name;
};
struct TestItem {
    QString code;
    QString name;
};

class TestSets {
public:
    explicit TestSets(db::Database& db) : db_(db) {}
    std::vector<TestSet> all();
    // The enabled packages by name, and the tests of one package by name.
    std::vector<PackageItem> packages();
    std::vector<TestItem> tests(const QVariant& packageId);
    // As TypicalTexts::save; a new set gets its key back in newId.
    SaveResult save(const TestSet& asRead, const TestSet& edited, QVariant* newId = nullptr);

private:
    db::Database& db_;
};

}  // namespace quorvel
