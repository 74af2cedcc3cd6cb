// Where `r13 render` writes: special files in place (never replaced), '-' as standard output, a
// regular file whole or not at all, PNG pages as a finished set, and nothing left behind by a run
// stopped with a signal.
#include "r13run.h"

#include <QElapsedTimer>
#include <QProcess>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace r13::test;

namespace {

bool isPdf(const QByteArray &data)
{
    return data.startsWith("%PDF-") && data.right(64).contains("%%EOF");
}

mode_t fileType(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

mode_t fileMode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

QStringList entryList(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// What a folder holds, hidden entries included, as "a b c".
std::string entries(const QString &dir)
{
    return entryList(dir).join(QLatin1Char(' ')).toStdString();
}

} // namespace

TEST(RenderOutput, FifoIsWrittenInPlaceNeverReplaced)
{
    DemoPlant plant;
    for (const char *option : {"--pdf", "--qt-pdf"}) {
        SCOPED_TRACE(option);
        const QString fifo = plant.path(QStringLiteral("report-fifo"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QByteArray received;
        std::thread reader([&] {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY);
            char buf[65536];
            ssize_t n;
            while (fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0)
                received.append(buf, n);
            if (fd >= 0)
                ::close(fd);
        });
        const ChildRun r = runR13(plant.renderArgs() << QString::fromLatin1(option) << fifo, plant.config);
        reader.join();
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(fileType(fifo), mode_t(S_IFIFO)) << "the FIFO was replaced";
        EXPECT_TRUE(isPdf(received)) << received.left(20).toStdString();
        EXPECT_EQ(entries(plant.dir.path()), std::string("plant.db r13.conf report-fifo"));
        QFile::remove(fifo);
    }
}

TEST(RenderOutput, DashIsStandardOutput)
{
    DemoPlant plant;
    const ChildRun r = runR13(plant.renderArgs() << QStringLiteral("--pdf") << QStringLiteral("-"), plant.config, plant.dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_TRUE(isPdf(r.out)) << r.out.left(40).toStdString();
    // The summary goes to standard error, not into the PDF; pdfinfo reads the stream as a PDF.
    EXPECT_TRUE(r.err.contains("page(s)")) << r.err.toStdString();
    writeFile(plant.path(QStringLiteral("out.pdf")), r.out);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {plant.path(QStringLiteral("out.pdf"))});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_EQ(info.exitCode(), 0);
    EXPECT_TRUE(info.readAllStandardOutput().contains("Pages:")) << "not a readable PDF";
    EXPECT_EQ(entries(plant.dir.path()), std::string("out.pdf plant.db r13.conf")) << "no file named '-'";
}

TEST(RenderOutput, RegularFileIsReplacedWholeKeepingItsRights)
{
    DemoPlant plant;
    const QString target = plant.path(QStringLiteral("report.pdf"));
    writeFile(target, "an earlier report");
    ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    const ChildRun r = runR13(plant.renderArgs() << QStringLiteral("--qt-pdf") << target, plant.config);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(isPdf(readAll(target)));
    EXPECT_EQ(fileMode(target), mode_t(0640));
    EXPECT_EQ(entries(plant.dir.path()), std::string("plant.db r13.conf report.pdf"));

    // Targets that cannot be written are refused with their name, and nothing is made.
    for (const QString &bad : {plant.dir.path(), plant.path(QStringLiteral("no-such-folder/report.pdf"))}) {
        const ChildRun f = runR13(plant.renderArgs() << QStringLiteral("--pdf") << bad, plant.config);
        EXPECT_EQ(f.exitCode, 1);
        EXPECT_TRUE(f.err.contains(bad.toUtf8())) << f.err.toStdString();
        EXPECT_EQ(entries(plant.dir.path()), std::string("plant.db r13.conf report.pdf"));
    }
}

TEST(RenderOutput, PngPagesAreAFinishedSet)
{
    DemoPlant plant;
    // A fresh folder appears with the whole set.
    const QString fresh = plant.path(QStringLiteral("fresh/pages"));
    ChildRun r = runR13(plant.renderArgs() << QStringLiteral("--png") << fresh << QStringLiteral("--dpi") << QStringLiteral("20"),
                plant.config);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList pages = entryList(fresh);
    ASSERT_GT(pages.size(), 2);
    EXPECT_EQ(pages.first(), QStringLiteral("page-0001.png"));
    EXPECT_EQ(pages.last(), QStringLiteral("page-%1.png").arg(pages.size(), 4, 10, QLatin1Char('0')));
    EXPECT_EQ(entries(plant.path(QStringLiteral("fresh"))), std::string("pages"));

    // A folder holding a longer earlier run and a file of someone else's: the old pages go, the
    // other file stays.
    const QString used = plant.path(QStringLiteral("used"));
    QDir().mkpath(used);
    for (int i = 1; i <= pages.size() + 20; ++i)
        writeFile(QDir(used).filePath(QStringLiteral("page-%1.png").arg(i, 4, 10, QLatin1Char('0'))), "old page");
    writeFile(QDir(used).filePath(QStringLiteral("notes.txt")), "keep me");
    r = runR13(plant.renderArgs() << QStringLiteral("--png") << used << QStringLiteral("--dpi") << QStringLiteral("20"),
            plant.config);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(entries(used), "notes.txt " + pages.join(QLatin1Char(' ')).toStdString());
    EXPECT_EQ(readAll(QDir(used).filePath(QStringLiteral("notes.txt"))), QByteArray("keep me"));
    EXPECT_TRUE(readAll(QDir(used).filePath(pages.last())).startsWith("\x89PNG"));
    EXPECT_EQ(entries(plant.dir.path()), std::string("fresh plant.db r13.conf used"));
}

// A run stopped while it writes leaves the target as it was and no partial file beside it.
TEST(RenderOutput, StoppedRunLeavesNothingBehind)
{
    DemoPlant plant;
    struct Case {
        const char *option;
        int signal;
        bool namedPart;  // the partial file has a name (our own writer's has none until complete)
    } cases[] = {{"--qt-pdf", SIGTERM, true}, {"--pdf", SIGINT, false}, {"--png", SIGTERM, true}};
    const QString out = plant.path(QStringLiteral("out"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        const bool png = QByteArrayView(c.option) == "--png";
        const QString target = QDir(out).filePath(png ? QStringLiteral("pages") : QStringLiteral("report.pdf"));
        if (png) {
            QDir().mkpath(target);
            writeFile(QDir(target).filePath(QStringLiteral("page-0001.png")), "earlier page");
        } else {
            writeFile(target, "earlier report");
        }
        const std::string before = entries(out);

        QProcess p;
        prepare(p, plant.config);
        QStringList args = plant.renderArgs() << QString::fromLatin1(c.option) << target;
        if (png)
            args << QStringLiteral("--dpi") << QStringLiteral("200");
        p.start(QStringLiteral(R13_PROGRAM), args);
        ASSERT_TRUE(p.waitForStarted());
        // Wait until the partial output exists: a temporary folder, with a file in it (new pages are
        // made inside the folder they go to).
        const QString partsIn = png ? target : out;
        QElapsedTimer timer;
        timer.start();
        bool writing = false;
        while (!writing && timer.elapsed() < 60000 && !p.waitForFinished(1)) {
            for (const QString &e : entryList(partsIn))
                if (e.startsWith(QLatin1Char('.')) && (!c.namedPart || !entryList(QDir(partsIn).filePath(e)).isEmpty()))
                    writing = true;
        }
        ASSERT_TRUE(writing) << "the run ended before it was stopped: " << p.readAllStandardError().toStdString();
        ::kill(pid_t(p.processId()), c.signal);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(entries(out), before);
        if (png)
            EXPECT_EQ(entries(target), std::string("page-0001.png"));
        else
            EXPECT_EQ(readAll(target), QByteArray("earlier report"));
    }
}
