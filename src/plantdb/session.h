// A database session of the embedded plant database: what the server keeps per connection
// (the authenticated user, the enabled role, the current company, the private IN-list scratch
// table) and the stored routines that SQL reaches as SQLite functions.
//
// Routines are registered under their full Oracle path with the dots doubled into "__":
// TALVA.PKG_TALVA.GET_EMPRESA is the SQLite function TALVA__PKG_TALVA__GET_EMPRESA. Session
// values use the prefix r13_: r13_user(), r13_sysdate(), r13_set_role(role, password).
#pragma once

#include <QString>
#include <memory>

struct sqlite3;

namespace r13::plantdb {

class Session {
public:
    virtual ~Session() = default;
    virtual QString userName() const = 0;    // as stored in the plant database (upper case)
    virtual double currentCompany() const = 0;
    virtual bool roleEnabled() const = 0;
};

// Turns a freshly opened SQLite handle on a plant database file into a session: checks that the
// file is a plant database, authenticates the user (throws r13::DatabaseError with a clear
// message when the file is not a plant database or the user or password is wrong), attaches the
// schemas (TALVA_PCP, TALVA_PEC, TALVA_FIS, TALVA_MAT, TALVA_VEN on the file itself, TALVA on a
// private in-memory database holding CLAUSULA_IN), registers the routines and the session
// functions, and guards the plant tables until the role is enabled.
// The returned session must outlive every statement on the handle and be destroyed before the
// handle is closed.
std::unique_ptr<Session> openSession(sqlite3 *db, const QString &user, const QString &password);

} // namespace r13::plantdb
