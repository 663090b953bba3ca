#include "shell/FormRegistry.h"

#include <QWidget>
#include <stdexcept>

namespace quorvel {

const std::array<CreationRow, 73> kCreationTable = {{
    CreationRow{1, "TMainForm", "MainForm", CreationKind::Form, "Quorvel", 1},
    CreationRow{2, "TAboutBox", "AboutBox", CreationKind::Form, "Автор", 1},
    CreationRow{3, "TPatientForm", "PatientForm", CreationKind::Form, "Пациент", 2},
    CreationRow{4, "TDataModule1", "DataModule1", CreationKind::DataModule, "", 1},
    CreationRow{5, "TUsers", "Users", CreationKind::Form, "Потребители", 2},
    CreationRow{6, "TSpravki", "Spravki", CreationKind::Form, "Амбулаторни листи", 2},
    CreationRow{7, "TPassword", "Password", CreationKind::Form, "Идентификация", 1},
    CreationRow{8, "TSpecQuRep", "SpecQuRep", CreationKind::ReportForm, "", 9},
    CreationRow{9, "TMontOtch", "MontOtch", CreationKind::Form, "Отчет по програма ", 12},
    CreationRow{10, "TPtientsQurep", "PtientsQurep", CreationKind::ReportForm, "", 2},
    CreationRow{11, "TChWomCons", "ChWomCons", CreationKind::Form, "", 6},
    CreationRow{12, "TPriceNap", "PriceNap", CreationKind::Form, "Направления за МДД/СИМП/ВСД", 8},
    CreationRow{13, "TDBSwitch", "DBSwitch", CreationKind::Form, "Превключване на базите данни", 1},
    CreationRow{14, "TDispansOPL", "DispansOPL", CreationKind::Form, "Диспансеризирани", 10},
    CreationRow{15, "TDispIzsledv", "DispIzsledv", CreationKind::Form, "Дейности по програма Диспансерно наблюдение", 10},
    CreationRow{16, "TElectrReport", "ElectrReport", CreationKind::Form, "Електронен отчет", 7},
    CreationRow{17, "TLekProtRep", "LekProtRep", CreationKind::ReportForm, "", 4},
    CreationRow{18, "TMsgBoard", "MsgBoard", CreationKind::Form, "Грешки при съставяне на отчета", 7},
    CreationRow{19, "TDocDataRep", "DocDataRep", CreationKind::ReportForm, "", 12},
    CreationRow{20, "TMKBChoose", "MKBChoose", CreationKind::Form, "", 3},
    CreationRow{21, "TOplSpecQuRep", "OplSpecQuRep", CreationKind::ReportForm, "", 8},
    CreationRow{22, "TCorecQRep", "CorecQRep", CreationKind::ReportForm, "", 8},
    CreationRow{23, "TImmunSpecQRep", "ImmunSpecQRep", CreationKind::ReportForm, "", 8},
    CreationRow{24, "TProfVisF", "ProfVisF", CreationKind::Form, "Месеци през който са извършени профилактични прегледи ", 6},
    CreationRow{25, "TNetworkDB", "NetworkDB", CreationKind::Form, "Бази данни в мрежата", 1},
    CreationRow{26, "TActiveDB", "ActiveDB", CreationKind::Form, "Активни бази данни ...", 1},
    CreationRow{27, "TVSDNapQuRep", "VSDNapQuRep", CreationKind::ReportForm, "", 6},
    CreationRow{28, "TRegDispans", "RegDispans", CreationKind::Form, "Регистър на диспансеризираните", 10},
    CreationRow{29, "TSecLekPQuR", "SecLekPQuR", CreationKind::ReportForm, "", 4},
    CreationRow{30, "TWomRegSimp", "WomRegSimp", CreationKind::Form, "Регистрър майчино здравеопазване  - СИМП", 11},
    CreationRow{31, "TDispQuForm", "DispQuForm", CreationKind::Form, "", 10},
    CreationRow{32, "TBordMessage", "BordMessage", CreationKind::Form, "Внимание!", 9},
    CreationRow{33, "TTimeSpecPrint", "TimeSpecPrint", CreationKind::Form, "", 12},
    CreationRow{34, "TSwitchDBSec", "SwitchDBSec", CreationKind::Form, "Избор на лекар", 2},
    CreationRow{35, "TWomRInsert", "WomRInsert", CreationKind::Form, "Поставяне на регистър майчино здравеопазване", 11},
    CreationRow{36, "TPersData", "PersData", CreationKind::Form, "Лични данни", 2},
    CreationRow{37, "TCutLKKForm", "CutLKKForm", CreationKind::Form, "Отрязък от талон ЛКК", 6},
    CreationRow{38, "TSprTalLKK", "SprTalLKK", CreationKind::Form, "Справка отрязъци талон ЛКК / член на комисия", 6},
    CreationRow{39, "TTelkForm", "TelkForm", CreationKind::Form, "Формуляр за ТЕЛК", 6},
    CreationRow{40, "TTelkQuRep", "TelkQuRep", CreationKind::ReportForm, "", 6},
    CreationRow{41, "TRegProfilakt", "RegProfilakt", CreationKind::Form, "Регистър профилатични прегледи на лица над 18г.", 10},
    CreationRow{42, "TGreenRp", "GreenRp", CreationKind::Form, "Опис на зелени рецепти", 12},
    CreationRow{43, "TOPLFinQuRep", "OPLFinQuRep", CreationKind::ReportForm, "", 8},
    CreationRow{44, "TSpecFinQuRep", "SpecFinQuRep", CreationKind::ReportForm, "", 9},
    CreationRow{45, "TIndivPlan", "IndivPlan", CreationKind::Form, "Индивидуален лечебен план", 10},
    CreationRow{46, "TIndivPlanReport", "IndivPlanReport", CreationKind::ReportForm, "", 10},
    CreationRow{47, "TFarmacReport", "FarmacReport", CreationKind::ReportForm, "", 10},
    CreationRow{48, "TEpikrizReport", "EpikrizReport", CreationKind::ReportForm, "", 10},
    CreationRow{49, "TDeklReport", "DeklReport", CreationKind::ReportForm, "", 10},
    CreationRow{50, "TDataModule2", "DataModule2", CreationKind::DataModule, "", 1},
    CreationRow{51, "TReceptFreeReport", "ReceptFreeReport", CreationKind::ReportForm, "", 4},
    CreationRow{52, "TAnketQRep", "AnketQRep", CreationKind::ReportForm, "", 12},
    CreationRow{53, "TThreeMonthRecept", "ThreeMonthRecept", CreationKind::ReportForm, "", 4},
    CreationRow{54, "TNewPathReport", "NewPathReport", CreationKind::Form, "Новозаписани лица през месец", 12},
    CreationRow{55, "TAnketReport", "AnketReport", CreationKind::Form, "Отчет \"Анкетна карта\"", 12},
    CreationRow{56, "TInformationForm", "InformationForm", CreationKind::Form, "Помощна информация", 3},
    CreationRow{57, "TTextBufForm", "TextBufForm", CreationKind::Form, "Анамнеза", 3},
    CreationRow{58, "TUpdatesForm", "UpdatesForm", CreationKind::Form, "Актуализаций на програмата, ценови списъци и списъка на лекарствата", 13},
    CreationRow{59, "TOpisNewPat", "OpisNewPat", CreationKind::ReportForm, "", 12},
    CreationRow{60, "TCommunicatorForm", "CommunicatorForm", CreationKind::Form, "Техническа поддръжка", 13},
    CreationRow{61, "TRecBookForm", "RecBookForm", CreationKind::Form, "Опис Рецептурни книжки", 12},
    CreationRow{62, "TTimeRuller", "TimeRuller", CreationKind::Form, "", 3},
    CreationRow{63, "TSimpNapReceiveForm", "SimpNapReceiveForm", CreationKind::Form, "Направление", 13},
    CreationRow{64, "TMovieForm", "MovieForm", CreationKind::Form, "Видео запис", 1},
    CreationRow{65, "TKeybOpForm", "KeybOpForm", CreationKind::Form, "Настройки на клавиатурата", 2},
    CreationRow{66, "TProfilaktCard", "ProfilaktCard", CreationKind::ReportForm, "", 10},
    CreationRow{67, "TProfCard", "ProfCard", CreationKind::Form, "Лична профилактична карта", 10},
    CreationRow{68, "TNeosig", "Neosig", CreationKind::Form, "Поставяне на списъка на неосигурените", 2},
    CreationRow{69, "TFakturaForm", "FakturaForm", CreationKind::Form, "Проформа Фактура", 12},
    CreationRow{70, "TFaktRp", "FaktRp", CreationKind::ReportForm, "", 12},
    CreationRow{71, "TJurnalForm", "JurnalForm", CreationKind::Form, "Амбулаторен журнал", 12},
    CreationRow{72, "TWebSprav", "WebSprav", CreationKind::Form, "", 3},
    CreationRow{73, "TWizzForm", "WizzForm", CreationKind::Form, "", 1},
}};

FormRegistry& FormRegistry::instance()
{
    static FormRegistry r;
    return r;
}

void FormRegistry::registerFactory(const QString& componentName, Factory factory)
{
    factories_[componentName] = std::move(factory);
}

bool FormRegistry::hasFactory(const QString& componentName) const { return factories_.count(componentName) != 0; }

QObject* FormRegistry::createRow(int number)
{
    if (number < 1 || number > static_cast<int>(kCreationTable.size())) throw std::out_of_range("creation row");
    const CreationRow& row = kCreationTable[static_cast<size_t>(number - 1)];
    const QString name = QString::fromLatin1(row.componentName);
    const auto f = factories_.find(name);
    if (f == factories_.end()) return nullptr;
    if (QObject* existing = find(name)) return existing;  // nothing here is created twice
    QObject* obj = f->second();
    if (!obj) return nullptr;
    obj->setObjectName(name);
    if (auto* w = qobject_cast<QWidget*>(obj); w && row.caption[0] && w->windowTitle().isEmpty())
        w->setWindowTitle(QString::fromUtf8(row.caption));
    objects_[name] = obj;
    order_.push_back(name);
    if (onCreated) onCreated(row, obj);
    return obj;
}

void FormRegistry::createRows(int first, int last)
{
    for (int n = first; n <= last; ++n) {
        if (n == kGuardedRow) {
            // The video window is a comfort, not a need: the program runs on without it.
            try {
                createRow(n);
            } catch (...) {
            }
            continue;
        }
        createRow(n);
    }
}

QObject* FormRegistry::find(const QString& componentName) const
{
    const auto it = objects_.find(componentName);
    return it == objects_.end() ? nullptr : it->second.data();
}

void FormRegistry::destroyAll()
{
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
        const auto o = objects_.find(*it);
        if (o != objects_.end() && o->second) delete o->second.data();
    }
    objects_.clear();
    order_.clear();
}

void FormRegistry::reset()
{
    destroyAll();
    factories_.clear();
    onCreated = nullptr;
}

}  // namespace quorvel
