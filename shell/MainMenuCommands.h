#pragma once
// The main-menu commands that the shell carries out itself: the window's own actions (new examination, exit,
// about, edit and window arrangement), the archive, the refill of the local code lists, the transfer program,
// the stop of the background service, the help panel and the support call.

#include <QString>

namespace quorvel {

class TMainForm;

void installShellCommands(TMainForm& main);

// Texts of the commands.
inline const QString kRefillDoneText = QStringLiteral("Обновяването приключи!");
inline const QString kStopServiceAskText = QStringLiteral(
    "Когато натиснете бутона „Добре“, ще започне спиране на модулите на Quorvel. Изчакайте, докато видите съобщение, "
    "че модулите са спрени!");
inline const QString kStopServiceDoneText = QStringLiteral("Всички модули на Quorvel са спрени!");
inline const QString kStopServiceFailedText = QStringLiteral(
    "Модулите на Quorvel не бяха спрени! Опитайте отново след малко; ако не успеете, рестартирайте компютъра.");
// The service runs, but nothing can stop it from here: trying again would not help.
inline const QString kStopServiceNoManagerText = QStringLiteral(
    "Модулите на Quorvel работят, но не могат да бъдат спрени от програмата: диспечерът на услугите на системата "
    "(systemd) не отговаря. Рестартирайте компютъра, за да ги спрете.");
// Started by hand, not by the system's manager of services: only where it runs can it be closed.
inline const QString kStopServiceByHandText = QStringLiteral(
    "Модулите на Quorvel работят, но не са стартирани като услуга на системата и не могат да бъдат спрени от "
    "програмата. Затворете програмата quorvelsvc там, откъдето е стартирана.");
// No background service to stop: none is installed on this computer, or it is not running.
inline const QString kNoServiceText = QStringLiteral(
    "Фоновата услуга на Quorvel (quorvelsvc) не е инсталирана на този компютър: няма модули, които да бъдат спрени.");
inline const QString kServiceNotRunningText =
    QStringLiteral("Модулите на Quorvel не работят в момента: няма какво да бъде спряно.");
inline const QString kNoSkypeText =
    QStringLiteral("Нямате инсталирана програма Skype на вашия компютър! Можете да я инсталирате от сайта: ");

// The settings of the support call.
inline constexpr const char* kSkypeDownloadKey = "Support/SkypeDownloadUrl";
// That Skype is missing, with the address it is installed from (the setting above); without one, what to install.
QString noSkypeText();
// The program that moves data over from other programs; it lies beside quorveldesk.
inline constexpr const char* kTransferProgram = "Dravelin";

}  // namespace quorvel
