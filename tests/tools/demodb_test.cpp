// r13 demo-db never overwrites a database or a configuration without --force, never replaces a
// special file, and refuses a role password the module would refuse later.
#include "r13run.h"

#include <sys/stat.h>

using namespace r13::test;

TEST(DemoDb, RefusesToOverwriteWithoutForce)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("plant.db"));
    const QString config = dir.filePath(QStringLiteral("r13.conf"));
    const QString other = dir.filePath(QStringLiteral("notes.txt"));
    writeFile(other, "not a database");
    writeFile(config, "[database]\nrole_password=KEEPME1\n[other]\nkey=kept\n");
    const QByteArray configBefore = readAll(config);
    auto demo = [&](const QString &out, const QStringList &more = {}) {
        return runR13(QStringList{QStringLiteral("demo-db"), QStringLiteral("--out"), out, QStringLiteral("--weighings"),
                               QStringLiteral("50")} + more);
    };

    struct Case {
        const char *name;
        QString out;
        QStringList more;
        const char *message;
    } cases[] = {
        {"any other file as --out", other, {}, "notes.txt: the file already exists; pass --force"},
        {"an existing configuration", db, {QStringLiteral("--write-config"), config}, "r13.conf: the file already exists"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChildRun r = demo(c.out, c.more);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_EQ(readAll(other), QByteArray("not a database"));
        EXPECT_EQ(readAll(config), configBefore);
        EXPECT_FALSE(QFile::exists(db)) << "nothing is made when a target is refused";
    }

    // A database made, then made again: refused, then replaced with --force.
    ASSERT_EQ(demo(db).exitCode, 0);
    const QByteArray first = readAll(db);
    ChildRun r = demo(db, {QStringLiteral("--seed"), QStringLiteral("7")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("plant.db: the file already exists; pass --force")) << r.err.toStdString();
    EXPECT_EQ(readAll(db), first);
    r = demo(db, {QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--write-config"), config, QStringLiteral("--force")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_NE(readAll(db), first);
    // The configuration keeps its other settings, gets the new password and is private.
    const QByteArray written = readAll(config);
    EXPECT_TRUE(written.contains("key=kept")) << written.toStdString();
    EXPECT_FALSE(written.contains("KEEPME1"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(config).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(DemoDb, NeverReplacesASpecialFile)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const ChildRun r = runR13({QStringLiteral("demo-db"), QStringLiteral("--out"), fifo, QStringLiteral("--force")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("is not a regular file")) << r.err.toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(DemoDb, RefusesARolePasswordTheModuleWouldRefuse)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("plant.db"));
    for (const char *password : {"with space", "quote'd", "acentuação", "semi;colon"}) {
        SCOPED_TRACE(password);
        const ChildRun r = runR13({QStringLiteral("demo-db"), QStringLiteral("--out"), db, QStringLiteral("--weighings"),
                           QStringLiteral("50"), QStringLiteral("--role-password"), QString::fromUtf8(password)});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("--role-password")) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(db));
    }
    // A plain one is taken, and the module connects with it.
    const QString config = dir.filePath(QStringLiteral("r13.conf"));
    ChildRun r = runR13({QStringLiteral("demo-db"), QStringLiteral("--out"), db, QStringLiteral("--weighings"), QStringLiteral("50"),
                 QStringLiteral("--role-password"), QStringLiteral("Plain_Pw$1#"), QStringLiteral("--write-config"), config});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = runR13({QStringLiteral("query"), QStringLiteral("--db"), db, QStringLiteral("--user"), QStringLiteral("DEMO"),
             QStringLiteral("--password"), QStringLiteral("demo"), QStringLiteral("--line"), QStringLiteral("1")},
            config);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
}
