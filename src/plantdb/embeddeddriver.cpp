// The embedded driver on the plant's SQLite file: each statement translated once per text,
// parameters bound, rows stepped; see embeddeddriver.h.
#include "plantdb/embeddeddriver.h"

#include "core/error.h"
#include "core/outputfile.h"
#include "db/connection.h"
#include "db/oracle/translator.h"
#include "plantdb/catalog.h"
#include "plantdb/openfile.h"
#include "plantdb/schema.h"
#include "plantdb/session.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QThread>
#include <cstring>
#include <sqlite3.h>

namespace r13::plantdb {

using namespace r13::db;

namespace {

// SQLite's message; for a failed read or write of a file (a full disk, a file-size limit on its
// temporary files) with the system's reason, which SQLite's own words ("disk I/O error") leave out.
QString sqliteMessage(sqlite3 *db)
{
    QString message = QString::fromUtf8(sqlite3_errmsg(db));
    const int primary = sqlite3_extended_errcode(db) & 0xff;
    const int err = sqlite3_system_errno(db);
    if ((primary == SQLITE_IOERR || primary == SQLITE_FULL) && err != 0)
        message += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(err)));
    return message;
}

// The statement as quoted in error messages: on one line, cut short, and with any role password
// masked, since error texts reach message boxes and logs.
QString excerpt(const QString &sql)
{
    static const QRegularExpression secret(QStringLiteral(R"((IDENTIFIED\s+BY\s+)("[^"]*"|\S+))"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString s = sql.simplified();
    s.replace(secret, QStringLiteral("\\1***"));
    return s.size() > 160 ? s.left(157) + QStringLiteral("...") : s;
}

class SqliteStatement : public DriverStatement {
public:
    SqliteStatement(sqlite3 *db, sqlite3_stmt *stmt, const QList<oracle::ColumnType> &types, QString sql,
                    std::shared_ptr<const UnchangedProof> proof)
        : m_db(db), m_stmt(stmt), m_sql(std::move(sql)), m_proof(std::move(proof))
    {
        // One entry per name without regard to case; a name may own several SQLite slots.
        const int count = sqlite3_bind_parameter_count(stmt);
        for (int i = 1; i <= count; ++i) {
            const char *raw = sqlite3_bind_parameter_name(stmt, i);
            QString name = raw ? QString::fromUtf8(raw + 1) : QString::number(i);
            int found = -1;
            for (int k = 0; k < m_names.size(); ++k)
                if (m_names[k].compare(name, Qt::CaseInsensitive) == 0)
                    found = k;
            if (found < 0) {
                m_names.append(name);
                m_slots.append(QList<int>{i});
            } else {
                m_slots[found].append(i);
            }
        }
        const int ncol = sqlite3_column_count(stmt);
        for (int i = 0; i < ncol; ++i) {
            ColumnMeta meta;
            if (types.size() == ncol) {
                meta.name = types[i].name;
                meta.source = parseDeclaredType(types[i].declType);
            } else {
                meta.name = QString::fromUtf8(sqlite3_column_name(stmt, i));
                if (const char *decl = sqlite3_column_decltype(stmt, i))
                    meta.source = parseDeclaredType(QString::fromUtf8(decl));
            }
            m_columns.append(meta);
        }
    }

    ~SqliteStatement() override { sqlite3_finalize(m_stmt); }

    QStringList parameterNames() const override { return m_names; }

    void bind(int index, const Variant &v) override
    {
        for (int slot : m_slots.at(index)) {
            int rc = SQLITE_OK;
            if (v.isNullOrEmpty()) {
                rc = sqlite3_bind_null(m_stmt, slot);
            } else if (v.isInteger() || v.type() == varBoolean) {
                rc = sqlite3_bind_int64(m_stmt, slot, v.type() == varBoolean ? (v.toBool() ? 1 : 0) : v.toInt64());
            } else if (v.isNumeric() || v.type() == varDate) {
                rc = sqlite3_bind_double(m_stmt, slot, v.toDouble());
            } else if (v.type() == varBlob) {
                const QByteArray b = v.toBlob();
                rc = sqlite3_bind_blob64(m_stmt, slot, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            } else {
                const QByteArray s = v.toString().toUtf8();
                rc = sqlite3_bind_text64(m_stmt, slot, s.constData(), sqlite3_uint64(s.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            }
            if (rc != SQLITE_OK)
                throw DatabaseError(QStringLiteral("Cannot bind parameter '%1': %2").arg(m_names.at(index), sqliteMessage(m_db)));
        }
    }

    void execute() override
    {
        m_pending = step();
        m_started = false;
        // Columns the statement cannot describe take the kind of their first value.
        for (int i = 0; i < m_columns.size(); ++i) {
            if (m_columns[i].source.type != DataType::Unknown)
                continue;
            DataType t = DataType::WideString;
            if (m_pending) {
                switch (sqlite3_column_type(m_stmt, i)) {
                case SQLITE_INTEGER: t = DataType::Int64; break;
                case SQLITE_FLOAT: t = DataType::Double; break;
                case SQLITE_BLOB: t = DataType::Blob; break;
                default: break;
                }
            }
            m_columns[i].source.type = t;
        }
        m_changes = sqlite3_changes64(m_db);
    }

    const QList<ColumnMeta> &columns() const override { return m_columns; }

    bool next() override
    {
        if (!m_started) {
            m_started = true;
            m_hasRow = m_pending;
            return m_hasRow;
        }
        if (!m_hasRow)
            return false;
        m_hasRow = step();
        return m_hasRow;
    }

    Variant value(int column) const override
    {
        if (!m_hasRow)
            return Variant::null();
        switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_INTEGER:
            return Variant::fromInt64(sqlite3_column_int64(m_stmt, column));
        case SQLITE_FLOAT:
            return Variant::fromDouble(sqlite3_column_double(m_stmt, column));
        case SQLITE_TEXT: {
            const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
            return Variant::fromString(QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, column)));
        }
        case SQLITE_BLOB: {
            const auto *p = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
            return Variant::fromBlob(QByteArray(p, sqlite3_column_bytes(m_stmt, column)));
        }
        default:
            return Variant::null();
        }
    }

    Cell cell(int column) const override
    {
        Cell c;
        if (!m_hasRow)
            return c;
        switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_INTEGER:
            c.kind = Cell::Integer;
            c.integer = sqlite3_column_int64(m_stmt, column);
            break;
        case SQLITE_FLOAT:
            c.kind = Cell::Real;
            c.real = sqlite3_column_double(m_stmt, column);
            break;
        case SQLITE_TEXT:
            c.kind = Cell::Text;
            c.data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
            c.size = sqlite3_column_bytes(m_stmt, column);
            break;
        case SQLITE_BLOB:
            c.kind = Cell::Binary;
            c.data = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
            c.size = sqlite3_column_bytes(m_stmt, column);
            break;
        default:
            break;
        }
        return c;
    }

    qint64 rowsAffected() const override { return m_changes; }

private:
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        // A file read as unchanging is shown unchanged once a statement has read all it reads
        // (and before its error is believed: a change under the read may look like damage).
        if (m_proof)
            m_proof->check();
        if (rc == SQLITE_DONE)
            return false;
        throw DatabaseError(QStringLiteral("%1\nStatement: %2").arg(sqliteMessage(m_db), excerpt(m_sql)));
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt;
    QString m_sql;
    std::shared_ptr<const UnchangedProof> m_proof;
    QStringList m_names;
    QList<QList<int>> m_slots;
    QList<ColumnMeta> m_columns;
    bool m_pending = false, m_started = false, m_hasRow = false;
    qint64 m_changes = 0;
};

sqlite3 *openHandle(const QString &file, std::shared_ptr<const UnchangedProof> &proof);

class SqliteConnection : public DriverConnection {
public:
    SqliteConnection(sqlite3 *db, std::unique_ptr<Session> session, bool translate, QString file,
                     std::shared_ptr<const UnchangedProof> proof)
        : m_db(db), m_session(std::move(session)), m_translate(translate), m_file(std::move(file)), m_catalog(db),
          m_proof(std::move(proof)) {}

    ~SqliteConnection() override
    {
        m_session.reset();
        sqlite3_close_v2(m_db);
    }

    std::unique_ptr<DriverStatement> prepare(const QString &sql) override
    {
        const oracle::Translation translation = translated(sql);
        return std::make_unique<SqliteStatement>(m_db, prepareText(translation.sql, sql), translation.columns, sql, m_proof);
    }

    // SQLite's own plan: each step's detail, indented two blanks per level of nesting. The
    // numbers SQLite gives the steps are left out, since they follow the statement's length; so
    // are the steps that cannot change the order of the rows: Bloom filters (they only drop rows
    // early) and lookups that find at most one row (by rowid, or by equality on every column of
    // a unique index), wherever the planner put them among the loops.
    QStringList queryPlan(const QString &sql) override
    {
        sqlite3_stmt *stmt = prepareText(QStringLiteral("EXPLAIN QUERY PLAN ") + translated(sql).sql, sql);
        QHash<int, int> depth;
        QStringList lines;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const int id = sqlite3_column_int(stmt, 0), parent = sqlite3_column_int(stmt, 1);
            const int level = depth.value(parent, -1) + 1;
            depth.insert(id, level);
            const auto *detail = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 3));
            const QString step = QString::fromUtf8(detail ? detail : "");
            if (!step.startsWith(QLatin1String("BLOOM FILTER ON ")) && !findsAtMostOneRow(step))
                lines << QString(level * 2, QLatin1Char(' ')) + step;
        }
        const bool failed = rc != SQLITE_DONE;
        const QString message = sqliteMessage(m_db);
        sqlite3_finalize(stmt);
        if (failed)
            throw DatabaseError(QStringLiteral("%1\nStatement: %2").arg(message, excerpt(sql)));
        return lines;
    }

    // A read transaction: in WAL mode SQLite keeps the state of the file as it was when the
    // transaction first read it until the transaction ends, while others go on committing. The
    // plant's schemas are read through main (the translator names every table there, as do the
    // routines), so main's state is taken at once, not at the first statement.
    void beginRead() override
    {
        if (!sqlite3_get_autocommit(m_db))
            throw DatabaseError(QStringLiteral("Cannot begin a read: a transaction is open on this connection"));
        if (sqlite3_exec(m_db, "BEGIN DEFERRED", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw DatabaseError(QStringLiteral("Cannot begin a read: %1").arg(sqliteMessage(m_db)));
        if (sqlite3_exec(m_db, "PRAGMA main.schema_version", nullptr, nullptr, nullptr) != SQLITE_OK) {
            const QString message = sqliteMessage(m_db);
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw DatabaseError(QStringLiteral("Cannot begin a read: %1").arg(message));
        }
    }

    // COMMIT, not ROLLBACK: what the reads wrote meanwhile (the session's scratch rows) stays.
    void endRead() override
    {
        if (sqlite3_get_autocommit(m_db))
            return;
        if (m_proof) {
            try {
                m_proof->check();
            } catch (...) {
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        }
        if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            const QString message = sqliteMessage(m_db);
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw DatabaseError(QStringLiteral("Cannot end a read: %1").arg(message));
        }
    }

    void interrupt() override { sqlite3_interrupt(m_db); }

    // Another handle on the file with a session like this one's (openSiblingSession): no second
    // logon, the same guard and rights.
    std::unique_ptr<DriverConnection> sibling() override
    {
        std::shared_ptr<const UnchangedProof> proof;
        sqlite3 *db = openHandle(m_file, proof);
        std::unique_ptr<Session> session;
        try {
            session = openSiblingSession(db, *m_session);
            oracle::registerFunctions(db);
        } catch (...) {
            session.reset();
            sqlite3_close_v2(db);
            throw;
        }
        return std::make_unique<SqliteConnection>(db, std::move(session), m_translate, m_file, std::move(proof));
    }

    // Without SQLite's snapshots: a third handle holds the file's write lock while both reads
    // begin, so that no commit can come between them; both then read the last commit before it.
    // Writers wait for that moment with their busy timeout. A file that nobody can write (opened
    // read-only or as unchanging), or a lock that does not come quickly (a long write going on),
    // gives false.
    bool beginReadWith(DriverConnection &with) override
    {
        auto *other = dynamic_cast<SqliteConnection *>(&with);
        if (!other || other == this || other->m_file != m_file || sqlite3_db_readonly(m_db, "main") != 0)
            return false;
        if (!sqlite3_get_autocommit(m_db) || !sqlite3_get_autocommit(other->m_db))
            throw DatabaseError(QStringLiteral("Cannot begin a read: a transaction is open on this connection"));
        // The other session reads with the same scratch rows (the IN lists of its statements).
        copyScratchRows(m_db, other->m_db);
        WriteLock lock(m_file);
        if (!lock.held())
            return false;
        beginRead();
        try {
            other->beginRead();
        } catch (...) {
            endRead();
            throw;
        }
        return true;
    }

private:
    // "SEARCH R USING INTEGER PRIMARY KEY (rowid=?)", or "SEARCH C USING [COVERING] INDEX
    // NAME (A=? AND B=?)" where NAME is unique on exactly those columns; optionally LEFT-JOIN.
    bool findsAtMostOneRow(const QString &step)
    {
        static const QRegularExpression rowid(QStringLiteral(R"(^SEARCH \S+ USING INTEGER PRIMARY KEY \(rowid=\?\)( LEFT-JOIN)?$)"));
        static const QRegularExpression search(
            QStringLiteral(R"(^SEARCH \S+ USING (?:COVERING )?INDEX (\S+) \(((?:\w+=\? AND )*\w+=\?)\)( LEFT-JOIN)?$)"));
        if (rowid.match(step).hasMatch())
            return true;
        const QRegularExpressionMatch m = search.match(step);
        if (!m.hasMatch())
            return false;
        const QString index = m.captured(1);
        auto it = m_uniqueColumns.constFind(index);
        if (it == m_uniqueColumns.constEnd()) {
            // The number of columns of a unique index by that name, 0 when not unique.
            int columns = 0;
            sqlite3_stmt *q = nullptr;
            if (sqlite3_prepare_v2(m_db,
                                   "SELECT (SELECT count(*) FROM pragma_index_info(il.name)) FROM sqlite_schema s"
                                   " JOIN pragma_index_list(s.name) il ON il.name = ?1 WHERE s.type = 'table' AND il.\"unique\"",
                                   -1, &q, nullptr) == SQLITE_OK) {
                const QByteArray name = index.toUtf8();
                sqlite3_bind_text(q, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
                if (sqlite3_step(q) == SQLITE_ROW)
                    columns = sqlite3_column_int(q, 0);
            }
            sqlite3_finalize(q);
            it = m_uniqueColumns.insert(index, columns);
        }
        return it.value() > 0 && it.value() == int(m.captured(2).count(QLatin1String("=?")));
    }

    oracle::Translation translated(const QString &sql)
    {
        if (!m_translate) {
            oracle::Translation t;
            t.sql = sql;
            return t;
        }
        auto it = m_cache.constFind(sql);
        if (it == m_cache.constEnd()) {
            const oracle::TranslateResult r = oracle::translate(sql, m_catalog);
            if (!r.ok) {
                QString where = r.position >= 0 ? QStringLiteral(" at position %1").arg(r.position) : QString();
                throw DatabaseError(QStringLiteral("Statement not supported by the embedded database%1: %2\nStatement: %3")
                                        .arg(where, r.error, excerpt(sql)));
            }
            it = m_cache.insert(sql, r.translation);
        }
        return it.value();
    }

    // `original` is the statement as the caller wrote it, for messages.
    sqlite3_stmt *prepareText(const QString &text, const QString &original)
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_stmt *stmt = nullptr;
        const char *tail = nullptr;
        if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, &tail) != SQLITE_OK) {
            // The session's role guard knows which table it refused; SQLite only says "not authorized".
            const bool refused = (sqlite3_errcode(m_db) & 0xff) == SQLITE_AUTH && !m_session->lastRefusal().isEmpty();
            throw DatabaseError(QStringLiteral("%1\nStatement: %2").arg(refused ? m_session->lastRefusal() : sqliteMessage(m_db), excerpt(original)));
        }
        if (!stmt)
            throw DatabaseError(QStringLiteral("Empty statement"));
        return stmt;
    }


    // The write lock of a database file for as long as it lives, when it came within a short
    // wait. Its own handle, which runs nothing but BEGIN IMMEDIATE and ROLLBACK.
    class WriteLock {
    public:
        explicit WriteLock(const QString &file)
        {
            const OpenName target = openName(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
            if (target.unchanging)
                return;
            if (sqlite3_open_v2(target.name.constData(), &m_db, target.flags, nullptr) != SQLITE_OK)
                return;
            // A writer holds the lock for the length of its commit and takes it again soon
            // after: asked often, the lock comes in one of the gaps.
            m_deadline.start();
            sqlite3_busy_handler(m_db, &WriteLock::retry, this);
            m_held = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        }
        ~WriteLock()
        {
            if (m_held)
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close_v2(m_db);
        }
        WriteLock(const WriteLock &) = delete;
        WriteLock &operator=(const WriteLock &) = delete;
        bool held() const { return m_held; }

    private:
        static int retry(void *self, int)
        {
            if (static_cast<WriteLock *>(self)->m_deadline.hasExpired(kWaitMs))
                return 0;
            QThread::usleep(100);
            return 1;
        }
        static constexpr int kWaitMs = 250;
        sqlite3 *m_db = nullptr;
        bool m_held = false;
        QElapsedTimer m_deadline;
    };

    sqlite3 *m_db;
    std::unique_ptr<Session> m_session;
    bool m_translate;
    QString m_file;  // as the connection named it
    PlantCatalog m_catalog;
    QHash<QString, oracle::Translation> m_cache;
    QHash<QString, int> m_uniqueColumns;  // columns of a unique index by its name, 0 when not unique
    std::shared_ptr<const UnchangedProof> m_proof;  // see openName
};

// Plant databases are read by several workstations while others write. In WAL mode a reader never
// waits for a writer (nor fails with "database is locked" when one holds its lock for long), and
// each statement reads one committed state of the file. Databases made here are WAL already; an
// older file is switched by the first connection that may write it. A file that cannot be
// switched (read-only, or busy just now) keeps its mode and is still read.
void useWriteAheadLog(sqlite3 *db)
{
    sqlite3_stmt *stmt = nullptr;
    QByteArray mode;
    if (sqlite3_prepare_v2(db, "PRAGMA main.journal_mode", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        mode = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    if (mode.compare("wal", Qt::CaseInsensitive) != 0)
        sqlite3_exec(db, "PRAGMA main.journal_mode = WAL", nullptr, nullptr, nullptr);
}

sqlite3 *openHandle(const QString &file, std::shared_ptr<const UnchangedProof> &proof)
{
    sqlite3 *db = nullptr;
    const OpenName target = openName(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    proof = target.proof;
    const int rc = sqlite3_open_v2(target.name.constData(), &db, target.flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db ? sqliteMessage(db) : QStringLiteral("out of memory");
        sqlite3_close_v2(db);
        throw DatabaseError(QStringLiteral("Cannot open database file '%1': %2").arg(file, msg));
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_extended_result_codes(db, 1);
    return db;
}

} // namespace

std::unique_ptr<DriverConnection> connectEmbedded(const ConnectInfo &info)
{
    if (info.database.isEmpty())
        throw DatabaseError(QStringLiteral("No database given: set the database of the connection to a plant database file"));
    const QString notAFile = notADatabaseFile(info.database);
    if (!notAFile.isEmpty())
        throw DatabaseError(QStringLiteral("Database file '%1' %2").arg(info.database, notAFile));
    if (!QFileInfo(info.database).isReadable())
        throw DatabaseError(QStringLiteral("Database file '%1' cannot be read").arg(info.database));

    std::shared_ptr<const UnchangedProof> proof;
    sqlite3 *db = openHandle(info.database, proof);
    // A report written onto the file it reads (or onto its log) would destroy the plant's data.
    protectInput(info.database, QStringLiteral("the plant database"), true);

    std::unique_ptr<Session> session;
    try {
        // Only a plant database is switched; anything else is refused untouched.
        const char *file = sqlite3_db_filename(db, "main");
        checkPlantDatabase(db, QString::fromUtf8(file ? file : ""));
        useWriteAheadLog(db);
        session = openSession(db, info.userName, info.password);
        oracle::registerFunctions(db);
    } catch (...) {
        session.reset();
        sqlite3_close_v2(db);
        throw;
    }
    bool translate = true;
    for (const auto &p : info.params)
        if (p.first.compare(QLatin1String("SQLDialect"), Qt::CaseInsensitive) == 0)
            translate = p.second.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) != 0;
    return std::make_unique<SqliteConnection>(db, std::move(session), translate, info.database, std::move(proof));
}

void registerEmbeddedDriver()
{
    // Connections may read at once on threads of their own (a report's rows on a worker while
    // another connection reads on the user-interface thread). SQLite's allocation statistics take
    // one process-wide lock on every allocation, which those threads then contend for; nothing
    // here reads the statistics. SQLite takes this only before it starts:
    // in a host that already uses it the call is refused, and nothing else changes.
    static const bool statisticsOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    Q_UNUSED(statisticsOff);
    db::Connection::registerDriver(QStringLiteral("Embedded"), &connectEmbedded);
}

} // namespace r13::plantdb
