/*
 * Keeps one vector of elements per page and finds named ones by scanning the pages in order. The
 * add functions each fill in an Element and pass it to add(), which checks the name and appends to
 * the current page. Later changes by name go through element() to the stored object. Rectangles
 * stay as given; placedRect() applies the offset on request.
 */
#include "platform/report/ReportForm.h"

#include <stdexcept>

namespace quorvel::report {

ReportForm::ReportForm(PaperSize paper, Orientation orientation)
    : paper_(paper), orientation_(orientation), pages_(1) {}

QSizeF ReportForm::pageSizeMm() const {
    QSizeF portrait(210, 297);
    if (paper_ == PaperSize::A5) portrait = QSizeF(148, 210);
    else if (paper_ == PaperSize::Letter) portrait = QSizeF(215.9, 279.4);
    // Sizes are held upright and swapped for landscape: A5 then gives 210 x 148.
    return orientation_ == Orientation::Portrait ? portrait : portrait.transposed();
}

void ReportForm::setOffset(double leftMm, double topMm) {
    offsetLeft_ = leftMm;
    offsetTop_ = topMm;
}

int ReportForm::addPage() {
    pages_.emplace_back();
    current_ = pageCount() - 1;
    return current_;
}

void ReportForm::setCurrentPage(int page) {
    // Checking here lets add() index pages_ by current_ without a test of its own.
    if (page < 0 || page >= pageCount())
        throw std::out_of_range("report page out of range");
    current_ = page;
}

Element& ReportForm::add(Element e) {
    // The search covers all pages, so a name on page 0 is refused on page 2 as well. It runs
    // before the append, so a refusal leaves the form unchanged.
    if (!e.name.isEmpty() && element(e.name))
        throw std::invalid_argument(("report element name used twice: " + e.name).toStdString());
    auto& page = pages_[static_cast<size_t>(current_)];
    page.push_back(std::move(e));
    return page.back();
}

Element& ReportForm::addText(const QString& name, const QRectF& rectMm, const QString& text, const FontStyle& font,
                             Qt::Alignment alignment) {
    Element e;
    e.kind = Element::Kind::Text;
    e.name = name;
    e.rect = rectMm;
    e.text = text;
    e.font = font;
    e.alignment = alignment;
    return add(std::move(e));
}

Element& ReportForm::addRule(const QString& name, const QPointF& fromMm, const QPointF& toMm, double widthMm) {
    Element e;
    e.kind = Element::Kind::Rule;
    e.name = name;
    e.rect = QRectF(fromMm, toMm);  // not normalised: the rule keeps its direction
    e.lineWidthMm = widthMm;
    return add(std::move(e));
}

Element& ReportForm::addBox(const QString& name, const QRectF& rectMm, double lineWidthMm, const QColor& fill) {
    Element e;
    e.kind = Element::Kind::Box;
    e.name = name;
    e.rect = rectMm;
    e.lineWidthMm = lineWidthMm;
    e.fill = fill;
    return add(std::move(e));
}

Element& ReportForm::addImage(const QString& name, const QRectF& rectMm, const QImage& image) {
    Element e;
    e.kind = Element::Kind::Image;
    e.name = name;
    e.rect = rectMm;
    e.image = image;
    return add(std::move(e));
}

const Element* ReportForm::element(const QString& name) const {
    // Without this, an empty name would select the first anonymous element.
    if (name.isEmpty())
        return nullptr;
    for (const auto& page : pages_)
        for (const auto& e : page)
            if (e.name == name)
                return &e;
    return nullptr;
}

Element* ReportForm::element(const QString& name) {
    return const_cast<Element*>(static_cast<const ReportForm*>(this)->element(name));
}

bool ReportForm::setEnabled(const QString& name, bool enabled) {
    Element* e = element(name);
    if (!e)
        return false;
    e->enabled = enabled;
    return true;
}

// Goes on past unknown names, so the found ones are switched even when the result is not empty.
QStringList ReportForm::setEnabled(const QStringList& names, bool enabled) {
    QStringList missing;
    for (const auto& name : names)
        if (!setEnabled(name, enabled))
            missing << name;
    return missing;
}

bool ReportForm::setText(const QString& name, const QString& text) {
    Element* e = element(name);
    // The kind test keeps text out of rules, boxes and images; callers see the same false as for
    // an unknown name.
    if (!e || e->kind != Element::Kind::Text)
        return false;
    e->text = text;
    return true;
}

const std::vector<Element>& ReportForm::elements(int page) const {
    if (page < 0 || page >= pageCount())
        throw std::out_of_range("report page out of range");
    return pages_[static_cast<size_t>(page)];
}

QRectF ReportForm::placedRect(const Element& e) const {
    // Only the position moves: a corner at (10, 20) with offsets 2 and -1 lands at (12, 19), and
    // the stored rectangle is untouched.
    return e.rect.translated(offsetLeft_, offsetTop_);
}

}  // namespace quorvel::report
