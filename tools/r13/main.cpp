// r13: the project's command line (demo database, queries, report rendering, benchmarks).
#include "command.h"

#include "core/error.h"
#include "core/outputfile.h"
#include "core/runtimefolder.h"
#include "forms/displayplatform.h"
#include "plantdb/embeddeddriver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <csignal>
#include <new>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace r13::cli {

namespace {

void onFatalSignal(int sig)
{
    removePartialOutputNow();
    // Die of the same signal, so the caller sees how the run ended.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Handlers for SIGINT, SIGTERM, SIGHUP and SIGPIPE (those not ignored, as under nohup) that
// remove the partial output of every report output alive, then end the process with the same
// signal. The command line owns its process; the module never installs these.
void removePartialOutputOnSignals()
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction old {};
        ::sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN)
            continue;
        struct sigaction sa {};
        sa.sa_handler = onFatalSignal;
        sigemptyset(&sa.sa_mask);
        ::sigaction(sig, &sa, nullptr);
    }
}

} // namespace

static QList<Command> &registry()
{
    static QList<Command> list;
    return list;
}

CommandRegistrar::CommandRegistrar(Command command)
{
    registry().append(std::move(command));
}

const QList<Command> &commands()
{
    return registry();
}

Progress::Progress(const QString &command) : m_command(command), m_enabled(isatty(STDERR_FILENO) == 1) {}

Progress::~Progress()
{
    if (m_shown)
        fputs("\r\033[K", stderr);
}

void Progress::show(const QString &text)
{
    if (!m_enabled)
        return;
    fprintf(stderr, "\r\033[Kr13 %s: %s", m_command.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    fflush(stderr);
    m_shown = true;
}

} // namespace r13::cli

int main(int argc, char **argv)
{
    // The command's platform: off screen for what shows no window, so that a display that cannot
    // be reached (a stale DISPLAY over ssh) never stops an export; the session's own platform,
    // with off screen as its fallback, for what does.
    bool windows = false;
    for (const auto &c : r13::cli::commands())
        if (argc > 1 && c.name == QLatin1String(argv[1]))
            windows = c.showsWindows;
    QByteArray platform = r13::forms::platformArgument(windows);
    std::vector<char *> qtArgs(argv, argv + argc);
    char platformOption[] = "-platform";
    qtArgs.insert(qtArgs.begin() + 1, {platformOption, platform.data()});
    qtArgs.push_back(nullptr);
    int qtArgc = int(qtArgs.size()) - 1;
    // Qt warns on every start when the session has no runtime folder (a plain ssh or CI shell);
    // give it a private one.
    r13::ensurePrivateRuntimeFolder();
    QApplication app(qtArgc, qtArgs.data());
    // The command line owns its process: a run stopped by a signal takes its partial output along,
    // and a file-size limit makes a write fail with "File too large" (and the run clean up)
    // instead of killing the process in the middle of it.
    r13::cli::removePartialOutputOnSignals();
    std::signal(SIGXFSZ, SIG_IGN);
    r13::plantdb::registerEmbeddedDriver();
    QCoreApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));
    QStringList args = app.arguments().mid(1);
    QTextStream err(stderr);
    const auto isHelp = [](const QString &a) { return a == QLatin1String("--help") || a == QLatin1String("-h"); };
    if (!args.isEmpty() && args[0] == QLatin1String("--version")) {
        QTextStream(stdout) << "r13 " << PROJECT_VERSION << "\n";
        return 0;
    }
    if (args.isEmpty() || isHelp(args[0]) || args[0] == QLatin1String("help")) {
        QTextStream out(args.isEmpty() ? stderr : stdout);
        out << "usage: r13 COMMAND [OPTIONS]     (r13 COMMAND --help: its options; r13 --version)\n\ncommands:\n";
        for (const auto &c : r13::cli::commands())
            out << "  " << c.name.leftJustified(14) << " " << c.summary << "\n";
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    for (const auto &c : r13::cli::commands()) {
        if (c.name == name) {
            // After "--" every argument is a value, "-h" included.
            const auto optionsEnd = std::find(args.begin(), args.end(), QStringLiteral("--"));
            if (std::any_of(args.begin(), optionsEnd, isHelp)) {
                QTextStream(stdout) << (c.usage ? c.usage() : QStringLiteral("r13 %1: %2\n").arg(c.name, c.summary));
                return 0;
            }
            try {
                // A window drawn off screen only because the display cannot be reached would wait
                // for a user who cannot see it; drawn into a screenshot it is fine.
                const QString noWindows = c.showsWindows ? r13::forms::windowsUnavailableReason() : QString();
                if (!noWindows.isEmpty() && !args.contains(QStringLiteral("--screenshot")))
                    throw r13::Error(QStringLiteral("no window can be opened: %1 (--screenshot FILE.png draws it off screen)").arg(noWindows));
                return c.run(args);
            } catch (const r13::cli::UsageError &e) {
                err << "r13 " << name << ": " << e.message() << " (r13 " << name << " --help shows the options)\n";
                return 2;
            } catch (const r13::Error &e) {
                err << "r13 " << name << ": " << e.message() << "\n";
                return 1;
            } catch (const std::bad_alloc &) {
                err << "r13 " << name << ": out of memory (the command needs more memory than this process may use)\n";
                return 1;
            } catch (const std::exception &e) {
                err << "r13 " << name << ": " << e.what() << "\n";
                return 1;
            }
        }
    }
    err << "r13: unknown command '" << name << "' (r13 --help lists them)\n";
    return 2;
}
