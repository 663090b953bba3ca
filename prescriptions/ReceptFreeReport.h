#pragma once
// The complete one-month blanks drawn on plain paper, A4 landscape: TReceptFreeReport holds two identical copies
// side by side, TThreeMonthRecept the three sections С, B and A of the three-month blank. The print routine fills
// the first copy (section С) by the label names of the pre-printed blank, and the copy routine carries every
// filled label over; the strike-out rule then marks the empty drug slots in every copy.

#include <memory>

#include "platform/report/ReportForm.h"

namespace quorvel {

class TReceptFreeReport {
public:
    TReceptFreeReport();
    report::ReportForm& form() { return form_; }
    const report::ReportForm& form() const { return form_; }

    // The second copy's labels take the first copy's texts, empty ones too.
    void CopyRep();
    // A drug slot whose name is empty is struck out in both copies. Nothing is switched off.
    void strikeOutEmptySlots();
    // The test print: the whole blank with its design texts.
    static std::unique_ptr<report::ReportForm> blank();

private:
    report::ReportForm form_;
};

class TThreeMonthRecept {
public:
    TThreeMonthRecept();
    report::ReportForm& form() { return form_; }
    const report::ReportForm& form() const { return form_; }

    // Sections B and A take section С's texts, empty ones too.
    void CopyRep3();
    // A drug slot whose name is empty is struck out in all three sections.
    void strikeOutEmptySlots();

private:
    report::ReportForm form_;
};

}  // namespace quorvel
