// What the translator needs to know of a MariaDB plant server: the columns of its tables and
// views with their types as Oracle declares them, read from the server's information_schema, and
// what its stored functions return. Each Oracle schema is a database of the same name.
#pragma once

#include "db/odbc/odbcstatement_p.h"
#include "db/oracle/translator.h"

#include <QHash>
#include <memory>

namespace r13::db::odbc {

// Reads on demand through the link and keeps what it read for the connection's life; a schema
// the session may not see yet (before its role is enabled) is asked again next time.
class MariaDbCatalog : public oracle::Catalog {
public:
    explicit MariaDbCatalog(std::shared_ptr<Link> link) : m_link(std::move(link)) {}

    std::optional<QList<oracle::ColumnType>> columnsOf(const QString &schema, const QString &table) const override;
    QString routineType(const QStringList &path) const override;

    // The Oracle declared type of a MariaDB column type as information_schema spells it
    // ("decimal(12,3)" -> "NUMBER(12,3)", "datetime" -> "DATE"); empty when it has none.
    static QString oracleType(const QString &mariaDbType);

private:
    std::shared_ptr<Link> m_link;
    // schema (upper case) -> table (upper case) -> columns
    mutable QHash<QString, QHash<QString, QList<oracle::ColumnType>>> m_schemas;
    mutable QString m_defaultSchema;
};

} // namespace r13::db::odbc
