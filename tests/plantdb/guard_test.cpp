// The guard of a plant session holds at every door: a session on the module's own handle (logged
// on, role enabled) and the plant extension loaded into a plain SQLite connection, as the sqlite3
// shell or an ODBC data source has it (nobody logged on, and logged on with the role). Whatever
// the role, a session changes no schema (CREATE, DROP, ALTER of anything, temporary objects
// included; ANALYZE, REINDEX; writable_schema) and writes nothing of the plant's: each statement
// is refused by the guard, and the file stays as it was. What the module itself does on a session
// (reading the plant with the role, its scratch rows, describing tables, transactions) still works.
#include "fixture.h"

#include "core/error.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using plantdbtest::Handle;
using plantdbtest::SmallPlant;

namespace {

// The file's schema and the rows an attacker would be after, to compare before and after.
QString fingerprint(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QString out;
    for (const char *sql : {"SELECT group_concat(type || ' ' || name || ' ' || tbl_name || ' ' || ifnull(sql, ''), ';') FROM "
                            "(SELECT * FROM sqlite_schema ORDER BY name)",
                            "SELECT group_concat(tbl || ' ' || ifnull(idx, '') || ' ' || stat, ';') FROM sqlite_stat1",
                            "SELECT group_concat(USUARIO || ' ' || SENHA, ';') FROM R13_USUARIO",
                            "SELECT group_concat(USUARIO || ' ' || CODIGO_EMPRESA, ';') FROM R13_USUARIO_EMPRESA",
                            "SELECT group_concat(CHAVE || ' ' || VALOR, ';') FROM R13_INFO",
                            "SELECT COUNT(*) || ' ' || ifnull(SUM(PESO), 0) FROM PESAGEM_DESOSSA",
                            "SELECT COUNT(*) FROM FAMILIA", "PRAGMA user_version", "PRAGMA journal_mode"}) {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            out += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))) + QLatin1Char('\n');
        else
            out += QStringLiteral("(%1)\n").arg(QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

// Prepares and steps sql to the end: "ran", "refused" when the guard refused it (SQLite's
// SQLITE_AUTH, or its message for a function the guard refuses), else SQLite's message.
QString run(sqlite3 *db, const QString &sql)
{
    sqlite3_stmt *s = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW)
        rc = sqlite3_step(s);
    sqlite3_finalize(s);
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    if (rc == SQLITE_DONE)
        return QStringLiteral("ran");
    if ((rc & 0xff) == SQLITE_AUTH || message.startsWith(QLatin1String("not authorized")))
        return QStringLiteral("refused");
    return message;
}

// Runs a script of statements: "ok", or the error SQLite gave.
QString script(sqlite3 *db, const QString &sql)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    const QString text = QString::fromUtf8(message ? message : "");
    sqlite3_free(message);
    return rc == SQLITE_OK ? QStringLiteral("ok") : text;
}

// The plant extension in a plain connection.
class ExtensionHandle {
public:
    explicit ExtensionHandle(const QString &path)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
        char *error = nullptr;
        m_loaded = sqlite3_load_extension(m_db, R13_PLANT_EXTENSION, nullptr, &error) == SQLITE_OK;
        m_error = QString::fromUtf8(error ? error : "");
        sqlite3_free(error);
    }
    ~ExtensionHandle() { sqlite3_close(m_db); }
    ExtensionHandle(const ExtensionHandle &) = delete;
    ExtensionHandle &operator=(const ExtensionHandle &) = delete;
    sqlite3 *db() const { return m_db; }
    bool loaded() const { return m_loaded; }
    const QString &error() const { return m_error; }

private:
    sqlite3 *m_db = nullptr;
    bool m_loaded = false;
    QString m_error;
};

} // namespace

TEST(PlantGuard, NoSchemaChangeAndNoPlantWriteAtAnyDoor)
{
    SmallPlant plant;
    {
        // The file as a plant has it: a weight to lose (statistics come from the build's ANALYZE).
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(plant.path()).constData(), &db);
        ASSERT_EQ(script(db, QStringLiteral("INSERT INTO PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, PESO) VALUES (1, 57.5)")),
                  QStringLiteral("ok"));
        sqlite3_close(db);
    }
    const QString before = fingerprint(plant.path());
    ASSERT_TRUE(before.contains(QLatin1String("57.5"))) << qPrintable(before);
    ASSERT_TRUE(before.contains(QLatin1String("sqlite_stat1"))) << qPrintable(before);
    const QString copy = plant.file(QStringLiteral("copy.db"));

    const QString refused[] = {
        QStringLiteral("ALTER TABLE PESAGEM_DESOSSA DROP COLUMN PESO"),
        QStringLiteral("ALTER TABLE TALVA_PEC.PESAGEM_DESOSSA DROP COLUMN PESO"),
        QStringLiteral("ALTER TABLE R13_USUARIO RENAME TO USUARIOS"),
        QStringLiteral("ALTER TABLE R13_INFO RENAME TO INFO"),
        QStringLiteral("ALTER TABLE R13_USUARIO_EMPRESA RENAME TO GRANTS"),
        QStringLiteral("ALTER TABLE TALVA_PCP.FAMILIA RENAME COLUMN DESCRICAO TO D"),
        QStringLiteral("ALTER TABLE FAMILIA ADD COLUMN X"),
        QStringLiteral("ALTER TABLE TALVA.CLAUSULA_IN ADD COLUMN X"),
        QStringLiteral("CREATE TABLE T (X)"),
        QStringLiteral("CREATE TABLE TALVA.T (X)"),
        QStringLiteral("CREATE TEMP TABLE T (X)"),
        QStringLiteral("CREATE VIEW V AS SELECT * FROM FAMILIA"),
        QStringLiteral("CREATE TEMP VIEW V AS SELECT 1"),
        QStringLiteral("CREATE TRIGGER TG AFTER INSERT ON FAMILIA BEGIN DELETE FROM FAMILIA; END"),
        QStringLiteral("CREATE TEMP TRIGGER TG AFTER INSERT ON TALVA.CLAUSULA_IN BEGIN DELETE FROM FAMILIA; END"),
        QStringLiteral("CREATE INDEX FAMILIA_X ON FAMILIA (DESCRICAO)"),
        QStringLiteral("CREATE VIRTUAL TABLE temp.F USING fts4(X)"),
        QStringLiteral("DROP TABLE FAMILIA"),
        QStringLiteral("DROP INDEX DESTINO_ABATE_TIPO"),
        QStringLiteral("DROP TABLE TALVA.CLAUSULA_IN"),
        QStringLiteral("DELETE FROM sqlite_stat1"),
        QStringLiteral("INSERT INTO sqlite_stat1 VALUES ('FAMILIA', NULL, '1')"),
        QStringLiteral("ANALYZE"),
        QStringLiteral("REINDEX"),
        QStringLiteral("PRAGMA writable_schema = ON"),
        QStringLiteral("PRAGMA main.writable_schema = 1"),
        QStringLiteral("PRAGMA user_version = 7"),
        QStringLiteral("PRAGMA main.journal_mode = DELETE"),
        QStringLiteral("PRAGMA optimize"),
        QStringLiteral("PRAGMA wal_checkpoint"),
        QStringLiteral("VACUUM"),
        QStringLiteral("VACUUM INTO '%1'").arg(copy),
        QStringLiteral("ATTACH DATABASE '%1' AS X").arg(copy),
        QStringLiteral("DETACH DATABASE TALVA_PCP"),
        QStringLiteral("DELETE FROM FAMILIA"),
        QStringLiteral("DELETE FROM TALVA_PCP.FAMILIA"),
        QStringLiteral("UPDATE PESAGEM_DESOSSA SET PESO = 0"),
        QStringLiteral("INSERT INTO TALVA_FIS.EMPRESA (CODIGO_EMPRESA) VALUES (9)"),
        QStringLiteral("INSERT INTO R13_USUARIO_EMPRESA VALUES ('BRUNO', 1)"),
        QStringLiteral("UPDATE R13_INFO SET VALOR = 'x'"),
        QStringLiteral("SELECT fts3_tokenizer('simple')"),
        QStringLiteral("SELECT fts3_tokenizer('mine', x'0000000000000000')"),
    };

    std::unique_ptr<Handle> session, sibling;
    std::unique_ptr<ExtensionHandle> extension, loggedOn;
    struct Door {
        const char *name;
        std::function<sqlite3 *()> open;
        bool reads;  // the plant tables are readable (role enabled)
    };
    const Door doors[] = {
        {"session with the role",
         [&] {
             session = std::make_unique<Handle>(plant.path(), QStringLiteral("ANA"), QStringLiteral("ana-pw"));
             session->enableRole();
             return session->db();
         },
         true},
        // The second handle a report reads its legend on: the first session's rights, no logon.
        {"sibling of the session with the role",
         [&] {
             sibling = std::make_unique<Handle>(plant.path(), *session);
             return sibling->db();
         },
         true},
        {"extension, nobody logged on",
         [&] {
             extension = std::make_unique<ExtensionHandle>(plant.path());
             EXPECT_TRUE(extension->loaded()) << qPrintable(extension->error());
             return extension->db();
         },
         false},
        {"extension, logged on with the role",
         [&] {
             loggedOn = std::make_unique<ExtensionHandle>(plant.path());
             EXPECT_TRUE(loggedOn->loaded()) << qPrintable(loggedOn->error());
             EXPECT_EQ(script(loggedOn->db(), QStringLiteral("SELECT r13_logon('ana', 'ana-pw'); SELECT r13_set_role('TALVA_USER', '%1')")
                                                 .arg(plantdbtest::kRolePassword)),
                       QStringLiteral("ok"));
             return loggedOn->db();
         },
         true},
    };
    for (const Door &door : doors) {
        SCOPED_TRACE(door.name);
        sqlite3 *db = door.open();
        ASSERT_TRUE(db);
        for (const QString &sql : refused) {
            // Refused by the guard itself (not failing for some other reason), and nothing left open.
            EXPECT_EQ(run(db, sql), QStringLiteral("refused")) << qPrintable(sql);
            EXPECT_EQ(sqlite3_get_autocommit(db), 1) << qPrintable(sql);
            for (const Handle *h : {session.get(), sibling.get()}) {
                if (h && db == h->db()) {
                    EXPECT_TRUE(h->session().lastRefusal().startsWith(QLatin1String("insufficient privileges")))
                        << qPrintable(sql) << ": " << qPrintable(h->session().lastRefusal());
                }
            }
        }
        EXPECT_EQ(fingerprint(plant.path()), before);
        EXPECT_FALSE(QFile::exists(copy));
        // What the module does on its sessions goes on working.
        EXPECT_EQ(script(db, QStringLiteral("BEGIN; INSERT INTO TALVA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, 10); "
                                            "UPDATE TALVA.CLAUSULA_IN SET NUMERO = 11; SAVEPOINT S; DELETE FROM TALVA.CLAUSULA_IN; "
                                            "RELEASE S; COMMIT")),
                  QStringLiteral("ok"));
        EXPECT_EQ(script(db, QStringLiteral("PRAGMA TALVA.table_info(CLAUSULA_IN); SELECT * FROM pragma_index_list('CLAUSULA_IN', 'TALVA'); "
                                            "PRAGMA main.schema_version; PRAGMA journal_mode; PRAGMA main.table_info(FAMILIA); "
                                            "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 3) SELECT * FROM N")),
                  QStringLiteral("ok"));
        EXPECT_EQ(run(db, QStringLiteral("SELECT COUNT(*) FROM TALVA_PCP.FAMILIA JOIN TALVA_PEC.PESAGEM_DESOSSA ON 1")),
                  door.reads ? QStringLiteral("ran") : QStringLiteral("refused"));
        // writable_schema with the write it would allow: SQLite's own check stands behind the guard.
        EXPECT_NE(script(db, QStringLiteral("PRAGMA writable_schema = ON; "
                                            "UPDATE sqlite_master SET sql = 'CREATE TABLE FAMILIA (X)' WHERE name = 'FAMILIA'")),
                  QStringLiteral("ok"));
    }
    session.reset();
    extension.reset();
    loggedOn.reset();
    EXPECT_EQ(fingerprint(plant.path()), before);
}
