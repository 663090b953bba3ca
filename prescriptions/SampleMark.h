#pragma once
// "ОБРАЗЕЦ" across a printed prescription, protocol or book page that carries a drug of the sample drug list: the
// sample's codes and prices are invented, so such a paper must never pass for a real one. Each form draws its
// marks switched off, one over the drug lines of every copy it holds; a print that carries a sample drug
// switches them on.

#include <QRectF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <array>

#include "platform/report/ReportForm.h"

namespace quorvel::samplemark {

// The name of the mark over copy (or section) 0, 1, 2 of a form: "SampleMark1" ...
QString name(int copy);

// Adds the mark of that copy, switched off: the word in large grey letters, set as large as the rectangle holds.
void add(report::ReportForm& form, int copy, const QRectF& areaMm);

// True when one of these fund codes is a sample drug's.
bool anySample(const QVariantList& nzokCodes);
// The same for the drug rows of a blank or protocol, by their NZOK_COD.
bool anySample(const std::array<QVariantMap, 3>& drugs);

// Switches on every mark of the form when `sample` holds; true when the form then shows one.
bool show(report::ReportForm& form, bool sample);

}  // namespace quorvel::samplemark
