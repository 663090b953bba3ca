#pragma once
// The package choice "MedLHelp" of the prescription editor: the active packages of one trade name, from the
// workstation's drug list; a click on a package makes it the drug of the editor's page, and the window stays.

#include <QVariant>
#include <QWidget>
#include <functional>
#include <vector>

class QTableView;
class QStandardItemModel;

namespace quorvel {

// One row of MedQu: an active package of a trade name.
struct PackageRow {
    QVariant medId;
    QString quantMedMat;
    QString pack;
    QString medForm;
};

namespace druglists {
// MedQu: the active packages whose trade name is exactly name, in the local list's order; empty when the cache
// cannot be read.
std::vector<PackageRow> packagesOf(const QString& name);
}  // namespace druglists

class TSubMedForm : public QWidget {
    Q_OBJECT
public:
    // owner: the editor; chosen: what a click on a package does with its key. current: the key to show first.
    TSubMedForm(QWidget* owner, const QString& caption, std::vector<PackageRow> rows, const QVariant& current,
                std::function<void(const QVariant&)> chosen);

    QTableView* DBGrid1;
    const std::vector<PackageRow>& rows() const { return rows_; }
    // A click on a cell of the row.
    void choose(int row);

private:
    std::vector<PackageRow> rows_;
    QStandardItemModel* model_;
    std::function<void(const QVariant&)> chosen_;
};

}  // namespace quorvel
