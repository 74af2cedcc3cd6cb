// Translation of the module's Oracle SQL for the database that runs it: SQLite for the embedded
// plant database, MariaDB in Oracle mode for a plant server of that kind, and the Oracle server
// itself, which gets the text as it is. Every text is translated once (the caller caches by text)
// into a statement with the same results; what a dialect cannot express is refused with its
// position, never approximated.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct sqlite3;

namespace r13::oracle {

// A result column: its name as the statement returns it (unquoted names upper-cased, quoted
// ones as written) and its Oracle declared type ("NUMBER(10)", "NUMBER(12,3)", "NUMBER",
// "VARCHAR2(60)", "DATE", "BLOB"); empty when unknown.
struct ColumnType {
    QString name;
    QString declType;
};

// What the translator knows of the database it translates for; the translator itself knows SQL,
// not any particular database.
//
// Where things live: a table SCHEMA.TABLE is written "DATABASE"."TABLE", DATABASE being the SQLite
// database the catalog says holds the schema (by default an attached database under the schema's
// Oracle name); a table without a schema is looked up as SQLite does. A stored routine SCHEMA.PACKAGE.NAME is called as the SQLite
// function SCHEMA__PACKAGE__NAME (the dots doubled into "__"), which that database provides.
class Catalog {
public:
    virtual ~Catalog() = default;
    // The columns of a table, or nullopt when there is no such table. schema may be empty; names
    // are compared without regard to case.
    virtual std::optional<QList<ColumnType>> columnsOf(const QString &schema, const QString &table) const = 0;
    // The Oracle declared type of what a stored routine returns ("NUMBER(10)", "VARCHAR2(4000)"),
    // by its path as written, upper-cased (TALVA.GET_X is {"TALVA", "GET_X"}); empty when unknown,
    // and the result then takes the kind of its first value.
    virtual QString routineType(const QStringList &path) const
    {
        Q_UNUSED(path);
        return QString();
    }
    // The SQLite database ("main" or an attached name) that holds the tables of a schema, as
    // written (upper-cased unless quoted; never empty). Schemas that share one database file
    // should answer one name: a statement then reads that file through one connection to it,
    // and so sees one committed state of it however many schemas it names.
    virtual QString databaseOf(const QString &schema) const { return schema; }
};

// The SQL a translation is written in.
enum class Dialect { SQLite, MariaDB, Oracle };

struct Translation {
    QString sql;                // the dialect's text; bind parameters stay as :NAME
    QList<ColumnType> columns;  // result columns of a query; empty for other statements
};

struct TranslateResult {
    bool ok = false;
    Translation translation;
    QString error;       // names the construct and quotes it
    int position = -1;   // offset in the Oracle text, -1 when not tied to a place
};

// For Oracle the text comes back as it is, without reading it (and without result columns).
TranslateResult translate(const QString &oracleSql, const Catalog &catalog, Dialect dialect = Dialect::SQLite);

// Whether the text is a query, one that returns rows: its first word, after blanks, comments and
// opening parentheses, is SELECT or WITH. Reads Oracle and SQLite texts alike and never fails.
bool returnsRows(const QString &sql);

// Registers the SQLite functions that translated texts call (Oracle's string, number and date
// functions with Oracle's NULL rules). Call once per handle. Throws r13::DatabaseError when SQLite
// refuses one (the handle is then unusable for translated statements).
void registerFunctions(sqlite3 *db);

} // namespace r13::oracle
