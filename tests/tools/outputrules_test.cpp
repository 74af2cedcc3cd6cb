// What a report is never written onto, and what a write that cannot finish leaves: the files the
// run reads (the plant database, its -wal and -shm, the configuration), a write-protected earlier
// report, the earlier PNG set while the new one cannot be put in place; names as long as the file
// system takes; a run stopped by a signal or by a file-size limit, in the command line and in
// r13-host.
#include "r13run.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace r13::test;

namespace {

QStringList entryList(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

std::string entries(const QString &dir)
{
    return entryList(dir).join(QLatin1Char(' ')).toStdString();
}

QByteArray digest(const QString &path)
{
    return QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256);
}

// r13-host exporting the demo plant's line 1 to pdf.
ChildRun hostExport(const DemoPlant &plant, const QString &pdf, const std::function<void()> &childSetup = {})
{
    const QString filters = plant.path(QStringLiteral("filters.txt"));
    if (!QFile::exists(filters))
        writeFile(filters, "LINHA=1\nFILTRAR_DATA_ABATE=0\n");
    return runProgram(QStringLiteral(R13_HOST_PROGRAM),
                      {QStringLiteral("--params"), QStringLiteral("-"), QStringLiteral("--export"), pdf,
                       QStringLiteral("--filters"), filters},
                      plant.config, {}, childSetup, plant.hostParams());
}

} // namespace

// Every door that writes a report refuses the files the run reads, whatever name reaches them.
TEST(OutputRules, TheFilesTheRunReadsAreNeverTargets)
{
    DemoPlant plant;
    writeFile(plant.path(QStringLiteral("filters.txt")), "LINHA=1\nFILTRAR_DATA_ABATE=0\n");
    ASSERT_EQ(::symlink(QFile::encodeName(plant.db).constData(), QFile::encodeName(plant.path(QStringLiteral("db-link.pdf"))).constData()), 0);
    ASSERT_EQ(::link(QFile::encodeName(plant.config).constData(), QFile::encodeName(plant.path(QStringLiteral("config-link.pdf"))).constData()), 0);
    QDir().mkpath(plant.path(QStringLiteral("sub")));
    const QByteArray dbBefore = digest(plant.db), configBefore = digest(plant.config);
    const std::string folderBefore = entries(plant.dir.path());
    struct Target {
        const char *name;
        QString path;
    } targets[] = {
        {"the database", plant.db},
        {"its write-ahead log (not there between runs)", plant.db + QStringLiteral("-wal")},
        {"its shared-memory file", plant.db + QStringLiteral("-shm")},
        {"the configuration", plant.config},
        {"a symbolic link to the database", plant.path(QStringLiteral("db-link.pdf"))},
        {"a hard link to the configuration", plant.path(QStringLiteral("config-link.pdf"))},
        {"the database by another spelling", plant.path(QStringLiteral("./sub/../plant.db"))},
    };
    for (const Target &t : targets) {
        for (const char *door : {"render --pdf", "render --qt-pdf", "r13-host --export"}) {
            SCOPED_TRACE(std::string(t.name) + " by " + door);
            ChildRun r;
            if (QByteArrayView(door) == "r13-host --export")
                r = hostExport(plant, t.path);
            else
                r = runR13(plant.renderArgs() << QString::fromLatin1(door).section(QLatin1Char(' '), 1) << t.path, plant.config);
            EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
            EXPECT_TRUE(r.err.contains("which this run reads")) << r.err.toStdString();
            EXPECT_EQ(digest(plant.db), dbBefore);
            EXPECT_EQ(digest(plant.config), configBefore);
            EXPECT_EQ(entries(plant.dir.path()), folderBefore) << "nothing made, no -wal or -shm left";
        }
    }
    // The PNG pages cannot go onto the database either.
    const ChildRun png = runR13(plant.renderArgs() << QStringLiteral("--png") << plant.db, plant.config);
    EXPECT_EQ(png.exitCode, 1);
    EXPECT_EQ(digest(plant.db), dbBefore);
    // The database still serves a report.
    const ChildRun ok = runR13(plant.renderArgs() << QStringLiteral("--pdf") << plant.path(QStringLiteral("sub/report.pdf")), plant.config);
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
}

// A report the user made write-protected is not replaced, by any door, even for root (whom the
// system would let write it).
TEST(OutputRules, AWriteProtectedReportIsRefusedWithTheSystemsReason)
{
    DemoPlant plant;
    const QString target = plant.path(QStringLiteral("kept.pdf"));
    writeFile(target, "the report of last month");
    ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    writeFile(plant.path(QStringLiteral("filters.txt")), "LINHA=1\nFILTRAR_DATA_ABATE=0\n");
    const std::string before = entries(plant.dir.path());
    for (const char *door : {"render --pdf", "r13-host --export"}) {
        SCOPED_TRACE(door);
        const ChildRun r = QByteArrayView(door) == "r13-host --export"
                               ? hostExport(plant, target)
                               : runR13(plant.renderArgs() << QStringLiteral("--pdf") << target, plant.config);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("kept.pdf: Permission denied")) << r.err.toStdString();
        EXPECT_EQ(readAll(target), QByteArray("the report of last month"));
        EXPECT_EQ(entries(plant.dir.path()), before);
    }
    // Made writable again, it is replaced.
    ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const ChildRun r = runR13(plant.renderArgs() << QStringLiteral("--pdf") << target, plant.config);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(readAll(target).startsWith("%PDF-"));
}

// The temporary names do not depend on the target's: a name of 255 bytes, the most the file
// system takes, works for a PDF, a PNG folder and a demo database.
TEST(OutputRules, NamesAsLongAsTheFileSystemTakesWork)
{
    DemoPlant plant;
    const QString pdf = plant.path(QString(251, QLatin1Char('r')) + QStringLiteral(".pdf"));
    const QString png = plant.path(QString(255, QLatin1Char('p')));
    // SQLite adds "-wal" to a database's name: 251 bytes leave it room.
    const QString db = plant.path(QString(248, QLatin1Char('d')) + QStringLiteral(".db"));
    ChildRun r = runR13(plant.renderArgs() << QStringLiteral("--pdf") << pdf, plant.config);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(readAll(pdf).startsWith("%PDF-"));
    r = runR13(plant.renderArgs() << QStringLiteral("--pdf") << pdf, plant.config);  // replacing it
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = runR13(plant.renderArgs() << QStringLiteral("--png") << png << QStringLiteral("--dpi") << QStringLiteral("10"), plant.config);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(png).filePath(QStringLiteral("page-0001.png"))));
    r = runR13({QStringLiteral("demo-db"), QStringLiteral("--out"), db, QStringLiteral("--weighings"), QStringLiteral("50")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList expected{QFileInfo(db).fileName(), QFileInfo(png).fileName(), QStringLiteral("plant.db"),
                         QStringLiteral("r13.conf"), QFileInfo(pdf).fileName()};
    expected.sort();
    EXPECT_EQ(entries(plant.dir.path()), expected.join(QLatin1Char(' ')).toStdString()) << "nothing left beside them";
}

// The new PNG set replaces the earlier one whole or not at all: when a page cannot be put in place
// (its name is taken by a folder), the earlier pages stay as they were.
TEST(OutputRules, AnEarlierPngSetStaysWhenTheNewOneCannotBePutInPlace)
{
    DemoPlant plant;
    const QString pages = plant.path(QStringLiteral("pages"));
    QDir().mkpath(pages);
    writeFile(QDir(pages).filePath(QStringLiteral("page-0001.png")), "earlier page 1");
    QDir().mkpath(QDir(pages).filePath(QStringLiteral("page-0002.png")));
    writeFile(QDir(pages).filePath(QStringLiteral("page-0003.png")), "earlier page 3");
    writeFile(QDir(pages).filePath(QStringLiteral("page-0099.png")), "earlier page 99");
    const std::string before = entries(pages);
    const ChildRun r = runR13(plant.renderArgs() << QStringLiteral("--png") << pages << QStringLiteral("--dpi") << QStringLiteral("10"),
                              plant.config);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("page-0002.png")) << r.err.toStdString();
    EXPECT_EQ(entries(pages), before);
    EXPECT_EQ(readAll(QDir(pages).filePath(QStringLiteral("page-0001.png"))), QByteArray("earlier page 1"));
    EXPECT_EQ(readAll(QDir(pages).filePath(QStringLiteral("page-0099.png"))), QByteArray("earlier page 99"));

    // With the way clear, the new set replaces the whole earlier one.
    ASSERT_TRUE(QDir(pages).rmdir(QStringLiteral("page-0002.png")));
    const ChildRun ok = runR13(plant.renderArgs() << QStringLiteral("--png") << pages << QStringLiteral("--dpi") << QStringLiteral("10"),
                               plant.config);
    ASSERT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    const QStringList now = entryList(pages);
    EXPECT_FALSE(now.contains(QStringLiteral("page-0099.png")));
    EXPECT_TRUE(readAll(QDir(pages).filePath(QStringLiteral("page-0001.png"))).startsWith("\x89PNG"));
    EXPECT_FALSE(now.join(QLatin1Char(' ')).contains(QLatin1Char('.') + QStringLiteral("r13"))) << now.join(QLatin1Char(' ')).toStdString();
}

// A file-size limit (ulimit -f) makes the write fail with the system's reason; the process is not
// killed by SIGXFSZ, and nothing is left beside the target.
TEST(OutputRules, AFileSizeLimitFailsTheWriteAndCleansUp)
{
    DemoPlant plant;
    writeFile(plant.path(QStringLiteral("filters.txt")), "LINHA=1\nFILTRAR_DATA_ABATE=0\n");
    const std::string before = entries(plant.dir.path());
    // Above what SQLite needs for its log and shared memory, below the report's size.
    const auto limit = [] {
        const rlimit rl{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &rl);
    };
    const QString target = plant.path(QStringLiteral("report.pdf"));
    for (const char *door : {"render --pdf", "render --qt-pdf", "r13-host --export"}) {
        SCOPED_TRACE(door);
        const ChildRun r = QByteArrayView(door) == "r13-host --export"
                               ? hostExport(plant, target, limit)
                               : runProgram(QStringLiteral(R13_PROGRAM),
                                            plant.renderArgs() << QString::fromLatin1(door).section(QLatin1Char(' '), 1) << target,
                                            plant.config, {}, limit);
        EXPECT_FALSE(r.crashed) << "killed by a signal";
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("File too large")) << r.err.toStdString();
        EXPECT_EQ(entries(plant.dir.path()), before);
    }
}

// SIGTERM or SIGINT to r13-host while the module writes a report: the host ends by that signal,
// and the module's partial output goes with it.
TEST(OutputRules, AStoppedHostExportLeavesNothingBehind)
{
    DemoPlant plant;
    writeFile(plant.path(QStringLiteral("filters.txt")), "LINHA=1\nFILTRAR_DATA_ABATE=0\n");
    const QString out = plant.path(QStringLiteral("out"));
    QDir().mkpath(out);
    writeFile(QDir(out).filePath(QStringLiteral("report.pdf")), "earlier report");
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        QProcess p;
        prepare(p, plant.config);
        p.start(QStringLiteral(R13_HOST_PROGRAM),
                {QStringLiteral("--params"), QStringLiteral("-"), QStringLiteral("--export"), QDir(out).filePath(QStringLiteral("report.pdf")),
                 QStringLiteral("--filters"), plant.path(QStringLiteral("filters.txt"))});
        p.write(plant.hostParams());
        p.closeWriteChannel();
        QElapsedTimer timer;
        timer.start();
        bool writing = false;
        while (!writing && timer.elapsed() < 60000 && !p.waitForFinished(1))
            writing = entryList(out).size() > 1;
        ASSERT_TRUE(writing) << "the export ended before it was stopped: " << p.readAllStandardError().toStdString();
        ::kill(pid_t(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << "ended by the signal";
        EXPECT_EQ(entries(out), std::string("report.pdf"));
        EXPECT_EQ(readAll(QDir(out).filePath(QStringLiteral("report.pdf"))), QByteArray("earlier report"));
    }
}
