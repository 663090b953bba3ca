#pragma once
// Two small controls of the examination window: the lookup box, a list of code-list rows whose key is the value
// of one column of the sheet and which tells when its drop-down list closes (the close-up that the diagnosis
// rules hang on), and the clickable label of the window's "изчисти", "премахни" and "търси заболяване" links.

#include <QComboBox>
#include <QLabel>
#include <QVariant>

namespace quorvel {

class TDBLookupComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDBLookupComboBox(QWidget* parent = nullptr);

    // The key of the shown row (Qt::UserRole of the model); null for the empty row.
    QVariant keyValue() const;
    // Shows the row of the key; the empty row when the key is null or not in the list. A diagnosis code no longer in
    // force shows marked as such (TMkbQuery::rowToShow), in another colour, the box wide enough for the mark, and
    // with a tool tip that says why.
    void setKeyValue(const QVariant& key);
    // As if the doctor picked the key from the list: the row is shown (and the field written), then the list
    // counts as closed and closeUp() is emitted at once.
    void acceptKey(const QVariant& key);

    // The width the drop-down list takes at least (a list of names is wider than the box).
    void setPopupMinimumWidth(int width) { popupMinimumWidth_ = width; }

    void showPopup() override;
    void hidePopup() override;

Q_SIGNALS:
    // The drop-down list has closed (also without a choice), after the choice reached the field.
    void closeUp();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Typing into the box opens its list; every key typed while it is open adds to one typed text (Backspace takes
    // the last character back), and the list shows the first row that begins with the whole of it, or none. Enter
    // takes that row; when no row begins with the typed text, the list closes, the box keeps what it held and says
    // why (a diagnosis code no longer in force named as such).
    void seekTyped();
    void refuseTyped();
    // Moves the open list off the box: below it, above it, or beside it.
    void placePopupOffTheBox();
    QString notInListText() const;

    void showWhetherInactive();
    void markInactive(const QString& hint);  // empty: not marked
    // A box the window gave a width is widened while it shows an inactive code, so that the mark is read whole.
    void fitWidth(bool marked);

    QString typed_;  // typed since the list opened
    bool filtersView_ = false;
    bool popupOpen_ = false;
    int popupMinimumWidth_ = 0;
    bool markedInactive_ = false;
    QString ownToolTip_;
    int ownWidth_ = QWIDGETSIZE_MAX;
    int widenedTo_ = 0;
};

class TClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit TClickLabel(const QString& text = {}, QWidget* parent = nullptr);

Q_SIGNALS:
    void clicked();
    void doubleClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

}  // namespace quorvel
