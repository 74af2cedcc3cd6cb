// r13 demo-db never overwrites a database or a configuration without --force, never replaces a
// special file, refuses a role password the module would refuse later, and leaves nothing of an
// old database (its log) nor of a stopped run behind.
#include "r13run.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <csignal>
#include <sys/stat.h>

using namespace r13::test;

// The steps build on each other: both refusals run while plant.db does not exist yet, then it is
// made, then a second run meets it without --force, and only the last run may change it and the
// configuration.
TEST(DemoDb, RefusesToOverwriteWithoutForce)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("plant.db"));
    const QString config = dir.filePath(QStringLiteral("r13.conf"));
    const QString other = dir.filePath(QStringLiteral("notes.txt"));
    writeFile(other, "not a database");
    // The known password and the unrelated section let the end of the test tell a configuration
    // that was updated in place from one written anew or left alone.
    writeFile(config, "[database]\nrole_password=KEEPME1\n[other]\nkey=kept\n");
    const QByteArray configBefore = readAll(config);
    auto demo = [&](const QString &out, const QStringList &more = {}) {
        return runR13(QStringList{QStringLiteral("demo-db"), QStringLiteral("--out"), out, QStringLiteral("--weighings"),
                               QStringLiteral("50")} + more);
    };

    // In the second case --out is free and only the configuration is in the way, so it passes only
    // if every target is looked at before the database is made.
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
    // The next two runs use seed 7, so their data differs from these bytes: equal bytes afterwards
    // mean the file was left alone, different ones that it was replaced.
    const QByteArray first = readAll(db);
    ChildRun r = demo(db, {QStringLiteral("--seed"), QStringLiteral("7")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("plant.db: the file already exists; pass --force")) << r.err.toStdString();
    EXPECT_EQ(readAll(db), first);
    // One --force covers both targets here, since the database and the configuration both exist by
    // now.
    r = demo(db, {QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--write-config"), config, QStringLiteral("--force")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_NE(readAll(db), first);
    // The configuration keeps its other settings, gets the new password and is private.
    const QByteArray written = readAll(config);
    EXPECT_TRUE(written.contains("key=kept")) << written.toStdString();
    EXPECT_FALSE(written.contains("KEEPME1"));
    // The mask drops the file type bits that st_mode also carries: a regular file's 0100600 & 0777
    // is 0600, while one its group may read would give 0640 and fail.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(config).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(DemoDb, NeverReplacesASpecialFile)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // --force is given so that the refusal can only come from the kind of file, not from the file
    // being there. A plain blocking open of a FIFO for writing would also wait for a reader, and
    // none exists here.
    const ChildRun r = runR13({QStringLiteral("demo-db"), QStringLiteral("--out"), fifo, QStringLiteral("--force")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("is not a regular file")) << r.err.toStdString();
    struct stat st {};
    // lstat looks at the name itself and follows no link, so a link put in the FIFO's place would
    // not pass for it.
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(DemoDb, RefusesARolePasswordTheModuleWouldRefuse)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("plant.db"));
    for (const char *password : {"with space", "quote'd", "acentuação", "semi;colon"}) {
        // Read as UTF-8 below because one password has accented letters; as Latin-1 each of those
        // would turn into two other characters.
        SCOPED_TRACE(password);
        const ChildRun r = runR13({QStringLiteral("demo-db"), QStringLiteral("--out"), db, QStringLiteral("--weighings"),
                           QStringLiteral("50"), QStringLiteral("--role-password"), QString::fromUtf8(password)});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("--role-password")) << r.err.toStdString();
        // All the runs share this path, and the accepted one below has no --force, so a database
        // left by a refused run would make that one fail too.
        EXPECT_FALSE(QFile::exists(db));
    }
    // A plain one is taken, and the module connects with it.
    const QString config = dir.filePath(QStringLiteral("r13.conf"));
    ChildRun r = runR13({QStringLiteral("demo-db"), QStringLiteral("--out"), db, QStringLiteral("--weighings"), QStringLiteral("50"),
                 QStringLiteral("--role-password"), QStringLiteral("Plain_Pw$1#"), QStringLiteral("--write-config"), config});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The role password is not among these arguments: it can only come from the configuration that
    // demo-db has just written, so success shows that what was written reads back whole.
    r = runR13({QStringLiteral("query"), QStringLiteral("--db"), db, QStringLiteral("--user"), QStringLiteral("DEMO"),
             QStringLiteral("--password"), QStringLiteral("demo"), QStringLiteral("--line"), QStringLiteral("1")},
            config);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
}

// A database replaced with --force while its -wal still holds commits of the old file: the old
// log goes with the old file, so the new database opens as made (SQLite would otherwise apply the
// old log to it: a malformed schema, or the old file's tables inside the new one).
TEST(DemoDb, ReplacingADatabaseDropsItsOldLog)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("plant.db")), config = dir.filePath(QStringLiteral("r13.conf"));
    ChildRun r = runR13({QStringLiteral("demo-db"), QStringLiteral("--out"), db, QStringLiteral("--weighings"), QStringLiteral("50"),
                         QStringLiteral("--seed"), QStringLiteral("1")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // A writer that commits into the log and dies before folding it back into the file.
    QProcess py;
    // With isolation_level=None each statement commits by itself, and wal_autocheckpoint=0 keeps
    // those commits in the log. os._exit skips closing the connection, because closing the last
    // one would fold the log into the file and delete it. The script never sets the journal mode,
    // so it relies on the database already being in WAL mode.
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"), QStringLiteral("import os, sqlite3, sys\n"
                                                   "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                                   "c.execute('PRAGMA wal_autocheckpoint=0')\n"
                                                   "c.execute('CREATE TABLE LEFT_BEHIND(X)')\n"
                                                   "c.execute('INSERT INTO LEFT_BEHIND VALUES (1)')\n"
                                                   "os._exit(0)\n"),
              db});
    ASSERT_TRUE(py.waitForFinished(30000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    // Without this the test could pass with no log to drop. Nothing may open the database between
    // here and the replacement, as closing it again could empty the log.
    ASSERT_GT(QFileInfo(db + QStringLiteral("-wal")).size(), 0) << "the log holds the commits";

    r = runR13({QStringLiteral("demo-db"), QStringLiteral("--out"), db, QStringLiteral("--weighings"), QStringLiteral("50"),
                QStringLiteral("--seed"), QStringLiteral("2"), QStringLiteral("--force"), QStringLiteral("--write-config"), config});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Checked before the reader below opens the database, since opening one in WAL mode can create
    // a new -wal of its own.
    EXPECT_FALSE(QFile::exists(db + QStringLiteral("-wal")));
    QProcess check;
    // Prints two lines: "ok" from the integrity check, then how many schema entries are named
    // LEFT_BEHIND. The old log applied to the new file would show as a 1 or as an error instead of
    // "ok\n0\n".
    check.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QStringLiteral("import sqlite3, sys\n"
                                                      "c = sqlite3.connect(sys.argv[1])\n"
                                                      "print(c.execute(\"PRAGMA integrity_check\").fetchone()[0])\n"
                                                      "print(c.execute(\"SELECT COUNT(*) FROM sqlite_master WHERE name = 'LEFT_BEHIND'\").fetchone()[0])\n"),
                 db});
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(check.readAllStandardOutput(), QByteArray("ok\n0\n")) << check.readAllStandardError().toStdString();
    r = runR13({QStringLiteral("query"), QStringLiteral("--db"), db, QStringLiteral("--user"), QStringLiteral("DEMO"),
                QStringLiteral("--password"), QStringLiteral("demo"), QStringLiteral("--line"), QStringLiteral("1")},
               config);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
}

// Command lines that would destroy what they make, or fill the disk, are refused before anything
// is written (exit status 2).
TEST(DemoDb, RefusesCommandLinesThatCannotWork)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("plant.db"));
    // This file is both the target of the --force case and the yardstick for all of them: after
    // each run the folder must hold it alone, unchanged.
    writeFile(dir.filePath(QStringLiteral("existing.db")), "an earlier file");
    // The "./" spelling differs as text but leads to the same file, so comparing the two strings
    // is not enough. 10000001 is one above the limit, and 18446744073709551615 is 2^64-1, which as
    // a signed 64-bit number would wrap to -1 and slip under an upper bound.
    struct Case {
        const char *name;
        QStringList args;
        const char *message;
    } cases[] = {
        {"the same file for the database and its configuration",
         {QStringLiteral("--out"), db, QStringLiteral("--write-config"), db}, "name the same file"},
        {"the same file by another name",
         {QStringLiteral("--out"), db, QStringLiteral("--write-config"), dir.filePath(QStringLiteral("./plant.db"))}, "name the same file"},
        {"an existing file for both, with --force",
         {QStringLiteral("--out"), dir.filePath(QStringLiteral("existing.db")), QStringLiteral("--write-config"),
          dir.filePath(QStringLiteral("existing.db")), QStringLiteral("--force")},
         "name the same file"},
        {"more weighings than a demo takes", {QStringLiteral("--out"), db, QStringLiteral("--weighings"), QStringLiteral("10000001")},
         "at most 10000000"},
        {"a count no 64-bit signed number holds",
         {QStringLiteral("--out"), db, QStringLiteral("--weighings"), QStringLiteral("18446744073709551615")}, "at most 10000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChildRun r = runR13(QStringList{QStringLiteral("demo-db")} + c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        // Hidden entries are listed too, so a temporary file with a leading dot would also be
        // noticed.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("existing.db")});
        EXPECT_EQ(readAll(dir.filePath(QStringLiteral("existing.db"))), QByteArray("an earlier file"));
    }
}

// demo-db stopped while it writes leaves no temporary file of megabytes behind.
TEST(DemoDb, AStoppedRunLeavesNothingBehind)
{
    QTemporaryDir dir;
    // Run through a QProcess of its own because the signal has to reach it while it is still
    // working.
    QProcess p;
    prepare(p, QString());
    // Two million weighings are within the accepted limit, yet enough to keep the program writing
    // when the signal arrives.
    p.start(QStringLiteral(R13_PROGRAM), {QStringLiteral("demo-db"), QStringLiteral("--out"), dir.filePath(QStringLiteral("plant.db")),
                                          QStringLiteral("--weighings"), QStringLiteral("2000000")});
    QElapsedTimer timer;
    timer.start();
    bool writing = false;
    // waitForFinished(5) is both the pause between looks and the way out: it returns true once the
    // program has ended, leaving writing false so that the assertion below fails. The 60 s limit
    // covers a program that runs but never creates a file.
    while (!writing && timer.elapsed() < 60000 && !p.waitForFinished(5))
        writing = !QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty();
    ASSERT_TRUE(writing) << p.readAllStandardError().toStdString();
    QThread::msleep(300);  // some megabytes into it
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(60000));
    // QProcess reports CrashExit for a process ended by a signal, so one that tidied up and then
    // exited normally would fail here.
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    // Not even plant.db may be there, since a database under its final name would be an unfinished
    // one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}
