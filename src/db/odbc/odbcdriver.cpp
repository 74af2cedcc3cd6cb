// The ODBC driver's connections: the logon (with the module's timeouts), the server's dialect
// and the session it needs, the statements in that dialect, and the one-state reads.
#include "db/odbc/odbcdriver.h"

#include "core/error.h"
#include "db/odbc/mariadbcatalog_p.h"
#include "db/odbc/odbcstatement_p.h"
#include "db/oracle/translator.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>

namespace r13::db::odbc {

namespace {

const QLatin1String kPrefix("odbc:");

// A connection-string value, in braces when it holds a separator or a brace.
QString attributeValue(const QString &value)
{
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{')) && !value.contains(QLatin1Char('}')) &&
        value.trimmed() == value)
        return value;
    return QLatin1Char('{') + QString(value).replace(QLatin1String("}"), QLatin1String("}}")) + QLatin1Char('}');
}

const QRegularExpression &passwordAttribute()
{
    static const QRegularExpression re(QStringLiteral(R"(((?:^|;)\s*(?:PWD|PASSWORD)\s*=\s*)(\{(?:[^}]|\}\})*\}|[^;]*))"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The data source as error messages name it: a password written into it is masked.
QString shownSource(const QString &source)
{
    return QString(source).replace(passwordAttribute(), QStringLiteral("\\1****"));
}

// A statement of the driver's own (catalog look-ups, the logon), run to its first row.
class OwnStatement {
public:
    OwnStatement(const std::shared_ptr<Link> &link, const QString &sql)
        : m_stmt(link, toMarkers(sql), sql, {}) {}
    OdbcStatement *operator->() { return &m_stmt; }

private:
    OdbcStatement m_stmt;
};

QString quoted(const QString &text, QChar quote)
{
    return quote + QString(text).replace(quote, QString(2, quote)) + quote;
}

// Column layout of the plant tables on a SQLite data source, read on demand for the translator,
// as the embedded driver reads it from its own file. Where a schema's tables are is the data
// source's to say: the plant's SQLite extension answers it with r13_schema_database().
class SqliteCatalog : public oracle::Catalog {
public:
    explicit SqliteCatalog(std::shared_ptr<Link> link) : m_link(std::move(link)) {}

    QString databaseOf(const QString &schema) const override
    {
        auto it = m_databases.constFind(schema);
        if (it != m_databases.constEnd())
            return it.value();
        OwnStatement s(m_link, QStringLiteral("SELECT r13_schema_database(%1)").arg(quoted(schema, QLatin1Char('\''))));
        s->execute();
        const QString database = s->next() ? s->value(0).toString() : QString();
        if (database.isEmpty())
            throw DatabaseError(QStringLiteral("The data source does not say where the schema %1 is").arg(schema));
        m_databases.insert(schema, database);
        return database;
    }

    std::optional<QList<oracle::ColumnType>> columnsOf(const QString &schema, const QString &table) const override
    {
        const QString key = (schema + QLatin1Char('.') + table).toUpper();
        auto it = m_cache.constFind(key);
        if (it != m_cache.constEnd())
            return it.value();
        const QString db = schema.isEmpty() ? QStringLiteral("main") : databaseOf(schema);
        OwnStatement s(m_link, QStringLiteral("PRAGMA %1.table_info(%2)").arg(quoted(db, QLatin1Char('"')), quoted(table, QLatin1Char('"'))));
        try {
            s->execute();
        } catch (const DatabaseError &) {
            return std::nullopt;  // no database of that name: as in the embedded driver, no such table
        }
        QList<oracle::ColumnType> cols;
        while (s->next())
            cols.append({s->value(1).toString().toUpper(), s->value(2).toString()});
        if (cols.isEmpty())
            return std::nullopt;
        m_cache.insert(key, cols);
        return cols;
    }

private:
    std::shared_ptr<Link> m_link;
    mutable QHash<QString, QList<oracle::ColumnType>> m_cache;
    mutable QHash<QString, QString> m_databases;
};

QString driverInfo(SQLHDBC dbc, SQLUSMALLINT what);

// Runs one statement of the driver's own (session set-up, transactions) to its end.
void run(const std::shared_ptr<Link> &link, const QString &sql)
{
    OdbcStatement s(link, toMarkers(sql), sql, {});
    s.execute();
}

class OdbcConnection : public DriverConnection {
public:
    // catalog: what the translator reads the server's tables from; null when the texts go as
    // they are (to Oracle, or texts written in the data source's SQL already).
    OdbcConnection(std::shared_ptr<Link> link, oracle::Dialect dialect, std::unique_ptr<oracle::Catalog> catalog)
        : m_link(std::move(link)), m_dialect(dialect), m_catalog(std::move(catalog)),
          m_oracleServer(driverInfo(m_link->dbc.get(), SQL_DBMS_NAME).contains(QLatin1String("Oracle"), Qt::CaseInsensitive)) {}

    ~OdbcConnection() override
    {
        // A read still open (a run given up on the way) ends with the connection.
        if (m_reading && !m_link->lost)
            SQLEndTran(SQL_HANDLE_DBC, m_link->dbc.get(), SQL_ROLLBACK);
    }

    std::unique_ptr<DriverStatement> prepare(const QString &sql) override
    {
        if (!m_catalog)
            return std::make_unique<OdbcStatement>(m_link, toMarkers(sql), sql, QList<oracle::ColumnType>());
        auto it = m_cache.constFind(sql);
        if (it == m_cache.constEnd()) {
            const oracle::TranslateResult r = oracle::translate(sql, *m_catalog, m_dialect);
            if (!r.ok) {
                const QString where = r.position >= 0 ? QStringLiteral(" at position %1").arg(r.position) : QString();
                throw DatabaseError(m_link->secrets.scrub(QStringLiteral("Statement not supported by the %1 server %2%3: %4\nStatement: %5")
                                                              .arg(dialectName(m_dialect), m_link->server, where, r.error, excerpt(sql))));
            }
            it = m_cache.insert(sql, r.translation);
        }
        return std::make_unique<OdbcStatement>(m_link, toMarkers(it->sql), sql, it->columns);
    }

    // MariaDB: a read-only transaction on a snapshot taken at its start (InnoDB keeps it for the
    // transaction at REPEATABLE READ, whatever the session's level). Oracle: a read-only
    // transaction, which reads the state of its start. A SQLite data source, or another server,
    // reads each statement at its own state.
    void beginRead() override
    {
        if (m_reading)
            throw DatabaseError(QStringLiteral("Cannot begin a read: a transaction is open on this connection"));
        switch (m_dialect) {
        case oracle::Dialect::MariaDB:
            run(m_link, QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
            run(m_link, QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY"));
            break;
        case oracle::Dialect::Oracle:
            // Other servers that get Oracle's SQL as it is are read statement by statement, as
            // before: their way to one state is not known here.
            if (!m_oracleServer)
                return;
            setAutoCommit(false);
            try {
                run(m_link, QStringLiteral("SET TRANSACTION READ ONLY"));
            } catch (...) {
                setAutoCommit(true);
                throw;
            }
            break;
        case oracle::Dialect::SQLite:
            return;
        }
        m_reading = true;
    }

    // Ends the read; a connection that is gone has nothing to end, and its failure has been told.
    void endRead() override
    {
        if (!m_reading)
            return;
        m_reading = false;
        if (m_link->lost)
            return;
        if (m_dialect == oracle::Dialect::MariaDB) {
            run(m_link, QStringLiteral("COMMIT"));
            return;
        }
        const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, m_link->dbc.get(), SQL_COMMIT);
        setAutoCommit(true);
        if (!succeeded(rc))
            throw DatabaseError(m_link->secrets.scrub(QStringLiteral("Cannot end a read on the database server %1: %2")
                                                          .arg(m_link->server, diagnostics(SQL_HANDLE_DBC, m_link->dbc.get()))));
    }

    bool lost() const override { return m_link->lost; }

private:
    static QString dialectName(oracle::Dialect d)
    {
        return d == oracle::Dialect::MariaDB ? QStringLiteral("MariaDB") : d == oracle::Dialect::SQLite ? QStringLiteral("SQLite")
                                                                                                         : QStringLiteral("Oracle");
    }

    void setAutoCommit(bool on)
    {
        const SQLRETURN rc = SQLSetConnectAttr(m_link->dbc.get(), SQL_ATTR_AUTOCOMMIT,
                                               reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0);
        if (!succeeded(rc)) {
            if (connectionFailed(firstDiagnostic(SQL_HANDLE_DBC, m_link->dbc.get())))
                m_link->lost = true;
            throw DatabaseError(m_link->secrets.scrub(QStringLiteral("Cannot %1 automatic commits on the database server %2: %3")
                                                          .arg(on ? QStringLiteral("restore") : QStringLiteral("suspend"), m_link->server,
                                                               diagnostics(SQL_HANDLE_DBC, m_link->dbc.get()))));
        }
    }

    std::shared_ptr<Link> m_link;
    oracle::Dialect m_dialect;
    std::unique_ptr<oracle::Catalog> m_catalog;
    QHash<QString, oracle::Translation> m_cache;
    bool m_oracleServer;
    bool m_reading = false;
};

// A text the driver reports about the server (SQL_DBMS_NAME, SQL_DBMS_VER, SQL_DRIVER_NAME).
QString driverInfo(SQLHDBC dbc, SQLUSMALLINT what)
{
    std::vector<SQLWCHAR> name(128);
    SQLSMALLINT bytes = 0;
    // Asked again with room for the whole text when it did not fit.
    for (;;) {
        const SQLSMALLINT room = SQLSMALLINT(name.size() * sizeof(SQLWCHAR));
        if (!succeeded(SQLGetInfoW(dbc, what, name.data(), room, &bytes)))
            return {};
        if (bytes < room || name.size() >= 16383)
            break;
        name.assign(std::min<size_t>(size_t(bytes) / sizeof(SQLWCHAR) + 1, 16383), 0);
    }
    return fromWide(name.data(), qMin<qsizetype>(bytes / 2, qsizetype(name.size()) - 1));
}

// The SQL the server speaks, from what its driver says of it: MariaDB names itself in its name
// or its version ("10.11.6-MariaDB"), SQLite in its name; any other server gets Oracle's SQL.
oracle::Dialect dialectOf(SQLHDBC dbc)
{
    const QString name = driverInfo(dbc, SQL_DBMS_NAME), version = driverInfo(dbc, SQL_DBMS_VER);
    if (name.startsWith(QLatin1String("SQLite"), Qt::CaseInsensitive))
        return oracle::Dialect::SQLite;
    if (name.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive) || version.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive))
        return oracle::Dialect::MariaDB;
    return oracle::Dialect::Oracle;
}

// A SQLite data source holds the plant file: its session logs on as the embedded driver's does,
// through the plant extension that the data source loads.
void logon(const std::shared_ptr<Link> &link, const ConnectInfo &info, const QString &source)
{
    try {
        OwnStatement s(link, QStringLiteral("SELECT r13_logon(:user, :password)"));
        s->bind(0, Variant::fromString(info.userName), DataType::WideString);
        s->bind(1, Variant::fromString(info.password), DataType::WideString);
        s->execute();
        s->next();
    } catch (const DatabaseError &e) {
        if (e.message().contains(QLatin1String("r13_logon")) && e.message().contains(QLatin1String("no such function")))
            throw DatabaseError(QStringLiteral("The SQLite data source '%1' has not loaded the plant database extension: "
                                               "add LoadExt=<path of libr13plant.so> to its definition")
                                    .arg(shownSource(source)));
        throw DatabaseError(e.message().section(QLatin1Char('\n'), 0, 0));
    }
}

// The session as the translated statements expect it: Oracle mode (whatever the server's
// default), division to 30 decimals rather than 4 (Oracle keeps 38 digits), and text literals
// compared as the plant's text columns are (by the plant database's collation).
void prepareMariaDbSession(const std::shared_ptr<Link> &link)
{
    run(link, QStringLiteral("SET SESSION sql_mode = IF(@@SESSION.sql_mode = '', 'ORACLE', CONCAT(@@SESSION.sql_mode, ',ORACLE')), "
                             "SESSION div_precision_increment = 30, SESSION collation_connection = @@collation_database"));
}

// The seconds to wait for the server: the connection parameter "Timeout", 30 when absent, none
// when 0.
int timeoutOf(const ConnectInfo &info)
{
    for (const auto &p : info.params) {
        if (p.first.compare(QLatin1String("Timeout"), Qt::CaseInsensitive) != 0)
            continue;
        bool ok = false;
        const int t = p.second.trimmed().toInt(&ok);
        if (!ok || t < 0)
            throw DatabaseError(QStringLiteral("The database timeout '%1' is not a number of seconds").arg(p.second));
        return t;
    }
    return kDefaultTimeout;
}

// Whether the connection string names MariaDB's Connector/ODBC as its driver. That driver takes
// its network timeouts from the connection string only.
bool mentionsMariaDbDriver(const QString &connection)
{
    static const QRegularExpression re(QStringLiteral(R"((?:^|;)\s*DRIVER\s*=[^;]*(?:maria|maodbc))"), QRegularExpression::CaseInsensitiveOption);
    return re.match(connection).hasMatch();
}

QString withTimeouts(const QString &connection, int timeout)
{
    static const QRegularExpression given(QStringLiteral(R"((?:^|;)\s*(?:READ_TIMEOUT|WRITE_TIMEOUT|CONN_TIMEOUT)\s*=)"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (timeout <= 0 || given.match(connection).hasMatch())
        return connection;
    return connection + QStringLiteral(";CONN_TIMEOUT=%1;READ_TIMEOUT=%1;WRITE_TIMEOUT=%1").arg(timeout);
}

// A user name as Oracle reads it: in capitals unless written in double quotes. MariaDB's account
// names keep their case, and the plant's accounts are made in capitals, as Oracle's are; so a
// plant user who logs on as "demo" on Oracle (or on the embedded file) logs on so here too.
QString oracleUserName(const QString &name)
{
    const QString n = name.trimmed();
    if (n.size() >= 2 && n.startsWith(QLatin1Char('"')) && n.endsWith(QLatin1Char('"')))
        return n.mid(1, n.size() - 2);
    return n.toUpper();
}

// Connects the link's handle. The connection string holds the password: no copy of it stays.
bool driverConnect(Link &link, QString connection)
{
    if (link.timeout > 0) {
        SQLSetConnectAttr(link.dbc.get(), SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(link.timeout)), 0);
        SQLSetConnectAttr(link.dbc.get(), SQL_ATTR_CONNECTION_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(link.timeout)), 0);
    }
    std::u16string text = toWide(connection);
    std::u16string out(1024, u'\0');
    SQLSMALLINT outLength = 0;
    const SQLRETURN rc = SQLDriverConnectW(link.dbc.get(), nullptr, wide(text), SQLSMALLINT(text.size()), wide(out),
                                           SQLSMALLINT(out.size()), &outLength, SQL_DRIVER_NOPROMPT);
    std::fill(text.begin(), text.end(), u'\0');
    std::fill(out.begin(), out.end(), u'\0');
    connection.fill(QLatin1Char(' '));
    link.connected = succeeded(rc);
    return link.connected;
}

// A logon that failed by the server's silence (its timeout ran out) says so; any other failure
// (no server there, a wrong password) gives the driver's reason.
[[noreturn]] void connectFailed(Link &link, const QString &source, std::chrono::steady_clock::time_point since)
{
    QString why = diagnostics(SQL_HANDLE_DBC, link.dbc.get());
    if (why.isEmpty())
        why = QStringLiteral("no reason given");
    const bool silent = link.timeout > 0 && connectionFailed(firstDiagnostic(SQL_HANDLE_DBC, link.dbc.get())) &&
                        std::chrono::steady_clock::now() - since >= std::chrono::seconds(link.timeout);
    throw DatabaseError(link.secrets.scrub(silent ? QStringLiteral("The database server '%1' did not answer within %2 s: %3")
                                                        .arg(shownSource(source)).arg(link.timeout).arg(why)
                                                  : QStringLiteral("Cannot connect to the ODBC data source '%1': %2")
                                                        .arg(shownSource(source), why)));
}

} // namespace

bool isOdbcDatabase(const QString &database)
{
    return database.startsWith(kPrefix, Qt::CaseInsensitive);
}

std::unique_ptr<DriverConnection> connect(const ConnectInfo &info)
{
    QString source = isOdbcDatabase(info.database) ? info.database.mid(kPrefix.size()) : info.database;
    source = source.trimmed();
    if (source.isEmpty())
        throw DatabaseError(QStringLiteral("No ODBC data source given: write odbc:DSN=name or odbc: and a connection string"));

    auto link = std::make_shared<Link>();
    link->server = QLatin1Char('\'') + shownSource(source) + QLatin1Char('\'');
    link->timeout = timeoutOf(info);
    link->secrets.add(info.password);
    for (auto m = passwordAttribute().globalMatch(source); m.hasNext();) {
        QString pwd = m.next().captured(2);
        if (pwd.startsWith(QLatin1Char('{')) && pwd.endsWith(QLatin1Char('}')))
            pwd = pwd.mid(1, pwd.size() - 2).replace(QLatin1String("}}"), QLatin1String("}"));
        link->secrets.add(pwd);
    }

    QString connection = source.contains(QLatin1Char('=')) ? source : QStringLiteral("DSN=") + attributeValue(source);
    const bool timeoutsGiven = mentionsMariaDbDriver(connection);
    if (!info.userName.isEmpty())
        connection += QStringLiteral(";UID=") + attributeValue(timeoutsGiven ? oracleUserName(info.userName) : info.userName);
    if (!info.password.isEmpty())
        connection += QStringLiteral(";PWD=") + attributeValue(info.password);

    link->env = Handle(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
    SQLSetEnvAttr(link->env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    link->dbc = Handle(SQL_HANDLE_DBC, link->env.get());
    auto start = std::chrono::steady_clock::now();
    if (!driverConnect(*link, timeoutsGiven ? withTimeouts(connection, link->timeout) : connection))
        connectFailed(*link, source, start);
    // A data source named by DSN may be MariaDB's too: known only now, its timeouts need a new
    // logon.
    if (!timeoutsGiven && link->timeout > 0 && driverInfo(link->dbc.get(), SQL_DRIVER_NAME).contains(QLatin1String("maodbc"), Qt::CaseInsensitive)) {
        SQLDisconnect(link->dbc.get());
        start = std::chrono::steady_clock::now();
        if (!driverConnect(*link, withTimeouts(connection, link->timeout)))
            connectFailed(*link, source, start);
    }
    connection.fill(QLatin1Char(' '));

    const oracle::Dialect dialect = dialectOf(link->dbc.get());
    std::unique_ptr<oracle::Catalog> catalog;
    switch (dialect) {
    case oracle::Dialect::SQLite: {
        bool sqliteTexts = false;
        for (const auto &p : info.params)
            if (p.first.compare(QLatin1String("SQLDialect"), Qt::CaseInsensitive) == 0)
                sqliteTexts = p.second.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0;
        link->dayCountDates = true;
        logon(link, info, source);
        if (!sqliteTexts)
            catalog = std::make_unique<SqliteCatalog>(link);
        break;
    }
    case oracle::Dialect::MariaDB:
        link->emptyTextIsNull = true;
        link->declaredLengths = true;
        prepareMariaDbSession(link);
        catalog = std::make_unique<MariaDbCatalog>(link);
        break;
    case oracle::Dialect::Oracle:
        break;
    }
    return std::make_unique<OdbcConnection>(link, dialect, std::move(catalog));
}

} // namespace r13::db::odbc
