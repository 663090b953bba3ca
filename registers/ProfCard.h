#pragma once
// The personal health and prophylaxis card: the doctor types a personal number, the window fills the card's
// identity, address, doctor and immunisation lines from the database and takes four measures typed by hand; the
// card is a one-page A4 form whose other lines are dotted lines to fill in by hand. Nothing is written.

#include <QMap>
#include <QString>
#include <QWidget>
#include <memory>

#include "platform/report/ReportForm.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quorvel {

namespace db {
class Database;
}

namespace profcard {

// The lines the program fills, by name; the card's other lines are fixed.
inline constexpr const char* kName = "NameLine";
inline constexpr const char* kNumber = "NumberLine";
inline constexpr const char* kAddress = "AddressLine";
inline constexpr const char* kDoctor = "DoctorLine";
inline constexpr const char* kImmunisations = "ImmunisationBox";
inline constexpr const char* kHeight = "HeightLine";
inline constexpr const char* kWeight = "WeightLine";
inline constexpr const char* kCircumference = "CircumferenceLine";

// The blank texts of those lines (dotted), as on a card nobody has filled.
QMap<QString, QString> blankLines();

// The card with the given lines (missing ones blank).
std::unique_ptr<report::ReportForm> card(const QMap<QString, QString>& lines);

struct Patient {
    bool found = false;
    int id = 0;
    QString name;
    QString address;
};
// The patient of that personal number (the first one), with the name and the address put together part by part.
Patient findPatient(db::Database& db, const QString& egn);
// The immunisations of the patient's records, slot by slot in the order IMMUNTYPE_ID, IMMUNTYPE_ID1,
// IMMUNTYPE_ID3, IMMUNTYPE_ID2, each as "dd.MM.yyyy - name".
QStringList immunisations(db::Database& db, int patientId);
// The doctor line of the doctor with that key: names, " адр. " address, "  тел. " phone, each part when set.
QString doctorLine(db::Database& db, int doctorId);

}  // namespace profcard

class TProfCard : public QWidget {
    Q_OBJECT
public:
    explicit TProfCard(QWidget* parent = nullptr, db::Database* db = nullptr);

    using PreviewFunction = std::function<void(const report::ReportForm& form, QWidget* parent)>;
    static PreviewFunction& previewFunction();

    void BitBtn1Click();  // "Намери"
    void BitBtn2Click();  // "Печат"

    // The card's filled lines as they stand (tests, the print).
    const QMap<QString, QString>& lines() const { return lines_; }

    QLineEdit *Edit12, *Edit11, *Edit1, *Edit2, *Edit3, *Edit4;
    QPlainTextEdit* Memo1;
    QPushButton *BitBtn1, *BitBtn2, *Button1;

private:
    db::Database* database() const;
    void measuresChanged();
    void clearMeasures();

    db::Database* db_;
    QMap<QString, QString> lines_;
    int patientId_ = 0;  // the last found patient; 0 when none
};

}  // namespace quorvel
