#pragma once
// The main program as quorveldesk builds it, in this test process: a practice prepared as on first use, every part
// of the program registered, the long-lived windows created in their order, the main window filling the screen and
// a doctor logged in through the log-in window. Everything it set up is forgotten when it goes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QUdpSocket>
#include <functional>

#include "app/DeskParts.h"
#include "fixtures/TestEnv.h"
#include "platform/core/Settings.h"
#include "platform/os/NetworkProbe.h"
#include "platform/ui/Messages.h"
#include "setup/FirstUse.h"
#include "shell/Application.h"
#include "shell/CommonVar.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"
#include "shell/Password.h"
#include "shell/Seams.h"
#include "shell/Startup.h"

namespace quorvel::test {

class DeskProgram {
public:
    enum class Practice { GeneralPractitioner, Specialist };

    // beforeLogIn runs once the long-lived objects exist, right before the first press of "Вход". logInWith, when
    // given, logs in through the shown log-in window its own way (by keys) instead of filling it and pressing "Вход".
    explicit DeskProgram(Practice practice, const std::function<void()>& beforeLogIn = {},
                         std::function<void(TPassword&)> logInWith = {})
        : logInWith_(std::move(logInWith))
    {
        os::NetworkProbe::setOverride(false);
        installServiceUnit();  // the log-in neither installs nor starts the background service
        EXPECT_TRUE(announceTo(receiver_));
        const setup::FirstUseResult prepared = setup::prepareFirstUse();
        EXPECT_EQ(prepared.outcome, setup::FirstUseResult::Outcome::Prepared) << prepared.message.toStdString();
        seedDoctor(practice);

        prepareApplication(*qobject_cast<QApplication*>(QCoreApplication::instance()));
        ResetCommonVar();
        registerDeskParts();
        seams::StartDocEmailCheck = [] {};  // no mailbox to read
        FormRegistry::instance().createRows(1, FormRegistry::kHelpPanelRow - 1);
        main = FormRegistry::instance().get<TMainForm>(QStringLiteral("MainForm"));
        if (!main) {
            ADD_FAILURE() << "no main window";
            return;
        }
        main->setGeometry(main->screen()->availableGeometry());
        main->show();
        if (beforeLogIn) beforeLogIn();
        logIn();
    }

    // One more press of "Вход" with the first account, as after a log-out.
    void logInAgain()
    {
        CommonVar.UserId = 0;
        logIn();
    }

    ~DeskProgram()
    {
        FormRegistry::instance().reset();
        mainmenu::resetOpeners();
        mainmenu::setMainWindow(nullptr);
        seams::resetAll();
        os::NetworkProbe::setOverride(std::nullopt);
        ResetCommonVar();
    }
    DeskProgram(const DeskProgram&) = delete;
    DeskProgram& operator=(const DeskProgram&) = delete;

    TMainForm* main = nullptr;
    ui::RecordingSink messages;

private:
    void seedDoctor(Practice practice)
    {
        const QString db = setup::firstMainDatabasePath();
        const QString code = practice == Practice::Specialist ? QStringLiteral("05") : QStringLiteral("00");
        executeAt(db,
                  "INSERT INTO DOCTORS (PROFF_ID, USER_ID, PROFF_EGN, FIRST_NAME, SECOND_NAME, FAMILI_NAME, UNIC_DOC_ID, "
                  "REG_PROFF_NUM, LOC_RZOK, HELT_REG, SIMP_ID) SELECT 0, USER_ID, '7501011234', 'Иван', 'Петров', "
                  "'Иванов', '1234567890', '2201123456', '22', '22', (SELECT DOCT_ID FROM CODEDOCTORS WHERE DOCT_CODE = ?) "
                  "FROM USERS",
                  {code});
        executeAt(db, "INSERT INTO PERIODS (PERIOD_ID, BEG_DATA, END_DATA, PERIOD_STATUS) VALUES (0, ?, ?, ?)",
                  {QDate(QDate::currentDate().year(), 1, 1), QDate(QDate::currentDate().year(), 12, 31),
                   QStringLiteral("активен")});
        releaseOtherWorkstation();
    }

    void logIn()
    {
        auto* login = FormRegistry::instance().get<TPassword>(QStringLiteral("Password"));
        if (!login) {
            ADD_FAILURE() << "no log-in window";
            return;
        }
        login->show();
        if (logInWith_) {
            logInWith_(*login);
        } else {
            login->Edit1->setText(QString::fromLatin1(setup::kDefaultFirstUserName));
            login->MaskEdit1->setText(QString::fromLatin1(setup::kDefaultFirstPassword));
            login->BitBtn1->click();
        }
        login->CloseTimerTimer();
        QCoreApplication::processEvents();
        EXPECT_NE(CommonVar.UserId, 0) << messages.texts().join(QLatin1Char('\n')).toStdString();
    }

    std::function<void(TPassword&)> logInWith_;
    TempHome home_;
    EnvVar units_{"QUORVEL_SYSTEMD_USER_DIR", home_.file(QStringLiteral("systemd-user"))};
    QUdpSocket receiver_;
};

}  // namespace quorvel::test
