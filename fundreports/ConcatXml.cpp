/*
 * Shows a small tool window where input paths are gathered in a list, an output path is entered,
 * and both are handed to ReportJoin::join. The add and choose handlers get their path through
 * askForFile; the join handler reads the list and the output field back from the widgets, which
 * hold the window's whole working state. The join runs inside the click handler, so the window
 * does not react until it returns. The two static functions give the main menu a window name and a
 * way to create the window.
 */
#include "fundreports/ConcatXml.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QTextDocument>
#include <QPushButton>
#include <QVBoxLayout>

#include "fundreports/ReportJoin.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "shell/MainMenu.h"

namespace quorvel::fundreports {

namespace {
// One constant for the object name and for the menu's open calls, so the two cannot drift apart.
const QString kName = QStringLiteral("ConcatXML");
}

TConcatXML::TConcatXML(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(kName);
    // Closing deletes the object, so it has to be created with new, as the menu functions below
    // do, and a pointer to it must not be kept past the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Обединявани файлове"));

    Label1 = new QLabel(QStringLiteral("Обединявани файлове"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Добави"));
    BitBtn5 = ui::button(this, "BitBtn5", QStringLiteral("Изчистване"));
    Label2 = new QLabel(QStringLiteral("Път до изходния файл"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    BitBtn4 = ui::button(this, "BitBtn4", QStringLiteral("Избор"));
    // Blank until a join runs; BitBtn3Click writes its please-wait notice here.
    Label3 = new QLabel(QStringLiteral("    "), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold; font-style: italic;"));
    BitBtn3 = ui::button(this, "BitBtn3", QStringLiteral("Обедини"));
    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("Изход"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setStyleSheet(QStringLiteral("color: #c00000;"));
    Memo1->setPlainText(QStringLiteral("  Целта на обединяването на електронни отчети е \n"
                                       "да се получи един отчет съдържащ данните от \n"
                                       "всички индивидуални отчети. Използва се от \n"
                                       "групови практики и медицински центрове."));
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Four text lines plus the frame and the document margin at top and bottom, with 4 pixels to
    // spare. With a line spacing of 16, a frame of 1 and a margin of 4 this gives 64 + 2 + 8 + 4 =
    // 78. The scroll bars are off, so a longer text needs a larger line count here.
    Memo1->setFixedHeight(Memo1->fontMetrics().lineSpacing() * 4 + 2 * Memo1->frameWidth() +
                          2 * static_cast<int>(Memo1->document()->documentMargin()) + 4);

    auto* listButtons = new QVBoxLayout;
    listButtons->addWidget(BitBtn1);
    listButtons->addWidget(BitBtn5);
    listButtons->addStretch(1);
    auto* list = new QHBoxLayout;
    list->addWidget(ListBox1, 1);
    list->addLayout(listButtons);
    auto* output = new QHBoxLayout;
    output->addWidget(Edit1, 1);
    output->addWidget(BitBtn4);
    auto* run = new QHBoxLayout;
    run->addWidget(Label3, 1);
    run->addWidget(BitBtn3);
    run->addWidget(BitBtn2);

    auto* box = new QVBoxLayout(this);
    box->addWidget(Label1);
    box->addLayout(list, 1);
    box->addWidget(Label2);
    box->addLayout(output);
    box->addLayout(run);
    box->addWidget(Memo1);
    resize(560, 400);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    // Empties the list only; the output path in Edit1 stays.
    connect(BitBtn5, &QPushButton::clicked, ListBox1, &QListWidget::clear);
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
}

void TConcatXML::showEvent(QShowEvent* event)
{
    // Each showing starts afresh; showing a window already on screen is no new showing.
    if (!event->spontaneous()) {
        // Spontaneous events come from the window system, for example a restore after minimising,
        // and leave the entries alone.
        Edit1->clear();
        ListBox1->clear();
    }
    QWidget::showEvent(event);
}

// Paths from top to bottom as listed, duplicates included, since BitBtn1Click adds a path without
// comparing it with the others.
QStringList TConcatXML::files() const
{
    QStringList out;
    for (int i = 0; i < ListBox1->count(); ++i) out << ListBox1->item(i)->text();
    return out;
}

QString TConcatXML::askForFile(const QString& presetName)
{
    if (chooseFile) return chooseFile(presetName);
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile also accepts a name that does not exist yet, which a new output file needs.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!presetName.isEmpty()) dialog.selectFile(presetName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

void TConcatXML::BitBtn1Click()
{
    const QString path = askForFile(QString());
    if (!path.isEmpty()) ListBox1->addItem(path);
}

void TConcatXML::BitBtn4Click()
{
    // The first listed file supplies the suggested name, so the dialog opens only when the list
    // has an entry. Only the name is passed on: "in/a.xml" suggests "a.xml".
    if (ListBox1->count() == 0) return;
    const QString path = askForFile(QFileInfo(ListBox1->item(0)->text()).fileName());
    if (!path.isEmpty()) Edit1->setText(path);
}

void TConcatXML::BitBtn3Click()
{
    const QStringList inputs = files();
    // Trimming makes a field of blanks count as empty; without an output path or an input the
    // click does nothing.
    const QString output = Edit1->text().trimmed();
    if (inputs.isEmpty() || output.isEmpty()) return;
    Label3->setText(QStringLiteral("Обработката не е приключила! Моля, изчакайте!"));
    // setText only schedules a paint, and the join below keeps the event loop from running it, so
    // the notice is drawn here at once.
    Label3->repaint();
    const JoinOutcome outcome = ReportJoin::join(inputs, output);
    // The notice goes once the join has ended either way: a failure is told by its message.
    Label3->setText(QStringLiteral(" "));
    if (outcome.status != JoinOutcome::Status::Joined) ui::showMessage(outcome.caption(), outcome.text());
}

void TConcatXML::openReplace()
{
    mainmenu::openReplace(kName, [](QWidget* owner) { return new TConcatXML(owner); });
}

void TConcatXML::openKeep()
{
    mainmenu::openKeep(kName, [](QWidget* owner) { return new TConcatXML(owner); });
}

}  // namespace quorvel::fundreports
