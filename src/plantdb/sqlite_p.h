// Small RAII helpers over the SQLite C API for the plant database's own code (schema, session
// routines, demo data, summary). Every failure becomes an r13::DatabaseError carrying SQLite's
// message and, where it helps, the statement. Internal header: not for other areas.
#pragma once

#include "core/error.h"

#include <QByteArray>
#include <QString>
#include <sqlite3.h>

namespace r13::plantdb::detail {

// Runs one or more statements without results; throws with SQLite's message.
void exec(sqlite3 *db, const char *sql);
void exec(sqlite3 *db, const QString &sql);

// A prepared statement, finalized on destruction. Binding indexes are 1-based as in SQLite.
class Stmt {
public:
    Stmt() = default;
    Stmt(sqlite3 *db, const char *sql);
    Stmt(sqlite3 *db, const QString &sql) : Stmt(db, sql.toUtf8().constData()) {}
    ~Stmt() { sqlite3_finalize(m_stmt); }
    Stmt(Stmt &&o) noexcept : m_db(o.m_db), m_stmt(o.m_stmt) { o.m_stmt = nullptr; }
    Stmt &operator=(Stmt &&o) noexcept
    {
        std::swap(m_db, o.m_db);
        std::swap(m_stmt, o.m_stmt);
        return *this;
    }
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;

    bool isValid() const { return m_stmt != nullptr; }
    sqlite3_stmt *handle() const { return m_stmt; }

    Stmt &bindNull(int i) { check(sqlite3_bind_null(m_stmt, i)); return *this; }
    Stmt &bind(int i, int v) { check(sqlite3_bind_int64(m_stmt, i, v)); return *this; }
    Stmt &bind(int i, qint64 v) { check(sqlite3_bind_int64(m_stmt, i, v)); return *this; }
    Stmt &bind(int i, double v) { check(sqlite3_bind_double(m_stmt, i, v)); return *this; }
    Stmt &bind(int i, const QString &v);  // a null QString binds NULL
    Stmt &bind(int i, const char *utf8);  // nullptr binds NULL; the text must outlive step()
    Stmt &bindBlob(int i, const QByteArray &v);
    // 0 (or less) binds NULL: ids and codes of the plant start at 1.
    Stmt &bindId(int i, qint64 v) { return v > 0 ? bind(i, v) : bindNull(i); }

    // Steps once: true with a row, false when done; throws on error.
    bool step();
    // Steps to the end of a statement without results, then resets it for the next use.
    void run();
    void reset() { sqlite3_reset(m_stmt); sqlite3_clear_bindings(m_stmt); }

    bool isNull(int col) const { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }
    qint64 int64(int col) const { return sqlite3_column_int64(m_stmt, col); }
    double real(int col) const { return sqlite3_column_double(m_stmt, col); }
    QString text(int col) const;
    QByteArray blob(int col) const;

private:
    void check(int rc) const;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

// One value of the first row of a query, or the fallback when there is no row.
qint64 scalarInt(sqlite3 *db, const char *sql, qint64 fallback = 0);

} // namespace r13::plantdb::detail
