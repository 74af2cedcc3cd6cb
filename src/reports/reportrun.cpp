// The R13 report's service: the form's opening and checks, the button steps and the print-time
// handlers; see reportrun.h. Its data is read by reportdata.cpp, its files written by
// reportoutputs.cpp.
#include "reports/reportrun.h"

#include "core/formats.h"
#include "data/talva7.h"
#include "db/clientdataset.h"
#include "db/connection.h"
#include "db/query.h"
#include "reportengine/datapipeline.h"
#include "reportengine/report.h"
#include "reportengine/textmeasurer.h"
#include "reports/pickqueries.h"
#include "reports/printlayout.h"
#include "reports/reportdata.h"
#include "reports/reportresources.h"

#include <QDate>
#include <cmath>
#include <limits>

namespace r13::reports {

namespace {

// A parameter the statement has, by name in any letter case.
template <typename Apply>
void setParam(db::Query &q, const char *name, Apply apply)
{
    // A name the statement lacks is skipped without an error, so the bind functions below may list
    // a parameter that a given SQL text does not use.
    if (db::Param *p = q.findParam(QLatin1String(name)))
        apply(*p);
}

// Control characters (line breaks included) and blanks at both ends do not count as text.
bool hasVisibleText(const QString &text)
{
    // One visible character is enough: " a" counts as text, a tab followed by a line feed does
    // not.
    for (const QChar c : text)
        if (!c.isSpace() && c.category() != QChar::Other_Control)
            return true;
    return false;
}

// The memo's lines without control characters, which no font draws (a tab becomes a blank).
QStringList printableLines(const QStringList &lines)
{
    // One line comes out for each line that goes in, even if nothing is left of it, so the memo
    // keeps its blank lines.
    QStringList out;
    for (const QString &line : lines) {
        QString l;
        l.reserve(line.size());
        for (const QChar c : line) {
            // The tab is tested first because it is itself a control character: the next test
            // would drop it and turn "a", tab, "b" into "ab" instead of "a b".
            if (c == QLatin1Char('\t'))
                l += QLatin1Char(' ');
            else if (c.category() != QChar::Other_Control)
                l += c;
        }
        out << l;
    }
    return out;
}

} // namespace

// Builds the numbers and their caption in one pass and throws at the first line that is no number.
// The lines "10", "" and "20" give the numbers 10 and 20 and the caption "10, 20". Duplicates are
// kept.
ProductionOrderList parseProductionOrders(const QStringList &memoLines)
{
    ProductionOrderList l;
    for (const QString &line : memoLines) {
        if (line.trimmed().isEmpty())
            continue;
        const auto n = parseInteger(line);
        // The range is tested before the cast to qint32 below, which would otherwise change the
        // number: 2147483648 is refused with the same message as a word.
        if (!n || *n < std::numeric_limits<qint32>::min() || *n > std::numeric_limits<qint32>::max())
            throw RunError(RunError::Kind::BadProductionOrder,
                           QStringLiteral("'%1' não é um valor inteiro válido").arg(line), line);
        l.numbers << qint32(*n);
        l.caption = l.caption.trimmed().isEmpty() ? line : l.caption + QStringLiteral(", ") + line;
    }
    // Without any order the caption says that nothing is restricted. `numbers` is then empty,
    // which is what callers test.
    if (l.caption.trimmed().isEmpty())
        l.caption = kTodas;
    return l;
}

// The limits are bound whether or not their filter is on; the FILTRAR_ parameters carry the on or
// off beside them as 1 or 0. The slaughter limits are cut to the date, while the deboning limits
// keep their time. The RunState values must be set before, as prepare does.
void bindReportParams(db::Query &q, const ReportFilters &f, const RunState &s)
{
    setParam(q, "DATA_ABATE", [&](db::Param &p) { p.setAsDate(dateOf(f.slaughterFrom)); });
    setParam(q, "DATA_ABATE_FINAL", [&](db::Param &p) { p.setAsDate(dateOf(f.slaughterTo)); });
    setParam(q, "DATA_INICIAL", [&](db::Param &p) { p.setAsDateTime(f.entryFrom); });
    setParam(q, "DATA_FINAL", [&](db::Param &p) { p.setAsDateTime(f.entryTo); });
    setParam(q, "ID_LINHA_PRODUCAO", [&](db::Param &p) { p.setAsFloat(f.line); });
    setParam(q, "REFERENCIA_RASTREABILIDADE", [&](db::Param &p) { p.setAsInteger(s.referencia_rastreabilidade); });
    setParam(q, "ID_DESTINO_ABATE", [&](db::Param &p) { p.setAsFloat(f.qualification); });
    setParam(q, "IMPRIME_CARCACA_SEQUESTRO", [&](db::Param &p) { p.setAsFloat(f.sequestrationRooms ? 1 : 0); });
    setParam(q, "FILTRAROP", [&](db::Param &p) { p.setAsInteger(s.filtrarOP); });
    setParam(q, "FILTRAR_DATA_ABATE", [&](db::Param &p) { p.setAsInteger(s.filtrarDataAbate); });
    setParam(q, "FILTRAR_DATA_DESOSSA", [&](db::Param &p) { p.setAsInteger(s.filtrarDataDesossa); });
    setParam(q, "ORDENACAO", [&](db::Param &p) { p.setAsFloat(f.orderBy); });
}

// Binds the same filter values as the rows' statement, so that the legend is asked for the same
// selection, but without ORDENACAO. The flags and the traceability reference go in as floats here
// and as integers there.
void bindLegendParams(db::Query &q, const ReportFilters &f, const RunState &s)
{
    setParam(q, "IMPRIME_CARCACA_SEQUESTRO", [&](db::Param &p) { p.setAsFloat(f.sequestrationRooms ? 1 : 0); });
    setParam(q, "ID_LINHA_PRODUCAO", [&](db::Param &p) { p.setAsFloat(f.line); });
    setParam(q, "DATA_ABATE", [&](db::Param &p) { p.setAsDate(dateOf(f.slaughterFrom)); });
    setParam(q, "DATA_ABATE_FINAL", [&](db::Param &p) { p.setAsDate(dateOf(f.slaughterTo)); });
    setParam(q, "DATA_INICIAL", [&](db::Param &p) { p.setAsDateTime(f.entryFrom); });
    setParam(q, "DATA_FINAL", [&](db::Param &p) { p.setAsDateTime(f.entryTo); });
    setParam(q, "FILTRAROP", [&](db::Param &p) { p.setAsFloat(s.filtrarOP); });
    setParam(q, "FILTRAR_DATA_ABATE", [&](db::Param &p) { p.setAsFloat(s.filtrarDataAbate); });
    setParam(q, "FILTRAR_DATA_DESOSSA", [&](db::Param &p) { p.setAsFloat(s.filtrarDataDesossa); });
    setParam(q, "REFERENCIA_RASTREABILIDADE", [&](db::Param &p) { p.setAsFloat(s.referencia_rastreabilidade); });
    setParam(q, "ID_DESTINO_ABATE", [&](db::Param &p) { p.setAsFloat(f.qualification); });
}

QString RunError::messageOf(Kind kind)
{
    switch (kind) {
    case Kind::DeboningRangeInverted:
        return QStringLiteral("Data Final maior do que a data Inicial !");
    case Kind::FamilyNotFound:
        return QStringLiteral("Família de Rendimento não encontrada no Sistema!");
    case Kind::QualificationNotFound:
        return QStringLiteral("Habilitação não encontrada!");
    // These kinds have no fixed text: their message quotes the offending value and is built where
    // the error is made, so the answer here is empty.
    case Kind::BadProductionOrder:
    case Kind::FamilyWithoutReference:
    case Kind::LineNotOffered:
        break;
    }
    return QString();
}

// Returns the error rather than throwing it. The id goes in twice, inside the message and as the
// separate value of the error.
RunError RunError::lineNotOffered(double line)
{
    return RunError(RunError::Kind::LineNotOffered,
                    QStringLiteral("Linha de produção %1 não disponível para este usuário e empresa").arg(formatFloatGeneral(line)),
                    formatFloatGeneral(line));
}

ReportRun::ReportRun(db::Connection &connection)
    : m_connection(connection), m_data(std::make_unique<ReportData>(connection))
{
    // The order caption reads "<Todas>" from the start, before MontaListaOP has run for the first
    // time.
    m_state.listaOPFiltro = kTodas;
}

// Defined here, where ReportData and Report are complete types, because the owning pointers need
// them to delete what they hold.
ReportRun::~ReportRun() = default;

db::ClientDataSet &ReportRun::rows()
{
    return m_data->rows();
}

db::ClientDataSet &ReportRun::legend()
{
    return m_data->legend();
}

int ReportRun::rowParts() const
{
    return m_data->rowParts();
}

bool ReportRun::legendBeside() const
{
    return m_data->legendBeside();
}

// ---- the form's opening ----------------------------------------------------------------------

OpeningState ReportRun::opening()
{
    // Collects what the form shows first. Members of the filters not set below keep their
    // initialisers, so the display options start ticked.
    OpeningState o;
    ReportFilters &f = o.filters;
    // Four readings of the server clock, in the order the defaults were always taken.
    f.slaughterFrom = dateOf(data::DataHoraServidor(m_connection));
    f.slaughterTo = dateOf(data::DataHoraServidor(m_connection));
    f.entryTo = data::DataHoraServidor(m_connection);
    f.entryFrom = data::DataHoraServidor(m_connection);
    // This also refreshes m_lines, the list that checkLineOffered and readEmissionDate consult
    // later. With no line offered the filter's line is 0.
    o.lines = productionLines();
    f.line = o.lines.isEmpty() ? 0 : o.lines.first().id;
    // In code order the family list's first row is "<Todas>", code 0.
    db::Query families(m_connection, QStringLiteral("Q_Familia"));
    families.setSql(familyPickSql());
    families.open();
    f.family = families.eof() ? 0 : families.value(0).toDouble();
    families.close();
    return o;
}

// Queries the database at each call and replaces the kept list; lines() is the way to read it
// without a new query.
QList<ProductionLine> ReportRun::productionLines()
{
    db::Query q(m_connection, QStringLiteral("Q_LinhaProducao"));
    q.setSql(sqlText(QStringLiteral("Q_LinhaProducao")));
    q.open();
    // The field positions are looked up once, before the loop, instead of by name for each record.
    const int id = q.fieldIndex(QStringLiteral("ID_LINHA_PRODUCAO"));
    const int company = q.fieldIndex(QStringLiteral("CODIGO_EMPRESA"));
    const int description = q.fieldIndex(QStringLiteral("DESCRICAO"));
    QList<ProductionLine> lines;
    for (; !q.eof(); q.next())
        lines.append({q.value(id).toDouble(), q.value(company).toDouble(), q.value(description).toString()});
    m_lines = lines;
    return lines;
}

// Reads the lines on first use. A list that was read and came back empty counts as read and is not
// queried again. The reference shows the new content once productionLines runs again.
const QList<ProductionLine> &ReportRun::lines()
{
    if (!m_lines)
        productionLines();
    return *m_lines;
}

// The ids are compared as exact doubles, so `line` must be an id as productionLines delivered it.
// If no line is offered, any id is refused, 0 included.
void ReportRun::checkLineOffered(double line)
{
    for (const ProductionLine &l : lines())
        if (l.id == line)
            return;
    throw RunError::lineNotOffered(line);
}

// ---- the code fields -------------------------------------------------------------------------

namespace {

// The description of a code field's record; "<Todas>" for 0; RunError `unknown` when no record has it.
QString captionOf(db::Connection &c, const QString &table, const QString &key, double code, RunError::Kind unknown)
{
    // Code 0 is answered without a database read, so it cannot fail as unknown.
    if (code == 0)
        return kTodas;
    const Variant v = data::BuscaValorCampo(c, table, QStringLiteral("DESCRICAO"), key, QString(), Variant::fromDouble(code));
    if (v.isNull())
        throw RunError(unknown, RunError::messageOf(unknown), formatFloatGeneral(code));
    return v.toString();
}

} // namespace

QString ReportRun::familyCaption(double code)
{
    return captionOf(m_connection, QStringLiteral("TALVA_PCP.FAMILIA"), QStringLiteral("CODIGO_FAMILIA"), code,
                     RunError::Kind::FamilyNotFound);
}

QString ReportRun::qualificationCaption(double code)
{
    return captionOf(m_connection, QStringLiteral("TALVA_PEC.DESTINO_ABATE"), QStringLiteral("ID_DESTINO_ABATE"), code,
                     RunError::Kind::QualificationNotFound);
}

// Each limit is chosen on its own: the filter's date when the deboning filter is on and the limit
// is above 0, otherwise a default from the server clock. The times are dropped in either case.
QString ReportRun::productionOrderPickSql(const ReportFilters &f)
{
    const bool on = f.filterEntryDate;
    // The default start is 60 months before the server's date. QDate keeps the day where the month
    // has it and otherwise takes the month's last day, so 29 February leads to 28 February five
    // years earlier.
    const DateTime start = on && f.entryFrom > 0
                               ? dateOf(f.entryFrom)
                               : fromQDate(toQDate(dateOf(data::DataHoraServidor(m_connection))).addMonths(-60));
    const DateTime end = on && f.entryTo > 0 ? dateOf(f.entryTo) : dateOf(data::DataHoraServidor(m_connection));
    // The qualification is needed: inside the class the plain name finds this member and not the
    // free function.
    return reports::productionOrderPickSql(start, end);
}

// An empty result means that the memo held blank lines at most; MontaListaOP then leaves the order
// filter off.
QList<qint32> ReportRun::writeProductionOrders(const QStringList &memoLines)
{
    data::LimpaClausulaIn(m_connection, 1);
    // Each number goes in as its line is read, so a bad line leaves those before it written.
    QList<qint32> numbers;
    for (const QString &line : memoLines) {
        // One line is parsed at a time, so `numbers` holds at most one entry and first() is the
        // whole result.
        const ProductionOrderList l = parseProductionOrders({line});
        if (l.numbers.isEmpty())
            continue;
        data::InsereClausulaIn(m_connection, 1, Variant::fromInt32(l.numbers.first()));
        numbers << l.numbers.first();
    }
    return numbers;
}

// ---- one run ---------------------------------------------------------------------------------

void ReportRun::checkFilters(const ReportFilters &f)
{
    // The line is checked first, so a line that is not offered throws before the captions are
    // looked up. resolveCaptions also stores both captions for the page header, so this call does
    // more than check. The deboning range is left to prepare.
    checkLineOffered(f.line);
    resolveCaptions(f);
}

// Everything the parameters need must be in m_filters and m_state before openData, the last step.
// The header captions are not resolved here: the page prints those last stored by checkFilters,
// resolveCaptions or setHeaderCaptions. A step that throws leaves the results of the earlier ones
// in place.
void ReportRun::prepare(const ReportFilters &f)
{
    m_filters = f;
    m_state.filtrarDataAbate = f.filterSlaughterDate ? 1 : 0;
    m_state.filtrarDataDesossa = f.filterEntryDate ? 1 : 0;
    // Comes before the range check, so with both a bad order and an inverted range it is the order
    // that is reported.
    MontaListaOP(f.productionOrders);
    checkDeboningRange(f);
    readFamilyReference(f.family);
    AjustaColunaCamara(f.showChillRoom);
    // The emission-date setting and the logo are read before the rows' fetch holds the
    // connection, so that neither waits for the last row.
    readEmissionDate(f.line);
    loadLogo();
    openData(f);
}

// Sets the order flag and the order caption, the two parts of the state that depend on the memo.
void ReportRun::MontaListaOP(const QStringList &memoLines)
{
    // Cleared first, so that a bad line, which throws below, does not leave the previous run's
    // flag and caption behind.
    m_state.filtrarOP = 0;
    m_state.listaOPFiltro.clear();
    m_state.filtrarOP = writeProductionOrders(memoLines).isEmpty() ? 0 : 1;
    // The lines are parsed a second time, now all together, because writeProductionOrders takes
    // them singly and returns no joined caption.
    m_state.listaOPFiltro = parseProductionOrders(memoLines).caption;
}

// Equal limits pass, and with the filter off the limits are not compared at all.
void ReportRun::checkDeboningRange(const ReportFilters &f)
{
    if (f.filterEntryDate && f.entryFrom > f.entryTo)
        throw RunError(RunError::Kind::DeboningRangeInverted, RunError::messageOf(RunError::Kind::DeboningRangeInverted));
}

void ReportRun::readFamilyReference(double family)
{
    // 0 stands for all families and needs no lookup. The state is set to 0 explicitly so that the
    // reference of an earlier run is not bound again.
    if (family == 0) {
        m_state.referencia_rastreabilidade = 0;
        return;
    }
    const Variant v = data::BuscaValorCampo(m_connection, QStringLiteral("talva_pcp.familia"), QStringLiteral("referencia_rastreabilidade"),
                                            QStringLiteral("codigo_familia"), QString(), Variant::fromDouble(family));
    if (v.isNull())
        return;
    const auto n = parseInteger(v.toString());
    // A reference that is not a whole number stops the run, and the error carries the text that
    // was found.
    if (!n)
        throw RunError(RunError::Kind::FamilyWithoutReference,
                       QStringLiteral("'%1' não é um valor inteiro válido").arg(v.toString()), v.toString());
    m_state.referencia_rastreabilidade = qint32(*n);
}

void ReportRun::AjustaColunaCamara(bool showChillRoom)
{
    // The qualified name reaches the free function; the plain one would find this member. report()
    // builds the report if this is its first use.
    reports::AjustaColunaCamara(report(), showChillRoom);
}

void ReportRun::openData(const ReportFilters &f)
{
    // Kept as a copy because the binders below and the print handlers read the filters after this
    // call has returned.
    m_filters = f;
    DataRequest request;
    request.line = f.line;
    request.legend = f.showLegend;
    // The two binders take their values from m_filters and m_state when they are called, not when
    // they are made here, so both must already belong to this run.
    request.bindRows = [this](db::Query &q) { bindReportParams(q, m_filters, m_state); };
    request.bindLegend = [this](db::Query &q) { bindLegendParams(q, m_filters, m_state); };
    // The fonts load on the other core while the database sorts the first rows.
    report().prepareFonts();
    m_data->open(request);
}

void ReportRun::readEmissionDate(double line)
{
    // False is the starting point and stays when the company has no record, or when the setting is
    // null, empty or not 1.
    m_state.ImprimiDataEmissao = false;
    double company = 0;
    // The setting belongs to a company, so the line's company is looked up in the kept list. A
    // line that is not in it leaves the company at 0.
    for (const ProductionLine &l : lines())
        if (l.id == line) {
            company = l.company;
            break;
        }
    db::Query q(m_connection);
    q.setSql(QStringLiteral("select data_emissao_relatorio\n  from talva_pec.parametros\n  where codigo_empresa = :codigo_empresa"));
    q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsFloat(company);
    q.open();
    if (!q.eof()) {
        const Variant v = q.value(0);
        m_state.ImprimiDataEmissao = !v.isNullOrEmpty() && v.toDouble() == 1;
    }
    // Closed at once, before openData starts the fetch of the rows.
    q.close();
}

void ReportRun::setHeaderCaptions(const QString &family, const QString &qualification)
{
    m_familyCaption = family;
    m_qualificationCaption = qualification;
}

// The keys are compared exactly, in the upper-case spelling of the filter table. Any other key
// gives an empty string, so the caller must get the line and the production orders elsewhere.
QString ReportRun::codeCaption(const QString &key) const
{
    if (key == QLatin1String("FAMILIA"))
        return m_familyCaption;
    if (key == QLatin1String("HABILITACAO"))
        return m_qualificationCaption;
    return QString();
}

QString ReportRun::lineCaption(double line)
{
    const Variant description = data::BuscaValorCampo(m_connection, QStringLiteral("TALVA_PCP.LINHA_PRODUCAO"),
                                                      QStringLiteral("DESCRICAO"), QStringLiteral("ID_LINHA_PRODUCAO"),
                                                      QString(), Variant::fromDouble(line));
    // No line (a session without a company is offered none) is shown as none, not as "(0)".
    if (description.isNull())
        return QString();
    return QStringLiteral("(%1) %2").arg(formatFloatGeneral(line), description.toString());
}

// Both lookups finish before either caption is stored: if the qualification is unknown, the throw
// leaves the earlier pair unchanged instead of mixing two runs.
void ReportRun::resolveCaptions(const ReportFilters &f)
{
    const QString family = familyCaption(f.family);
    setHeaderCaptions(family, qualificationCaption(f.qualification));
}

// ---- outputs ---------------------------------------------------------------------------------

void ReportRun::print(const reportengine::PrintOptions &options)
{
    reportengine::Report &r = report();
    r.print(options);
}

// Builds the report on first use and returns the same one from then on, so pipelines and handlers
// are connected once. The handlers call report() themselves, which works because m_report is set
// by then.
reportengine::Report &ReportRun::report()
{
    if (m_report)
        return *m_report;
    m_report = std::make_unique<reportengine::Report>();
    reportengine::Report &r = *m_report;
    r.loadTemplate(templateData(QStringLiteral("r13")), QStringLiteral("r13.json"));
    // Rows and legend have separate pipelines, both owned by m_data; the template refers to them
    // by these names.
    r.setPipeline(QStringLiteral("ppBDEPipeline1"), &m_data->rowPipeline());
    r.setPipeline(QStringLiteral("ppBDEPipeline2"), &m_data->legendPipeline());
    // Once page 1 of any run is out, the legend may take a core of its own.
    QObject::connect(&r, &reportengine::Report::progress, &r, [this](int pages) {
        // The test holds for later pages too, so firstPageOut may be called more than once in a
        // run.
        if (pages >= 1)
            firstPageOut();
    });
    // The first handler prepares what stays the same for the whole run, the second fills the page
    // header, and the third decides on the legend at the end.
    r.setBeforePrint([this] { ppRelatorioBeforePrint(); });
    r.setBandBeforePrint(QStringLiteral("ppHeaderBand1"), [this] { ppHeaderBand1BeforePrint(); });
    r.setBandBeforePrint(QStringLiteral("ppSummaryBand1"), [this] { ppSummaryBand1BeforePrint(); });
    return r;
}

// Called by prepare and again before printing; the tag makes the second call do nothing. While the
// image is hidden no attempt is made and the tag stays 0, so a later call can still load it.
void ReportRun::loadLogo()
{
    auto &logo = report().element(QStringLiteral("ppImage1"));
    if (logo.isVisible() && logo.tag() == 0) {
        // The tag is set before the attempt: a form tries once, whether or not it works.
        logo.setTag(1);
        ++m_logoAttempts;
        try {
            logo.setPicture(data::LogotipoEmpresa(m_connection));
        } catch (...) {
            // A logo that cannot be read leaves the header without one.
        }
    }
}

void ReportRun::ppRelatorioBeforePrint()
{
    reportengine::Report &r = report();
    loadLogo();
    // The list prints on one line, cut at the caption's width: cut here, once per run, so the
    // page header does not measure thousands of numbers again on every page.
    auto &orders = r.element(QStringLiteral("ppLblOrdemProducao"));
    // A copy is cut, so m_state keeps the complete list.
    QString caption = m_state.listaOPFiltro;
    const reportengine::FontFace face = reportengine::faceOf(orders.font.bold, orders.font.italic);
    const reportengine::TextMeasurer measure;
    // A caption that fits stays whole, and one of a single character is not measured. Otherwise
    // fitLength tells how many characters are kept for the element's width, measured with the same
    // face and size.
    if (caption.size() > 1 && measure.advanceMm(face, orders.font.sizePt, caption) > orders.widthMm)
        caption.truncate(measure.fitLength(face, orders.font.sizePt, caption, orders.widthMm));
    orders.setCaption(caption);
    AjustaColunasPesoHorario(r, m_filters.showWeight, m_filters.showTime);
    const QString obs = m_filters.observationText();
    // An observation of nothing but blanks and line breaks hides the region. The visibility is set
    // in both directions, so a run with text shows it again after one without.
    r.element(QStringLiteral("ppRegionObservacao")).setVisible(hasVisibleText(obs));
    r.element(QStringLiteral("ppMemoObservacao")).setLines(printableLines(m_filters.observation));
    // Asking for row 0 tells whether the result is empty.
    if (!m_data->rowPipeline().hasRow(0))
        captionsWithoutRows();
}

void ReportRun::captionsWithoutRows()
{
    // The line and the user print from the rows; a result without rows says them all the same,
    // from the line's record and the session, as the report's query would have written them.
    reportengine::Report &r = report();
    r.element(QStringLiteral("ppDBText6")).setCaption(lineCaption(m_filters.line));
    db::Query q(m_connection);
    q.setSql(QStringLiteral("SELECT TRIM(USER) USUARIO FROM DUAL"));
    q.open();
    // Should the query give no record, the user's caption is left empty.
    r.element(QStringLiteral("ppDBText4")).setCaption(q.eof() ? QString() : q.value(0).toString());
}

// Fills the header from values already in memory, without a query, since this runs again for every
// page.
void ReportRun::ppHeaderBand1BeforePrint()
{
    reportengine::Report &r = report();
    r.element(QStringLiteral("ppSystemVariable1")).setVisible(m_state.ImprimiDataEmissao);
    r.element(QStringLiteral("ppLabel3")).setVisible(m_state.ImprimiDataEmissao);
    r.element(QStringLiteral("ppLbFamilia")).setCaption(m_familyCaption);
    r.element(QStringLiteral("ppLbProcedencia")).setCaption(m_qualificationCaption);
    // With the filter off the label is hidden and both dates are emptied, so no limit is printed
    // that did not restrict the rows. The deboning limits below follow the same rule with date and
    // time.
    const bool slaughter = m_filters.filterSlaughterDate;
    r.element(QStringLiteral("ppLabel18")).setVisible(slaughter);
    r.element(QStringLiteral("ppLblDataAbate")).setCaption(slaughter ? formatDate(m_filters.slaughterFrom) : QString());
    r.element(QStringLiteral("ppLblDataAbateFinal")).setCaption(slaughter ? formatDate(m_filters.slaughterTo) : QString());
    const bool entry = m_filters.filterEntryDate;
    r.element(QStringLiteral("ppLabel6")).setVisible(entry);
    r.element(QStringLiteral("ppLblEntradaDesossaInicio"))
        .setCaption(entry ? formatDateTimeDefault(m_filters.entryFrom) : QString());
    r.element(QStringLiteral("ppLblEntradaDesossaFinal"))
        .setCaption(entry ? formatDateTimeDefault(m_filters.entryTo) : QString());
}

void ReportRun::ppSummaryBand1BeforePrint()
{
    reportengine::Report &r = report();
    auto &sub = r.element(QStringLiteral("ppSubReport1"));
    // With the legend switched off it is hidden without being opened here.
    if (!m_filters.showLegend) {
        sub.setVisible(false);
        return;
    }
    // The legend must be open before its records are counted. An empty one is hidden. Setting the
    // visibility both ways brings the legend back after a run without it, and writePdf reads it
    // afterwards to report whether the legend was printed.
    openLegend();
    sub.setVisible(legend().recordCount() > 0);
}

void ReportRun::firstPageOut()
{
    m_data->firstPageOut();
}

void ReportRun::openLegend()
{
    // Uses the same binding as the request in openData, so the legend gets the same filter values
    // whichever of the two binders is applied.
    m_data->openLegend([this](db::Query &q) { bindLegendParams(q, m_filters, m_state); });
}

} // namespace r13::reports
