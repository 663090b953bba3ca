#pragma once
// "Предходна" of the prescription editor: the patient's prescriptions from examinations before today, newest
// examination first and, within one, in slot order, in the list window "OldRep"; a double click copies a row's
// protocol number and date and its three drug lines into the editor's copy, which the editor's save then judges.
// The list only reads.

#include <QDate>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

class QTableWidget;

namespace quorvel {

class TRecept;

namespace db {
class Database;
}

namespace oldprescriptions {

// Rows 1 to 53 of the list; an examination is begun only while fewer than this many rows are filled, and all its
// prescriptions are then listed, so one examination's prescriptions are never split.
constexpr int kRows = 53;
constexpr int kStartBelow = 44;

struct Row {
    int rpformId = 0;
    QDate date;  // of the examination
    std::array<QString, 3> mkbCode, sellName;
    std::array<QVariant, 3> days;
};

// The list, read in a read-only transaction of its own; today's examinations are left out.
std::vector<Row> list(db::Database& db, const QVariant& patientId, const QDate& today);

// What a double click copies: the protocol number and date and the three drug lines (GENZAM, PACK_NUM, DAYS,
// MKB_ID, SIGNATURE, MED_ID; all empty for a drug the prescription has not). Nothing when no row has the key.
struct Copied {
    QVariant protocolNumber, protocolDate;
    std::array<QVariantMap, 3> lines;
};
std::optional<Copied> read(db::Database& db, int rpformId);

}  // namespace oldprescriptions

// "Рецепти от последния амбулаторен лист".
class TOldRecept : public QWidget {
    Q_OBJECT
public:
    TOldRecept(TRecept& editor, std::vector<oldprescriptions::Row> rows);
    QTableWidget* StringGrid1;
    // RPFORM_ID of the prescription in grid row 1..53, 0 for a row without one.
    std::array<int, oldprescriptions::kRows + 1> OldRpIds{};
    // A row without a prescription leaves the editor as it is.
    void StringGrid1DblClick(int row);

private:
    QPointer<TRecept> editor_;
};

}  // namespace quorvel
