#include "shell/PrintParam.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/core/Settings.h"
#include "platform/report/ReportForm.h"
#include "platform/report/ReportPainter.h"
#include "platform/text/Digits.h"
#include "platform/ui/LengthLimit.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Windows.h"
#include "shell/CommonVar.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"
#include "shell/TestPrints.h"

namespace quorvel {

namespace {

const QString kCaution = QStringLiteral("Внимание");
const QString kFirstRunCaption = QStringLiteral("Внимание!");

// The component names of the "Тест печат" buttons, by kind; the doctor's data sheet has none.
const char* testButtonName(DocKind kind)
{
    switch (kind) {
    case DocKind::AmbList: return "BitBtn3";
    case DocKind::Recept: return "BitBtn4";
    case DocKind::NapObs: return "BitBtn5";
    case DocKind::SIMPNap: return "BitBtn6";
    case DocKind::Hospit: return "BitBtn7";
    case DocKind::MedProt: return "BitBtn8";
    case DocKind::DocData: return nullptr;
    case DocKind::LKK: return "BitBtn10";
    case DocKind::Bol: return "BitBtn11";
    case DocKind::Green: return "BitBtn12";
    }
    return nullptr;
}

const char* kindName(DocKind kind)
{
    switch (kind) {
    case DocKind::AmbList: return "AmbList";
    case DocKind::Recept: return "Recept";
    case DocKind::NapObs: return "NapObs";
    case DocKind::SIMPNap: return "SIMPNap";
    case DocKind::Hospit: return "Hospit";
    case DocKind::MedProt: return "MedProt";
    case DocKind::DocData: return "DocData";
    case DocKind::LKK: return "LKK";
    case DocKind::Bol: return "Bol";
    case DocKind::Green: return "Green";
    }
    return "";
}

// The offset edits of the first three groups drop a last character that is neither a digit nor "-" as soon as
// it is typed; the other groups take any text and "Запис" checks it.
bool filtered(DocKind kind) { return kind == DocKind::AmbList || kind == DocKind::Recept || kind == DocKind::NapObs; }

void dropBadLastCharacter(QLineEdit* edit)
{
    const QString text = edit->text();
    if (text.isEmpty()) return;
    const QChar last = text.back();
    if (text::isAsciiDigit(last) || last == QLatin1Char('-')) return;
    edit->setText(text.left(text.size() - 1));  // the edit's own change runs this again for the new last character
    edit->setCursorPosition(int(edit->text().size()));
}

// A whole number of millimetres, negative allowed; nothing else.
std::optional<qint32> offsetValue(const QString& text)
{
    static const QRegularExpression whole(QStringLiteral("^-?[0-9]{1,9}$"));
    const QString t = text.trimmed();
    if (!whole.match(t).hasMatch()) return std::nullopt;
    return t.toInt();
}

QStringList installedPrinters() { return QPrinterInfo::availablePrinterNames(); }

const QString kNote = QStringLiteral(
    "„Отгоре“ и „Ляво“ са отместванията на разпечатката в милиметри: с колко се измества целият документ надолу и "
    "надясно спрямо листа (отрицателно число го измества нагоре или наляво). Въвеждат се цели числа.\n"
    "„Принтер“ е принтерът, на който се разпечатва документът. Когато не е избран принтер, документът се "
    "разпечатва на принтера по подразбиране.\n"
    "Бутонът „Запис“ на която и да е група записва настройките на всички документи и те важат от следващия печат.\n"
    "Бутонът „Тест печат“ разпечатва празна бланка на документа на записания принтер и със записаните "
    "отмествания: запишете промените, преди да направите тестов печат.");

}  // namespace

TPrintParam::TPrintParam(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("PrintParam"));
    setWindowTitle(QStringLiteral("Параметри на разпечатваните форми"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    const auto& kinds = LocUser::kinds();
    for (int i = 0; i < int(kinds.size()); ++i) {
        buildGroup(kinds[i], i);
        grid->addWidget(groups_.back().box, i / 2, i % 2);
    }

    Memo1 = new QPlainTextEdit(kNote, this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tall enough for the whole note at the window's width: a note that must be scrolled is not read.
    Memo1->setFixedHeight(Memo1->fontMetrics().lineSpacing() * 9 + 14);

    BitBtn2 = new QPushButton(QStringLiteral("Изход"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setMinimumWidth(110);
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(BitBtn2);

    // The kinds and the note scroll on a small screen; "Изход" stays below them.
    auto* content = new QWidget(this);
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addLayout(grid);
    inner->addWidget(Memo1);
    inner->addStretch(1);
    auto* box = new QVBoxLayout(this);
    box->addWidget(new ui::ScrollingContent(content, this), 1);
    box->addLayout(bottom);
    ui::openAtWholeSize(this, QSize(760, 0));
}

TPrintParam::~TPrintParam() = default;

void TPrintParam::buildGroup(const DocKindInfo& info, int index)
{
    Group g;
    g.kind = info.kind;
    g.box = new QGroupBox(QString::fromUtf8(info.caption), this);
    g.box->setObjectName(QStringLiteral("GroupBox_%1").arg(QLatin1String(kindName(info.kind))));

    const auto offsetEdit = [&](const char* column) {
        auto* e = new QLineEdit(g.box);
        e->setObjectName(QLatin1String(column));
        ui::limitLength(e, 6);
        e->setFixedWidth(56);
        e->setAlignment(Qt::AlignRight);
        if (filtered(info.kind)) connect(e, &QLineEdit::textChanged, e, [e] { dropBadLastCharacter(e); });
        return e;
    };
    g.top = offsetEdit(info.topColumn);
    g.left = offsetEdit(info.leftColumn);

    g.printer = new QComboBox(g.box);
    g.printer->setObjectName(QLatin1String(info.printerColumn));
    g.printer->setPlaceholderText(QStringLiteral("(принтерът по подразбиране)"));
    g.printer->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    g.printer->setMinimumContentsLength(18);

    g.save = new QPushButton(QStringLiteral("Запис"), g.box);
    g.save->setObjectName(index == 0 ? QStringLiteral("BitBtn1")
                                     : QStringLiteral("SaveButton_%1").arg(QLatin1String(kindName(info.kind))));
    QPalette red = g.save->palette();
    red.setColor(QPalette::ButtonText, QColor(200, 0, 0));
    g.save->setPalette(red);
    QFont bold = g.save->font();
    bold.setBold(true);
    g.save->setFont(bold);
    connect(g.save, &QPushButton::clicked, this, [this] { BitBtn1Click(); });

    if (const char* name = testButtonName(info.kind)) {
        g.test = new QPushButton(QStringLiteral("Тест печат"), g.box);
        g.test->setObjectName(QLatin1String(name));
        // A kind whose blank is not part of the program yet has nothing to print.
        g.test->setEnabled(testprints::hasBlank(info.kind));
        const DocKind kind = info.kind;
        connect(g.test, &QPushButton::clicked, this, [this, kind] { testPrint(kind); });
    }

    auto* lay = new QGridLayout(g.box);
    lay->setHorizontalSpacing(6);
    lay->addWidget(new QLabel(QStringLiteral("Отгоре"), g.box), 0, 0);
    lay->addWidget(g.top, 0, 1);
    lay->addWidget(new QLabel(QStringLiteral("Ляво"), g.box), 0, 2, Qt::AlignRight);
    lay->addWidget(g.left, 0, 3);
    lay->addWidget(new QLabel(QStringLiteral("Принтер"), g.box), 1, 0);
    lay->addWidget(g.printer, 1, 1, 1, 4);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(g.save);
    if (g.test) buttons->addWidget(g.test);
    buttons->addStretch(1);
    lay->addLayout(buttons, 2, 0, 1, 5);
    lay->setColumnStretch(4, 1);

    groups_.push_back(g);
}

const TPrintParam::Group& TPrintParam::group(DocKind kind) const
{
    for (const Group& g : groups_)
        if (g.kind == kind) return g;
    return groups_.front();
}

TPrintParam::PrinterList& TPrintParam::printerNames()
{
    static PrinterList list = installedPrinters;
    return list;
}

QString TPrintParam::missingPrinterText(const QString& name)
{
    return QStringLiteral("%1 (не е инсталиран)").arg(name);
}

TPrintParam* TPrintParam::open(QWidget* mainWindow)
{
    ui::freeChildrenNamed(mainWindow, QStringLiteral("PrintParam"));
    auto* window = new TPrintParam(mainWindow);
    window->FormShow();
    window->show();
    ui::centreOver(window, mainWindow);
    return window;
}

void TPrintParam::FormShow()
{
    QString error;
    const auto row = LocUser().readRow(&error);
    row_ = row.value_or(QVariantMap());
    if (!row)
        ui::showMessage(kCaution, QStringLiteral("Настройките на печата на работното място не могат да бъдат "
                                                 "прочетени!\n%1").arg(error));

    // An empty offset column is shown as the default that the log-in puts in its place.
    const auto offsets = LocUser::printOffsets(row_);
    const QStringList installed = printerNames() ? printerNames()() : QStringList();
    for (const Group& g : groups_) {
        const DocKindInfo& info = LocUser::info(g.kind);
        g.top->setText(QString::number(offsets[LocUser::offsetIndex(QLatin1String(info.topColumn))]));
        g.left->setText(QString::number(offsets[LocUser::offsetIndex(QLatin1String(info.leftColumn))]));
        fillPrinterBox(g.printer, installed, row_.value(QLatin1String(info.printerColumn)).toString().trimmed());
    }
}

void TPrintParam::fillPrinterBox(QComboBox* box, const QStringList& installed, const QString& stored)
{
    box->clear();
    for (const QString& name : installed) box->addItem(name, name);
    if (stored.isEmpty()) {
        box->setCurrentIndex(-1);  // the system's default printer
        return;
    }
    const int at = box->findData(stored);
    if (at >= 0) {
        box->setCurrentIndex(at);
        return;
    }
    // A printer that was removed from the system stays visible as the choice in force until another is picked:
    // the documents of this kind fail to print on it, and the user must see why.
    box->insertItem(0, missingPrinterText(stored), stored);
    box->setItemData(0, QColor(200, 0, 0), Qt::ForegroundRole);
    box->setCurrentIndex(0);
}

QString TPrintParam::chosenPrinter(const Group& g) const
{
    if (g.printer->currentIndex() < 0)
        return row_.value(QLatin1String(LocUser::info(g.kind).printerColumn)).toString().trimmed();
    return g.printer->currentData().toString();
}

bool TPrintParam::BitBtn1Click()
{
    // Every offset is checked before anything is stored: the row is written whole or not at all.
    QVariantMap values;
    for (const Group& g : groups_) {
        const DocKindInfo& info = LocUser::info(g.kind);
        const std::pair<QLineEdit*, const char*> fields[] = {{g.top, "Отгоре"}, {g.left, "Ляво"}};
        for (const auto& [edit, caption] : fields) {
            const auto value = offsetValue(edit->text());
            if (!value) {
                ui::showMessage(kCaution,
                                QStringLiteral("Отместването „%1“ в групата „%2“ трябва да бъде цяло число милиметри "
                                               "(може и отрицателно). Настройките на печата не са записани.")
                                    .arg(QString::fromUtf8(caption), QString::fromUtf8(info.caption)));
                edit->setFocus();
                edit->selectAll();
                return false;
            }
            values.insert(edit->objectName(), *value);
        }
        const QString printer = chosenPrinter(g);
        values.insert(QLatin1String(info.printerColumn), printer.isEmpty() ? QVariant() : QVariant(printer));
    }

    QString error;
    if (!LocUser().write(values, &error)) {
        ui::showMessage(kCaution, QStringLiteral("Настройките на печата не могат да бъдат записани!\n%1").arg(error));
        return false;
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it) row_.insert(it.key(), it.value());
    CommonVar.PrintOffsets = LocUser::printOffsets(values);
    return true;
}

void TPrintParam::testPrint(DocKind kind)
{
    const testprints::Output output = testprints::output(kind);
    // While any preview is open a click only closes it; the next click makes a new test print.
    if (output == testprints::Output::Preview && report::ReportPainter::closePreview()) return;

    testForms_.erase(kind);
    std::unique_ptr<report::ReportForm> form = testprints::makeBlank(kind);
    if (!form) return;
    // What is stored: the printer of the table and the offsets in force, not what is typed and unsaved.
    const PrintPlacement placement = LocUser().placement(kind);
    form->setOffset(placement.leftMm, placement.topMm);

    if (output == testprints::Output::Print) {
        if (!testprints::printFunction()(*form, placement.printerName))
            ui::showMessage(kCaution, QStringLiteral("Грешка при печат! Проверете дали принтера е инсталиран и дали е "
                                                     "коректно указан в меню настройки на печата!"));
        return;
    }
    const report::ReportForm& shown = *(testForms_[kind] = std::move(form));
    testprints::previewFunction()(shown, placement.printerName, this);
}

void TPrintParam::closeEvent(QCloseEvent* e)
{
    // A preview of a test print still open: only the preview goes, the window is hidden and kept until it is
    // opened again, and the first-run guidance waits for a proper close.
    if (report::ReportPainter::closePreview()) {
        e->ignore();
        hide();
        return;
    }
    testForms_.clear();

    if (CommonVar.FirstSetup) {
        if (CommonVar.SetupSpecialist) {
            QString text = QStringLiteral(
                "След като сте поставили номерата на документите, можете да поставите диспансерния регистър в "
                "програмата и да прехвърлите амбулаторни прегледи от други програми. За поставяне на диспансерен "
                "регистър отидете в меню „Служебни данни“/„Поставяне на диспансерен регистър“. За да "
                "прехвърлите данните от прегледите, отидете в меню „Служебни данни“/„Прехвърляне на данни от "
                "други програми“. ");
            const QString contact = Settings::text(QLatin1String(TMainForm::SupportSkypeKey)).trimmed();
            if (contact.isEmpty()) text += QStringLiteral("За повече информация ползвайте меню „Помощ“.");
            else
                text += QStringLiteral("За повече информация ползвайте меню „Помощ“ или се свържете с нас чрез "
                                       "Skype на адрес: ") + contact;
            ui::showMessage(kFirstRunCaption, text);
            // The specialist's set-up ends here: the rest is done from the menus named above.
            CommonVar.FirstSetup = false;
        } else {
            ui::showMessage(kFirstRunCaption, QStringLiteral("От прозореца, който ще се появи след малко, можете да "
                                                             "поставите вашата пациентска листа в програмата."));
            // The patient-list window is the set-up's next step and reads FirstSetup when it closes; without it
            // the set-up ends here.
            if (!mainmenu::run(QStringLiteral("N71"))) CommonVar.FirstSetup = false;
        }
    }
    e->accept();
}

}  // namespace quorvel
