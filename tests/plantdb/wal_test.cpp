// Plant databases in WAL mode: a writer holding its lock never makes a reader wait or fail, each
// statement reads one committed state, and an older file is switched when first opened.
#include "fixture.h"

#include "core/error.h"
#include "db/connection.h"
#include "db/query.h"

#include <QFile>
#include <gtest/gtest.h>

using plantdbtest::SmallPlant;

namespace {

// A plain SQLite connection of another program.
class OtherProgram {
public:
    explicit OtherProgram(const QString &path) { sqlite3_open(QFile::encodeName(path).constData(), &m_db); }
    ~OtherProgram() { sqlite3_close(m_db); }
    int exec(const char *sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    QString journalMode()
    {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(m_db, "PRAGMA journal_mode", -1, &s, nullptr);
        QString mode;
        if (sqlite3_step(s) == SQLITE_ROW)
            mode = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return mode;
    }

private:
    sqlite3 *m_db = nullptr;
};

void openWithRole(r13::db::Connection &conn, const QString &path)
{
    conn.setDatabase(path);
    conn.setUserName(QStringLiteral("ana"));
    conn.setPassword(QStringLiteral("ana-pw"));
    conn.params().setValue(QStringLiteral("SQLDialect"), QStringLiteral("SQLite"));
    conn.open();
    r13::db::Query role(conn);
    role.setSql(QStringLiteral("SELECT r13_set_role('TALVA_USER', :p)"));
    role.paramByName(QStringLiteral("P")).setAsString(plantdbtest::kRolePassword);
    role.open();
}

QStringList companies(r13::db::Connection &conn)
{
    r13::db::Query q(conn);
    q.setSql(QStringLiteral("SELECT RAZAO_SOCIAL FROM TALVA_FIS.EMPRESA ORDER BY CODIGO_EMPRESA"));
    q.open();
    QStringList names;
    for (; !q.eof(); q.next())
        names << q.value(0).toString();
    return names;
}

} // namespace

TEST(PlantWal, AWriterHoldingItsLockNeverFailsAReader)
{
    SmallPlant plant;
    OtherProgram writer(plant.path());
    EXPECT_EQ(writer.journalMode(), QStringLiteral("wal"));
    r13::db::Connection conn;
    openWithRole(conn, plant.path());

    // The other program holds the exclusive write lock with a change not yet committed: in
    // rollback-journal mode this read would wait and then fail with "database is locked".
    ASSERT_EQ(writer.exec("BEGIN EXCLUSIVE; INSERT INTO EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, SIF) VALUES (3, 'EMPRESA TRES', 3456)"),
              SQLITE_OK);
    EXPECT_EQ(companies(conn), QStringList({"EMPRESA UM", "EMPRESA DOIS"}));

    // A statement under way keeps reading the state it started with while the writer commits.
    r13::db::Query q(conn);
    q.setSql(QStringLiteral("SELECT RAZAO_SOCIAL FROM TALVA_FIS.EMPRESA ORDER BY CODIGO_EMPRESA"));
    q.open();
    ASSERT_FALSE(q.eof());
    ASSERT_EQ(writer.exec("COMMIT"), SQLITE_OK);
    QStringList seen;
    for (; !q.eof(); q.next())
        seen << q.value(0).toString();
    EXPECT_EQ(seen, QStringList({"EMPRESA UM", "EMPRESA DOIS"}));
    q.close();
    // The next statement sees the commit.
    EXPECT_EQ(companies(conn), QStringList({"EMPRESA UM", "EMPRESA DOIS", "EMPRESA TRES"}));
}

TEST(PlantWal, AnOlderFileIsSwitchedAndOtherFilesAreLeftAlone)
{
    SmallPlant plant;
    {
        OtherProgram old(plant.path());
        ASSERT_EQ(old.exec("PRAGMA journal_mode = DELETE"), SQLITE_OK);
        ASSERT_EQ(old.journalMode(), QStringLiteral("delete"));
    }
    {
        r13::db::Connection conn;
        openWithRole(conn, plant.path());
        EXPECT_EQ(companies(conn).size(), 2);
    }
    EXPECT_EQ(OtherProgram(plant.path()).journalMode(), QStringLiteral("wal"));

    // An SQLite file that is not a plant database is refused without being changed.
    const QString other = plant.file(QStringLiteral("other.db"));
    {
        OtherProgram o(other);
        ASSERT_EQ(o.exec("CREATE TABLE T (X)"), SQLITE_OK);
    }
    r13::db::Connection conn;
    conn.setDatabase(other);
    conn.setUserName(QStringLiteral("ana"));
    conn.setPassword(QStringLiteral("ana-pw"));
    EXPECT_THROW(conn.open(), r13::DatabaseError);
    EXPECT_EQ(OtherProgram(other).journalMode(), QStringLiteral("delete"));
}
