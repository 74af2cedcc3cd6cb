// Placeholder session until the plant database lands: attaches the schemas, no authentication.
#include "plantdb/session.h"

#include "db/error.h"

#include <sqlite3.h>

namespace r13::plantdb {

namespace {
class StubSession : public Session {
public:
    explicit StubSession(QString user) : m_user(std::move(user)) {}
    QString userName() const override { return m_user; }
    double currentCompany() const override { return 0; }
    bool roleEnabled() const override { return true; }

private:
    QString m_user;
};
} // namespace

std::unique_ptr<Session> openSession(sqlite3 *db, const QString &user, const QString &)
{
    const char *file = sqlite3_db_filename(db, "main");
    for (const char *schema : {"TALVA_PCP", "TALVA_PEC", "TALVA_FIS", "TALVA_MAT", "TALVA_VEN"}) {
        char *sql = sqlite3_mprintf("ATTACH DATABASE %Q AS %s", file, schema);
        char *err = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
        sqlite3_free(sql);
        if (rc != SQLITE_OK) {
            const QString msg = QString::fromUtf8(err ? err : "attach failed");
            sqlite3_free(err);
            throw DatabaseError(msg);
        }
    }
    sqlite3_exec(db, "ATTACH DATABASE ':memory:' AS TALVA; CREATE TABLE TALVA.CLAUSULA_IN(CHAVE NUMBER(10), NUMERO NUMBER, DATA DATE, CARACTER VARCHAR2(4000))",
                 nullptr, nullptr, nullptr);
    return std::make_unique<StubSession>(user.toUpper());
}

} // namespace r13::plantdb
