// Translation of the module's Oracle SQL into SQLite SQL for the embedded plant database.
// In production the same texts go verbatim to the plant's Oracle server; here every text is
// translated once (the caller caches by text) into a statement with the same results.
#pragma once

#include <QList>
#include <QString>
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

// What the translator knows of the database: the columns of a table.
class Catalog {
public:
    virtual ~Catalog() = default;
    // schema may be empty; names are compared without regard to case.
    virtual std::optional<QList<ColumnType>> columnsOf(const QString &schema, const QString &table) const = 0;
};

struct Translation {
    QString sql;                // SQLite text; bind parameters stay as :NAME
    QList<ColumnType> columns;  // result columns of a query; empty for other statements
};

struct TranslateResult {
    bool ok = false;
    Translation translation;
    QString error;       // names the construct and quotes it
    int position = -1;   // offset in the Oracle text, -1 when not tied to a place
};

TranslateResult translate(const QString &oracleSql, const Catalog &catalog);

// Registers the SQLite functions that translated texts call (Oracle's string, number and date
// functions with Oracle's NULL rules). Call once per handle. Throws r13::DatabaseError when SQLite
// refuses one (the handle is then unusable for translated statements).
void registerFunctions(sqlite3 *db);

} // namespace r13::oracle
