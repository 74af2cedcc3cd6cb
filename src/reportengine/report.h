// The report: a template, its data pipelines and event handlers, and the runs that turn them
// into pages. One Report lives as long as its owner (a report form); changes made to its
// elements hold across runs.
//
// A run lays out pages for one output device:
//  - start(): incremental screen run on the calling (UI) thread. Layout proceeds in short slices
//    from the event loop; pages are published through pageAdded() as soon as each is complete, so
//    the first page shows before the report is finished. cancel() stops it between bands.
//  - run(): the same run, synchronously, to the end (throws on error).
//  - exportPdf(), print(), runPages(): a fresh run streamed straight to that output (runPages:
//    to a writer outside the engine, such as the command line's PNG pages); pages are not kept
//    in memory.
// Every run measures text from the font files (see textmeasurer.h), so all outputs get the same
// pages.
// Each run calls the handlers again: beforePrint once, then a band's handler each time that
// band is about to print. A handler may change elements; an exception thrown by a handler ends
// the run (failed() for start(), the exception itself for the synchronous calls).
//
// Thread: every call on the thread that owns the object.
#pragma once

#include "core/error.h"
#include "reportengine/page.h"
#include "reportengine/reporttemplate.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;

namespace r13::reportengine {

class DataPipeline;
class PdfSigner;
class PageStore;
class LayoutEngine;

struct PrintOptions {
    QString printerName;   // empty: the print system's default printer
    int copies = 1;
    int fromPage = 0;      // 1-based inclusive range; 0 and 0: every page
    int toPage = 0;
    QString jobTitle;      // empty: the report's caption
    QString outputFile;    // the print dialog's "print to file": the pages go there as a PDF, not to a printer
    // Fills printer, copies, page range and any file chosen instead of a printer from a QPrinter
    // (after a print dialog).
    static PrintOptions fromPrinter(const QPrinter &printer);
};

// A page range in which the report has no page (3 to 5 of a 2-page report): nothing was printed
// or written. Carries the range as asked and the report's page count.
class PageRangeError : public Error {
public:
    PageRangeError(int fromPage, int toPage, int pageCount);
    int fromPage() const { return m_from; }
    int toPage() const { return m_to; }   // 0: to the end
    int pageCount() const { return m_pages; }

private:
    int m_from, m_to, m_pages;
};

class Report : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void()>;
    explicit Report(QObject *parent = nullptr);
    ~Report() override;

    // Loads a template from its data file text (JSON). Throws r13::Error naming the unknown band,
    // element, property or field and where it was found. Replaces any template loaded before.
    void loadTemplate(const QByteArray &data, const QString &sourceName = QString());
    ReportTemplate &reportTemplate();
    const ReportTemplate &reportTemplate() const;

    // An element by name (sub-reports and regions included); throws r13::Error when unknown.
    Element &element(const QString &name);
    Band &band(const QString &name);

    // Attaches a data source to a pipeline named in the template. Not owned; must outlive runs.
    void setPipeline(const QString &name, DataPipeline *pipeline);

    // Events: before the run prints anything, and before a band prints (by band name).
    void setBeforePrint(Handler handler);
    void setBandBeforePrint(const QString &bandName, Handler handler);

    // --- Screen run (for the viewer) ---------------------------------------------------------
    void start();
    void run();
    void cancel();
    bool isRunning() const;
    bool isFinished() const;   // the last run ended normally (not cancelled or failed)
    bool foundNoRows() const;  // ... and its data had no row
    int pageCount() const;     // pages published so far by the last screen run
    QString statusText() const;
    // A page of the last screen run (0-based); null when out of range. Pages are kept out of
    // memory and read back on demand; holding the pointer keeps the page alive.
    PagePtr page(int index) const;
    QSizeF pageSizeMm() const;

    // Draws a page with the painter's current transform mapping millimetres to its device: the
    // caller scales (device pixels per mm) and fills the background.
    static void paintPage(const Page &page, QPainter &painter);

    // --- Device runs ------------------------------------------------------------------------
    // Writes the report as PDF (fonts embedded as subsets, text selectable) into the file path,
    // made or emptied first. Where a finished file goes, and how it replaces an earlier one, is
    // the caller's (core/outputfile.h): a failed run leaves a partial file here. Returns the
    // number of pages. Throws r13::Error. With a signer (see PdfSigner), the PDF is signed as it
    // is written; when the signer wants a visible line and the last page has no room for it, one
    // more page with the page header and footer carries it. fromPage/toPage (1-based, inclusive;
    // 0: no bound) keep only those pages, the pages keeping their numbers; PageRangeError when
    // the report has none of them. The document's Title is the report's caption.
    int exportPdf(const QString &path, PdfSigner *signer = nullptr, int fromPage = 0, int toPage = 0);
    // Lays out every page of one run and hands each to sink as it is done, for a writer outside
    // the engine (draw it with paintPage()). Returns the number of pages. Throws r13::Error when
    // the run is cancelled or runs out of memory, and whatever the sink throws.
    int runPages(const std::function<void(const Page &)> &sink);
    // Sends the report to the print system (the same PDF, through CUPS), on the report's paper
    // whatever the queue's default, named after options.jobTitle or else the report's caption.
    // Throws PageRangeError when the range holds none of the report's pages, r13::Error when
    // the printer or the print system refuses the job. With options.outputFile the chosen pages
    // are written to that file instead (as an export writes it) and nothing is printed.
    void print(const PrintOptions &options = PrintOptions());

    // Starts loading, on a thread of its own, the fonts the template's texts use (their files
    // and measuring tables, made once per process), and returns at once: called when a run
    // starts reading its data, the first page then finds them ready instead of waiting for them
    // after its first rows. A font that cannot be loaded fails the run's layout as before.
    void prepareFonts();

    // Called by every run for every page as it is laid out (benchmarks, tests); may be empty.
    void setPageObserver(std::function<void(const Page &)> observer);
    // Makes runs record where each element was laid out (DrawOp::Box), for tests and tools.
    void setRecordBoxes(bool on);

signals:
    void pageAdded(int pageCount);          // a new page is ready (screen run)
    void progress(int pagesDone);           // pages laid out so far (any run)
    void statusChanged(const QString &text);
    void finished();                        // the screen run ended normally
    void cancelled();
    void failed(const QString &message);    // the screen run ended with an error

private:
    void runSlice();
    void publish(std::shared_ptr<Page> page);
    void setStatus(const QString &text);
    const ReportTexts &texts() const;
    std::unique_ptr<LayoutEngine> makeEngine();

    // The template, pipelines, handlers and the state of the screen run (report.cpp).
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace r13::reportengine
