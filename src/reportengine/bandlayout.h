// One band laid out into a block of drawing operations, relative to the band's top. Geometry
// comes first (memos and regions that stretch, elements placed below a sibling, lines that take
// the band's height, the band's own height), then the operations in the band's element order,
// then the sub-reports merged in. Memo lines are separate items, so a page break can fall
// between them.
//
// A BandLayout lives for one run: what it learns about a text that does not change (where a long
// caption is cut) holds for the rest of the run.
#pragma once

#include "reportengine/page.h"
#include "reportengine/reporttemplate.h"

#include <QHash>
#include <vector>

namespace r13::reportengine {

class TextMeasurer;

// A laid-out band (or part of one): operations relative to its top, and the items they belong to,
// which say where the band may be cut at a page break.
struct BlockItem {
    double top = 0, bottom = 0;
    int opBegin = 0, opEnd = 0;
    int keepGroup = -1;                // items of one group stay on one page where they fit
    const Element *reprint = nullptr;  // a line that takes the height of each part of its band
    double reprintLeft = 0;            // absolute left of that line's box
};

struct Block {
    double height = 0;
    bool splittable = false;  // a band that grows with its content may break across pages
    Page content;
    std::vector<BlockItem> items;
};

// The text an element shows, and whether it is a number (numbers are never cut).
struct ElementText {
    QString text;
    bool number = false;
};

// What the elements of a band show during a run; the layout engine answers.
class BandSource {
public:
    virtual ~BandSource() = default;
    virtual ElementText textOf(const Element &e, int row) const = 0;
    // The sub-report of the element laid out as one block.
    virtual Block subReportBlock(const Element &e) = 0;
};

class BandLayout {
public:
    // The measurer, settings and source must outlive the layout. With recordBoxes, every element
    // also gets a Box operation that says where it was laid out.
    BandLayout(const TextMeasurer &measurer, const ReportSettings &settings, BandSource &source, bool recordBoxes);
    ~BandLayout();

    Block layout(const Band &band, int row);
    // Hands a block back once it has been placed: the next band laid out fills its buffers
    // instead of new ones.
    void recycle(Block &&block);
    // The band's height on this row, without drawing it.
    double measure(const Band &band, int row);
    // A line that takes the height of its band, drawn for one part of the band.
    void drawStretchedLine(Page &page, const BlockItem &item, double top, double height) const;

private:
    struct Geo;
    struct Fit;
    struct Wrap;

    // Fills geos (reused from call to call) with the band's geometry on this row.
    void geometry(const Band &band, int row, std::vector<Geo> &geos);
    void memoGeometry(Geo &g, int row);
    void regionGeometry(Geo &g, double top, int row);
    double heightOf(const Band &band, const std::vector<Geo> &geos) const;

    void emitElement(Block &block, const Geo &g, int row);
    void emitMemo(Block &block, const Geo &g, BlockItem item);
    void mergeSubReport(Block &block, const Geo &g, int keepGroup) const;
    void keepClearOfTexts(Block &block, const std::vector<int> &movable) const;
    void narrowWideNumbers(Block &block) const;
    void keepTextsOffBorders(Block &block);
    std::pair<double, double> lineOf(const DrawOp &text) const;

    // Returns true when the text is a number wider than its box (drawn whole, past the box).
    bool emitText(Page &page, const Element &e, const ElementText &text, double left, double top, double width);
    // `covered`: the face has every character of the text (TextMeasurer::coveredBy).
    void emitTextRun(Page &page, FontFace face, const Element &e, const QString &text, bool covered, double x,
                     double baseline, double advance) const;
    void emitLine(Page &page, const Element &e, double left, double top, double height) const;
    void emitRect(Page &page, const Element &e, double left, double top, double height) const;
    void emitImage(Page &page, const Element &e, double left, double top) const;
    QRectF autoSizedBox(const Element &e, const QString &text, double left, double top) const;
    QStringList memoLines(const Element &e, const QString &text) const;
    void wrapParagraph(FontFace face, double size, double width, const QString &para, QStringList &out) const;
    const QStringList &wrapped(const Element &e, const QString &text);
    const Fit &fitted(const Element &e, const QString &text, double width);

    const TextMeasurer &m_measurer;
    const ReportSettings &m_settings;
    BandSource &m_source;
    bool m_recordBoxes;
    QHash<const Element *, Fit> m_fits;  // long texts cut at their box, by element
    QHash<const Element *, Wrap> m_wraps;  // a memo's lines by text
    std::vector<Geo> m_geos;  // geometry of the last band laid out, kept for its buffers
    std::vector<Block> m_spareBlocks;  // placed blocks, emptied, for their buffers
    struct WideNumber {
        int item;          // index in the block's items
        double boxLeft;    // where its box begins
    };
    std::vector<WideNumber> m_wideNumbers;  // of the band being laid out
    // The vertical lines and box edges of the band being laid out (keepTextsOffBorders), kept
    // for their buffer: every row of a grid has as many.
    struct Border {
        double x, half, top, bottom;
    };
    std::vector<Border> m_borders;
    std::vector<double> m_borderEdges;
};

} // namespace r13::reportengine
