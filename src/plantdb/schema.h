// The plant database's schema as the driver reads it: the tables the module reads (with
// Oracle-like declared types, so that the data-type map rules of the connection have something
// to act on), the tables of the embedded server itself (users, grants, role password, conformity of carcasses), and the marks
// that say a file is a plant database. Writing the schema into a new file is the builder's
// (plantdb/builder/schemabuild.h).
//
// Every table lives in the main schema of the one SQLite file under its plain name; the session
// attaches the file again under each Oracle schema name, so TALVA_PCP.FAMILIA and FAMILIA are the
// same table. Dates are REAL day counts from 1899-12-30 declared DATE.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace r13::plantdb {

// Marks a file as a plant database: R13_INFO holds ('FORMAT', kFormatName) and
// ('VERSION', kFormatVersion).
inline constexpr const char *kFormatName = "r13-plantdb";
inline constexpr int kFormatVersion = 1;

// The role that grants the plant tables to a session.
inline constexpr const char *kRoleName = "TALVA_USER";

struct TableInfo {
    const char *schema;  // Oracle schema the plant system keeps it in ("TALVA_PCP", ...); "R13" for the server's own
    const char *name;    // plain table name, upper case
    const char *columns; // column list with declared types, as in CREATE TABLE
};

// Every table of the file, in creation order.
const QList<TableInfo> &tables();

// The Oracle schema names the session attaches the file under.
QStringList plantSchemas();

// The schema of the session's private scratch table (CLAUSULA_IN), an in-memory database of its
// own under this name.
inline constexpr char kScratchSchema[] = "TALVA";

// Where a session's handle holds a schema's tables (names compared without regard to case): the
// plant's schemas (TALVA_PCP, TALVA_PEC, ...) are all the plant file itself, "main"; TALVA, the
// private scratch schema, is its own in-memory database, "TALVA". Any other name is returned as
// it is: no database of that name is attached, so its tables do not exist. SQL reaches the same
// rule as r13_schema_database(schema).
QString schemaDatabase(const QString &schema);

// True for the embedded server's own tables (users, password hashes, metadata): a session never
// reads them through SQL.
bool isServerTable(const QString &table);

// Throws r13::DatabaseError naming path unless db (opened on path) is a plant database of this
// version: "'x.db' is not a plant database", "... is not an SQLite database file", and so on.
void checkPlantDatabase(sqlite3 *db, const QString &path);

} // namespace r13::plantdb
