#include "registers/Registration.h"

#include <QLineEdit>
#include <QPointer>

#include "examination/ExamWindow.h"
#include "examination/PregnancyHooks.h"
#include "examination/RegisterHooks.h"
#include "registers/AnketList.h"
#include "registers/DispComp.h"
#include "registers/DispControlForm.h"
#include "registers/DispQuForm.h"
#include "registers/MonthViews.h"
#include "registers/Pregan.h"
#include "registers/ProfCard.h"
#include "registers/IndivPlan.h"
#include "registers/ProfStandForm.h"
#include "registers/RegChild.h"
#include "registers/RegDispans.h"
#include "registers/RegProfilakt.h"
#include "registers/WomRInsert.h"
#include "registers/WomReg.h"
#include "shell/DataModule2.h"
#include "platform/ui/Windows.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel {

void registerRegistersObjects()
{
    auto& r = FormRegistry::instance();
    // The dispensary register's editor and its inclusion dialog live for the whole run, above the main window.
    r.registerFactory(QStringLiteral("RegDispans"), [] {
        return new TRegDispans(FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
    });
    r.registerFactory(QStringLiteral("DispQuForm"), [] {
        return new TDispQuForm(FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
    });
    // "Диспансерен регистър" under "Отчети за ОПЛ" and under "Отчети за СИМП"; the documents guard runs first.
    for (const char* item : {"N69", "N70"})
        mainmenu::registerOpener(QString::fromLatin1(item), [] {
            if (auto* editor = FormRegistry::instance().get<TRegDispans>(QStringLiteral("RegDispans"))) editor->open();
        });
    // "Сравняване на диспансерни списъци" and "Поставяне на диспансерен регистър": one window, a new one in place
    // of an open one.
    for (const char* item : {"N58", "N78"})
        mainmenu::registerOpener(QString::fromLatin1(item), [] {
            mainmenu::openReplace(QStringLiteral("DispComp"), [](QWidget* owner) { return new TDispComp(owner); });
        });
    // The specialist's maternal register and the adult prophylaxis register live for the whole run as well.
    r.registerFactory(QStringLiteral("WomRegSimp"), [] {
        return new TWomRegSimp(FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
    });
    r.registerFactory(QStringLiteral("RegProfilakt"), [] {
        return new TRegProfilakt(FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
    });
    // "Регистър Майчино здравеопазване": a new window in place of an open one.
    mainmenu::registerOpener(QStringLiteral("N40"), [] {
        mainmenu::openReplace(QStringLiteral("WomReg"), [](QWidget* owner) { return new TWomReg(owner); });
    });
    // The maternal register's import lives for the whole run; its command only shows it, above the main window.
    r.registerFactory(QStringLiteral("WomRInsert"), [] {
        auto* w = new TWomRInsert(FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        return w;
    });
    mainmenu::registerOpener(QStringLiteral("N74"), [] {
        auto* w = FormRegistry::instance().get<TWomRInsert>(QStringLiteral("WomRInsert"));
        if (!w) return;
        w->adjustSize();
        ui::centreOver(w, FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
        w->show();
        w->raise();
        w->activateWindow();
    });
    mainmenu::registerOpener(QStringLiteral("N66"), [] {
        if (auto* w = FormRegistry::instance().get<TWomRegSimp>(QStringLiteral("WomRegSimp"))) w->open();
    });
    // The child register under either caption; the question guard of the item has run. The specialist's command
    // brings an open window up under its caption instead of making a second one.
    mainmenu::registerOpener(QStringLiteral("N41"), [] {
        mainmenu::openReplace(QStringLiteral("RegChild"), [](QWidget* owner) {
            auto* w = new TRegChild(owner);
            w->setWindowTitle(QStringLiteral("Регистър детско здравеопазване"));
            return w;
        });
    });
    mainmenu::registerOpener(QStringLiteral("N75"), [] {
        QWidget* w = mainmenu::openKeep(QStringLiteral("RegChild"), [](QWidget* owner) { return new TRegChild(owner); });
        if (w) w->setWindowTitle(QStringLiteral("Регистър детско здравеопазване СИМП"));
    });
    mainmenu::registerOpener(QStringLiteral("N181"), [] {
        if (auto* w = FormRegistry::instance().get<TRegProfilakt>(QStringLiteral("RegProfilakt"))) w->open();
    });
    registerhooks::OfferDispensary = [](const DispensaryOffer& offer) { offerDispensary(offer); };
    // The activities list exists from the start as well; the examination window opens its own ones.
    r.registerFactory(QStringLiteral("DispIzsledv"), [] {
        auto* w = new TDispIzsledv(FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        return w;
    });
    registerhooks::ShowDispensaryActivities = showDispensaryActivities;
    registerhooks::RebuildDispensaryControl = rebuildDispensaryControl;
    registerhooks::CheckProphylaxis = checkProphylaxis;
    registerhooks::OpenQuestionnaire = openQuestionnaire;
    // The pregnancy record of the examination's patient; its save reads the examination's list of pregnancies
    // anew (only the list: the programme check stays the programme box's own).
    pregnancyhooks::OpenPregnancy = [](TMDIChild& owner, int patientId, const QVariant& pregId) -> QWidget* {
        QStringList names;
        for (const QLineEdit* e : {owner.Edit2, owner.Edit3, owner.Edit4})
            if (e && !e->text().trimmed().isEmpty()) names << e->text().trimmed();
        QPointer<TMDIChild> exam(&owner);
        return TPregan::open(&owner, owner.AmbListTran.database(), patientId, pregId, names.join(QLatin1Char(' ')),
                             [exam] {
                                 if (exam) exam->Cbox1CloseUp(nullptr);
                             });
    };

    // "Прегледи на диспансеризирани": the GP's command makes a new window each time; the specialist's shows the one
    // made at start, or a new one like it once that was closed.
    r.registerFactory(QStringLiteral("DispansOPL"), [] {
        return new TDispansOPL(FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
    });
    mainmenu::registerOpener(QStringLiteral("N38"), [] {
        mainmenu::openReplace(QStringLiteral("DispansOPL"), [](QWidget* owner) { return new TDispansOPL(owner); });
    });
    mainmenu::registerOpener(QStringLiteral("N85"), [] {
        mainmenu::openKeep(QStringLiteral("DispansOPL"), [](QWidget* owner) { return new TDispansOPL(owner); });
    });
    mainmenu::registerOpener(QStringLiteral("N86"), [] {
        mainmenu::openReplace(QStringLiteral("ProfilaktGrafik"), [](QWidget* owner) { return new TProfilaktGrafik(owner); });
    });
    // The personal prophylaxis card lives for the whole run and keeps what was typed between showings.
    r.registerFactory(QStringLiteral("ProfCard"), [] {
        return new TProfCard(FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
    });
    mainmenu::registerOpener(QStringLiteral("N88"), [] {
        auto* w = FormRegistry::instance().get<TProfCard>(QStringLiteral("ProfCard"));
        if (!w) return;
        if (QWidget* main = FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm"))) {
            w->adjustSize();
            w->move(main->frameGeometry().center() - w->rect().center());
        }
        w->show();
        w->raise();
        w->activateWindow();
    });
    // The asthma treatment plans live for the run, disabled until an examination window opens them.
    r.registerFactory(QStringLiteral("IndivPlan"), [] {
        auto* w = new TIndivPlan(FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
        w->dataModule2 = [] {
            auto* main = FormRegistry::instance().get<TMainForm>(QStringLiteral("MainForm"));
            return main ? main->dataModule2() : nullptr;
        };
        return w;
    });
    registerhooks::OpenAsthmaPlans = openAsthmaPlans;
}

}  // namespace quorvel
