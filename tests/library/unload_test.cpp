// The module leaves the process cleanly: it registers nothing that would keep dlclose from
// unloading it, and a host that exits without LibExit and without unloading it (the module then
// lets go of its connection from the unload hook, after its static objects are gone) touches no
// freed memory on the way out.
#include "childrun.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

const QString kHost = QStringLiteral(R13_HOST_PROGRAM);
const QString kModule = QStringLiteral(R13_MODULE_FILE);

} // namespace

// A thread-local object with a destructor, created when the module's code runs on a host's
// thread (a SQL function during a report query, say), makes the C library keep the module loaded
// until that thread ends: dlclose would then leave the old module in memory and the next dlopen
// would find it half torn down. The symbol is imported exactly when such an object exists.
TEST(Unload, TheModuleHasNoThreadLocalDestructors)
{
    const QString nm = QStandardPaths::findExecutable(QStringLiteral("nm"));
    ASSERT_FALSE(nm.isEmpty()) << "nm (binutils) is needed";
    QProcess p;
    p.start(nm, {QStringLiteral("-D"), QStringLiteral("--undefined-only"), kModule});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString imports = QString::fromLatin1(p.readAllStandardOutput());
    ASSERT_TRUE(imports.contains(QStringLiteral("sqlite3_create_function_v2"))) << "the module's imports were not read";
    EXPECT_FALSE(imports.contains(QStringLiteral("__cxa_thread_atexit"))) << imports.toStdString();
}

// Under valgrind, any read of freed memory on the way out fails the run.
TEST(Unload, ExitWithoutLibExitAndWithoutUnloadingReadsNoFreedMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    // valgrind cannot run a program built with AddressSanitizer; in that build the sanitizer
    // itself watches the same exit (Host.UnloadWithAndWithoutLibExit).
    GTEST_SKIP() << "built with AddressSanitizer";
#endif
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    if (valgrind.isEmpty())
        GTEST_SKIP() << "valgrind is not installed (scripts/setup installs it)";
    r13::test::PlantFixture fx;
    const QStringList host = {kHost, QStringLiteral("--server"), fx.dbPath, QStringLiteral("--user"), QStringLiteral("ANA"),
                              QStringLiteral("--password"), QStringLiteral("ana-pw"), QStringLiteral("--quiet"),
                              QStringLiteral("--skip-libexit"), QStringLiteral("--keep-loaded")};
    const r13::test::ChildRun r = r13::test::run(
        valgrind, QStringList{QStringLiteral("-q"), QStringLiteral("--error-exitcode=99")} + host, fx);
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("Invalid read"))) << r.err.toStdString();
}
