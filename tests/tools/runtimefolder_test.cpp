// The private runtime folder the command line and the module make when the session has none
// (XDG_RUNTIME_DIR unset: ssh, cron, sudo): whatever another user planted under its name in the
// shared temporary folder is never touched, and a folder of the user's own is made private.
#include "r13run.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace r13::test;

namespace {

unsigned modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The runtime folders made under tmp: r13-runtime-UID and its fresh siblings.
QStringList runtimeFolders(const QString &tmp)
{
    return QDir(tmp).entryList({QStringLiteral("r13-runtime-*")}, QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

TEST(RuntimeFolder, APlantedNameIsNeverChangedAndAPrivateFolderIsUsed)
{
    DemoPlant plant;
    QTemporaryDir tmp;
    const QString name = tmp.filePath(QStringLiteral("r13-runtime-%1").arg(::geteuid()));
    const QString victimFile = tmp.filePath(QStringLiteral("victim.txt")), victimDir = tmp.filePath(QStringLiteral("victim-dir"));
    writeFile(victimFile, "another user's file");
    ASSERT_TRUE(QFile::setPermissions(victimFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                                      QFileDevice::ReadOther));
    ASSERT_TRUE(QDir().mkpath(victimDir));
    ASSERT_EQ(::chmod(QFile::encodeName(victimDir).constData(), 0755), 0);
    const auto withTmp = [&](QProcessEnvironment &env) {
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("TMPDIR"), tmp.path());
    };
    struct Case {
        const char *name;
        QString linkTo;  // empty: a folder of the user's own, open to others
    } cases[] = {
        {"a link to a file", victimFile},
        {"a link to a folder", victimDir},
        {"a link to nothing", tmp.filePath(QStringLiteral("missing"))},
        {"a folder of the user's own with mode 0755", QString()},
    };
    for (const Case &c : cases) {
        for (const char *program : {"r13", "r13-host"}) {
            SCOPED_TRACE(std::string(c.name) + " for " + program);
            for (const QString &f : runtimeFolders(tmp.path()))
                QDir(tmp.filePath(f)).removeRecursively();
            QFile::remove(name);
            if (c.linkTo.isEmpty()) {
                ASSERT_TRUE(QDir().mkpath(name));
                ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), 0755), 0);
            } else {
                ASSERT_EQ(::symlink(QFile::encodeName(c.linkTo).constData(), QFile::encodeName(name).constData()), 0);
            }
            const ChildRun r =
                QByteArrayView(program) == "r13"
                    ? runProgram(QStringLiteral(R13_PROGRAM), {QStringLiteral("--version")}, plant.config, withTmp)
                    : runProgram(QStringLiteral(R13_HOST_PROGRAM), {QStringLiteral("--params"), QStringLiteral("-"), QStringLiteral("--quiet")},
                                 plant.config, withTmp, {}, plant.hostParams());
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_FALSE(r.err.contains("XDG_RUNTIME_DIR")) << r.err.toStdString();
            EXPECT_EQ(modeOf(victimFile), 0644u);
            EXPECT_EQ(modeOf(victimDir), 0755u);
            EXPECT_EQ(readAll(victimFile), QByteArray("another user's file"));
            if (c.linkTo.isEmpty()) {
                EXPECT_EQ(modeOf(name), 0700u) << "the user's own folder is made private";
            } else {
                EXPECT_EQ(QFileInfo(name).symLinkTarget(), QFileInfo(c.linkTo).absoluteFilePath()) << "the link stays";
                // A fresh private folder beside it served the run.
                const QStringList made = runtimeFolders(tmp.path());
                ASSERT_EQ(made.size(), 1) << made.join(' ').toStdString();
                EXPECT_TRUE(made[0].startsWith(QFileInfo(name).fileName() + QLatin1Char('.')));
                EXPECT_EQ(modeOf(tmp.filePath(made[0])), 0700u);
            }
        }
    }
}
