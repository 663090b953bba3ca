#pragma once
// The window "Направление": the electronic referral that a general practitioner issued for the patient of a
// specialist's new sheet. It lives for the program's run, hidden until an answer arrives; each answer replaces
// the referral it holds and the text shown. "Постави в Амб. лист" copies the referral into the examination
// window that asked for it and registers the referring doctor; "Затвори" closes.

#include <QPointer>
#include <QWidget>

#include "online/GetSIMPNapThread.h"

class QPlainTextEdit;
class QPushButton;

namespace quorvel {

class TDataModule1;
class TMDIChild;

class TSimpNapReceiveForm : public QWidget {
    Q_OBJECT
public:
    // dm: the data module whose database holds OPL; the program's own one when null.
    explicit TSimpNapReceiveForm(TDataModule1* dm = nullptr, QWidget* parent = nullptr);

    // Holds referral (from the user-interface thread) and shows it as text; asking is the window it belongs to.
    void receive(const online::ReceivedReferral& referral, QPointer<QWidget> asking);
    const online::ReceivedReferral& referral() const { return referral_; }

    // The reasons the held referral cannot go into a sheet, one line each; empty when it can.
    QStringList problems() const;

    QPlainTextEdit* Memo1;
    QPushButton* BitBtn1;  // "Постави в Амб. лист"
    QPushButton* BitBtn2;  // "Затвори"

    void BitBtn1Click();
    void BitBtn2Click();

private:
    TDataModule1& dm() const;
    // The referring doctor's PROFF_ID in OPL, registered first when OPL does not hold him (*added then true), his
    // names with their letters in the forms the database holds. Throws db::DbError.
    int referringDoctorId(bool* added);

    TDataModule1* dm_;
    online::ReceivedReferral referral_;
    QPointer<QWidget> asking_;
};

}  // namespace quorvel
