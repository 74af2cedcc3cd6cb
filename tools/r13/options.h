// The command line's one option table: every option any r13 command takes, with its value and
// its check, so the same name means the same thing (and is checked the same way) in every
// command. A command names the options it accepts; the report's filters and display options come
// as a group ("filters") from the report's own table. Every value is checked while the command
// line is read, before anything connects or writes; a bad one is a UsageError naming the option
// and the value (exit status 2).
#pragma once

#include "command.h"

#include "filteroptions.h"

#include <QHash>
#include <QStringList>
#include <optional>

namespace r13::cli {

// True when arg names an option ("--name"). "--" alone ends the options (every argument after
// it is a plain one), and "--" followed by a blank or a line break starts a plain argument such as
// a statement that opens with an SQL comment.
bool isOption(const QString &arg);

// The accepted options of a command: names without dashes; "filters" stands for all of the
// report's filter options.
using OptionNames = QStringList;

class Args {
public:
    // Reads args for `command`. positional: how many plain arguments the command takes (at most).
    Args(const QString &command, const QStringList &args, const OptionNames &accepted, int positional = 0);

    bool has(const QString &name) const { return m_values.contains(name); }
    QString value(const QString &name, const QString &fallback = QString()) const;
    QStringList values(const QString &name) const { return m_values.value(name); }
    // Checked when read, so these only convert.
    int intValue(const QString &name, int fallback) const;
    double numberValue(const QString &name, double fallback) const;

    const FilterOptions &filters() const { return m_filters; }
    const QStringList &positional() const { return m_positional; }

    // The user's password: see userPassword().
    QString password() const;

    // Throws UsageError unless every named option was given.
    void require(const QStringList &names) const;

private:
    QString m_command;
    QHash<QString, QStringList> m_values;
    FilterOptions m_filters;
    QStringList m_positional;
};

// The user's password, never from where other users can read it unless the user insists: given
// (--password, readable in the process list), else the first line of file (--password-file;
// private to its owner as the module configuration must be, see r13::checkPrivateFile()), else
// $R13_PASSWORD (the environment is private to the process's user), else asked on the terminal
// without echo when standard input is one; else empty. Throws UsageError when both are given,
// r13::Error when the file is refused or unreadable.
QString userPassword(const std::optional<QString> &given, const QString &file, const QString &user);

// "  --db FILE   the plant database file" lines for the accepted options.
QString optionsHelp(const OptionNames &accepted);

// The connection options every database command takes.
inline const OptionNames kConnectionOptions = {QStringLiteral("db"), QStringLiteral("user"), QStringLiteral("password"),
                                               QStringLiteral("password-file"), QStringLiteral("company"),
                                               QStringLiteral("config")};

} // namespace r13::cli
