// The report's rows as its pages lay them out; see detailrows.h.
#include "reports/detailrows.h"

#include "core/error.h"
#include "core/formats.h"
#include "db/clientdataset.h"
#include "reportengine/report.h"
#include "reports/reportfilters.h"
#include "reports/reportrun.h"

#include <algorithm>
#include <vector>

namespace r13::reports {

namespace {

// A detail column of the page: its data element, the heading labels that caption it, and the
// field and kind of value it shows. The deboning time is the weighing's date and time, a real
// date that sorts across days, where the page prints its time of day.
struct DetailColumn {
    const char *element;
    QList<const char *> captions;
    const char *field;
    CellKind kind;
};

const DetailColumn kDetailColumns[] = {
    {"ppTxtCamara", {"ppLblCamara"}, "CAMARA", CellKind::Number},
    {"ppTxtLote", {"ppLblLote"}, "LOTE", CellKind::Number},
    {"ppTxtSeq", {"ppLblSeq"}, "SEQUENCIA_ABATE", CellKind::Number},
    {"ppTxtBanda", {"ppLblBanda"}, "BANDA", CellKind::Text},
    {"ppTxtSisbov", {"ppLblSisbov"}, "NUMERO_DIA", CellKind::Identifier},
    {"ppedtPeso", {"pplblPeso"}, "PESO", CellKind::Weight},
    {"ppedtSif", {"pplblSif"}, "CODIGO_SIF", CellKind::Number},
    {"ppedtHorario", {"pplblHorario", "pplblDesossa"}, "DATA_MOVIMENTO", CellKind::DateTime},
    {"ppedtHabilitacao", {"pplblHabilitacao"}, "DESTINO", CellKind::Text},
    {"ppedtConformePara", {"pplblConformePara"}, "STATUS", CellKind::Text},
};

// The legend's cuts in the page's order: the cut's heading, its count and weight data elements.
struct LegendCut {
    const char *heading;
    const char *count;
    const char *weight;
};

const LegendCut kLegendCuts[] = {
    {"ppLabel20", "ppedtPecaTraseiro", "ppedtPesoTraseiro"},
    {"ppLabel23", "ppedtPecaDianteiro", "ppedtPesoDianteiro"},
    {"ppLabel24", "ppedtPecaAgulha", "ppedtPesoAgulha"},
    {"ppLabel28", "ppedtPecaGeral", "ppedtPesoGeral"},
};

int fieldOf(const db::ClientDataSet &data, const QString &name)
{
    const int i = data.fieldIndex(name);
    if (i < 0)
        throw Error(QStringLiteral("O campo %1 não está nos dados do relatório").arg(name));
    return i;
}

// "code - description" of a filter code, "<Todas>" for 0 (the caption alone is what the page has).
QString codeCaption(double code, const QString &caption)
{
    if (code == 0)
        return caption;
    return QStringLiteral("%1 - %2").arg(formatFloatGeneral(code), caption);
}

db::ClientDataSet &startedRows(ReportRun &run)
{
    // What the engine does before the first page: the column layout, then the header captions.
    run.ppRelatorioBeforePrint();
    run.ppHeaderBand1BeforePrint();
    db::ClientDataSet &rows = run.rows();
    rows.waitForFields();
    // No page 1 here to keep a core free for: the rows' first is the first page.
    run.firstPageOut();
    return rows;
}

} // namespace

DetailRows::DetailRows(ReportRun &run) : m_run(run), m_rows(startedRows(run))
{
    reportengine::Report &report = run.report();
    m_columns = {
        {QStringLiteral("Data Entrada"), fieldOf(m_rows, QStringLiteral("DATA_ENTRADA")), CellKind::Date},
        {QStringLiteral("Data do Abate"), fieldOf(m_rows, QStringLiteral("DATA_ABATE")), CellKind::Date},
        {QStringLiteral("OP"), fieldOf(m_rows, QStringLiteral("OP")), CellKind::Number},
        {QStringLiteral("Descrição da OP"), fieldOf(m_rows, QStringLiteral("OP_DESCRICAO")), CellKind::Text},
    };
    struct Placed {
        double left;
        RowColumn column;
    };
    std::vector<Placed> detail;
    for (const DetailColumn &d : kDetailColumns) {
        const auto &element = report.element(QString::fromLatin1(d.element));
        if (!element.isVisible())
            continue;
        QStringList caption;
        for (const char *label : d.captions)
            caption << report.element(QString::fromLatin1(label)).caption().trimmed();
        detail.push_back({element.leftMm, {caption.join(QLatin1Char(' ')), fieldOf(m_rows, QString::fromLatin1(d.field)), d.kind}});
    }
    std::stable_sort(detail.begin(), detail.end(), [](const Placed &a, const Placed &b) { return a.left < b.left; });
    for (const Placed &p : detail) {
        if (p.column.kind == CellKind::Weight)
            m_weightColumn = int(m_columns.size());
        m_columns << p.column;
    }
    m_weightField = fieldOf(m_rows, QStringLiteral("PESO"));
}

bool DetailRows::rowReady(int n) const
{
    return m_rows.rowReady(n);
}

Variant DetailRows::value(int n, int column) const
{
    return m_rows.valueAt(n, m_columns[column].field);
}

Variant DetailRows::weight(int n) const
{
    return m_rows.valueAt(n, m_weightField);
}

bool DetailRows::legendShown()
{
    // What the engine does before the summary band: the legend's rows, and whether it shows.
    m_run.ppSummaryBand1BeforePrint();
    return m_run.filters().showLegend && m_run.report().element(QStringLiteral("ppSubReport1")).isVisible();
}

db::ClientDataSet &DetailRows::legend()
{
    return m_run.legend();
}

QList<RowColumn> DetailRows::legendColumns()
{
    reportengine::Report &report = m_run.report();
    const db::ClientDataSet &legend = m_run.legend();
    QList<RowColumn> lc{{report.element(QStringLiteral("ppLabel22")).caption().trimmed(),
                         fieldOf(legend, report.element(QStringLiteral("ppDBText18")).field), CellKind::Text}};
    for (const LegendCut &cut : kLegendCuts) {
        const QString heading = report.element(QString::fromLatin1(cut.heading)).caption().trimmed();
        for (const char *name : {cut.count, cut.weight}) {
            const auto &e = report.element(QString::fromLatin1(name));
            if (!e.isVisible())
                continue;
            const bool isWeight = name == cut.weight;
            // The heading cell's caption ("Peças", "Pesos (kg)") is the data element's name
            // with "lbl" for "edt".
            QString label = QString::fromLatin1(name);
            label.replace(QLatin1String("ppedt"), QLatin1String("pplbl"));
            lc << RowColumn{QStringLiteral("%1 - %2").arg(heading, report.element(label).caption().trimmed()),
                            fieldOf(legend, e.field), isWeight ? CellKind::Weight : CellKind::Count, e.blankWhenZero};
        }
    }
    return lc;
}

QList<QPair<QString, QString>> DetailRows::filters()
{
    ReportRun &run = m_run;
    const ReportFilters &filters = run.filters();
    return filterCaptions(filters, [&](const FilterField &field) -> QString {
        switch (field.kind) {
        case FilterKind::Line:
            return run.lineCaption(field.number(filters));
        case FilterKind::Code:
            return codeCaption(field.number(filters), run.codeCaption(field.key));
        default:
            return run.state().listaOPFiltro;
        }
    });
}

} // namespace r13::reports
