// r13 render: runs the report query on a plant database and writes the R13 report with its
// design layout to PDF (and PNG pages). r13 bench-render: the same run timed, beside the same
// pages drawn through Qt's own PDF writer.
//
// The header's filter captions come from the options and the legend from the legend query, as
// the report form will set them at print time.
#include "command.h"

#include "data/global_library.h"
#include "data/talva7.h"
#include "db/clientdataset.h"
#include "core/error.h"
#include "core/formats.h"
#include "db/query.h"
#include "reportengine/page.h"
#include "reportengine/report.h"
#include "reports/datasetpipeline.h"
#include "reports/reportresources.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <optional>
#include <sys/resource.h>

using namespace r13;

namespace {

struct RenderOptions {
    QString db, user, password, company = QStringLiteral("1");
    double line = 0;
    int familyRef = 0;
    double destination = 0;
    int sequestration = 1;
    int orderBy = 0;
    QStringList orders;
    std::optional<DateTime> slaughterFrom, slaughterTo, entryFrom, entryTo;
    QString observation;
    QString pdf, qtPdf, png;
    int dpi = 150;
    bool legend = true;
};

QString takeValue(const QStringList &args, int &i)
{
    if (i + 1 >= args.size())
        throw Error(QStringLiteral("option %1 needs a value").arg(args[i]));
    return args[++i];
}

DateTime dateArg(const QString &text, const QString &option)
{
    const auto v = parseDateTime(text);
    if (!v)
        throw Error(QStringLiteral("%1: '%2' is not a date (dd/mm/yyyy[ hh:nn[:ss]])").arg(option, text));
    return *v;
}

const char *const kUsage =
    "usage: r13 render --db FILE --user U --password P --line ID [--company N] [--family-ref N]\n"
    "       [--slaughter-from D --slaughter-to D] [--entry-from DT --entry-to DT] [--destination ID]\n"
    "       [--no-sequestration] [--orders N,N,...] [--order-by 0|1] [--observation TEXT] [--no-legend]\n"
    "       (--pdf OUT | --png DIR [--dpi N] | --qt-pdf OUT)";

RenderOptions parse(const QStringList &args, bool needOutput)
{
    RenderOptions o;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        bool ok = true;
        if (a == "--db") o.db = takeValue(args, i);
        else if (a == "--user") o.user = takeValue(args, i);
        else if (a == "--password") o.password = takeValue(args, i);
        else if (a == "--company") o.company = takeValue(args, i);
        else if (a == "--line") o.line = takeValue(args, i).toDouble(&ok);
        else if (a == "--family-ref") o.familyRef = takeValue(args, i).toInt(&ok);
        else if (a == "--destination") o.destination = takeValue(args, i).toDouble(&ok);
        else if (a == "--no-sequestration") o.sequestration = 0;
        else if (a == "--order-by") o.orderBy = takeValue(args, i).toInt(&ok);
        else if (a == "--orders") o.orders = takeValue(args, i).split(',', Qt::SkipEmptyParts);
        else if (a == "--slaughter-from") o.slaughterFrom = dateArg(takeValue(args, i), a);
        else if (a == "--slaughter-to") o.slaughterTo = dateArg(takeValue(args, i), a);
        else if (a == "--entry-from") o.entryFrom = dateArg(takeValue(args, i), a);
        else if (a == "--entry-to") o.entryTo = dateArg(takeValue(args, i), a);
        else if (a == "--observation") o.observation = takeValue(args, i);
        else if (a == "--no-legend") o.legend = false;
        else if (a == "--pdf") o.pdf = takeValue(args, i);
        else if (a == "--qt-pdf") o.qtPdf = takeValue(args, i);
        else if (a == "--png") o.png = takeValue(args, i);
        else if (a == "--dpi") o.dpi = takeValue(args, i).toInt(&ok);
        else throw Error(QStringLiteral("unknown option '%1'\n%2").arg(a, QLatin1String(kUsage)));
        if (!ok)
            throw Error(QStringLiteral("option %1: not a number").arg(a));
    }
    if (o.db.isEmpty() || o.user.isEmpty() || o.line == 0)
        throw Error(QStringLiteral("--db, --user and --line are required\n%1").arg(QLatin1String(kUsage)));
    if (needOutput && o.pdf.isEmpty() && o.png.isEmpty() && o.qtPdf.isEmpty())
        throw Error(QStringLiteral("say where the report goes: --pdf OUT, --png DIR or --qt-pdf OUT"));
    if (bool(o.slaughterFrom) != bool(o.slaughterTo) || bool(o.entryFrom) != bool(o.entryTo))
        throw Error(QStringLiteral("a date range needs both its limits"));
    return o;
}

// One render: the connection, the report's data and the report, set up as the form does.
class RenderJob {
public:
    explicit RenderJob(const RenderOptions &o) : m_o(o), m_pipeline(&m_rows), m_legendPipeline(&m_legend)
    {
        m_library = std::make_unique<data::TGlobal_Library>();
        data::Global_Library = m_library.get();
        db::Connection &c = m_library->DBXConnection;
        c.setDatabase(o.db);
        c.setUserName(o.user);
        c.setPassword(o.password);
        c.params().setValue(QStringLiteral("DEFAULT COMPANY"), o.company);
        c.open();
    }
    ~RenderJob()
    {
        m_rows.close();  // ends the fetch before its query and connection go
        data::Global_Library = nullptr;
    }

    // Production orders to the IN-list, then the report query into the client dataset, fetched
    // on a worker: the report takes its rows as they arrive.
    void fetch()
    {
        // The logo is read before the fetch holds the connection, so the first page need not
        // wait for the last row.
        loadLogo();
        data::LimpaClausulaIn(1);
        for (const QString &n : m_o.orders) {
            bool ok = false;
            const int v = n.trimmed().toInt(&ok);
            if (!ok)
                throw Error(QStringLiteral("--orders: '%1' is not a whole number").arg(n));
            data::InsereClausulaIn(1, Variant::fromInt32(v));
        }
        m_rows.close();
        m_query = std::make_unique<db::Query>(m_library->DBXConnection, QStringLiteral("Q_Relatorio"));
        db::Query &q = *m_query;
        q.setSql(reports::sqlText(QStringLiteral("Q_Relatorio")));
        setFilters(q);
        q.paramByName("ORDENACAO").setAsFloat(m_o.orderBy);
        m_rows.startLoading(q);
    }

    // Waits for the last row; rethrows the fetch's error.
    void waitForRows() { m_rows.waitForLoad(); }

    void loadLogo()
    {
        auto &logo = report().element(QStringLiteral("ppImage1"));
        if (logo.isVisible() && logo.tag() == 0) {
            logo.setTag(1);
            try {
                logo.setPicture(data::LogotipoEmpresa());
            } catch (...) {
                // A logo that cannot be read leaves the header without one.
            }
        }
    }

    void setFilters(db::Query &q)
    {
        const DateTime today = dateOf(data::DataHoraServidor());
        q.paramByName("DATA_ABATE").setAsDate(m_o.slaughterFrom.value_or(today));
        q.paramByName("DATA_ABATE_FINAL").setAsDate(m_o.slaughterTo.value_or(today));
        q.paramByName("DATA_INICIAL").setAsDateTime(m_o.entryFrom.value_or(today));
        q.paramByName("DATA_FINAL").setAsDateTime(m_o.entryTo.value_or(today));
        q.paramByName("ID_LINHA_PRODUCAO").setAsFloat(m_o.line);
        q.paramByName("REFERENCIA_RASTREABILIDADE").setAsInteger(m_o.familyRef);
        q.paramByName("ID_DESTINO_ABATE").setAsFloat(m_o.destination);
        q.paramByName("IMPRIME_CARCACA_SEQUESTRO").setAsFloat(m_o.sequestration);
        q.paramByName("FILTRAROP").setAsInteger(m_o.orders.isEmpty() ? 0 : 1);
        q.paramByName("FILTRAR_DATA_ABATE").setAsInteger(m_o.slaughterFrom ? 1 : 0);
        q.paramByName("FILTRAR_DATA_DESOSSA").setAsInteger(m_o.entryFrom ? 1 : 0);
    }

    reportengine::Report &report()
    {
        if (m_report)
            return *m_report;
        m_report = std::make_unique<reportengine::Report>();
        reportengine::Report &r = *m_report;
        r.loadTemplate(reports::templateData(QStringLiteral("r13")), QStringLiteral("r13.json"));
        r.setPipeline(QStringLiteral("ppBDEPipeline1"), &m_pipeline);
        r.setPipeline(QStringLiteral("ppBDEPipeline2"), &m_legendPipeline);
        r.setBeforePrint([this, &r] {
            loadLogo();
            r.element(QStringLiteral("ppLblOrdemProducao"))
                .setCaption(m_o.orders.isEmpty() ? QStringLiteral("<Todas>") : m_o.orders.join(QStringLiteral(", ")));
            QString obs = m_o.observation;
            r.element(QStringLiteral("ppRegionObservacao")).setVisible(!obs.trimmed().isEmpty());
            r.element(QStringLiteral("ppMemoObservacao")).setCaption(obs);
        });
        r.setBandBeforePrint(QStringLiteral("ppHeaderBand1"), [this, &r] {
            r.element(QStringLiteral("ppLbFamilia"))
                .setCaption(m_o.familyRef ? QString::number(m_o.familyRef) : QStringLiteral("<Todas>"));
            r.element(QStringLiteral("ppLbProcedencia"))
                .setCaption(m_o.destination ? QString::number(m_o.destination) : QStringLiteral("<Todas>"));
            r.element(QStringLiteral("ppLabel18")).setVisible(bool(m_o.slaughterFrom));
            r.element(QStringLiteral("ppLblDataAbate")).setCaption(m_o.slaughterFrom ? formatDate(*m_o.slaughterFrom) : QString());
            r.element(QStringLiteral("ppLblDataAbateFinal")).setCaption(m_o.slaughterTo ? formatDate(*m_o.slaughterTo) : QString());
            r.element(QStringLiteral("ppLabel6")).setVisible(bool(m_o.entryFrom));
            r.element(QStringLiteral("ppLblEntradaDesossaInicio"))
                .setCaption(m_o.entryFrom ? formatDateTimeDefault(*m_o.entryFrom) : QString());
            r.element(QStringLiteral("ppLblEntradaDesossaFinal"))
                .setCaption(m_o.entryTo ? formatDateTimeDefault(*m_o.entryTo) : QString());
        });
        r.setBandBeforePrint(QStringLiteral("ppSummaryBand1"), [this, &r] {
            auto &sub = r.element(QStringLiteral("ppSubReport1"));
            if (!m_o.legend) {
                sub.setVisible(false);
                return;
            }
            QElapsedTimer timer;
            timer.start();
            m_legend.close();
            db::Query q(m_library->DBXConnection, QStringLiteral("Q_Legenda"));
            q.setSql(reports::sqlText(QStringLiteral("Q_Legenda")));
            setFilters(q);
            m_legend.loadFrom(q);
            sub.setVisible(m_legend.recordCount() > 0);
            m_legendSeconds += timer.nsecsElapsed() / 1e9;
        });
        return r;
    }

    int rowCount() const { return m_rows.recordCount(); }
    bool isFetching() const { return m_rows.isLoading(); }
    double legendSeconds() const { return m_legendSeconds; }

private:
    RenderOptions m_o;
    std::unique_ptr<data::TGlobal_Library> m_library;
    std::unique_ptr<db::Query> m_query;
    db::ClientDataSet m_rows{QStringLiteral("cds_Relatorio")}, m_legend{QStringLiteral("cdsLegenda")};
    reports::DataSetPipeline m_pipeline, m_legendPipeline;
    std::unique_ptr<reportengine::Report> m_report;
    double m_legendSeconds = 0;
};

long peakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

int render(const QStringList &args)
{
    const RenderOptions o = parse(args, true);
    RenderJob job(o);
    job.fetch();
    QTextStream out(stdout);
    auto &report = job.report();
    if (!o.pdf.isEmpty()) {
        const int pages = report.exportPdf(o.pdf);
        out << o.pdf << ": " << pages << " page(s), " << job.rowCount() << " row(s)\n";
    }
    if (!o.qtPdf.isEmpty()) {
        const int pages = report.exportPdfWithQt(o.qtPdf);
        out << o.qtPdf << ": " << pages << " page(s) through QPdfWriter\n";
    }
    if (!o.png.isEmpty()) {
        const QStringList files = report.exportPng(o.png, o.dpi);
        out << o.png << ": " << files.size() << " PNG page(s) at " << o.dpi << " dpi\n";
    }
    return 0;
}

// Rows in the shape of the report query, made in memory: an order every 40 rows, an entry date
// every 500, a status that wraps now and then. Measures the engine without the database.
int benchSynthetic(int rows, const QString &writer)
{
    using db::DataType;
    db::ClientDataSet cds(QStringLiteral("cds_Relatorio")), legend(QStringLiteral("cdsLegenda"));
    QList<db::FieldDef> fields;
    auto text = [](const char *n) { return db::FieldDef{QString::fromLatin1(n), DataType::WideString, 200}; };
    auto num = [](const char *n) { return db::FieldDef{QString::fromLatin1(n), DataType::Double}; };
    fields << db::FieldDef{QStringLiteral("DATA_ENTRADA"), DataType::DateTime} << text("OP_DESCRICAO") << num("OP")
           << num("CODIGO_SIF") << text("LINHA_PRODUCAO") << text("LINHA_PRODUCAO_OP") << text("SIF") << num("CAMARA")
           << num("LOTE") << num("SEQUENCIA_ABATE") << text("BANDA") << text("NUMERO_DIA") << num("PESO")
           << text("HORARIO_DESOSSA") << text("DESTINO") << text("STATUS") << text("USUARIO");
    QElapsedTimer total;
    total.start();
    cds.createDataSet(fields);
    for (int i = 0; i < rows; ++i) {
        const int op = i / 40;
        cds.appendRecord({Variant::fromDateTime(encodeDate(2026, 11, 16) + i / 500), Variant::fromString(
                              QStringLiteral("%1 DIANTEIRO BOVINO - Abate: 14/11/2026").arg(op)),
                          Variant::fromDouble(op), Variant::fromDouble(1234), Variant::fromString("(1) DESOSSA 01"),
                          Variant::fromString("(1) DESOSSA 01"), Variant::fromString("Serviço de Inspeção Federal - 1234"),
                          Variant::fromDouble(i % 9), Variant::fromDouble(i % 50), Variant::fromDouble(i / 2),
                          Variant::fromString(i % 2 ? "B" : "A"), Variant::fromString(QString::number(105350017099420LL + i)),
                          Variant::fromDouble(40 + (i % 300) / 10.0), Variant::fromString("12:34:56"),
                          Variant::fromString("CHILE"),
                          Variant::fromString(i % 17 ? QStringLiteral("CHILE, CHINA")
                                                     : QStringLiteral("CHILE, CHINA, SINGAPURA, UNIAO EUROPEIA, HILTON, MEXICO")),
                          Variant::fromString("DEMO")});
    }
    legend.createDataSet(QList<db::FieldDef>{text("DESCRICAO_DESTINO")});
    const double queryS = total.nsecsElapsed() / 1e9;
    reports::DataSetPipeline main(&cds), legendPipe(&legend);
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
    QElapsedTimer draw;
    draw.start();
    const QString target = scratch.filePath(QStringLiteral("bench.pdf"));
    const int pages = writer == QLatin1String("qt") ? r.exportPdfWithQt(target) : r.exportPdf(target);
    const double drawS = draw.nsecsElapsed() / 1e9;
    const double wholeS = total.nsecsElapsed() / 1e9;
    QTextStream(stdout) << QStringLiteral("%1 rows=%2 pages=%3 make_rows_s=%4 first_page_s=%5 layout_and_pdf_s=%6 "
                                          "whole_run_s=%7 pages_per_s=%8 peak_mb=%9 pdf_kb=%10\n")
                               .arg(writer)
                               .arg(rows)
                               .arg(pages)
                               .arg(queryS, 0, 'f', 3)
                               .arg(firstPageS - queryS, 0, 'f', 3)
                               .arg(drawS, 0, 'f', 3)
                               .arg(wholeS, 0, 'f', 3)
                               .arg(pages / wholeS, 0, 'f', 0)
                               .arg(peakRssMb())
                               .arg(QFileInfo(target).size() / 1024);
    return 0;
}

// Prints one row of figures, timed from the click (the connection is already open, as the
// form's is): the first page laid out, the last row fetched, the whole run to a written PDF,
// pages per second over the whole run, the legend query, peak memory.
int benchRender(const QStringList &args)
{
    QStringList rest = args;
    QString writer = QStringLiteral("r13");
    const int w = rest.indexOf(QStringLiteral("--writer"));
    if (w >= 0 && w + 1 < rest.size()) {
        writer = rest[w + 1];
        rest.remove(w, 2);
    }
    const int synthetic = rest.indexOf(QStringLiteral("--synthetic"));
    if (synthetic >= 0 && synthetic + 1 < rest.size())
        return benchSynthetic(rest[synthetic + 1].toInt(), writer);
    RenderOptions o = parse(rest, false);
    QTemporaryDir scratch;
    const QString target = o.pdf.isEmpty() ? scratch.filePath(QStringLiteral("bench.pdf")) : o.pdf;
    RenderJob job(o);
    auto &report = job.report();
    QElapsedTimer click;
    double firstPageS = -1, rowsInS = -1;
    report.setPageObserver([&](const reportengine::Page &) {
        if (firstPageS < 0)
            firstPageS = click.nsecsElapsed() / 1e9;
        if (rowsInS < 0 && !job.isFetching())
            rowsInS = click.nsecsElapsed() / 1e9;
    });
    click.start();
    job.fetch();
    const int pages = writer == QLatin1String("qt") ? report.exportPdfWithQt(target) : report.exportPdf(target);
    const double wholeS = click.nsecsElapsed() / 1e9;
    QTextStream(stdout) << QStringLiteral("%1 rows=%2 pages=%3 first_page_s=%4 rows_in_s=%5 legend_query_s=%6 "
                                          "whole_run_s=%7 pages_per_s=%8 peak_mb=%9\n")
                               .arg(writer)
                               .arg(job.rowCount())
                               .arg(pages)
                               .arg(firstPageS, 0, 'f', 3)
                               .arg(rowsInS < 0 ? wholeS : rowsInS, 0, 'f', 3)
                               .arg(job.legendSeconds(), 0, 'f', 3)
                               .arg(wholeS, 0, 'f', 3)
                               .arg(pages / wholeS, 0, 'f', 0)
                               .arg(peakRssMb());
    return 0;
}

} // namespace

static cli::CommandRegistrar renderReg({QStringLiteral("render"),
                                        QStringLiteral("write the R13 report to PDF or PNG (--db --user --password --line ...)"),
                                        render});
static cli::CommandRegistrar benchReg({QStringLiteral("bench-render"),
                                       QStringLiteral("time one report run (render options or --synthetic ROWS; --writer r13|qt)"),
                                       benchRender});

namespace r13::cli {

// The render options' connection, report data and report, handed to `show` (r13 preview).
int withRenderedReport(const QStringList &args, const std::function<int(reportengine::Report &)> &show)
{
    RenderJob job(parse(args, false));
    job.fetch();
    return show(job.report());
}

} // namespace r13::cli
