// The module's entry points in process (the work behind the exported C functions): connecting
// from the parameter text, the session it prepares, the company switch, calls out of order and
// bad parameter texts.
#include "../data/plantfixture.h"
#include "errorof.h"

#include "data/global_library.h"
#include "core/error.h"
#include "dialogs/c_pesquisaglobal7.h"
#include "dialogs/c_pesquisaglobal7report.h"
#include "library/module.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace r13;
using namespace r13::library;
using r13::test::errorOf;

namespace {

// Each test gets a freshly loaded module and leaves it unloaded. The module's state sits behind
// free functions and globals such as Global_Library, not in this object, so a test that skipped
// the teardown would pass its state on to the next one.
class Module : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before loading, so the module finds the fixed time whenever it asks. The tests can
        // then compare the whole session text, where this value shows as 14/12/2026 08:05:09.
        qputenv("R13_SERVER_NOW", "2026-12-14 08:05:09");
        loadModule();
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_EQ(moduleState(), ModuleState::Loaded);
    }
    void TearDown() override
    {
        // LibExit raises an error once the module is finalized, so a test that has already called
        // it must not have it called again here.
        if (moduleState() != ModuleState::Finalized)
            LibExit();
        unloadModule(false);
        qunsetenv("R13_SERVER_NOW");
    }

    // Built before SetUp and destroyed after TearDown, so the plant database and its configuration
    // outlast the module's use of them.
    test::PlantFixture fx;
};

} // namespace

TEST_F(Module, ConnectsFromTheParameterText)
{
    const QString db = fx.dbPath;
    // The last field is the company as sessionInfo() prints it, not as the text gives it. A code
    // is taken whole or not at all: "1,5" gives 0, not 1. The blanks in " 2 " survive the
    // parameter text and are dropped only when the number is read, giving 2.
    struct Case {
        const char *name;
        QString text;
        const char *company;
    } cases[] = {
        {"upper-case keys", QStringLiteral("SERVER NAME=%1\r\nUSER NAME=ANA\r\nPASSWORD=ana-pw\r\nDEFAULT COMPANY=1\r\n").arg(db), "1"},
        {"lower-case keys", QStringLiteral("server name=%1\r\nuser name=ana\r\npassword=ana-pw\r\ndefault company=1").arg(db), "1"},
        {"bare LF and other lines", QStringLiteral("HOST=x\nSERVER NAME=%1\nUSER NAME=ANA\nPASSWORD=ana-pw\nDEFAULT COMPANY=2\n").arg(db), "2"},
        {"bare CR", QStringLiteral("SERVER NAME=%1\rUSER NAME=ANA\rPASSWORD=ana-pw\rDEFAULT COMPANY=2").arg(db), "2"},
        {"no company", QStringLiteral("SERVER NAME=%1\r\nUSER NAME=ANA\r\nPASSWORD=ana-pw").arg(db), "0"},
        {"empty company", QStringLiteral("SERVER NAME=%1\r\nUSER NAME=ANA\r\nPASSWORD=ana-pw\r\nDEFAULT COMPANY=").arg(db), "0"},
        {"company not a number", QStringLiteral("SERVER NAME=%1\r\nUSER NAME=ANA\r\nPASSWORD=ana-pw\r\nDEFAULT COMPANY=um").arg(db), "0"},
        // Every door reads a code the same way: decimal digits only; what is not a code is 0.
        {"company in hexadecimal", QStringLiteral("SERVER NAME=%1\nUSER NAME=ANA\nPASSWORD=ana-pw\nDEFAULT COMPANY=0x2").arg(db), "0"},
        {"company with a decimal comma", QStringLiteral("SERVER NAME=%1\nUSER NAME=ANA\nPASSWORD=ana-pw\nDEFAULT COMPANY=1,5").arg(db), "0"},
        {"company with a decimal point", QStringLiteral("SERVER NAME=%1\nUSER NAME=ANA\nPASSWORD=ana-pw\nDEFAULT COMPANY=1.5").arg(db), "0"},
        {"company between blanks", QStringLiteral("SERVER NAME=%1\nUSER NAME=ANA\nPASSWORD=ana-pw\nDEFAULT COMPANY= 2 ").arg(db), "2"},
    };
    // The module is not reset between rows, so from the second row on each call is also a
    // reconnect. A row without a company must give 0 even though the row before it left 2.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // DBSyncXE takes a bare pointer, so the bytes need a named owner that lives through the
        // call.
        const QByteArray bytes = c.text.toUtf8();
        ASSERT_EQ(errorOf([&] { DBSyncXE(bytes.constData()); }), QString());
        EXPECT_EQ(moduleState(), ModuleState::Connected);
        // The user shows as ANA even for the row that gives "ana".
        EXPECT_EQ(sessionInfo(), QStringLiteral("USER=ANA\nCOMPANY=%1\nSERVER TIME=14/12/2026 08:05:09\n").arg(QLatin1String(c.company)));
    }
}

TEST_F(Module, SetEmpresaChangesTheSessionCompany)
{
    const QByteArray text = fx.paramText(QStringLiteral("DEFAULT COMPANY=1")).toUtf8();
    DBSyncXE(text.constData());
    SetEmpresa(2);
    EXPECT_TRUE(sessionInfo().contains(QStringLiteral("COMPANY=2\n")));
    // Zero is a valid company, unlike the values below, and it is the value that must still stand
    // after each refusal.
    SetEmpresa(0);
    EXPECT_TRUE(sessionInfo().contains(QStringLiteral("COMPANY=0\n")));
    // Values that are no number are refused, and the company stays.
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(errorOf([&] { SetEmpresa(bad); }).contains(QStringLiteral("must be a finite number")));
        EXPECT_TRUE(sessionInfo().contains(QStringLiteral("COMPANY=0\n"))) << sessionInfo().toStdString();
    }
}

TEST_F(Module, BadParameterTexts)
{
    const QString db = fx.dbPath;
    // Two mebibytes of database name on a single line, to show that length alone ends in the
    // ordinary error for a missing database.
    const QByteArray huge = "SERVER NAME=" + QByteArray(2 * 1024 * 1024, 'x') + "\r\nUSER NAME=ANA";
    // The length is passed because the constructor would otherwise stop at the leading NUL: 1 for
    // the NUL, 2 for CR LF, 9 for "PASSWORD=" and 6 for "ana-pw" make 18. DBSyncXE sees a C string
    // that ends at the NUL, so no password reaches it and the login is denied.
    const QByteArray withNul = QStringLiteral("SERVER NAME=%1\r\nUSER NAME=ANA").arg(db).toUtf8() + QByteArray("\0\r\nPASSWORD=ana-pw", 18);
    struct Case {
        const char *name;
        QByteArray text;
        const char *messagePart;
    } cases[] = {
        {"no = lines", "just some\r\nwords", "No database given"},
        {"unreachable database", "SERVER NAME=/nonexistent/plant.db\r\nUSER NAME=ANA\r\nPASSWORD=ana-pw", "does not exist"},
        {"not a plant database", QStringLiteral("SERVER NAME=%1\r\nUSER NAME=ANA\r\nPASSWORD=ana-pw").arg(fx.configPath).toUtf8(), "r13.conf"},
        {"wrong password", QStringLiteral("SERVER NAME=%1\r\nUSER NAME=ANA\r\nPASSWORD=guess123").arg(db).toUtf8(), "denied"},
        {"unknown user", QStringLiteral("SERVER NAME=%1\r\nUSER NAME=ZECA\r\nPASSWORD=ana-pw").arg(db).toUtf8(), "denied"},
        {"text after a NUL is not read", withNul, "denied"},
        {"huge line", huge, "does not exist"},
        {"not valid text in the locale's encoding", "SERVER NAME=\xff\xfe\r\n", "not valid"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString message = errorOf([&] { DBSyncXE(c.text.constData()); });
        // Only a part of the message is compared, and the failure output is cut to 300 characters
        // because the huge row's message may repeat its database name.
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.messagePart))) << message.left(300).toStdString();
        // An error text may reach a screen or a log, so the password that was tried must not be in
        // it.
        EXPECT_FALSE(message.contains(QStringLiteral("guess123")));
        // A failed connect goes back to Loaded with the connection closed, which is why the next
        // row can start without a reload.
        EXPECT_EQ(moduleState(), ModuleState::Loaded);
        EXPECT_FALSE(data::Global_Library->DBXConnection.isOpen());
    }
    EXPECT_TRUE(errorOf([] { DBSyncXE(nullptr); }).contains(QStringLiteral("null")));
    // The module is still usable after all that.
    const QByteArray good = fx.paramText().toUtf8();
    EXPECT_EQ(errorOf([&] { DBSyncXE(good.constData()); }), QString());
}

TEST_F(Module, WrongRolePasswordFailsTheConnect)
{
    // The user's own login stays right and only the role's password is wrong, so the failure comes
    // from enabling the role. The module is already loaded at this point, so the file has to be
    // read when connecting.
    fx.writeConfig(QStringLiteral("[database]\nrole_password=NOTTHEROLE1\n"));
    const QByteArray text = fx.paramText().toUtf8();
    const QString message = errorOf([&] { DBSyncXE(text.constData()); });
    EXPECT_TRUE(message.contains(QStringLiteral("TALVA_USER"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("NOTTHEROLE1")));
    EXPECT_EQ(moduleState(), ModuleState::Loaded);
}

TEST_F(Module, CallsOutOfOrder)
{
    // std::function gives the lambdas one common type, so a single loop can make the same check on
    // each entry point.
    for (auto call : std::initializer_list<std::function<void()>>{
             [] { SetEmpresa(1); }, [] { Ex_F_RMapeamentoDesossaV7(true); }, [] { sessionInfo(); }})
        EXPECT_TRUE(errorOf(call).contains(QStringLiteral("before a successful DBSyncXE")));

    const QByteArray text = fx.paramText().toUtf8();
    DBSyncXE(text.constData());
    // A second DBSyncXE reconnects.
    const QByteArray other = fx.paramText(QStringLiteral("DEFAULT COMPANY=2")).toUtf8();
    DBSyncXE(other.constData());
    EXPECT_TRUE(sessionInfo().contains(QStringLiteral("COMPANY=2\n")));

    // Finalized is a different state from never connected: the same calls now fail with another
    // message, and neither DBSyncXE nor a second LibExit is accepted.
    LibExit();
    EXPECT_EQ(data::Global_Library, nullptr);
    for (auto call : std::initializer_list<std::function<void()>>{
             [&] { DBSyncXE(text.constData()); }, [] { SetEmpresa(1); }, [] { Ex_F_RMapeamentoDesossaV7(true); },
             [] { LibExit(); }, [] { sessionInfo(); }})
        EXPECT_TRUE(errorOf(call).contains(QStringLiteral("after LibExit")));
}

// Start-up makes the two long-lived search dialogs after Global_Library; LibExit frees them in
// the same order, before Global_Library.
TEST_F(Module, SearchDialogsLiveFromStartUpToLibExit)
{
    // Fatal checks, because the pointers are dereferenced just below.
    ASSERT_NE(dialogs::F_PesquisaGlobal7, nullptr);
    ASSERT_NE(dialogs::F_PesquisaGlobal7Report, nullptr);
    EXPECT_EQ(dialogs::F_PesquisaGlobal7->objectName(), QStringLiteral("F_PesquisaGlobal7"));
    EXPECT_EQ(dialogs::F_PesquisaGlobal7Report->objectName(), QStringLiteral("F_PesquisaGlobal7Report"));
    // The lambdas hold this list by reference and run inside LibExit, while it is still in scope.
    // QObject emits destroyed from its destructor, so the list records the real order of
    // destruction.
    QStringList freed;
    QObject::connect(dialogs::F_PesquisaGlobal7, &QObject::destroyed, [&] { freed << QStringLiteral("F_PesquisaGlobal7"); });
    QObject::connect(dialogs::F_PesquisaGlobal7Report, &QObject::destroyed, [&] { freed << QStringLiteral("F_PesquisaGlobal7Report"); });
    QObject::connect(data::Global_Library, &QObject::destroyed, [&] { freed << QStringLiteral("Global_Library"); });
    LibExit();
    EXPECT_EQ(freed, (QStringList{"F_PesquisaGlobal7", "F_PesquisaGlobal7Report", "Global_Library"}));
    EXPECT_EQ(dialogs::F_PesquisaGlobal7, nullptr);
    EXPECT_EQ(dialogs::F_PesquisaGlobal7Report, nullptr);
}

TEST_F(Module, UnloadWithoutLibExitTearsDownAndSaysSo)
{
    const QByteArray text = fx.paramText().toUtf8();
    DBSyncXE(text.constData());
    // The connection is still open here, so the unload itself has to free what LibExit would have
    // freed, and the message stays readable afterwards.
    unloadModule(false);
    EXPECT_EQ(unloadMessage(), QStringLiteral("Need call dxFinalize before free library!"));
    EXPECT_EQ(data::Global_Library, nullptr);
    EXPECT_EQ(dialogs::F_PesquisaGlobal7Report, nullptr);
    // TearDown calls LibExit unless the module is finalized, so it needs a loaded module to work
    // on.
    loadModule();  // for TearDown
}
