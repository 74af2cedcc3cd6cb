// The plant database as the translator sees it.
#include "plantdb/catalog.h"

#include <sqlite3.h>

namespace r13::plantdb {

namespace {

QString quoteName(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

} // namespace

QString routineResultType(const QStringList &path)
{
    static constexpr struct {
        const char *path;
        const char *result;
    } routines[] = {
        {"TALVA.PKG_TALVA.GET_EMPRESA", "NUMBER(10)"},
        {"TALVA.PERMISSAO_EMPRESA", "NUMBER(10)"},
        {"TALVA_PEC.PKG_DESTINO_ABATE.CONCATENA_DESTINO", "VARCHAR2(4000)"},
    };
    // The comparison is exact, so path parts must come in upper case: TALVA and PERMISSAO_EMPRESA
    // join to the second entry.
    const QString joined = path.join(QLatin1Char('.'));
    for (const auto &r : routines)
        if (joined == QLatin1String(r.path))
            return QLatin1String(r.result);
    return QString();
}

std::optional<QList<oracle::ColumnType>> PlantCatalog::columnsOf(const QString &schema, const QString &table) const
{
    // Upper-casing lets differently written names share one entry; an empty schema gives a key
    // such as ".EMPRESA".
    const QString key = (schema + QLatin1Char('.') + table).toUpper();
    auto it = m_cache.constFind(key);
    if (it != m_cache.constEnd())
        return it.value();
    // A schema the session did not attach is no schema at all: the pragma then fails.
    const QString sql = QStringLiteral("PRAGMA ") + (schema.isEmpty() ? QString() : quoteName(schemaDatabase(schema)) + QLatin1Char('.')) +
                        QStringLiteral("table_info(") + quoteName(table) + QLatin1Char(')');
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    QList<oracle::ColumnType> cols;
    if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            cols.append({QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1))).toUpper(),
                         QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 2)))});
        }
    }
    sqlite3_finalize(stmt);
    // An unknown table prepares well but returns no rows, so both failures end here. They are not
    // cached, and a table created later is found.
    if (cols.isEmpty())
        return std::nullopt;
    m_cache.insert(key, cols);
    return cols;
}

} // namespace r13::plantdb
