// A patient's card and the patient list in the program as quorveldesk starts it, every part registered
// (DeskSession.h), logged in to the log-in's practices of 100,000 and 400,000 patients:
//
//  - BM_CardFromList: the double click on a patient of "Пациенти" to his card shown and painted;
//  - BM_NewPatientCard: "Нов пациент" to the empty card shown and painted;
//  - BM_NewPatientFromExamination: the tenth digit of a personal number the register lacks, typed into a new
//    examination window, to the new patient's card shown and painted (the window's own look-up included);
//  - BM_ListOpen: "Справки -> Пациенти" to the window shown with its first page painted;
//  - BM_ListJump: "Да" beside a personal number to the grid on that patient, painted;
//  - BM_NameSearch/<n>: the examination window's search of "Име": the last key typed into the box (the Backspace
//    that empties it, one letter, three letters, a whole name shared by an eighth of the register) to the offer
//    shown and painted (the window's 2-second pause after the last key set to nothing, the search thread's
//    attachment made before); an emptied box searches nothing, so its figure is the key handled and no search
//    started;
//  - BM_ForeignerCard: "чужденци" on a sheet without a patient to the foreigner's card shown and painted (the
//    window's look-up of the substitute number included);
//  - BM_QuestionCard: "?" beside a patient's personal number to his card shown and painted, the time "чужденци"
//    should keep.
//
// Each beside its floor, on the program's own connection, in a read-only transaction of its own: the keyed read of
// one patient's whole row for the cards, the first page of an indexed read (five columns, the list's page of rows,
// from the register's start for the opening and from the number for the jump) for the list, the first page of the
// name's index walk (the search's page of rows) for the name search, and nothing for the emptied box. Every iteration does the
// action and its floor on both practices, in turns (the order changing from one iteration to the next); a practice
// is logged in to (untimed) when the turn comes to it, and the action is done once untimed after each log-in, so the
// figure is that of a user at work, not of the first action after starting the program. The patients and numbers
// change from one action to the next, spread over the register. The counters are medians in ms: the action and its
// floor at each size, the action beyond its floor, and "large_over_small" the larger practice's action over the
// smaller one's.
//
// Figures of runs on the development machine (8 cores at 2 GHz; four other developers building and testing on it),
// medians of 25 in ms at 100,000 / 400,000 patients, and the larger over the smaller; two whole runs under a load
// average of 5 to 14, and the name searches alone once more under one of 2 to 3:
//   the card from the patient list          45 / 48 and 45 / 54              1.07, 1.20
//   "Нов пациент"                            93 / 91 and 35 / 26              0.97, 0.76
//   a new number to the new patient's card   79 / 89 and 50 / 57              1.13, 1.14
//   the patient list opened                  12.5 / 13.8 and 13.0 / 13.3      1.10, 1.03
//   "Да" on a personal number                13.1 / 16.0 and 7.9 / 8.5        1.22, 1.08
//   "Име" emptied                            0.5-0.7 at both                  0.90-1.10
//   "Име" "И" (floor 3.4-10)                 9.7 / 9.6 (quiet), 11-25 loaded  0.90-1.12
//   "Име" "ГЕО" (floor 4-16)                 12.3 / 11.4 (quiet), 21-35 loaded 0.92 quiet, 1.24-1.55 loaded
//   "Име" "ДИМИТЪР" (floor 3.6-15)           10.8 / 11.0 (quiet), 18-39 loaded 1.02 quiet, 0.90-1.65 loaded
//   "чужденци" to the card                   105 / 115 and 58 / 55            1.09, 0.94
//   "?" to the card                          54 / 52 and 42 / 37              0.97, 0.90
// Every action stayed within 150 ms of its floor. On a quiet machine the name searches' ratios were 0.92 to 1.02;
// under load a step of 10 to 40 ms moves by its neighbours' work, not by the register's size: the search reads its
// page of 50 along the searched names' index, none of the register in order, at both sizes (the examination tests
// count it).
//
// Run: build/bench/bench_patients  (the first run fills the two practices, a few minutes).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include "BenchMain.h"
#include "DeskSession.h"
#include "examination/ExamWindow.h"
#include "examination/PatientSearch.h"
#include "patients/PatientForm.h"
#include "patients/PatientSelect.h"
#include "platform/db/Query.h"
#include "platform/text/PersonalNumber.h"
#include "shell/MainMenu.h"

namespace {

using namespace quorvel;
using bench::median;

constexpr int kSmall = 100000, kLarge = 400000;  // patients of the two practices

// The pages of a list, as the window reads them.
constexpr int kPageRows = TPatientSelect::kPageRows;

// A personal number the practices lack, valid (check digit, a real birth date), the k-th of 28,000.
QString unknownEgn(int k)
{
    const QString nine = QStringLiteral("8501%1%2").arg(1 + k / 1000 % 28, 2, 10, QLatin1Char('0')).arg(k % 1000, 3, 10, QLatin1Char('0'));
    // The check digit the program itself accepts.
    for (int digit = 0; digit < 10; ++digit)
        if (const QString egn = nine + QString::number(digit); text::egnCheckDigitValid(egn)) return egn;
    return nine;  // none: the action's own check then says that the card did not open
}

// The paints of one window (found by its objectName among a painted widget and its parents) once armed: an action
// is timed until its window has been painted, not only until its events were handled once.
class WindowPaints : public QObject {
public:
    WindowPaints() { QCoreApplication::instance()->installEventFilter(this); }
    ~WindowPaints() override
    {
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    }
    void arm(const QString& window)
    {
        window_ = window;
        painted_ = false;
    }
    // Handles events until the armed window has been painted; false when it never was.
    bool waitPainted()
    {
        const QDeadlineTimer deadline(10000);
        while (!painted_ && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return painted_;
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (!painted_ && e->type() == QEvent::Paint)
            for (const QObject* p = o; p; p = p->parent())
                if (p->objectName() == window_) {
                    painted_ = true;
                    break;
                }
        return false;
    }

private:
    QString window_;
    bool painted_ = false;
};

struct Fixture : bench::DeskSession {
    int turn = 0;  // spreads the patients of successive actions over the register
    WindowPaints paints;

    Fixture() : DeskSession({kSmall, kLarge}) {}

    TPatientForm* card() const { return FormRegistry::instance().get<TPatientForm>(QStringLiteral("PatientForm")); }
    TPatientSelect* list() const { return main->findChild<TPatientSelect*>(QStringLiteral("PatientSelect")); }
    TMDIChild* exam() const { return main->findChild<TMDIChild*>(); }

    static void settle() { QCoreApplication::processEvents(); }

    // The next patient of the practice, far from the last one.
    int nextPatient(int patients) { return int((++turn * 15485863LL) % patients); }

    void closeCard()
    {
        if (TPatientForm* c = card(); c && c->isVisible()) c->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
        settle();
    }
    void closeList()
    {
        if (TPatientSelect* l = list()) l->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void closeExam()
    {
        if (TMDIChild* w = exam()) {
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            w->AmbList.cancel();
            delete w;
        }
        settle();
    }
    // Logged in to the practice of that size; the windows of the other one closed first.
    bool switchTo(int patients)
    {
        if (loggedIn == patients) return true;
        closeCard();
        closeList();
        closeExam();
        messages.records.clear();
        return use(patients);
    }
    TPatientSelect* openList()
    {
        if (!list()) mainmenu::run(QStringLiteral("N16"));
        settle();
        return list();
    }
    static QString currentEgn(TPatientSelect* l)
    {
        const QModelIndex i = l->Grid->currentIndex();
        return i.isValid() ? l->Grid->model()->index(i.row(), 3).data().toString() : QString();
    }

    // ----- floors: seconds, negative when the read found nothing -----

    double keyedRow(int patients)
    {
        const QString egn = bench::patientEgn(nextPatient(patients));
        const QVariant id = db::scalar(dm->SanvoroDB, QStringLiteral("SELECT PATIENT_ID FROM PATIENT WHERE EGN = ?"), {egn});
        QElapsedTimer t;
        t.start();
        db::Transaction tra(dm->SanvoroDB, db::TransactionParams::report());
        const QVariantMap row = db::firstRow(tra, QStringLiteral("SELECT * FROM PATIENT WHERE PATIENT_ID = ?"), {id});
        tra.commit();
        const double seconds = t.nsecsElapsed() / 1e9;
        return row.value(QStringLiteral("EGN")).toString() == egn ? seconds : -1;
    }
    double firstPage(const QString& from)
    {
        QElapsedTimer t;
        t.start();
        db::Transaction tra(dm->SanvoroDB, db::TransactionParams::report());
        db::Query q(dm->SanvoroDB, tra);
        q.setSql(QStringLiteral("SELECT PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME FROM PATIENT WHERE EGN >= ? "
                                "ORDER BY EGN ROWS ?"));
        q.setParams({from, kPageRows});
        int rows = 0;
        for (q.open(); !q.eof(); q.next()) ++rows;
        q.close();
        tra.commit();
        const double seconds = t.nsecsElapsed() / 1e9;
        return rows == kPageRows ? seconds : -1;
    }

    // The first page of the examination window's search of a name: the rows of the searched names' index from the
    // prefix on, read by the search's own statement on the program's connection.
    double namePage(const QString& prefix)
    {
        if (prefix.isEmpty()) return 0;  // an emptied box reads nothing
        QElapsedTimer t;
        t.start();
        const std::vector<PatientSearchRow> rows = PatientSearch::run(dm->SanvoroDB, PatientSearch::ByName, prefix);
        const double seconds = t.nsecsElapsed() / 1e9;
        return int(rows.size()) == PatientSearch::kPageRows ? seconds : -1;
    }

    // ----- the actions: seconds, negative when the program did not do what it should -----

    double cardFromList(int patients)
    {
        TPatientSelect* l = openList();
        if (!l) return -1;
        const QString egn = bench::patientEgn(nextPatient(patients));
        l->EgnEdit->setText(egn);
        l->EgnButton->click();
        settle();
        if (currentEgn(l) != egn) return -1;
        paints.arm(QStringLiteral("PatientForm"));
        QElapsedTimer t;
        t.start();
        l->openCurrent();  // what the double click does
        if (!paints.waitPainted()) return -1;
        const double seconds = t.nsecsElapsed() / 1e9;
        const bool shown = card()->isVisible() && card()->DBEdit1->text() == egn;
        closeCard();
        return shown ? seconds : -1;
    }
    double newPatientCard(int)
    {
        paints.arm(QStringLiteral("PatientForm"));
        QElapsedTimer t;
        t.start();
        mainmenu::run(QStringLiteral("N5"));
        if (!paints.waitPainted()) return -1;
        const double seconds = t.nsecsElapsed() / 1e9;
        const bool shown = card()->isVisible() && card()->windowTitle() == QStringLiteral("Нов пациент");
        closeCard();
        return shown ? seconds : -1;
    }
    double newPatientFromExamination(int)
    {
        if (!exam()) main->FileNew1->trigger();
        settle();
        TMDIChild* w = exam();
        if (!w) return -1;
        auto* edit1 = w->findChild<QLineEdit*>(QStringLiteral("Edit1"));
        const QString egn = unknownEgn(++turn);
        edit1->setText(egn.left(9));
        paints.arm(QStringLiteral("PatientForm"));
        QElapsedTimer t;
        t.start();
        bench::pressKey(edit1, egn.back());
        if (!paints.waitPainted()) return -1;
        const double seconds = t.nsecsElapsed() / 1e9;
        const bool shown = card()->isVisible() && card()->DBEdit1->text() == egn;
        closeCard();
        return shown ? seconds : -1;
    }
    // An examination window whose sheet has no patient (a fresh one when the last one has).
    TMDIChild* emptySheet()
    {
        if (TMDIChild* w = exam(); w && !w->fieldValue(QStringLiteral("PATIENT_ID")).isNull()) closeExam();
        if (!exam()) main->FileNew1->trigger();
        settle();
        return exam();
    }
    // "Име" of the examination window holding the typed text but its last key, the offer hidden, then the last key
    // typed: timed until the offer has been painted with the search's first rows (or, for the emptied box, until
    // the key has been handled).
    double nameSearch(const QString& typed)
    {
        TMDIChild* w = emptySheet();
        if (!w) return -1;
        // A new window's search thread attaches at its first search: that one is not the figure.
        if (!typed.isEmpty() && !w->searchThread()) {
            w->findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(QStringLiteral("Я"));
            w->SearchField = PatientSearch::ByName;
            w->InsertDelayTimerTimer();
            if (!w->searchThread()) return -1;
            const QDeadlineTimer deadline(10000);
            while (!w->searchThread()->attachmentsMade() && !deadline.hasExpired()) settle();
            if (!w->searchThread()->attachmentsMade()) return -1;
        }
        w->InsertDelayTimer->setInterval(0);
        auto* name = w->findChild<QLineEdit*>(QStringLiteral("Edit2"));
        auto* grid = w->findChild<QTableView*>(QStringLiteral("StringGrid1"));
        w->CommonPanel->hide();
        // The text before the last key; for the emptied box one letter, which the Backspace takes away.
        name->setText(typed.isEmpty() ? QStringLiteral("И") : typed.chopped(1));
        settle();
        const quint64 before = w->searchGeneration();
        paints.arm(QStringLiteral("CommonPanel"));
        QElapsedTimer t;
        t.start();
        if (typed.isEmpty()) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
            QApplication::sendEvent(name, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Backspace, Qt::NoModifier);
            QApplication::sendEvent(name, &release);
            QCoreApplication::processEvents();
            const double seconds = t.nsecsElapsed() / 1e9;
            // Nothing searched: no pause running, no search asked for, no offer shown.
            const bool none = name->text().isEmpty() && !w->InsertDelayTimer->isActive() &&
                              w->searchGeneration() == before + 1 && !w->CommonPanel->isVisible();
            return none ? seconds : -1;
        }
        bench::pressKey(name, typed.back());
        if (!paints.waitPainted()) return -1;
        const double seconds = t.nsecsElapsed() / 1e9;
        const auto* rows = grid->model();
        const bool shown = w->CommonPanel->isVisible() && rows->rowCount() == PatientSearch::kPageRows &&
                           rows->index(0, 1).data().toString().startsWith(typed) &&
                           rows->index(PatientSearch::kPageRows - 1, 1).data().toString().startsWith(typed);
        return shown ? seconds : -1;
    }
    double foreignerCard(int)
    {
        TMDIChild* w = emptySheet();
        if (!w) return -1;
        auto* edit1 = w->findChild<QLineEdit*>(QStringLiteral("Edit1"));
        paints.arm(QStringLiteral("PatientForm"));
        QElapsedTimer t;
        t.start();
        w->findChild<QPushButton*>(QStringLiteral("BitBtn70"))->click();
        if (!paints.waitPainted()) return -1;
        const double seconds = t.nsecsElapsed() / 1e9;
        const QString substitute = edit1->text();
        const bool shown = card()->isVisible() && card()->DBEdit1->isHidden() && edit1->isHidden() &&
                           substitute.size() == 10 && card()->card().value(QStringLiteral("EGN")).toString() == substitute;
        closeCard();  // "Отказ": the sheet stays without a patient, its personal-number field shown again
        return shown && edit1->isVisible() && edit1->text().isEmpty() ? seconds : -1;
    }
    double questionCard(int patients)
    {
        if (!exam()) main->FileNew1->trigger();
        settle();
        TMDIChild* w = exam();
        if (!w) return -1;
        // A patient registered with the practice (the window says so of one who left it).
        const QString egn = bench::patientEgn(nextPatient(patients) / bench::kRegisteredEvery * bench::kRegisteredEvery);
        w->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(egn);  // the window looks him up
        settle();
        paints.arm(QStringLiteral("PatientForm"));
        QElapsedTimer t;
        t.start();
        w->findChild<QPushButton*>(QStringLiteral("BitBtn11"))->click();
        if (!paints.waitPainted()) return -1;
        const double seconds = t.nsecsElapsed() / 1e9;
        const bool shown = card()->isVisible() && card()->card().value(QStringLiteral("EGN")).toString() == egn &&
                           card()->card().patientId() > 0;
        closeCard();
        return shown ? seconds : -1;
    }
    double listOpen(int)
    {
        closeList();
        paints.arm(QStringLiteral("PatientSelect"));
        QElapsedTimer t;
        t.start();
        mainmenu::run(QStringLiteral("N16"));
        if (!paints.waitPainted()) return -1;
        const double seconds = t.nsecsElapsed() / 1e9;
        TPatientSelect* l = list();
        const bool shown = l && l->isVisible() && l->Grid->model()->rowCount() == kPageRows &&
                           l->Grid->model()->index(0, 3).data().toString() == bench::patientEgn(0);
        return shown ? seconds : -1;
    }
    double listJump(int patients)
    {
        TPatientSelect* l = openList();
        if (!l) return -1;
        const QString egn = bench::patientEgn(nextPatient(patients));
        l->EgnEdit->setText(egn);
        settle();  // the typed number painted before the clock starts
        paints.arm(QStringLiteral("PatientSelect"));
        QElapsedTimer t;
        t.start();
        l->EgnButton->click();
        if (!paints.waitPainted()) return -1;
        const double seconds = t.nsecsElapsed() / 1e9;
        return currentEgn(l) == egn ? seconds : -1;
    }
};

Fixture* g_fixture = nullptr;

using Timed = std::function<double(Fixture&, int patients)>;

// The action and its floor on both practices in turns. The time shown is the larger practice's action.
void sideBySide(benchmark::State& state, const char* what, const Timed& action, const Timed& floor)
{
    Fixture& f = *g_fixture;
    std::map<int, std::vector<double>> acted, floors;
    for (auto _ : state) {
        const bool largeFirst = acted[kLarge].size() % 2 == 1;  // the practice logged in to last goes first
        for (int patients : largeFirst ? std::vector<int>{kLarge, kSmall} : std::vector<int>{kSmall, kLarge}) {
            const bool switched = f.loggedIn != patients;
            if (!f.switchTo(patients)) {
                state.SkipWithError("the log-in did not open the menus");
                return;
            }
            if (switched && action(f, patients) < 0) {  // once untimed after the log-in
                state.SkipWithError("the action did not do what it should");
                return;
            }
            const double a = action(f, patients), fl = floor(f, patients);
            if (a < 0 || fl < 0) {
                state.SkipWithError(a < 0 ? "the action did not do what it should" : "the floor read nothing");
                return;
            }
            acted[patients].push_back(a * 1000);
            floors[patients].push_back(fl * 1000);
            if (patients == kLarge) state.SetIterationTime(a);
        }
    }
    if (!f.messages.records.empty()) {
        for (const ui::MessageRecord& m : f.messages.records) std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
        state.SkipWithError("the program said something on the way");
        return;
    }
    const double as = median(acted[kSmall]), al = median(acted[kLarge]);
    const double fs = median(floors[kSmall]), fl = median(floors[kLarge]);
    bench::twoSizeCounters(state, as, al, fs, fl);
    state.counters["beyond_floor_400k_ms"] = al - fl;
    std::printf("%s (medians of %zu): 100,000 patients %.1f ms (floor %.2f ms), 400,000 patients %.1f ms (floor %.2f "
                "ms); beyond the floor at 400,000: %.1f ms (aim: under 150 ms); 400,000 over 100,000: %.2f (aim: under "
                "1.2)\n",
                what, acted[kLarge].size(), as, fs, al, fl, al - fl, al / as);
    std::fflush(stdout);
}

void BM_CardFromList(benchmark::State& state)
{
    sideBySide(state, "the card from the patient list", &Fixture::cardFromList,
               [](Fixture& f, int patients) { return f.keyedRow(patients); });
}
BENCHMARK(BM_CardFromList)->Iterations(25)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_NewPatientCard(benchmark::State& state)
{
    sideBySide(state, "\"Нов пациент\"", &Fixture::newPatientCard,
               [](Fixture& f, int patients) { return f.keyedRow(patients); });
}
BENCHMARK(BM_NewPatientCard)->Iterations(25)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_NewPatientFromExamination(benchmark::State& state)
{
    sideBySide(state, "a new number in the examination window to the new patient's card",
               &Fixture::newPatientFromExamination, [](Fixture& f, int patients) { return f.keyedRow(patients); });
}
BENCHMARK(BM_NewPatientFromExamination)->Iterations(25)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ListOpen(benchmark::State& state)
{
    sideBySide(state, "the patient list opened", &Fixture::listOpen,
               [](Fixture& f, int) { return f.firstPage(QString()); });
}
BENCHMARK(BM_ListOpen)->Iterations(25)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ListJump(benchmark::State& state)
{
    sideBySide(state, "the patient list's jump to a personal number", &Fixture::listJump,
               // (a patient with a whole page after him)
               [](Fixture& f, int patients) { return f.firstPage(bench::patientEgn(f.nextPatient(patients - kPageRows))); });
}
BENCHMARK(BM_ListJump)->Iterations(25)->UseManualTime()->Unit(benchmark::kMillisecond);

// The search of "Име" for the text of the benchmark's argument: the emptied box, one letter, three letters, a whole
// name. The patients' first names are eight, each an eighth of the register.
const char* const kSearched[] = {"", "И", "ГЕО", "ДИМИТЪР"};

void BM_NameSearch(benchmark::State& state)
{
    const QString typed = QString::fromUtf8(kSearched[state.range(0)]);
    const QByteArray what = (typed.isEmpty() ? QStringLiteral("the name search of an emptied box")
                                             : QStringLiteral("the name search of \"%1\"").arg(typed))
                                .toUtf8();
    sideBySide(state, what.constData(), [typed](Fixture& f, int) { return f.nameSearch(typed); },
               [typed](Fixture& f, int) { return f.namePage(typed); });
}
BENCHMARK(BM_NameSearch)->DenseRange(0, 3)->Iterations(25)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ForeignerCard(benchmark::State& state)
{
    sideBySide(state, "\"чужденци\" to the foreigner's card", &Fixture::foreignerCard,
               [](Fixture& f, int patients) { return f.keyedRow(patients); });
}
BENCHMARK(BM_ForeignerCard)->Iterations(25)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_QuestionCard(benchmark::State& state)
{
    sideBySide(state, "\"?\" to the patient's card", &Fixture::questionCard,
               [](Fixture& f, int patients) { return f.keyedRow(patients); });
}
BENCHMARK(BM_QuestionCard)->Iterations(25)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir units;
    bench::deskEnvironment(units.path());
    const QByteArray filling = QStringLiteral("the practices of %1 and %2 patients").arg(kSmall).arg(kLarge).toUtf8();
    return quorvel::bench::runOverFixture(argc, argv, filling.constData(), g_fixture, bench::prepareDeskBenchmark);
}
