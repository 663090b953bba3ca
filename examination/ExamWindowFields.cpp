// The examination window's field conventions (keyboard layout, numbered fields, right click, hover icons, long
// texts, help videos), the folding sections, the deferred patient search and the examination time ruler.
#include <QScreen>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTimer>

#include "examination/ExamControls.h"
#include "examination/ExamWindow.h"
#include "examination/FieldConventions.h"
#include "examination/PatientSearch.h"
#include "examination/SheetSave.h"
#include "examination/TimeRuler.h"
#include "patients/PatientRules.h"
#include "platform/db/Database.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/ContextHelp.h"
#include "shell/DataModule1.h"

namespace quorvel {

namespace {

using namespace FieldConventions;

// The boxes whose right click opens the ICD tree instead of emptying them.
const QStringList kTreeBoxes = {QStringLiteral("DBLookupComboBox14"), QStringLiteral("DBLookupComboBox35"),
                                QStringLiteral("DBLookupComboBox10"), QStringLiteral("DBLookupComboBox11"),
                                QStringLiteral("DBLookupComboBox12"), QStringLiteral("DBLookupComboBox13")};

const QString kTimeHint = QStringLiteral(
    "Часът на прегледа се поставя от програмата, когато натиснете бутона „Запис“ в амбулаторния лист. "
    "Продължителността на прегледа зависи от типа му: първичен, вторичен, диспансерен, ВСД. Ако желаете да "
    "поставите друг час, внимавайте да не застъпите прегледи!");

template <class T>
const T* byControl(const std::vector<T>& list, const QString& name)
{
    for (const T& item : list)
        if (name == QLatin1String(item.control)) return &item;
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The conventions

void TMDIChild::installConventions()
{
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w->objectName().isEmpty()) continue;
        w->installEventFilter(this);
        // Mouse events of a memo reach its viewport, and those of a date or time field its inner line edit.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            area->viewport()->installEventFilter(this);
            controlOf_.insert(area->viewport(), w);
        }
        if (qobject_cast<QAbstractSpinBox*>(w))
            for (QLineEdit* inner : w->findChildren<QLineEdit*>()) {
                inner->installEventFilter(this);
                controlOf_.insert(inner, w);
            }
    }
}

bool TMDIChild::eventFilter(QObject* watched, QEvent* e)
{
    QWidget* control = controlOf_.value(watched, qobject_cast<QWidget*>(watched));
    if (!control) return QWidget::eventFilter(watched, e);
    const QString name = control->objectName();
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        // In help mode a control with a video plays it and does nothing else.
        if (helpMode()) {
            if (const int topic = helpTopicOf(name)) {
                if (e->type() == QEvent::MouseButtonPress) helpClick(topic);
                return true;
            }
        }
        const auto* me = static_cast<QMouseEvent*>(e);
        if (e->type() == QEvent::MouseButtonRelease) {
            if (control == DBCheckBox33 && me->button() == Qt::LeftButton) riskMouseRelease_ = true;
            break;
        }
        if (e->type() != QEvent::MouseButtonPress) break;
        if (me->button() == Qt::RightButton) {
            if (kTreeBoxes.contains(name)) {
                OpenTree(name);
                return true;
            }
            if (const RightClickClear* clear = byControl(rightClickClears(), name)) {
                if (DataSource1->enabled())
                    for (const char* column : clear->columns) putField(QLatin1String(column), QVariant());
                return true;
            }
        } else if (me->button() == Qt::LeftButton) {
            if (sections_.count(name)) {
                FoldSection(name);
                return true;
            }
            if (control == DateTimePicker2) DateTimePicker2Click();
            if (control == DBCheckBox33) riskMouseRelease_ = false;
        }
        break;
    }
    case QEvent::FocusIn:
        if (const KeyboardField* k = byControl(keyboardFields(), name)) SwitchKeyboard(QLatin1String(k->layout));
        break;
    case QEvent::FocusOut:
        // A drop-down list taking the keyboard is no leaving of the field.
        if (static_cast<QFocusEvent*>(e)->reason() == Qt::PopupFocusReason) break;
        if (control == DBLookupComboBox14) DBLookupComboBox14Exit();
        if (control == DateTimePicker2) DateTimePicker2Exit();
        break;
    case QEvent::KeyPress: {
        const auto* ke = static_cast<QKeyEvent*>(e);
        const bool typing = !ke->text().isEmpty() && ke->text().at(0).isPrint();
        if (!typing) break;
        if (const NumberedField* f = byControl(numberedFields(), name)) {
            auto* edit = qobject_cast<QLineEdit*>(control);
            const bool newSheet = AmbList.state() == db::Table::State::Insert;
            if (edit && edit->text().isEmpty() && (!f->onNewSheetOnly || newSheet) &&
                (!f->newUsersOnly || !CommonVar.IsOldUser))
                ui::showMessage(kNumberedCaption, QString::fromUtf8(f->message));
        }
        if (control == DateTimePicker2 && AmbList.state() == db::Table::State::Insert && TimeRulerOn &&
            !CommonVar.IsOldUser && CommonVar.TimePostOn) {
            TimeRulerOn = false;
            ui::showMessage(QStringLiteral("Внимание!"), kTimeHint);
        }
        break;
    }
    case QEvent::Enter:
        for (const HoverPair& p : hoverPairs()) {
            if (name == QLatin1String(p.label)) {
                if (auto* icon = findChild<QWidget*>(QLatin1String(p.icon))) icon->show();
            } else if (name == QLatin1String(p.icon)) {
                control->hide();
            }
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, e);
}

void TMDIChild::updateLongText(QPlainTextEdit* memo)
{
    const QColor colour = isLongText(memo->toPlainText()) ? QColor(Qt::red) : QColor(Qt::black);
    if (memo->palette().color(QPalette::Text) == colour) return;
    QPalette p = memo->palette();
    p.setColor(QPalette::Text, colour);
    memo->setPalette(p);
}

// ---------------------------------------------------------------------------------------------------------
// Sections

void TMDIChild::FoldSection(const QString& header)
{
    const auto it = sections_.find(header);
    if (it == sections_.end()) return;
    const bool fold = !folded_[header];
    folded_[header] = fold;
    for (QWidget* w : it->second) {
        w->setVisible(!fold);
        w->setEnabled(!fold);
    }
    if (auto* arrow = findChild<QLabel*>(header + QStringLiteral("Arrow")))
        arrow->setText(fold ? QStringLiteral("▸") : QStringLiteral("▾"));
}

bool TMDIChild::sectionFolded(const QString& header) const
{
    const auto it = folded_.find(header);
    return it != folded_.end() && it->second;
}

void TMDIChild::readSmallSheetSetting()
{
    QVariant small;
    try {
        small = db::scalar(dm().SanvoroDB, QStringLiteral("SELECT FIRST 1 SMALL_ALIST FROM COMMONDATA"));
    } catch (const db::DbError&) {
        return;
    }
    if (small.isNull() || small.toInt() != 1) return;
    for (const char* header : {"PanelPridZabol", "PanelNaprawlenia", "PanelTELK"}) FoldSection(QLatin1String(header));
}

// ---------------------------------------------------------------------------------------------------------
// The deferred patient search

void TMDIChild::armSearch(QLineEdit* field)
{
    // A box the doctor cannot type into starts no search, and leaves alone the one his typing armed.
    if (field->isReadOnly()) return;
    ++searchGeneration_;  // whatever an earlier search brings now comes too late
    if (field == Edit1) {
        const int n = static_cast<int>(Edit1->text().size());
        if (n == 6) {
            SearchField = PatientSearch::ByEgn;
            if (!InsertDelayTimer->isActive()) InsertDelayTimer->start();
        } else if (n == 7) {
            InsertDelayTimer->stop();
        }
        return;
    }
    InsertDelayTimer->stop();
    SearchField = field == Edit2 ? PatientSearch::ByName : field == Edit3 ? PatientSearch::BySecondName : PatientSearch::ByFamilyName;
    // An emptied box searches nothing: the whole register is no offer, nor is what its letters found before (a
    // search still under way included).
    if (PatientSearch::searchable(SearchField, field->text())) InsertDelayTimer->start();
    else BitBtn68Click();
}

void TMDIChild::keepUnconfirmedSaveToItsRecord()
{
    if (!unconfirmedSave_ || unconfirmedSave_->belongsTo(record())) return;
    const UnconfirmedSave earlier = *std::exchange(unconfirmedSave_, std::nullopt);
    SheetSaver(dm().SanvoroDB).settleUnconfirmed(earlier);
}

void TMDIChild::InsertDelayTimerTimer()
{
    InsertDelayTimer->stop();
    if (!dm().SanvoroDB.isConnected()) return;
    QString typed;
    switch (SearchField) {
    case PatientSearch::ByEgn: typed = Edit1->text(); break;
    case PatientSearch::ByName: typed = Edit2->text(); break;
    case PatientSearch::BySecondName: typed = Edit3->text(); break;
    case PatientSearch::ByFamilyName: typed = Edit4->text(); break;
    default: return;
    }
    // The box emptied since it armed the search (its names cleared): nothing to offer.
    if (!PatientSearch::searchable(SearchField, typed)) {
        BitBtn68Click();
        return;
    }
    // A letter no stored name can hold finds nobody: the doctor is told so, not shown an empty offer.
    if (const QString letter = PatientSearch::unsearchableLetter(typed); !letter.isEmpty()) {
        BitBtn68Click();
        ui::showMessage(QStringLiteral("Внимание!"), PatientSearch::unsearchableText(letter));
        return;
    }
    // The window's search thread and its attachment are made at the first search and kept for the window's life.
    if (!searchThread_) searchThread_ = new ThreadPathientSearch(this);
    searchThread_->search(SearchField, typed, dm().SanvoroDB.path(), ++searchGeneration_);
}

void TMDIChild::SearchAndFill(const std::vector<PatientSearchRow>& rows, quint64 generation, bool more)
{
    if (generation != searchGeneration_) return;
    shownSearch_ = generation;
    // The new offer starts at its first patient, however far down the one before was scrolled; no further rows
    // are asked for until the doctor scrolls it.
    searchHasMore_ = false;
    static_cast<PatientSearchModel*>(StringGrid1->model())->setRows(rows);
    StringGrid1->scrollToTop();
    searchHasMore_ = more;
    moreAsked_ = false;
    if (rows.empty()) return;
    QWidget* content = CommonPanel->parentWidget();
    QPoint at = Edit1->mapTo(content, QPoint(Edit1->width() + 2, Edit1->height() + 3));
    at.setX(std::max(0, std::min(at.x(), content->width() - CommonPanel->width() - 4)));
    CommonPanel->move(at);
    CommonPanel->show();
    CommonPanel->raise();
}

void TMDIChild::SearchMore(const std::vector<PatientSearchRow>& rows, quint64 generation, bool more)
{
    if (generation != searchGeneration_ || generation != shownSearch_) return;
    searchHasMore_ = more;
    moreAsked_ = false;
    static_cast<PatientSearchModel*>(StringGrid1->model())->appendRows(rows);
    askForMoreRows();  // a panel taller than what came asks on
}

void TMDIChild::askForMoreRows()
{
    if (!searchHasMore_ || moreAsked_ || !searchThread_ || shownSearch_ != searchGeneration_ || !CommonPanel->isVisible())
        return;
    // Asked for while a screen of rows is still left below the last one shown.
    const int rows = StringGrid1->model()->rowCount();
    const int height = StringGrid1->viewport()->height();
    const int bottom = StringGrid1->rowAt(height - 1);
    const int screen = std::max(1, height / std::max(1, StringGrid1->verticalHeader()->defaultSectionSize()));
    if (bottom >= 0 && bottom < rows - 1 - screen) return;
    moreAsked_ = true;
    searchThread_->more(shownSearch_);
}

void TMDIChild::StringGrid1Click(int row)
{
    const QString egn = StringGrid1->model()->index(row, 0).data().toString();
    if (row < 0 || row >= StringGrid1->model()->rowCount()) return;
    CommonPanel->hide();
    Edit1->setVisible(!patients::isSubstituteNumber(egn));  // a foreigner's substitute number stays hidden
    Edit1->setText(egn);
}

void TMDIChild::BitBtn68Click() { CommonPanel->hide(); }

// ---------------------------------------------------------------------------------------------------------
// The time field and its ruler

void TMDIChild::DateTimePicker2Click()
{
    if (helpClick(3)) return;
    TTimeRuller* ruler = TTimeRuller::shared();
    if (!TimeRulerOn || ruler->isVisible() || !dm().SanvoroDB.isConnected()) return;
    try {
        ruler->fill(TimeRulerPlan::read(dm().SanvoroDB, DateTimePicker1->date(), DateTimePicker2->time(),
                                        CommonVar.IsSpecialist, CommonVar.TimePostOn));
    } catch (const db::DbError&) {
        return;
    }
    // A maximised window leaves no room beside it: the ruler then goes inside its right edge.
    const QRect window(mapToGlobal(QPoint(0, 0)), size());
    const QScreen* screen = this->screen();
    ruler->move(timeRulerPlace(window, ruler->frameGeometry().size(), screen ? screen->availableGeometry() : QRect()));
    ruler->show();
}

void TMDIChild::DateTimePicker2Change()
{
    if (loading_) return;
    setFieldValue(QStringLiteral("OBSERV_TIME"), DateTimePicker2->time());
}

void TMDIChild::showStoredTime()
{
    const QVariant date = fieldValue(QStringLiteral("OBSERV_DATA"));
    const QVariant time = fieldValue(QStringLiteral("OBSERV_TIME"));
    const bool was = loading_;
    loading_ = true;
    if (!date.isNull()) DateTimePicker1->setDate(date.toDate());
    if (!time.isNull()) DateTimePicker2->setTime(time.toTime());
    loading_ = was;
}

void TMDIChild::DateTimePicker2Exit()
{
    TTimeRuller* ruler = TTimeRuller::shared();
    if (ruler->isVisible()) ruler->close();
}

}  // namespace quorvel
