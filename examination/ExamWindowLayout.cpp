// The examination window's controls, bound to their AMBULATLIST columns, in the sections of its layout.
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "examination/AmbSheet.h"
#include "examination/ExamControls.h"
#include "examination/ExamWindow.h"
#include "examination/FieldConventions.h"
#include "examination/PrescriptionHooks.h"
#include "examination/LocalCodes.h"
#include "examination/PatientSearch.h"
#include "examination/ReferralHooks.h"
#include "platform/localdb/LocalTable.h"
#include "platform/ui/DateEntry.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/LengthLimit.h"
#include "platform/ui/NamedWidgets.h"
#include "platform/ui/Windows.h"
#include "shell/ContextHelp.h"

namespace quorvel {

namespace {

// Builds the controls of the examination window and ties them to the columns of its record. The
// factory methods each make a widget, enter it in bindings_ with its column and connect its change
// signal to writeField(), so an edit goes from the box straight to the field. build() runs the
// section builders in the order the sheet shows them, then adds the button panel below the
// scrolled part. The builders share sections_, which holds the folding sections, and
// specialistOnly_, which pairs a box with its header. The names of the folding sections must be in
// sections_ before their headers are made, and sheetWidth() needs both the scrolled content and
// the panel built.
const char* const kLinkStyle = "color: #1a56a8; text-decoration: underline;";

// The Maximum policy stops a caption from growing past its own text, so spare width in a row goes
// to the boxes beside it and the caption stays next to its box.
QLabel* label(const QString& text)
{
    auto* l = new QLabel(text);
    l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    return l;
}

// Boxes side by side in a row of their own, so that a section can be folded away as a whole.
QWidget* row(std::initializer_list<std::pair<QWidget*, int>> boxes)
{
    // The number paired with each box is its stretch factor. {{g5, 23}, {g6, 38}, {g7, 33}} shares
    // the width 23 : 38 : 33 of 94, so g5 gets roughly a quarter as long as the minimum widths
    // allow it. The layout makes the new widget the parent of the boxes; the row itself has no
    // parent until the caller adds it to a layout.
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    for (const auto& [box, stretch] : boxes) h->addWidget(box, stretch);
    return w;
}

// Keeps the titles of a section header over the boxes of its section, whatever width the boxes take.
class TitleAligner : public QObject {
public:
    // Being a child of the header, the aligner is deleted with it and the caller need not keep a
    // pointer. Nothing is placed here: the first placing waits for a resize, move or show of the
    // header or of one of the boxes.
    TitleAligner(QFrame* header, QList<QLabel*> titles, QList<QWidget*> boxes)
        : QObject(header), header_(header), titles_(std::move(titles)), boxes_(std::move(boxes))
    {
        header_->installEventFilter(this);
        for (QWidget* b : boxes_) b->installEventFilter(this);
    }

protected:
    // Watches the header and the boxes alike, since a box can change its place while the header
    // keeps its size. It returns false in every case, so the watched widget still handles the
    // event itself.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Resize || e->type() == QEvent::Move || e->type() == QEvent::Show) place();
        return false;
    }

private:
    // Works out where each box starts as seen from the header and moves the title there. Both
    // positions are mapped to the header's parent, so that parent must also be an ancestor of the
    // boxes; boxes inside a row() widget qualify when the row lies in the same content as the
    // header.
    void place()
    {
        QWidget* common = header_->parentWidget();
        // A header not yet added to a layout has no parent and so no common ground with the boxes.
        // The titles stay where they are until a later event.
        if (!common) return;
        const int headerX = header_->mapTo(common, QPoint(0, 0)).x();
        // Stops at the shorter of the two lists, so a title without a box, or a box without a
        // title, is left alone.
        for (int i = 0; i < titles_.size() && i < boxes_.size(); ++i) {
            // The left edge of the box in the header's coordinates, plus 8 pixels of indent. With
            // the header at 8 and a box at 300 this gives 300 - 8 + 8 = 300.
            const int x = boxes_[i]->mapTo(common, QPoint(0, 0)).x() - headerX + 8;
            // The first title never starts left of 22, which is where the fold arrow ends: left
            // margin 6, arrow 12 and spacing 4 in sectionHeader(). A first box level with the
            // header would give x = 8, under the arrow, and is moved to 22. The other titles are
            // only kept from going below 0. The second argument centres the title in the header's
            // height.
            titles_[i]->move(std::max(i == 0 ? 22 : 0, x), (header_->height() - titles_[i]->height()) / 2);
        }
    }

    // The pointers are not owned here. A title and its box share an index: titles_[i] stands over
    // boxes_[i].
    QFrame* header_;
    QList<QLabel*> titles_;
    QList<QWidget*> boxes_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Bound controls

int TMDIChild::sheetWidth() const
{
    // The width at which the sheet needs no sideways scrolling: the larger of the content's two
    // hints, the vertical scroll bar and the frame on both sides. Room for the bar is counted
    // whether or not it shows. Content of 980, a bar of 17 and a frame of 1 make 980 + 17 + 2 =
    // 999; a button panel that needs 1040 raises the result to 1040. Call it only after build(),
    // which makes both parts.
    const QWidget* content = scroll_->widget();
    const int sheet = std::max(content->sizeHint().width(), content->minimumSizeHint().width()) +
                      scroll_->verticalScrollBar()->sizeHint().width() + 2 * scroll_->frameWidth();
    // The buttons below the sheet are not scrolled: the window is as wide as their rows as well.
    return std::max(sheet, BtnPanel->minimumSizeHint().width());
}

// The base of the one-line text boxes, boundNumber() included. The widget is returned without a
// parent and gets one when the caller puts it into a layout.
QLineEdit* TMDIChild::boundEdit(const char* name, const char* column, int maxLength)
{
    auto* e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    ui::limitLength(e, maxLength);
    // The mark by which build() finds the bound controls at its end and disables them. A control
    // made by hand without it is not touched by that pass.
    e->setProperty("dataAware", true);
    const QString col = QLatin1String(column);
    bindings_.push_back({e, col});
    // textEdited comes from the user's typing and pasting, not from setText(), so filling the box
    // from the record does not write the same value back through this connection.
    connect(e, &QLineEdit::textEdited, this, [this, col](const QString& t) {
        // A box left blank or holding only spaces writes a null value, not an empty text.
        // Otherwise the text goes in as typed, untrimmed: "  " becomes null, while " 12" keeps its
        // leading space.
        writeField(col, t.trimmed().isEmpty() ? QVariant() : QVariant(t));
    });
    return e;
}

// A text box held to whole numbers from 0 to 999999999. Nine digits still fit a 32-bit int, which
// the validator works with. The field is written through boundEdit(), so writeField() receives the
// digits as text and an emptied box as null. The width of 72 is a default that several callers
// change afterwards.
QLineEdit* TMDIChild::boundNumber(const char* name, const char* column)
{
    QLineEdit* e = boundEdit(name, column, 9);
    ui::setValidator(e, new QIntValidator(0, 999999999, e));
    e->setFixedWidth(72);
    return e;
}

// Makes a text box of several lines. Its length limit is looked up by the widget's name, not by
// the column, so a memo that is renamed or added needs its name known to FieldConventions. The
// caption is handed to the limiter, which names the box by it.
QPlainTextEdit* TMDIChild::boundMemo(const char* name, const char* column, const QString& caption)
{
    auto* m = new QPlainTextEdit;
    m->setObjectName(QLatin1String(name));
    m->setProperty("dataAware", true);
    // Tab moves on to the next control instead of putting a tab character into the text, so the
    // sheet can be walked by keyboard.
    m->setTabChangesFocus(true);
    m->setMinimumHeight(60);
    m->setMaximumHeight(96);
    // A key or a paste that would not fit the column, or a character the database cannot hold, is refused whole with
    // the box named (or the character taken in its plain form, and said so) before the field hears of it.
    ui::limitLength(m, FieldConventions::memoLengthOf(QLatin1String(name)), caption);
    const QString col = QLatin1String(column);
    bindings_.push_back({m, col});
    // Unlike textEdited of the one-line boxes, textChanged also comes when the program sets the
    // text, so updateLongText() and writeField() run at that time too.
    connect(m, &QPlainTextEdit::textChanged, this, [this, m, col] {
        updateLongText(m);
        const QString t = m->toPlainText();
        // Only a wholly empty memo becomes null. Spaces or line breaks alone are written as they
        // stand, which differs from boundEdit().
        writeField(col, t.isEmpty() ? QVariant() : QVariant(t));
    });
    return m;
}

// The field receives 1 or 0, never null, once the box is toggled. toggled comes for changes made
// by the program as well as by the user. Callers that want a consequence only after the user's own
// click connect to clicked instead.
QCheckBox* TMDIChild::boundFlag(const char* name, const char* column, const QString& caption)
{
    auto* c = new QCheckBox(caption);
    // The name may be null, as it is for KONSULT_OBS or VSD. Such a box is still reached by its
    // column through bindings_.
    if (name) c->setObjectName(QLatin1String(name));
    c->setProperty("dataAware", true);
    const QString col = QLatin1String(column);
    bindings_.push_back({c, col});
    connect(c, &QCheckBox::toggled, this, [this, col](bool on) { writeField(col, on ? 1 : 0); });
    return c;
}

// A choice from fixed words, stored as the word itself and not as its position. Changing the
// wording of a choice therefore changes what is written to the record.
QComboBox* TMDIChild::boundChoice(const char* name, const char* column, const QStringList& choices)
{
    auto* b = new QComboBox;
    b->setObjectName(QLatin1String(name));
    b->setProperty("dataAware", true);
    // The empty first entry stands for no choice and is written as null. The entries go in before
    // the signal is connected, since the first entry added to an empty combo box becomes current
    // and would otherwise write to the field.
    b->addItem(QString());
    b->addItems(choices);
    const QString col = QLatin1String(column);
    bindings_.push_back({b, col});
    connect(b, &QComboBox::currentTextChanged, this, [this, col](const QString& t) {
        writeField(col, t.trimmed().isEmpty() ? QVariant() : QVariant(t));
    });
    return b;
}

// Makes a box for a diagnosis code. Its model is MKBQu, shared by all the diagnosis boxes instead
// of copied into each, so it must exist before build() and a change in it shows in all of them.
// The box does not own it.
TDBLookupComboBox* TMDIChild::diagnosisBox(const char* name, const char* column)
{
    auto* b = new TDBLookupComboBox;
    b->setObjectName(QLatin1String(name));
    b->setProperty("dataAware", true);
    b->setModel(MKBQu);  // the code column shows (the first)
    // The closed box is only wide enough for a code, while the open list takes at least 420 pixels
    // to show more than the code.
    b->setFixedWidth(92);
    b->setPopupMinimumWidth(420);
    b->setToolTip(QStringLiteral("Десен бутон: дърво на МКБ"));
    const QString col = QLatin1String(column);
    bindings_.push_back({b, col});
    // Writes the key of the current row, not the text shown. The model is set before this
    // connection, so attaching the list does not write to the field.
    connect(b, &QComboBox::currentIndexChanged, this, [this, b, col] { writeField(col, b->keyValue()); });
    return b;
}

// Makes a combo box over a list from the local cache, with the key of a row written to the column.
// Unlike the diagnosis boxes it has a model of its own, deleted with the box. The condition may be
// empty; if it is given it must hold exactly one placeholder, because exactly one value,
// kActiveFlag, is passed for it, as in "ENABLED_YN = ?".
TDBLookupComboBox* TMDIChild::lookupBox(const char* name, const char* column, const QString& cacheFile,
                                        const char* keyColumn, const char* textColumn, const QString& condition)
{
    auto* b = new TDBLookupComboBox;
    b->setObjectName(QLatin1String(name));
    b->setProperty("dataAware", true);
    auto* model = new QStandardItemModel(b);
    // The blank first row carries no key and stands for nothing chosen. It is added before the
    // cache is read, so it is there even when the reading fails.
    model->appendRow(new QStandardItem);
    try {
        for (const localcodes::Item& item : localcodes::items(cacheFile, QLatin1String(keyColumn), QLatin1String(textColumn),
                                                              condition, condition.isEmpty() ? QVariantList()
                                                                                             : QVariantList{kActiveFlag})) {
            auto* it = new QStandardItem(item.text);
            // The key travels with its row under Qt::UserRole, apart from the text shown, so two
            // rows with the same name remain distinct.
            it->setData(item.key, Qt::UserRole);
            it->setToolTip(item.text);
            model->appendRow(it);
        }
    } catch (const localdb::LocalError&) {
        // no cache yet: an empty list
    }
    b->setModel(model);
    // With a minimum length set, Qt no longer derives the least width from the longest entry. Long
    // names in the cache then cannot force the sheet wider; the open list has its own minimum of
    // 260 and the tooltip of each row gives the full name.
    b->setMinimumContentsLength(6);
    b->setPopupMinimumWidth(260);
    b->setToolTip(QStringLiteral("Десен бутон: изчистване"));
    const QString col = QLatin1String(column);
    bindings_.push_back({b, col});
    connect(b, &QComboBox::currentIndexChanged, this, [this, b, col] { writeField(col, b->keyValue()); });
    return b;
}

// A label that looks like a link and can be clicked. It does nothing by itself: the caller
// connects its signals. The Maximum policy keeps the clickable area to the text instead of the
// whole cell.
TClickLabel* TMDIChild::link(const char* name, const QString& caption)
{
    auto* l = new TClickLabel(caption);
    l->setObjectName(QLatin1String(name));
    l->setStyleSheet(QLatin1String(kLinkStyle));
    l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    return l;
}

QLabel* TMDIChild::hoverIcon(const char* name)
{
    auto* l = new QLabel;
    l->setObjectName(QLatin1String(name));
    l->setPixmap(style()->standardIcon(QStyle::SP_LineEditClearButton).pixmap(14, 14));
    l->setFixedSize(16, 16);
    // The icon's place stays while it is hidden, so nothing beside it moves when it shows.
    QSizePolicy p = l->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    l->setSizePolicy(p);
    // Hidden explicitly, so showing the sheet does not bring the icon up with it; it appears only
    // when something shows it by itself.
    l->hide();
    return l;
}

// The icon that opens the tree of diagnoses for one box. The box is passed on by its object name,
// so boxName must match the name given to diagnosisBox(), as "DBLookupComboBox14" does for
// Image28.
TClickLabel* TMDIChild::treeIcon(const char* name, const QString& boxName)
{
    auto* l = new TClickLabel;
    l->setObjectName(QLatin1String(name));
    l->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(16, 16));
    l->setToolTip(QStringLiteral("Избор от дървото на МКБ"));
    l->setFixedSize(18, 18);
    connect(l, &TClickLabel::clicked, this, [this, boxName] { OpenTree(boxName); });
    return l;
}

// The name does three jobs: it is the object name, the selector in the style sheet and the key
// looked up in sections_. Without titles the header shows its caption. With titles the caption is
// kept only as a property and as the accessible name, and alignTitles() must be called once the
// boxes exist.
QFrame* TMDIChild::sectionHeader(const char* name, const QString& caption, const QStringList& titles)
{
    auto* panel = new QFrame;
    panel->setObjectName(QLatin1String(name));
    // The caption as the sheet names it; titles, when given, stand over the boxes of the section instead.
    panel->setProperty("caption", caption);
    // Some captions are padded with spaces to spread them across the header. simplified() reduces
    // each run of spaces to one and drops those at the ends, so a screen reader gets a plain
    // phrase.
    panel->setAccessibleName(caption.simplified());
    panel->setAutoFillBackground(true);
    // The border is bound to this one object name. QLabel derives from QFrame, so a rule for
    // QFrame alone would also draw a border round the labels inside the header.
    panel->setStyleSheet(QStringLiteral("QFrame#%1 { background: #dbe6f3; border: 1px solid #a9bfd8; }"
                                        "QLabel { font-weight: bold; color: #1f3b5c; }")
                             .arg(QLatin1String(name)));
    auto* l = new QHBoxLayout(panel);
    l->setContentsMargins(6, 2, 6, 2);
    l->setSpacing(4);
    // The arrow and the hand cursor appear only when the name is already a key of sections_. That
    // is why build() enters the folding sections before it calls any builder. The arrow can be
    // found by name, for instance "PanelTELKArrow".
    if (sections_.count(QLatin1String(name)) > 0) {
        auto* arrow = new QLabel(QStringLiteral("▾"));
        arrow->setObjectName(QLatin1String(name) + QStringLiteral("Arrow"));
        arrow->setFixedWidth(12);
        l->addWidget(arrow);
        panel->setCursor(Qt::PointingHandCursor);
        panel->setToolTip(QStringLiteral("Щракнете, за да скриете или покажете раздела"));
    }
    if (titles.isEmpty()) {
        l->addWidget(new QLabel(caption.trimmed()), 1);
        return panel;
    }
    // The header keeps a text's height; the titles are placed over their boxes (alignTitles).
    auto* spacer = new QLabel(QStringLiteral(" "));
    l->addWidget(spacer, 1);
    for (const QString& t : titles) {
        // The title is a child of the header but not part of its layout, so TitleAligner can move
        // it freely. No layout gives it a size either, hence adjustSize(). The property tells it
        // apart from the arrow and the spacer, which are labels too.
        auto* title = new QLabel(t, panel);
        title->adjustSize();
        title->setProperty("sectionTitle", true);
    }
    return panel;
}

// Collects the header's titles in the order they were created, which is the order they were given
// to sectionHeader(). The boxes must be listed in the same order, from left to right, or the
// titles stand over the wrong ones.
void TMDIChild::alignTitles(QFrame* header, const QList<QWidget*>& boxes)
{
    QList<QLabel*> titles;
    for (QLabel* l : header->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (l->property("sectionTitle").toBool()) titles << l;
    // Not kept in a variable because the header owns it through the constructor.
    new TitleAligner(header, titles, boxes);
}

// ---------------------------------------------------------------------------------------------------------
// The layout

void TMDIChild::build()
{
    // Puts the whole window together: the scrolled sheet, its sections, the button panel below,
    // and last two passes over everything made. The passes must stay after the builders, since
    // they act only on widgets that exist by then.
    setWindowTitle(QStringLiteral("Преглед"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("SheetContent"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(8, 6, 8, 6);
    v->setSpacing(2);
    scroll_ = new ui::ScrollingContent(content);
    outer->addWidget(scroll_, 1);
    // The three sections that fold, and what folds with each.
    sections_[QStringLiteral("PanelPridZabol")];
    // Using the brackets is enough to create an empty entry, and its presence is all that
    // sectionHeader() checks. The builder of each section replaces the empty entry with the
    // widgets that fold, once it has made them.
    sections_[QStringLiteral("PanelNaprawlenia")];
    sections_[QStringLiteral("PanelTELK")];

    // The order of these calls is the order of the sections down the sheet, as each builder
    // appends to the same layout.
    buildSheetSection(v);
    buildReceivedReferralSection(v);
    // This builder also needs the content widget itself, because the list of matching patients
    // floats over the sheet and is not part of its layout.
    buildPatientSection(v, content);
    buildLeadDiagnosisSection(v);
    buildAccompanyingSection(v);
    buildAnamnesisSection(v);
    buildVisitSection(v);
    buildReferralsSection(v);
    buildProceduresSection(v);
    buildCommissionsSection(v);
    // Runs after the sections and before the button panel: the controls of the sections exist for
    // it, while BitBtn1 and the other buttons made by buildButtonPanel() do not yet.
    wireOtherActions();
    buildButtonPanel();
    // Takes up the height left over in a tall window, so the sections stay together at the top.
    v->addStretch();
    // The sheet's commands stay in sight below the sheet, however far it is scrolled.
    outer->addWidget(BtnPanel);
    // Boxes without a title need no room for one; no box grows taller than what it holds.
    // Boxes side by side fill their row, which keeps the height of the tallest.
    for (QGroupBox* g : content->findChildren<QGroupBox*>()) {
        if (g->title().isEmpty() && g->layout()) g->layout()->setContentsMargins(8, 6, 8, 6);
        // The height limit goes to whatever the content's layout holds directly. GroupBox13 lies
        // in the content and is limited itself. GroupBox5 lies inside a row(), so its row is
        // limited and the boxes in it can still stretch to the height of the tallest.
        QWidget* item = g->parentWidget() == content ? static_cast<QWidget*>(g) : g->parentWidget();
        item->setSizePolicy(item->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
    }
    // All the bound controls start disabled and have to be enabled elsewhere before anything can
    // be entered. Edit1 is not marked here, so a patient can be looked up before that.
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property("dataAware").toBool()) w->setEnabled(false);
    resize(1060, 800);
}


// The sheet: number, date, time.
void TMDIChild::buildSheetSection(QVBoxLayout* v)
{
    auto* g2 = ui::groupBox(nullptr, "GroupBox2", QStringLiteral("АМБУЛАТОРЕН ЛИСТ"));
    {
        auto* h = new QHBoxLayout(g2);
        // boundNumber() sets a width of 72; the sheet's number gets 100 by setting it again.
        DBEdit16 = boundNumber("DBEdit16", "AMBULATLIST_NUM");
        DBEdit16->setFixedWidth(100);
        DateTimePicker1 = ui::datePicker(nullptr, "DateTimePicker1");
        DateTimePicker2 = new QTimeEdit;
        DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
        DateTimePicker2->setDisplayFormat(QStringLiteral("HH:mm"));
        DateTimePicker2->setToolTip(QStringLiteral("Щракнете, за да видите прегледите за деня"));
        h->addWidget(label(QStringLiteral("№")));
        h->addWidget(DBEdit16);
        h->addSpacing(12);
        h->addWidget(label(QStringLiteral("Дата:")));
        h->addWidget(DateTimePicker1);
        h->addSpacing(12);
        h->addWidget(label(QStringLiteral("Час:")));
        h->addWidget(DateTimePicker2);
        h->addStretch();
        // The date and the time are not entered in bindings_, so they are written through
        // connections of their own. The date goes straight to OBSERV_DATA, while the time goes
        // through DateTimePicker2Change(). Both signals also come when the program sets a value.
        connect(DateTimePicker1, &QDateEdit::dateChanged, this,
                [this](const QDate& d) { writeField(QStringLiteral("OBSERV_DATA"), d); });
        connect(DateTimePicker2, &QTimeEdit::timeChanged, this, [this] { DateTimePicker2Change(); });
    }
    v->addWidget(g2);
}

// The specialist's received referral.
void TMDIChild::buildReceivedReferralSection(QVBoxLayout* v)
{
    auto* panelOpl = sectionHeader("PanelOPL", QStringLiteral("     Направление от ОПЛ/СИМП"), {});
    auto* g3 = ui::groupBox(nullptr, "GroupBox3");
    {
        auto* grid = new QGridLayout(g3);
        DateTimePicker4 = ui::datePicker(nullptr, "DateTimePicker4");
        DateTimePicker3 = ui::datePicker(nullptr, "DateTimePicker3");
        // The referral and the primary visit came before this examination.
        ui::takePastDatesOnly(DateTimePicker4);
        ui::takePastDatesOnly(DateTimePicker3);
        // The referral's number is taken as free text of up to 7 characters, not as digits only,
        // while the number of the first visit below goes through boundNumber().
        QLineEdit* oplNumber = boundEdit("DBEdit5", "OPL_NUM", 7);
        oplNumber->setFixedWidth(90);
        oplNumber->setToolTip(QStringLiteral("Десен бутон: изчистване"));
        QLineEdit* firstVisit = boundNumber("DBEdit6", "AMBLIST_FIRSTVISIT_NUM");
        firstVisit->setToolTip(QStringLiteral("Десен бутон: изчистване"));
        QLineEdit* vsdCode = boundEdit("DBEdit41", "VSD_DEY", 10);
        vsdCode->setFixedWidth(90);
        QCheckBox* vsd = boundFlag("DBCheckBox29", "VSD_YN", QStringLiteral("ВСД"));
        // Follows the user's click only. Ticking the box from the program, as when a record is
        // shown, does not enable the code box through this connection.
        connect(vsd, &QCheckBox::clicked, this, [vsdCode](bool on) { vsdCode->setEnabled(on); });
        grid->addWidget(label(QStringLiteral("За СИМП към направл. N:")), 0, 0);
        {
            auto* numberRow = new QHBoxLayout;
            numberRow->setSpacing(2);
            numberRow->addWidget(oplNumber);
            numberRow->addWidget(ui::button(nullptr, "BitBtn3", QStringLiteral("Лекар"), QStringLiteral("Изпращащ лекар")));
            grid->addLayout(numberRow, 0, 1);
        }
        grid->addWidget(label(QStringLiteral("от дата:")), 0, 2);
        grid->addWidget(DateTimePicker4, 0, 3);
        grid->addWidget(vsd, 0, 4);
        grid->addWidget(label(QStringLiteral("ВСД код:")), 0, 5);
        grid->addWidget(vsdCode, 0, 6);
        grid->addWidget(label(QStringLiteral("Амб. лист от първичното посещение N:")), 1, 0);
        grid->addWidget(firstVisit, 1, 1);
        grid->addWidget(label(QStringLiteral("от дата:")), 1, 2);
        grid->addWidget(DateTimePicker3, 1, 3);
        // Rows 0 and 1 are taken above, so the further controls start at row 2. Column 7 stays
        // empty and takes the spare width, which keeps the boxes of columns 0 to 6 together on the
        // left.
        addBlankKindControls(grid, 2);
        grid->setColumnStretch(7, 1);
    }
    v->addWidget(panelOpl);
    v->addWidget(g3);
    // The box is recorded with its header so that the two can be shown or hidden together.
    // buildProceduresSection() adds the second such pair.
    specialistOnly_.push_back({g3, panelOpl});
}

// The patient.
void TMDIChild::buildPatientSection(QVBoxLayout* v, QWidget* content)
{
    v->addWidget(sectionHeader("PanelPacient", QStringLiteral("Пациент"), {}));
    auto* g1 = ui::groupBox(nullptr, "GroupBox1");
    {
        auto* grid = new QGridLayout(g1);
        Edit1 = new QLineEdit;
        Edit1->setObjectName(QStringLiteral("Edit1"));
        ui::limitLength(Edit1, 10);
        Edit1->setMaximumWidth(120);
        Edit1->setToolTip(QStringLiteral("Няма профилактичен преглед"));
        Edit1->setPlaceholderText(QStringLiteral("10 цифри"));
        // textChanged is wanted here: a number put into the box by the program must run
        // Edit1Change() as well as one that is typed. The search below uses textEdited, so it is
        // armed by the user's input alone.
        connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(LookupSender::Edit1); });
        Edit2 = new QLineEdit;
        Edit2->setObjectName(QStringLiteral("Edit2"));
        Edit3 = new QLineEdit;
        Edit3->setObjectName(QStringLiteral("Edit3"));
        // The second and the family name start read-only. While they are, the user cannot edit
        // them and so they send no textEdited; their connections below matter once they are made
        // writable.
        Edit3->setReadOnly(true);
        Edit4 = new QLineEdit;
        Edit4->setObjectName(QStringLiteral("Edit4"));
        Edit4->setReadOnly(true);
        // What the doctor types or pastes arms the search; a key that changes nothing in the box (Tab, the arrows,
        // Insert, Ctrl+C, the lock keys) leaves the offer as it is.
        for (QLineEdit* box : {Edit1, Edit2, Edit3, Edit4})
            connect(box, &QLineEdit::textEdited, this, [this, box] { armSearch(box); });
        BitBtn42 = ui::button(nullptr, "BitBtn42", QStringLiteral("ДК"),
                              QStringLiteral("Предходни прегледи - Детска консултация"));
        BitBtn43 = ui::button(nullptr, "BitBtn43", QStringLiteral("ЖК"),
                              QStringLiteral("Предходни прегледи женска консултация"));
        DBLookupComboBox29 = new QComboBox;
        DBLookupComboBox29->setObjectName(QStringLiteral("DBLookupComboBox29"));
        DBLookupComboBox29->setMinimumWidth(200);
        // activated comes when the user picks an entry, even the one already current, and not when
        // the list is filled or set by the program.
        connect(DBLookupComboBox29, &QComboBox::activated, this, [this] { DBLookupComboBox29CloseUp(); });
        grid->addWidget(label(QStringLiteral("ЕГН:")), 0, 0);
        grid->addWidget(Edit1, 0, 1);
        grid->addWidget(label(QStringLiteral("Име:")), 0, 2);
        grid->addWidget(Edit2, 0, 3);
        grid->addWidget(label(QStringLiteral("Презиме:")), 0, 4);
        grid->addWidget(Edit3, 0, 5);
        grid->addWidget(label(QStringLiteral("Фамилия:")), 0, 6);
        grid->addWidget(Edit4, 0, 7);
        // Columns 0 to 7 of this row hold the four captions with their boxes, so the extra buttons
        // start at column 8.
        addPatientRowButtons(grid, 0, 8);
        grid->addWidget(label(QStringLiteral("Предходни прегледи:")), 1, 0, 1, 2);
        grid->addWidget(DBLookupComboBox29, 1, 2, 1, 4);
        auto* hb = new QHBoxLayout;
        hb->addStretch();
        hb->addWidget(BitBtn42);
        hb->addWidget(BitBtn43);
        // The patient's earlier examinations and the months with prophylactic or dispensary ones.
        auto* earlier = ui::button(nullptr, "BitBtn45", QStringLiteral("Предходни прегледи"),
                                   QStringLiteral("Предходни прегледи"));
        auto* prophylactic = ui::button(nullptr, "Button1", QStringLiteral("Пп"),
                                        QStringLiteral("Месеци през който са извършени профилактични прегледи"));
        auto* dispensary = ui::button(nullptr, "Button2", QStringLiteral("Дп"), QStringLiteral("Диспансерни прегледи"));
        // Each button is paired with the kind of history it asks for, so one connection serves all
        // three. The hook is tested when the button is pressed, not here; it may be set after the
        // window is built, and while it is not set the button does nothing.
        const std::pair<QPushButton*, referralhooks::History> lists[] = {
            {BitBtn42, referralhooks::History::Children},
            {BitBtn43, referralhooks::History::Mothers},
            {earlier, referralhooks::History::All}};
        for (const auto& [button, which] : lists)
            connect(button, &QPushButton::clicked, this, [this, which] {
                if (referralhooks::ShowEarlierExaminations) referralhooks::ShowEarlierExaminations(*this, which);
            });
        // The flag passed on is false for the prophylactic examinations and true for the
        // dispensary ones. It is captured by value, because the list it comes from is gone after
        // the loop.
        for (const auto& [button, kind] : {std::pair{prophylactic, false}, std::pair{dispensary, true}}) {
            button->setFixedWidth(32);
            connect(button, &QPushButton::clicked, this, [this, kind] {
                if (referralhooks::ShowExaminationMonths) referralhooks::ShowExaminationMonths(*this, kind);
            });
        }
        hb->addWidget(earlier);
        hb->addWidget(prophylactic);
        hb->addWidget(dispensary);
        grid->addLayout(hb, 1, 6, 1, 2);
        grid->setColumnStretch(3, 1);
        grid->setColumnStretch(5, 1);
        grid->setColumnStretch(7, 1);
    }
    v->addWidget(g1);

    // The patients that match what is typed, offered over the sheet below the personal number.
    CommonPanel = new QFrame(content);
    // The panel is a child of the content but is never added to its layout. It therefore lies over
    // the sections, scrolls along with the sheet and moves nothing when it shows or hides.
    CommonPanel->setObjectName(QStringLiteral("CommonPanel"));
    CommonPanel->setFrameShape(QFrame::Box);
    CommonPanel->setAutoFillBackground(true);
    CommonPanel->setStyleSheet(QStringLiteral("QFrame#CommonPanel { background: #fffdf0; border: 1px solid #8a9bb0; }"));
    // No layout sizes the panel, so the size is set by hand. The four columns take 4 x 115 = 460
    // of the 505 pixels; the rest is for margins, frames and the vertical scroll bar. Widening a
    // column calls for a wider panel.
    CommonPanel->resize(505, 153);
    {
        auto* pv = new QVBoxLayout(CommonPanel);
        pv->setContentsMargins(4, 3, 4, 4);
        pv->setSpacing(3);
        auto* top = new QHBoxLayout;
        // This text stands only until installKeys() replaces it with the one that also explains
        // the keys.
        Label117 = new QLabel(QStringLiteral("Изберете пациент от списъка като щракнете с десен бутон върху името му"));
        Label117->setObjectName(QStringLiteral("Label117"));
        Label117->setWordWrap(true);
        BitBtn68 = ui::button(nullptr, "BitBtn68", QStringLiteral("X"));
        BitBtn68->setFixedSize(24, 22);
        connect(BitBtn68, &QPushButton::clicked, this, [this] { BitBtn68Click(); });
        top->addWidget(Label117, 1);
        top->addWidget(BitBtn68, 0, Qt::AlignTop);
        StringGrid1 = new QTableView;
        StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
        // A view does not take ownership of the model set on it. Making the view its parent ties
        // the model's life to the grid.
        StringGrid1->setModel(new PatientSearchModel(StringGrid1));
        StringGrid1->horizontalHeader()->hide();
        StringGrid1->verticalHeader()->hide();
        StringGrid1->verticalHeader()->setDefaultSectionSize(18);
        for (int c = 0; c < 4; ++c) StringGrid1->setColumnWidth(c, 115);
        StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
        StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
        StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
        connect(StringGrid1, &QTableView::clicked, this, [this](const QModelIndex& i) { StringGrid1Click(i.row()); });
        // Two signals ask for more rows. Scrolling changes the value; added rows or a new height
        // of the grid change the range, even where the value stays the same.
        connect(StringGrid1->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { askForMoreRows(); });
        connect(StringGrid1->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { askForMoreRows(); });
        pv->addLayout(top);
        pv->addWidget(StringGrid1, 1);
    }
    CommonPanel->hide();
}

// The lead diagnosis.
void TMDIChild::buildLeadDiagnosisSection(QVBoxLayout* v)
{
    v->addWidget(sectionHeader("PanelLeadDiag", QStringLiteral("Основна диагноза"), {}));
    auto* g13 = ui::groupBox(nullptr, "GroupBox13");
    {
        auto* gv = new QVBoxLayout(g13);
        gv->setSpacing(4);
        auto* h = new QHBoxLayout;
        h->setSpacing(5);
        DBLookupComboBox14 = diagnosisBox("DBLookupComboBox14", "LEAD_MKB");
        DBLookupComboBox35 = diagnosisBox("DBLookupComboBox35", "SEC_LEAD_MKB");
        // Besides the write to the field on a change of row, closing this list runs a step of its
        // own. The additional code's box has no such step.
        connect(DBLookupComboBox14, &TDBLookupComboBox::closeUp, this, [this] { DBLookupComboBox14CloseUp(DBLookupComboBox14); });
        auto* search1 = link("Label93", QStringLiteral("търси заболяване"));
        auto* search2 = link("Label50", QStringLiteral("търси заболяване"));
        // The label passes itself along, so the one handler serves all the "търси заболяване"
        // links and can tell from the sender which was pressed.
        connect(search1, &TClickLabel::clicked, this, [this, search1] { Label93Click(search1); });
        connect(search2, &TClickLabel::clicked, this, [this, search2] { Label93Click(search2); });
        auto* remove = link("Label110", QStringLiteral("премахни"));
        remove->setToolTip(QStringLiteral("Двойно щракване премахва втория код"));
        // Removal answers to a double click only; a single click on the link does nothing here.
        connect(remove, &TClickLabel::doubleClicked, this, [this] { Label110DblClick(); });
        auto* mkb1 = label(QStringLiteral("МКБ"));
        mkb1->setObjectName(QStringLiteral("Label12"));
        auto* mkb2 = label(QStringLiteral("МКБ"));
        mkb2->setObjectName(QStringLiteral("Label80"));
        h->addWidget(mkb1);
        h->addWidget(DBLookupComboBox14);
        h->addWidget(treeIcon("Image28", QStringLiteral("DBLookupComboBox14")));
        h->addWidget(search1);
        h->addStretch(1);
        h->addWidget(label(QStringLiteral("Допълнителен код:")));
        h->addWidget(mkb2);
        h->addWidget(DBLookupComboBox35);
        h->addWidget(search2);
        h->addWidget(remove);
        DBMemo5 = boundMemo("DBMemo5", "LEADING_DIAG", QStringLiteral("Основна диагноза"));
        // Replaces the range of 60 to 96 pixels from boundMemo() with one fixed height, so this
        // memo stays low.
        DBMemo5->setFixedHeight(46);
        gv->addLayout(h);
        gv->addWidget(DBMemo5);
    }
    v->addWidget(g13);
}

// Accompanying diseases.
void TMDIChild::buildAccompanyingSection(QVBoxLayout* v)
{
    v->addWidget(sectionHeader("PanelPridZabol", QStringLiteral("     Придружаващи заболявания"), {}));
    auto* g14 = ui::groupBox(nullptr, "GroupBox14");
    {
        auto* grid = new QGridLayout(g14);
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(3);
        // These arrays run in parallel: index i picks the controls of one row. The names follow no
        // sequence, so an entry moved in one array must be moved in all. For i = 3 the row is
        // DBLookupComboBox13, DBEdit7, DBLookupComboBox38 and so on.
        const char* boxes[] = {"DBLookupComboBox10", "DBLookupComboBox11", "DBLookupComboBox12", "DBLookupComboBox13"};
        const char* texts[] = {"DBEdit2", "DBEdit3", "DBEdit4", "DBEdit7"};
        const char* seconds[] = {"DBLookupComboBox22", "DBLookupComboBox23", "DBLookupComboBox37", "DBLookupComboBox38"};
        const char* mkbLabels[] = {"Label19", "Label46", "Label49", "Label52"};
        const char* searches[] = {"Label20", "Label21", "Label47", "Label48"};
        const char* clears[] = {"Label65", "Label66", "Label67", "Label68"};
        const char* icons[] = {"Image1", "Image2", "Image3", "Image4"};
        const char* trees[] = {"Image29", "Image30", "Image31", "Image32"};
        for (int i = 0; i < 4; ++i) {
            const int n = i + 1;
            // Columns are numbered from 1: i = 1 gives ATTEND_MKB_2, ATTEND_ILL_2 and
            // ATTEND_SECMKB_2. The byte arrays are named variables because constData() points into
            // them; the factories turn that text into strings of their own, so nothing refers to
            // the arrays after the turn of the loop.
            const QByteArray mkb = "ATTEND_MKB_" + QByteArray::number(n);
            const QByteArray ill = "ATTEND_ILL_" + QByteArray::number(n);
            const QByteArray sec = "ATTEND_SECMKB_" + QByteArray::number(n);
            TDBLookupComboBox* box = diagnosisBox(boxes[i], mkb.constData());
            connect(box, &TDBLookupComboBox::closeUp, this, [this, n] { AccompanyingCloseUp(n); });
            QWidget* mkbLabel = nullptr;
            // In the first row "МКБ" is a plain caption. In rows 2 to 4 it is a link that switches
            // its list between code and name.
            if (i == 0) {
                mkbLabel = label(QStringLiteral("МКБ"));
            } else {
                auto* toggle = link("", QStringLiteral("МКБ"));
                toggle->setToolTip(QStringLiteral("Списъкът по код или по име на заболяването"));
                connect(toggle, &TClickLabel::clicked, this, [this, n] { ToggleShownField(n); });
                mkbLabel = toggle;
            }
            // Gives both kinds of caption their name in one place; the empty name passed to link()
            // above is overwritten here.
            mkbLabel->setObjectName(QLatin1String(mkbLabels[i]));
            auto* search = link(searches[i], QStringLiteral("търси заболяване"));
            connect(search, &TClickLabel::clicked, this, [this, search] { Label93Click(search); });
            auto* clear = link(clears[i], QStringLiteral("изчисти"));
            connect(clear, &TClickLabel::clicked, this, [this, n] { ClearAccompanying(n); });
            grid->addWidget(label(QStringLiteral("%1.").arg(n)), i, 0);
            grid->addWidget(mkbLabel, i, 1);
            grid->addWidget(box, i, 2);
            grid->addWidget(treeIcon(trees[i], QLatin1String(boxes[i])), i, 3);
            grid->addWidget(boundEdit(texts[i], ill.constData(), 44), i, 4);
            grid->addWidget(label(QStringLiteral("доп.")), i, 5);
            grid->addWidget(diagnosisBox(seconds[i], sec.constData()), i, 6);
            grid->addWidget(search, i, 7);
            grid->addWidget(clear, i, 8);
            grid->addWidget(hoverIcon(icons[i]), i, 9);
        }
        grid->setColumnStretch(4, 1);
    }
    v->addWidget(g14);
    // Fills the entry build() left empty: folding this section hides the one box.
    sections_[QStringLiteral("PanelPridZabol")] = {g14};
}

// Anamnesis, status, tests, therapy.
void TMDIChild::buildAnamnesisSection(QVBoxLayout* v)
{
    v->addWidget(sectionHeader("PanelAnamnez", QStringLiteral("Анамнеза и състояние"), {}));
    // Makes a titled box with one bound memo and its pair of text buttons. The title is also the
    // caption by which the length limit names the memo to the user.
    const auto memoBox = [&](const char* boxName, const QString& title, const char* memo, const char* column) {
        auto* g = ui::groupBox(nullptr, boxName, title);
        auto* l = new QVBoxLayout(g);
        l->setContentsMargins(6, 4, 6, 6);
        l->addWidget(boundMemo(memo, column, title));
        static const std::map<QByteArray, std::pair<const char*, const char*>> textButtons = {
            {"GroupBox9", {"BitBtn31", "BitBtn76"}}, {"GroupBox10", {"BitBtn32", "BitBtn75"}},
            {"GroupBox11", {"BitBtn46", "BitBtn78"}}, {"GroupBox12", {"BitBtn34", "BitBtn77"}}};
        // at() throws for a name that is not in the table, so a further box made with this helper
        // needs an entry in textButtons first.
        const auto& b = textButtons.at(QByteArray(boxName));
        addTextButtons(g, b.first, b.second);
        return g;
    };
    QGroupBox* anamnesis = memoBox("GroupBox9", QStringLiteral("Анамнеза"), "DBMemo1", "ANAMNEZA");
    {
        auto* card = link("AnketLabel", QStringLiteral("Анкетна карта >>"));
        connect(card, &TClickLabel::clicked, this, [this] { AnketLabelClick(); });
        auto* programmes = link("ProgrLabel", QStringLiteral("Извършени прегледи по медицински програми >>"));
        connect(programmes, &TClickLabel::clicked, this, [this] { ProgrLabelClick(); });
        auto* asthma = ui::button(nullptr, "AstmaBtn", QStringLiteral("Лечебен план - Астма"));
        connect(asthma, &QPushButton::clicked, this, [this] { AstmaBtnClick(); });
        auto* links = new QHBoxLayout;
        links->addWidget(programmes);
        links->addStretch(1);
        links->addWidget(asthma);
        links->addWidget(card);
        // The cast holds because memoBox() has just given the box a QVBoxLayout. The links go in
        // under what it put there.
        static_cast<QVBoxLayout*>(anamnesis->layout())->addLayout(links);
    }
    v->addWidget(row({{anamnesis, 1},
                      {memoBox("GroupBox10", QStringLiteral("Обективно състояние"), "DBMemo2", "REAL_CONDIT"), 1}}));
    QGroupBox* findings = memoBox("GroupBox11", QStringLiteral("Изследвания"), "DBMemo3", "OBSERV_DESCR");
    {
        auto* measurements =
            ui::button(nullptr, "BitBtn61", QStringLiteral("Данни от изследванията и антропометрични данни"));
        connect(measurements, &QPushButton::clicked, this, [this] { BitBtn61Click(); });
        static_cast<QVBoxLayout*>(findings->layout())->addWidget(measurements, 0, Qt::AlignRight);
    }
    v->addWidget(row({{findings, 1}, {memoBox("GroupBox12", QStringLiteral("Терапия"), "DBMemo4", "TERAPY"), 1}}));
}

// Kind and purpose of the visit, prescriptions.
void TMDIChild::buildVisitSection(QVBoxLayout* v)
{
    QFrame* visitHeader = sectionHeader("PanelVidPregled", QStringLiteral("Вид и цел на прегледа"),
                                        {QStringLiteral("Вид на прегледа"), QStringLiteral("Цел на прегледа"),
                                         QStringLiteral("Рецепти")});
    v->addWidget(visitHeader);
    auto* g5 = ui::groupBox(nullptr, "GroupBox5");
    {
        auto* grid = new QGridLayout(g5);
        grid->setVerticalSpacing(4);
        QCheckBox* office = boundFlag("DBCheckBox6", "AMBULAT_OBS", QStringLiteral("амбулаторен"));
        // Unticking the visit clears its subkind too, so none is left without its visit. clicked
        // keeps this to the user's action: a record being shown does not lose its value.
        connect(office, &QCheckBox::clicked, this, [this](bool on) {
            if (!on) putField(QStringLiteral("AMB_OBS_SUB"), QVariant());
        });
        DBComboBox2 = boundChoice("DBComboBox2", "AMB_OBS_SUB", {QStringLiteral("първичен"), QStringLiteral("вторичен")});
        DBComboBox2->setFixedWidth(96);
        connect(DBComboBox2, &QComboBox::currentTextChanged, this, [this] {
            // Showing a record also changes the current text, and the handler must not take that
            // for a choice of the doctor's; loading_ keeps it out. The field itself is already
            // written when the handler runs, since boundChoice() connected first and slots run in
            // the order of connection.
            if (!loading_) DBComboBox2Change();
        });
        QCheckBox* home = boundFlag("DBCheckBox7", "DOMASH_OBS", QStringLiteral("домашен"));
        QComboBox* homeKind =
            boundChoice("DBComboBox3", "DOM_OBS_SUB", {QStringLiteral("първичен"), QStringLiteral("вторичен")});
        homeKind->setFixedWidth(96);
        DBComboBox3 = homeKind;
        connect(homeKind, &QComboBox::currentTextChanged, this, [this] {
            if (!loading_) DBComboBox3Change();
        });
        QCheckBox* incident = boundFlag("DBCheckBox36", "INCIDENT_VISIT", QStringLiteral("инцидентно посещение"));
        for (QCheckBox* c : {home, incident})
            connect(c, &QCheckBox::clicked, this, [this] {
                // Reads the field, not the box. That works because a button sends toggled before
                // clicked, so boundFlag() has already written the new state. A null field reads as
                // 0, and so counts as no home visit. Clicking the incidental visit without a home
                // visit therefore clears DOM_OBS_SUB too.
                if (fieldValue(QStringLiteral("DOMASH_OBS")).toInt() != 1) putField(QStringLiteral("DOM_OBS_SUB"), QVariant());
            });
        grid->addWidget(office, 0, 0);
        grid->addWidget(DBComboBox2, 0, 1);
        grid->addWidget(home, 1, 0);
        grid->addWidget(homeKind, 1, 1);
        grid->addWidget(incident, 2, 0, 1, 2);
        grid->setRowStretch(3, 1);
    }
    auto* g6 = ui::groupBox(nullptr, "GroupBox6");
    {
        auto* grid = new QGridLayout(g6);
        grid->setVerticalSpacing(3);
        // The long captions share the first column, the short ones the second.
        grid->addWidget(boundFlag(nullptr, "KONSULT_OBS", QStringLiteral("консултация")), 0, 0);
        grid->addWidget(boundFlag(nullptr, "PROFILAKT_OBS", QStringLiteral("профилактичен")), 0, 1);
        grid->addWidget(boundFlag("DBCheckBox9", "DISP_OBS", QStringLiteral("диспансерен")), 1, 0);
        grid->addWidget(boundFlag(nullptr, "VSD", QStringLiteral("ВСД")), 1, 1);
        grid->addWidget(boundFlag(nullptr, "RECEPT_HOSPIT", QStringLiteral("рецепт. на хоспит. ЗЗОЛ")), 2, 0);
        grid->addWidget(boundFlag("DBCheckBox1", "NOT_DISPANS_18", QStringLiteral("ЗЗОЛ над 18 г.")), 2, 1);
        grid->addWidget(boundFlag(nullptr, "WORK_EKSPERT", QStringLiteral("експертиза за работоспособ.")), 3, 0);
        DBCheckBox33 = boundFlag("DBCheckBox33", "RISKGROUP", QStringLiteral("рискова гр."));
        connect(DBCheckBox33, &QCheckBox::clicked, this, [this] { DBCheckBox33Click(); });
        grid->addWidget(DBCheckBox33, 3, 1);
        // No condition is given, so the whole cached list is offered, unlike the immunisations
        // below, which are filtered by ENABLED_YN.
        Cbox1 = lookupBox("Cbox1", "COMMPROG_NUM", QStringLiteral("LCommCod.db"), "COMMPROG_CODE", "COMMPROG_NAME");
        Cbox1->setToolTip(QStringLiteral("Десен бутон: изчистване"));
        connect(Cbox1, &TDBLookupComboBox::closeUp, this, [this] { Cbox1CloseUp(Cbox1); });
        // A plain combo box: it has no column, no entry in bindings_ and no "dataAware" mark, so
        // the last pass in build() does not disable it. Nothing is put into it here.
        DBLookupComboBox32 = new QComboBox;
        DBLookupComboBox32->setObjectName(QStringLiteral("DBLookupComboBox32"));
        DBLookupComboBox32->setToolTip(QStringLiteral("Регистрирани бременности"));
        auto* programme = new QHBoxLayout;
        programme->addWidget(label(QStringLiteral("майчино / детско:")));
        programme->addWidget(Cbox1, 1);
        programme->addWidget(DBLookupComboBox32, 1);
        grid->addLayout(programme, 4, 0, 1, 2);
        auto* immunisations = new QGridLayout;
        immunisations->setHorizontalSpacing(2);
        // The first column has no number, so the second box writes to IMMUNTYPE_ID1 and the fourth
        // to IMMUNTYPE_ID3. The delete buttons are out of step as well: ImunDel4 belongs to the
        // third box and ImunDel3 to the fourth. What a button clears is settled by its place in
        // the arrays, not by its name.
        const char* boxes[] = {"DBLookupComboBox6", "DBLookupComboBox30", "DBLookupComboBox31", "DBLookupComboBox18"};
        const char* columns[] = {"IMMUNTYPE_ID", "IMMUNTYPE_ID1", "IMMUNTYPE_ID2", "IMMUNTYPE_ID3"};
        const char* deletes[] = {"ImunDel1", "ImunDel2", "ImunDel4", "ImunDel3"};
        for (int i = 0; i < 4; ++i) {
            TDBLookupComboBox* box = lookupBox(boxes[i], columns[i], QStringLiteral("ImunCode.db"), "IMMUNPROG_ID",
                                               "IMMUNPROG_NAME", QStringLiteral("ENABLED_YN = ?"));
            QPushButton* del =
                ui::button(nullptr, deletes[i], QStringLiteral("X"), QStringLiteral("Изтриване на имунизация"));
            del->setFixedSize(22, 22);
            const QString column = QLatin1String(columns[i]);
            // Clears by the column, through putField(), instead of changing the combo box
            // directly. The column name is captured as a string of its own.
            connect(del, &QPushButton::clicked, this, [this, column] { putField(column, QVariant()); });
            // Two boxes to a row, each followed by its delete button. For i = 3 the box goes to
            // row 1, column 2 and the button to column 3.
            immunisations->addWidget(box, i / 2, (i % 2) * 2);
            immunisations->addWidget(del, i / 2, (i % 2) * 2 + 1);
        }
        immunisations->setColumnStretch(0, 1);
        immunisations->setColumnStretch(2, 1);
        grid->addWidget(label(QStringLiteral("Имунизации:")), 5, 0, 1, 2);
        grid->addLayout(immunisations, 6, 0, 1, 2);
        BitBtn44 = ui::button(nullptr, "BitBtn44", QStringLiteral("нова бременност"));
        grid->addWidget(BitBtn44, 7, 0, 1, 2, Qt::AlignRight);
    }
    auto* g7 = ui::groupBox(nullptr, "GroupBox7");
    {
        auto* grid = new QGridLayout(g7);
        grid->setHorizontalSpacing(3);
        grid->setVerticalSpacing(4);
        auto* bookRow = new QHBoxLayout;
        QLineEdit* book = boundEdit("DBEdit1", "RCBOOK_NUM", 7);
        book->setFixedWidth(80);
        bookRow->addWidget(label(QStringLiteral("Рец. книжка N:")));
        bookRow->addWidget(book);
        bookRow->addSpacing(10);
        bookRow->addWidget(DBCheckBox16 = boundFlag("DBCheckBox16", "RECEPT_VISIT", QStringLiteral("рецепта")));
        bookRow->addStretch();
        grid->addLayout(bookRow, 0, 0, 1, 7);
        const char* numbers[] = {"DBEdit33", "DBEdit34", "DBEdit35", "DBEdit36", "DBEdit37",
                                 "DBEdit45", "DBEdit46", "DBEdit47", "DBEdit48"};
        const char* removals[] = {"Label72", "Label73", "Label74", "Label75", "Label76",
                                  "Label77", "Label94", "Label95", "Label96"};
        const char* icons[] = {"Image5", "Image6", "Image7", "Image8", "Image9", "Image10", "Image11", "Image12", "Image13"};
        for (int i = 0; i < 9; ++i) {
            // Slot i writes to REP_NUM_(i + 1), so the nine slots use REP_NUM_1 to REP_NUM_9.
            const QByteArray column = "REP_NUM_" + QByteArray::number(i + 1);
            QLineEdit* number = boundNumber(numbers[i], column.constData());
            number->setFixedWidth(56);
            number->setToolTip(QStringLiteral("Рецепта %1").arg(i + 1));
            // Prescriptions 1 to 5 in the first column, 6 to 9 in the second.
            const int r = 1 + (i < 5 ? i : i - 5), c = i < 5 ? 0 : 4;
            // Each slot takes three cells: number, removal link and icon. For i = 6, the seventh
            // prescription, r = 1 + 1 = 2 and c = 4, so it fills columns 4 to 6 of row 2.
            grid->addWidget(prescriptionCell(i + 1, number), r, c);
            grid->addWidget(link(removals[i], QStringLiteral("изтриване %1").arg(i + 1)), r, c + 1);
            grid->addWidget(hoverIcon(icons[i]), r, c + 2);
        }
        // Column 3 holds nothing and only keeps the two groups of prescriptions 10 pixels apart.
        grid->setColumnMinimumWidth(3, 10);
        auto* protocols = new QHBoxLayout;
        protocols->addWidget(label(QStringLiteral("Протоколи:")));
        protocols->addWidget(protocolButton(1));
        protocols->addWidget(link("Label78", QStringLiteral("изтриване прот.")));
        protocols->addWidget(hoverIcon("Image14"));
        protocols->addSpacing(8);
        protocols->addWidget(protocolButton(2));
        protocols->addWidget(link("Label60", QStringLiteral("изтриване прот.")));
        protocols->addWidget(hoverIcon("Image15"));
        protocols->addStretch();
        // The first column of prescriptions ends at row 5, so the protocols take row 6 and the
        // further fields row 7. Row 8 stays empty and takes the spare height.
        grid->addLayout(protocols, 6, 0, 1, 7);
        addPrescriptionFields(grid, 7);
        grid->setColumnStretch(6, 1);
        grid->setRowStretch(8, 1);
    }
    v->addWidget(row({{g5, 23}, {g6, 38}, {g7, 33}}));
    // The boxes are listed as the three titles of the header are. This comes after row(), which
    // has given the boxes their places under the same content as the header.
    alignTitles(visitHeader, {g5, g6, g7});
}

// Referrals.
void TMDIChild::buildReferralsSection(QVBoxLayout* v)
{
    QFrame* referralHeader = sectionHeader(
        "PanelNaprawlenia",
        QStringLiteral("      Консулт със СИМП                    Направления за МДД                 Направления за ВСД "),
        {QStringLiteral("Консулт със СИМП"), QStringLiteral("Направления за МДД"),
         QStringLiteral("Направления за ВСД")});
    v->addWidget(referralHeader);
    auto* g16 = ui::groupBox(nullptr, "GroupBox16");
    {
        auto* grid = new QGridLayout(g16);
        grid->setHorizontalSpacing(3);
        // The tick is written by boundFlag(). What follows from it for the slots is left to
        // DBCheckBox23Click(), which runs on the user's click only.
        DBCheckBox23 = boundFlag("DBCheckBox23", "CONSULT_SIMP", QStringLiteral("Консулт. със СИМП"));
        connect(DBCheckBox23, &QCheckBox::clicked, this, [this] { DBCheckBox23Click(); });
        grid->addWidget(DBCheckBox23, 0, 0, 1, 5);
        const char* boxes[] = {"DBLookupComboBox15", "DBLookupComboBox16", "DBLookupComboBox19", "DBLookupComboBox21"};
        const char* buttons[] = {"BitBtn12", "BitBtn13", "BitBtn64", "BitBtn65"};
        const char* numbers[] = {"DBEdit27", "DBEdit28", "DBEdit20", "DBEdit21"};
        for (int i = 0; i < 4; ++i) {
            // The columns of a consultation slot come from AmbSheet, not from names written here,
            // so the window and the sheet's own code keep to the same pairs of speciality and
            // number.
            const AmbSheet::ReferralSlot& slot = AmbSheet::kConsultationSlots[i];
            TDBLookupComboBox* speciality =
                lookupBox(boxes[i], slot.speciality, QStringLiteral("SIMPCode.db"), "DOCT_CODE", "DOCTSPEC_NAME");
            speciality->setEnabled(false);
            QPushButton* b = ui::button(nullptr, buttons[i], QStringLiteral("направление %1").arg(i + 1));
            // The buttons have no "dataAware" mark, so the last pass in build() passes them by and
            // they must be disabled here.
            b->setEnabled(false);
            grid->addWidget(speciality, i + 1, 0);
            grid->addWidget(boundNumber(numbers[i], slot.number), i + 1, 1);
            grid->addWidget(b, i + 1, 2);
        }
        const char* removals[] = {"Label44", "Label45", "Label101", "Label104"};
        const char* icons[] = {"Image16", "Image17", "Image26", "Image27"};
        for (int i = 0; i < 4; ++i) {
            // The links and icons are only placed here; no click is connected in this loop.
            grid->addWidget(link(removals[i], QStringLiteral("премахване")), i + 1, 3);
            grid->addWidget(hoverIcon(icons[i]), i + 1, 4);
        }
        grid->setColumnStretch(0, 1);
        grid->setRowStretch(5, 1);
    }
    auto* g18 = ui::groupBox(nullptr, "GroupBox18");
    {
        auto* grid = new QGridLayout(g18);
        grid->setHorizontalSpacing(3);
        DBCheckBox24 = boundFlag("DBCheckBox24", "OBSERV_YN", QStringLiteral("направления за МДД"));
        connect(DBCheckBox24, &QCheckBox::clicked, this, [this] { DBCheckBox24Click(); });
        grid->addWidget(DBCheckBox24, 0, 0, 1, 5);
        const char* mdd[] = {"BitBtn15", "BitBtn16", "BitBtn19", "BitBtn20", "BitBtn25", "BitBtn26"};
        const char* numbers[] = {"DBEdit30", "DBEdit31", "DBEdit10", "DBEdit17", "DBEdit18", "DBEdit19"};
        const char* removals[] = {"Label41", "Label43", "Label86", "Label88", "Label90", "Label97"};
        const char* icons[] = {"Image18", "Image19", "Image20", "Image21", "Image22", "Image23"};
        for (int i = 0; i < 6; ++i) {
            // The tests are numbered from 1, so the third slot (i = 2) writes to NAP_OBSERV_3 and
            // shows "направление 3".
            const QByteArray column = "NAP_OBSERV_" + QByteArray::number(i + 1);
            QPushButton* b = ui::button(nullptr, mdd[i], QStringLiteral("направление %1").arg(i + 1));
            b->setEnabled(false);
            QLineEdit* number = boundNumber(numbers[i], column.constData());
            number->setFixedWidth(58);
            grid->addWidget(b, i + 1, 0);
            grid->addWidget(number, i + 1, 1);
            grid->addWidget(link(removals[i], QStringLiteral("премахване")), i + 1, 2);
            grid->addWidget(hoverIcon(icons[i]), i + 1, 3);
        }
        grid->setColumnStretch(4, 1);
    }
    auto* g17 = ui::groupBox(nullptr, "GroupBox17");
    {
        auto* grid = new QGridLayout(g17);
        grid->setHorizontalSpacing(3);
        DBCheckBox15 = boundFlag("DBCheckBox15", "VSD_NAP", QStringLiteral("Направления за ВСД"));
        grid->addWidget(DBCheckBox15, 0, 0, 1, 5);
        const char* buttons[] = {"BitBtn14", "BitBtn50"};
        const char* boxes[] = {"DBLookupComboBox17", "DBLookupComboBox34"};
        // These two slots are captioned 1 and 2 but write to the columns ending in 3 and 4:
        // "направление 1" stores its speciality in SIMP_NUM_3 and its number in MED_NAP_3.
        // Deriving the column from the caption would reach the wrong field.
        const char* specialities[] = {"SIMP_NUM_3", "SIMP_NUM_4"};
        const char* numbers[] = {"DBEdit29", "DBEdit44"};
        const char* columns[] = {"MED_NAP_3", "MED_NAP_4"};
        const char* removals[] = {"Label53", "Label51"};
        const char* icons[] = {"Image24", "Image25"};
        for (int i = 0; i < 2; ++i) {
            TDBLookupComboBox* speciality =
                lookupBox(boxes[i], specialities[i], QStringLiteral("SIMPCode.db"), "DOCT_CODE", "DOCTSPEC_NAME");
            speciality->setEnabled(false);
            grid->addWidget(speciality, i + 1, 0);
            QLineEdit* number = boundNumber(numbers[i], columns[i]);
            number->setFixedWidth(58);
            grid->addWidget(number, i + 1, 1);
            QPushButton* b = ui::button(nullptr, buttons[i], QStringLiteral("направление %1").arg(i + 1));
            b->setEnabled(false);
            grid->addWidget(b, i + 1, 2);
            grid->addWidget(link(removals[i], QStringLiteral("премахване")), i + 1, 3);
            grid->addWidget(hoverIcon(icons[i]), i + 1, 4);
        }
        // The record's one referral for a clinical procedure.
        grid->addWidget(label(QStringLiteral("Нап. за клинична процедура")), 3, 0);
        QPushButton* clinic = ui::button(nullptr, "BitBtn72", QStringLiteral("Клинична процедура"));
        clinic->setAutoDefault(false);
        grid->addWidget(clinic, 3, 1, 1, 3);
        // While the hook is not set, the button does nothing.
        connect(clinic, &QPushButton::clicked, this, [this] {
            if (referralhooks::OpenClinicProcedure) referralhooks::OpenClinicProcedure(*this);
        });
        grid->setColumnStretch(0, 1);
        grid->setRowStretch(4, 1);
    }
    // The boxes stand as g16, g18, g17, not in the order of their names, and the titles of the
    // header follow the same order. Keep the call to alignTitles() in step with any change here.
    QWidget* referrals = row({{g16, 38}, {g18, 28}, {g17, 34}});
    v->addWidget(referrals);
    alignTitles(referralHeader, {g16, g18, g17});
    // The row is listed together with its boxes, so folding takes away the row's own space as well
    // as what it holds.
    sections_[QStringLiteral("PanelNaprawlenia")] = {referrals, g16, g18, g17};
    // Comes last because the controls of all three boxes have to exist before their slots are
    // wired.
    wireReferralSlots();
}

// The specialist's procedures.
void TMDIChild::buildProceduresSection(QVBoxLayout* v)
{
    auto* panelSimp = sectionHeader("PanelSIMPDei", QStringLiteral("      Извършени процедури за СИМП"), {});
    auto* g15 = ui::groupBox(nullptr, "GroupBox15");
    {
        auto* grid = new QGridLayout(g15);
        const char* boxes[] = {"DBLookupComboBox7", "DBLookupComboBox8", "DBLookupComboBox9", "DBLookupComboBox39"};
        for (int i = 0; i < 4; ++i) {
            // Each procedure has two columns, one for the chosen code and one for its text: i = 0
            // gives C_SIMP_1_ID and PROCED_SIMP_1.
            const QByteArray id = "C_SIMP_" + QByteArray::number(i + 1) + "_ID";
            const QByteArray text = "PROCED_SIMP_" + QByteArray::number(i + 1);
            TDBLookupComboBox* box =
                lookupBox(boxes[i], id.constData(), QStringLiteral("ProcCode.db"), "PROCEDURE_ID", "PROCEDURE_NAME");
            box->setFixedWidth(180);
            // Two procedures to a row, three cells each. For i = 3 the caption, the box and the
            // text go to row 1, columns 3, 4 and 5. Columns 2 and 5, the texts, take the spare
            // width.
            grid->addWidget(label(QStringLiteral("%1.").arg(i + 1)), i / 2, (i % 2) * 3);
            grid->addWidget(box, i / 2, (i % 2) * 3 + 1);
            static const char* edits[] = {"DBEdit12", "DBEdit13", "DBEdit39", "DBEdit32"};
            grid->addWidget(boundEdit(edits[i], text.constData(), 47), i / 2, (i % 2) * 3 + 2);
        }
        grid->setColumnStretch(2, 1);
        grid->setColumnStretch(5, 1);
    }
    v->addWidget(panelSimp);
    v->addWidget(g15);
    specialistOnly_.push_back({g15, panelSimp});
}

// Commissions, hospitalisation, sick leave.
void TMDIChild::buildCommissionsSection(QVBoxLayout* v)
{
    v->addWidget(sectionHeader(
        "PanelTELK",
        QStringLiteral("Талон за ТЕЛК, медицинска експертиза, хоспитализация, болничен лист"),
        {}));
    auto* g8 = ui::groupBox(nullptr, "GroupBox8");
    {
        auto* grid = new QGridLayout(g8);
        grid->setVerticalSpacing(4);
        // Not made by boundFlag(): this tick has no column of its own and is not written by
        // itself. Whatever it leads to is done in CheckBox6Click().
        CheckBox6 = new QCheckBox(QStringLiteral("Талон за ЛКК N:"));
        CheckBox6->setObjectName(QStringLiteral("CheckBox6"));
        connect(CheckBox6, &QCheckBox::clicked, this, [this] { CheckBox6Click(); });
        DBEdit25 = boundNumber("DBEdit25", "LKK_NUM");
        DBEdit25->setFixedWidth(90);
        auto* members = new QHBoxLayout;
        members->setSpacing(3);
        for (int i = 1; i <= 5; ++i) {
            // Here the widget names do run in sequence with the columns: member 2 is
            // DBLookupComboBox2 on LKK_SIMP_2. All five offer the same list of specialities.
            const QByteArray name = "DBLookupComboBox" + QByteArray::number(i);
            const QByteArray column = "LKK_SIMP_" + QByteArray::number(i);
            TDBLookupComboBox* m = lookupBox(name.constData(), column.constData(), QStringLiteral("SIMPCode.db"),
                                             "DOCT_CODE", "DOCTSPEC_NAME");
            members->addWidget(m, 1);
        }
        grid->addWidget(CheckBox6, 0, 0);
        grid->addWidget(DBEdit25, 0, 1);
        grid->addWidget(label(QStringLiteral("Членове:")), 0, 2);
        grid->addLayout(members, 0, 3, 1, 5);
        DateTimePicker5 = ui::datePicker(nullptr, "DateTimePicker5");
        DateTimePicker6 = ui::datePicker(nullptr, "DateTimePicker6");
        QCheckBox* sickLeave = boundFlag("DBCheckBox18", "ILL_LIST", QStringLiteral("Болничен лист N:"));
        connect(sickLeave, &QCheckBox::clicked, this, [this] { DBCheckBox18Click(); });
        // calendarWidget() gives a calendar only when the date box has its popup switched on, and
        // null otherwise, so this line relies on ui::datePicker() having done that. A click on a
        // day is handled apart from dateChanged, which does not come when the day picked is the
        // one already set.
        connect(DateTimePicker6->calendarWidget(), &QCalendarWidget::clicked, this, [this] { DateTimePicker6CloseUp(); });
        // Either end of the sick leave runs the same handler, and does so for dates set by the
        // program too.
        for (QDateEdit* d : {DateTimePicker5, DateTimePicker6})
            connect(d, &QDateEdit::dateChanged, this, [this] { sickLeaveDateChanged(); });
        grid->addWidget(sickLeave, 1, 0);
        grid->addWidget(boundNumber("DBEdit14", "HOSPLIST_NUM"), 1, 1);
        auto* sick = new QHBoxLayout;
        sick->addWidget(boundFlag("DBCheckBox19", "FIRSTLIST", QStringLiteral("първичен")));
        sick->addWidget(boundFlag("DBCheckBox20", "SECONDLIST", QStringLiteral("продължение")));
        sick->addWidget(label(QStringLiteral("от:")));
        sick->addWidget(DateTimePicker5);
        sick->addWidget(label(QStringLiteral("до:")));
        sick->addWidget(DateTimePicker6);
        sick->addWidget(label(QStringLiteral("дни:")));
        DBEdit15 = boundNumber("DBEdit15", "NUMHOSP_DAY");
        DBEdit15->setFixedWidth(40);
        sick->addWidget(DBEdit15);
        sick->addSpacing(12);
        sick->addWidget(label(QStringLiteral("Диагноза:")));
        TDBLookupComboBox* sickDiagnosis = diagnosisBox("DBLookupComboBox20", "HOSPIT_MKB");
        // Replaces the hint about the tree that diagnosisBox() sets.
        sickDiagnosis->setToolTip(QStringLiteral("Десен бутон: изчистване"));
        sick->addWidget(sickDiagnosis);
        QPushButton* sickBlank = ui::button(nullptr, "BitBtn62", QStringLiteral("Бланка"),
                                            QStringLiteral("Попълване на болничния лист"));
        sickBlank->setAutoDefault(false);
        connect(sickBlank, &QPushButton::clicked, this, [this] {
            // helpClick() is asked first; when it answers true the click has been used up and the
            // blank is not opened.
            if (helpClick(124)) return;
            if (referralhooks::OpenSickLeave) referralhooks::OpenSickLeave(*this);
        });
        sick->addWidget(sickBlank);
        sick->addStretch();
        grid->addLayout(sick, 1, 2, 1, 6);
        // Hospitalisation: the referral's marks and clinical pathway, printed by "Хоспитализация".
        grid->addWidget(boundFlag("DBCheckBox37", "HOSPITALIZ", QStringLiteral("хоспит.")), 2, 0);
        auto* hospital = new QHBoxLayout;
        hospital->addWidget(boundFlag("DBCheckBox38", "EMERG_HOSPIT", QStringLiteral("спешен")));
        hospital->addWidget(boundFlag("DBCheckBox39", "PLAN_HOSPIT", QStringLiteral("планов")));
        hospital->addSpacing(12);
        hospital->addWidget(label(QStringLiteral("Клинична пътека:")));
        // The pathway is text of up to 20 characters, not a number, so it may hold letters and
        // punctuation.
        QLineEdit* pathway = boundEdit("DBEdit49", "CLINIC_PATH", 20);
        pathway->setFixedWidth(90);
        hospital->addWidget(pathway);
        // The practice's own help page on the clinical pathways, beside the pathway it helps to choose.
        QPushButton* pathwayHelp =
            ui::button(nullptr, "BitBtn69", QStringLiteral("?"), QStringLiteral("Помощна информация за клиничните пътеки"));
        pathwayHelp->setAutoDefault(false);
        pathwayHelp->setFixedWidth(24);
        connect(pathwayHelp, &QPushButton::clicked, this, [this] { BitBtn69Click(); });
        hospital->addWidget(pathwayHelp);
        hospital->addStretch();
        grid->addLayout(hospital, 2, 1, 1, 7);
        // The commission talon: the reasons, the number of members and their window, the talon's print.
        auto* commission = new QHBoxLayout;
        commission->addWidget(boundFlag("DBCheckBox28", "LKK_OSTRO_ZAB", QStringLiteral("подготовка за ЛКК")));
        commission->addWidget(boundFlag("DBCheckBox27", "LKK", QStringLiteral("ЛКК")));
        commission->addWidget(boundFlag("DBCheckBox32", "REQUESTLKK", QStringLiteral("по искане на ЛКК")));
        commission->addWidget(boundFlag("DBCheckBox17", "PREPARELKK", QStringLiteral("подготовка за ТЕЛК/НЕЛК")));
        commission->addSpacing(12);
        commission->addWidget(label(QStringLiteral("брой членове на ЛКК")));
        QLineEdit* memberCount = boundNumber("DBEdit23", "LKK_MEMBERS");
        memberCount->setFixedWidth(30);
        commission->addWidget(memberCount);
        QPushButton* memberWindow = ui::button(nullptr, "BitBtn73", QStringLiteral("Членове на ЛКК"));
        memberWindow->setAutoDefault(false);
        connect(memberWindow, &QPushButton::clicked, this, [this] {
            if (referralhooks::OpenCommissionMembers) referralhooks::OpenCommissionMembers(*this);
        });
        commission->addWidget(memberWindow);
        QPushButton* talonPrint =
            ui::button(nullptr, "BitBtn24", QStringLiteral("П-т ЛКК"), QStringLiteral("Печат на направление за ЛКК"));
        talonPrint->setAutoDefault(false);
        connect(talonPrint, &QPushButton::clicked, this, [this] {
            if (referralhooks::PrintCommissionTalon) referralhooks::PrintCommissionTalon(*this);
        });
        commission->addWidget(talonPrint);
        commission->addStretch();
        grid->addLayout(commission, 3, 0, 1, 8);
        grid->setColumnStretch(7, 1);
    }
    v->addWidget(g8);
    // Last of the three folding entries to be filled; the section folds as the single box it
    // consists of.
    sections_[QStringLiteral("PanelTELK")] = {g8};
}

// The buttons close the sheet.
void TMDIChild::buildButtonPanel()
{
    // Made without a parent and kept in a member, because build() places it under the scrolled
    // sheet and sheetWidth() measures it later.
    BtnPanel = new QFrame;
    BtnPanel->setObjectName(QStringLiteral("BtnPanel"));
    BtnPanel->setFrameShape(QFrame::StyledPanel);
    {
        // Two rows: the sheet's own commands, and below them the print buttons of the referral slots.
        auto* rows = new QVBoxLayout(BtnPanel);
        rows->setContentsMargins(8, 6, 8, 6);
        rows->setSpacing(4);
        auto* h = new QHBoxLayout;
        rows->addLayout(h);
        auto* referralRow = new QHBoxLayout;
        referralRow->setSpacing(2);
        rows->addLayout(referralRow);
        BitBtn1 = ui::button(nullptr, "BitBtn1", QStringLiteral("Запис"));
        BitBtn4 = ui::button(nullptr, "BitBtn4", QStringLiteral("Печат"), QStringLiteral("Печат на амбулаторния лист"));
        BitBtn2 = ui::button(nullptr, "BitBtn2", QStringLiteral("Отказ"));
        BitBtn5 = ui::button(nullptr, "BitBtn5", QStringLiteral("Изход"));
        BitBtn30 = ui::button(nullptr, "BitBtn30", QStringLiteral("Премахване!"));
        BitBtn1->setDefault(false);
        BitBtn1->setStyleSheet(QStringLiteral("font-weight: bold;"));
        h->addWidget(BitBtn1);
        h->addWidget(BitBtn4);
        // The print buttons of the referral slots (tests 1 to 6, then specialists 1 to 4).
        using referralhooks::Group;
        const struct {
            const char *name, *caption, *hint;
            Group group;
            int slot;
        } referralPrints[] = {
            {"BitBtn21", "П-т МДД 1", "Печат на направление за МДД - едно", Group::Tests, 1},
            {"BitBtn22", "П-т МДД 2", "Печат на направление за МДД - две", Group::Tests, 2},
            {"BitBtn51", "П-т МДД 3", "Печат на направление за МДД - три", Group::Tests, 3},
            {"BitBtn52", "П-т МДД 4", "Печат на направление за МДД - четири", Group::Tests, 4},
            {"BitBtn53", "П-т МДД 5", "Печат на направление за МДД - пет", Group::Tests, 5},
            {"BitBtn54", "П-т МДД 6", "Печат на направление за МДД - шест", Group::Tests, 6},
            {"BitBtn27", "П-т СИМП 1", "Печат на направление за симп - едно", Group::Specialist, 1},
            {"BitBtn28", "П-т СИМП 2", "Печат на направление за симп - две", Group::Specialist, 2},
            {"BitBtn66", "П-т СИМП 3", "Печат на направление за симп - три", Group::Specialist, 3},
            {"BitBtn67", "П-т СИМП 4", "Печат на направление за симп - четири", Group::Specialist, 4},
            {"BitBtn29", "П-т ВСД 1", "Печат на направление за ВСД - едно", Group::HighSpec, 1},
            {"BitBtn23", "П-т ВСД 2", "Печат на направление за ВСД - две", Group::HighSpec, 2},
        };
        // One loop makes all the print buttons; group and slot tell the hook which referral to
        // print. They are captured by value because the table is local and gone when a button is
        // pressed. Captions and hints are plain UTF-8 literals, so they go through fromUtf8();
        // QLatin1String would garble the Cyrillic.
        for (const auto& p : referralPrints) {
            QPushButton* b = ui::button(nullptr, p.name, QString::fromUtf8(p.caption), QString::fromUtf8(p.hint));
            b->setAutoDefault(false);
            referralRow->addWidget(b);
            connect(b, &QPushButton::clicked, this, [this, group = p.group, slot = p.slot] {
                if (referralhooks::PrintReferral) referralhooks::PrintReferral(*this, group, slot);
            });
        }
        referralRow->addStretch();
        // The referrals that belong to the sheet as a whole: hospitalisation and the clinical procedure.
        BitBtn47 = ui::button(nullptr, "BitBtn47", QStringLiteral("Хоспитализация"),
                              QStringLiteral("Печат на направление за хоспитализация"));
        BitBtn74 = ui::button(nullptr, "BitBtn74", QStringLiteral("Клинична процедура"),
                              QStringLiteral("Печат на направление за клинична процедура"));
        for (QPushButton* b : {BitBtn47, BitBtn74}) {
            b->setAutoDefault(false);
            h->addWidget(b);
        }
        connect(BitBtn47, &QPushButton::clicked, this, [this] {
            if (referralhooks::PrintHospitalisation) referralhooks::PrintHospitalisation(*this);
        });
        connect(BitBtn74, &QPushButton::clicked, this, [this] {
            if (referralhooks::PrintClinicProcedure) referralhooks::PrintClinicProcedure(*this);
        });
        // Separates the printing commands on the left from cancelling, leaving and, after a
        // further gap, removing the sheet.
        h->addStretch();
        h->addWidget(BitBtn2);
        h->addWidget(BitBtn5);
        h->addSpacing(20);
        h->addWidget(BitBtn30);
        connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
        connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
        connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
        connect(BitBtn30, &QPushButton::clicked, this, [this] { BitBtn30Click(); });
        connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
        // "Rp I П-т" … "Rp IX П-т": the stored prescription of each slot on its blank.
        static const char* const kRpPrint[9][3] = {
            {"BitBtn6", "Rp I П-т", "Печат на първа рецепта"},     {"BitBtn7", "Rp II П-т", "Печат на втора рецепта"},
            {"BitBtn38", "Rp III П-т", "Печат на трета рецепта"},  {"BitBtn39", "Rp IV П-т", "Печат на четвърта рецепта"},
            {"BitBtn40", "Rp V П-т", "Печат на пета рецепта"},     {"BitBtn41", "Rp VI П-т", "Печат на шеста рецепта"},
            {"BitBtn58", "Rp VII П-т", "Печат на седма рецепта"},  {"BitBtn59", "Rp VIII П-т", "Печат на осма рецепта"},
            {"BitBtn60", "Rp IX П-т", "Печат на девета рецепта"}};
        auto* rp = new QHBoxLayout;
        rp->setSpacing(2);
        // Slots count from 1, as the hook expects them, while the table counts from 0, hence slot
        // - 1: slot 9 takes BitBtn60.
        for (int slot = 1; slot <= 9; ++slot) {
            const auto& b = kRpPrint[slot - 1];
            QPushButton* print = ui::button(nullptr, b[0], QString::fromUtf8(b[1]), QString::fromUtf8(b[2]));
            print->setAutoDefault(false);
            rp->addWidget(print);
            connect(print, &QPushButton::clicked, this, [this, slot] {
                if (helpClick(129)) return;
                // printSlot() returns the hook itself; it is called once to see whether a hook is
                // set and again to run it with the window and the slot.
                if (prescriptionhooks::printSlot()) prescriptionhooks::printSlot()(*this, slot);
            });
        }
        rp->addSpacing(8);
        rp->addWidget(protocolPrintButton(1));
        rp->addWidget(protocolPrintButton(2));
        rp->addSpacing(8);
        for (QPushButton* b : prescriptionPagesButtons()) rp->addWidget(b);
        rp->addStretch();
        // The layout already holds the sheet's commands at 0 and the referrals at 1. Inserting at
        // 1 moves the referrals down to 2.
        rows->insertLayout(1, rp);  // a row of their own, under the sheet's commands
        // Tab goes through the buttons as they stand, row by row from the left.
        std::vector<QWidget*> order;
        // Stretches and gaps are items of the layout too, but their widget() is null, so only the
        // buttons are collected. This must come after the last button is added, or a later one
        // would be left out of the order. The casts give the three rows the common type the list
        // needs.
        for (QLayout* row : {static_cast<QLayout*>(h), static_cast<QLayout*>(rp), static_cast<QLayout*>(referralRow)})
            for (int i = 0; i < row->count(); ++i)
                if (QWidget* b = row->itemAt(i)->widget()) order.push_back(b);
        ui::tabInOrder(order);
    }
}

}  // namespace quorvel
