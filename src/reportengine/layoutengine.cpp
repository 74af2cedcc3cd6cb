// Paging: the run's jobs (group headers, details, group footers, the summary) placed on pages,
// with page headers and footers, group headers reprinted on continued pages, keep-together,
// calculated values and band splitting at page breaks.
#include "reportengine/layoutengine.h"

#include "core/error.h"
#include "core/formats.h"
#include "core/variant.h"
#include "reportengine/datapipeline.h"
#include "reportengine/textmeasurer.h"

#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <vector>

namespace r13::reportengine {

namespace {
constexpr double kEps = 1e-4;
constexpr double kWhole = std::numeric_limits<double>::infinity();
}

// Everything a run holds between pages; the band layout asks it for element texts and
// sub-report blocks (BandSource).
class LayoutEngine::Impl : private BandSource {
public:
    Impl(ReportTemplate &report, const QHash<QString, DataPipeline *> &pipelines, const TextMeasurer &measurer,
         LayoutHooks hooks, const QDateTime &runTime);
    ~Impl() override;

    std::shared_ptr<Page> nextPage();
    bool atEnd() const;
    Block layoutAsBlock();

    struct Calc;
    struct Job;
    // Where an element's value comes from and how it prints.
    struct ValueSlot {
        int field = -1;
        NumberFormat number;
        DateFormat date;
    };
    enum class Phase { NotStarted, Body, Summary, Done };

    void start();
    void step();
    void queueRow();
    void runJob(const Job &job);
    void startGroup(const Job &job);
    void keepWithNext(int level, int row);
    void runBeforeBand(const Band &band);
    void placeBand(const Band &band, int row);
    void placeDirect(const Band &band, double top);
    // Places the block, splitting it across pages where it must (what is left of it is the block).
    void place(Block &block);
    Block splitOff(Block &block, double cut);
    // Draws the items of a block that start above `cut` at dy; lines that take the band's height
    // end at partHeight.
    void emitBlock(Page &page, const Block &block, double dy, double partHeight, double cut) const;
    double findCut(const Block &block, double avail, bool ignoreKeep) const;
    void startPage();
    void finishPage();
    // The outermost group level that breaks at this row (every level from it inwards breaks);
    // the level count when none does.
    int breakLevel(int row) const;
    int firstBreak(int from, int row) const;
    double measureGroup(int level, int row, double limit);
    double measureBand(const Band *band, int row);
    void accumulate(int row);
    void resetCalcs(int level);

    // BandSource
    ElementText textOf(const Element &e, int row) const override;
    Block subReportBlock(const Element &e) override;
    ElementText formatted(const Element &e, const ValueSlot &slot, const Variant &value) const;
    Variant calcValue(const Element &e) const;
    QString systemText(const Element &e) const;
    // The text of a whole number below kSmallNumbers without a display format.
    const QString &smallNumber(int n) const;

    ReportTemplate &m_report;
    const QHash<QString, DataPipeline *> &m_pipelines;
    const TextMeasurer &m_measurer;
    LayoutHooks m_hooks;
    QDateTime m_runTime;
    std::unique_ptr<BandLayout> m_bands;

    DataPipeline *m_pipeline = nullptr;
    QHash<const Element *, ValueSlot> m_slots;  // data, memo and calculated elements
    DateFormat m_shortDate, m_dateTime;
    std::vector<int> m_breakField;  // per group level
    std::vector<std::unique_ptr<Calc>> m_calcs;
    QHash<const Element *, Calc *> m_calcOf;

    Phase m_phase = Phase::NotStarted;
    int m_row = 0;            // next row to queue
    int m_dataRow = 0;        // row whose values page headers and reprinted group headers show
    int m_openGroups = 0;     // group levels whose header has printed and footer has not
    std::deque<Job> m_jobs;
    std::deque<std::shared_ptr<Page>> m_ready;
    std::shared_ptr<Page> m_page;
    int m_pageNumber = 0;
    bool m_emptyResult = false;
    bool m_afterHeader = false;  // the last band placed in the flow was a group header
    double m_y = 0, m_bodyTop = 0, m_bodyBottom = 0;
    std::size_t m_lastOps = 0;   // operations and texts of the last page finished
    qsizetype m_lastTexts = 0;
    struct BreakMemo {
        int row = -1;
        int level = 0;
    };
    mutable std::array<BreakMemo, 512> m_breakMemo{};
    // The break fields' values of row m_keysRow (-1: none yet), and room for the next row's.
    mutable int m_keysRow = -1;
    mutable std::vector<Variant> m_rowKeys, m_nextKeys;
    static constexpr int kSmallNumbers = 1024;
    mutable std::vector<QString> m_smallNumbers;
};

struct LayoutEngine::Impl::Calc {
    const Element *element = nullptr;
    int field = -1;
    int resetLevel = -1;  // -1: the whole report
    double sum = 0;
    qint64 count = 0;
};

struct LayoutEngine::Impl::Job {
    enum Kind { Header, Detail, Footer, Summary } kind;
    int level = 0;
    int row = 0;
};

LayoutEngine::Impl::Impl(ReportTemplate &report, const QHash<QString, DataPipeline *> &pipelines,
                         const TextMeasurer &measurer, LayoutHooks hooks, const QDateTime &runTime)
    : m_report(report), m_pipelines(pipelines), m_measurer(measurer), m_hooks(std::move(hooks)), m_runTime(runTime),
      m_bands(std::make_unique<BandLayout>(measurer, report.settings, static_cast<BandSource &>(*this), m_hooks.recordBoxes))
{
}

LayoutEngine::Impl::~Impl() = default;

bool LayoutEngine::Impl::atEnd() const
{
    return m_phase == Phase::Done && m_ready.empty();
}

void LayoutEngine::Impl::start()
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
    m_shortDate = DateFormat(formatSettings().shortDateFormat);
    m_dateTime = DateFormat(formatSettings().shortDateFormat + QLatin1Char(' ') + formatSettings().longTimeFormat);
    m_breakField.clear();
    m_breakMemo.fill(BreakMemo{});
    m_keysRow = -1;
    for (const auto &g : m_report.groups)
        m_breakField.push_back(fieldOf(g->breakField, g->name));

    // Fields and calculations of this report's own bands (a sub-report resolves its own).
    std::function<void(const Element &)> resolve = [&](const Element &e) {
        const bool valued = e.kind() == ElementKind::DataText || e.kind() == ElementKind::Memo || e.kind() == ElementKind::Calc;
        if (valued) {
            // Display formats are read once per run.
            ValueSlot slot;
            if (!e.field.isEmpty())
                slot.field = fieldOf(e.field, e.name());
            slot.number = NumberFormat(e.format);
            slot.date = DateFormat(e.format);
            m_slots.insert(&e, slot);
        }
        if (e.kind() == ElementKind::Calc) {
            auto c = std::make_unique<Calc>();
            c->element = &e;
            c->field = m_slots.value(&e).field;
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

ElementText LayoutEngine::Impl::textOf(const Element &e, int row) const
{
    Variant value;
    switch (e.kind()) {
    case ElementKind::Label:
        return {e.text};
    case ElementKind::DataText:
    case ElementKind::Memo:
    case ElementKind::Calc: {
        if (e.kind() != ElementKind::Calc && e.field.isEmpty())
            return {e.text};
        const auto slot = m_slots.constFind(&e);
        if (slot == m_slots.constEnd())
            return {};
        if (e.kind() == ElementKind::Calc) {
            value = calcValue(e);
        } else {
                if (slot->field < 0)
                return {};
            // Without a row (an empty result) a field prints the text the report set for it.
            if (row < 0 || !m_pipeline->hasRow(row))
                return {e.text};
            value = m_pipeline->value(row, slot->field);
        }
        return formatted(e, *slot, value);
    }
    case ElementKind::SystemValue:
        return {systemText(e)};
    default:
        return {};
    }
}

ElementText LayoutEngine::Impl::formatted(const Element &e, const ValueSlot &slot, const Variant &value) const
{
    if (value.isNullOrEmpty())
        return {};
    if (value.type() == varDate) {
        const double d = value.toDouble();
        if (!e.format.isEmpty())
            return {slot.date.format(d)};
        const DateParts p = decodeDateTime(d);
        const bool midnight = p.hour == 0 && p.minute == 0 && p.second == 0 && p.msec == 0;
        return {(midnight ? m_shortDate : m_dateTime).format(d)};
    }
    if (value.isNumeric()) {
        const double d = value.toDouble();
        if (e.blankWhenZero && d == 0)
            return {};
        if (e.format.isEmpty() && (value.type() == varDouble || value.isInteger()) && d >= 0 && d < kSmallNumbers &&
            d == std::floor(d))
            return {smallNumber(int(d)), true};
        return {e.format.isEmpty() ? value.toString() : slot.number.format(d), true};
    }
    return {value.toString()};
}

const QString &LayoutEngine::Impl::smallNumber(int n) const
{
    // Codes, counts and chamber numbers repeat on every line: each is written once per run and
    // shared by every page that prints it.
    if (m_smallNumbers.empty())
        m_smallNumbers.resize(kSmallNumbers);
    QString &text = m_smallNumbers[std::size_t(n)];
    if (text.isNull())
        text = QString::number(n);
    return text;
}

QString LayoutEngine::Impl::systemText(const Element &e) const
{
    switch (e.systemValue) {
    case SystemValueKind::PageNumber:
        return m_report.settings.texts.pageNumber.arg(m_pageNumber);
    case SystemValueKind::DateTime:
        return formatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), fromQDateTime(m_runTime));
    case SystemValueKind::Date:
        return formatDate(fromQDateTime(m_runTime));
    case SystemValueKind::Time:
        return formatTime(fromQDateTime(m_runTime));
    }
    return QString();
}

Block LayoutEngine::Impl::subReportBlock(const Element &e)
{
    LayoutEngine child(*e.subReport, m_pipelines, m_measurer, m_hooks, m_runTime);
    return child.layoutAsBlock();
}

Variant LayoutEngine::Impl::calcValue(const Element &e) const
{
    const Calc *c = m_calcOf.value(&e);
    if (!c)
        return Variant();
    if (e.calc == CalcKind::Count)
        return Variant::fromInt64(c->count);
    return Variant::fromDouble(c->sum);
}

void LayoutEngine::Impl::accumulate(int row)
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

void LayoutEngine::Impl::resetCalcs(int level)
{
    for (auto &c : m_calcs)
        if (c->resetLevel == level) {
            c->sum = 0;
            c->count = 0;
        }
}

int LayoutEngine::Impl::breakLevel(int row) const
{
    // Level k breaks at a row when the row differs from the one before in the break field of any
    // level up to k: the outermost level whose field differs is where the breaks begin.
    // A row is asked about more than once (looking ahead for keep-together, then queueing it):
    // the answers for the rows around the current one are remembered.
    BreakMemo &memo = m_breakMemo[std::size_t(row) % m_breakMemo.size()];
    if (row > 0 && memo.row == row)
        return memo.level;
    if (row <= 0 || !m_pipeline->hasRow(row))
        return 0;
    const int levels = int(m_report.groups.size());
    // Rows are asked about in order: the row before's break values are those read last time.
    const bool known = m_keysRow == row - 1;
    m_rowKeys.resize(std::size_t(levels));
    m_nextKeys.resize(std::size_t(levels));
    int level = levels;
    for (int k = 0; k < levels; ++k) {
        m_nextKeys[std::size_t(k)] = m_pipeline->value(row, m_breakField[k]);
        if (!known)
            m_rowKeys[std::size_t(k)] = m_pipeline->value(row - 1, m_breakField[k]);
        if (level == levels && !(m_rowKeys[std::size_t(k)] == m_nextKeys[std::size_t(k)]))
            level = k;
    }
    std::swap(m_rowKeys, m_nextKeys);
    m_keysRow = row;
    memo = {row, level};
    return level;
}

int LayoutEngine::Impl::firstBreak(int from, int row) const
{
    // The outermost level from `from` on that breaks at this row; the level count when none does.
    const int levels = int(m_report.groups.size());
    const int k = breakLevel(row);
    return k < levels ? std::max(from, k) : levels;
}

std::shared_ptr<Page> LayoutEngine::Impl::nextPage()
{
    if (m_phase == Phase::NotStarted) {
        start();
        if (m_hooks.beforePrint)
            m_hooks.beforePrint();
        if (!m_pipeline->hasRow(0)) {
            // A report without rows still prints its page: the header says which filters found
            // nothing, the summary gives its totals of zero, the footer who printed it and when.
            m_emptyResult = true;
            startPage();
            m_jobs.push_back({Job::Summary, 0, -1});
            m_phase = Phase::Summary;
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

void LayoutEngine::Impl::step()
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

void LayoutEngine::Impl::queueRow()
{
    const int row = m_row++;
    const int levels = int(m_report.groups.size());
    const int first = firstBreak(0, row);
    if (row > 0)
        for (int k = levels - 1; k >= first; --k)
            m_jobs.push_back({Job::Footer, k, row - 1});
    for (int k = first; k < levels; ++k)
        m_jobs.push_back({Job::Header, k, row});
    m_jobs.push_back({Job::Detail, 0, row});
}

void LayoutEngine::Impl::runJob(const Job &job)
{
    switch (job.kind) {
    case Job::Header:
        startGroup(job);
        break;
    case Job::Detail:
        m_afterHeader = false;
        m_dataRow = job.row;
        accumulate(job.row);
        if (m_report.detail)
            placeBand(*m_report.detail, job.row);
        break;
    case Job::Footer: {
        m_afterHeader = false;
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

void LayoutEngine::Impl::startGroup(const Job &job)
{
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
        // Right under the headers of its outer groups it stays: moving would leave them alone
        // at the foot of the page (they came along already where the whole group fits with them).
        if (m_y > m_bodyTop + kEps && !m_afterHeader) {
            const double need = measureGroup(job.level, job.row, full + kEps);
            if (need > avail + kEps && need <= full + kEps) {
                finishPage();
                startPage();
            }
        }
    }
    keepWithNext(job.level, job.row);
    if (g.header && g.header->visible && (g.header->heightMm > 0 || !g.header->elements.empty())) {
        placeBand(*g.header, job.row);
        m_afterHeader = true;
    }
    m_openGroups = job.level + 1;
}

void LayoutEngine::Impl::keepWithNext(int level, int row)
{
    // A group header never ends a page: when the headers that open here and the first line
    // under them (the detail, or the innermost footer without one) do not fit below, they start
    // the next page together, where they fit.
    if (!m_page || m_y <= m_bodyTop + kEps)
        return;
    const int levels = int(m_report.groups.size());
    const double full = m_bodyBottom - m_bodyTop;
    // An inner group kept together goes with them whole where it fits on a page with them.
    double need = 0;
    bool whole = false;
    for (int k = level; k < levels && !whole; ++k) {
        if (k > level && m_report.groups[k]->keepTogether) {
            const double group = measureGroup(k, row, full + kEps);
            if (need + group <= full + kEps) {
                need += group;
                whole = true;
                break;
            }
        }
        need += measureBand(m_report.groups[k]->header, row);
    }
    if (need <= kEps)
        return;
    if (!whole) {
        double next = measureBand(m_report.detail, row);
        if (next <= kEps && levels > 0)
            next = measureBand(m_report.groups[levels - 1]->footer, row);
        need += next;
    }
    if (need > m_bodyBottom - m_y + kEps && need <= full + kEps) {
        finishPage();
        startPage();
    }
}

double LayoutEngine::Impl::measureBand(const Band *band, int row)
{
    return (band && band->visible) ? m_bands->measure(*band, row) : 0.0;
}

double LayoutEngine::Impl::measureGroup(int level, int row, double limit)
{
    const int levels = int(m_report.groups.size());
    double h = 0;
    for (int k = level; k < levels; ++k)
        h += measureBand(m_report.groups[k]->header, row);
    for (int r = row;; ++r) {
        h += measureBand(m_report.detail, r);
        if (h > limit)
            return h;
        const int next = r + 1;
        if (!m_pipeline->hasRow(next))
            break;
        const int breaks = breakLevel(next);
        if (breaks <= level)
            break;
        const int first = breaks < levels ? std::max(level + 1, breaks) : levels;
        for (int k = levels - 1; k >= first; --k)
            h += measureBand(m_report.groups[k]->footer, r);
        for (int k = first; k < levels; ++k)
            h += measureBand(m_report.groups[k]->header, next);
    }
    for (int k = levels - 1; k >= level; --k)
        h += measureBand(m_report.groups[k]->footer, row);
    return h;
}

void LayoutEngine::Impl::runBeforeBand(const Band &band)
{
    if (auto it = m_hooks.beforeBand.constFind(&band); it != m_hooks.beforeBand.constEnd() && *it)
        (*it)();
}

void LayoutEngine::Impl::placeBand(const Band &band, int row)
{
    if (!band.visible)
        return;
    runBeforeBand(band);
    if (band.elements.empty() && band.heightMm == 0)
        return;
    Block block = m_bands->layout(band, row);
    place(block);
    m_bands->recycle(std::move(block));
}

// Page headers, reprinted group headers and page footers: drawn where they belong, whole.
void LayoutEngine::Impl::placeDirect(const Band &band, double top)
{
    runBeforeBand(band);
    Block block = m_bands->layout(band, m_dataRow);
    emitBlock(*m_page, block, top, block.height, kWhole);
    m_y = top + block.height;
    m_bands->recycle(std::move(block));
}

double LayoutEngine::Impl::findCut(const Block &block, double avail, bool ignoreKeep) const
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

void LayoutEngine::Impl::place(Block &block)
{
    if (!m_page)
        startPage();
    for (;;) {
        const double avail = m_bodyBottom - m_y;
        const bool atTop = m_y <= m_bodyTop + kEps;
        // A fixed band moves to the next page whole; on an empty page it prints as it is.
        if (block.height <= avail + kEps || (!block.splittable && atTop)) {
            emitBlock(*m_page, block, m_y, block.height, kWhole);
            m_y += block.height;
            return;
        }
        double cut = block.splittable ? findCut(block, avail, false) : 0;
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
        emitBlock(*m_page, block, m_y, cut, cut);
        Block rest = splitOff(block, cut);
        finishPage();
        startPage();
        block = std::move(rest);
    }
}

Block LayoutEngine::Impl::splitOff(Block &block, double cut)
{
    // What starts at or below the cut, moved up by it; lines that take the band's height go on
    // from the top of the rest.
    Block rest;
    rest.height = block.height - cut;
    rest.splittable = true;
    rest.content = std::move(block.content);
    for (DrawOp &op : rest.content.ops)
        op = op.translated(-cut);
    for (const BlockItem &it : block.items) {
        if (it.reprint) {
            BlockItem moved = it;
            moved.top = std::max(0.0, it.top - cut);
            moved.bottom = rest.height;
            rest.items.push_back(moved);
        } else if (it.top >= cut - kEps) {
            BlockItem moved = it;
            moved.top -= cut;
            moved.bottom -= cut;
            rest.items.push_back(moved);
        }
    }
    return rest;
}

void LayoutEngine::Impl::emitBlock(Page &page, const Block &block, double dy, double partHeight, double cut) const
{
    for (const BlockItem &it : block.items) {
        if (it.top >= cut - kEps)
            continue;
        if (it.reprint)
            m_bands->drawStretchedLine(page, it, dy + it.top, partHeight - it.top);
        else
            page.appendFrom(block.content, it.opBegin, it.opEnd, dy);
    }
}

void LayoutEngine::Impl::startPage()
{
    const ReportSettings &s = m_report.settings;
    m_page = std::make_shared<Page>();
    m_page->number = ++m_pageNumber;
    m_page->sizeMm = s.paperMm;
    // Pages of a report are much alike: room for as much as the last one held.
    m_page->ops.reserve(m_lastOps);
    m_page->texts.reserve(m_lastTexts);
    m_y = s.marginTopMm;
    const Band *footer = m_report.pageFooter;
    const double footerHeight = (footer && footer->visible) ? footer->heightMm : 0;
    m_bodyBottom = s.paperMm.height() - s.marginBottomMm - footerHeight;
    if (m_report.pageHeader && m_report.pageHeader->visible)
        placeDirect(*m_report.pageHeader, m_y);
    if (m_pageNumber == 1 && m_report.title && m_report.title->visible)
        placeDirect(*m_report.title, m_y);
    // Groups that continue on this page print their headers again.
    for (int k = 0; k < m_openGroups && k < int(m_report.groups.size()); ++k) {
        const Group &g = *m_report.groups[k];
        if (g.reprintHeader && g.header && g.header->visible && (g.header->heightMm > 0 || !g.header->elements.empty()))
            placeDirect(*g.header, m_y);
    }
    m_bodyTop = m_y;
}

void LayoutEngine::Impl::finishPage()
{
    const ReportSettings &s = m_report.settings;
    const Band *footer = m_report.pageFooter;
    if (footer && footer->visible)
        placeDirect(*footer, s.paperMm.height() - s.marginBottomMm - footer->heightMm);
    m_lastOps = m_page->ops.size();
    m_lastTexts = m_page->texts.size();
    m_ready.push_back(std::move(m_page));
    m_page.reset();
}

Block LayoutEngine::Impl::layoutAsBlock()
{
    start();
    Block out;
    auto append = [&](const Band *band, int row) {
        if (!band || !band->visible)
            return;
        runBeforeBand(*band);
        const Block b = m_bands->layout(*band, row);
        // Lines that take the band's height are final here: the block is placed as a whole.
        const double dy = out.height;
        for (const BlockItem &src : b.items) {
            BlockItem it = src;
            it.top += dy;
            it.bottom += dy;
            it.opBegin = int(out.content.ops.size());
            if (src.reprint) {
                m_bands->drawStretchedLine(out.content, src, it.top, b.height - src.top);
                it.reprint = nullptr;
            } else {
                out.content.appendFrom(b.content, src.opBegin, src.opEnd, dy);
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

// --- LayoutEngine: the run's public face -------------------------------------------------------

LayoutEngine::LayoutEngine(ReportTemplate &report, const QHash<QString, DataPipeline *> &pipelines,
                           const TextMeasurer &measurer, LayoutHooks hooks, const QDateTime &runTime)
    : d(std::make_unique<Impl>(report, pipelines, measurer, std::move(hooks), runTime))
{
}

LayoutEngine::~LayoutEngine() = default;

std::shared_ptr<Page> LayoutEngine::nextPage()
{
    return d->nextPage();
}

bool LayoutEngine::atEnd() const
{
    return d->atEnd();
}

int LayoutEngine::pagesDone() const
{
    return d->m_pageNumber;
}

bool LayoutEngine::emptyResult() const
{
    return d->m_emptyResult;
}

Block LayoutEngine::layoutAsBlock()
{
    return d->layoutAsBlock();
}

std::shared_ptr<Page> LayoutEngine::closingPage()
{
    Impl &impl = *d;
    if (impl.m_phase != Impl::Phase::Done || !impl.m_ready.empty())
        throw Error(QStringLiteral("A closing page is laid out only after the report's last page"));
    impl.m_openGroups = 0;
    impl.startPage();
    impl.finishPage();
    auto page = std::move(impl.m_ready.front());
    impl.m_ready.pop_front();
    return page;
}

} // namespace r13::reportengine
