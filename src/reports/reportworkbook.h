// The R13 report as an Office Open XML workbook, for the people who check the mapping in a
// spreadsheet (filter by qualification, sum weights by chill room, attach it to an audit).
//
// It is the same run as the pages: the rows of ReportRun's report query as they arrive, the
// columns the page shows after its print-time layout (chill-room switch, the four weight/time
// layouts), the legend when the page prints it, the header captions the page prints. Sheets:
//
//  - "Mapeamento": one row per detail line, the group keys (entry date, slaughter date, OP and
//    its description) as columns, then the page's detail columns in the page's order and with
//    its captions. Dates are date cells, weights numbers shown with three decimals, the animal
//    identification (SISBOV) text. The header row is frozen and carries an autofilter; after one
//    empty row, a "Total Geral" row counts the pieces and sums the weight with SUBTOTAL formulas
//    (they follow the autofilter, so filtering by chill room gives that room's totals) whose
//    stored values are the page's "Total Geral".
//  - "Legenda", when the page prints the legend: its rows and a total row, counts and weights
//    per cut as the page shows them (weights only when the page shows weights).
//  - "Filtros": every filter under its caption on the form, then the company, the user, the
//    emission date and time and the row count.
//
// The rows are streamed (the writer keeps one row in memory; the sheets' rows go compressed to
// temporary files as they come, and closing the workbook only puts the file together around them),
// so memory does not grow with the report. Text from the database
// is always a text cell: a value that starts with "=" never becomes a formula.
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace r13::db {
class Connection;
}

namespace r13::reports {

class ReportRun;

// Who ran the report and when: the "Filtros" sheet and the document's author.
struct WorkbookOrigin {
    QString company;    // "1 - <company name>", or the code alone when the name cannot be read
    QString user;       // the database user of the session
    QDateTime emitted;  // the local clock, as the page footer's emission date

    // The session's current company and user, read on `connection` (the run's), and now.
    static WorkbookOrigin ofSession(db::Connection &connection);
};

// What a written workbook holds.
struct WorkbookSummary {
    int rows = 0;           // detail rows of "Mapeamento" (the page's piece count)
    double weight = 0;      // the sum of the weights (the page's "Total Geral" weight)
    bool weightShown = false;
    bool legend = false;    // a "Legenda" sheet was written
};

class ReportWorkbook {
public:
    // REQUIRES: run.prepare() has been called (its rows may still be arriving). The writer runs
    // the run's print-time handlers itself, as the engine does before the first page.
    explicit ReportWorkbook(ReportRun &run);

    // Writes the workbook to `path`, a regular file that the caller may overwrite (the output-file
    // rules for the real target are the caller's: see core/outputfile.h). Reads the session's
    // origin once the rows are in. Throws r13::Error (a row or text the format cannot hold, a write
    // that fails) and whatever reading the rows throws; a failed write may leave `path` partial.
    WorkbookSummary write(const QString &path);
    WorkbookSummary write(const QString &path, const WorkbookOrigin &origin);

    // Called once the last detail row is in the sheet, before the legend, the filters and the
    // file itself are written (the benchmark times the rows and the file apart).
    void setRowsWrittenObserver(std::function<void(int rows)> observer) { m_rowsWritten = std::move(observer); }

    // The most detail rows one workbook can hold (a sheet's rows less the header and totals).
    static int maxRows();

private:
    ReportRun &m_run;
    std::function<void(int)> m_rowsWritten;
};

} // namespace r13::reports
