#pragma once
// Program-wide state of the main program: the log-in and mode values that windows of every part of the
// program read directly. Writers assign the members at the moments their owners document;
// nothing here is persisted, every value is rebuilt at the next start.

#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QWidget>
#include <array>
#include <cstdint>

#include "shell/CommonVarHelpers.h"

namespace quorvel {

struct CommonVarState {
    // User and doctor profile (filled at log-in).
    qint32 UserId = 0;
    qint32 WorkstationId = 0;
    qint32 DoctorId = 0;
    QString DoctorUin;
    QString DoctorRzok;
    bool IsSpecialist = false;
    qint32 SpecialtyCode = 0;
    qint32 ActivePeriodId = 0;
    bool IsOldUser = false;

    // Paths and working year (filled when the main window is created).
    QString DbPath;
    QString SecondDbPath;
    QString ReservDbPath;
    qint32 ReservDoctorId = 0;
    QString AppDataDir;
    quint16 CurrentYear = 0;

    // Practice settings copied from COMMONDATA at log-in.
    bool DirectPrint = false;
    bool RpFullForm = false;
    bool MddNameCodeOn = false;
    bool TimePostOn = false;
    bool MedControlOn = false;
    bool DocMedControlOn = false;
    bool ReceptCheckOn = false;
    bool AutoKeyboardOn = false;
    qint32 KbLayout = 0;
    bool ExpandTreesOn = false;
    bool MddAnsOn = false;
    bool DefRcptOn = false;
    bool HideStartWindows = false;
    bool HelpQueryOn = false;
    QString ProxyHost;
    qint32 ProxyPort = 0;
    QString ProxyUser;
    QString ProxyPassword;  // held in memory only, for outgoing requests
    std::array<qint32, 20> PrintOffsets{};

    // Program state and flags.
    bool FlashAvailable = false;
    bool SchemaUpgrading = false;
    qint32 ConnectTries = 0;
    bool CloseArmed = false;
    qint32 CloseCount = 0;
    bool UpdateAvailable = false;
    bool SiteReachable = false;
    QString StartPageUrl;
    bool AutoHealthStatusCheck = false;
    bool SubstituteDoctor = false;
    bool IntroHelpPending = false;
    bool FirstSetup = false;
    bool SetupSpecialist = false;
    qint32 ExamCounter = 0;
    QString GenReportTitle;
    qint32 GenReportCount = 0;
    bool RpReady1 = false, RpReady2 = false, RpReady3 = false, RpReady4 = false, RpReady5 = false,
         RpReady6 = false;
    bool ProtReady1 = false, ProtReady2 = false;
    QPointer<QWidget> MkbTargetForm;
    QString MkbTargetName;

    // The statement the argument-less DataModule1.CommonQuery runs, and its bound values (every value a caller
    // got from a user travels here, never inside the text); the same for DataModule2.CommonDocQuery. Only those
    // named entry points read them: every other caller gives its text and values to the call itself.
    QString SqlText;
    QVariantList SqlParams;
    QString DocSqlText;
    QVariantList DocSqlParams;
};

// The one instance of the program-wide state.
extern CommonVarState CommonVar;

// Puts every value back to its value at program start (tests, and a fresh start-up).
void ResetCommonVar();

}  // namespace quorvel
