// Writing the plant database's schema (schema.h) into a new file: the tables with their metadata
// rows, the indexes the report's joins need, and the whole text for documentation.
#pragma once

#include <QString>

struct sqlite3;

namespace r13::plantdb {

// Creates every table (no indexes) and the metadata rows in the main schema of db.
void createTables(sqlite3 *db);
// Creates the indexes (and unique keys) of every table, then gathers planner statistics. Bulk
// loaders call it after inserting their rows.
void createIndexes(sqlite3 *db);

// The CREATE TABLE / CREATE INDEX text of the whole schema, for documentation and fixtures.
QString schemaSql();

} // namespace r13::plantdb
