#pragma once
// The about box ("Автор"): the product, its version and the maker's contacts from the installation's settings.
// Made once at start under the name "AboutBox" and shown modally by the main window's "За..".

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;

namespace quorvel {

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kProductName = "Quorvel";
    static constexpr const char* kVersion = "8.003 -2012";

    explicit TAboutBox(QWidget* parent = nullptr);

    // The maker's contact lines as the settings give them now; a contact that is not set is left out.
    static QStringList contactLines();

    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Contacts = nullptr;
    QPushButton* OKButton = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void fillContacts();
};

}  // namespace quorvel
