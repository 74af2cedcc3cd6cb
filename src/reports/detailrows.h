// The report's detail rows as its pages lay them out, for every writer that has no pages (the
// workbook; a CSV writer would be the next): the same run, its rows as they arrive, the columns
// the page shows after its print-time layout (chill-room switch, the four weight/time layouts)
// in the page's left-to-right order under the page's captions, the legend when the page prints
// it, and the filters under the form's captions.
//
// A writer reads it in the page's order: the columns and rows, then the legend, then the
// filters. It runs the report's print-time steps itself, where the engine would run them for
// pages: the report's and the page header's before the first row, the summary band's before the
// legend.
#pragma once

#include "core/variant.h"

#include <QList>
#include <QPair>
#include <QString>

namespace r13::db {
class ClientDataSet;
}

namespace r13::reports {

class ReportRun;

// What a column's values are, and so how a writer shows them.
enum class CellKind {
    Date,        // a date, dd/mm/yyyy
    DateTime,    // a date with the time, dd/mm/yyyy hh:mm:ss
    Number,      // a plain number (codes, lots, sequences)
    Weight,      // a number with three decimals
    Count,       // a whole number with thousands separators
    Text,        // text as it comes
    Identifier,  // text even when the database hands a number: no leading zero or digit lost
};

// One column: its caption, the dataset field it shows and how.
struct RowColumn {
    QString caption;
    int field = -1;  // in the dataset
    CellKind kind = CellKind::Text;
    bool blankWhenZero = false;  // the page leaves a 0 blank
};

class DetailRows {
public:
    // REQUIRES: run.prepare() has been called (its rows may still be arriving). Runs what the
    // engine runs before the first page (the column layouts, the header captions), waits for the
    // rows' fields and tells the run its first page is out. Throws what reading the rows throws,
    // and r13::Error when the rows lack a field the page shows.
    explicit DetailRows(ReportRun &run);

    ReportRun &run() { return m_run; }

    // The group keys (entry date, slaughter date, OP, the OP's description), then the page's
    // detail columns as the page shows them.
    const QList<RowColumn> &columns() const { return m_columns; }
    // The column of the weight; -1 when the page hides it.
    int weightColumn() const { return m_weightColumn; }
    // A column that is never empty (the OP's description carries the slaughter date's label):
    // counting its values counts the pieces.
    static constexpr int kCountColumn = 3;

    // True when row n has arrived; false past the last row (waits for the rows meanwhile).
    bool rowReady(int n) const;
    Variant value(int n, int column) const;
    // The row's weight, shown or not: the page's totals add every weight that is there.
    Variant weight(int n) const;

    // The legend box as the summary band prints it: runs the band's step (the legend's rows
    // read, its box shown or hidden). False when the page prints no legend box.
    bool legendShown();
    // REQUIRES: legendShown(). Its columns: the qualification, then each cut's count and weight
    // as the page shows them, under "cut - heading"; and its rows.
    QList<RowColumn> legendColumns();
    db::ClientDataSet &legend();

    // The run's filters under the form's captions, top to bottom, with the descriptions the page
    // prints (see reports/reportfilters.h, filterCaptions).
    QList<QPair<QString, QString>> filters();

private:
    ReportRun &m_run;
    db::ClientDataSet &m_rows;
    QList<RowColumn> m_columns;
    int m_weightColumn = -1;
    int m_weightField = -1;
};

} // namespace r13::reports
