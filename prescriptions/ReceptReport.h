#pragma once
// The prescription blanks printed on pre-printed paper: only the data labels, at the places where the fund's
// blank has its boxes (the one-month blank TReceptReport on US Letter, the green blank TGreenReport on A4), and
// the prescription-book page TRpBookReport, an empty A4 page whose print creates its own labels. Each object is
// one fresh page model: every label starts with its design text and every element with its design switch.

#include <memory>

#include "platform/report/ReportForm.h"

namespace quorvel {

class TReceptReport {
public:
    TReceptReport();
    report::ReportForm& form() { return form_; }
    const report::ReportForm& form() const { return form_; }

private:
    report::ReportForm form_;
};

class TGreenReport {
public:
    TGreenReport();
    report::ReportForm& form() { return form_; }
    const report::ReportForm& form() const { return form_; }
    // The blank of the test print: the design texts, nothing filled.
    static std::unique_ptr<report::ReportForm> blank();

private:
    report::ReportForm form_;
};

class TRpBookReport {
public:
    TRpBookReport() : form_(report::PaperSize::A4) {}
    report::ReportForm& form() { return form_; }

private:
    report::ReportForm form_;
};

}  // namespace quorvel
