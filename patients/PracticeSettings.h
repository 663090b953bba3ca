#pragma once
// The practice settings: the one row of COMMONDATA and the archive folder of SECPARAM, read into an edit buffer
// and written back whole. The row is written with one UPDATE without a condition (the table holds one row), one
// assignment for every column in the row's order, each value a bound parameter. The buffer writes exactly what
// it holds: a cleared number or date is written as NULL, a cleared text as the empty text.
//
// Whether there is anything to write is a comparison of the buffer with the row as read, so closing the settings
// window without a change writes nothing.
//
// The proxy password is kept sealed (SecretBox) in the row; it is opened only for the program's own outgoing
// requests and never logged. An older row that still holds it in clear stays usable and is sealed the next time
// the row is saved.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>
#include <vector>

namespace quorvel {

class TDataModule1;

class PracticeSettings {
public:
    enum class Kind { Text, Integer, Decimal, Date, Other };

    struct Column {
        QString name;
        Kind kind = Kind::Other;
        int maxLength = 0;  // characters of a text column
        int scale = 0;      // decimal places of a NUMERIC column (0 for floating columns)
        double limit = 0;   // largest absolute value a number column takes
        bool floating = false;
    };

    struct Proxy {
        QString host;
        int port = 0;  // 0: no usable port
        QString user;
        QString password;
        bool inUse() const { return !host.isEmpty() && port > 0; }
    };

    explicit PracticeSettings(TDataModule1& dm);

    // Reads the columns of COMMONDATA (in the row's order), its row and the row of SECPARAM.
    void load();

    const std::vector<Column>& columns() const { return columns_; }
    const Column* column(const QString& name) const;

    // The buffer. A name is a column of COMMONDATA, in any case.
    QVariant value(const QString& name) const;
    QVariant storedValue(const QString& name) const;
    // Sets a typed value (QString, a number, QDate); an invalid QVariant clears the column.
    void setValue(const QString& name, const QVariant& value);
    // Sets the column from the text of an edit field: an empty text clears it (NULL for numbers and dates, the
    // empty text for text columns); a decimal takes a point or a comma. False, and nothing changes, when the text
    // is not a value of the column (not a number, out of range, too long).
    bool setFromText(const QString& name, const QString& text);
    // The value as an edit field shows it; empty for NULL.
    QString displayText(const QString& name) const;

    // A switch as its check box shows it. A switch is on when it holds 1; the print switch is the exception: only
    // 0 means "print at once", anything else (also empty) means "preview first", so it shows ticked.
    bool switchTicked(const QString& name) const;
    // A ticked box stores 1, an unticked one 0.
    void setSwitch(const QString& name, bool ticked);

    QString archivePath() const { return arxPath_.toString(); }
    void setArchivePath(const QString& path) { arxPath_ = path; }

    // The proxy password of the buffer, opened; empty when there is none or it cannot be opened here.
    QString proxyPassword() const;
    // Replaces the proxy password: the buffer gets it sealed (empty stays empty). False when it cannot be sealed
    // (no key can be kept) or the sealed text does not fit the column; the buffer is then unchanged.
    bool setProxyPassword(const QString& plain);

    // True when the buffer of COMMONDATA differs from the row as read.
    bool isModified() const;
    bool isArchivePathModified() const;

    // Writes back what changed, as the settings window does when it closes: when the COMMONDATA buffer differs
    // from the row, START_DEI_DATE takes shownStartDate (the date the window's picker shows, when valid), a plain
    // proxy password is sealed, and one UPDATE writes every column; then SECPARAM when its folder changed. Each
    // statement runs through the shared SQL routine, which commits it. Returns false when that routine refused
    // (its failure path has run); true otherwise, also when there was nothing to write.
    bool save(const QDate& shownStartDate = QDate());

    // The proxy for the program's outgoing requests, read from the current row; the password opened. A port
    // that is empty or not a whole number 1..65535 means no proxy at all.
    static Proxy readProxy(TDataModule1& dm);
    // The proxy password the log-in keeps for outgoing requests (CommonVar.ProxyPassword).
    static QString proxyPassword(TDataModule1& dm);
    // A stored proxy password turned back into the password (a plain older value as it is; empty when a sealed
    // value cannot be opened). For readers that select the column themselves, such as the service program.
    static QString openProxyPassword(const QVariant& stored);
    static int proxyPort(const QVariant& stored);
    // The minimum spacing of two examinations of one kind; an empty value counts as 20 minutes.
    static int spacingMinutes(const QVariant& stored);

    // The regional fund codes for the patient-fund picker: (RZOK_COD, RZOK_NAME), by name.
    static std::vector<std::pair<QString, QString>> rzokCodes(TDataModule1& dm);
    // The diagnosis groups (GROUP_NAME) for the default-group picker, by name.
    static QStringList mkbGroups(TDataModule1& dm);

private:
    int indexOf(const QString& name) const;
    QVariant normalised(int index, const QVariant& value) const;
    static bool sameValue(const Column& c, const QVariant& a, const QVariant& b);

    TDataModule1& dm_;
    std::vector<Column> columns_;
    QVariantList stored_;
    QVariantList buffer_;
    bool rowExists_ = false;
    QVariant arxPath_;
    QVariant storedArxPath_;
};

}  // namespace quorvel
