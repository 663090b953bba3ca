#pragma once
// The green prescription of an examination (controlled substances): one GREENRECEPT row with up to three drugs and
// one diagnosis, linked by the examination's GREENRP_ID. The editor "GreenRecept" edits its own copy of the row;
// "Запис" checks it and stores it in one unit of work (GreenSaver), and only after the commit does the
// examination record learn the new row's key and the therapy line of drug I.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QPointer>
#include <QWidget>
#include <array>
#include <optional>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace quorvel {

class TMDIChild;
class TDBLookupComboBox;

namespace db {
class Database;
}

namespace greenrx {

// The 70 names of the pick list, in the order of their Bulgarian names.
const QStringList& drugNames();

// The columns the editor writes (all but the key).
extern const char* const kColumns[16];

// The stored row of that key; nothing when there is none.
std::optional<QVariantMap> load(db::Database& db, const QVariant& key);

// The packages field's text after a key press into it: for the first key typed into an empty field, when it is a
// digit, the field becomes " (<the digit in words>) опаковки" and the digit then lands in front of it; nothing
// otherwise (the key is typed as usual).
std::optional<QString> packagesWords(const QString& fieldText, const QString& typed);

// The examination's therapy with drug I appended: "<name>, опак. <packages>, сиг.<signature>", set off from the
// text before it by one blank unless that text ends in a blank or a line break (an empty therapy becomes a blank).
QString appendTherapy(const QVariant& terapy, const QString& drug, const QString& packages, const QString& signature);

extern const QString kNoFirstDrug;
extern const QString kNoDiagnosis;

}  // namespace greenrx

struct GreenSaveOutcome {
    enum class Result { Saved, ChangedElsewhere, Failed };
    Result result = Result::Failed;
    bool newRow = false;
    int key = 0;
    QString error;
    bool saved() const { return result == Result::Saved; }
};

class GreenSaver {
public:
    explicit GreenSaver(db::Database& db, int lockTimeoutSeconds = 5);
    // Stores the row: a new one by insert, the key read back from the insert itself; a stored one (asRead given)
    // only while it still holds what the editor read.
    GreenSaveOutcome store(const QVariantMap& row, const std::optional<QVariantMap>& asRead);

private:
    db::Database& db_;
    int lockTimeoutSeconds_;
};

// The editor "GreenRecept", "Зелена рецепта".
class TReceptGreen : public QWidget {
    Q_OBJECT
public:
    // The examination window's button after its checks: the editor on the examination's green prescription, or on
    // a new one (also when the link names no stored row).
    static TReceptGreen* open(TMDIChild& owner);
    explicit TReceptGreen(TMDIChild& owner);

    TDBLookupComboBox* DBLookupComboBox4;
    std::array<QComboBox*, 3> names{};
    std::array<QLineEdit*, 3> packs{}, signatures{}, days{};
    std::array<QButtonGroup*, 3> generic{};
    QPushButton *BitBtn1, *BitBtn2;

    bool isNewRow() const { return !asRead_.has_value(); }
    // The row as the controls show it.
    QVariantMap row() const;
    void BitBtn1Click();  // "Запис"
    void BitBtn2Click();  // "Отказ"

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void load(const QVariantMap& row);

    QPointer<TMDIChild> owner_;
    std::optional<QVariantMap> asRead_;
};

}  // namespace quorvel
