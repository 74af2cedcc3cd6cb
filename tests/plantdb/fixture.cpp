// Helpers of the plant database tests.
#include "fixture.h"

#include "core/error.h"
#include "plantdb/embeddeddriver.h"
#include "plantdb/builder/plantfile.h"

#include <QFile>

// The tests connect to plant database files through the embedded driver.
static const bool g_embeddedDriver = (r13::plantdb::registerEmbeddedDriver(), true);

namespace plantdbtest {

Handle::Handle(const QString &path, const QString &user, const QString &password)
{
    // SQLITE_OPEN_CREATE is left out, so a path that does not exist is an error here instead of
    // becoming a new empty database.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it still has to be
        // closed; closing a null one does nothing.
        sqlite3_close_v2(m_db);
        throw r13::DatabaseError(QStringLiteral("cannot open %1").arg(path));
    }
    try {
        m_session = r13::plantdb::openSession(m_db, user, password);
    } catch (...) {
        // ~Handle does not run when the constructor throws, so the connection must be closed here
        // before the exception goes on.
        sqlite3_close_v2(m_db);
        throw;
    }
}

Handle::Handle(const QString &path, const Handle &like)
{
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(m_db);
        throw r13::DatabaseError(QStringLiteral("cannot open %1").arg(path));
    }
    try {
        // The new session takes its rights from the other handle's session, so no user name or
        // password is needed for this connection.
        m_session = r13::plantdb::openSiblingSession(m_db, like.session());
    } catch (...) {
        sqlite3_close_v2(m_db);
        throw;
    }
}

Handle::~Handle()
{
    // The session works on m_db and so must go first. Left to the automatic destruction of
    // members, it would go only after this body, when the connection is already closed.
    m_session.reset();
    sqlite3_close_v2(m_db);
}

QVariant Handle::scalar(const QString &sql) const
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw r13::DatabaseError(QString::fromUtf8(sqlite3_errmsg(m_db)));
    }
    QVariant out;
    // One step is enough for the first row. A statement that gives no row, such as a DELETE, ends
    // with SQLITE_DONE and leaves out null.
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        switch (sqlite3_column_type(stmt, 0)) {
        // Integers are held as qlonglong, which matters to tests that compare the whole QVariant
        // rather than toInt().
        case SQLITE_INTEGER: out = sqlite3_column_int64(stmt, 0); break;
        case SQLITE_FLOAT: out = sqlite3_column_double(stmt, 0); break;
        case SQLITE_NULL: break;
        default: out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))); break;
        }
    }
    // Finalized before the check so that the throw below does not leak the statement; the message
    // of the failed step can still be read from the connection afterwards.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw r13::DatabaseError(QString::fromUtf8(sqlite3_errmsg(m_db)));
    return out;
}

void Handle::exec(const QString &sql) const
{
    char *err = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err);
        // msg already holds its own copy of the text, so SQLite's buffer can go before the throw.
        sqlite3_free(err);
        throw r13::DatabaseError(msg);
    }
}

void Handle::enableRole() const
{
    // Stepping the SELECT is what switches the role on, and a refusal comes out of scalar() as a
    // DatabaseError. The password is pasted between single quotes, so it must not contain one.
    scalar(QStringLiteral("SELECT r13_set_role('TALVA_USER', '%1')").arg(kRolePassword));
}

SmallPlant::SmallPlant()
{
    r13::plantdb::CreateOptions opt;
    opt.rolePassword = kRolePassword;
    opt.users = {{QStringLiteral("ana"), QStringLiteral("ana-pw"), {1}}, {QStringLiteral("BRUNO"), QStringLiteral("bruno-pw"), {}}};
    opt.hashIterations = 2000;
    r13::plantdb::createDatabase(path(), opt);

    r13::plantdb::PlantFile f(path());
    f.begin();
    f.insert(QStringLiteral("EMPRESA"), {{"CODIGO_EMPRESA", 1}, {"RAZAO_SOCIAL", "EMPRESA UM"}, {"SIF", 1234}});
    f.insert(QStringLiteral("EMPRESA"), {{"CODIGO_EMPRESA", 2}, {"RAZAO_SOCIAL", "EMPRESA DOIS"}, {"SIF", 2345}});
    // The position gives the ID, counted from 1: UE 1, CHINA 2, MI 3, HILTON 4. The conformity
    // rows below refer to these numbers, so reordering the array changes what they mean.
    const char *siglas[] = {"UE", "CHINA", "MI", "HILTON"};
    for (int i = 0; i < 4; ++i)
        f.insert(QStringLiteral("DESTINO_ABATE"), {{"ID_DESTINO_ABATE", i + 1}, {"SIGLA", siglas[i]}, {"ATIVO", 1}});
    // Carcass 7: UE for the whole carcass, CHINA on both sides, MI on side A only, HILTON only
    // within entry lot 50.
    const QList<QVariantList> rows = {{7, QVariant(), 1, QVariant()}, {7, "A", 2, QVariant()}, {7, "B", 2, QVariant()},
                                      {7, "A", 3, QVariant()},        {7, QVariant(), 4, 50}};
    // The rows get IDs 1 to 5, clear of the 99 that a session test inserts later.
    int id = 0;
    for (const QVariantList &r : rows)
        f.insert(QStringLiteral("CONFORMIDADE_DESTINO"), {{"ID_CONFORMIDADE_DESTINO", ++id}, {"ID_REGISTRO_ABATE", r[0]},
                                                          {"BANDA", r[1]}, {"ID_DESTINO_ABATE", r[2]}, {"ID_LOTE_ENTRADA", r[3]}});
    f.commit();
}

} // namespace plantdbtest
