// Plant databases in WAL mode: a writer holding its lock never makes a reader wait or fail, each
// statement reads one committed state, and an older file is switched when first opened.
#include "fixture.h"

#include "core/error.h"
#include "db/connection.h"
#include "db/query.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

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

namespace {

// Another program committing in a loop: company 1's SIF goes up by one in each commit.
class Committer {
public:
    explicit Committer(const QString &path)
    {
        m_thread = std::thread([this, file = QFile::encodeName(path)] {
            sqlite3 *h = nullptr;
            sqlite3_open(file.constData(), &h);
            sqlite3_busy_timeout(h, 10000);
            // Commits as often as it can: one could come between any two steps of a reader.
            sqlite3_exec(h, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
            while (!m_stop) {
                if (sqlite3_exec(h, "UPDATE EMPRESA SET SIF = SIF + 1 WHERE CODIGO_EMPRESA = 1", nullptr, nullptr, nullptr) == SQLITE_OK)
                    ++m_commits;
            }
            sqlite3_close(h);
        });
    }
    ~Committer()
    {
        m_stop = true;
        m_thread.join();
    }
    int commits() const { return m_commits; }
    // Returns once the program has committed again. The count goes up just after each commit:
    // the first step may be that of a commit from before the call, the second is not.
    void waitForCommit() const
    {
        for (const int c = m_commits; m_commits < c + 2;)
            std::this_thread::yield();
    }

private:
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_commits = 0;
    std::thread m_thread;
};

// Gives the folder its owner's write permission back when the test ends, whatever its outcome,
// so that the temporary folder can be removed.
struct WritableAgain {
    QString folder;
    ~WritableAgain() { QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); }
};

qint64 sif(r13::db::Connection &conn)
{
    r13::db::Query q(conn);
    // Through main, as the module's translated statements read every plant table.
    q.setSql(QStringLiteral("SELECT SIF FROM main.EMPRESA WHERE CODIGO_EMPRESA = 1"));
    q.open();
    return q.value(0).toInt64();
}

} // namespace

TEST(PlantWal, TwoConnectionsBeginTheirReadsAtOneCommittedState)
{
    SmallPlant plant;
    r13::db::Connection conn;
    openWithRole(conn, plant.path());
    const std::unique_ptr<r13::db::Connection> sibling = conn.sibling(QStringLiteral("sibling"));
    ASSERT_TRUE(sibling);
    Committer other(plant.path());
    other.waitForCommit();
    qint64 last = 0;
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(conn.beginReadWith(*sibling));
        // Each reads the state both began at, however many commits come between their reads.
        const qint64 first = sif(conn);
        other.waitForCommit();
        EXPECT_EQ(sif(*sibling), first);
        other.waitForCommit();
        EXPECT_EQ(sif(conn), first);
        conn.endRead();
        sibling->endRead();
        EXPECT_GT(first, last) << "a later state each time";
        last = first;
    }
    // Reads begun one after the other, a commit between them, read two states: what the above
    // rules out.
    conn.beginRead();
    const qint64 first = sif(conn);
    other.waitForCommit();
    sibling->beginRead();
    EXPECT_GT(sif(*sibling), first);
    conn.endRead();
    sibling->endRead();
}

TEST(PlantWal, NoOneStateForTwoReadsWhereNobodyCanWrite)
{
    SmallPlant plant;
    const QString folder = QFileInfo(plant.path()).absolutePath();
    {
        // A long write under way: the reads do not wait for it.
        r13::db::Connection conn;
        openWithRole(conn, plant.path());
        const std::unique_ptr<r13::db::Connection> sibling = conn.sibling(QStringLiteral("sibling"));
        ASSERT_TRUE(sibling);
        OtherProgram writer(plant.path());
        ASSERT_EQ(writer.exec("BEGIN IMMEDIATE"), SQLITE_OK);
        EXPECT_FALSE(conn.beginReadWith(*sibling));
        // Neither read was begun: each begins on its own.
        EXPECT_NO_THROW(conn.beginRead());
        EXPECT_NO_THROW(sibling->beginRead());
        conn.endRead();
        sibling->endRead();
        ASSERT_EQ(writer.exec("ROLLBACK"), SQLITE_OK);
        EXPECT_TRUE(conn.beginReadWith(*sibling));
        conn.endRead();
        sibling->endRead();
    }
    // A file in a folder nobody may write is read as unchanging: there is no lock to take.
    ASSERT_FALSE(QFileInfo::exists(plant.path() + QStringLiteral("-wal")));
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const WritableAgain restore{folder};
    r13::db::Connection conn;
    openWithRole(conn, plant.path());
    const std::unique_ptr<r13::db::Connection> sibling = conn.sibling(QStringLiteral("sibling"));
    ASSERT_TRUE(sibling);
    EXPECT_FALSE(conn.beginReadWith(*sibling));
    EXPECT_EQ(companies(*sibling), companies(conn));
    EXPECT_FALSE(QFileInfo::exists(plant.path() + QStringLiteral("-wal")));
}

TEST(PlantWal, AStatementOnAWorkerStopsWhenInterrupted)
{
    SmallPlant plant;
    r13::db::Connection conn;
    openWithRole(conn, plant.path());
    std::atomic<bool> started = false, finished = false;
    QString error;
    std::thread worker([&] {
        conn.hold();
        started = true;
        try {
            // Minutes of work when nothing stops it.
            r13::db::Query q(conn);
            q.setSql(QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 5000000000)"
                                    " SELECT COUNT(*) FROM N"));
            q.open();
        } catch (const r13::Error &e) {
            error = e.message();
        }
        conn.release();
        finished = true;
    });
    while (!started)
        std::this_thread::yield();
    // Asked until the statement has stopped: the first call may come before it has begun.
    while (!finished) {
        conn.interrupt();
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_TRUE(error.startsWith(QLatin1String("interrupted"))) << qPrintable(error);
    // The next statement runs as usual.
    EXPECT_EQ(companies(conn).size(), 2);
}

// A file in a folder nobody may write is read without locks and without its -wal, which is right
// only while nobody writes it; but root, or the folder's owner after a chmod, still can. A write
// after the connection opened it, whether its commits are still in a -wal or already in the file,
// is refused with a clear message, never read as a total of a state that never was.
TEST(PlantWal, AReadOnlyCopyThatChangesIsRefusedNotReadWrong)
{
    struct Case {
        const char *name;
        bool writerStaysOpen;  // its commit still in the -wal; else checkpointed into the file
    } cases[] = {{"a writer with its commit in the -wal", true}, {"a commit checkpointed into the file", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SmallPlant plant;
        const QString folder = QFileInfo(plant.path()).absolutePath();
        ASSERT_FALSE(QFileInfo::exists(plant.path() + QStringLiteral("-wal")));
        const auto setWritable = [&](bool writable) {
            return QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                     (writable ? QFileDevice::WriteOwner : QFileDevice::Permissions()));
        };
        ASSERT_TRUE(setWritable(false));
        const WritableAgain restore{folder};
        r13::db::Connection conn;
        openWithRole(conn, plant.path());
        const QStringList before = companies(conn);
        EXPECT_EQ(companies(conn), before) << "unchanged, it reads as before";

        ASSERT_TRUE(setWritable(true));
        auto writer = std::make_unique<OtherProgram>(plant.path());
        ASSERT_EQ(writer->exec("UPDATE EMPRESA SET RAZAO_SOCIAL = 'MUDOU' WHERE CODIGO_EMPRESA = 1"), SQLITE_OK);
        if (!c.writerStaysOpen)
            writer.reset();
        ASSERT_TRUE(setWritable(false));
        ASSERT_EQ(QFileInfo::exists(plant.path() + QStringLiteral("-wal")), c.writerStaysOpen);

        for (int i = 0; i < 2; ++i) {
            try {
                const QStringList names = companies(conn);
                ADD_FAILURE() << "read after a write: " << names.join(QStringLiteral(", ")).toStdString();
            } catch (const r13::DatabaseError &e) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("changed while it was read"))) << e.message().toStdString();
                EXPECT_TRUE(e.message().contains(plant.path())) << e.message().toStdString();
            }
        }
        // A new connection reads the file as it is now.
        writer.reset();
        r13::db::Connection again;
        openWithRole(again, plant.path());
        EXPECT_TRUE(companies(again).contains(QStringLiteral("MUDOU")));
    }
}

// Through a symbolic link the file it points to is what is opened: its -wal beside it (not beside
// the link) holds the latest commits, and they are read.
TEST(PlantWal, ALinkToTheFileReadsTheCommitsBesideTheFile)
{
    SmallPlant plant;
    OtherProgram writer(plant.path());
    ASSERT_EQ(writer.exec("PRAGMA wal_autocheckpoint = 0"), SQLITE_OK);
    ASSERT_EQ(writer.exec("UPDATE EMPRESA SET RAZAO_SOCIAL = 'NO LOG' WHERE CODIGO_EMPRESA = 1"), SQLITE_OK);
    ASSERT_TRUE(QFileInfo::exists(plant.path() + QStringLiteral("-wal")));
    QTemporaryDir links;
    const QString link = links.filePath(QStringLiteral("plant.db"));
    ASSERT_TRUE(QFile::link(plant.path(), link));
    // The link's own folder lets nobody write: beside the link there is no -wal and none can be made.
    ASSERT_TRUE(QFile::setPermissions(links.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const WritableAgain restore{links.path()};
    r13::db::Connection conn;
    openWithRole(conn, link);
    EXPECT_TRUE(companies(conn).contains(QStringLiteral("NO LOG")));
    ASSERT_EQ(writer.exec("UPDATE EMPRESA SET RAZAO_SOCIAL = 'LATER' WHERE CODIGO_EMPRESA = 1"), SQLITE_OK);
    EXPECT_TRUE(companies(conn).contains(QStringLiteral("LATER")));
}
