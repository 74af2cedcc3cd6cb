// The R13 report, once, for every door: the filter form (a view of it), the headless export and
// the command line. A ReportRun works on the connection it is given and owns no widget. It holds
// what the report needs between the form's opening and its runs: the line list, the filters and
// state of the last run, the report engine's Report with the template loaded, the two data
// pipelines and the print-time handlers, the report and legend datasets.
//
// What the form does with it, in the order the user meets it:
//
//     OpeningState o = run.opening();        // FormShow: defaults from the server clock, line list
//     QString caption = run.familyCaption(code);   // leaving a code field; RunError when unknown
//     run.setHeaderCaptions(lblFamilia, lblHabilitacao);
//     run.prepare(filters);                  // what B_VisualizaClick does before its output; may throw RunError
//     // then one output: the preview window views run.report() and sends its print and file
//     // buttons back here; run.print(options); run.writeTo(output, OutputFormat::Pdf)
//
// A door without the form (export, command line) calls checkFilters(filters) first, which
// refuses what the form would not let through (a line the line list does not offer, a family or
// qualification code that does not exist), then prepare(filters) and one output.
//
// prepare() is the button's steps without the output, in their order: MontaListaOP (scratch rows
// of key 1), the deboning-range check, the family reference, AjustaColunaCamara, the
// emission-date setting, the twelve parameters of Q_Relatorio and its rows into cds_Relatorio.
// Each step is also public, for a caller that must act between them. Message boxes are the
// caller's: a step that fails on the user's input throws RunError with a kind and the Portuguese
// message to show as it is; database failures throw r13::DatabaseError.
//
// During a run the engine calls ppRelatorioBeforePrint (logo, tried once per ReportRun;
// production-order caption; weight/time layout; observation box), ppHeaderBand1BeforePrint on
// every page (header captions, emission date) and ppSummaryBand1BeforePrint (legend: the eleven
// parameters of Q_Legenda, the query into cdsLegenda, shown only when it has rows). They read
// the filters and state of the last prepare(); running the report again without a new prepare()
// prints the same thing. The run's rows and legend are read by its ReportData
// (reports/reportdata.h): the run says what to read, and when its first page is out.
//
// Outputs. Every file output goes through writeTo(): the format's writer writes the output
// file's working copy, and OutputFile (core/outputfile.h) puts it in place: one temporary file
// beside the target, one rename (or, for a FIFO, a device or "-", one copy). Printing goes
// through print(). A new format is one more OutputFormat, its writer, and one more case in
// writeTo() (reportoutputs.cpp, beside the writers: they depend on the run, never the reverse);
// a writer without pages reads the rows as the page lays them out (reports/detailrows.h).
//
// Thread: the thread that uses the connection (the user-interface thread for the module).
#pragma once

#include "reports/reportfilters.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace r13 {
class OutputFile;
}
namespace r13::db {
class ClientDataSet;
class Connection;
class Query;
}
namespace r13::reportengine {
class PdfSigner;
class Report;
struct PrintOptions;
}

namespace r13::reports {

class ReportData;

// What a run computed from the filters: the form's private fields.
struct RunState {
    bool ImprimiDataEmissao = false;
    qint32 referencia_rastreabilidade = 0;
    qint16 filtrarOP = 0;
    QString listaOPFiltro;          // "10, 20" as typed, or "<Todas>"
    qint16 filtrarDataAbate = 0;
    qint16 filtrarDataDesossa = 0;
};

// One line of the form's line list (Q_LinhaProducao), in the list's order.
struct ProductionLine {
    double id = 0;          // ID_LINHA_PRODUCAO, the combo's key
    double company = 0;     // CODIGO_EMPRESA: whose emission-date setting applies
    QString description;    // DESCRICAO, what the combo shows
    bool operator==(const ProductionLine &) const = default;
};

// What the form shows when it opens.
struct OpeningState {
    ReportFilters filters;          // every control's value
    QList<ProductionLine> lines;    // the line combo's list
};

// The file formats writeTo() writes.
enum class OutputFormat {
    Pdf,
    Xlsx,   // the workbook of reports/reportworkbook.h
};

// What writeTo() wrote, for the door to tell its user.
struct WrittenOutput {
    QString file;         // the target as the door named it
    int pages = 0;        // PDF pages (0 for a workbook, which has none)
    int rows = 0;         // detail rows of the report
    bool legend = false;  // the legend box (or sheet) is in it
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
    // The message of a kind whose text is fixed (every kind but the two conversion errors and
    // the line, which names the line).
    static QString messageOf(Kind kind);
    static RunError lineNotOffered(double line);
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
    // Works on `connection` (open, or opened on first use), which must outlive the run.
    explicit ReportRun(db::Connection &connection);
    ~ReportRun();
    ReportRun(const ReportRun &) = delete;
    ReportRun &operator=(const ReportRun &) = delete;

    db::Connection &connection() { return m_connection; }

    // --- the form's opening (FormShow) ------------------------------------------------------
    // The server clock read four times (slaughter start and end dates, deboning end, deboning
    // start), the line list (the filters' line is its first, 0 when empty), the family list's
    // first code, and every other control as the form defines it.
    OpeningState opening();
    // The session's production lines (Q_LinhaProducao), read now and kept: a run takes the
    // emission-date setting of its line's company from the list read last.
    QList<ProductionLine> productionLines();
    // Throws RunError(LineNotOffered) unless the line list offers `line` to this session (the
    // list read last, or read now when none was).
    void checkLineOffered(double line);

    // --- the code fields --------------------------------------------------------------------
    // What the result label beside a code field shows: "<Todas>" for 0, else the description.
    // Throws RunError(FamilyNotFound or QualificationNotFound) when no row has the code.
    QString familyCaption(double code);
    QString qualificationCaption(double code);
    // The production-order picker's statement for the deboning box and dates of `filters`: its
    // dates when the box is ticked and they are set, else the 60 months up to the server's date.
    QString productionOrderPickSql(const ReportFilters &filters);
    // The scratch rows of key 1 rewritten from the memo, as the picker and MontaListaOP write
    // them: one number per non-blank line, each as it is read. Throws RunError(BadProductionOrder)
    // at the first line that does not convert, the numbers before it written. The numbers.
    QList<qint32> writeProductionOrders(const QStringList &memoLines);

    // --- one run (B_VisualizaClick without its output step) ---------------------------------
    void prepare(const ReportFilters &filters);
    // For a door without the form, before prepare(): refuses what the form would not let
    // through (checkLineOffered) or would reset (resolveCaptions, which also sets the captions).
    void checkFilters(const ReportFilters &filters);

    // The key-1 scratch rows rewritten from the memo (the report query joins them); filtrarOP
    // and listaOPFiltro set.
    // Throws RunError(BadProductionOrder) after writing the numbers before the bad line.
    void MontaListaOP(const QStringList &memoLines);
    // Throws RunError(DeboningRangeInverted) when the deboning box is on and its start is
    // after its end; equal values pass, and nothing is checked with the box clear.
    static void checkDeboningRange(const ReportFilters &filters);
    // referencia_rastreabilidade of the family (0 for family 0 or a family not found).
    // Throws RunError(FamilyWithoutReference) when the family's reference is empty.
    void readFamilyReference(double family);
    // Shows or hides the chill-room column of the template and places the first detail columns.
    void AjustaColunaCamara(bool showChillRoom);
    // Both datasets closed, then Q_Relatorio (and Q_Legenda, when the legend is wanted) bound
    // from the filters and this run's state and opened: the rows and the legend are read as
    // reports/reportdata.h says. Errors of the opening throw here, later ones when the rows are
    // read.
    void openData(const ReportFilters &filters);
    // ImprimiDataEmissao from TALVA_PEC.PARAMETROS of the company of `line` in the line
    // list (none: company 0, which has no setting).
    void readEmissionDate(double line);
    // The legend query into cdsLegenda for the last prepare() (what the summary band does when
    // the legend is wanted), also for callers that want the legend's rows without a run. When
    // the run reads it (the legend wanted), waits for that and rethrows its error.
    void openLegend();

    // --- header captions (the form's lblFamilia and lblHabilitacao) -------------------------
    void setHeaderCaptions(const QString &family, const QString &qualification);
    // The caption the page header prints for the code filter `key` (FAMILIA, HABILITACAO).
    QString codeCaption(const QString &key) const;
    // The line as the page header prints it, "(id) description", read from the line's record;
    // empty when no line has that id.
    QString lineCaption(double line);
    // For callers without the form: both captions looked up as the code fields' exit handlers
    // do; throws RunError(FamilyNotFound or QualificationNotFound) for an unknown code (the
    // headless doors refuse what the form would reset).
    void resolveCaptions(const ReportFilters &filters);

    // --- outputs ----------------------------------------------------------------------------
    // The report the preview window shows (a screen run of it) and the other outputs run.
    reportengine::Report &report();
    // Sends the last prepared run to the print system: the one print path (the form's print
    // button, the preview's). Throws r13::Error when the printer or the print system refuses it.
    void print(const reportengine::PrintOptions &options);
    // Writes the last prepared run in `format` into output's working file and puts it in place
    // (output.commit()): the one way a run becomes a file (the export, the command line, the
    // preview's PDF and workbook buttons). A PDF is signed as it is written when a signer is given
    // (see reports/pdfsigning.h; the door makes it before the run, so a certificate that cannot
    // sign stops it first). Throws r13::Error; the target then keeps what it held.
    WrittenOutput writeTo(OutputFile &output, OutputFormat format, reportengine::PdfSigner *signer = nullptr);
    // The same into an OutputFile made here for `target`.
    WrittenOutput writeTo(const QString &target, OutputFormat format, reportengine::PdfSigner *signer = nullptr);

    db::ClientDataSet &rows();      // cds_Relatorio
    db::ClientDataSet &legend();    // cdsLegenda
    const RunState &state() const { return m_state; }
    const ReportFilters &filters() const { return m_filters; }
    // The queries the last openData() read the rows with: 1 when read whole, more when read in
    // parts of its leading sort key (see openData).
    int rowParts() const;
    // True when the last openData() reads the legend beside the rows, on a connection of its
    // own at the rows' committed state; false when the legend follows the rows on the run's
    // connection (not wanted, or the database cannot begin two reads at one state).
    bool legendBeside() const;
    // The run's first page is out (the engine's first page of any run, or a door without pages
    // once it has its first row): the legend's read beside the rows may take a core now.
    void firstPageOut();
    // Times the logo was asked of the database by this ReportRun (0 or 1).
    int logoAttempts() const { return m_logoAttempts; }

    // --- the print-time handlers, installed on report() -------------------------------------
    void ppRelatorioBeforePrint();
    void captionsWithoutRows();
    void ppHeaderBand1BeforePrint();
    void ppSummaryBand1BeforePrint();

private:
    db::Connection &m_connection;
    ReportFilters m_filters;
    RunState m_state;
    std::optional<QList<ProductionLine>> m_lines;  // the line list read last
    QString m_familyCaption = QStringLiteral("<Todas>"), m_qualificationCaption = QStringLiteral("<Todas>");
    void loadLogo();
    const QList<ProductionLine> &lines();
    std::unique_ptr<ReportData> m_data;
    std::unique_ptr<reportengine::Report> m_report;
    int m_logoAttempts = 0;
};

} // namespace r13::reports
