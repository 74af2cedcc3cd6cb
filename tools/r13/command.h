// The r13 command line: each sub-command lives in its own cmd_*.cpp and registers itself here.
#pragma once

#include <QStringList>
#include <functional>

namespace r13::cli {

struct Command {
    QString name;
    QString summary;  // one line for the help text
    std::function<int(const QStringList &args)> run;  // args after the command name
};

// Registers a command at static-initialization time: `static CommandRegistrar reg({...});`.
struct CommandRegistrar {
    explicit CommandRegistrar(Command command);
};

const QList<Command> &commands();

} // namespace r13::cli
