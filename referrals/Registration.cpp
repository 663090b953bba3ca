/*
 * Hands the examination window and the main menu their ways into the referral code, all set up in
 * one call. The hooks are function variables that receive the calling window and pass it on to the
 * function that does the work. Windows and printed forms are registered as factories under a text
 * name, and the menu openers fetch them by that same name, so the two spellings and the requested
 * type have to agree. The lambdas capture nothing; whatever they need, such as the main window, is
 * looked up when they run.
 */
#include "referrals/Registration.h"

#include "examination/ReferralHooks.h"
#include "patients/FieldFilters.h"
#include "referrals/CutTalonForms.h"
#include "referrals/HistoryWindows.h"
#include "referrals/LKKMemberForm.h"
#include "referrals/ReferralEditor.h"
#include "referrals/ReferralPrint.h"
#include "referrals/TBolnichenF.h"
#include "referrals/TClinicProced.h"
#include "referrals/TTelkForm.h"
#include "referrals/TelkReport.h"
#include "referrals/VSDNapReport.h"
#include "shell/FormRegistry.h"
#include "shell/MainMenu.h"

namespace quorvel {

void registerReferralsObjects()
{
    // The editor's result goes back to the caller through the hook, while the print hooks return
    // nothing.
    referralhooks::OpenEditor = [](TMDIChild& owner, referralhooks::Group group, int slot) {
        return openReferralEditor(owner, group, slot);
    };
    referralhooks::PrintReferral = [](TMDIChild& owner, referralhooks::Group group, int slot) {
        // Any group other than Tests and Specialist falls to the last branch, so a value added to
        // Group would print as a highly specialised referral until it gets a branch of its own.
        if (group == referralhooks::Group::Tests) printTestReferral(owner, slot);
        else if (group == referralhooks::Group::Specialist) printSpecialistReferral(owner, slot);
        else printHighSpecReferral(owner, slot);
    };
    referralhooks::PrintHospitalisation = [](TMDIChild& owner) { printHospitalisation(owner); };
    referralhooks::OpenClinicProcedure = [](TMDIChild& owner) { openClinicProcedure(owner); };
    referralhooks::PrintClinicProcedure = [](TMDIChild& owner) { printClinicProcedure(owner); };
    referralhooks::OpenSickLeave = [](TMDIChild& owner) { openSickLeaveSheet(owner); };
    referralhooks::PrintSickLeave = [](TMDIChild& owner) { printSickLeave(owner); };
    referralhooks::PrintCommissionTalon = [](TMDIChild& owner) { printCommissionTalon(owner); };
    referralhooks::OpenCommissionMembers = [](TMDIChild& owner) { openCommissionMembers(owner); };
    FormRegistry::instance().registerFactory(QStringLiteral("VSDNapQuRep"), [] { return new TVSDNapQuRep; });
    registerReferralBlanks();

    // The kept commission coupons: the entry window and the register live for the whole run above the main window.
    auto& forms = FormRegistry::instance();
    // The main window is asked for inside the factory, so it need not exist yet when this
    // registration runs, only when the coupon window is created.
    forms.registerFactory(QStringLiteral("CutLKKForm"), [] {
        return new TCutLKKForm(FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
    });
    forms.registerFactory(QStringLiteral("SprTalLKK"), [] {
        return new TSprTalLKK(FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
    });
    // The patient's earlier examinations and the months strip, filled by the examination window's buttons.
    forms.registerFactory(QStringLiteral("ChWomCons"), [] {
        return new TChWomCons(FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
    });
    forms.registerFactory(QStringLiteral("ProfVisF"), [] {
        return new TProfVisF(FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
    });
    referralhooks::ShowEarlierExaminations = [](TMDIChild& owner, referralhooks::History which) {
        // Children and Mothers are matched by name and every other value of History shows the full
        // list, so a new value needs its own case here.
        showEarlierExaminations(owner, which == referralhooks::History::Children ? history::Programme::Children
                                       : which == referralhooks::History::Mothers ? history::Programme::Mothers
                                                                                   : history::Programme::All);
    };
    referralhooks::ShowExaminationMonths = [](TMDIChild& owner, bool dispensary) {
        showExaminationMonths(owner, dispensary ? history::Kind::Dispensary : history::Kind::Prophylactic);
    };
    // The form to the expert commission and its printed form live for the whole run as well.
    forms.registerFactory(QStringLiteral("TelkForm"), [] {
        return new TTelkForm(FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
    });
    // Unlike the windows above, the printed form is created without the main window as its parent.
    forms.registerFactory(QStringLiteral("TelkQuRep"), [] { return new TTelkQuRep; });
    // "Формуляр за ТЕЛК": the next form's number, the boxes emptied, the window shown.
    mainmenu::registerOpener(QStringLiteral("N79"), [] {
        // When the registry yields no window, the menu item does nothing.
        if (auto* w = FormRegistry::instance().get<TTelkForm>(QStringLiteral("TelkForm"))) w->openNew();
    });
    // "Нов преглед с  'Отрязък талон за ЛКК'": a new coupon; "Отрязъци от талон ЛКК": the register.
    mainmenu::registerOpener(QStringLiteral("N76"), [] {
        if (auto* w = FormRegistry::instance().get<TCutLKKForm>(QStringLiteral("CutLKKForm"))) w->startNew();
    });
    mainmenu::registerOpener(QStringLiteral("N77"), [] {
        if (auto* w = FormRegistry::instance().get<TSprTalLKK>(QStringLiteral("SprTalLKK"))) {
            // Centring comes before show() so that the window appears in its place, and it happens
            // on each opening, so a register moved earlier returns to the centre. An already
            // visible window is not brought forward by show() alone, hence raise() and
            // activateWindow().
            centreOnMainWindow(w);
            w->show();
            w->raise();
            w->activateWindow();
        }
    });
}

}  // namespace quorvel
