// A plant database copied where nobody can write (a folder without write bits), without the -shm
// that WAL mode keeps beside it, is still read when its file holds every commit (no -wal beside
// it), and refused with the reason when a -wal there may hold commits the file lacks. A path that
// is not a database file is named for what it is.
#include "r13run.h"

#include <cstring>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace r13::test;

namespace {

// Runs r13 as the unprivileged user "nobody" where the test runs as root (who may write
// anywhere), so that the folder's rights apply to the reader.
ChildRun runAsReader(const QStringList &args, const QString &config)
{
    return runProgram(QStringLiteral(R13_PROGRAM), args, config, {}, [] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(99);
    });
}

// The weighings of the original, read by SQLite itself.
QByteArray weighings(const QString &db)
{
    sqlite3 *h = nullptr;
    sqlite3_open_v2(QFile::encodeName(db).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *s = nullptr;
    QByteArray out = "?";
    if (sqlite3_prepare_v2(h, "SELECT COUNT(*) FROM PESAGEM_DESOSSA", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        out = QByteArray::number(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(h);
    return out;
}

void setMode(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << qPrintable(path);
}

} // namespace

TEST(ReadOnlyCopy, AWalCopyInAFolderNobodyWritesIsReadWhenItsFileHoldsEveryCommit)
{
    DemoPlant plant;
    QTemporaryDir top;
    setMode(top.path(), 0755);
    const QString folder = top.filePath(QStringLiteral("copy"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString copy = folder + QStringLiteral("/plant.db"), config = folder + QStringLiteral("/r13.conf");
    ASSERT_TRUE(QFile::copy(plant.db, copy));
    ASSERT_TRUE(QFile::copy(plant.config, config));
    ASSERT_FALSE(QFile::exists(plant.db + QStringLiteral("-wal")));  // demo-db's writer has checkpointed and gone
    ASSERT_EQ(readAll(copy).mid(18, 2), QByteArray("\x02\x02", 2));    // a WAL-mode file
    setMode(copy, 0644);
    // The configuration stays private to the reader.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(config).constData(), 65534, 65534), 0);
    }
    setMode(config, 0600);
    setMode(folder, 0555);

    const ChildRun summary = runAsReader({QStringLiteral("summary"), QStringLiteral("--db"), copy}, QString());
    EXPECT_EQ(summary.exitCode, 0) << summary.err.toStdString();
    EXPECT_TRUE(summary.out.contains("Weighings: ")) << summary.out.toStdString();
    const QStringList query = {QStringLiteral("query"), QStringLiteral("--db"), copy, QStringLiteral("--user"), QStringLiteral("DEMO"),
                               QStringLiteral("--password"), QStringLiteral("demo"), QStringLiteral("--line"), QStringLiteral("1"),
                               QStringLiteral("--slaughter-filter"), QStringLiteral("0"), QStringLiteral("--format"), QStringLiteral("csv")};
    const ChildRun rows = runAsReader(query, config);
    EXPECT_EQ(rows.exitCode, 0) << rows.err.toStdString();
    EXPECT_GT(rows.out.count('\n'), 100);
    // Hand-written SQL names the plant's schemas, which are the same file attached again.
    const ChildRun sql = runAsReader({QStringLiteral("sql"), QStringLiteral("--db"), copy, QStringLiteral("--user"), QStringLiteral("DEMO"),
                                      QStringLiteral("--password"), QStringLiteral("demo"),
                                      QStringLiteral("SELECT COUNT(*) N FROM TALVA_PEC.PESAGEM_DESOSSA")},
                                     config);
    EXPECT_EQ(sql.exitCode, 0) << sql.err.toStdString();
    EXPECT_TRUE(sql.out.contains("\n" + weighings(plant.db) + "\n")) << sql.out.toStdString();
    EXPECT_FALSE(QFile::exists(copy + QStringLiteral("-shm")));
    EXPECT_FALSE(QFile::exists(copy + QStringLiteral("-wal")));

    // A -wal beside it may hold commits the file lacks: the copy is not read as if it held none.
    setMode(folder, 0755);
    writeFile(copy + QStringLiteral("-wal"), QByteArray());
    setMode(folder, 0555);
    for (const QStringList &args : {QStringList{QStringLiteral("summary"), QStringLiteral("--db"), copy}, query}) {
        const ChildRun r = runAsReader(args, config);
        EXPECT_EQ(r.exitCode, 1) << args.first().toStdString() << ": " << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(copy.toUtf8())) << r.err.toStdString();
    }
    setMode(folder, 0755);
}

TEST(ReadOnlyCopy, APathThatIsNoDatabaseFileIsNamedForWhatItIs)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString socketPath = dir.filePath(QStringLiteral("socket"));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socketPath);
    ASSERT_LT(size_t(encoded.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    const struct {
        QString path;
        const char *says;
    } cases[] = {
        {fifo, "is a FIFO (named pipe), not a database file"},
        {socketPath, "is a socket, not a database file"},
        {dir.path(), "is a folder, not a database file"},
        {dir.filePath(QStringLiteral("missing.db")), "does not exist"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.says);
        // summary reads the file itself; query connects through the embedded driver.
        for (const QStringList &args : {QStringList{QStringLiteral("summary"), QStringLiteral("--db"), c.path},
                                        QStringList{QStringLiteral("sql"), QStringLiteral("--db"), c.path, QStringLiteral("--user"),
                                                    QStringLiteral("DEMO"), QStringLiteral("--password"), QStringLiteral("demo"),
                                                    QStringLiteral("SELECT 1 X FROM DUAL")}}) {
            const ChildRun r = runR13(args);
            EXPECT_EQ(r.exitCode, 1) << args.first().toStdString();
            EXPECT_TRUE(r.err.contains(QStringLiteral("Database file '%1' %2").arg(c.path, QLatin1String(c.says)).toUtf8()))
                << r.err.toStdString();
        }
    }
    ::close(fd);
}
