#pragma once
// The practice's contract periods with the health insurance fund (table PERIODS): adding, changing and
// removing a period. At most one period is active ("активен"), periods never overlap, and a period that an
// ambulatory sheet belongs to stays. Making a period active restarts the document counters of COUNTERS.
// Works on the main data module's default transaction; every message has the caption "Внимание".

#include <QDate>
#include <QString>
#include <QVariant>
#include <optional>

namespace quorvel {

class TDataModule1;

class ContractPeriods {
public:
    explicit ContractPeriods(TDataModule1& dm);

    enum class Result { NothingChosen, Refused, Failed, Done };

    // A period as a window read it.
    struct Period {
        QDate begin, end;
        QString status;
    };

    // "Нов": a new period, active when active is set; an active one resets the eleven counters to 0.
    Result addPeriod(const QDate& begin, const QDate& end, bool active);
    // "Редактиране": new dates and status for the period with this key; made active, it sets AMBLIST_NUM
    // to the highest number of the saved ambulatory sheets. Given the period as the window read it, a period that
    // another workstation has changed or removed since is left as it now stands, and the message says so.
    Result editPeriod(const QVariant& periodId, const QDate& begin, const QDate& end, bool active,
                      const std::optional<Period>& asRead = std::nullopt);
    // "Премахване": deletes the period unless an ambulatory sheet belongs to it.
    Result removePeriod(const QVariant& periodId);

    // The key of the active period; 0 when there is none.
    int activePeriodId();

    static constexpr const char* kActive = "активен";
    static constexpr const char* kInactive = "неактивен";

private:
    // Dates in order and no overlap with another period (except the one with key skipId). Shows the message.
    bool datesAccepted(const QDate& begin, const QDate& end, int skipId);
    Result failed(const QString& what);

    TDataModule1& dm_;
};

}  // namespace quorvel
