// The MariaDB plant server's catalog, one information_schema query per schema: the plant's
// statements name a few tables of each of a few schemas, so reading a schema whole at its first
// table costs one round trip where a query per table would cost twenty.
#include "db/odbc/mariadbcatalog_p.h"

#include "db/odbc/markers.h"

#include <QRegularExpression>

namespace r13::db::odbc {

namespace {

// Runs a catalog query with text parameters (bound in the order they are written) and hands each
// row to `row`.
template <typename Row>
void readRows(const std::shared_ptr<Link> &link, const QString &sql, const QStringList &params, Row &&row)
{
    OdbcStatement s(link, toMarkers(sql), sql, {});
    for (int i = 0; i < params.size(); ++i)
        s.bind(i, Variant::fromString(params[i]), DataType::WideString);
    s.execute();
    while (s.next())
        row(s);
}

} // namespace

QString MariaDbCatalog::oracleType(const QString &mariaDbType)
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*([a-z]+)\s*(?:\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))?)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(mariaDbType);
    if (!m.hasMatch())
        return QString();
    const QString base = m.captured(1).toLower();
    const QString p = m.captured(2), s = m.captured(3);
    if (base == QLatin1String("decimal") || base == QLatin1String("numeric")) {
        if (p.isEmpty())
            return QStringLiteral("NUMBER");
        return s.isEmpty() || s == QLatin1String("0") ? QStringLiteral("NUMBER(%1)").arg(p) : QStringLiteral("NUMBER(%1,%2)").arg(p, s);
    }
    if (base.endsWith(QLatin1String("int")))
        return QStringLiteral("INTEGER");
    if (base == QLatin1String("double") || base == QLatin1String("float") || base == QLatin1String("real"))
        return QStringLiteral("FLOAT");
    if (base == QLatin1String("varchar") || base == QLatin1String("char") || base == QLatin1String("varchar2"))
        return p.isEmpty() ? QStringLiteral("VARCHAR2(4000)") : QStringLiteral("VARCHAR2(%1)").arg(p);
    if (base.endsWith(QLatin1String("text")))
        return QStringLiteral("CLOB");
    if (base == QLatin1String("date") || base == QLatin1String("datetime") || base == QLatin1String("timestamp"))
        return QStringLiteral("DATE");
    if (base.endsWith(QLatin1String("blob")) || base == QLatin1String("varbinary") || base == QLatin1String("binary"))
        return QStringLiteral("BLOB");
    return QString();
}

std::optional<QList<oracle::ColumnType>> MariaDbCatalog::columnsOf(const QString &schema, const QString &table) const
{
    QString db = schema.toUpper();
    if (db.isEmpty()) {
        // A table without a schema is the connection's default database's, as the server reads it.
        if (m_defaultSchema.isEmpty())
            readRows(m_link, QStringLiteral("SELECT DATABASE() FROM DUAL"), {}, [&](OdbcStatement &s) {
                m_defaultSchema = s.value(0).toString().toUpper();
            });
        db = m_defaultSchema;
    }
    if (!m_schemas.contains(db)) {
        QHash<QString, QList<oracle::ColumnType>> tables;
        readRows(m_link,
                 QStringLiteral("SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE FROM information_schema.COLUMNS "
                                "WHERE TABLE_SCHEMA = :SCHEMA_NAME ORDER BY TABLE_NAME, ORDINAL_POSITION"),
                 {db.toLower()}, [&](OdbcStatement &s) {
                     tables[s.value(0).toString().toUpper()].append({s.value(1).toString().toUpper(), oracleType(s.value(2).toString())});
                 });
        if (tables.isEmpty())
            return std::nullopt;  // no such schema, or none of it visible to the session yet
        m_schemas.insert(db, tables);
    }
    const auto &tables = m_schemas[db];
    auto it = tables.constFind(table.toUpper());
    if (it == tables.constEnd())
        return std::nullopt;
    return it.value();
}

// A function of a schema ("TALVA.PERMISSAO_EMPRESA") says what it returns; a function of a
// package does not (information_schema lists the package, not its members), and its result then
// takes the kind of its first value.
QString MariaDbCatalog::routineType(const QStringList &path) const
{
    if (path.size() != 2)
        return QString();
    QString type;
    readRows(m_link,
             QStringLiteral("SELECT DTD_IDENTIFIER FROM information_schema.ROUTINES "
                            "WHERE ROUTINE_SCHEMA = :SCHEMA_NAME AND ROUTINE_NAME = :ROUTINE_NAME AND ROUTINE_TYPE = 'FUNCTION'"),
             {path[0].toLower(), path[1]}, [&](OdbcStatement &s) { type = oracleType(s.value(0).toString()); });
    return type;
}

} // namespace r13::db::odbc
