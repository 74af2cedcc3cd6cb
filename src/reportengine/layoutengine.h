// Layout of a report template into pages: bands in print order, group breaks with their headers
// and footers, calculated values, page headers and footers, keep-together and header reprint,
// bands that stretch and split across pages, and a sub-report laid out inline.
//
// The engine is pulled: nextPage() lays out bands until one more page is complete and returns it.
// That is what lets a screen run publish the first page before the report is finished, and a PDF
// run stream pages to the file without keeping them. A run is one LayoutEngine; it reads the
// template and pipelines, calls the hooks, and never keeps a page it has returned.
#pragma once

#include "core/formats.h"
#include "core/variant.h"
#include "reportengine/bandlayout.h"
#include "reportengine/page.h"
#include "reportengine/reporttemplate.h"

#include <QDateTime>
#include <QHash>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace r13::reportengine {

class DataPipeline;
class TextMeasurer;

struct LayoutHooks {
    std::function<void()> beforePrint;                          // once, before anything prints
    QHash<const Band *, std::function<void()>> beforeBand;      // before each print of a band
    std::function<bool()> cancelRequested;                      // checked between bands
    bool recordBoxes = false;                                   // add a Box op for every element
};

// Thrown out of nextPage() when cancelRequested() answered true.
struct LayoutCancelled {};

class LayoutEngine : private BandSource {
public:
    // The template, pipelines and measurer must outlive the engine. `runTime` is what the date
    // and time system values print.
    LayoutEngine(ReportTemplate &report, const QHash<QString, DataPipeline *> &pipelines,
                 const TextMeasurer &measurer, LayoutHooks hooks, const QDateTime &runTime);
    ~LayoutEngine() override;

    // The next complete page, or null when the report has ended. Throws r13::Error on a bad
    // template or data, LayoutCancelled when cancelled, and whatever a hook throws.
    std::shared_ptr<Page> nextPage();
    bool atEnd() const;
    int pagesDone() const { return m_pageNumber; }
    // The data had no row (known once the first page is asked for).
    bool emptyResult() const { return m_emptyResult; }

    // The report laid out as one block, without pages (sub-reports).
    Block layoutAsBlock();

private:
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
    void place(Block block);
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
    static constexpr int kSmallNumbers = 1024;
    mutable std::vector<QString> m_smallNumbers;
};

} // namespace r13::reportengine
