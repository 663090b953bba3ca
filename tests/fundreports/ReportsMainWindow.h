#pragma once
// A main window with the fund reports registered, as the program has it once started: menu commands run their
// guards and openers against it. Everything it set up is forgotten when it goes.

#include <QList>
#include <memory>

#include "fundreports/Registration.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel::test {

class ReportsMainWindow {
public:
    explicit ReportsMainWindow(TDataModule1* dm = nullptr) : main(std::make_unique<TMainForm>())
    {
        if (dm) main->setDataModules(dm, nullptr);
        mainmenu::setMainWindow(main.get());
        registerFundReportsObjects();
    }
    ~ReportsMainWindow()
    {
        mainmenu::setMainWindow(nullptr);
        main.reset();
        mainmenu::resetOpeners();
        FormRegistry::instance().reset();
    }
    ReportsMainWindow(const ReportsMainWindow&) = delete;
    ReportsMainWindow& operator=(const ReportsMainWindow&) = delete;

    // The windows of that component name the menu made (a new one for each command that replaces).
    template <class W>
    QList<W*> windows(const QString& name) const
    {
        return main->findChildren<W*>(name, Qt::FindDirectChildrenOnly);
    }

    std::unique_ptr<TMainForm> main;
};

}  // namespace quorvel::test
