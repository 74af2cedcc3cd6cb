// The R13 report itself, once, for every caller: the filter form, the headless export and the
// command line. A ReportRun lives as long as its form (or export, or command): it owns the
// report engine's Report with the template loaded, the two data pipelines attached and the
// print-time handlers installed, the report and legend datasets, and the state a run leaves
// behind (the form's private fields). Everything runs on the module's main connection,
// Global_Library->DBXConnection, which must be open; call it on the user-interface thread.
//
// One preview or print, as B_VisualizaClick does it:
//
//     run.setHeaderCaptions(lblFamilia, lblHabilitacao);   // or resolveCaptions(filters)
//     run.prepare(filters);                                // steps 1 to 9, may throw RunError
//     // preview: report().setDeviceType(Screen) and hand report() to the preview window;
//     // printer: report().setDeviceType(Printer) and report().print(); or report().exportPdf()
//
// prepare() is the ten steps of the button without the last (output) one, in their order:
// MontaListaOP (scratch rows of key 1), the deboning-range check, the family reference,
// AjustaColunaCamara, the twelve parameters of Q_Relatorio and its rows into cds_Relatorio, and
// the emission-date setting. Each step is also public, for a caller that must act between them.
// Message boxes are the caller's: a step that fails on the user's input throws RunError with a
// kind (and a Portuguese message fit to show); database failures throw r13::DatabaseError.
//
// During a run the engine calls ppRelatorioBeforePrint (logo, tried once per ReportRun;
// production-order caption; weight/time layout; observation box), ppHeaderBand1BeforePrint on
// every page (header captions, emission date) and ppSummaryBand1BeforePrint (legend: the eleven
// parameters of Q_Legenda, the query into cdsLegenda, shown only when it has rows). They read
// the filters and state of the last prepare(); running the report again without a new prepare()
// prints the same thing.
#pragma once

#include "reports/reportfilters.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace r13::db {
class ClientDataSet;
class Connection;
class Query;
}
namespace r13::reportengine {
class Report;
}

namespace r13::reports {

class DataSetPipeline;

// What a run computed from the filters: the form's private fields.
struct RunState {
    bool ImprimiDataEmissao = false;
    qint32 referencia_rastreabilidade = 0;
    qint16 filtrarOP = 0;
    QString listaOPFiltro;          // "10, 20" as typed, or "<Todas>"
    qint16 filtrarDataAbate = 0;
    qint16 filtrarDataDesossa = 0;
};

// A run stopped by the user's input. The message is the one to show (or print) as it is.
class RunError : public Error {
public:
    enum class Kind {
        BadProductionOrder,      // a non-blank memo line that is not a whole number (detail: the line)
        DeboningRangeInverted,   // "Data Final maior do que a data Inicial !"
        FamilyNotFound,          // "Família de Rendimento não encontrada no Sistema!"
        QualificationNotFound,   // "Habilitação não encontrada!"
        FamilyWithoutReference,  // the family's traceability reference is empty or not a number
        LineNotOffered,          // headless paths: the line is not in the session's line list
    };
    RunError(Kind kind, const QString &message, const QString &detail = QString())
        : Error(message), m_kind(kind), m_detail(detail) {}
    Kind kind() const { return m_kind; }
    const QString &detail() const { return m_detail; }

private:
    Kind m_kind;
    QString m_detail;
};

// The production-order memo as MontaListaOP reads it: blank lines (spaces only) skipped, every
// other line converted as a whole to a 32-bit integer. Throws RunError(BadProductionOrder) at the
// first line that does not convert.
struct ProductionOrderList {
    QList<qint32> numbers;
    QString caption;  // the lines as typed joined by ", ", or "<Todas>"
};
ProductionOrderList parseProductionOrders(const QStringList &memoLines);

// The twelve parameters of Q_Relatorio, by name, any letter case, with the form's types.
void bindReportParams(db::Query &query, const ReportFilters &filters, const RunState &state);
// The eleven parameters of Q_Legenda.
void bindLegendParams(db::Query &query, const ReportFilters &filters, const RunState &state);

class ReportRun {
public:
    ReportRun();
    ~ReportRun();
    ReportRun(const ReportRun &) = delete;
    ReportRun &operator=(const ReportRun &) = delete;

    // --- one run (B_VisualizaClick without its output step) ---------------------------------
    void prepare(const ReportFilters &filters);

    // Step 1: key-1 scratch rows rewritten from the memo; filtrarOP and listaOPFiltro set.
    // Throws RunError(BadProductionOrder) after writing the numbers before the bad line.
    void MontaListaOP(const QStringList &memoLines);
    // Step 2: throws RunError(DeboningRangeInverted) when the deboning box is on and its start is
    // after its end; equal values pass, and nothing is checked with the box clear.
    static void checkDeboningRange(const ReportFilters &filters);
    // Step 4: referencia_rastreabilidade of the family (0 for family 0 or a family not found).
    // Throws RunError(FamilyWithoutReference) when the family's reference is empty.
    void lerReferenciaFamilia(double familia);
    // Step 5.
    void AjustaColunaCamara(bool exibirCamara);
    // Steps 6 to 8: both datasets closed, Q_Relatorio bound and opened; its rows are fetched on
    // a worker and reach the report as they arrive (rows() waits for the rest). Errors of the
    // opening throw here, later ones when the rows are read. The database sends no row before it
    // has sorted them all, so where it can tell that a part of the rows is read in the same order
    // as the whole, the query runs in parts of its leading sort key, the earliest dates first:
    // the first page waits only for the first part. With the legend wanted, Q_Legenda is read
    // after the last row by the same worker, and the summary band takes its rows when they are
    // in. The parts and the legend read one committed state of the database, in one read
    // transaction on the main connection that the worker ends.
    void openData(const ReportFilters &filters);
    // Step 9: ImprimiDataEmissao from TALVA_PEC.PARAMETROS of the line's company.
    void lerDataEmissao(double linha);
    // The legend query into cdsLegenda for the last prepare() (what the summary band does when
    // the legend is wanted), also for callers that want the legend's rows without a run. When
    // the run reads it (the legend wanted), waits for that and rethrows its error.
    void openLegend();

    // --- header captions (the form's lblFamilia and lblHabilitacao) -------------------------
    void setHeaderCaptions(const QString &familia, const QString &habilitacao);
    // For callers without the form: looks both descriptions up as the code fields' exit handlers
    // do and sets them; throws RunError(FamilyNotFound or QualificationNotFound) for an unknown
    // code (the headless paths refuse what the form would reset).
    void resolveCaptions(const ReportFilters &filters);
    // The description of a family or qualification code: "<Todas>" for 0, nothing when unknown.
    static std::optional<QString> descricaoFamilia(double codigo);
    static std::optional<QString> descricaoHabilitacao(double codigo);

    // --- the session's production lines (the form's line list, Q_LinhaProducao) -------------
    static QList<double> linhasOferecidas();
    // Throws RunError(LineNotOffered) unless the line list offers `linha` to this session.
    static void checkLineOffered(double linha);

    // --- the report --------------------------------------------------------------------------
    reportengine::Report &report();
    db::ClientDataSet &rows();      // cds_Relatorio
    db::ClientDataSet &legend();    // cdsLegenda
    const RunState &state() const { return m_state; }
    const ReportFilters &filters() const { return m_filters; }
    // Seconds spent in the legend query during runs so far (benchmarks).
    double legendSeconds() const { return m_legendSeconds; }
    // The queries the last openData() read the rows with: 1 when read whole, more when read in
    // parts of its leading sort key (see openData).
    int rowParts() const { return m_rowParts; }
    // Times the logo was asked of the database by this ReportRun (0 or 1).
    int logoAttempts() const { return m_logoAttempts; }

    // --- the print-time handlers, installed on report() -------------------------------------
    void ppRelatorioBeforePrint();
    void captionsWithoutRows();
    void ppHeaderBand1BeforePrint();
    void ppSummaryBand1BeforePrint();

private:
    ReportFilters m_filters;
    RunState m_state;
    QString m_captionFamilia = QStringLiteral("<Todas>"), m_captionHabilitacao = QStringLiteral("<Todas>");
    // The rows' query while its worker fetches, and the legend's, which the same worker reads
    // after the rows. Declared before the datasets, so they outlive the workers that use them.
    std::unique_ptr<db::Query> m_query;
    std::vector<std::unique_ptr<db::Query>> m_parts;  // the rows' query, part by part
    int m_rowParts = 0;
    bool readInParts(const ReportFilters &filters);
    std::unique_ptr<db::Query> m_legendQuery;
    // Set by the rows' worker; read once its load has ended.
    bool m_legendRead = false;
    std::exception_ptr m_legendError;
    void loadLogo();
    std::unique_ptr<db::ClientDataSet> m_rows, m_legend;
    std::unique_ptr<DataSetPipeline> m_pipeline, m_legendPipeline;
    std::unique_ptr<reportengine::Report> m_report;
    double m_legendSeconds = 0;
    int m_logoAttempts = 0;
};

} // namespace r13::reports
