/*
 * Builds, finds and destroys the program's windows, reports and data modules from one fixed table.
 * Factories are registered by component name first; createRows then walks a range of rows, builds
 * those needed at once and only moves reached_ past the lazy ones, which find builds when they are
 * first looked up. Both ways end in createRow, which records the object in objects_ and order_.
 * building_ is the stack of rows under construction and, together with reached_, decides what a
 * lookup may build. destroyAll deletes in the reverse of order_.
 */
#include "shell/FormRegistry.h"

#include <QCoreApplication>
#include <QFile>
#include <QWidget>
#include <algorithm>
#include <ctime>
#include <stdexcept>

namespace quorvel {

namespace startuptiming {

// The variable is read once, on the first call, so changing it later does not switch the timing on
// or off. Unset and empty both count as off.
bool enabled()
{
    static const bool on = !qEnvironmentVariableIsEmpty("QUORVEL_STARTUP_TIMING");
    return on;
}

// A monotonic clock keeps differences right when the wall clock is set: 2 s and 5 ns give
// 2000000005.
long long nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Appends the label, the end time and the elapsed time, both in nanoseconds, as one tab-separated
// line to the file the variable names. startNs has to come from nowNs, or the difference means
// nothing.
void record(const QString& label, long long startNs)
{
    if (!enabled()) return;
    const long long end = nowNs();
    QFile f(qEnvironmentVariable("QUORVEL_STARTUP_TIMING"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    f.write(QStringLiteral("%1\t%2\t%3\n").arg(label).arg(end).arg(end - startNs).toUtf8());
}

}  // namespace startuptiming

// Rows have to stay in order and numbered from 1 without gaps, because createRow takes row n from
// index n - 1. The component name is the key for factories and objects alike, so it must match the
// registered one exactly. Moving a row also changes which lookups succeed during construction,
// since find compares row numbers.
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
    CreationRow{30, "TWomRegSimp", "WomRegSimp", CreationKind::Form, "Регистър майчино здравеопазване - СИМП", 11},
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
    CreationRow{41, "TRegProfilakt", "RegProfilakt", CreationKind::Form, "Регистър профилактични прегледи на лица над 18 г.", 10},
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
    CreationRow{55, "TAnketReport", "AnketReport", CreationKind::Form, "Отчет „Анкетна карта“", 12},
    CreationRow{56, "TInformationForm", "InformationForm", CreationKind::Form, "Помощна информация", 3},
    CreationRow{57, "TTextBufForm", "TextBufForm", CreationKind::Form, "Анамнеза", 3},
    CreationRow{58, "TUpdatesForm", "UpdatesForm", CreationKind::Form, "Актуализации на програмата, ценови списъци и списъка на лекарствата", 13},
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

// A second factory under the same name replaces the first, but an object already built stays. It
// has to be registered before its row comes up in createRows, which passes over a row without a
// factory and does not come back to it.
void FormRegistry::registerFactory(const QString& componentName, Factory factory)
{
    factories_[componentName] = std::move(factory);
}

bool FormRegistry::hasFactory(const QString& componentName) const { return factories_.count(componentName) != 0; }

// Returns the row's object, building it if there is none yet. A number outside the table throws (0
// and 74 do); a missing factory, a factory that returns null and a row already under construction
// give null. Construction can nest: a factory may call find, which may come back here for an
// earlier row.
QObject* FormRegistry::createRow(int number)
{
    if (number < 1 || number > static_cast<int>(kCreationTable.size())) throw std::out_of_range("creation row");
    const CreationRow& row = kCreationTable[static_cast<size_t>(number - 1)];
    const QString name = QString::fromLatin1(row.componentName);
    const auto f = factories_.find(name);
    if (f == factories_.end()) return nullptr;
    if (const auto o = objects_.find(name); o != objects_.end() && o->second) return o->second.data();  // nothing here is created twice
    // A window that looks itself up while it is being built finds nothing, as it would at start.
    if (std::find(building_.begin(), building_.end(), number) != building_.end()) return nullptr;
    building_.push_back(number);
    // Pops the row on every way out, also when the factory throws; otherwise the row would count
    // as under construction for good and could not be tried again.
    struct Done {
        std::vector<int>& rows;
        ~Done() { rows.pop_back(); }
    } done{building_};
    // The time of a row includes the rows built inside its factory by nested lookups.
    const long long startNs = startuptiming::enabled() ? startuptiming::nowNs() : 0;
    QObject* obj = f->second();
    if (!obj) return nullptr;
    obj->setObjectName(name);
    if (startuptiming::enabled()) startuptiming::record(QStringLiteral("row %1 %2").arg(number).arg(name), startNs);
    // The table's caption is only a default: a title set by the factory is kept, and an empty
    // caption sets nothing.
    if (auto* w = qobject_cast<QWidget*>(obj); w && row.caption[0] && w->windowTitle().isEmpty())
        w->setWindowTitle(QString::fromUtf8(row.caption));
    // Recorded only after the factory has returned, so an object built by a nested lookup stands
    // earlier in order_ and is deleted later than the one that asked for it.
    objects_[name] = obj;
    order_.push_back(name);
    // The callback can already find the new object. The row is still on building_ here, so lazy
    // windows of later rows stay unavailable to it.
    if (onCreated) onCreated(row, obj);
    return obj;
}

void FormRegistry::createRows(int first, int last)
{
    for (int n = first; n <= last; ++n) {
        // Raised before the row is built, so that its factory can already look up the lazy rows
        // passed over before it.
        reached_ = std::max(reached_, n);
        // The guarded row (the video window) is one of those made on first use, where its failure is ignored.
        if (!isLazyRow(n)) createRow(n);
    }
}

// True for rows that may wait for their first lookup. Data modules, the main window, the log-in
// and the help panel are built in their turn. A number outside the table is not lazy, so
// createRows hands it to createRow, which throws.
bool FormRegistry::isLazyRow(int number)
{
    if (number < 1 || number > static_cast<int>(kCreationTable.size())) return false;
    const CreationRow& row = kCreationTable[static_cast<size_t>(number - 1)];
    return row.kind != CreationKind::DataModule && number != kMainWindowRow && number != kLoginRow &&
           number != kHelpPanelRow;
}

// A guarded row whose factory throws leaves nothing recorded, so the next lookup tries it again.
// For other rows the exception reaches whoever called find.
QObject* FormRegistry::createLazy(int number) const
{
    auto* self = const_cast<FormRegistry*>(this);  // the one registry; find() is const only for its callers
    if (number != kGuardedRow) return self->createRow(number);
    // The video window is a comfort, not a need, on first use as at start.
    try {
        return self->createRow(number);
    } catch (...) {
        return nullptr;
    }
}

// Builds the lazy rows already passed over and still not built, in table order. It goes through
// find, so rows without a factory are skipped and the guarded row may fail quietly.
void FormRegistry::createPendingLazyRows()
{
    for (const CreationRow& row : kCreationTable)
        if (isLazyRow(row.number) && row.number <= reached_) find(QString::fromLatin1(row.componentName));
}

// Not a plain lookup despite the const: it may run a factory and the onCreated callback. Null
// means the name is unknown, has no factory, or its turn has not come.
QObject* FormRegistry::find(const QString& componentName) const
{
    const auto it = objects_.find(componentName);
    if (it != objects_.end()) return it->second.data();
    // A window the creation passed over waits for its first use; it never comes earlier than it would at start.
    for (const CreationRow& row : kCreationTable) {
        if (QLatin1String(row.componentName) != componentName) continue;
        // While row 5 is being built, a lookup of lazy row 3 builds it, but one of row 8 gives
        // null even if reached_ is already 10. With nothing under construction only reached_
        // limits the lookup.
        const bool beforeTheOneBuilt = building_.empty() || row.number < building_.back();
        if (isLazyRow(row.number) && row.number <= reached_ && beforeTheOneBuilt && factories_.count(componentName))
            return createLazy(row.number);
        break;
    }
    return nullptr;
}

// Factories and the callback stay, so createRows can build everything again afterwards.
void FormRegistry::destroyAll()
{
    reached_ = 0;  // nothing is created while the rest goes
    // Last built goes first, so an object is deleted before those its factory looked up. Objects
    // not yet deleted can still be found by a destructor, because objects_ is cleared only after
    // the loop.
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
        const auto o = objects_.find(*it);
        if (o != objects_.end() && o->second) delete o->second.data();
    }
    objects_.clear();
    order_.clear();
    reached_ = 0;
}

// Back to an empty registry: factories have to be registered and onCreated set again before the
// next createRows.
void FormRegistry::reset()
{
    destroyAll();
    factories_.clear();
    onCreated = nullptr;
}

}  // namespace quorvel
