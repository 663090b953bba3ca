#pragma once
// The two pages of the drug protocol on plain A4 paper, in the fund's form "ПРОТОКОЛ ЗА ПРЕДПИСВАНЕ НА ЛЕКАРСТВА,
// ЗАПЛАЩАНИ ОТ НЗОК/РЗОК": TLekProtRep (the patient, the doctor, the protocol and its drugs, then the empty
// section of the commission's decision) and TSecLekPQuR (printed text only: the commission's opinion and the six
// pharmacy blocks). The print fills the first page's labels and fields by their names; each print starts from a
// new, empty page.

#include <memory>

#include "platform/report/ReportForm.h"

namespace quorvel {

class TLekProtRep {
public:
    TLekProtRep();
    report::ReportForm& form() { return form_; }
    const report::ReportForm& form() const { return form_; }
    // The test print: the empty first page.
    static std::unique_ptr<report::ReportForm> blank();

private:
    report::ReportForm form_;
};

class TSecLekPQuR {
public:
    TSecLekPQuR();
    report::ReportForm& form() { return form_; }
    const report::ReportForm& form() const { return form_; }

private:
    report::ReportForm form_;
};

}  // namespace quorvel
