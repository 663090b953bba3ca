#pragma once
// "Членове на ЛКК": the UIN and the speciality of the two members of the medical commission, typed straight into
// the examination record (they are saved with it). The window cannot close while a member's UIN is not ten
// characters or has no speciality; "премахни" empties a member's speciality.

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvel {

class TMDIChild;

// What the window holds when it closes.
struct CommissionMembers {
    QString uin1, uin2;
    QVariant speciality1, speciality2;
};
// The first check that fails, as the message to show; empty when the members may be kept.
QString commissionMembersProblem(const CommissionMembers& members);

class TLKKMemberForm : public QWidget {
    Q_OBJECT
public:
    explicit TLKKMemberForm(TMDIChild& owner);

    QLineEdit *DBEdit1, *DBEdit2;
    QComboBox *DBLookupComboBox1, *DBLookupComboBox2;
    QLabel *Label7, *Label8;
    QPushButton* BitBtn1;

    CommissionMembers shown() const;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void showRecord();
    void write(const char* column, const QVariant& value);
    void clearSpeciality(int member);

    QPointer<TMDIChild> owner_;
};

// "Членове на ЛКК" of the examination window: opens the window, or leaves the open one as it is.
void openCommissionMembers(TMDIChild& owner);

}  // namespace quorvel
