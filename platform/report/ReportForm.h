#pragma once
// A printed document as a page model: named texts, rules, boxes and images at millimetre positions on
// A4, A5 or US Letter paper (the fund's prescription blanks are Letter). A document fills the model (switching elements on and off by name, setting the texts of
// its data labels); ReportPainter then paints it on a printer, a preview or a PDF. Tests read the model.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <vector>

namespace quorvel::report {

enum class PaperSize { A4, A5, Letter };
enum class Orientation { Portrait, Landscape };

struct FontStyle {
    QString family = QStringLiteral("Arial");  // drawn with its metric twin Liberation Sans
    double pointSize = 10.0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

struct Element {
    enum class Kind { Text, Rule, Box, Image };

    Kind kind = Kind::Text;
    QString name;          // empty for anonymous elements; otherwise unique within the form
    bool enabled = true;
    // Position on the page in millimetres from the paper's top-left corner, before the offset.
    // A rule runs from rect.topLeft() to rect.bottomRight().
    QRectF rect;

    // Text
    QString text;
    FontStyle font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool wordWrap = false;  // a text longer than its rectangle is cut at the rectangle either way
    // Above 0: a text too long for its rectangle is set in a smaller size, in half points down to this one (and
    // a word-wrapped one then in two columns), before anything is cut (TextFit.h).
    double minPointSize = 0;
    bool frame = false;     // four sides drawn around the text's rectangle (boxed and check-box fields)
    QColor color;           // the text's colour; invalid = black
    // Typewriter spacing: every character is centred in a slot of this width, whatever its own width, so that
    // the characters of a boxed field fall into their printed cells on any printer. 0: the font's own spacing.
    // The horizontal alignment places the row of slots (left, right or centre of the rectangle).
    double pitchMm = 0;

    // Rule, Box and frame
    double lineWidthMm = 0.2;
    QColor fill;  // Box only; invalid = no fill
    int cells = 1;  // Box only: divided into this many equal cells by vertical lines (a row of boxes)

    // Image (scaled into rect)
    QImage image;
};

class ReportForm {
public:
    explicit ReportForm(PaperSize paper = PaperSize::A4, Orientation orientation = Orientation::Portrait);

    PaperSize paperSize() const { return paper_; }
    Orientation orientation() const { return orientation_; }
    void setPaperSize(PaperSize paper) { paper_ = paper; }
    void setOrientation(Orientation orientation) { orientation_ = orientation; }
    // Width and height of the paper in millimetres as it lies (landscape swaps them).
    QSizeF pageSizeMm() const;

    // The workstation's offsets for this kind of document: they move every element of every page
    // (negative values move up or left).
    void setOffset(double leftMm, double topMm);
    double offsetLeft() const { return offsetLeft_; }
    double offsetTop() const { return offsetTop_; }

    // Pages: a form starts with one page; the add functions put elements on the current page.
    int pageCount() const { return static_cast<int>(pages_.size()); }
    int addPage();  // appends a page, makes it current and returns its index
    int currentPage() const { return current_; }
    void setCurrentPage(int page);

    // Each returns the new element, valid until the next element is added. A name already in use
    // throws std::invalid_argument: every name must select one element.
    Element& addText(const QString& name, const QRectF& rectMm, const QString& text, const FontStyle& font = {},
                     Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
    Element& addRule(const QString& name, const QPointF& fromMm, const QPointF& toMm, double widthMm = 0.2);
    Element& addBox(const QString& name, const QRectF& rectMm, double lineWidthMm = 0.2, const QColor& fill = {});
    Element& addImage(const QString& name, const QRectF& rectMm, const QImage& image);

    // Lookup and switches by name, on whichever page the element lies. Unknown names return nullptr/false.
    Element* element(const QString& name);
    const Element* element(const QString& name) const;
    bool setEnabled(const QString& name, bool enabled);
    // Switches a list of elements; returns the names that were not found (empty when all were).
    QStringList setEnabled(const QStringList& names, bool enabled);
    bool setText(const QString& name, const QString& text);

    const std::vector<Element>& elements(int page) const;
    // Where an element lands on the paper, in millimetres, with the offset applied.
    QRectF placedRect(const Element& e) const;

private:
    Element& add(Element e);

    PaperSize paper_;
    Orientation orientation_;
    double offsetLeft_ = 0;
    double offsetTop_ = 0;
    std::vector<std::vector<Element>> pages_;
    int current_ = 0;
};

}  // namespace quorvel::report
