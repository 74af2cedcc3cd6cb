// The report object: template, pipelines and handlers, the incremental screen run, and the
// device runs (PDF, Qt's PDF writer, PNG, printer).
#include "reportengine/report.h"

#include "core/error.h"
#include "core/outputfile.h"
#include "reportengine/layoutengine.h"
#include "reportengine/pagestore.h"
#include "reportengine/pdfwriter.h"
#include "reportengine/templateloader.h"
#include "reportengine/textmeasurer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTimer>
#include <future>
#include <new>
#include <set>
#include <system_error>
#include <type_traits>

namespace r13::reportengine {

namespace {
// One measurer serves the engines made here; the function-local static is built on the first call
// and lives until the program ends, so an engine may keep a reference to it.
const TextMeasurer &fileMeasurer()
{
    static TextMeasurer m;
    return m;
}
// A slice of the screen run; the event loop runs between slices so the window stays live.
constexpr int kSliceMs = 40;

QString outOfMemoryMessage()
{
    return QStringLiteral("Out of memory: the report needs more memory than this process may use");
}

// The print system's name for a paper: its standard name (A4) where it is one, else its size.
QString mediaName(const QSizeF &paperMm)
{
    // FuzzyMatch lets a size that is slightly off still find its standard paper. 210 x 297 mm
    // gives "A4", while 80 x 200 mm matches none and becomes "Custom.80x200mm".
    const QPageSize size(paperMm, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    if (size.id() != QPageSize::Custom)
        return size.key();
    return QStringLiteral("Custom.%1x%2mm").arg(paperMm.width()).arg(paperMm.height());
}
} // namespace

// An upper bound of zero or less means no upper bound and reads "end": from 8, to 0 on a report of
// 5 pages gives "8-end holds none of the report's 5 page(s)". The raw numbers are kept beside the
// text, so a caller can word its own message.
PageRangeError::PageRangeError(int fromPage, int toPage, int pageCount)
    : Error(QStringLiteral("The page range %1-%2 holds none of the report's %3 page(s)")
                .arg(fromPage)
                .arg(toPage > 0 ? QString::number(toPage) : QStringLiteral("end"))
                .arg(pageCount)),
      m_from(fromPage), m_to(toPage), m_pages(pageCount)
{
}

// The page bounds are read only when the printer is set to a page range; otherwise they keep their
// defaults. A file name is taken only for PDF output, and a non-empty one makes print() write that
// file and start no print job.
PrintOptions PrintOptions::fromPrinter(const QPrinter &printer)
{
    PrintOptions o;
    o.printerName = printer.printerName();
    o.copies = std::max(1, printer.copyCount());
    if (printer.printRange() == QPrinter::PageRange) {
        o.fromPage = printer.fromPage();
        o.toPage = printer.toPage();
    }
    o.jobTitle = printer.docName();
    if (printer.outputFormat() == QPrinter::PdfFormat)
        o.outputFile = printer.outputFileName();
    return o;
}

// State behind the report's public calls. A screen run keeps its engine here between slices,
// whereas run() and the device runs hold theirs in a local variable, so `running` can be true
// while `screenRun` is null.
struct Report::Impl {
    std::unique_ptr<ReportTemplate> templ;
    // Plain pointers that are never deleted here: the caller keeps each pipeline alive for as long
    // as a run may read it.
    QHash<QString, DataPipeline *> pipelines;
    Handler beforePrint;
    QHash<QString, Handler> bandHandlers;
    std::unique_ptr<LayoutEngine> screenRun;
    std::unique_ptr<PageStore> store;
    std::function<void(const Page &)> pageObserver;
    QString status;
    bool running = false;
    bool finished = false;
    bool emptyResult = false;
    // Polled by the engine through the hook set in makeEngine(), which also clears it for the new
    // run.
    bool cancelRequested = false;
    bool recordBoxes = false;
    // True while runSlice() is on the stack. cancel() must not destroy the engine then, because
    // the engine may be the one calling.
    bool inSlice = false;
    std::future<void> fontsPrepared;  // waited for by the destructor, if still under way
};

Report::Report(QObject *parent) : QObject(parent), d(std::make_unique<Impl>())
{
    d->templ = std::make_unique<ReportTemplate>();
}

Report::~Report() = default;

// The row result counts only together with `finished`: start() and run() clear `finished` but
// leave the previous run's `emptyResult` standing until the new run ends.
bool Report::foundNoRows() const
{
    return d->finished && d->emptyResult;
}

void Report::setRecordBoxes(bool on)
{
    d->recordBoxes = on;
}

// The old template is destroyed once the new one has loaded, and references got from element(),
// band() or reportTemplate() die with it. If loading throws, the old template stays. Band handlers
// are kept by name, so one whose band the new template lacks makes the next makeEngine() throw.
void Report::loadTemplate(const QByteArray &data, const QString &sourceName)
{
    d->templ = reportengine::loadTemplate(data, sourceName);
}

ReportTemplate &Report::reportTemplate() { return *d->templ; }
const ReportTemplate &Report::reportTemplate() const { return *d->templ; }

Element &Report::element(const QString &name)
{
    Element *e = d->templ->findElement(name);
    if (!e)
        throw Error(QStringLiteral("Report '%1' has no element '%2'").arg(d->templ->name, name));
    return *e;
}

Band &Report::band(const QString &name)
{
    Band *b = d->templ->findBand(name);
    if (!b)
        throw Error(QStringLiteral("Report '%1' has no band '%2'").arg(d->templ->name, name));
    return *b;
}

void Report::setPipeline(const QString &name, DataPipeline *pipeline) { d->pipelines.insert(name, pipeline); }

void Report::setBeforePrint(Handler handler) { d->beforePrint = std::move(handler); }

void Report::setBandBeforePrint(const QString &bandName, Handler handler)
{
    band(bandName);  // an unknown band is an error now, not at the next run
    d->bandHandlers.insert(bandName, std::move(handler));
}

void Report::setPageObserver(std::function<void(const Page &)> observer) { d->pageObserver = std::move(observer); }

// Loads the faces the template uses on a thread of its own, ahead of the layout. The future is
// never consumed, so it stays valid and later calls return at once, even after another template is
// loaded.
void Report::prepareFonts()
{
    if (d->fontsPrepared.valid())
        return;
    // Collected before the thread starts, so the thread works on its own set and never touches the
    // template, which the caller may go on changing.
    std::set<FontFace> faces;
    for (const Element *e : d->templ->allElements())
        faces.insert(faceOf(e->font.bold, e->font.italic));
    try {
        d->fontsPrepared = std::async(std::launch::async, [faces = std::move(faces)] {
            try {
                const TextMeasurer measurer;
                for (const FontFace face : faces)
                    measurer.prepare(face);
            } catch (const Error &) {
                // The layout meets the same error and reports it.
            }
        });
    } catch (const std::system_error &) {
        // No thread to spare: the fonts load when the layout first needs them.
    }
}

// Builds the engine for each kind of run, with the date and time fixed at this moment. The cancel
// hook captures `this`, so an engine must not outlive its report.
std::unique_ptr<LayoutEngine> Report::makeEngine()
{
    LayoutHooks hooks;
    hooks.beforePrint = d->beforePrint;
    // Handlers are stored by band name and turned into band addresses here, so they fit the
    // template in force at the start of the run.
    for (auto it = d->bandHandlers.begin(); it != d->bandHandlers.end(); ++it)
        hooks.beforeBand.insert(&band(it.key()), it.value());
    hooks.cancelRequested = [this] { return d->cancelRequested; };
    hooks.recordBoxes = d->recordBoxes;
    // Without this, a cancel() from an earlier run would stop the new one as soon as its engine
    // asked.
    d->cancelRequested = false;
    return std::make_unique<LayoutEngine>(*d->templ, d->pipelines, fileMeasurer(), std::move(hooks),
                                          QDateTime::currentDateTime());
}

const ReportTexts &Report::texts() const { return d->templ->settings.texts; }

void Report::setStatus(const QString &text)
{
    if (text == d->status)
        return;
    d->status = text;
    emit statusChanged(text);
}

// --- Screen run -----------------------------------------------------------------------------

void Report::start()
{
    if (d->running)
        cancel();
    d->store = std::make_unique<PageStore>();
    d->screenRun = makeEngine();
    d->running = true;
    d->finished = false;
    setStatus(texts().laying.arg(countText(1)));
    // The first page is laid out from the event loop, after start() has returned, so the caller
    // can still connect to the page signals. With `this` as context, the call is dropped if the
    // report is destroyed first.
    QTimer::singleShot(0, this, &Report::runSlice);
}

// Lays out pages until the slice's time is used up, then queues itself again. The clock is checked
// only between pages: with pages of 15 ms it is read at 0, 15, 30 and 45 ms, so three pages are
// done. One slow page can overrun the slice.
void Report::runSlice()
{
    // A slice already queued still fires after cancel() or run() has dropped the engine; it must
    // then do nothing.
    if (!d->running || !d->screenRun)
        return;
    QElapsedTimer timer;
    timer.start();
    d->inSlice = true;
    const auto leave = qScopeGuard([this] { d->inSlice = false; });
    try {
        while (timer.elapsed() < kSliceMs) {
            std::shared_ptr<Page> page = d->screenRun->nextPage();
            if (!page) {
                // The state is settled before any signal goes out, so a receiver sees a finished
                // report. The empty result has to be read before the engine is released.
                d->running = false;
                d->finished = true;
                d->emptyResult = d->screenRun->emptyResult();
                d->screenRun.reset();
                setStatus(d->emptyResult ? texts().noRows : texts().finished.arg(countText(pageCount())));
                emit finished();
                return;
            }
            publish(std::move(page));
        }
    } catch (const LayoutCancelled &) {
        d->running = false;
        d->screenRun.reset();
        setStatus(texts().cancelled);
        emit cancelled();
        return;
    } catch (const SilentAbort &) {
        // Unlike a cancel, this leaves the status text as it was; receivers still get cancelled().
        d->running = false;
        d->screenRun.reset();
        emit cancelled();
        return;
    } catch (const Error &e) {
        d->running = false;
        d->screenRun.reset();
        setStatus(e.message());
        emit failed(e.message());
        return;
    } catch (const std::bad_alloc &) {
        // The engine is released first, which gives back the memory it held before the message
        // strings are built. Pages already stored stay available.
        d->running = false;
        d->screenRun.reset();
        setStatus(outOfMemoryMessage());
        emit failed(outOfMemoryMessage());
        return;
    } catch (const std::exception &e) {
        d->running = false;
        d->screenRun.reset();
        setStatus(QString::fromLocal8Bit(e.what()));
        emit failed(QString::fromLocal8Bit(e.what()));
        return;
    }
    QTimer::singleShot(0, this, &Report::runSlice);
}

// The page is stored before anyone is told of it, so a receiver of pageAdded(n) can fetch it at
// once as page(n - 1).
void Report::publish(std::shared_ptr<Page> page)
{
    d->store->append(*page);
    if (d->pageObserver)
        d->pageObserver(*page);
    const int n = d->store->count();
    // The status names the page now being laid out, not the one just stored: after the third page
    // it shows 4.
    setStatus(texts().laying.arg(countText(n + 1)));
    emit pageAdded(n);
    emit progress(n);
}

// Lays out the whole report before returning, with the same page signals as the screen run.
// Failures are thrown to the caller instead of being sent through failed().
void Report::run()
{
    d->store = std::make_unique<PageStore>();
    // Ends a screen run still under way without a signal; its queued slice finds no engine and
    // returns.
    d->screenRun.reset();
    auto engine = makeEngine();
    d->running = true;
    d->finished = false;
    try {
        while (std::shared_ptr<Page> page = engine->nextPage())
            publish(std::move(page));
    } catch (const LayoutCancelled &) {
        d->running = false;
        emit cancelled();
        return;
    } catch (const std::bad_alloc &) {
        d->running = false;
        throw Error(outOfMemoryMessage());
    } catch (...) {
        d->running = false;
        throw;
    }
    d->running = false;
    d->finished = true;
    d->emptyResult = engine->emptyResult();
    setStatus(d->emptyResult ? texts().noRows : texts().finished.arg(countText(pageCount())));
    emit finished();
}

void Report::cancel()
{
    // During run() or a device run this flag is all that happens: the engine sees it through its
    // hook and ends the run by throwing LayoutCancelled.
    d->cancelRequested = true;
    // Inside a slice (a page signal's receiver cancels) the slice stops at its next band.
    if (d->inSlice)
        return;
    // Between slices nothing on the stack uses the engine, so it can be destroyed right here.
    if (d->running && d->screenRun) {
        d->running = false;
        d->screenRun.reset();
        setStatus(texts().cancelled);
        emit cancelled();
    }
}

bool Report::isRunning() const { return d->running; }
bool Report::isFinished() const { return d->finished; }
int Report::pageCount() const { return d->store ? d->store->count() : 0; }
QString Report::statusText() const { return d->status; }

PagePtr Report::page(int index) const { return d->store ? d->store->page(index) : nullptr; }

QSizeF Report::pageSizeMm() const { return d->templ->settings.paperMm; }

// --- Painting -------------------------------------------------------------------------------

void Report::paintPage(const Page &page, QPainter &painter)
{
    // Page coordinates are in millimetres, so the caller must have scaled the painter to that
    // unit. Its state is the same again on return.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Text is drawn at a large pixel size and scaled down, so its advances follow the outlines
    // (unhinted) at any zoom, as the layout measured them.
    constexpr int kTextPixels = 200;
    std::array<QFont, kFontFaceCount> fonts;
    for (int f = 0; f < kFontFaceCount; ++f) {
        fonts[f] = qtFont(FontFace(f));
        fonts[f].setPixelSize(kTextPixels);
    }
    for (const DrawOp &op : page.ops) {
        switch (op.kind) {
        case DrawOp::Text: {
            // Points to millimetres, then per font pixel: 10 pt is 3.53 mm, divided by 200 pixels
            // gives a scale of about 0.0176.
            const double scale = op.size * 25.4 / 72.0 / kTextPixels;
            painter.save();
            painter.translate(op.x, op.y);
            painter.scale(scale, scale);
            painter.setFont(fonts[int(op.face)]);
            painter.setPen(QColor::fromRgba(op.color));
            painter.drawText(QPointF(0, 0), screenText(op.face, page.texts.at(op.index)));
            painter.restore();
            break;
        }
        case DrawOp::Rect: {
            const QRectF r(op.x, op.y, op.w, op.h);
            if (qAlpha(op.color))
                painter.fillRect(r, QColor::fromRgba(op.color));
            // The outline is black whatever the fill colour. Width 0 means no outline and must be
            // skipped, since Qt draws a pen of width 0 as a line one pixel wide.
            if (op.size > 0) {
                QPen pen(Qt::black, op.size);
                pen.setJoinStyle(Qt::MiterJoin);
                painter.setPen(pen);
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(r);
            }
            break;
        }
        case DrawOp::Line: {
            QPen pen(QColor::fromRgba(op.color), op.size);
            // Qt's default square cap would lengthen the line by half its width at each end.
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            painter.drawLine(QPointF(op.x, op.y), QPointF(op.x2, op.y2));
            break;
        }
        case DrawOp::Image:
            painter.drawImage(QRectF(op.x, op.y, op.w, op.h), page.images.at(op.index));
            break;
        case DrawOp::Box:
            break;
        }
    }
    painter.restore();
}

// --- Device runs ----------------------------------------------------------------------------

namespace {
// Lays out every page and hands each to the sink as it is done (the sink takes the page, or
// reads it through a const reference).
template <typename Sink>
int runToDevice(Report &report, LayoutEngine &engine, const std::function<void(const Page &)> &observer, Sink sink)
{
    int pages = 0;
    try {
        while (std::shared_ptr<Page> page = engine.nextPage()) {
            // The observer comes first because the sink may take the page away.
            if (observer)
                observer(*page);
            if constexpr (std::is_invocable_v<Sink, std::shared_ptr<Page>>)
                sink(std::move(page));
            else
                sink(*page);
            ++pages;
            // Counts pages laid out, including those a sink then leaves out.
            emit report.progress(pages);
        }
    } catch (const LayoutCancelled &) {
        throw Error(QStringLiteral("The report was cancelled"));
    } catch (const std::bad_alloc &) {
        // Unwinding has given back what the run held, so the message has room.
        throw Error(outOfMemoryMessage());
    }
    return pages;
}
} // namespace

// The whole report is laid out even for a range; pages outside it are dropped afterwards by their
// own number. A bound of zero or less is open, so from 3, to 0 keeps page 3 onwards.
int Report::exportPdf(const QString &path, PdfSigner *signer, int fromPage, int toPage)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    // Declared after the file, so it is destroyed before it: when something throws, the writer's
    // worker has stopped before the device goes away.
    PdfWriter writer(&file, d->templ->settings.displayCaption(), signer);
    const std::unique_ptr<LayoutEngine> engine = makeEngine();
    // The callback refers to the local engine, which therefore has to live until finish() has
    // returned.
    writer.setClosingPage([&engine]() -> std::shared_ptr<const Page> { return engine->closingPage(); });
    // The writer takes each page to its worker; layout goes on meanwhile.
    int kept = 0;
    const int laidOut = runToDevice(*this, *engine, d->pageObserver, [&](std::shared_ptr<Page> p) {
        if ((fromPage > 0 && p->number < fromPage) || (toPage > 0 && p->number > toPage))
            return;
        ++kept;
        writer.addPage(std::move(p));
    });
    if (kept == 0 && (fromPage > 0 || toPage > 0))
        throw PageRangeError(fromPage, toPage, laidOut);
    // The count is of pages written, so it leaves out those outside the range and includes a
    // closing page added for the signature.
    const int pages = writer.finish();
    // Written data may still sit in the file's buffer; a full disk can show up only here or at the
    // close below.
    if (!file.flush() || file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    return pages;
}

int Report::runPages(const std::function<void(const Page &)> &sink)
{
    const std::unique_ptr<LayoutEngine> engine = makeEngine();
    return runToDevice(*this, *engine, d->pageObserver, sink);
}

void Report::print(const PrintOptions &options)
{
    if (!options.outputFile.isEmpty()) {
        // "Print to file" in the print dialog: the person asked for a file, so no job may reach a
        // printer; the file follows every report output's rules (whole or not at all).
        OutputFile output(options.outputFile);
        // If the export throws, commit() is not reached. The printer name and the number of copies
        // play no part here.
        exportPdf(output.path(), nullptr, options.fromPage, options.toPage);
        output.commit();
        return;
    }
    // The folder and its PDF are deleted when this function returns, so lp has to be waited for
    // below.
    QTemporaryDir dir;
    if (!dir.isValid())
        throw Error(QStringLiteral("Cannot create a temporary folder for printing"));
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    // Exported whole; the range goes to lp instead, and the page count is needed to check it.
    const int pages = exportPdf(pdf);
    QStringList args;
    if (!options.printerName.isEmpty())
        args << QStringLiteral("-d") << options.printerName;
    args << QStringLiteral("-n") << QString::number(std::max(1, options.copies));
    args << QStringLiteral("-t")
         << (options.jobTitle.isEmpty() ? d->templ->settings.displayCaption() : options.jobTitle);
    // The pages are laid out for the report's paper: the job says so, or a queue whose default is
    // another paper (Letter) shrinks them onto it.
    args << QStringLiteral("-o") << QStringLiteral("media=%1").arg(mediaName(d->templ->settings.paperMm));
    if (options.fromPage > 0 || options.toPage > 0) {
        // Open or excessive bounds are fitted to the document: on 12 pages, 10 to 20 becomes
        // "10-12" and 0 to 3 becomes "1-3". From 15 onwards gives 15 > 12 and is refused before lp
        // starts.
        const int from = std::max(1, options.fromPage);
        const int to = options.toPage > 0 ? std::min(options.toPage, pages) : pages;
        if (from > to)
            throw PageRangeError(options.fromPage, options.toPage, pages);
        args << QStringLiteral("-P") << QStringLiteral("%1-%2").arg(from).arg(to);
    }
    // The "--" ends the options, so what follows is read as a file name. The arguments go to lp as
    // a list without a shell, so a job title with spaces or quotes needs no escaping.
    args << QStringLiteral("--") << pdf;
    QProcess lp;
    lp.start(QStringLiteral("lp"), args);
    if (!lp.waitForStarted(10000))
        throw Error(QStringLiteral("The print system is not available (lp: %1)").arg(lp.errorString()));
    lp.waitForFinished(120000);
    if (lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0) {
        const QString message = QString::fromLocal8Bit(lp.readAllStandardError()).trimmed();
        throw Error(QStringLiteral("Printing failed: %1").arg(message.isEmpty() ? QStringLiteral("lp exit code %1").arg(lp.exitCode()) : message));
    }
}

} // namespace r13::reportengine
