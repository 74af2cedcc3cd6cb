// What the translator needs to know of the embedded plant database: the columns of its tables,
// read from the session's handle, and what its stored routines return.
#pragma once

#include "db/oracle/translator.h"
#include "plantdb/schema.h"

#include <QHash>

struct sqlite3;

namespace r13::plantdb {

// The Oracle declared type of what a routine of the plant database returns, by its path
// ({"TALVA", "PKG_TALVA", "GET_EMPRESA"}); empty for a procedure or a routine it does not have.
QString routineResultType(const QStringList &path);

// A catalog over a session's handle (see openSession): a schema's tables are read where
// schemaDatabase() says they are, and answers are kept for the life of the catalog. The handle
// must outlive the catalog.
class PlantCatalog : public oracle::Catalog {
public:
    explicit PlantCatalog(sqlite3 *db) : m_db(db) {}

    std::optional<QList<oracle::ColumnType>> columnsOf(const QString &schema, const QString &table) const override;
    QString routineType(const QStringList &path) const override { return routineResultType(path); }
    QString databaseOf(const QString &schema) const override { return schemaDatabase(schema); }

private:
    sqlite3 *m_db;
    mutable QHash<QString, QList<oracle::ColumnType>> m_cache;
};

} // namespace r13::plantdb
