// A helper program run to its end, for what it printed: the readers that check our outputs
// (pdftotext, openpyxl).
//
// Started with posix_spawn rather than QProcess: the test programs that read our PDFs and
// workbooks also run under ThreadSanitizer, and there clang 14's runtime aborts on Qt 6.4's way
// of starting a child (a clone that shares the parent's memory until the exec) before the child
// runs at all.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace r13::test {

struct ChildOutput {
    bool started = false;
    int exitCode = -1;  // -1 also when killed by a signal
    QByteArray out, err;
};

// Runs program (searched in PATH when it has no slash) with args and collects both its outputs.
inline ChildOutput childOutput(const QString &program, const QStringList &args)
{
    ChildOutput r;
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return r;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    QList<QByteArray> texts{program.toLocal8Bit()};
    for (const QString &a : args)
        texts << a.toLocal8Bit();
    QList<char *> argv;
    for (QByteArray &t : texts)
        argv << t.data();
    argv << nullptr;
    pid_t pid = -1;
    r.started = ::posix_spawnp(&pid, argv.front(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // Both read as they come, so that neither fills its pipe while the other is waited on.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    QByteArray *into[2] = {&r.out, &r.err};
    int open = r.started ? 2 : 0;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents)
                continue;
            char buf[65536];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                into[i]->append(buf, n);
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    if (r.started) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status))
            r.exitCode = WEXITSTATUS(status);
    }
    return r;
}

} // namespace r13::test
