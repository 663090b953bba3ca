#include "shell/MainForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include "platform/os/NetworkProbe.h"
#include "shell/CommonVar.h"
#include "shell/ErrorLog.h"

namespace quorvel {

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent), mdi_(new QMdiArea(this))
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Quorvel"));
    mdi_->setObjectName(QStringLiteral("Workspace"));
    mdi_->setBackground(palette().brush(QPalette::Dark));
    setCentralWidget(mdi_);

    auto menu = [this](const char* name, const QString& title) {
        QMenu* m = menuBar()->addMenu(title);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    File1 = menu("File1", QStringLiteral("&Създаване"));
    Edit1 = menu("Edit1", QStringLiteral("Редактиране"));
    N2 = menu("N2", QStringLiteral("Служебни данни"));
    N12 = menu("N12", QStringLiteral("Справки"));
    Window1 = menu("Window1", QStringLiteral("&Прозорци"));
    N17 = menu("N17", QStringLiteral("Отчети за СИМП"));
    N28 = menu("N28", QStringLiteral("Отчети за ОПЛ"));
    Help1 = menu("Help1", QStringLiteral("Помощ"));
    Services = menu("N100", QStringLiteral("Предлагани услуги"));

    auto item = [](QMenu* m, const char* name, const QString& text) {
        QAction* a = m->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    FileNewItem = item(File1, "FileNewItem", QStringLiteral("Нов прегед"));
    N5 = item(File1, "N5", QStringLiteral("Нов пациент"));
    N3 = item(N2, "N3", QStringLiteral("Кодове на РЗОК"));
    N4 = item(N2, "N4", QStringLiteral("Лекарствени средства"));
    N6 = item(N2, "N6", QStringLiteral("Потребители"));
    N8 = item(N2, "N8", QStringLiteral("Кодове"));
    N10 = item(N2, "N10", QStringLiteral("Настройки"));
    N39 = item(N2, "N39", QStringLiteral("Текуща година"));
    N11 = item(N2, "N11", QStringLiteral("Здравни райони"));

    ToolBar2 = addToolBar(QStringLiteral("Основни"));
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setMovable(false);
    Label1 = new QLabel(QStringLiteral("   Оставащ лимит за месеца      "), ToolBar2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: grey"));
    ToolBar2->addWidget(Label1);
    CheckBox1 = new QCheckBox(QStringLiteral("Преглежда заместващ лекар"), ToolBar2);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    ToolBar2->addWidget(CheckBox1);

    auto* year = new QLabel(this);
    year->setObjectName(QStringLiteral("YearPanel"));
    statusBar()->addWidget(new QLabel(QStringLiteral("Текуща година"), this));
    const int y = CommonVar.CurrentYear ? CommonVar.CurrentYear : QDate::currentDate().year();
    year->setText(QStringLiteral("Текуща година: %1").arg(y));
    statusBar()->addWidget(year);

    setMenusEnabled(false);
    resize(1100, 720);
}

void TMainForm::setMenusEnabled(bool enabled)
{
    for (QMenu* m : {File1, Edit1, N2, N12, Window1, N17, N28, Help1}) m->menuAction()->setEnabled(enabled);
    ToolBar2->setEnabled(enabled);
}

void TMainForm::LanError() { appendLanErrorLine(); }

bool TMainForm::FuncAvail() const { return os::NetworkProbe::isOnline(); }

void TMainForm::closeEvent(QCloseEvent* e)
{
    // The exit question, backup and end markers belong to the exit sequence; a close after the database was
    // lost (CloseCount 9, not armed) skips all of them.
    e->accept();
}

}  // namespace quorvel
