// r13 render: the R13 report of a plant database, run as the filter form runs it (the same
// filters, steps and print-time handlers), written to PDF (and PNG pages, and an XLSX workbook).
// r13 bench-render: the same run timed, beside the same pages drawn through Qt's own PDF writer
// or the same rows written as a workbook.
#include "command.h"
#include "options.h"
#include "pngfolder.h"
#include "qtwriters.h"
#include "reportsession.h"

#include "data/global_library.h"
#include "data/talva7.h"
#include "db/clientdataset.h"
#include "core/error.h"
#include "core/formats.h"
#include "core/outputfile.h"
#include "db/query.h"
#include "reportengine/page.h"
#include "reportengine/pdfsigner.h"
#include "reportengine/report.h"
#include "reports/datasetpipeline.h"
#include "reports/pdfsigning.h"
#include "reports/reportresources.h"
#include "reports/reportworkbook.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>
#include <sys/resource.h>

using namespace r13;

namespace {

using namespace r13::cli;

struct RenderOutputs {
    QString pdf, qtPdf, png, xlsx;
    int dpi = 150;
};

// The options of render, bench-render and preview: the connection, the report's filters and
// display options, and where the report goes.
const OptionNames kRenderOptions = kConnectionOptions + OptionNames{QStringLiteral("filters"), QStringLiteral("pdf"),
                                                                     QStringLiteral("qt-pdf"), QStringLiteral("png"),
                                                                     QStringLiteral("dpi"), QStringLiteral("xlsx")};

// render alone writes the module's PDF as a plant gets it: signed when configured.
const OptionNames kRenderOnlyOptions = kRenderOptions + OptionNames{QStringLiteral("no-sign")};

QString renderUsage()
{
    return QStringLiteral("usage: r13 render --db FILE --user U [--password-file FILE] [options] (--pdf OUT | --png DIR | --qt-pdf OUT | --xlsx OUT)\n"
                          "The PDF is signed when the module configuration has a [signature] group; --no-sign makes a draft.\n\n") +
           optionsHelp(kRenderOnlyOptions);
}

QString benchRenderUsage()
{
    return QStringLiteral("usage: r13 bench-render [--writer r13|qt|xlsx] (--synthetic ROWS | --db FILE --user U [--password-file FILE] [options])\n"
                          "Prints one row of figures: rows, pages, first page and whole run from the click, pages/s, peak memory,\n"
                          "the process's CPU seconds (user and system, every thread).\n"
                          "With --writer xlsx the run writes the workbook instead (no pages; --xlsx OUT keeps it).\n\n") +
           optionsHelp(OptionNames{QStringLiteral("writer"), QStringLiteral("synthetic"), QStringLiteral("rows-csv")} +
                       kRenderOptions);
}

// One render: the session, the report's rows fetched as the filter form's button does, the
// report with its print-time handlers.
class RenderJob {
public:
    explicit RenderJob(const Args &args) : m_session(args)
    {
        // The summary band waits for the legend: the time it waits is the legend's share.
        reports::ReportRun &r = m_session.run();
        r.report().setBandBeforePrint(QStringLiteral("ppSummaryBand1"), [this, &r] {
            QElapsedTimer timer;
            timer.start();
            r.ppSummaryBand1BeforePrint();
            m_legendSeconds += timer.nsecsElapsed() / 1e9;
        });
    }

    void fetch()
    {
        Progress progress(QStringLiteral("render"));
        progress.show(QStringLiteral("reading the report's rows"));
        m_session.prepare();
    }

    reports::ReportRun &run() { return m_session.run(); }
    reportengine::Report &report() { return m_session.run().report(); }
    int rowCount() { return m_session.run().rows().recordCount(); }
    bool isFetching() { return m_session.run().rows().isLoading(); }
    // Seconds the summary band waited for the legend during the run.
    double legendSeconds() const { return m_legendSeconds; }

private:
    ReportSession m_session;
    double m_legendSeconds = 0;
};

// Shows the pages laid out so far while a device run goes on.
class PageProgress {
public:
    PageProgress(reportengine::Report &report, const QString &what) : m_progress(QStringLiteral("render"))
    {
        m_connection = QObject::connect(&report, &reportengine::Report::progress, [this, what](int pages) {
            m_progress.show(QStringLiteral("%1: %2 page(s)").arg(what).arg(pages));
        });
    }
    ~PageProgress() { QObject::disconnect(m_connection); }

private:
    Progress m_progress;
    QMetaObject::Connection m_connection;
};

long peakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// CPU seconds the process has used so far, user and system, all threads: on a shared machine the
// wall clock says more about the neighbours than about the run.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int render(const QStringList &argv)
{
    const Args args(QStringLiteral("render"), argv, kRenderOnlyOptions);
    RenderOutputs o;
    o.pdf = args.value(QStringLiteral("pdf"));
    o.qtPdf = args.value(QStringLiteral("qt-pdf"));
    o.png = args.value(QStringLiteral("png"));
    o.xlsx = args.value(QStringLiteral("xlsx"));
    o.dpi = args.intValue(QStringLiteral("dpi"), 150);
    if (o.pdf.isEmpty() && o.png.isEmpty() && o.qtPdf.isEmpty() && o.xlsx.isEmpty())
        throw UsageError(QStringLiteral("say where the report goes: --pdf OUT, --png DIR, --qt-pdf OUT or --xlsx OUT"));
    {
        // Standard output holds one file.
        int toStdout = 0;
        for (const QString &target : {o.pdf, o.qtPdf, o.xlsx})
            toStdout += !target.isEmpty() && OutputFile::isStandardOutput(target);
        if (toStdout > 1)
            throw UsageError(QStringLiteral("only one of --pdf, --qt-pdf and --xlsx can go to standard output"));
    }
    RenderJob job(args);
    // Connected, the run knows every file it reads (the database, the configuration, the
    // certificate, a password file): none of them is a target, which is said before anything runs.
    for (const QString &target : {o.pdf, o.qtPdf, o.xlsx})
        if (!target.isEmpty())
            refuseProtectedInput(target);
    // The certificate is checked before the report runs. A signed PDF is made whole in a file
    // first (its signature goes last, into room kept for it); a FIFO or standard output gets it
    // copied from there once complete, as any PDF of ours.
    const std::unique_ptr<reportengine::PdfSigner> signer =
        o.pdf.isEmpty() || args.has(QStringLiteral("no-sign")) ? nullptr : reports::configuredPdfSigner();
    job.fetch();
    // With a PDF going to standard output, the summary lines go to standard error.
    const bool pdfToStdout = OutputFile::isStandardOutput(o.pdf) || OutputFile::isStandardOutput(o.qtPdf) ||
                             OutputFile::isStandardOutput(o.xlsx);
    QTextStream out(pdfToStdout ? stderr : stdout);
    auto &report = job.report();
    if (!o.pdf.isEmpty()) {
        PageProgress progress(report, o.pdf);
        const reports::WrittenOutput written = job.run().writeTo(o.pdf, reports::OutputFormat::Pdf, signer.get());
        out << written.file << ": " << written.pages << " page(s), " << written.rows << " row(s)"
            << (signer ? QStringLiteral(", signed by %1").arg(signer->signerName()) : QString()) << "\n";
    }
    if (!o.qtPdf.isEmpty()) {
        PageProgress progress(report, o.qtPdf);
        OutputFile file(o.qtPdf);
        const int pages = exportPdfWithQt(report, file.path());
        file.commit();
        out << o.qtPdf << ": " << pages << " page(s) through QPdfWriter\n";
    }
    if (!o.png.isEmpty()) {
        PageProgress progress(report, o.png);
        PngFolder folder(o.png);
        const QStringList files = folder.commit(exportPng(report, folder.path(), o.dpi));
        out << o.png << ": " << files.size() << " PNG page(s) at " << o.dpi << " dpi\n";
    }
    if (!o.xlsx.isEmpty()) {
        Progress progress(QStringLiteral("render"));
        progress.show(QStringLiteral("%1: writing the workbook").arg(o.xlsx));
        const reports::WrittenOutput written = job.run().writeTo(o.xlsx, reports::OutputFormat::Xlsx);
        out << written.file << ": " << written.rows << " row(s)" << (written.legend ? ", legend" : "") << "\n";
    }
    return 0;
}

// Rows in the shape of the report query, made in memory: an order every 40 rows, an entry date
// every 500, a status that wraps now and then. They are made on a worker in blocks, each block a
// client dataset of its own that the engine reads once the worker has finished it: the engine
// lays out the first rows while the last are still being made, as a real run lays out the
// report's rows while they are still being fetched. Measures the engine without the database.
class SyntheticRows : public reportengine::DataPipeline {
public:
    explicit SyntheticRows(int rows) : m_rows(std::max(0, rows))
    {
        using db::DataType;
        auto text = [](const char *n) { return db::FieldDef{QString::fromLatin1(n), DataType::WideString, 200}; };
        auto num = [](const char *n) { return db::FieldDef{QString::fromLatin1(n), DataType::Double}; };
        m_fields << db::FieldDef{QStringLiteral("DATA_ENTRADA"), DataType::DateTime} << text("OP_DESCRICAO") << num("OP")
                 << num("CODIGO_SIF") << text("LINHA_PRODUCAO") << text("LINHA_PRODUCAO_OP") << text("SIF")
                 << num("CAMARA") << num("LOTE") << num("SEQUENCIA_ABATE") << text("BANDA") << text("NUMERO_DIA")
                 << num("PESO") << text("HORARIO_DESOSSA") << text("DESTINO") << text("STATUS") << text("USUARIO");
        for (int i = 0; i < (m_rows + kBlockRows - 1) / kBlockRows; ++i) {
            m_blocks.push_back(std::make_unique<db::ClientDataSet>(QStringLiteral("cds_Relatorio")));
            m_blocks.back()->createDataSet(m_fields);
        }
    }
    ~SyntheticRows() override
    {
        if (m_worker.joinable())
            m_worker.join();
    }

    void start(const QElapsedTimer &clock)
    {
        m_worker = std::thread([this, &clock] {
            try {
                make();
            } catch (...) {
                std::lock_guard lock(m_mutex);
                m_error = std::current_exception();
            }
            {
                std::lock_guard lock(m_mutex);
                m_madeS = clock.nsecsElapsed() / 1e9;
                m_done = true;
            }
            m_changed.notify_all();
        });
    }
    // When the last row was made, from the clock's start.
    double madeSeconds() const
    {
        std::lock_guard lock(m_mutex);
        return m_madeS;
    }

    // Known from the start: the worker makes exactly this many.
    int rowCount() const override { return m_rows; }
    bool hasRow(int row) const override
    {
        if (row < 0 || row >= m_rows)
            return false;
        if (row < m_published.load(std::memory_order_acquire))
            return true;
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return row < m_published.load(std::memory_order_acquire) || m_done; });
        if (m_error)
            std::rethrow_exception(m_error);
        return row < m_published.load(std::memory_order_acquire);
    }
    int fieldCount() const { return int(m_fields.size()); }
    QString fieldName(int field) const { return m_fields[field].name; }
    int fieldIndex(const QString &name) const override
    {
        for (int i = 0; i < m_fields.size(); ++i)
            if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    Variant value(int row, int field) const override
    {
        return m_blocks[std::size_t(row / kBlockRows)]->valueAt(row % kBlockRows, field);
    }

private:
    // A client dataset stores its columns in arrays of 1024, 2048, 4096... values: a block fills
    // the first three exactly.
    static constexpr int kBlockRows = 1024 + 2048 + 4096;

    void make()
    {
        // The texts every row shares are made once; each row's own values are set in place.
        const Variant line = Variant::fromString(QStringLiteral("(1) DESOSSA 01"));
        const Variant sif = Variant::fromString(QStringLiteral("Serviço de Inspeção Federal - 1234"));
        const Variant sides[] = {Variant::fromString(QStringLiteral("A")), Variant::fromString(QStringLiteral("B"))};
        const Variant shortStatus = Variant::fromString(QStringLiteral("CHILE, CHINA"));
        const Variant longStatus =
            Variant::fromString(QStringLiteral("CHILE, CHINA, SINGAPURA, UNIAO EUROPEIA, HILTON, MEXICO"));
        QList<Variant> row{Variant(), Variant(), Variant(), Variant::fromDouble(1234), line, line, sif, Variant(),
                           Variant(), Variant(), Variant(), Variant(), Variant(),
                           Variant::fromString(QStringLiteral("12:34:56")), Variant::fromString(QStringLiteral("CHILE")),
                           Variant(), Variant::fromString(QStringLiteral("DEMO"))};
        const double firstDay = encodeDate(2026, 11, 16);
        for (int i = 0; i < m_rows; ++i) {
            const int op = i / 40;
            if (i % 40 == 0) {
                row[1] = Variant::fromString(QStringLiteral("%1 DIANTEIRO BOVINO - Abate: 14/11/2026").arg(op));
                row[2] = Variant::fromDouble(op);
            }
            row[0] = Variant::fromDateTime(firstDay + i / 500);
            row[7] = Variant::fromDouble(i % 9);
            row[8] = Variant::fromDouble(i % 50);
            row[9] = Variant::fromDouble(i / 2);
            row[10] = sides[i % 2];
            row[11] = Variant::fromString(QString::number(105350017099420LL + i));
            row[12] = Variant::fromDouble(40 + (i % 300) / 10.0);
            row[15] = i % 17 ? shortStatus : longStatus;
            m_blocks[std::size_t(i / kBlockRows)]->appendRecord(row);
            if ((i + 1) % kBlockRows == 0 || i + 1 == m_rows) {
                {
                    std::lock_guard lock(m_mutex);
                    m_published.store(i + 1, std::memory_order_release);
                }
                m_changed.notify_all();
            }
        }
    }

    const int m_rows;
    QList<db::FieldDef> m_fields;
    std::vector<std::unique_ptr<db::ClientDataSet>> m_blocks;
    std::thread m_worker;
    std::atomic<int> m_published{0};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_done = false;
    double m_madeS = 0;
    std::exception_ptr m_error;
};

// The synthetic rows laid out and written; with a path, the PDF is kept there (to compare the
// pages of two builds).
int benchSynthetic(int rows, const QString &writer, const QString &keepPdf)
{
    const double cpuAtStart = cpuSeconds();
    QElapsedTimer total;
    total.start();
    SyntheticRows main(rows);
    db::ClientDataSet legend(QStringLiteral("cdsLegenda"));
    legend.createDataSet(QList<db::FieldDef>{db::FieldDef{QStringLiteral("DESCRICAO_DESTINO"), db::DataType::WideString, 200}});
    reports::DataSetPipeline legendPipe(&legend);
    reportengine::Report r;
    r.loadTemplate(reports::templateData(QStringLiteral("r13")), QStringLiteral("r13.json"));
    r.setPipeline(QStringLiteral("ppBDEPipeline1"), &main);
    r.setPipeline(QStringLiteral("ppBDEPipeline2"), &legendPipe);
    r.element(QStringLiteral("ppSubReport1")).setVisible(false);
    r.element(QStringLiteral("ppRegionObservacao")).setVisible(false);
    double firstPageS = -1;
    r.setPageObserver([&](const reportengine::Page &) {
        if (firstPageS < 0)
            firstPageS = total.nsecsElapsed() / 1e9;
    });
    QTemporaryDir scratch;
    const QString target = keepPdf.isEmpty() ? scratch.filePath(QStringLiteral("bench.pdf")) : keepPdf;
    main.start(total);
    const int pages = writer == QLatin1String("qt") ? exportPdfWithQt(r, target) : r.exportPdf(target);
    const double wholeS = total.nsecsElapsed() / 1e9;
    // Rows, layout and PDF overlap: the first page and the layout are timed from the start too.
    const double cpuS = cpuSeconds() - cpuAtStart;
    QTextStream(stdout) << QStringLiteral("%1 rows=%2 pages=%3 make_rows_s=%4 first_page_s=%5 layout_and_pdf_s=%6 "
                                          "whole_run_s=%7 pages_per_s=%8 peak_mb=%9 pdf_kb=%10 cpu_s=%11\n")
                               .arg(writer)
                               .arg(rows)
                               .arg(pages)
                               .arg(main.madeSeconds(), 0, 'f', 3)
                               .arg(firstPageS, 0, 'f', 3)
                               .arg(wholeS, 0, 'f', 3)
                               .arg(wholeS, 0, 'f', 3)
                               .arg(pages / wholeS, 0, 'f', 0)
                               .arg(peakRssMb())
                               .arg(QFileInfo(target).size() / 1024)
                               .arg(cpuS, 0, 'f', 3);
    return 0;
}

// The synthetic rows as CSV, a header line and one line per row: numbers (dates as day counts)
// as they are held, texts quoted where they hold a comma or a quote. The C text floor in bench/
// reads them, so that both sides of that comparison touch the very same values.
int writeSyntheticCsv(int rows, const QString &path)
{
    SyntheticRows data(rows);
    QElapsedTimer clock;
    clock.start();
    data.start(clock);
    OutputFile output(path);
    QFile file(output.path());
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    const int fields = data.fieldCount();
    QByteArray line;
    for (int f = 0; f < fields; ++f)
        line += (f ? "," : "") + data.fieldName(f).toUtf8();
    line += '\n';
    for (int r = 0; data.hasRow(r); ++r) {
        for (int f = 0; f < fields; ++f) {
            if (f)
                line += ',';
            const Variant v = data.value(r, f);
            if (v.isNullOrEmpty())
                continue;
            if (!v.isString()) {
                line += QByteArray::number(v.toDouble(), 'g', 15);
                continue;
            }
            const QByteArray text = v.toString().toUtf8();
            if (text.contains(',') || text.contains('"'))
                line += '"' + QByteArray(text).replace("\"", "\"\"") + '"';
            else
                line += text;
        }
        line += '\n';
        if (line.size() > (1 << 20)) {
            file.write(line);
            line.clear();
        }
    }
    if (file.write(line) != line.size() || !file.flush())
        throw Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    file.close();
    output.commit();
    return 0;
}

// The same run written as a workbook: one row of figures in the columns of the PDF's row (no
// pages: the first row written stands for the first page), timed from the click.
int benchWorkbook(const Args &args, const QTemporaryDir &scratch)
{
    const QString keep = args.value(QStringLiteral("xlsx"));
    OutputFile output(keep.isEmpty() ? scratch.filePath(QStringLiteral("bench.xlsx")) : keep);
    RenderJob job(args);
    QElapsedTimer click;
    double rowsInS = -1;
    click.start();
    job.fetch();
    reports::ReportWorkbook book(job.run());
    book.setRowsWrittenObserver([&](int) { rowsInS = click.nsecsElapsed() / 1e9; });
    const reports::WorkbookSummary written = book.write(output.path());
    const double wholeS = click.nsecsElapsed() / 1e9;
    const qint64 bytes = QFileInfo(output.path()).size();
    output.commit();
    // rows_in_s: the last row in the sheet (the rows fetched and written); close_s: the rest, the
    // other sheets and the file (the sheets compressed into it).
    QTextStream(stdout) << QStringLiteral("xlsx rows=%1 pages=0 first_page_s=- rows_in_s=%2 legend_query_s=%3 whole_run_s=%4 "
                                          "close_s=%5 pages_per_s=- rows_per_s=%6 peak_mb=%7 xlsx_kb=%8\n")
                               .arg(written.rows)
                               .arg(rowsInS, 0, 'f', 3)
                               .arg(job.legendSeconds(), 0, 'f', 3)
                               .arg(wholeS, 0, 'f', 3)
                               .arg(wholeS - rowsInS, 0, 'f', 3)
                               .arg(written.rows / wholeS, 0, 'f', 0)
                               .arg(peakRssMb())
                               .arg(bytes / 1024);
    return 0;
}

// Prints one row of figures, timed from the click (the session is already connected, as the
// form's is): the first page laid out, the last row fetched, the whole run to a written PDF,
// pages per second over the whole run, the legend query, peak memory.
int benchRender(const QStringList &argv)
{
    const Args args(QStringLiteral("bench-render"), argv,
                    OptionNames{QStringLiteral("writer"), QStringLiteral("synthetic"), QStringLiteral("rows-csv")} + kRenderOptions);
    const QString writer = args.value(QStringLiteral("writer"), QStringLiteral("r13"));
    if (args.has(QStringLiteral("synthetic")))
    {
        if (args.has(QStringLiteral("rows-csv")))
            return writeSyntheticCsv(args.intValue(QStringLiteral("synthetic"), 0), args.value(QStringLiteral("rows-csv")));
        return benchSynthetic(args.intValue(QStringLiteral("synthetic"), 0), writer, args.value(QStringLiteral("pdf")));
    }
    QTemporaryDir scratch;
    if (writer == QLatin1String("xlsx"))
        return benchWorkbook(args, scratch);
    const QString pdf = args.value(QStringLiteral("pdf"));
    OutputFile output(pdf.isEmpty() ? scratch.filePath(QStringLiteral("bench.pdf")) : pdf);
    const QString target = output.path();
    RenderJob job(args);
    auto &report = job.report();
    QElapsedTimer click;
    double firstPageS = -1, rowsInS = -1, cpuAtClick = 0;
    report.setPageObserver([&](const reportengine::Page &) {
        if (firstPageS < 0)
            firstPageS = click.nsecsElapsed() / 1e9;
        if (rowsInS < 0 && !job.isFetching())
            rowsInS = click.nsecsElapsed() / 1e9;
    });
    cpuAtClick = cpuSeconds();
    click.start();
    job.fetch();
    const int pages = writer == QLatin1String("qt") ? exportPdfWithQt(report, target) : report.exportPdf(target);
    const double wholeS = click.nsecsElapsed() / 1e9;
    const double cpuS = cpuSeconds() - cpuAtClick;
    output.commit();
    QTextStream(stdout) << QStringLiteral("%1 rows=%2 pages=%3 first_page_s=%4 rows_in_s=%5 legend_query_s=%6 "
                                          "whole_run_s=%7 pages_per_s=%8 peak_mb=%9 cpu_s=%10\n")
                               .arg(writer)
                               .arg(job.rowCount())
                               .arg(pages)
                               .arg(firstPageS, 0, 'f', 3)
                               .arg(rowsInS < 0 ? wholeS : rowsInS, 0, 'f', 3)
                               .arg(job.legendSeconds(), 0, 'f', 3)
                               .arg(wholeS, 0, 'f', 3)
                               .arg(pages / wholeS, 0, 'f', 0)
                               .arg(peakRssMb())
                               .arg(cpuS, 0, 'f', 3);
    return 0;
}

} // namespace

static cli::CommandRegistrar renderReg({QStringLiteral("render"),
                                        QStringLiteral("write the R13 report to PDF or PNG (--db --user --password --line ...)"),
                                        render, renderUsage});
static cli::CommandRegistrar benchReg({QStringLiteral("bench-render"),
                                       QStringLiteral("time one report run (render options or --synthetic ROWS; --writer r13|qt)"),
                                       benchRender, benchRenderUsage});

namespace r13::cli {

// The render options' connection, report data and report run, handed to `show` (r13 preview).
int withRenderedReport(const Args &args, const std::function<int(reports::ReportRun &)> &show)
{
    RenderJob job(args);
    job.fetch();
    return show(job.run());
}

} // namespace r13::cli
