// The user's password reaches the command line without showing in the process list: from a file
// private to the user, from the environment, or typed at a prompt that does not echo it.
#include "r13run.h"

#include <QElapsedTimer>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace r13::test;

namespace {

// The options in password go in ahead of the statement; an empty list leaves the command line
// without any password. The query returns the name of the logged-on user, so DEMO in the output
// shows that the logon worked.
QStringList sqlArgs(const DemoPlant &plant, const QStringList &password)
{
    return QStringList{QStringLiteral("sql"), QStringLiteral("--db"), plant.db, QStringLiteral("--user"), QStringLiteral("DEMO")} +
           password + QStringList{QStringLiteral("SELECT USER FROM DUAL")};
}

// Keeps a value set in the shell that runs the tests from reaching the child, where it could stand
// in for the source under test.
void withoutPassword(QProcessEnvironment &env)
{
    env.remove(QStringLiteral("R13_PASSWORD"));
}

} // namespace

TEST(Secrets, PasswordFromAPrivateFileOrTheEnvironment)
{
    DemoPlant plant;
    const QString file = plant.path(QStringLiteral("password"));
    struct Case {
        const char *name;
        QByteArray content;
        mode_t mode;
        uid_t owner;  // -1: the test's own user
        int exitCode;
        // Looked for on standard output when exitCode is 0, otherwise on standard error.
        const char *message;
    } cases[] = {
        {"private, with a line end", "demo\n", 0600, uid_t(-1), 0, "DEMO"},
        {"private, without one", "demo", 0400, uid_t(-1), 0, "DEMO"},
        {"readable by the group", "demo\n", 0640, uid_t(-1), 1, "chmod 600"},
        {"readable by everyone", "demo\n", 0644, uid_t(-1), 1, "chmod 600"},
        {"another user's", "demo\n", 0600, 65534, 1, "belongs to another user"},
        {"the wrong password", "nope\n", 0600, uid_t(-1), 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A file left by the case before may be read-only: after mode 0400 an ordinary user could
        // not open it for writing again. Removing it needs rights on the folder only.
        QFile::remove(file);
        writeFile(file, c.content);
        // Set after the write, because 0400 would refuse it, and by chmod, so that the umask has
        // no say in the mode.
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.mode), 0);
        // Giving a file away needs privileges. The skip returns from the whole test, not just from
        // this case. The group stays as it is, since gid_t(-1) means no change.
        if (c.owner != uid_t(-1) && ::chown(QFile::encodeName(file).constData(), c.owner, gid_t(-1)) != 0)
            GTEST_SKIP() << "cannot give the file to another user here";
        const ChildRun r = runProgram(QStringLiteral(R13_PROGRAM), sqlArgs(plant, {QStringLiteral("--password-file"), file}),
                                      plant.config, withoutPassword);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE((c.exitCode == 0 ? r.out : r.err).contains(c.message)) << r.out.toStdString() << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("nope")) << "the password shown";
    }

    // From the environment, which other users cannot read.
    ChildRun r = runProgram(QStringLiteral(R13_PROGRAM), sqlArgs(plant, {}), plant.config,
                            [](QProcessEnvironment &env) { env.insert(QStringLiteral("R13_PASSWORD"), QStringLiteral("demo")); });
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("DEMO"));

    // Two sources on the command line are one too many.
    r = runProgram(QStringLiteral(R13_PROGRAM),
                   sqlArgs(plant, {QStringLiteral("--password"), QStringLiteral("demo"), QStringLiteral("--password-file"), file}),
                   plant.config, withoutPassword);
    // A usage error, told apart from the 1 of a refused file or a failed logon.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("--password-file")) << r.err.toStdString();
}

// With no password given and no terminal to ask it on (cron, a pipe, /dev/null on standard input),
// the run says so and how to give one, instead of logging on with an empty password.
TEST(Secrets, NoPasswordAndNoTerminalIsSaidAsSuch)
{
    DemoPlant plant;
    for (const char *command : {"sql", "query"}) {
        SCOPED_TRACE(command);
        const QStringList args = QByteArrayView(command) == "sql"
                                     ? sqlArgs(plant, {})
                                     : QStringList{QStringLiteral("query"), QStringLiteral("--db"), plant.db,
                                                   QStringLiteral("--user"), QStringLiteral("DEMO"), QStringLiteral("--line"),
                                                   QStringLiteral("1")};
        const ChildRun r = runProgram(QStringLiteral(R13_PROGRAM), args, plant.config, withoutPassword);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("no password given for DEMO")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("--password-file") && r.err.contains("R13_PASSWORD")) << r.err.toStdString();
        // This text would mean that a logon was tried after all.
        EXPECT_FALSE(r.err.contains("invalid user name or password")) << r.err.toStdString();
    }
}

// With no password given and a terminal on standard input, it is asked for there and not echoed.
TEST(Secrets, PasswordIsAskedOnTheTerminalWithoutEcho)
{
    DemoPlant plant;
    int master = -1;
    const QStringList args = sqlArgs(plant, {});
    std::vector<QByteArray> argBytes{QByteArray(R13_PROGRAM)};
    for (const QString &a : args)
        argBytes.push_back(QFile::encodeName(a));
    // These pointers lead into argBytes, which must therefore be complete by now and stay
    // unchanged until execv.
    std::vector<char *> argv;
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray config = QFile::encodeName(plant.config);
    // The child gets the new terminal as standard input, output and error, so the parent reads the
    // prompt, the rows and any error message alike from master.
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("R13_CONFIG", config.constData(), 1);
        ::unsetenv("R13_PASSWORD");
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    QByteArray seen;
    // Gathers output in seen, which is kept from call to call, until what turns up or ms run out.
    // Polling in steps of 100 ms keeps the deadline checked while the child is silent. A read that
    // returns 0 or fails, as on Linux once the child has closed its terminal, ends the wait early.
    auto readUntil = [&](const QByteArray &what, int ms) {
        QElapsedTimer t;
        t.start();
        while (!seen.contains(what) && t.elapsed() < ms) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char buf[4096];
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n <= 0)
                    break;
                seen.append(buf, n);
            }
        }
        return seen.contains(what);
    };
    // Typing waits for the prompt: a new terminal echoes, so text sent before the program turns
    // that off would land in seen.
    EXPECT_TRUE(readUntil("Password for DEMO: ", 60000)) << seen.toStdString();
    const QByteArray typed = "demo\n";
    ASSERT_EQ(::write(master, typed.constData(), size_t(typed.size())), ssize_t(typed.size()));
    // The terminal turns the row's line end into \r\n, so the DEMO of the prompt, followed by a
    // colon, does not match.
    readUntil("DEMO\r\n", 60000);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    // An exit code of 127 means that execv itself failed in the child.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen.toStdString();
    // The comparison heeds case: DEMO in the prompt and in the row does not count as the typed
    // demo.
    EXPECT_FALSE(seen.contains("demo")) << "the password was echoed: " << seen.toStdString();
    const QByteArray prompt = "Password for DEMO: ";
    // The prompt holds DEMO too, so the search starts after its 19 characters.
    EXPECT_TRUE(seen.mid(seen.indexOf(prompt) + prompt.size()).contains("DEMO")) << "the row after the prompt: " << seen.toStdString();
}
