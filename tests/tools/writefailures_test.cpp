// A workbook whose write fails (a file-size limit, a full disk) says so in one line, in correct
// UTF-8, naming the file and the system's reason; the workbook library's own lines never reach
// the user, and nothing is left where the workbook would have been.
#include "r13run.h"

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace r13::test;

namespace {

std::string entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
        .join(QLatin1Char(' '))
        .toStdString();
}

// Runs each door writing `target` as an XLSX workbook, with childSetup in the child.
void expectOneLineNaming(const DemoPlant &plant, const QString &target, const char *reason,
                         const std::function<void()> &childSetup)
{
    writeFile(plant.path(QStringLiteral("filters.txt")), "LINHA=1\nFILTRAR_DATA_ABATE=0\n");
    const QString folder = QFileInfo(target).absolutePath();
    const std::string before = entries(folder);
    for (const char *door : {"r13 render --xlsx", "r13-host --format xlsx --export"}) {
        SCOPED_TRACE(door);
        const bool host = QByteArrayView(door).startsWith("r13-host");
        const ChildRun r =
            host ? runProgram(QStringLiteral(R13_HOST_PROGRAM),
                              {QStringLiteral("--params"), QStringLiteral("-"), QStringLiteral("--quiet"), QStringLiteral("--filters"),
                               plant.path(QStringLiteral("filters.txt")), QStringLiteral("--format"), QStringLiteral("xlsx"),
                               QStringLiteral("--export"), target},
                              plant.config, {}, childSetup, plant.hostParams())
                 : runProgram(QStringLiteral(R13_PROGRAM), plant.renderArgs() << QStringLiteral("--xlsx") << target, plant.config,
                              {}, childSetup);
        EXPECT_FALSE(r.crashed) << "killed by a signal";
        EXPECT_EQ(r.exitCode, 1);
        const QString err = QString::fromUtf8(r.err);
        EXPECT_TRUE(err.contains(QStringLiteral("Planilha: não foi possível gravar report.xlsx: %1").arg(QLatin1String(reason))))
            << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << "one line: " << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("[ERROR]")) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("Statement:")) << r.err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("Ã"))) << "UTF-8 read as Latin-1: " << r.err.toStdString();
        EXPECT_EQ(entries(folder), before);
    }
}

} // namespace

TEST(WriteFailures, AWorkbookUnderAFileSizeLimitNamesItsFile)
{
    // Some four megabytes of rows, half a megabyte compressed: the write fails while the rows
    // are written.
    DemoPlant plant(20000);
    // Above what SQLite needs for its log and shared memory, below the workbook's rows.
    expectOneLineNaming(plant, plant.path(QStringLiteral("report.xlsx")), "File too large", [] {
        const rlimit rl{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &rl);
    });
}

TEST(WriteFailures, AWorkbookOnAFullDiskNamesItsFile)
{
    DemoPlant plant;
    // A file system of 16 KB, far less than the workbook.
    const QString mountPoint = plant.path(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "no small file system can be mounted here (needs root)";
    struct Unmount {
        QString at;
        ~Unmount() { ::umount(QFile::encodeName(at).constData()); }
    } unmount{mountPoint};
    expectOneLineNaming(plant, QDir(mountPoint).filePath(QStringLiteral("report.xlsx")), "No space left on device", {});
}
