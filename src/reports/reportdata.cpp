// Reading the report's rows and legend for a run; see reportdata.h.
#include "reports/reportdata.h"

#include "core/error.h"
#include "db/clientdataset.h"
#include "db/connection.h"
#include "db/partitionedread.h"
#include "db/query.h"
#include "reports/datasetpipeline.h"
#include "reports/reportresources.h"

#include <malloc.h>

namespace r13::reports {

ReportData::ReportData(db::Connection &connection)
    : m_connection(connection),
      m_rows(std::make_unique<db::ClientDataSet>(QStringLiteral("cds_Relatorio"))),
      m_legend(std::make_unique<db::ClientDataSet>(QStringLiteral("cdsLegenda"))),
      m_pipeline(std::make_unique<DataSetPipeline>(m_rows.get())),
      m_legendPipeline(std::make_unique<DataSetPipeline>(m_legend.get()))
{
}

ReportData::~ReportData()
{
    // The rows' worker writes the legend after the last row, or the legend's own worker reads
    // it: both end before either dataset, their queries and the legend's connection go.
    m_rows->close();
    stopLegend();
}

db::ClientDataSet &ReportData::rows()
{
    return *m_rows;
}

db::ClientDataSet &ReportData::legend()
{
    // The rows' worker fills it after the last row: it is the caller's once that has ended (an
    // error stays with the rows, for whoever reads them). Read beside the rows, it has a worker
    // of its own, which its own calls wait for.
    firstPageOut();
    if (m_legendQuery && !m_legendBeside && m_rows->isLoading()) {
        try {
            m_rows->waitForLoad();
        } catch (...) {
        }
    }
    return *m_legend;
}

reportengine::DataPipeline &ReportData::rowPipeline()
{
    return *m_pipeline;
}

reportengine::DataPipeline &ReportData::legendPipeline()
{
    return *m_legendPipeline;
}

void ReportData::open(const DataRequest &request)
{
    m_rows->close();  // ends the last run's read, if it was still going
    stopLegend();
    m_legendQuery.reset();
    m_legendRead = false;
    m_legendError = nullptr;
    // The rows' parts and the legend are separate statements; the plant goes on committing
    // meanwhile. Read transactions at one committed state around all of them make the report
    // one state of the plant: its totals add up and its legend counts the same weighings. The
    // legend is a third of the reading: where the database can begin two reads at one state,
    // it is read on a connection of its own on its own worker, beside the rows; else after the
    // last row in the rows' transaction. Each worker ends its transaction.
    db::Connection &c = m_connection;
    db::Connection *lc = request.legend ? legendConnection() : nullptr;
    m_legendBeside = lc && c.beginReadWith(*lc);
    if (!m_legendBeside)
        c.beginRead();
    const bool beside = m_legendBeside;
    // Until the legend's worker starts, its read is ended here when anything fails.
    const auto endLegendRead = [lc, beside] {
        if (beside)
            lc->endRead();
    };
    try {
        m_query = std::make_unique<db::Query>(c, QStringLiteral("Q_Relatorio"));
        m_query->setSql(sqlText(QStringLiteral("Q_Relatorio")));
        request.bindRows(*m_query);
        if (request.legend) {
            m_legendQuery = std::make_unique<db::Query>(beside ? *lc : c, QStringLiteral("Q_Legenda"));
            m_legendQuery->setSql(sqlText(QStringLiteral("Q_Legenda")));
            request.bindLegend(*m_legendQuery);
        }
        m_rowParts = readInParts(request) ? int(m_parts.size()) : 1;
    } catch (...) {
        c.endRead();
        endLegendRead();
        throw;
    }
    // Without a connection of its own, the legend after the last row, in the same transaction,
    // on the same worker: the layout is still busy with the rows' pages meanwhile, and the
    // summary band waits for it only when it comes to it.
    auto afterRows = [this, &c, beside](bool complete) {
        if (complete && m_legendQuery && !beside) {
            try {
                m_legend->loadFrom(*m_legendQuery);
                m_legendRead = true;
            } catch (...) {
                m_legendError = std::current_exception();
            }
        }
        c.endRead();
    };
    try {
        if (m_rowParts > 1) {
            m_rows->startLoading(*m_parts.front(), [this, i = std::size_t(1)]() mutable -> db::Query * {
                return i < m_parts.size() ? m_parts[i++].get() : nullptr;
            }, afterRows);
        } else {
            m_rows->startLoading(*m_query, {}, afterRows);
        }
    } catch (...) {
        c.endRead();
        endLegendRead();
        throw;
    }
    // The first row comes once the (first part's) sort is done; an error of the opening throws
    // here.
    try {
        m_rows->waitForFields();
    } catch (...) {
        endLegendRead();
        throw;
    }
    // The legend's worker starts once page 1 is out (firstPageOut): started with the first row,
    // it takes the core that page 1's layout needs.
    m_legendPending = beside;
}

bool ReportData::readInParts(const DataRequest &request)
{
    // The rows' dates are those of the line's production orders.
    const auto orderDates = [&] {
        db::Query q(m_connection, QStringLiteral("DatasOrdemProducao"));
        q.setSql(QStringLiteral("SELECT DISTINCT OP.DATA FROM TALVA_PCP.ORDEM_PRODUCAO OP, TALVA_PCP.TABELA_PCP PCP\n"
                                " WHERE OP.ID_TABELA_PCP = PCP.ID_TABELA_PCP AND PCP.ID_LINHA_PRODUCAO = :ID_LINHA_PRODUCAO\n"
                                "   AND OP.DATA IS NOT NULL\n"
                                " ORDER BY 1"));
        q.paramByName(QStringLiteral("ID_LINHA_PRODUCAO")).setAsFloat(request.line);
        QList<double> dates;
        for (q.open(); !q.eof(); q.next()) {
            const Variant v = q.value(0);
            if (v.type() == varDate || v.isNumeric())
                dates << v.toDouble();
        }
        return dates;
    };
    m_parts = db::queryInParts(m_connection, QStringLiteral("Q_Relatorio"), m_query->text(), QStringLiteral("DATA_ENTRADA"),
                               orderDates, request.bindRows);
    return !m_parts.empty();
}

void ReportData::firstPageOut()
{
    if (!m_legendPending)
        return;
    m_legendPending = false;
    db::Connection *lc = m_legendConnection.get();
    try {
        m_legend->startLoading(*m_legendQuery, {}, [lc](bool) {
            lc->endRead();
            // What the legend's statement freed stays with this thread's own heap, which the
            // rows' and the pages' threads do not draw on: given back now, it does not add to
            // the run's peak while they go on.
            malloc_trim(0);
        });
    } catch (...) {
        lc->endRead();
        throw;
    }
}

void ReportData::stopLegend()
{
    // A legend whose worker never started still holds its read open.
    if (m_legendPending) {
        m_legendPending = false;
        m_legendConnection->endRead();
    }
    // The legend's statement sends its rows only once it has read everything: a run given up
    // (another click, the form closed) would otherwise wait for the whole of it.
    if (m_legendBeside && m_legend->isLoading())
        m_legendConnection->interrupt();
    m_legend->close();
}

db::Connection *ReportData::legendConnection()
{
    // Made once and kept, so that a run does not open it again; made again when the run's
    // connection has been opened again since (another logon, another session).
    if (m_legendConnection && m_legendConnectionOf == m_connection.openings())
        return m_legendConnection.get();
    m_legendConnection.reset();
    try {
        m_legendConnection = m_connection.sibling(QStringLiteral("Q_Legenda"));
    } catch (const Error &) {
        // Without it the legend is read after the rows, on the run's connection, which then
        // reports what is wrong with the database if anything is.
    }
    m_legendConnectionOf = m_connection.openings();
    return m_legendConnection.get();
}

void ReportData::openLegend(const std::function<void(db::Query &)> &bind)
{
    firstPageOut();
    if (m_legendQuery && m_legendBeside) {
        // Read beside the rows, at their state; rethrows its error.
        m_legend->waitForLoad();
        return;
    }
    if (m_legendQuery) {
        // The run reads it after its rows, in their transaction.
        m_rows->waitForLoad();
        if (m_legendError)
            std::rethrow_exception(m_legendError);
        if (m_legendRead)
            return;
    }
    m_legend->close();
    m_legendQuery.reset();
    db::Query q(m_connection, QStringLiteral("Q_Legenda"));
    q.setSql(sqlText(QStringLiteral("Q_Legenda")));
    bind(q);
    m_legend->loadFrom(q);
}

} // namespace r13::reports
