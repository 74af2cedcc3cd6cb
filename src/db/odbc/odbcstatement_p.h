// A statement on an ODBC connection: parameters bound by position with the SQL types of their
// declared kinds, rows fetched in blocks into column buffers (row by row when a column is a long
// text or binary, read with SQLGetData), every handle freed with its owner.
#pragma once

#include "db/driver.h"
#include "db/odbc/markers.h"
#include "db/odbc/odbc_p.h"
#include "db/oracle/translator.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace r13::db::odbc {

// What the statements of one connection share. The connection handle is disconnected and freed
// with the last of them, so a statement that outlives its connection object stays valid.
struct Link {
    Handle env;
    Handle dbc;
    bool connected = false;
    // The far side keeps dates as the module's day counts (the plant's SQLite file): dates travel
    // as numbers, not as ODBC date structures.
    bool dayCountDates = false;
    // Oracle has no empty text: the server's '' (MariaDB's, where Oracle gives NULL) reads as NULL.
    bool emptyTextIsNull = false;
    // The server keeps text within the lengths the statement declares (VARCHAR2(n)).
    bool declaredLengths = false;
    // The data source as messages name it (password masked), and the seconds the driver waits for
    // it to answer (0: no limit).
    QString server;
    int timeout = 0;
    // Set when a call failed because the connection is gone or did not answer: nothing more will
    // come through it, and its owner opens a new one.
    std::atomic<bool> lost{false};
    Secrets secrets;
    ~Link();
};

class OdbcStatement final : public DriverStatement {
public:
    // sent: the text with its markers as the server gets it; shown: the caller's text, quoted in
    // errors; types: the result columns as the translator knows them (empty: ask the driver).
    OdbcStatement(std::shared_ptr<Link> link, Markers sent, QString shown, QList<oracle::ColumnType> types);
    ~OdbcStatement() override;

    QStringList parameterNames() const override { return m_sent.names; }
    void bind(int index, const Variant &value) override { bind(index, value, DataType::Unknown); }
    void bind(int index, const Variant &value, DataType declared) override;
    void execute() override;
    const QList<ColumnMeta> &columns() const override { return m_columns; }
    bool next() override;
    Variant value(int column) const override;
    Cell cell(int column) const override;
    qint64 rowsAffected() const override { return m_rowsAffected; }

private:
    struct Param;
    struct Column;
    using Clock = std::chrono::steady_clock;
    // Throws the statement's diagnostics. A call that waited on the server since `since` and
    // failed because the connection went, or did not answer within the link's timeout, says so and
    // names the server.
    [[noreturn]] void fail(const QString &what, Clock::time_point since = {}) const;
    void check(SQLRETURN rc, const char *what, Clock::time_point since = {}) const;
    void bindParameters();
    void describeColumns();
    void bindColumns();
    bool fetchBlock();
    void readLongRow();
    void checkTruncation() const;

    std::shared_ptr<Link> m_link;
    Handle m_stmt;
    Markers m_sent;
    QString m_shown;
    QList<oracle::ColumnType> m_types;
    std::vector<Param> m_params;
    QList<ColumnMeta> m_columns;
    std::vector<Column> m_cols;
    bool m_rowWise = false;    // a long column: one row per fetch, values read with SQLGetData
    SQLULEN m_blockSize = 1;   // rows asked for per fetch
    SQLULEN m_blockRows = 0;   // rows in the current block
    SQLULEN m_pos = 0;         // current row in the block
    quint64 m_rowSerial = 1;   // counts the rows stood on, for the cells' text conversions
    bool m_onRow = false;
    bool m_lastBlock = false;
    bool m_started = false;
    qint64 m_rowsAffected = 0;
};

} // namespace r13::db::odbc
