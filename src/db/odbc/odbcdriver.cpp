// The driver for the plant's server through unixODBC: the connection string, the logon with the
// connection's user and password, and the statements made on it; see odbcdriver.h.
#include "db/odbc/odbcdriver.h"

#include "core/error.h"
#include "db/odbc/odbcstatement_p.h"
#include "db/oracle/translator.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>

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

class OdbcConnection : public DriverConnection {
public:
    OdbcConnection(std::shared_ptr<Link> link, bool translate)
        : m_link(std::move(link)), m_translate(translate), m_catalog(m_link) {}

    std::unique_ptr<DriverStatement> prepare(const QString &sql) override
    {
        if (!m_translate)
            return std::make_unique<OdbcStatement>(m_link, toMarkers(sql), sql, QList<oracle::ColumnType>());
        auto it = m_cache.constFind(sql);
        if (it == m_cache.constEnd()) {
            const oracle::TranslateResult r = oracle::translate(sql, m_catalog);
            if (!r.ok) {
                const QString where = r.position >= 0 ? QStringLiteral(" at position %1").arg(r.position) : QString();
                throw DatabaseError(m_link->secrets.scrub(QStringLiteral("Statement not supported by the SQLite data source%1: %2\nStatement: %3")
                                                              .arg(where, r.error, excerpt(sql))));
            }
            it = m_cache.insert(sql, r.translation);
        }
        return std::make_unique<OdbcStatement>(m_link, toMarkers(it->sql), sql, it->columns);
    }

private:
    std::shared_ptr<Link> m_link;
    bool m_translate;
    SqliteCatalog m_catalog;
    QHash<QString, oracle::Translation> m_cache;
};

QString dbmsName(SQLHDBC dbc)
{
    std::vector<SQLWCHAR> name(128);
    SQLSMALLINT bytes = 0;
    // Asked again with room for the whole name when it did not fit.
    for (;;) {
        const SQLSMALLINT room = SQLSMALLINT(name.size() * sizeof(SQLWCHAR));
        if (!succeeded(SQLGetInfoW(dbc, SQL_DBMS_NAME, name.data(), room, &bytes)))
            return {};
        if (bytes < room || name.size() >= 16383)
            break;
        name.assign(std::min<size_t>(size_t(bytes) / sizeof(SQLWCHAR) + 1, 16383), 0);
    }
    return fromWide(name.data(), qMin<qsizetype>(bytes / 2, qsizetype(name.size()) - 1));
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
    link->secrets.add(info.password);
    for (auto m = passwordAttribute().globalMatch(source); m.hasNext();) {
        QString pwd = m.next().captured(2);
        if (pwd.startsWith(QLatin1Char('{')) && pwd.endsWith(QLatin1Char('}')))
            pwd = pwd.mid(1, pwd.size() - 2).replace(QLatin1String("}}"), QLatin1String("}"));
        link->secrets.add(pwd);
    }

    QString connection = source.contains(QLatin1Char('=')) ? source : QStringLiteral("DSN=") + attributeValue(source);
    if (!info.userName.isEmpty())
        connection += QStringLiteral(";UID=") + attributeValue(info.userName);
    if (!info.password.isEmpty())
        connection += QStringLiteral(";PWD=") + attributeValue(info.password);

    link->env = Handle(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
    SQLSetEnvAttr(link->env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    link->dbc = Handle(SQL_HANDLE_DBC, link->env.get());
    std::u16string text = toWide(connection);
    std::u16string out(1024, u'\0');
    SQLSMALLINT outLength = 0;
    const SQLRETURN rc = SQLDriverConnectW(link->dbc.get(), nullptr, wide(text), SQLSMALLINT(text.size()), wide(out),
                                           SQLSMALLINT(out.size()), &outLength, SQL_DRIVER_NOPROMPT);
    // The connection strings held the password: leave no copy of it behind.
    std::fill(text.begin(), text.end(), u'\0');
    std::fill(out.begin(), out.end(), u'\0');
    connection.fill(QLatin1Char(' '));
    if (!succeeded(rc)) {
        QString why = diagnostics(SQL_HANDLE_DBC, link->dbc.get());
        throw DatabaseError(link->secrets.scrub(QStringLiteral("Cannot connect to the ODBC data source '%1': %2")
                                                    .arg(shownSource(source), why.isEmpty() ? QStringLiteral("no reason given") : why)));
    }
    link->connected = true;

    const bool sqlite = dbmsName(link->dbc.get()).startsWith(QLatin1String("SQLite"), Qt::CaseInsensitive);
    bool sqliteTexts = false;
    for (const auto &p : info.params)
        if (p.first.compare(QLatin1String("SQLDialect"), Qt::CaseInsensitive) == 0)
            sqliteTexts = p.second.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0;
    link->dayCountDates = sqlite;
    if (sqlite)
        logon(link, info, source);
    return std::make_unique<OdbcConnection>(link, sqlite && !sqliteTexts);
}

} // namespace r13::db::odbc
