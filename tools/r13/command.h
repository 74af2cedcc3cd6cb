// The r13 command line: each sub-command lives in its own cmd_*.cpp and registers itself here.
#pragma once

#include "core/error.h"

#include <QStringList>
#include <functional>

namespace r13::cli {

struct Command {
    QString name;
    QString summary;  // one line for the help text
    std::function<int(const QStringList &args)> run;  // args after the command name
    // The full usage for `r13 NAME --help` (synopsis and options); empty: the summary serves.
    std::function<QString()> usage = {};
    // It shows windows (a form, a dialog, the preview). Every other command draws off screen,
    // whatever the display, and so runs where no display can be reached.
    bool showsWindows = false;
};

// Registers a command at static-initialization time: `static CommandRegistrar reg({...});`.
struct CommandRegistrar {
    explicit CommandRegistrar(Command command);
};

const QList<Command> &commands();

// A command line the command cannot take (unknown option, missing or bad value): exit status 2,
// with a pointer to the command's --help.
class UsageError : public Error {
public:
    using Error::Error;
};

// Progress on standard error, only when it is a terminal: one line rewritten in place.
class Progress {
public:
    explicit Progress(const QString &command);
    ~Progress();  // ends the line
    void show(const QString &text);

private:
    QString m_command;
    bool m_enabled;
    bool m_shown = false;
};

} // namespace r13::cli
