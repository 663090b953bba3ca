#pragma once
// The pregnancy window an examination window opens on one of its patient's pregnancies, or on a new one. It is
// owned by the examination window (under the name that window gives it), stays above it and is freed when closed;
// closing it without "Запис" stores nothing.

#include <QWidget>
#include <array>
#include <functional>

#include "registers/PregnancyStore.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvel {

class TPregan : public QWidget {
    Q_OBJECT
public:
    // A window on p (new when p.id is null). saved runs after a successful "Запис", before the window closes.
    TPregan(QWidget* owner, db::Database& db, const Pregnancy& p, const QString& names,
            std::function<void()> saved = {});

    // The window of a new pregnancy (pregId null) or of the stored one; null, after a message, when the stored
    // pregnancy is no longer there or cannot be read.
    static TPregan* open(QWidget* owner, db::Database& db, int patientId, const QVariant& pregId,
                         const QString& names, std::function<void()> saved = {});

    QLabel* Label1;                                    // the woman's names
    QDateEdit *DateTimePicker1, *DateTimePicker2;      // registration, expected delivery
    std::array<QCheckBox*, Pregnancy::FlagCount> DBCheckBox;  // "УЗД", "МГК", "раждане", "преждевременно ражд.", "аборт"
    QLineEdit *Edit1, *Edit2;                          // inclusion and leaving of the register, dd.mm.yyyy
    QLineEdit* DBEdit1;                                // the reason for leaving
    QPushButton* BitBtn1;                              // "Запис"

    // A picker whose column was empty shows grey until the user touches it; a grey picker stores no date.
    bool isGrey(const QDateEdit* picker) const;
    // What "Запис" would store now.
    Pregnancy current() const;
    void BitBtn1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setGrey(QDateEdit* picker, bool grey);
    void fill();

    db::Database& db_;
    Pregnancy read_;  // as stored when the window opened
    Pregnancy row_;   // the flags as the boxes set them
    std::function<void()> saved_;
    bool grey_[2] = {false, false};
};

}  // namespace quorvel
