// Paging: the run's jobs (group headers, details, group footers, the summary) placed on pages,
// with page headers and footers, group headers reprinted on continued pages, keep-together,
// calculated values and band splitting at page breaks.
#include "reportengine/layoutengine.h"

#include "core/error.h"
#include "reportengine/datapipeline.h"
#include "reportengine/textmeasurer.h"

#include <map>

namespace r13::reportengine {

namespace {
constexpr double kEps = 1e-4;
}

struct LayoutEngine::Calc {
    const Element *element = nullptr;
    int field = -1;
    int resetLevel = -1;  // -1: the whole report
    double sum = 0;
    qint64 count = 0;
};

struct LayoutEngine::Job {
    enum Kind { Header, Detail, Footer, Summary } kind;
    int level = 0;
    int row = 0;
};

LayoutEngine::LayoutEngine(ReportTemplate &report, const QHash<QString, DataPipeline *> &pipelines,
                           const TextMeasurer &measurer, LayoutHooks hooks, const QDateTime &runTime)
    : m_report(report), m_pipelines(pipelines), m_measurer(measurer), m_hooks(std::move(hooks)), m_runTime(runTime)
{
}

LayoutEngine::~LayoutEngine() = default;

bool LayoutEngine::atEnd() const
{
    return m_phase == Phase::Done && m_ready.empty();
}

void LayoutEngine::start()
{
    const QString pipeName = m_report.settings.pipeline;
    m_pipeline = m_pipelines.value(pipeName);
    if (!m_pipeline)
        throw Error(QStringLiteral("Report '%1': no data is attached to pipeline '%2'").arg(m_report.name, pipeName));
    m_pipeline->open();

    auto fieldOf = [&](const QString &field, const QString &owner) {
        const int index = m_pipeline->fieldIndex(field);
        if (index < 0)
            throw Error(QStringLiteral("Field '%1' of '%2' not found in pipeline '%3'").arg(field, owner, pipeName));
        return index;
    };
    m_breakField.clear();
    for (const auto &g : m_report.groups)
        m_breakField.push_back(fieldOf(g->breakField, g->name));

    // Fields and calculations of this report's own bands (a sub-report resolves its own).
    std::function<void(const Element &)> resolve = [&](const Element &e) {
        if (!e.field.isEmpty() &&
            (e.kind() == ElementKind::DataText || e.kind() == ElementKind::Memo || e.kind() == ElementKind::Calc))
            m_fieldIndex.insert(&e, fieldOf(e.field, e.name()));
        if (e.kind() == ElementKind::Calc) {
            auto c = std::make_unique<Calc>();
            c->element = &e;
            c->field = m_fieldIndex.value(&e, -1);
            if (!e.resetGroup.isEmpty()) {
                for (std::size_t k = 0; k < m_report.groups.size(); ++k)
                    if (m_report.groups[k]->name.compare(e.resetGroup, Qt::CaseInsensitive) == 0)
                        c->resetLevel = int(k);
            }
            m_calcOf.insert(&e, c.get());
            m_calcs.push_back(std::move(c));
        }
        for (const auto &child : e.children)
            resolve(*child);
    };
    for (const auto &b : m_report.bands)
        for (const auto &e : b->elements)
            resolve(*e);
}

Variant LayoutEngine::calcValue(const Element &e) const
{
    const Calc *c = m_calcOf.value(&e);
    if (!c)
        return Variant();
    if (e.calc == CalcKind::Count)
        return Variant::fromInt64(c->count);
    return Variant::fromDouble(c->sum);
}

void LayoutEngine::accumulate(int row)
{
    for (auto &c : m_calcs) {
        ++c->count;
        if (c->element->calc == CalcKind::Sum && c->field >= 0) {
            const Variant v = m_pipeline->value(row, c->field);
            if (!v.isNullOrEmpty())
                c->sum += v.toDouble();
        }
    }
}

void LayoutEngine::resetCalcs(int level)
{
    for (auto &c : m_calcs)
        if (c->resetLevel == level) {
            c->sum = 0;
            c->count = 0;
        }
}

bool LayoutEngine::groupBreaks(int level, int row) const
{
    if (row <= 0)
        return true;
    if (!m_pipeline->hasRow(row))
        return true;
    for (int k = 0; k <= level; ++k)
        if (!(m_pipeline->value(row - 1, m_breakField[k]) == m_pipeline->value(row, m_breakField[k])))
            return true;
    return false;
}

std::shared_ptr<Page> LayoutEngine::nextPage()
{
    if (m_phase == Phase::NotStarted) {
        start();
        if (m_hooks.beforePrint)
            m_hooks.beforePrint();
        if (!m_pipeline->hasRow(0)) {
            // A report without rows prints one blank page.
            auto page = std::make_shared<Page>();
            page->number = ++m_pageNumber;
            page->sizeMm = m_report.settings.paperMm;
            m_ready.push_back(page);
            m_phase = Phase::Done;
        } else {
            m_phase = Phase::Body;
        }
    }
    while (m_ready.empty() && m_phase != Phase::Done) {
        if (m_hooks.cancelRequested && m_hooks.cancelRequested())
            throw LayoutCancelled();
        step();
    }
    if (m_ready.empty())
        return nullptr;
    auto page = m_ready.front();
    m_ready.pop_front();
    return page;
}

void LayoutEngine::step()
{
    if (m_jobs.empty()) {
        if (m_phase == Phase::Body) {
            if (m_pipeline->hasRow(m_row)) {
                queueRow();
            } else {
                for (int k = int(m_report.groups.size()) - 1; k >= 0; --k)
                    m_jobs.push_back({Job::Footer, k, m_row - 1});
                m_jobs.push_back({Job::Summary, 0, m_row - 1});
                m_phase = Phase::Summary;
            }
        } else if (m_phase == Phase::Summary) {
            if (m_page)
                finishPage();
            m_phase = Phase::Done;
            return;
        }
    }
    if (m_jobs.empty())
        return;
    const Job job = m_jobs.front();
    m_jobs.pop_front();
    runJob(job);
}

void LayoutEngine::queueRow()
{
    const int row = m_row++;
    const int levels = int(m_report.groups.size());
    int first = levels;  // outermost level that breaks at this row
    for (int k = 0; k < levels; ++k)
        if (groupBreaks(k, row)) {
            first = k;
            break;
        }
    if (row > 0)
        for (int k = levels - 1; k >= first; --k)
            m_jobs.push_back({Job::Footer, k, row - 1});
    for (int k = first; k < levels; ++k)
        m_jobs.push_back({Job::Header, k, row});
    m_jobs.push_back({Job::Detail, 0, row});
}

void LayoutEngine::runJob(const Job &job)
{
    switch (job.kind) {
    case Job::Header: {
        const Group &g = *m_report.groups[job.level];
        resetCalcs(job.level);
        m_dataRow = job.row;
        m_openGroups = job.level;
        if (g.keepTogether) {
            if (!m_page)
                startPage();
            // Start the group on a new page when it does not fit here but fits on a page of its own.
            const double full = m_bodyBottom - m_bodyTop;
            const double avail = m_bodyBottom - m_y;
            if (m_y > m_bodyTop + kEps) {
                const double need = measureGroup(job.level, job.row, full + kEps);
                if (need > avail + kEps && need <= full + kEps) {
                    finishPage();
                    startPage();
                }
            }
        }
        if (g.header)
            placeBand(*g.header, job.row);
        m_openGroups = job.level + 1;
        break;
    }
    case Job::Detail:
        m_dataRow = job.row;
        accumulate(job.row);
        if (m_report.detail)
            placeBand(*m_report.detail, job.row);
        break;
    case Job::Footer: {
        const Group &g = *m_report.groups[job.level];
        if (g.footer)
            placeBand(*g.footer, job.row);
        m_openGroups = job.level;
        break;
    }
    case Job::Summary:
        m_openGroups = 0;
        if (m_report.summary)
            placeBand(*m_report.summary, job.row);
        break;
    }
}

double LayoutEngine::measureGroup(int level, int row, double limit)
{
    const int levels = int(m_report.groups.size());
    auto bandHeight = [&](const Band *b, int r) {
        return (b && b->visible) ? layoutBand(*b, r, true).height : 0.0;
    };
    double h = 0;
    for (int k = level; k < levels; ++k)
        h += bandHeight(m_report.groups[k]->header, row);
    for (int r = row;; ++r) {
        h += bandHeight(m_report.detail, r);
        if (h > limit)
            return h;
        const int next = r + 1;
        if (!m_pipeline->hasRow(next) || groupBreaks(level, next))
            break;
        int first = levels;
        for (int k = level + 1; k < levels; ++k)
            if (groupBreaks(k, next)) {
                first = k;
                break;
            }
        for (int k = levels - 1; k >= first; --k)
            h += bandHeight(m_report.groups[k]->footer, r);
        for (int k = first; k < levels; ++k)
            h += bandHeight(m_report.groups[k]->header, next);
    }
    for (int k = levels - 1; k >= level; --k)
        h += bandHeight(m_report.groups[k]->footer, row);
    return h;
}

void LayoutEngine::placeBand(const Band &band, int row)
{
    if (!band.visible)
        return;
    if (auto it = m_hooks.beforeBand.constFind(&band); it != m_hooks.beforeBand.constEnd() && *it)
        (*it)();
    if (band.elements.empty() && band.heightMm == 0)
        return;
    place(layoutBand(band, row));
}

double LayoutEngine::findCut(const Block &block, double avail, bool ignoreKeep) const
{
    // The deepest cut at or above `avail` that crosses no item (and no keep-together group).
    double c = avail;
    std::map<int, std::pair<double, double>> groups;
    if (!ignoreKeep)
        for (const BlockItem &it : block.items)
            if (it.keepGroup >= 0 && !it.reprint) {
                auto [pos, fresh] = groups.try_emplace(it.keepGroup, it.top, it.bottom);
                if (!fresh) {
                    pos->second.first = std::min(pos->second.first, it.top);
                    pos->second.second = std::max(pos->second.second, it.bottom);
                }
            }
    for (bool changed = true; changed;) {
        changed = false;
        for (const BlockItem &it : block.items)
            if (!it.reprint && it.top < c - kEps && it.bottom > c + kEps) {
                c = it.top;
                changed = true;
            }
        for (const auto &[id, range] : groups)
            if (range.first < c - kEps && range.second > c + kEps) {
                c = range.first;
                changed = true;
            }
    }
    return c;
}

void LayoutEngine::place(Block block)
{
    if (!m_page)
        startPage();
    for (;;) {
        const double avail = m_bodyBottom - m_y;
        if (block.height <= avail + kEps) {
            std::vector<int> all(block.items.size());
            for (std::size_t i = 0; i < all.size(); ++i)
                all[i] = int(i);
            emitBlock(block, all, m_y, block.height);
            m_y += block.height;
            return;
        }
        const bool atTop = m_y <= m_bodyTop + kEps;
        if (!block.splittable) {
            // A fixed band moves to the next page whole; on an empty page it prints as it is.
            if (!atTop) {
                finishPage();
                startPage();
                continue;
            }
            std::vector<int> all(block.items.size());
            for (std::size_t i = 0; i < all.size(); ++i)
                all[i] = int(i);
            emitBlock(block, all, m_y, block.height);
            m_y += block.height;
            return;
        }
        double cut = findCut(block, avail, false);
        if (cut <= kEps) {
            if (!atTop) {
                finishPage();
                startPage();
                continue;
            }
            // Taller than a page: give up keep-together, and as a last resort cut through.
            cut = findCut(block, avail, true);
            if (cut <= kEps)
                cut = avail;
        }
        // First part: what starts above the cut; lines that take the band's height end at it.
        std::vector<int> first;
        Block rest;
        rest.height = block.height - cut;
        rest.splittable = true;
        rest.content = block.content;
        for (std::size_t i = 0; i < block.items.size(); ++i) {
            const BlockItem &it = block.items[i];
            if (it.reprint) {
                if (it.top < cut - kEps)
                    first.push_back(int(i));
                BlockItem moved = it;
                moved.top = std::max(0.0, it.top - cut);
                moved.bottom = rest.height;
                rest.items.push_back(moved);
            } else if (it.top < cut - kEps) {
                first.push_back(int(i));
            } else {
                BlockItem moved = it;
                moved.top -= cut;
                moved.bottom -= cut;
                rest.items.push_back(moved);
            }
        }
        emitBlock(block, first, m_y, cut);
        // The rest keeps its operations; shift them up by the cut.
        for (DrawOp &op : rest.content.ops) {
            op.y -= float(cut);
            if (op.kind == DrawOp::Line)
                op.h -= float(cut);
        }
        finishPage();
        startPage();
        block = std::move(rest);
    }
}

void LayoutEngine::emitBlock(const Block &block, const std::vector<int> &items, double dy, double partHeight)
{
    Page &page = *m_page;
    for (int i : items) {
        const BlockItem &it = block.items[i];
        if (it.reprint) {
            if (m_hooks.recordBoxes)
                page.addBox(QRectF(it.reprintLeft, dy + it.top, it.reprint->widthMm, partHeight - it.top),
                            it.reprint->name());
            emitLine(page, *it.reprint, it.reprintLeft, dy + it.top, partHeight - it.top);
            continue;
        }
        for (int k = it.opBegin; k < it.opEnd; ++k) {
            DrawOp op = block.content.ops[k];
            op.y += float(dy);
            if (op.kind == DrawOp::Line)
                op.h += float(dy);
            if (op.kind == DrawOp::Text || op.kind == DrawOp::Box) {
                op.index = int(page.texts.size());
                page.texts.append(block.content.texts.at(block.content.ops[k].index));
            } else if (op.kind == DrawOp::Image) {
                page.addImage(QRectF(op.x, op.y, op.w, op.h), block.content.images.at(op.index));
                continue;
            }
            page.ops.push_back(op);
        }
    }
}

void LayoutEngine::startPage()
{
    const ReportSettings &s = m_report.settings;
    m_page = std::make_shared<Page>();
    m_page->number = ++m_pageNumber;
    m_page->sizeMm = s.paperMm;
    m_y = s.marginTopMm;
    const Band *footer = m_report.pageFooter;
    const double footerHeight = (footer && footer->visible) ? footer->heightMm : 0;
    m_bodyBottom = s.paperMm.height() - s.marginBottomMm - footerHeight;
    auto direct = [&](const Band &band) {
        if (!band.visible)
            return;
        if (auto it = m_hooks.beforeBand.constFind(&band); it != m_hooks.beforeBand.constEnd() && *it)
            (*it)();
        const Block block = layoutBand(band, m_dataRow);
        std::vector<int> all(block.items.size());
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = int(i);
        emitBlock(block, all, m_y, block.height);
        m_y += block.height;
    };
    if (m_report.pageHeader)
        direct(*m_report.pageHeader);
    if (m_pageNumber == 1 && m_report.title)
        direct(*m_report.title);
    // Groups that continue on this page print their headers again.
    for (int k = 0; k < m_openGroups && k < int(m_report.groups.size()); ++k) {
        const Group &g = *m_report.groups[k];
        if (g.reprintHeader && g.header && g.header->visible && (g.header->heightMm > 0 || !g.header->elements.empty()))
            direct(*g.header);
    }
    m_bodyTop = m_y;
}

void LayoutEngine::finishPage()
{
    const ReportSettings &s = m_report.settings;
    const Band *footer = m_report.pageFooter;
    if (footer && footer->visible) {
        if (auto it = m_hooks.beforeBand.constFind(footer); it != m_hooks.beforeBand.constEnd() && *it)
            (*it)();
        const Block block = layoutBand(*footer, m_dataRow);
        std::vector<int> all(block.items.size());
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = int(i);
        m_y = s.paperMm.height() - s.marginBottomMm - footer->heightMm;
        emitBlock(block, all, m_y, block.height);
    }
    m_ready.push_back(std::move(m_page));
    m_page.reset();
}

Block LayoutEngine::layoutAsBlock()
{
    start();
    Block out;
    auto append = [&](const Band *band, int row) {
        if (!band || !band->visible)
            return;
        if (auto it = m_hooks.beforeBand.constFind(band); it != m_hooks.beforeBand.constEnd() && *it)
            (*it)();
        Block b = layoutBand(*band, row);
        const double dy = out.height;
        // Lines that take the band's height are final here: the block is placed as a whole.
        for (const BlockItem &src : b.items) {
            BlockItem it = src;
            it.top += dy;
            it.bottom += dy;
            it.opBegin = int(out.content.ops.size());
            if (src.reprint) {
                if (m_hooks.recordBoxes)
                    out.content.addBox(QRectF(src.reprintLeft, it.top, src.reprint->widthMm, b.height - src.top),
                                       src.reprint->name());
                emitLine(out.content, *src.reprint, src.reprintLeft, it.top, b.height - src.top);
                it.reprint = nullptr;
            } else {
                for (int k = src.opBegin; k < src.opEnd; ++k) {
                    DrawOp op = b.content.ops[k];
                    op.y += float(dy);
                    if (op.kind == DrawOp::Line)
                        op.h += float(dy);
                    if (op.kind == DrawOp::Text || op.kind == DrawOp::Box) {
                        op.index = int(out.content.texts.size());
                        out.content.texts.append(b.content.texts.at(b.content.ops[k].index));
                    } else if (op.kind == DrawOp::Image) {
                        out.content.addImage(QRectF(op.x, op.y, op.w, op.h), b.content.images.at(op.index));
                        continue;
                    }
                    out.content.ops.push_back(op);
                }
            }
            it.opEnd = int(out.content.ops.size());
            out.items.push_back(it);
        }
        out.height += b.height;
    };
    append(m_report.title, 0);
    int r = 0;
    for (; m_pipeline->hasRow(r); ++r) {
        accumulate(r);
        append(m_report.detail, r);
    }
    append(m_report.summary, r - 1);
    return out;
}

} // namespace r13::reportengine
