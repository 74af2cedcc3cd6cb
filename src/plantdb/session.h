// A database session of the embedded plant database: what the server keeps per connection
// (the authenticated user, the enabled role, the current company, the private IN-list scratch
// table) and the stored routines that SQL reaches as SQLite functions.
//
// Routines are registered under their full Oracle path with the dots doubled into "__":
// TALVA.PKG_TALVA.GET_EMPRESA is the SQLite function TALVA__PKG_TALVA__GET_EMPRESA. Session
// values use the prefix r13_: r13_user(), r13_sysdate(), r13_set_role(role, password),
// r13_logon(user, password), r13_schema_database(schema) (where the handle holds a schema's
// tables, see plantdb::schemaDatabase).
#pragma once

#include <QString>
#include <memory>

struct sqlite3;

namespace r13::plantdb {

class Session {
public:
    Session() = default;
    virtual ~Session() = default;
    // A session is registered with its handle (routines, authorizer): it is never copied.
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    virtual QString userName() const = 0;    // as stored in the plant database (upper case)
    virtual double currentCompany() const = 0;
    virtual bool roleEnabled() const = 0;
    // False until TALVA.PKG_TALVA.SET_EMPRESA has named a company (GET_EMPRESA is NULL then).
    virtual bool hasCurrentCompany() const { return true; }
    // True once TALVA.SET_NLS_PARAMETERS has run on this session.
    virtual bool nlsParametersSet() const { return false; }
    // Why the last statement refused by the guard was refused ("Access to TALVA_PCP.FAMILIA
    // refused: ..."), for the driver to report instead of SQLite's bare "not authorized" when
    // preparing fails with SQLITE_AUTH. Empty when nothing was refused.
    virtual QString lastRefusal() const { return QString(); }
};

// Turns a freshly opened SQLite handle on a plant database file into a session: checks that the
// file is a plant database, authenticates the user (throws r13::DatabaseError with a clear
// message when the file is not a plant database or the user or password is wrong), attaches the
// schemas (TALVA_PCP, TALVA_PEC, TALVA_FIS, TALVA_MAT, TALVA_VEN on the file itself, TALVA on a
// private in-memory database holding CLAUSULA_IN), registers the routines and the session
// functions, and guards the plant tables until the role is enabled.
//
// The guard: until r13_set_role('TALVA_USER', password) succeeds, statements that read a plant
// table are refused when prepared ("Access to ... refused" / "not authorized"); TALVA.CLAUSULA_IN
// and the session functions stay usable. The server's own tables (R13_USUARIO,
// R13_USUARIO_EMPRESA, R13_INFO: users, grants, password hashes) are never readable through the
// session. Whatever the role, a session has a report user's rights: it writes rows only to its
// scratch table and changes no schema (no CREATE, DROP or ALTER of anything, temporary objects
// included, no ANALYZE, REINDEX, VACUUM, ATTACH or DETACH, no PRAGMA that sets something, no
// fts3_tokenizer()); such statements are refused with "insufficient privileges: ...".
// Routines raise SQLite errors with clear messages; a wrong user or password gives one message
// that does not say which of the two was wrong.
// The returned session must outlive every statement on the handle and be destroyed before the
// handle is closed.
std::unique_ptr<Session> openSession(sqlite3 *db, const QString &user, const QString &password);

// A second session of `session`'s user on another handle of the same file (opened as the first
// was), for reading beside the first on another thread: the schemas and the scratch table
// attached, the routines registered and the same guard, with the first session's rights as they
// are now (its user, role, current company and settings), without logging on again. The scratch
// table starts empty (see copyScratchRows). Throws r13::DatabaseError when the file is not a
// plant database. The same ownership as openSession's.
std::unique_ptr<Session> openSiblingSession(sqlite3 *db, const Session &session);

// Makes the scratch rows of the session on handle `to` those of the session on handle `from`
// (every key, in the order they were written), in one transaction on `to`. Both handles carry a
// session and neither has a transaction open. Throws r13::DatabaseError.
void copyScratchRows(sqlite3 *from, sqlite3 *to);

// The same session on a handle that another program owns and closes (the plant database's
// SQLite extension, loaded by an ODBC data source or the sqlite3 shell): checks the file, attaches
// the schemas and the scratch table, registers the routines and sets the role guard, with nobody
// logged on. r13_logon(user, password) then authenticates against the stored hashes, once per
// handle; until it succeeds r13_set_role refuses, r13_user() is empty and TALVA.PERMISSAO_EMPRESA
// grants nothing. SQLite deletes the session when the handle closes. Throws r13::DatabaseError
// when the file is not a plant database or the handle already has a session.
void installHandleSession(sqlite3 *db);

// The server's clock as r13_sysdate() gives it: local time as a day count, whole seconds. The
// environment variable R13_SERVER_NOW="YYYY-MM-DD HH:MM:SS" fixes it (tests, demonstrations);
// a malformed value throws r13::DatabaseError.
double serverNow();

} // namespace r13::plantdb
