#include "shell/Application.h"

#include <exception>

#include "platform/db/DbError.h"
#include "platform/ui/Messages.h"

namespace quorvel {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    return deliverGuarded([&] { return QApplication::notify(receiver, event); });
}

bool deliverGuarded(const std::function<bool()>& deliver)
{
    try {
        return deliver();
    } catch (const db::DbError& e) {
        ui::showMessage(QStringLiteral("Внимание!"), e.message());
    } catch (const std::exception& e) {
        ui::showMessage(QStringLiteral("Внимание!"), QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ui::showMessage(QStringLiteral("Внимание!"), QStringLiteral("Неочаквана грешка."));
    }
    return false;
}

}  // namespace quorvel
