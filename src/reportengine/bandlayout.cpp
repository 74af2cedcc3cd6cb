// Band geometry and the band's drawing operations.
#include "reportengine/bandlayout.h"

#include "reportengine/textmeasurer.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace r13::reportengine {

namespace {
constexpr double kMmPerPt = 25.4 / 72.0;
// A rectangle's outline is one pixel of a 96 dpi screen.
constexpr double kOutlineMm = 25.4 / 96.0;
// A text wider than its box is cut at the box when the element clips. The tolerance lets a text
// that overruns by a side bearing and rounding keep its last character.
constexpr double kOverrunMm = 0.3;
// Texts at least this long are cut once per run and remembered (production-order lists can run
// to tens of thousands of characters and print on every page).
constexpr int kLongText = 256;

FontFace faceOf(const Element &e) { return r13::reportengine::faceOf(e.font.bold, e.font.italic); }

// Where an item's texts lie across the page: its first text and the left and right edges of all
// of them (first is null when the item printed no text).
struct TextSpan {
    const DrawOp *first = nullptr;
    double left = 0;
    double right = 0;
};

TextSpan textSpan(const Page &page, int opBegin, int opEnd)
{
    TextSpan span;
    for (int k = opBegin; k < opEnd; ++k) {
        const DrawOp &op = page.ops[k];
        if (op.kind != DrawOp::Text)
            continue;
        span.left = span.first ? std::min(span.left, double(op.x)) : op.x;
        span.right = span.first ? std::max(span.right, double(op.x + op.w)) : op.x + op.w;
        if (!span.first)
            span.first = &op;
    }
    return span;
}

bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u < 0xa0);
}

// The text without control characters: they have no glyph and would print as empty boxes.
QString printable(const QString &text)
{
    if (std::none_of(text.cbegin(), text.cend(), isControl))
        return text;
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!isControl(c))
            out += c;
    return out;
}
} // namespace

struct BandLayout::Geo {
    const Element *e = nullptr;
    bool shown = false;
    double top = 0, height = 0;
    double bottom() const { return top + height; }
    QStringList lines;          // memo lines
    double delta = 0;           // region growth
    std::vector<Geo> children;  // region children
    std::unique_ptr<Block> sub; // sub-report
};

// A memo's lines by text, with everything they were wrapped by: the same text in the same box
// wraps the same way, and a column of memos repeats few texts.
struct BandLayout::Wrap {
    double width = -1, sizePt = 0;
    bool bold = false, italic = false, wordWrap = false, keepEmptyLines = false;
    QHash<QString, QStringList> lines;
    // The text asked for last and its lines: a text read again from the same row store shares
    // its characters, which is found without hashing them.
    bool hasLast = false;
    QString lastText;
    QStringList lastLines;
};

struct BandLayout::Fit {
    QString source;  // the text as the element gave it
    QString shown;   // what fits the box
    double advance = 0;
};

BandLayout::BandLayout(const TextMeasurer &measurer, const ReportSettings &settings, BandSource &source,
                       bool recordBoxes)
    : m_measurer(measurer), m_settings(settings), m_source(source), m_recordBoxes(recordBoxes)
{
}

BandLayout::~BandLayout() = default;

// --- Geometry -------------------------------------------------------------------------------

void BandLayout::geometry(const Band &band, int row, std::vector<Geo> &geos)
{
    geos.resize(band.elements.size());
    for (std::size_t i = 0; i < band.elements.size(); ++i) {
        const Element &e = *band.elements[i];
        Geo &g = geos[i];
        g.e = &e;
        g.shown = e.visible;
        g.top = e.topMm;
        g.lines.clear();
        g.delta = 0;
        g.children.clear();
        g.sub.reset();
        if (!e.shiftRelativeTo.isEmpty()) {
            const auto sibling = std::find_if(geos.begin(), geos.begin() + i, [&](const Geo &s) {
                return s.e->name().compare(e.shiftRelativeTo, Qt::CaseInsensitive) == 0;
            });
            if (sibling != geos.begin() + i) {
                // Keeps its design distance below the sibling; a hidden sibling takes no room.
                const double gap = e.topMm - (sibling->e->topMm + sibling->e->heightMm);
                g.top = (sibling->shown ? sibling->bottom() : sibling->top) + gap;
            }
        }
        g.height = g.shown ? e.heightMm : 0;
        if (!g.shown)
            continue;
        switch (e.kind()) {
        case ElementKind::Memo:
            memoGeometry(g, row);
            break;
        case ElementKind::Region:
            regionGeometry(g, g.top, row);
            break;
        case ElementKind::SubReport:
            g.sub = std::make_unique<Block>(m_source.subReportBlock(e));
            g.height = g.sub->height;
            break;
        default:
            break;
        }
    }
}

void BandLayout::memoGeometry(Geo &g, int row)
{
    const Element &e = *g.e;
    g.lines = wrapped(e, m_source.textOf(e, row).text);
    const double need = g.lines.size() * m_measurer.lineHeightMm(faceOf(e), e.font.sizePt);
    // A single line never grows the memo: its design height was made to hold one line.
    g.height = (e.stretch && g.lines.size() > 1 && need > e.heightMm) ? need : e.heightMm;
}

void BandLayout::regionGeometry(Geo &g, double top, int row)
{
    const Element &e = *g.e;
    const double offset = top - e.topMm;
    g.children.resize(e.children.size());
    for (std::size_t c = 0; c < e.children.size(); ++c) {
        const Element &ce = *e.children[c];
        Geo &cg = g.children[c];
        cg.e = &ce;
        cg.shown = ce.visible;
        cg.top = ce.topMm + offset;
        cg.height = ce.heightMm;
        if (cg.shown && ce.kind() == ElementKind::Memo) {
            memoGeometry(cg, row);
            g.delta = std::max(g.delta, cg.height - ce.heightMm);
        }
    }
    for (Geo &cg : g.children)
        if (cg.shown && cg.e->stretchWithBand)
            cg.height = cg.e->heightMm + g.delta;
    g.height = e.heightMm + g.delta;
}

double BandLayout::heightOf(const Band &band, const std::vector<Geo> &geos) const
{
    if (!band.growsWithContent)
        return band.heightMm;
    // The lowest printed element decides; one that neither grew nor moved never pushes the band
    // past its design height (a memo designed a micron below the band does not grow it).
    double height = 0;
    for (const Geo &g : geos) {
        if (!g.shown || g.e->stretchWithBand)
            continue;
        const bool moved = g.top != g.e->topMm || g.height != g.e->heightMm;
        height = std::max(height, moved ? g.bottom() : std::min(g.bottom(), band.heightMm));
    }
    return height;
}

double BandLayout::measure(const Band &band, int row)
{
    // Taken out while in use: a sub-report laid out meanwhile gets buffers of its own.
    std::vector<Geo> geos = std::move(m_geos);
    geometry(band, row, geos);
    const double height = heightOf(band, geos);
    m_geos = std::move(geos);
    return height;
}

// --- Emission -------------------------------------------------------------------------------

Block BandLayout::layout(const Band &band, int row)
{
    std::vector<Geo> geos = std::move(m_geos);
    geometry(band, row, geos);
    Block block;
    if (!m_spareBlocks.empty()) {
        block = std::move(m_spareBlocks.back());
        m_spareBlocks.pop_back();
    }
    // Most elements draw one operation: room for that many, and a few memo lines.
    const std::size_t room = band.elements.size() + 4;
    block.content.ops.reserve(room);
    block.content.texts.reserve(qsizetype(room));
    block.items.reserve(room);
    block.height = heightOf(band, geos);
    block.splittable = band.growsWithContent;
    const double growth = block.height - band.heightMm;
    int keepGroups = 0;
    std::vector<int> movable;  // items of page numbers and the like, which give way to other texts
    m_wideNumbers.clear();
    for (Geo &g : geos) {
        if (!g.shown)
            continue;
        const Element &e = *g.e;
        if (e.stretchWithBand && e.kind() == ElementKind::Line) {
            // Drawn when the band is placed: each part of a split band gets its own length.
            BlockItem item;
            item.top = g.top;
            item.bottom = block.height;
            item.reprint = &e;
            item.reprintLeft = m_settings.marginLeftMm + e.leftMm;
            item.opBegin = item.opEnd = int(block.content.ops.size());
            block.items.push_back(item);
            continue;
        }
        if (e.stretchWithBand)
            g.height = e.heightMm + growth;
        switch (e.kind()) {
        case ElementKind::Region:
            for (const Geo &cg : g.children)
                if (cg.shown)
                    emitElement(block, cg, row);
            break;
        case ElementKind::SubReport:
            mergeSubReport(block, g, e.keepTogether ? keepGroups++ : -1);
            break;
        case ElementKind::SystemValue:
            if (e.align == Align::Right)
                movable.push_back(int(block.items.size()));
            emitElement(block, g, row);
            break;
        default:
            emitElement(block, g, row);
            break;
        }
    }
    if (!m_wideNumbers.empty())
        narrowWideNumbers(block);
    if (!movable.empty())
        keepClearOfTexts(block, movable);
    keepTextsOffBorders(block);
    m_geos = std::move(geos);
    return block;
}

void BandLayout::recycle(Block &&block)
{
    // A band's block and the page header's, a footer's, a group's: a few are enough.
    constexpr std::size_t kSpares = 4;
    if (m_spareBlocks.size() >= kSpares)
        return;
    block.height = 0;
    block.splittable = false;
    block.content.number = 0;
    block.content.sizeMm = Page().sizeMm;
    block.content.ops.clear();
    block.content.texts.clear();
    block.content.images.clear();
    block.items.clear();
    m_spareBlocks.push_back(std::move(block));
}

void BandLayout::keepTextsOffBorders(Block &block)
{
    // A text that would run into the vertical line or box edge on its right (a caption placed a
    // fraction of a millimetre too far in its cell) would lose its last letters under the line.
    // It moves left into free room before it, as far as that room goes, and what is still too
    // wide is set that much smaller, its left edge kept: the whole text shows, clear of the line.
    // A text that comes nearer the line than kTouch (where its last letter reads as touching it)
    // moves to kClear, the room the design leaves between a cell's text and its line elsewhere
    // (the totals' counts); one already further away stays where the design put it.
    constexpr double kTouch = 0.15;  // mm between the text and the line's edge
    constexpr double kClear = 0.4;
    // Only the end of a text is looked at: a line further inside it (a number that grows past
    // its box on purpose) is not a border this text was meant to stop at.
    constexpr double kReach = 1.0;
    Page &page = block.content;
    std::vector<Border> &borders = m_borders;
    borders.clear();
    for (const DrawOp &op : page.ops) {
        if (op.kind == DrawOp::Line && op.x == op.x2)
            borders.push_back({op.x, op.size / 2, std::min(op.y, op.y2), std::max(op.y, op.y2)});
        else if (op.kind == DrawOp::Rect && op.size > 0)
            for (const double x : {double(op.x), double(op.x + op.w)})
                borders.push_back({x, op.size / 2, op.y, op.y + op.h});
    }
    for (const BlockItem &item : block.items) {
        // Lines that take the band's height are drawn when it is placed; they are borders too.
        const Element *e = item.reprint;
        if (!e || (e->side != LineSide::Left && e->side != LineSide::Right))
            continue;
        const double w = e->weightPt * kMmPerPt;
        const double x = e->side == LineSide::Left ? item.reprintLeft + w / 2 : item.reprintLeft + e->widthMm - w / 2;
        borders.push_back({x, w / 2, item.top, block.height});
    }
    if (borders.empty())
        return;
    // The borders' left edges in order: whether any lies within reach of a text's end is one
    // search (a grid row has a dozen borders and as many texts).
    std::vector<double> &edges = m_borderEdges;
    edges.clear();
    for (const Border &b : borders)
        edges.push_back(b.x - b.half);
    std::sort(edges.begin(), edges.end());
    for (const BlockItem &item : block.items) {
        const auto [first, left, right] = textSpan(page, item.opBegin, item.opEnd);
        if (!first || right <= left)
            continue;
        // Copies of the bindings: a lambda cannot capture a structured binding before C++20's
        // rule reached every compiler (clang 14, the thread sanitizer's build).
        auto ahead = [left = left, right = right](const Border &b) {
            return b.x - b.half > left + 1e-6 && b.x - b.half - kTouch < right - 1e-6 && b.x - b.half > right - kReach;
        };
        // Most texts have no line within reach on their right: nothing more to find out. The
        // search allows a hair more than the test it stands for, which then decides.
        const double from = std::max(left + 1e-6, right - kReach) - 1e-9;
        const auto edge = std::upper_bound(edges.begin(), edges.end(), from);
        if (edge == edges.end() || *edge >= right - 1e-6 + kTouch + 1e-9)
            continue;
        if (std::none_of(borders.begin(), borders.end(), ahead))
            continue;
        const auto [top, bottom] = lineOf(*first);
        // Ink reaches from a little below the line's top to the baseline and a descender.
        auto beside = [top = top, bottom = bottom](const Border &b) { return b.top < bottom - 1e-6 && top + 0.25 * (bottom - top) < b.bottom; };
        double limit = std::numeric_limits<double>::infinity(), floor = -std::numeric_limits<double>::infinity();
        for (const Border &b : borders) {
            if (!beside(b))
                continue;
            if (ahead(b))
                limit = std::min(limit, b.x - b.half - kClear);
            else if (b.x + b.half <= left + 1e-6)
                floor = std::max(floor, b.x + b.half + kTouch);
        }
        if (right <= limit + 1e-6)
            continue;
        const double shift = std::min(right - limit, std::max(0.0, left - floor));
        const double newLeft = left - shift;
        const double scale = std::min(1.0, (limit - newLeft) / (right - left));
        if (scale < 0.75)
            continue;  // a text far too wide for its cell is a design to mend, not a fraction to hide
        for (int k = item.opBegin; k < item.opEnd; ++k) {
            DrawOp &op = page.ops[k];
            if (op.kind != DrawOp::Text)
                continue;
            op.x = float(newLeft + (op.x - left) * scale);
            op.w = float(op.w * scale);
            op.size = float(op.size * scale);
        }
    }
}

void BandLayout::emitElement(Block &block, const Geo &g, int row)
{
    Page &page = block.content;
    const Element &e = *g.e;
    const double left = m_settings.marginLeftMm + e.leftMm;
    BlockItem item;
    item.top = g.top;
    item.bottom = g.bottom();
    item.opBegin = int(page.ops.size());
    const bool isText = e.kind() == ElementKind::Label || e.kind() == ElementKind::DataText ||
                        e.kind() == ElementKind::Calc || e.kind() == ElementKind::SystemValue;
    const ElementText text = isText ? m_source.textOf(e, row) : ElementText();
    bool wide = false;
    if (m_recordBoxes) {
        QRectF box(left, g.top, e.widthMm, g.height);
        if (e.autoSize) {
            box = autoSizedBox(e, printable(m_source.textOf(e, row).text), left, g.top);
            box.setHeight(g.height);
        }
        page.addBox(box, e.name());
    }
    switch (e.kind()) {
    case ElementKind::Label:
    case ElementKind::DataText:
    case ElementKind::Calc:
    case ElementKind::SystemValue:
        if (e.autoSize) {
            const QRectF box = autoSizedBox(e, printable(text.text), left, g.top);
            emitText(page, e, text, box.left(), g.top, box.width());
        } else {
            wide = emitText(page, e, text, left, g.top, e.widthMm);
        }
        break;
    case ElementKind::Memo:
        emitMemo(block, g, item);
        return;
    case ElementKind::Rectangle:
        emitRect(page, e, left, g.top, g.height);
        break;
    case ElementKind::Line:
        emitLine(page, e, left, g.top, g.height);
        break;
    case ElementKind::Image:
        emitImage(page, e, left, g.top);
        break;
    default:
        break;
    }
    item.opEnd = int(page.ops.size());
    if (wide && e.align == Align::Right)
        m_wideNumbers.push_back({int(block.items.size()), left});
    block.items.push_back(item);
}

void BandLayout::emitMemo(Block &block, const Geo &g, BlockItem item)
{
    Page &page = block.content;
    const Element &e = *g.e;
    const double left = m_settings.marginLeftMm + e.leftMm;
    // The memo's own box (when recorded) must not hold a page break: its lines may split.
    item.opEnd = int(page.ops.size());
    item.bottom = item.top;
    if (item.opEnd > item.opBegin)
        block.items.push_back(item);
    const double lh = m_measurer.lineHeightMm(faceOf(e), e.font.sizePt);
    for (int i = 0; i < g.lines.size(); ++i) {
        BlockItem line;
        line.top = g.top + i * lh;
        line.bottom = line.top + lh;
        line.opBegin = int(page.ops.size());
        emitText(page, e, ElementText{g.lines[i]}, left, line.top, e.widthMm);
        line.opEnd = int(page.ops.size());
        block.items.push_back(line);
    }
}

void BandLayout::mergeSubReport(Block &block, const Geo &g, int keepGroup) const
{
    const int base = int(block.content.ops.size());
    block.content.appendFrom(g.sub->content, g.top);
    for (BlockItem item : g.sub->items) {
        item.top += g.top;
        item.bottom += g.top;
        item.opBegin += base;
        item.opEnd += base;
        item.keepGroup = keepGroup;
        block.items.push_back(item);
    }
}

void BandLayout::keepClearOfTexts(Block &block, const std::vector<int> &movable) const
{
    // A right-aligned page number grows to the left as the report grows, into whatever text is
    // printed beside it (the emission date in a footer). Where it would, it moves right, past
    // that text and a blank's width, as far as the band's right edge allows; where nothing
    // collides it keeps its design position.
    Page &page = block.content;
    const double rightEdge = m_settings.marginLeftMm + m_settings.printableWidthMm();
    for (int index : movable) {
        const BlockItem &item = block.items[index];
        auto text = std::find_if(page.ops.begin() + item.opBegin, page.ops.begin() + item.opEnd,
                                 [](const DrawOp &op) { return op.kind == DrawOp::Text; });
        if (text == page.ops.begin() + item.opEnd)
            continue;
        const auto [top, bottom] = lineOf(*text);
        const double gap = m_measurer.advanceMm(text->face, text->size, u" ");
        double x = text->x;
        for (bool moved = true; moved;) {
            moved = false;
            for (int k = 0; k < int(page.ops.size()); ++k) {
                const DrawOp &other = page.ops[k];
                if (other.kind != DrawOp::Text || (k >= item.opBegin && k < item.opEnd))
                    continue;
                const auto [otherTop, otherBottom] = lineOf(other);
                const bool overlaps = otherTop < bottom - 1e-6 && top < otherBottom - 1e-6 &&
                                      other.x < x + text->w - 1e-6 && x < other.x + other.w - 1e-6;
                if (overlaps && other.x + other.w + gap > x && x + text->w < rightEdge - 1e-6) {
                    x = std::min(other.x + other.w + gap, rightEdge - text->w);
                    moved = true;
                }
            }
        }
        const float dx = float(x - text->x);
        if (dx == 0)
            continue;
        for (int k = item.opBegin; k < item.opEnd; ++k)
            page.ops[k].x += dx;
    }
}

std::pair<double, double> BandLayout::lineOf(const DrawOp &text) const
{
    const double top = text.y - m_measurer.ascentMm(text.face, text.size);
    return {top, top + m_measurer.lineHeightMm(text.face, text.size)};
}

void BandLayout::narrowWideNumbers(Block &block) const
{
    // A right-aligned number wider than its box grows to the left, its right edge where the
    // design put it, into the room beside it. Where that room holds another text (the count
    // beside a legend weight at a month of production), the number is set in a smaller size
    // instead, so that it still prints whole and clear of its neighbour.
    Page &page = block.content;
    for (const WideNumber &wide : m_wideNumbers) {
        const BlockItem &item = block.items[wide.item];
        const auto [first, left, right] = textSpan(page, item.opBegin, item.opEnd);
        if (!first || right <= left)
            continue;
        const auto [top, bottom] = lineOf(*first);
        const double gap = m_measurer.advanceMm(first->face, first->size, u" ");
        double limit = left;
        for (int k = 0; k < int(page.ops.size()); ++k) {
            const DrawOp &other = page.ops[k];
            if (other.kind != DrawOp::Text || (k >= item.opBegin && k < item.opEnd) || other.x >= wide.boxLeft)
                continue;
            const auto [otherTop, otherBottom] = lineOf(other);
            if (otherTop < bottom - 1e-6 && top < otherBottom - 1e-6)
                limit = std::max(limit, double(other.x + other.w) + gap);
        }
        if (limit <= left + 1e-6 || limit >= right)
            continue;
        const double scale = (right - limit) / (right - left);
        for (int k = item.opBegin; k < item.opEnd; ++k) {
            DrawOp &op = page.ops[k];
            if (op.kind != DrawOp::Text)
                continue;
            op.x = float(right - (right - op.x) * scale);
            op.w = float(op.w * scale);
            op.size = float(op.size * scale);
        }
    }
}

const BandLayout::Fit &BandLayout::fitted(const Element &e, const QString &text, double width)
{
    Fit &fit = m_fits[&e];
    if (fit.source.isNull() || fit.source != text) {
        fit.source = text;
        fit.shown = printable(text);
        const FontFace face = faceOf(e);
        fit.advance = m_measurer.advanceMm(face, e.font.sizePt, fit.shown);
        if (fit.advance > width + kOverrunMm) {
            fit.shown.truncate(m_measurer.fitLength(face, e.font.sizePt, fit.shown, width + 1e-6));
            fit.advance = m_measurer.advanceMm(face, e.font.sizePt, fit.shown);
        }
    }
    return fit;
}

bool BandLayout::emitText(Page &page, const Element &e, const ElementText &text, double left, double top,
                          double width)
{
    if (text.text.isEmpty())
        return false;
    const FontFace face = faceOf(e);
    const double size = e.font.sizePt;
    // Numbers are never cut: a number that does not fit grows away from its aligned edge.
    const bool cuts = e.clip && !e.autoSize && !text.number;
    QString shown;
    double advance = 0;
    // Whether the face has every character, where that is already known.
    std::optional<bool> covered;
    if (cuts && text.text.size() >= kLongText) {
        const Fit &fit = fitted(e, text.text, width);
        shown = fit.shown;
        advance = fit.advance;
    } else {
        // Most texts are printable as they are and fit: one pass over them says so.
        const TextMeasurer::Run run = m_measurer.run(face, size, text.text);
        if (!run.hasControl) {
            shown = text.text;
            advance = run.advanceMm;
            covered = run.covered;
        } else {
            shown = printable(text.text);
            advance = m_measurer.advanceMm(face, size, shown);
        }
        if (cuts && advance > width + kOverrunMm) {
            shown.truncate(m_measurer.fitLength(face, size, shown, width + 1e-6));
            advance = m_measurer.advanceMm(face, size, shown);
            covered.reset();
        }
    }
    if (shown.isEmpty())
        return false;
    double x = left;
    if (e.align == Align::Right)
        x = left + width - advance;
    else if (e.align == Align::Center)
        x = left + (width - advance) / 2;
    const bool whole = covered ? *covered : m_measurer.coveredBy(face, shown);
    emitTextRun(page, face, e, shown, whole, x, top + m_measurer.ascentMm(face, size), advance);
    return text.number && advance > width + kOverrunMm;
}

void BandLayout::emitTextRun(Page &page, FontFace face, const Element &e, const QString &text, bool covered,
                             double x, double baseline, double advance) const
{
    const double size = e.font.sizePt;
    const QRgb color = e.font.color.rgba();
    if (covered) {
        page.addText(face, size, color, x, baseline, advance, text);
        return;
    }
    // Characters the face lacks are drawn in its fallback face, each run where the one before
    // it ends.
    for (int start = 0; start < text.size();) {
        const FontFace runFace = m_measurer.faceFor(face, text[start].unicode());
        int end = start + 1;
        while (end < text.size() && m_measurer.faceFor(face, text[end].unicode()) == runFace)
            ++end;
        const QString run = text.mid(start, end - start);
        const double runAdvance = m_measurer.advanceMm(runFace, size, run);
        page.addText(runFace, size, color, x, baseline, runAdvance, run);
        x += runAdvance;
        start = end;
    }
}

void BandLayout::emitLine(Page &page, const Element &e, double left, double top, double height) const
{
    const double w = e.weightPt * kMmPerPt;
    switch (e.side) {
    case LineSide::Top:
        page.addLine(left, top + w / 2, left + e.widthMm, top + w / 2, w);
        break;
    case LineSide::Bottom:
        page.addLine(left, top + height - w / 2, left + e.widthMm, top + height - w / 2, w);
        break;
    case LineSide::Left:
        page.addLine(left + w / 2, top, left + w / 2, top + height, w);
        break;
    case LineSide::Right:
        page.addLine(left + e.widthMm - w / 2, top, left + e.widthMm - w / 2, top + height, w);
        break;
    }
}

void BandLayout::drawStretchedLine(Page &page, const BlockItem &item, double top, double height) const
{
    if (m_recordBoxes)
        page.addBox(QRectF(item.reprintLeft, top, item.reprint->widthMm, height), item.reprint->name());
    emitLine(page, *item.reprint, item.reprintLeft, top, height);
}

void BandLayout::emitRect(Page &page, const Element &e, double left, double top, double height) const
{
    const QRgb fill = e.fill.isValid() ? e.fill.rgba() : 0;
    page.addRect(QRectF(left, top, e.widthMm, height), fill, e.outline ? kOutlineMm : 0);
}

void BandLayout::emitImage(Page &page, const Element &e, double left, double top) const
{
    const QImage &img = e.image;
    if (img.isNull() || img.width() == 0 || img.height() == 0)
        return;
    // Stretched to the box keeping its aspect ratio, centred both ways.
    const double scale = std::min(e.widthMm / img.width(), e.heightMm / img.height());
    const double w = img.width() * scale, h = img.height() * scale;
    page.addImage(QRectF(left + (e.widthMm - w) / 2, top + (e.heightMm - h) / 2, w, h), img);
}

QRectF BandLayout::autoSizedBox(const Element &e, const QString &text, double left, double top) const
{
    const double adv = m_measurer.advanceMm(faceOf(e), e.font.sizePt, text);
    double x = left;
    if (e.align == Align::Right)
        x = left + e.widthMm - adv;
    else if (e.align == Align::Center)
        x = left + (e.widthMm - adv) / 2;
    return QRectF(x, top, adv, e.heightMm);
}

const QStringList &BandLayout::wrapped(const Element &e, const QString &text)
{
    // Texts remembered per memo; past this many (a column of free text) they are forgotten and
    // the memo starts again.
    constexpr qsizetype kRemembered = 256;
    Wrap &w = m_wraps[&e];
    const bool sameBox = w.width == e.widthMm && w.sizePt == e.font.sizePt && w.bold == e.font.bold &&
                         w.italic == e.font.italic && w.wordWrap == e.wordWrap && w.keepEmptyLines == e.keepEmptyLines;
    if (sameBox && w.hasLast && text.constData() == w.lastText.constData() && text.size() == w.lastText.size())
        return w.lastLines;
    if (!sameBox || w.lines.size() >= kRemembered) {
        w.lines.clear();
        w.width = e.widthMm;
        w.sizePt = e.font.sizePt;
        w.bold = e.font.bold;
        w.italic = e.font.italic;
        w.wordWrap = e.wordWrap;
        w.keepEmptyLines = e.keepEmptyLines;
    }
    auto it = w.lines.find(text);
    if (it == w.lines.end())
        it = w.lines.insert(text, memoLines(e, text));
    w.hasLast = true;
    w.lastText = text;
    w.lastLines = *it;
    return w.lastLines;
}

QStringList BandLayout::memoLines(const Element &e, const QString &text) const
{
    QStringList out;
    const FontFace face = faceOf(e);
    const double size = e.font.sizePt;
    const double width = e.widthMm;
    // One paragraph that fits its box (most memos on most rows) is its own single line: every
    // start of it fits too, so the word wrap below would give it back whole.
    const bool oneParagraph = std::none_of(text.cbegin(), text.cend(), isControl);
    if (oneParagraph && !text.trimmed().isEmpty() &&
        (!e.wordWrap || m_measurer.advanceMm(face, size, text) <= width + 1e-6))
        return {text};
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList paragraphs = normalized.split(QLatin1Char('\n'));
    for (const QString &raw : paragraphs) {
        const QString para = printable(raw);
        if (para.trimmed().isEmpty()) {
            if (e.keepEmptyLines)
                out << QString();
            continue;
        }
        if (!e.wordWrap) {
            out << para;
            continue;
        }
        wrapParagraph(face, size, width, para, out);
    }
    if (!e.keepEmptyLines) {
        while (!out.isEmpty() && out.last().trimmed().isEmpty())
            out.removeLast();
    }
    return out;
}

void BandLayout::wrapParagraph(FontFace face, double size, double width, const QString &para, QStringList &out) const
{
    // Greedy word wrap; a word wider than the memo is broken between characters. One pass over
    // the text with running sums: the line so far is always the stretch para[lineStart, lineEnd)
    // (a line that wraps leaves its breaking blank behind; blanks before the first word drop).
    const float *units = m_measurer.unitTable(face);
    const QChar *chars = para.constData();
    const double limit = width + 1e-6;
    auto fits = [&](double u) { return m_measurer.unitsToMm(face, size, u) <= limit; };
    const double space = units[u' '];
    const qsizetype n = para.size();
    qsizetype lineStart = 0, lineEnd = 0;
    double lineUnits = 0;
    for (qsizetype wordStart = 0; wordStart <= n;) {
        qsizetype wordEnd = para.indexOf(QLatin1Char(' '), wordStart);
        if (wordEnd < 0)
            wordEnd = n;
        double wordUnits = 0;
        for (qsizetype k = wordStart; k < wordEnd; ++k)
            wordUnits += units[chars[k].unicode()];
        const bool lineEmpty = lineEnd == lineStart;
        const double candidate = lineEmpty ? wordUnits : lineUnits + space + wordUnits;
        if (fits(candidate)) {
            if (lineEmpty)
                lineStart = wordStart;
            lineEnd = wordEnd;
            lineUnits = candidate;
        } else {
            if (!lineEmpty)
                out << para.mid(lineStart, lineEnd - lineStart);
            qsizetype start = wordStart;
            double rest = wordUnits;
            while (wordEnd - start > 1 && !fits(rest)) {
                double piece = 0;
                qsizetype k = start;
                while (k < wordEnd && fits(piece + units[chars[k].unicode()]))
                    piece += units[chars[k++].unicode()];
                if (k == start)
                    piece = units[chars[k++].unicode()];  // at least one character a line
                if (k < wordEnd && chars[k].isLowSurrogate() && chars[k - 1].isHighSurrogate())
                    piece += units[chars[k++].unicode()];  // never half a character
                out << para.mid(start, k - start);
                rest -= piece;
                start = k;
            }
            lineStart = start;
            lineEnd = wordEnd;
            lineUnits = rest;
        }
        wordStart = wordEnd + 1;
    }
    out << para.mid(lineStart, lineEnd - lineStart);
}

} // namespace r13::reportengine
