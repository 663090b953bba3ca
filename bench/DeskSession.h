#pragma once
// The desktop program as quorveldesk starts it, for a benchmark of what a user does from the log-in on: every part
// registered as the program registers it (app/DeskParts.h), the long-lived objects made from the registry as the
// start-up makes them (the main window, the data modules, the log-in window, the help panel), on a practice folder
// prepared as on first use, over the log-in's practices (LoginPractice.h: a long history, about one patient in 133
// registered, code lists of a few thousand rows) of the sizes asked for. press() logs in to one of them.
//
// The workstation is off line, the practice's doctor has no UIN (so the mailbox check is not started), the
// background service counts as installed (so the schema upgrade starts no program), and the announcement of each
// connection goes to a socket of the benchmark on 127.0.0.1: prepareDeskBenchmark, run before the fixture is made.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QUdpSocket>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <stdexcept>

#include "LoginPractice.h"
#include "app/DeskParts.h"
#include "fixtures/TestEnv.h"
#include "platform/core/Settings.h"
#include "platform/os/NetworkProbe.h"
#include "platform/os/ServiceInstaller.h"
#include "platform/os/ServiceManager.h"
#include "platform/ui/Messages.h"
#include "setup/FirstUse.h"
#include "shell/Application.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/Password.h"

namespace quorvel::bench {

// What the log-in press meets, prepared before the fixture is made (the prepare step of runOverFixture). The
// environment it reads first (QUORVEL_SYSTEMD_USER_DIR, the proxies) is set by deskEnvironment, before the
// application exists.
inline void deskEnvironment(const QString& unitsFolder)
{
    qputenv("QUORVEL_SYSTEMD_USER_DIR", QFile::encodeName(unitsFolder));
    for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) qunsetenv(v);
}

inline bool prepareDeskBenchmark()
{
    // The background service counts as installed, so the schema upgrade starts no program.
    test::installServiceUnit();
    os::NetworkProbe::setOverride(false);
    // The announcement of each connection lands here instead of on the network.
    return test::announceTo(*new QUdpSocket(qApp));
}

struct DeskSession {
    std::map<int, QString> paths;  // patients -> the practice's main database
    TDataModule1* dm = nullptr;
    TMainForm* main = nullptr;
    TPassword* login = nullptr;
    ui::RecordingSink messages;
    int loggedIn = 0;  // the practice of the last log-in

    explicit DeskSession(std::initializer_list<int> sizes)
    {
        for (int patients : sizes) {
            const QString path =
                QDir(qEnvironmentVariable("QUORVEL_HOME")).filePath(QStringLiteral("main-%1.fdb").arg(patients));
            copyLoginPractice(patients, path);
            paths[patients] = path;
        }

        // The practice folder as the setup program leaves it (control files, workstation tables, databases).
        const setup::FirstUseResult prepared = setup::prepareFirstUse();
        if (prepared.outcome != setup::FirstUseResult::Outcome::Prepared)
            throw std::runtime_error("first use: " + prepared.message.toStdString());

        // The start-up of quorveldesk (shell/Startup.cpp) without its one-copy lock and splash window.
        prepareApplication(*qobject_cast<QApplication*>(QCoreApplication::instance()));
        ResetCommonVar();
        registerDeskParts();
        auto& registry = FormRegistry::instance();
        registry.createRows(1, FormRegistry::kHelpPanelRow - 1);
        try {
            registry.createRow(FormRegistry::kHelpPanelRow);
        } catch (...) {
            // the program runs on without its help panel as well
        }
        main = registry.get<TMainForm>(QStringLiteral("MainForm"));
        dm = registry.get<TDataModule1>(QStringLiteral("DataModule1"));
        login = registry.get<TPassword>(QStringLiteral("Password"));
        if (!main || !dm || !login) throw std::runtime_error("the start-up made no main window, data module or log-in window");
        main->showMaximized();
        login->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("doctor"));
        login->findChild<QLineEdit*>(QStringLiteral("MaskEdit1"))->setText(QStringLiteral("2859"));
    }

    ~DeskSession() { FormRegistry::instance().destroyAll(); }
    DeskSession(const DeskSession&) = delete;
    DeskSession& operator=(const DeskSession&) = delete;

    bool menusEnabled() const { return main->File1->menuAction()->isEnabled() && main->ToolBar2->isEnabled(); }

    // One press of "Вход" on the practice of that size; its seconds, or a negative number when the menus did not
    // open or the program said something. What the press leaves to the event loop runs after it, untimed, as the
    // program's loop would run it.
    double press(int patients)
    {
        CommonVar.DbPath = paths.at(patients);
        main->setMenusEnabled(false);
        login->CloseTimer->stop();
        auto* button = login->findChild<QPushButton*>(QStringLiteral("BitBtn1"));
        QElapsedTimer t;
        t.start();
        button->click();
        const double seconds = t.nsecsElapsed() / 1e9;
        login->CloseTimer->stop();  // the log-in window stays for the next press
        QCoreApplication::processEvents();
        if (!messages.records.empty())
            for (const ui::MessageRecord& m : messages.records) std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
        const bool ok = menusEnabled() && messages.records.empty();
        loggedIn = ok ? patients : 0;
        return ok ? seconds : -1;
    }

    // Logged in to the practice of that size (pressing only when another one is open); false when it failed.
    bool use(int patients) { return loggedIn == patients || press(patients) >= 0; }
};

}  // namespace quorvel::bench
