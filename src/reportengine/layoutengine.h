// Layout of a report template into pages: bands in print order, group breaks with their headers
// and footers, calculated values, page headers and footers, keep-together and header reprint,
// bands that stretch and split across pages, and a sub-report laid out inline.
//
// The engine is pulled: nextPage() lays out bands until one more page is complete and returns it.
// That is what lets a screen run publish the first page before the report is finished, and a PDF
// run stream pages to the file without keeping them. A run is one LayoutEngine; it reads the
// template and pipelines, calls the hooks, and never keeps a page it has returned.
#pragma once

#include "reportengine/bandlayout.h"
#include "reportengine/page.h"
#include "reportengine/reporttemplate.h"

#include <QDateTime>
#include <QHash>
#include <functional>
#include <memory>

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

class LayoutEngine {
public:
    // The template, pipelines and measurer must outlive the engine. `runTime` is what the date
    // and time system values print.
    LayoutEngine(ReportTemplate &report, const QHash<QString, DataPipeline *> &pipelines,
                 const TextMeasurer &measurer, LayoutHooks hooks, const QDateTime &runTime);
    ~LayoutEngine();
    LayoutEngine(const LayoutEngine &) = delete;
    LayoutEngine &operator=(const LayoutEngine &) = delete;

    // The next complete page, or null when the report has ended. Throws r13::Error on a bad
    // template or data, LayoutCancelled when cancelled, and whatever a hook throws.
    std::shared_ptr<Page> nextPage();
    bool atEnd() const;
    int pagesDone() const;
    // The data had no row (known once the first page is asked for).
    bool emptyResult() const;

    // Once the report has ended: one more page, numbered after the last, with only the page
    // header and footer (room for what goes after the report, such as a signature's line).
    std::shared_ptr<Page> closingPage();

    // The report laid out as one block, without pages (sub-reports).
    Block layoutAsBlock();

private:
    // The run's state: its jobs, the page being filled, the calculated values (layoutengine.cpp).
    class Impl;
    std::unique_ptr<Impl> d;
};

} // namespace r13::reportengine
