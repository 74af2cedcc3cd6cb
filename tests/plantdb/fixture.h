// Shared helpers of the plant database tests: a temporary folder, a small plant database with
// two users, and sessions opened on raw SQLite handles.
#pragma once

#include "plantdb/session.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>
#include <sqlite3.h>

namespace plantdbtest {

inline const QString kRolePassword = QStringLiteral("Role-Secret-42");

// An SQLite handle with the plant session on it, closed in the right order.
class Handle {
public:
    // Opens path and a session for user/password; throws what openSession throws.
    Handle(const QString &path, const QString &user, const QString &password);
    // Opens path with a sibling of `like`'s session (openSiblingSession).
    Handle(const QString &path, const Handle &like);
    ~Handle();
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    sqlite3 *db() const { return m_db; }
    r13::plantdb::Session &session() const { return *m_session; }

    // Runs sql; returns the first column of the first row (null QVariant when no row); throws
    // r13::DatabaseError with SQLite's message when preparing or stepping fails.
    QVariant scalar(const QString &sql) const;
    void exec(const QString &sql) const;
    void enableRole() const;

private:
    sqlite3 *m_db = nullptr;
    std::unique_ptr<r13::plantdb::Session> m_session;
};

// A fresh plant database in a temporary folder: users ANA (password "ana-pw", company 1) and
// BRUNO ("bruno-pw", no company); a few destinations and a carcass with conformity rows.
class SmallPlant {
public:
    SmallPlant();
    QString path() const { return m_dir.filePath(QStringLiteral("plant.db")); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace plantdbtest
