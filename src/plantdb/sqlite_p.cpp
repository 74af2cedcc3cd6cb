// RAII helpers over the SQLite C API used inside the plant database code.
#include "plantdb/sqlite_p.h"

namespace r13::plantdb::detail {

void exec(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        // SQLite may leave no message here, for one when memory runs out, so the handle's last
        // error stands in. The text is copied before the buffer is freed.
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
        throw DatabaseError(msg);
    }
}

void exec(sqlite3 *db, const QString &sql)
{
    exec(db, sql.toUtf8().constData());
}

Stmt::Stmt(sqlite3 *db, const char *sql) : m_db(db)
{
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        // Whitespace is collapsed and the statement cut to 200 characters, so a long multi-line
        // query stays readable in the message.
        throw DatabaseError(QStringLiteral("%1\nStatement: %2").arg(msg, QString::fromUtf8(sql).simplified().left(200)));
    }
}

void Stmt::check(int rc) const
{
    if (rc != SQLITE_OK)
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(m_db)));
}

Stmt &Stmt::bind(int i, const QString &v)
{
    if (v.isNull())
        return bindNull(i);
    const QByteArray utf8 = v.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is gone on return. An empty but
    // non-null string binds '' rather than NULL.
    check(sqlite3_bind_text64(m_stmt, i, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Stmt &Stmt::bind(int i, const char *utf8)
{
    if (!utf8)
        return bindNull(i);
    check(sqlite3_bind_text(m_stmt, i, utf8, -1, SQLITE_STATIC));
    return *this;
}

Stmt &Stmt::bindBlob(int i, const QByteArray &v)
{
    if (v.isNull())
        return bindNull(i);
    check(sqlite3_bind_blob64(m_stmt, i, v.constData(), sqlite3_uint64(v.size()), SQLITE_TRANSIENT));
    return *this;
}

bool Stmt::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
    // Resets only after the message is copied. The bindings stay, unlike after run(), which clears
    // them.
    sqlite3_reset(m_stmt);
    throw DatabaseError(msg);
}

void Stmt::run()
{
    while (step()) {
    }
    reset();
}

QString Stmt::text(int col) const
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
    if (!p)
        return QString();
    // The byte count is asked for after sqlite3_column_text, which may convert the value to UTF-8
    // and change its length.
    return QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, col));
}

QByteArray Stmt::blob(int col) const
{
    const auto *p = static_cast<const char *>(sqlite3_column_blob(m_stmt, col));
    // SQLite also gives a null pointer for a zero-length blob, so only isNull() tells it from
    // NULL.
    if (!p)
        return QByteArray();
    return QByteArray(p, sqlite3_column_bytes(m_stmt, col));
}

qint64 scalarInt(sqlite3 *db, const char *sql, qint64 fallback)
{
    Stmt s(db, sql);
    // A NULL also gives the fallback: MAX(id) over an empty table returns one row holding NULL.
    return s.step() && !s.isNull(0) ? s.int64(0) : fallback;
}

} // namespace r13::plantdb::detail
