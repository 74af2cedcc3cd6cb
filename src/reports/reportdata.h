// The report's data for one run, apart from the report's rules: the rows of Q_Relatorio into
// cds_Relatorio and the legend Q_Legenda into cdsLegenda, with how they are read. ReportRun says
// what to read (the statements' parameters, whether the legend is wanted); this class reads it:
//
//  - the rows are fetched on a worker and reach the report as they arrive. The database sends no
//    row before it has sorted them all, so where it can tell that a part of the rows is read in
//    the same order as the whole, the query runs in parts of its leading sort key, the earliest
//    dates first (db/partitionedread.h): the first page waits only for the first part;
//  - the legend is read beside the rows, on a sibling connection of its own (kept from run to
//    run) on its own worker, which starts once the first page is out (firstPageOut()) so that
//    page 1 does not share a core with it; where the database cannot begin two reads at one
//    state, it is read after the last row by the rows' worker;
//  - the parts and the legend read one committed state of the database, in read transactions
//    that the workers end, so the report's totals and its legend count the same weighings.
//
// Thread: the thread that uses the connection; the workers are this class's own.
#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace r13::db {
class ClientDataSet;
class Connection;
class Query;
}
namespace r13::reportengine {
class DataPipeline;
}

namespace r13::reports {

class DataSetPipeline;

// What one run reads.
struct DataRequest {
    double line = 0;       // the production line: the parts are its orders' dates
    bool legend = false;   // read Q_Legenda too
    std::function<void(db::Query &)> bindRows;    // Q_Relatorio's parameters (also of each part)
    std::function<void(db::Query &)> bindLegend;  // Q_Legenda's
};

class ReportData {
public:
    // Reads on `connection` (open, or opened on first use), which must outlive this object.
    explicit ReportData(db::Connection &connection);
    ~ReportData();
    ReportData(const ReportData &) = delete;
    ReportData &operator=(const ReportData &) = delete;

    // Ends the last run's reads, then opens the rows (and the legend when asked) as above. Errors
    // of the opening throw here, later ones when the rows are read.
    void open(const DataRequest &request);
    // The first page of the run is out: the legend's worker may start now. Idempotent; the
    // legend starts at the latest when it is asked for.
    void firstPageOut();
    // The legend's rows in cdsLegenda (what the summary band shows): waits for the run's read of
    // it and rethrows its error; without one (not asked for by open()), reads it now on the run's
    // connection with `bind`.
    void openLegend(const std::function<void(db::Query &)> &bind);

    db::ClientDataSet &rows();      // cds_Relatorio
    // cdsLegenda, once the run's read of it has ended (its error stays with the rows).
    db::ClientDataSet &legend();
    reportengine::DataPipeline &rowPipeline();
    reportengine::DataPipeline &legendPipeline();

    // The queries the last open() read the rows with: 1 when read whole, more when in parts.
    int rowParts() const { return m_rowParts; }
    // True when the last open() reads the legend beside the rows, on a connection of its own at
    // the rows' committed state; false when the legend follows the rows on the run's connection
    // (not asked for, or the database cannot begin two reads at one state).
    bool legendBeside() const { return m_legendBeside; }

private:
    bool readInParts(const DataRequest &request);
    db::Connection *legendConnection();
    // Ends the legend's worker, stopping its statement when it is still reading.
    void stopLegend();

    db::Connection &m_connection;
    // The rows' query while its worker fetches, and the legend's. Declared before the datasets,
    // so they outlive the workers that use them.
    std::unique_ptr<db::Query> m_query;
    std::vector<std::unique_ptr<db::Query>> m_parts;  // the rows' query, part by part
    int m_rowParts = 0;
    // The legend's own connection (a sibling of the run's) when the driver can make one, declared
    // before its query; the openings of the run's connection it was made for.
    std::unique_ptr<db::Connection> m_legendConnection;
    int m_legendConnectionOf = -1;
    bool m_legendBeside = false;
    // The legend's read has begun on its connection but its worker has not started yet.
    bool m_legendPending = false;
    std::unique_ptr<db::Query> m_legendQuery;
    // Set by the rows' worker; read once its load has ended.
    bool m_legendRead = false;
    std::exception_ptr m_legendError;
    std::unique_ptr<db::ClientDataSet> m_rows, m_legend;
    std::unique_ptr<DataSetPipeline> m_pipeline, m_legendPipeline;
};

} // namespace r13::reports
