// Statements on an ODBC connection: parameters bound by position, rows fetched in blocks into
// column buffers, values handed out as raw cells, failures read from the diagnostic records.
#include "db/odbc/odbcstatement_p.h"

#include "core/datetime.h"
#include "core/error.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace r13::db::odbc {

namespace {

// Rows per fetch: enough to make the calls into the driver (and a server's round trips) rare, and
// no more than fit in kBlockBytes of column buffers, so that a wide report row (a dozen texts of
// up to 4000 characters) does not take tens of megabytes.
constexpr SQLULEN kBlockRows = 256;
constexpr SQLULEN kMinBlockRows = 16;
constexpr SQLULEN kBlockBytes = 4 << 20;
// Text columns wider than this, or of unknown width, are read row by row with SQLGetData.
constexpr SQLULEN kMaxBoundChars = 4000;

SQL_TIMESTAMP_STRUCT toTimestamp(double dayCount)
{
    const QDateTime dt = toQDateTime(roundToSecond(dayCount));
    SQL_TIMESTAMP_STRUCT ts{};
    ts.year = SQLSMALLINT(dt.date().year());
    ts.month = SQLUSMALLINT(dt.date().month());
    ts.day = SQLUSMALLINT(dt.date().day());
    ts.hour = SQLUSMALLINT(dt.time().hour());
    ts.minute = SQLUSMALLINT(dt.time().minute());
    ts.second = SQLUSMALLINT(dt.time().second());
    return ts;
}

double fromTimestamp(const SQL_TIMESTAMP_STRUCT &ts)
{
    return encodeDateTime(ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second, int(ts.fraction / 1000000));
}

// The kind a result column has before the map rules, from what the driver describes.
SourceType describedType(SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits)
{
    switch (sqlType) {
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        // As the embedded database reads NUMBER(p,s): decimals make it FmtBCD, none BCD, and an
        // undeclared precision a number of any size.
        if (size == 0 || size > 38)
            return {DataType::FmtBCD, 38, 0, 0};
        if (digits > 0)
            return {DataType::FmtBCD, int(size), digits, 0};
        return {DataType::BCD, int(size), 0, 0};
    case SQL_BIT:
        return {DataType::Boolean, 0, 0, 0};
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        return {DataType::Int64, 0, 0, 0};
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return {DataType::Double, 0, 0, 0};
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATE:
    case SQL_TIMESTAMP:
        return {DataType::DateTime, 0, 0, 0};
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return {DataType::Blob, 0, 0, 0};
    default:
        return {DataType::WideString, 0, 0, int(size)};
    }
}

} // namespace

Link::~Link()
{
    if (connected)
        SQLDisconnect(dbc.get());
}

// A parameter's value and the buffer ODBC reads it from while the statement executes.
struct OdbcStatement::Param {
    Variant value;
    DataType declared = DataType::Unknown;
    bool assigned = false;
    SQLSMALLINT cType = SQL_C_WCHAR, sqlType = SQL_WVARCHAR;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    union {
        double real;
        qint64 integer;
        qint32 int32;
        SQL_DATE_STRUCT date;
        SQL_TIMESTAMP_STRUCT timestamp;
    } scalar{};
    std::u16string text;
    QByteArray bytes;
    SQLLEN indicator = 0;
    void *buffer() { return cType == SQL_C_WCHAR ? static_cast<void *>(text.data()) : cType == SQL_C_BINARY ? static_cast<void *>(bytes.data()) : &scalar; }
    SQLLEN bufferLength() const { return cType == SQL_C_WCHAR ? SQLLEN(text.size() * 2) : cType == SQL_C_BINARY ? SQLLEN(bytes.size()) : 0; }
};

// A result column's buffers: a block of values and indicators, or the current row's value read
// with SQLGetData.
struct OdbcStatement::Column {
    enum Fetch { Integer, Real, Timestamp, Text, LongText, Binary } fetch = Text;
    SQLLEN width = 0;  // bytes per value in the block buffer
    // A date kept as a day count on a SQLite data source. Its driver hands numbers over as text of
    // 15 significant digits, a few microseconds off; dates have whole seconds, as the server's
    // DATE has, so rounding to the second gives back the stored value exactly.
    bool wholeSeconds = false;
    std::vector<char> buffer;
    std::vector<SQLLEN> indicators;
    // The current row's value, for cells: UTF-8 text converted on demand, or what SQLGetData read.
    mutable std::string utf8;
    mutable quint64 convertedRow = 0;  // m_rowSerial of the row utf8 holds
    QByteArray bytes;
    bool null = true;
};

OdbcStatement::OdbcStatement(std::shared_ptr<Link> link, Markers sent, QString shown, QList<oracle::ColumnType> types)
    : m_link(std::move(link)), m_sent(std::move(sent)), m_shown(std::move(shown)), m_types(std::move(types))
{
    m_link->secrets.add(rolePassword(m_shown));
    m_params.resize(size_t(m_sent.names.size()));
    m_stmt = Handle(SQL_HANDLE_STMT, m_link->dbc.get());
    std::u16string text = toWide(m_sent.sql);
    const Clock::time_point start = Clock::now();
    check(SQLPrepareW(m_stmt.get(), wide(text), SQLINTEGER(text.size())), "prepare", start);
}

OdbcStatement::~OdbcStatement()
{
    if (m_stmt.get() != SQL_NULL_HANDLE)
        SQLFreeStmt(m_stmt.get(), SQL_CLOSE);
}

void OdbcStatement::fail(const QString &what, Clock::time_point since) const
{
    QString message = diagnostics(SQL_HANDLE_STMT, m_stmt.get());
    if (message.isEmpty())
        message = QStringLiteral("The ODBC driver could not %1 the statement").arg(what);
    if (connectionFailed(firstDiagnostic(SQL_HANDLE_STMT, m_stmt.get()))) {
        m_link->lost = true;
        // A server that stops answering looks to the client like one that went away when its
        // timeout runs out; a failure that came no sooner than the timeout is that.
        const int timeout = m_link->timeout;
        const bool silent = since != Clock::time_point() && timeout > 0 && Clock::now() - since >= std::chrono::seconds(timeout);
        message = silent ? QStringLiteral("The database server %1 did not answer within %2 s: %3").arg(m_link->server).arg(timeout).arg(message)
                         : QStringLiteral("The connection to the database server %1 was lost: %2").arg(m_link->server, message);
    }
    throw DatabaseError(m_link->secrets.scrub(QStringLiteral("%1\nStatement: %2").arg(message, excerpt(m_shown))));
}

void OdbcStatement::check(SQLRETURN rc, const char *what, Clock::time_point since) const
{
    if (!succeeded(rc) && rc != SQL_NO_DATA)
        fail(QString::fromLatin1(what), since);
}

void OdbcStatement::bind(int index, const Variant &value, DataType declared)
{
    Param &p = m_params.at(size_t(index));
    p.value = value;
    p.declared = declared;
    p.assigned = true;
}

void OdbcStatement::bindParameters()
{
    for (size_t i = 0; i < m_params.size(); ++i) {
        Param &p = m_params[i];
        if (!p.assigned)
            throw DatabaseError(QStringLiteral("Parameter '%1' has no value").arg(m_sent.names.at(int(i))));
        const Variant &v = p.value;
        DataType kind = p.declared;
        if (kind == DataType::Unknown) {
            if (v.isInteger() || v.type() == varBoolean)
                kind = DataType::Int64;
            else if (v.type() == varDate)
                kind = DataType::DateTimeStamp;
            else if (v.isNumeric())
                kind = DataType::Double;
            else if (v.type() == varBlob)
                kind = DataType::Blob;
            else
                kind = DataType::WideString;
        }
        const bool null = v.isNullOrEmpty();
        p.indicator = null ? SQL_NULL_DATA : 0;
        p.size = 0;
        p.digits = 0;
        switch (kind) {
        case DataType::Boolean:
        case DataType::SByte:
        case DataType::Int16:
        case DataType::Int32:
        case DataType::Int64:
        case DataType::BCD:
            p.scalar.integer = null ? 0 : (v.type() == varBoolean ? (v.toBool() ? 1 : 0) : v.toInt64());
            // 32-bit integers as SQL INTEGER, which every driver knows; wider ones as BIGINT.
            if (kind == DataType::Int64 || kind == DataType::BCD || p.scalar.integer != qint32(p.scalar.integer)) {
                p.cType = SQL_C_SBIGINT;
                p.sqlType = SQL_BIGINT;
            } else {
                p.cType = SQL_C_SLONG;
                p.sqlType = SQL_INTEGER;
                p.scalar.int32 = qint32(p.scalar.integer);
            }
            if (!null && !v.isInteger() && v.type() != varBoolean && v.toDouble() != std::floor(v.toDouble())) {
                p.cType = SQL_C_DOUBLE;
                p.sqlType = SQL_DOUBLE;
                p.scalar.real = v.toDouble();
            }
            break;
        case DataType::Double:
        case DataType::FmtBCD:
            p.cType = SQL_C_DOUBLE;
            p.sqlType = SQL_DOUBLE;
            p.scalar.real = null ? 0.0 : v.toDouble();
            break;
        case DataType::DateTime:
        case DataType::DateTimeStamp:
            if (m_link->dayCountDates) {
                p.cType = SQL_C_DOUBLE;
                p.sqlType = SQL_DOUBLE;
                p.scalar.real = null ? 0.0 : v.toDouble();
            } else if (kind == DataType::DateTime) {
                // A date: the server's DATE at midnight.
                const SQL_TIMESTAMP_STRUCT ts = toTimestamp(null ? 0.0 : dateOf(v.toDouble()));
                p.cType = SQL_C_TYPE_DATE;
                p.sqlType = SQL_TYPE_DATE;
                p.size = 10;
                p.scalar.date = SQL_DATE_STRUCT{ts.year, ts.month, ts.day};
            } else {
                p.cType = SQL_C_TYPE_TIMESTAMP;
                p.sqlType = SQL_TYPE_TIMESTAMP;
                p.size = 19;
                p.scalar.timestamp = toTimestamp(null ? 0.0 : v.toDouble());
            }
            break;
        case DataType::Blob:
            p.cType = SQL_C_BINARY;
            p.sqlType = SQL_LONGVARBINARY;
            p.bytes = null ? QByteArray() : v.toBlob();
            p.size = SQLULEN(qMax<qsizetype>(p.bytes.size(), 1));
            if (!null)
                p.indicator = SQLLEN(p.bytes.size());
            break;
        default:
            p.cType = SQL_C_WCHAR;
            p.text = null ? std::u16string() : toWide(v.toString());
            p.sqlType = p.text.size() > kMaxBoundChars ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
            p.size = SQLULEN(qMax<size_t>(p.text.size(), 1));
            if (!null)
                p.indicator = SQLLEN(p.text.size() * 2);
            break;
        }
    }
    // Every occurrence of a name is its own marker, bound to the same value.
    for (int m = 0; m < m_sent.markers.size(); ++m) {
        Param &p = m_params[size_t(m_sent.markers[m])];
        check(SQLBindParameter(m_stmt.get(), SQLUSMALLINT(m + 1), SQL_PARAM_INPUT, p.cType, p.sqlType, p.size, p.digits,
                               p.buffer(), p.bufferLength(), &p.indicator),
              "bind a parameter of");
    }
}

void OdbcStatement::execute()
{
    SQLFreeStmt(m_stmt.get(), SQL_CLOSE);
    SQLFreeStmt(m_stmt.get(), SQL_UNBIND);
    SQLFreeStmt(m_stmt.get(), SQL_RESET_PARAMS);
    m_columns.clear();
    m_cols.clear();
    m_onRow = m_started = m_lastBlock = false;
    m_blockRows = m_pos = 0;

    bindParameters();
    const Clock::time_point start = Clock::now();
    check(SQLExecute(m_stmt.get()), "execute", start);
    SQLLEN count = 0;
    m_rowsAffected = succeeded(SQLRowCount(m_stmt.get(), &count)) && count > 0 ? count : 0;
    describeColumns();
    if (!m_cols.empty())
        bindColumns();
}

void OdbcStatement::describeColumns()
{
    SQLSMALLINT count = 0;
    check(SQLNumResultCols(m_stmt.get(), &count), "describe");
    const bool known = m_types.size() == count;
    m_cols.resize(size_t(count));
    for (SQLSMALLINT i = 0; i < count; ++i) {
        std::vector<SQLWCHAR> name(256);
        SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        // A name longer than the buffer is asked for again with room for all of it.
        for (;;) {
            check(SQLDescribeColW(m_stmt.get(), SQLUSMALLINT(i + 1), name.data(), SQLSMALLINT(name.size()), &nameLength,
                                  &sqlType, &size, &digits, &nullable),
                  "describe");
            if (nameLength < SQLSMALLINT(name.size()) || name.size() >= 32767)
                break;
            name.assign(size_t(std::min<int>(nameLength + 1, 32767)), 0);
        }
        ColumnMeta meta;
        meta.name = fromWide(name.data(), qMin<qsizetype>(nameLength, qsizetype(name.size()) - 1));
        meta.source = describedType(sqlType, size, digits);
        if (known) {
            // The translator knows the plant's declared types better than a SQLite driver does.
            meta.name = m_types[i].name;
            const SourceType declared = parseDeclaredType(m_types[i].declType);
            if (declared.type != DataType::Unknown)
                meta.source = declared;
        }
        Column &c = m_cols[size_t(i)];
        switch (meta.source.type) {
        case DataType::Boolean: case DataType::SByte: case DataType::Int16: case DataType::Int32: case DataType::Int64:
            c.fetch = Column::Integer;
            break;
        case DataType::BCD:
            c.fetch = meta.source.precision <= 18 ? Column::Integer : Column::Real;
            break;
        case DataType::Double: case DataType::FmtBCD:
            c.fetch = Column::Real;
            break;
        case DataType::DateTime: case DataType::DateTimeStamp:
            c.fetch = m_link->dayCountDates ? Column::Real : Column::Timestamp;
            c.wholeSeconds = m_link->dayCountDates;
            break;
        case DataType::Blob:
            c.fetch = Column::Binary;
            break;
        default: {
            // The wider of what the statement declares and what the driver describes. A server that
            // keeps to the declared lengths (MariaDB, as Oracle) may describe a function's result as
            // a long text it never is: past the bound width, the declared length is taken, and a
            // longer value would be refused by the truncation check, never cut.
            const SQLULEN declared = SQLULEN(qMax(meta.source.size, 0));
            SQLULEN chars = qMax<SQLULEN>(declared, size);
            if (known && m_link->declaredLengths && declared > 0 && size > kMaxBoundChars)
                chars = declared;
            c.fetch = chars == 0 || chars > kMaxBoundChars ? Column::LongText : Column::Text;
            c.width = SQLLEN((chars + 1) * 2);
            break;
        }
        }
        m_columns.append(meta);
    }
}

void OdbcStatement::bindColumns()
{
    m_rowWise = false;
    for (const Column &c : m_cols)
        m_rowWise = m_rowWise || c.fetch == Column::LongText || c.fetch == Column::Binary;
    SQLULEN rows = 1;
    if (!m_rowWise) {
        SQLULEN rowBytes = 0;
        for (const Column &c : m_cols)
            rowBytes += c.fetch == Column::Text ? SQLULEN(c.width) : sizeof(SQL_TIMESTAMP_STRUCT);
        rows = qBound(kMinBlockRows, kBlockBytes / qMax<SQLULEN>(rowBytes, 1), kBlockRows);
    }
    m_blockSize = rows;
    check(SQLSetStmtAttr(m_stmt.get(), SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0), "set up");
    check(SQLSetStmtAttr(m_stmt.get(), SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0), "set up");
    check(SQLSetStmtAttr(m_stmt.get(), SQL_ATTR_ROWS_FETCHED_PTR, &m_blockRows, 0), "set up");
    if (m_rowWise)
        return;
    for (size_t i = 0; i < m_cols.size(); ++i) {
        Column &c = m_cols[i];
        SQLSMALLINT cType = SQL_C_WCHAR;
        switch (c.fetch) {
        case Column::Integer: cType = SQL_C_SBIGINT; c.width = sizeof(qint64); break;
        case Column::Real: cType = SQL_C_DOUBLE; c.width = sizeof(double); break;
        case Column::Timestamp: cType = SQL_C_TYPE_TIMESTAMP; c.width = sizeof(SQL_TIMESTAMP_STRUCT); break;
        default: break;
        }
        c.buffer.assign(size_t(c.width) * rows, 0);
        c.indicators.assign(rows, SQL_NULL_DATA);
        check(SQLBindCol(m_stmt.get(), SQLUSMALLINT(i + 1), cType, c.buffer.data(), c.width, c.indicators.data()), "bind a column of");
    }
}

bool OdbcStatement::fetchBlock()
{
    m_blockRows = 0;
    const Clock::time_point start = Clock::now();
    const SQLRETURN rc = SQLFetch(m_stmt.get());
    if (rc == SQL_NO_DATA)
        return false;
    check(rc, "fetch the rows of", start);
    if (rc == SQL_SUCCESS_WITH_INFO && !m_rowWise)
        checkTruncation();
    if (m_rowWise)
        readLongRow();
    if (!m_rowWise && m_blockRows < m_blockSize)
        m_lastBlock = true;
    return m_blockRows > 0;
}

// A value that did not fit its buffer would be shown cut: refuse instead.
void OdbcStatement::checkTruncation() const
{
    for (size_t i = 0; i < m_cols.size(); ++i) {
        const Column &c = m_cols[i];
        if (c.fetch != Column::Text)
            continue;
        for (SQLULEN r = 0; r < m_blockRows; ++r) {
            const SQLLEN n = c.indicators[r];
            if (n == SQL_NO_TOTAL || n > c.width - 2)
                throw DatabaseError(m_link->secrets.scrub(QStringLiteral("Column %1 holds a text longer than the driver described (%2 characters)\nStatement: %3")
                                                              .arg(m_columns[int(i)].name).arg((c.width - 2) / 2).arg(excerpt(m_shown))));
        }
    }
}

void OdbcStatement::readLongRow()
{
    for (size_t i = 0; i < m_cols.size(); ++i) {
        Column &c = m_cols[i];
        const SQLUSMALLINT col = SQLUSMALLINT(i + 1);
        SQLLEN indicator = 0;
        c.null = false;
        switch (c.fetch) {
        case Column::Integer: {
            qint64 v = 0;
            check(SQLGetData(m_stmt.get(), col, SQL_C_SBIGINT, &v, 0, &indicator), "read a value of");
            c.bytes = QByteArray(reinterpret_cast<const char *>(&v), sizeof v);
            break;
        }
        case Column::Real: {
            double v = 0;
            check(SQLGetData(m_stmt.get(), col, SQL_C_DOUBLE, &v, 0, &indicator), "read a value of");
            c.bytes = QByteArray(reinterpret_cast<const char *>(&v), sizeof v);
            break;
        }
        case Column::Timestamp: {
            SQL_TIMESTAMP_STRUCT ts{};
            check(SQLGetData(m_stmt.get(), col, SQL_C_TYPE_TIMESTAMP, &ts, 0, &indicator), "read a value of");
            const double v = fromTimestamp(ts);
            c.bytes = QByteArray(reinterpret_cast<const char *>(&v), sizeof v);
            break;
        }
        case Column::Text:
        case Column::LongText:
        case Column::Binary: {
            // Read in pieces until the driver says the value is complete.
            const bool binary = c.fetch == Column::Binary;
            c.bytes.clear();
            char chunk[8192];
            for (;;) {
                const SQLRETURN rc = SQLGetData(m_stmt.get(), col, binary ? SQL_C_BINARY : SQL_C_WCHAR, chunk, sizeof chunk, &indicator);
                if (rc == SQL_NO_DATA)
                    break;
                check(rc, "read a value of");
                if (indicator == SQL_NULL_DATA)
                    break;
                const SQLLEN room = binary ? SQLLEN(sizeof chunk) : SQLLEN(sizeof chunk) - 2;
                const SQLLEN got = indicator == SQL_NO_TOTAL || indicator > room ? room : indicator;
                c.bytes.append(chunk, got);
                if (rc == SQL_SUCCESS)
                    break;
            }
            if (!binary && indicator != SQL_NULL_DATA)
                utf16ToUtf8(reinterpret_cast<const char16_t *>(c.bytes.constData()), size_t(c.bytes.size() / 2), c.utf8);
            break;
        }
        }
        c.null = indicator == SQL_NULL_DATA;
    }
}

bool OdbcStatement::next()
{
    ++m_rowSerial;
    if (m_cols.empty())
        return false;
    if (!m_started) {
        m_started = true;
        m_onRow = fetchBlock();
        m_pos = 0;
        return m_onRow;
    }
    if (!m_onRow)
        return false;
    if (++m_pos < m_blockRows)
        return true;
    m_pos = 0;
    m_onRow = !m_lastBlock && fetchBlock();
    return m_onRow;
}

Cell OdbcStatement::cell(int column) const
{
    Cell out;
    if (!m_onRow || column < 0 || size_t(column) >= m_cols.size())
        return out;
    const Column &c = m_cols[size_t(column)];
    if (m_rowWise) {
        if (c.null)
            return out;
        switch (c.fetch) {
        case Column::Integer:
            out.kind = Cell::Integer;
            std::memcpy(&out.integer, c.bytes.constData(), sizeof out.integer);
            break;
        case Column::Real:
        case Column::Timestamp:
            out.kind = Cell::Real;
            std::memcpy(&out.real, c.bytes.constData(), sizeof out.real);
            if (c.wholeSeconds)
                out.real = roundToSecond(out.real);
            break;
        case Column::Binary:
            out.kind = Cell::Binary;
            out.data = c.bytes.constData();
            out.size = int(c.bytes.size());
            break;
        default:
            if (c.utf8.empty() && m_link->emptyTextIsNull)
                break;
            out.kind = Cell::Text;
            out.data = c.utf8.data();
            out.size = int(c.utf8.size());
            break;
        }
        return out;
    }
    const SQLLEN indicator = c.indicators[m_pos];
    if (indicator == SQL_NULL_DATA || (indicator == 0 && c.fetch == Column::Text && m_link->emptyTextIsNull))
        return out;
    const char *value = c.buffer.data() + size_t(c.width) * m_pos;
    switch (c.fetch) {
    case Column::Integer:
        out.kind = Cell::Integer;
        std::memcpy(&out.integer, value, sizeof out.integer);
        break;
    case Column::Real:
        out.kind = Cell::Real;
        std::memcpy(&out.real, value, sizeof out.real);
        if (c.wholeSeconds)
            out.real = roundToSecond(out.real);
        break;
    case Column::Timestamp: {
        SQL_TIMESTAMP_STRUCT ts;
        std::memcpy(&ts, value, sizeof ts);
        out.kind = Cell::Real;
        out.real = fromTimestamp(ts);
        break;
    }
    default:
        if (c.convertedRow != m_rowSerial) {
            utf16ToUtf8(reinterpret_cast<const char16_t *>(value), size_t(indicator / 2), c.utf8);
            c.convertedRow = m_rowSerial;
        }
        out.kind = Cell::Text;
        out.data = c.utf8.data();
        out.size = int(c.utf8.size());
        break;
    }
    return out;
}

Variant OdbcStatement::value(int column) const
{
    const Cell c = cell(column);
    switch (c.kind) {
    case Cell::Integer: return Variant::fromInt64(c.integer);
    case Cell::Real: return Variant::fromDouble(c.real);
    case Cell::Text: return Variant::fromString(QString::fromUtf8(c.data, c.size));
    case Cell::Binary: return Variant::fromBlob(QByteArray(c.data, c.size));
    case Cell::Null: break;
    }
    return Variant::null();
}

} // namespace r13::db::odbc
