// One band laid out into a block: element geometry (stretching memos and regions, elements placed
// below a sibling, lines that take the band's height), then the drawing operations in the
// band's element order. Memo lines are separate items so a page break can fall between them.
#include "reportengine/layoutengine.h"

#include "core/formats.h"
#include "reportengine/datapipeline.h"
#include "reportengine/textmeasurer.h"

namespace r13::reportengine {

namespace {
constexpr double kMmPerPt = 25.4 / 72.0;
// A rectangle's outline is one pixel of a 96 dpi screen.
constexpr double kOutlineMm = 25.4 / 96.0;

struct Geo {
    const Element *e = nullptr;
    bool shown = false;
    double top = 0, height = 0;
    double bottom() const { return top + height; }
    QStringList lines;          // memo lines
    double delta = 0;           // region growth
    std::vector<Geo> children;  // region children
    std::unique_ptr<Block> sub; // sub-report
};

Geo *findGeo(std::vector<Geo> &geos, const QString &name)
{
    for (Geo &g : geos)
        if (g.e->name().compare(name, Qt::CaseInsensitive) == 0)
            return &g;
    return nullptr;
}

FontFace faceOf(const Element &e) { return r13::reportengine::faceOf(e.font.bold, e.font.italic); }
} // namespace

QString LayoutEngine::textOf(const Element &e, int row) const
{
    auto formatted = [&](const Variant &v) -> QString {
        if (v.isNullOrEmpty())
            return QString();
        if (v.type() == varDate) {
            if (!e.format.isEmpty())
                return formatDateTime(e.format, v.toDouble());
            return timeOf(v.toDouble()) == 0 ? formatDate(v.toDouble()) : formatDateTimeDefault(v.toDouble());
        }
        if (v.isNumeric()) {
            const double d = v.toDouble();
            if (e.blankWhenZero && d == 0)
                return QString();
            if (!e.format.isEmpty())
                return formatFloat(e.format, d);
        }
        return v.toString();
    };
    switch (e.kind()) {
    case ElementKind::Label:
        return e.text;
    case ElementKind::DataText:
    case ElementKind::Memo: {
        if (e.field.isEmpty())
            return e.text;
        const int field = m_fieldIndex.value(&e, -1);
        if (field < 0 || row < 0 || !m_pipeline->hasRow(row))
            return QString();
        return formatted(m_pipeline->value(row, field));
    }
    case ElementKind::Calc:
        return formatted(calcValue(e));
    case ElementKind::SystemValue:
        switch (e.systemValue) {
        case SystemValueKind::PageNumber:
            return QStringLiteral("Página %1").arg(m_pageNumber);
        case SystemValueKind::PageNumberOfTotal:
            return QStringLiteral("Página %1").arg(m_pageNumber);
        case SystemValueKind::DateTime:
            return formatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), fromQDateTime(m_runTime));
        case SystemValueKind::Date:
            return formatDate(fromQDateTime(m_runTime));
        case SystemValueKind::Time:
            return formatTime(fromQDateTime(m_runTime));
        }
        return QString();
    default:
        return QString();
    }
}

QStringList LayoutEngine::memoLines(const Element &e, const QString &text) const
{
    QStringList out;
    const FontFace face = faceOf(e);
    const double size = e.font.sizePt;
    const double width = e.widthMm;
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList paragraphs = normalized.split(QLatin1Char('\n'));
    for (const QString &para : paragraphs) {
        if (para.trimmed().isEmpty()) {
            if (e.keepEmptyLines)
                out << QString();
            continue;
        }
        if (!e.wordWrap) {
            out << para;
            continue;
        }
        // Greedy word wrap; a word wider than the memo is broken between characters.
        QString line;
        const QStringList words = para.split(QLatin1Char(' '));
        for (int i = 0; i < words.size(); ++i) {
            QString word = words[i];
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (m_measurer.advanceMm(face, size, candidate) <= width + 1e-6) {
                line = candidate;
                continue;
            }
            if (!line.isEmpty()) {
                out << line;
                line.clear();
            }
            while (m_measurer.advanceMm(face, size, word) > width + 1e-6 && word.size() > 1) {
                int n = word.size() - 1;
                while (n > 1 && m_measurer.advanceMm(face, size, QStringView(word).left(n)) > width + 1e-6)
                    --n;
                out << word.left(n);
                word = word.mid(n);
            }
            line = word;
        }
        out << line;
    }
    if (!e.keepEmptyLines) {
        while (!out.isEmpty() && out.last().trimmed().isEmpty())
            out.removeLast();
    }
    return out;
}

void LayoutEngine::emitText(Page &page, const Element &e, const QString &text, double left, double top,
                            double width) const
{
    if (text.isEmpty())
        return;
    const FontFace face = faceOf(e);
    const double size = e.font.sizePt;
    QString shown = text;
    double advance = m_measurer.advanceMm(face, size, shown);
    // A text wider than its box is cut at the box when the element clips. The tolerance lets a
    // text that overruns by a side bearing and rounding keep its last character.
    constexpr double kOverrunMm = 0.3;
    if (e.clip && !e.autoSize && advance > width + kOverrunMm) {
        int n = shown.size();
        while (n > 0 && m_measurer.advanceMm(face, size, QStringView(shown).left(n)) > width + 1e-6)
            --n;
        shown.truncate(n);
        advance = m_measurer.advanceMm(face, size, shown);
        if (shown.isEmpty())
            return;
    }
    double x = left;
    if (e.align == Align::Right)
        x = left + width - advance;
    else if (e.align == Align::Center)
        x = left + (width - advance) / 2;
    page.addText(face, size, e.font.color.rgba(), x, top + m_measurer.ascentMm(face, size), advance, shown);
}

void LayoutEngine::emitLine(Page &page, const Element &e, double left, double top, double height) const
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

void LayoutEngine::emitRect(Page &page, const Element &e, double left, double top, double height) const
{
    const QRgb fill = e.fill.isValid() ? e.fill.rgba() : 0;
    page.addRect(QRectF(left, top, e.widthMm, height), fill, e.outline ? kOutlineMm : 0);
}

void LayoutEngine::emitImage(Page &page, const Element &e, double left, double top) const
{
    const QImage &img = e.image;
    if (img.isNull() || img.width() == 0 || img.height() == 0)
        return;
    // Stretched to the box keeping its aspect ratio, centred both ways.
    const double scale = std::min(e.widthMm / img.width(), e.heightMm / img.height());
    const double w = img.width() * scale, h = img.height() * scale;
    page.addImage(QRectF(left + (e.widthMm - w) / 2, top + (e.heightMm - h) / 2, w, h), img);
}

QRectF LayoutEngine::autoSizedBox(const Element &e, const QString &text, double left, double top) const
{
    const double adv = m_measurer.advanceMm(faceOf(e), e.font.sizePt, text);
    double x = left;
    if (e.align == Align::Right)
        x = left + e.widthMm - adv;
    else if (e.align == Align::Center)
        x = left + (e.widthMm - adv) / 2;
    return QRectF(x, top, adv, e.heightMm);
}

Block LayoutEngine::layoutBand(const Band &band, int row, bool measureOnly)
{
    Block block;
    const double margin = m_report.settings.marginLeftMm;

    // Pass 1: geometry.
    auto memoGeo = [&](Geo &g, const Element &e, double top) {
        g.lines = memoLines(e, textOf(e, row));
        const double lh = m_measurer.lineHeightMm(faceOf(e), e.font.sizePt);
        const double need = g.lines.size() * lh;
        g.top = top;
        // A single line never grows the memo: its design height was made to hold one line.
        g.height = (e.stretch && g.lines.size() > 1 && need > e.heightMm) ? need : e.heightMm;
    };
    std::vector<Geo> geos(band.elements.size());
    for (std::size_t i = 0; i < band.elements.size(); ++i) {
        const Element &e = *band.elements[i];
        Geo &g = geos[i];
        g.e = &e;
        g.shown = e.visible;
        double top = e.topMm;
        if (!e.shiftRelativeTo.isEmpty()) {
            if (Geo *s = findGeo(geos, e.shiftRelativeTo); s && s->e) {
                // Keeps its design distance below the sibling; a hidden sibling takes no room.
                const double gap = e.topMm - (s->e->topMm + s->e->heightMm);
                top = (s->shown ? s->bottom() : s->top) + gap;
            }
        }
        g.top = top;
        g.height = e.heightMm;
        if (!g.shown) {
            g.height = 0;
            continue;
        }
        switch (e.kind()) {
        case ElementKind::Memo:
            memoGeo(g, e, top);
            break;
        case ElementKind::Region: {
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
                    memoGeo(cg, ce, cg.top);
                    g.delta = std::max(g.delta, cg.height - ce.heightMm);
                }
            }
            for (Geo &cg : g.children)
                if (cg.shown && cg.e->stretchWithBand)
                    cg.height = cg.e->heightMm + g.delta;
            g.height = e.heightMm + g.delta;
            break;
        }
        case ElementKind::SubReport: {
            LayoutEngine child(*e.subReport, m_pipelines, m_measurer, m_hooks, m_runTime);
            g.sub = std::make_unique<Block>(child.layoutAsBlock());
            g.height = g.sub->height;
            break;
        }
        default:
            break;
        }
    }
    double height = band.heightMm;
    if (band.growsWithContent) {
        height = 0;
        // The lowest printed element decides; one that neither grew nor moved never pushes the
        // band past its design height (a memo designed a micron below the band does not grow it).
        for (const Geo &g : geos) {
            if (!g.shown || g.e->stretchWithBand)
                continue;
            const bool moved = g.top != g.e->topMm || g.height != g.e->heightMm;
            height = std::max(height, moved ? g.bottom() : std::min(g.bottom(), band.heightMm));
        }
    }
    block.height = height;
    block.splittable = band.growsWithContent;
    if (measureOnly)
        return block;

    // Pass 2: operations, in the band's element order.
    Page &page = block.content;
    const double growth = height - band.heightMm;
    int keepGroups = 0;
    auto simple = [&](const Geo &g) {
        const Element &e = *g.e;
        const double left = margin + e.leftMm;
        BlockItem item;
        item.top = g.top;
        item.bottom = g.bottom();
        item.opBegin = int(page.ops.size());
        if (m_hooks.recordBoxes) {
            QRectF box(left, g.top, e.widthMm, g.height);
            if (e.autoSize) {
                box = autoSizedBox(e, textOf(e, row), left, g.top);
                box.setHeight(g.height);
            }
            page.addBox(box, e.name());
        }
        switch (e.kind()) {
        case ElementKind::Label:
        case ElementKind::DataText:
        case ElementKind::Calc:
        case ElementKind::SystemValue: {
            const QString text = textOf(e, row);
            if (e.autoSize) {
                const QRectF box = autoSizedBox(e, text, left, g.top);
                emitText(page, e, text, box.left(), g.top, box.width());
            } else {
                emitText(page, e, text, left, g.top, e.widthMm);
            }
            break;
        }
        case ElementKind::Memo: {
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
                emitText(page, e, g.lines[i], left, line.top, e.widthMm);
                line.opEnd = int(page.ops.size());
                block.items.push_back(line);
            }
            return;
        }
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
        block.items.push_back(item);
    };
    for (Geo &g : geos) {
        if (!g.shown)
            continue;
        const Element &e = *g.e;
        if (e.stretchWithBand) {
            if (e.kind() == ElementKind::Line) {
                BlockItem item;
                item.top = g.top;
                item.bottom = height;
                item.reprint = &e;
                item.reprintLeft = margin + e.leftMm;
                item.opBegin = item.opEnd = int(page.ops.size());
                block.items.push_back(item);
                continue;
            }
            g.height = e.heightMm + growth;
        }
        if (e.kind() == ElementKind::Region) {
            for (const Geo &cg : g.children)
                if (cg.shown)
                    simple(cg);
        } else if (e.kind() == ElementKind::SubReport) {
            const int group = e.keepTogether ? keepGroups++ : -1;
            const int base = int(page.ops.size());
            for (const DrawOp &op : g.sub->content.ops) {
                DrawOp o = op;
                o.y += float(g.top);
                if (o.kind == DrawOp::Line)
                    o.h += float(g.top);
                if (o.kind == DrawOp::Text || o.kind == DrawOp::Box) {
                    o.index = int(page.texts.size());
                    page.texts.append(g.sub->content.texts.at(op.index));
                } else if (o.kind == DrawOp::Image) {
                    page.addImage(QRectF(o.x, o.y, o.w, o.h), g.sub->content.images.at(op.index));
                    continue;
                }
                page.ops.push_back(o);
            }
            for (BlockItem item : g.sub->items) {
                item.top += g.top;
                item.bottom += g.top;
                item.opBegin += base;
                item.opEnd += base;
                item.keepGroup = group;
                block.items.push_back(item);
            }
        } else {
            simple(g);
        }
    }
    return block;
}

} // namespace r13::reportengine
