// The command line's option table.
#include "options.h"

#include "core/formats.h"
#include "core/error.h"
#include "core/outputfile.h"
#include "core/privatefile.h"

#include <QFile>
#include <QRegularExpression>
#include <cmath>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace r13::cli {

namespace {

// Selects the test that check() applies to an option's value. Text and Flag have none.
enum class Kind { Text, Flag, Code, Count, Size, Dpi, Format, Writer, PngFile, NameValue };

struct Option {
    const char *name;
    // The parser goes by this text, not by kind, to decide whether the option takes the next
    // argument. A new flag therefore needs both an empty string here and Kind::Flag.
    const char *value;  // empty: a flag
    const char *help;
    Kind kind;
    bool repeatable = false;
};

// One table serves all commands; the names a command passes as accepted decide which rows it
// takes. A row added here stays an unknown option until some command lists it.
const Option kOptions[] = {
    {"db", "FILE", "the plant database file", Kind::Text},
    {"user", "U", "the database user", Kind::Text},
    {"password", "P", "the user's password (other users of the machine can read it in the process list: "
                      "prefer --password-file, $R13_PASSWORD or the prompt)", Kind::Text},
    {"password-file", "FILE", "read the user's password from the first line of FILE, which must be private to "
                              "you (chmod 600); without either option $R13_PASSWORD, else it is asked for on the terminal", Kind::Text},
    {"company", "N", "the session's company code (default 1)", Kind::Code},
    {"config", "FILE", "the module configuration (default $R13_CONFIG, ~/.config/r13/r13.conf, "
                       "else r13.conf beside the database)", Kind::Text},
    {"format", "table|csv", "output format (default table)", Kind::Format},
    {"pdf", "OUT", "write the report as PDF ('-': standard output)", Kind::Text},
    {"qt-pdf", "OUT", "write the report through Qt's own PDF writer, for comparison", Kind::Text},
    {"xlsx", "OUT", "write the report as an XLSX workbook ('-': standard output)", Kind::Text},
    {"png", "DIR", "write each page as DIR/page-NNNN.png, shown only as a whole set: a new DIR appears "
                   "when all are written; in an existing one, an earlier run's pages are then replaced", Kind::Text},
    {"dpi", "N", "PNG resolution, 1 to 1200 (default 150)", Kind::Dpi},
    {"screenshot", "FILE.png", "write the window as PNG once the report is complete, then close it", Kind::PngFile},
    {"synthetic", "ROWS", "time the engine alone on ROWS rows made in memory", Kind::Count},
    {"rows-csv", "FILE", "with --synthetic: write the rows made in memory to FILE as CSV (the C text floor's input) "
                         "instead of timing a run", Kind::Text},
    {"writer", "r13|qt|xlsx", "writer to time: the PDF writer (default r13), Qt's, or the workbook", Kind::Writer},
    {"runs", "N", "runs to take the median of (default 5)", Kind::Count},
    {"hand-sql", "FILE", "also run this hand-written SQLite text and compare its rows", Kind::Text},
    {"param", "NAME=VALUE", "bind a statement parameter (repeatable)", Kind::NameValue, true},
    {"translate", "", "print the SQLite text instead of running it", Kind::Flag},
    {"plan", "", "print SQLite's query plan instead of running it", Kind::Flag},
    {"sqlite", "", "take the statement as SQLite text (skip the translator)", Kind::Flag},
    {"mariadb", "", "with --translate: print the text a MariaDB plant server gets", Kind::Flag},
    {"out", "FILE", "the demo plant database to make", Kind::Text},
    {"weighings", "N", "deboning weighings to make, about (default 100000, at most 10000000)", Kind::Size},
    {"seed", "S", "seed of the demo data (default 13)", Kind::Size},
    {"role-password", "P", "the database role's password (default: a new random one)", Kind::Text},
    {"write-config", "FILE", "store the role password in this module configuration", Kind::Text},
    {"demo-certificate", "", "with --write-config: also make a self-signed demo certificate and its password file "
                             "beside it, and sign every PDF with them", Kind::Flag},
    {"no-sign", "", "write the PDF unsigned (a draft), even when the configuration signs PDFs", Kind::Flag},
    {"force", "", "replace existing files", Kind::Flag},
    {"joined", "", "fetch the weighings joined to their order, line, family and slaughter", Kind::Flag},
};

// Expects the name without its dashes. Null means no row has it, which callers must test:
// "filters", for one, is an accepted name without a row.
const Option *find(const QString &name)
{
    for (const Option &o : kOptions)
        if (name == QLatin1String(o.name))
            return &o;
    return nullptr;
}

// Only tests the text and throws UsageError when it does not fit. Nothing converted is kept, so
// intValue() and numberValue() parse the stored text again. The parameter shown is the option as
// typed, dashes included, for the message.
void check(const Option &o, const QString &shown, const QString &v)
{
    // Always throws, so the cases below need no return after calling it.
    auto refuse = [&](const QString &what) {
        throw UsageError(QStringLiteral("%1: '%2' is not %3").arg(shown, v, what));
    };
    bool ok = false;
    switch (o.kind) {
    case Kind::Text:
    case Kind::Flag:
        break;
    case Kind::Code:
        if (!parseCode(v))
            refuse(QStringLiteral("a code (a whole number, 0 or more, in digits)"));
        break;
    case Kind::Count: {
        const long long n = v.toLongLong(&ok);
        if (!ok || n < 1)
            refuse(QStringLiteral("a whole number of 1 or more"));
        break;
    }
    case Kind::Size: {
        // Only ok matters here; the number is dropped. Unlike Count, 0 passes, and the sole upper
        // bound is the unsigned 64-bit range.
        v.toULongLong(&ok);
        if (!ok)
            refuse(QStringLiteral("a whole number of 0 or more"));
        break;
    }
    case Kind::Dpi: {
        const int n = v.toInt(&ok);
        if (!ok || n < 1 || n > 1200)
            refuse(QStringLiteral("a resolution from 1 to 1200"));
        break;
    }
    case Kind::Format:
        if (v != QLatin1String("table") && v != QLatin1String("csv"))
            refuse(QStringLiteral("table or csv"));
        break;
    case Kind::Writer:
        if (v != QLatin1String("r13") && v != QLatin1String("qt") && v != QLatin1String("xlsx"))
            refuse(QStringLiteral("r13, qt or xlsx"));
        break;
    case Kind::PngFile:
        // The ending may be in either case, so "FORM.PNG" passes.
        if (!v.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
            refuse(QStringLiteral("a file name ending in .png"));
        break;
    case Kind::NameValue:
        // Refuses both a missing "=" (index -1) and an empty name (index 0). "a=" passes with an
        // empty value, and "a=b=c" passes because only the first "=" is looked at.
        if (v.indexOf(QLatin1Char('=')) <= 0)
            refuse(QStringLiteral("NAME=VALUE"));
        break;
    }
}

} // namespace

// A lone "--" is too short to count, and so are "-" and "-h", which the parser then takes as
// positional arguments.
bool isOption(const QString &arg)
{
    // "--" followed by a blank or a line break opens an SQL comment ("-- note\nSELECT ..."): a
    // value, never an option name.
    return arg.size() > 2 && arg.startsWith(QLatin1String("--")) && !arg.at(2).isSpace();
}

// Sorts the arguments in one pass from left to right into positionals, filter options and table
// options, and throws UsageError at the first one that does not fit. The parameter positional is
// an upper limit: fewer arguments are not reported here, and missing options are left to
// require().
Args::Args(const QString &command, const QStringList &args, const OptionNames &accepted, int positional)
    : m_command(command)
{
    // "filters" in the accepted list is a switch for the whole set of filter options, not an
    // option of its own: typing --filters is refused as unknown.
    const bool filters = accepted.contains(QStringLiteral("filters"));
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Only the first "--" is swallowed. A second one is an ordinary positional argument, as is
        // everything else after the first.
        if (!optionsEnded && a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || !isOption(a)) {
            if (m_positional.size() >= positional)
                throw UsageError(QStringLiteral("unexpected argument '%1'").arg(a));
            m_positional << a;
            continue;
        }
        // Filter options are tried before the table, so a name present in both would go to the
        // filters whenever the command accepts them.
        if (filters && FilterOptions::isFilterOption(a)) {
            if (i + 1 >= args.size())
                throw UsageError(QStringLiteral("%1 needs a value").arg(a));
            try {
                // The increment consumes the value, so the loop does not see it again as an
                // argument.
                m_filters.add(a, args[++i]);
            } catch (const reports::FilterError &e) {
                // Rethrown as UsageError so that main ends with status 2 and points to the
                // command's --help.
                throw UsageError(e.message());
            }
            continue;
        }
        const QString name = a.mid(2);
        const Option *o = find(name);
        // An option that exists but belongs to other commands gets the same message as a misspelt
        // one.
        if (!o || !accepted.contains(name))
            throw UsageError(QStringLiteral("unknown option '%1'").arg(a));
        QString v;
        if (*o->value) {
            if (i + 1 >= args.size())
                throw UsageError(QStringLiteral("%1 needs a value (%2)").arg(a, QLatin1String(o->value)));
            // The next argument is the value whatever it looks like: "--db --force" names a
            // database file "--force" and does not set the flag.
            v = args[++i];
        }
        check(*o, a, v);
        if (m_values.contains(name) && !o->repeatable)
            throw UsageError(QStringLiteral("option %1 given twice").arg(a));
        // The first use creates the list. A flag stores one empty string, so its name is present
        // in m_values and its list is never empty.
        m_values[name] << v;
    }
}

// The fallback serves only when the option is absent; a value given as empty text is returned
// empty. For a repeatable option this is the first value alone.
QString Args::value(const QString &name, const QString &fallback) const
{
    const auto it = m_values.find(name);
    return it == m_values.end() ? fallback : it->first();
}

// The fallback covers an absent option, not an unreadable value, for which toInt() gives 0.
int Args::intValue(const QString &name, int fallback) const
{
    return has(name) ? value(name).toInt() : fallback;
}

double Args::numberValue(const QString &name, double fallback) const
{
    return has(name) ? value(name).toDouble() : fallback;
}

// Passing nullopt for an absent option keeps it apart from a password given as empty text, which
// userPassword() returns as it is.
QString Args::password() const
{
    return userPassword(has(QStringLiteral("password")) ? std::optional<QString>(value(QStringLiteral("password"))) : std::nullopt,
                        value(QStringLiteral("password-file")), value(QStringLiteral("user")));
}

namespace {

// Reads one line from the terminal on standard input with its echo off, so that nobody looking
// at the screen (or at a recording of it) sees the password.
QString askPassword(const QString &user)
{
    // Echo goes off before the prompt shows: whatever is typed after the prompt is then kept
    // (switching later, with the flush that drops earlier keystrokes, could swallow an answer
    // typed quickly) and never shown.
    termios saved {};
    // Fails when standard input is not a terminal; the settings are then neither changed nor
    // restored.
    const bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // With ECHONL the newline still shows while ECHO is off, so the next output starts on a
        // fresh line after Enter.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    // The prompt goes to standard error, which keeps it out of a report or table written to
    // standard output.
    std::fprintf(stderr, "Password for %s: ", user.toLocal8Bit().constData());
    std::fflush(stderr);
    QByteArray line;
    char c;
    // Reads byte by byte without a buffer, so nothing after the newline is taken from standard
    // input. End of input or a read error also ends the loop, and what was typed so far becomes
    // the password.
    while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
        line += c;
    if (terminal)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}

} // namespace

// The sources are tried in a fixed order: the given password, the file, R13_PASSWORD, then the
// terminal. The first one present decides, even when the password it yields is empty.
QString userPassword(const std::optional<QString> &given, const QString &file, const QString &user)
{
    // An empty file name counts as no file, so it neither conflicts with a given password nor gets
    // opened.
    if (given && !file.isEmpty())
        throw UsageError(QStringLiteral("give the password once: --password or --password-file"));
    if (given)
        return *given;
    if (!file.isEmpty()) {
        checkPrivateFile(file, QStringLiteral("The password file"));
        protectInput(file, QStringLiteral("the password file"));
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("The password file %1 cannot be read: %2").arg(file, f.errorString()));
        // Only the first line is used, and the size limit keeps a huge file without line breaks
        // from being read whole.
        QByteArray line = f.readLine(64 * 1024);
        // Strips the line end, "\r\n" included, but keeps spaces, which may belong to the
        // password.
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        return QString::fromLocal8Bit(line);
    }
    // A variable that is set but empty still counts, so the terminal is not asked.
    if (qEnvironmentVariableIsSet("R13_PASSWORD"))
        return qEnvironmentVariable("R13_PASSWORD");
    if (::isatty(STDIN_FILENO) == 1)
        return askPassword(user);
    // Without a terminal nobody can answer the question: an empty password would only come back
    // from the database as a wrong one.
    throw Error(QStringLiteral("no password given for %1, and there is no terminal to ask it on: give it with "
                               "--password-file FILE (a file private to you, chmod 600) or in the environment "
                               "variable R13_PASSWORD").arg(user));
}

// Gathers all missing names before throwing, so one message covers them, such as "--db, --user are
// required".
void Args::require(const QStringList &names) const
{
    QStringList missing;
    for (const QString &n : names)
        if (!has(n))
            missing << QStringLiteral("--") + n;
    if (!missing.isEmpty())
        throw UsageError(QStringLiteral("%1 %2 required").arg(missing.join(QStringLiteral(", ")),
                                                               missing.size() == 1 ? QStringLiteral("is") : QStringLiteral("are")));
}

// Lists the options in the order of accepted, not of the table, so each command arranges its own
// help. A name with no row is passed over silently, except "filters", which expands to the filter
// table's lines.
QString optionsHelp(const OptionNames &accepted)
{
    QString out;
    for (const QString &name : accepted) {
        if (name == QLatin1String("filters")) {
            out += QStringLiteral("report filters and display options, starting from the filter form as it opens\n"
                                  "(first line of the session's list, dates today, every display option on) but with\n"
                                  "no date filter: giving a date, or its switch 1, switches that filter on:\n");
            out += FilterOptions::usage();
            continue;
        }
        const Option *o = find(name);
        if (!o)
            continue;
        const QString head = QStringLiteral("  --%1 %2").arg(QLatin1String(o->name), QLatin1String(o->value));
        // The width of 28 matches FilterOptions::usage(), so both sets of help texts start in the
        // same column. "  --db FILE" has 11 characters and gets 17 blanks, then the separating
        // one.
        out += head.leftJustified(28) + QLatin1Char(' ') + QLatin1String(o->help) + QLatin1Char('\n');
    }
    return out;
}

} // namespace r13::cli
