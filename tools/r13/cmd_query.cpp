// r13 query / legend / sql: the report's data without the window. Each command connects to a
// plant database as the module does (role from the module configuration, national-language
// parameters, company); query and legend run the report's statements through the filter form's
// steps, sql any one statement through the Oracle translator on a report user's session (it reads
// the plant and changes nothing of it); the rows print as a table or as CSV (RFC 4180).
// `sql --sqlite` is another thing: raw SQLite on the file for its owner, with no logon at all.
#include "command.h"
#include "options.h"
#include "reportsession.h"

#include "data/global_library.h"
#include "data/moduleconfig.h"
#include "db/clientdataset.h"
#include "db/connection.h"
#include "core/error.h"
#include "core/formats.h"
#include "db/oracle/translator.h"
#include "plantdb/catalog.h"
#include "db/query.h"
#include "reports/reportresources.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTextStream>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace r13::cli::query {

using r13::Error;

// ---- options ----

struct Options {
    QString db, user, password;
    QString format = QStringLiteral("table");
    // Held as a double because it is bound with setAsFloat; 0 when no --company was given.
    double company = 0;
};

// Gathers what connect() and connectSqlite() need. The configuration is looked up here, ahead of
// either of them, because their connect hooks ask the data layer for the role password.
Options connectionOptions(const Args &args)
{
    args.require({QStringLiteral("db"), QStringLiteral("user")});
    ReportSession::findConfiguration(args);
    Options o;
    o.db = args.value(QStringLiteral("db"));
    o.user = args.value(QStringLiteral("user"));
    o.password = args.password();
    o.format = args.value(QStringLiteral("format"), QStringLiteral("table"));
    o.company = args.numberValue(QStringLiteral("company"), 0);
    return o;
}

// ---- connection ----

// A connection to the plant database prepared as the module's data module prepares its own:
// the role with the configured password, the national-language parameters, the company.
std::unique_ptr<db::Connection> connect(const Options &o)
{
    auto c = std::make_unique<db::Connection>(QStringLiteral("DBXConnection"));
    c->setDatabase(o.db);
    c->setUserName(o.user);
    c->setPassword(o.password);
    c->setTypeMapRules(data::TGlobal_Library::typeMapRules());
    // Both hooks are set before open(), since that call is what runs them.
    c->setBeforeConnect([](db::Connection &conn) {
        conn.params().setValue(QLatin1String(data::kTimeoutParam), QString::number(data::databaseTimeout()));
    });
    // Copied to a local so that the hook holds its own value and does not depend on the caller's
    // Options still existing when it runs.
    const double company = o.company;
    c->setAfterConnect([company](db::Connection &conn) {
        db::Query q(conn);
        // The password is joined into the statement text because Oracle's SET ROLE takes no bind
        // variable for it; the company below is an ordinary value and is bound.
        q.setSql(QStringLiteral("SET ROLE TALVA_USER IDENTIFIED BY ") + data::rolePassword());
        q.execSql();
        q.setSql(QStringLiteral("BEGIN TALVA.SET_NLS_PARAMETERS; END;"));
        q.execSql();
        q.setSql(QStringLiteral("BEGIN TALVA.PKG_TALVA.SET_EMPRESA(:empresa); END;"));
        q.paramByName(QStringLiteral("empresa")).setAsFloat(company);
        q.execSql();
    });
    c->open();
    return c;
}

// The plant database's tables as the embedded driver describes them to the translator, read
// through a connection that speaks SQLite (for --translate and --plan, and the benchmarks), and
// answered from memory after the first look-up, as the driver's catalog does.
class PlantCatalog : public oracle::Catalog {
public:
    explicit PlantCatalog(db::Connection &sqlite) : m_sqlite(sqlite) {}
    QString routineType(const QStringList &path) const override { return plantdb::routineResultType(path); }
    QString databaseOf(const QString &schema) const override { return plantdb::schemaDatabase(schema); }
    std::optional<QList<oracle::ColumnType>> columnsOf(const QString &schema, const QString &table) const override
    {
        // Upper case makes the look-up blind to case, so talva.item and TALVA.ITEM share one
        // entry; a table without a schema gets a key that starts with the dot.
        const QString key = (schema + QLatin1Char('.') + table).toUpper();
        // A table that was not found is stored too, as an empty list, so asking again costs no
        // second query. The other side of this is that a table created later stays unknown for the
        // life of this object.
        if (!m_cache.contains(key))
            m_cache.insert(key, read(schema, table));
        const QList<oracle::ColumnType> cols = m_cache.value(key);
        // A table has at least one column, so an empty list can only mean that there is no such
        // table.
        if (cols.isEmpty())
            return std::nullopt;
        return cols;
    }

private:
    QList<oracle::ColumnType> read(const QString &schema, const QString &table) const
    {
        // Calls plantdb::schemaDatabase directly and not the virtual databaseOf(): ServerCatalog
        // overrides that one with the server's names, while the columns are still read from the
        // plant file. Without a schema the name is "main", which SQLite gives to the file the
        // connection opened.
        const QString db = schema.isEmpty() ? QStringLiteral("main") : plantdb::schemaDatabase(schema);
        db::Query q(m_sqlite);
        q.setSql(QStringLiteral("PRAGMA \"%1\".table_info(\"%2\")")
                     .arg(QString(db).replace(QLatin1Char('"'), QLatin1String("\"\"")), QString(table).replace(QLatin1Char('"'), QLatin1String("\"\""))));
        try {
            q.open();
        } catch (const DatabaseError &) {
            return {};  // no database of that name: as in the embedded driver, no such table
        }
        QList<oracle::ColumnType> cols;
        // table_info gives the column's position in field 0, its name in 1 and its declared type
        // in 2. The name is put in upper case, as Oracle does with unquoted names; the type stays
        // as declared.
        for (; !q.eof(); q.next())
            cols.append({q.value(1).toString().toUpper(), q.value(2).toString()});
        return cols;
    }

    // Not owned: the connection has to stay open for as long as the catalog is in use.
    db::Connection &m_sqlite;
    // Mutable because columnsOf() is const in the interface yet fills it. Nothing locks it, so one
    // catalog belongs to one thread.
    mutable QHash<QString, QList<oracle::ColumnType>> m_cache;
};

// A connection on the same file that skips translation.
std::unique_ptr<db::Connection> connectSqlite(const Options &o)
{
    auto c = std::make_unique<db::Connection>(QStringLiteral("SQLite"));
    c->setDatabase(o.db);
    c->setUserName(o.user);
    c->setPassword(o.password);
    c->params().setValue(QStringLiteral("SQLDialect"), QStringLiteral("SQLite"));
    c->setAfterConnect([](db::Connection &conn) {
        db::Query q(conn);
        // A SELECT run only for its effect, so its result is not read. Unlike SET ROLE in
        // connect(), a function call can take the password as a bound value.
        q.setSql(QStringLiteral("SELECT r13_set_role('TALVA_USER', :p)"));
        q.paramByName(QStringLiteral("p")).setAsString(data::rolePassword());
        q.execSql();
    });
    c->open();
    return c;
}

// Gives callers the catalog through its interface alone. It keeps a reference to the connection,
// which the caller must keep alive longer than the catalog.
std::unique_ptr<oracle::Catalog> plantCatalog(db::Connection &sqlite)
{
    return std::make_unique<PlantCatalog>(sqlite);
}

// The plant file's tables stand for a MariaDB plant server's, which are the same
// (scripts/plant-server) and live each in the database of its schema's name.
class ServerCatalog : public PlantCatalog {
public:
    using PlantCatalog::PlantCatalog;
    QString databaseOf(const QString &schema) const override { return schema; }
};

// Translates one statement and turns a failed result into an Error that carries the position. Both
// catalogs are cheap to build, as they read nothing until the translator asks; they live for this
// call only, so what they remember serves one statement.
oracle::Translation translateOrThrow(const QString &text, db::Connection &sqlite, oracle::Dialect dialect)
{
    const PlantCatalog file(sqlite);
    const ServerCatalog server(sqlite);
    const oracle::TranslateResult r =
        oracle::translate(text, dialect == oracle::Dialect::MariaDB ? static_cast<const oracle::Catalog &>(server) : file, dialect);
    if (!r.ok)
        throw Error(QStringLiteral("at position %1: %2").arg(r.position).arg(r.error));
    return r.translation;
}

oracle::Translation translateOrThrow(const QString &text, db::Connection &sqlite)
{
    return translateOrThrow(text, sqlite, oracle::Dialect::SQLite);
}

// ---- output ----

QString formatValue(const db::FieldDef &f, const Variant &v)
{
    // NULL and empty text both print as an empty cell and cannot be told apart in the output.
    if (v.isNullOrEmpty())
        return QString();
    switch (f.type) {
    // The time is always written, so a plain date shows midnight, as in 2024-01-05 00:00:00.
    case db::DataType::DateTime:
    case db::DataType::DateTimeStamp:
        return toQDateTime(v.toDouble()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case db::DataType::Blob:
        return QStringLiteral("<%1 bytes>").arg(v.toBlob().size());
    default:
        break;
    }
    // Integers are taken before the general numeric case because a double holds whole numbers
    // exactly only up to 2^53; a longer code would lose its last digits.
    if (v.isInteger())
        return QString::number(v.toInt64());
    if (v.isNumeric()) {
        const double d = v.toDouble();
        // A whole double prints without decimals, 12.0 as 12. The 1e15 limit keeps the cast to
        // qint64 within range and exact; larger values, and infinities, take the path below.
        if (d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        // Nine decimals, then the zeros at the end go: 2.5 becomes 2.500000000 and then 2.5. The
        // loop stops at the decimal point, so 1e15 loses its decimals but keeps the zeros of its
        // whole part, and the point itself is removed after it. Anything finer than nine decimals
        // is rounded away.
        QString s = QString::number(d, 'f', 9);
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
        return s;
    }
    return v.toString();
}

QString csvField(const QString &s)
{
    // Quotes go only around a field that needs them, with inner quotes doubled: 5" pipe becomes
    // "5"" pipe", while plain text passes unchanged.
    if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n')) &&
        !s.contains(QLatin1Char('\r')))
        return s;
    QString q = s;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Formats every cell before writing any, because the table's column widths depend on all the rows;
// the whole result is therefore held in memory as text, for CSV too.
void printRows(db::ClientDataSet &ds, const QString &format, QTextStream &out)
{
    const int n = ds.fieldCount();
    QList<QStringList> rows;
    QStringList header;
    for (int i = 0; i < n; ++i)
        header << ds.fieldDef(i).name;
    for (int r = 0; r < ds.recordCount(); ++r) {
        QStringList row;
        for (int i = 0; i < n; ++i)
            row << formatValue(ds.fieldDef(i), ds.valueAt(r, i));
        rows << row;
    }
    if (format == QLatin1String("csv")) {
        auto line = [&](const QStringList &cells) {
            QStringList c;
            for (const QString &s : cells)
                c << csvField(s);
            // CSV lines end in CR LF on every platform, as RFC 4180 has it.
            out << c.join(QLatin1Char(',')) << "\r\n";
        };
        line(header);
        for (const QStringList &row : rows)
            line(row);
        // CSV output ends here, without the row count that closes a table, so a program reading it
        // finds only the header and the records.
        return;
    }
    // Each column is as wide as its longest cell or its header, up to 60 characters. The cap
    // applies to headers as well.
    QList<int> width;
    for (int i = 0; i < n; ++i) {
        int w = int(header[i].size());
        for (const QStringList &row : rows)
            w = std::max(w, int(row[i].size()));
        width << std::min(w, 60);
    }
    auto line = [&](const QStringList &cells) {
        QStringList c;
        for (int i = 0; i < n; ++i) {
            // A value wider than its column is cut, and says so.
            const QString &v = cells[i];
            // The ellipsis counts in the width: in a column of 60, a value of 75 characters prints
            // as its first 59 and the ellipsis.
            c << (v.size() > width[i] ? v.left(width[i] - 1) + QChar(0x2026) : v.leftJustified(width[i]));
        }
        out << c.join(QStringLiteral(" | ")).trimmed() << "\n";
    };
    line(header);
    QStringList rule;
    for (int i = 0; i < n; ++i)
        rule << QString(width[i], QLatin1Char('-'));
    // The joint is three characters wide, like the " | " of the rows, so the crosses stand under
    // the bars.
    out << rule.join(QStringLiteral("-+-")) << "\n";
    for (const QStringList &row : rows)
        line(row);
    out << "(" << rows.size() << (rows.size() == 1 ? " row)\n" : " rows)\n");
}

// ---- commands ----

const OptionNames kReportStatementOptions = kConnectionOptions + OptionNames{QStringLiteral("format"), QStringLiteral("filters")};

QString statementUsage(const char *command)
{
    return QStringLiteral("usage: r13 %1 --db FILE --user U [--password-file FILE] [options]\n\n").arg(QLatin1String(command)) +
           optionsHelp(kReportStatementOptions);
}

// The report's rows (or the legend's) for the filters, through the filter form's steps.
int runNamed(const QStringList &argv, const QString &command, bool legend)
{
    const Args args(command, argv, kReportStatementOptions);
    const QString format = args.value(QStringLiteral("format"), QStringLiteral("table"));
    ReportSession session(args);
    {
        // The block ends the progress display before the first row goes to standard output.
        Progress progress(command);
        progress.show(QStringLiteral("reading the rows"));
        // Needed for both commands: the legend is opened on a run that has already been prepared.
        session.prepare();
        if (legend)
            session.run().openLegend();
    }
    QTextStream out(stdout);
    printRows(legend ? session.run().legend() : session.run().rows(), format, out);
    return 0;
}

int runQuery(const QStringList &args)
{
    return runNamed(args, QStringLiteral("query"), false);
}

int runLegend(const QStringList &args)
{
    return runNamed(args, QStringLiteral("legend"), true);
}

// A --param value: a whole number, a decimal number, a date DD/MM/YYYY [HH:MM:SS] or text.
void setParamText(db::Param &p, const QString &text)
{
    // Tries the narrowest reading first and stops at the first that fits, so the text alone
    // decides the type: 007 is bound as the number 7, 1.5 as a decimal number, 05/03/2024 as a
    // date. Decimals need a point, whatever the locale; 1,5 goes through as text.
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (ok) {
        p.setAsLargeInt(n);
        return;
    }
    const double d = text.toDouble(&ok);
    if (ok) {
        p.setAsFloat(d);
        return;
    }
    // The whole text has to match a format and be a real date; 31/02/2024 is not, and ends up
    // bound as text.
    for (const char *f : {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy"}) {
        const QDateTime dt = QDateTime::fromString(text, QLatin1String(f));
        if (dt.isValid()) {
            p.setAsDateTime(fromQDateTime(dt));
            return;
        }
    }
    p.setAsString(text);
}

// One set for both forms of the command. Which of them go together is checked in runSql and
// runRawSqlite, not by this list.
const OptionNames kSqlOptions = kConnectionOptions + OptionNames{QStringLiteral("format"), QStringLiteral("param"),
                                                                  QStringLiteral("translate"), QStringLiteral("plan"),
                                                                  QStringLiteral("sqlite"), QStringLiteral("mariadb")};

QString sqlUsage()
{
    return QStringLiteral("usage: r13 sql --db FILE --user U [--password-file FILE] [options] \"STATEMENT\"\n"
                          "       r13 sql --db FILE --sqlite [--param NAME=VALUE] [--format F] \"STATEMENT\"\n\n"
                          "The first form runs one Oracle statement through the translator on a report user's\n"
                          "session: it reads the plant and changes nothing of it (\"insufficient privileges\").\n"
                          "The second is raw SQLite on the file, for the file's owner only: no logon, no plant\n"
                          "session, no role guard, no translator.\n\n") +
           optionsHelp(kSqlOptions);
}

// A session names only one of its user's companies.
void checkCompany(db::Connection &c, const Options &o)
{
    // Runs on a session that is already open, where connect() has set the company. Only an answer
    // of exactly 1 lets the command go on.
    db::Query q(c);
    q.setSql(QStringLiteral("SELECT TALVA.PERMISSAO_EMPRESA(:empresa) FROM DUAL"));
    q.paramByName(QStringLiteral("empresa")).setAsFloat(o.company);
    q.open();
    // eof() comes first, since without a row there is no value to read.
    if (q.eof() || q.value(0).toInt64() != 1)
        throw Error(QStringLiteral("User %1 has no access to company %2").arg(o.user.trimmed().toUpper(), formatFloatGeneral(o.company)));
}

// An SQLite handle and its one statement, closed however the run ends.
class RawStatement {
public:
    ~RawStatement()
    {
        // The statement goes first: sqlite3_close refuses to close a handle that still has an
        // unfinalized statement. Both calls accept null, so this also works when opening or
        // preparing failed.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    // SQLite normally leaves a handle even when opening fails, and the handle carries the message;
    // it is null only when there was no memory for one.
    QString message() const { return QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory"); }
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt = nullptr;
};

// Goes by the type of this one value and not of its column, because SQLite lets each row store a
// different type in the same column.
Variant columnValue(sqlite3_stmt *stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_NULL:
        return Variant::null();
    case SQLITE_INTEGER:
        return Variant::fromInt64(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT:
        return Variant::fromDouble(sqlite3_column_double(stmt, i));
    case SQLITE_BLOB:
        return Variant::fromBlob(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, i)), sqlite3_column_bytes(stmt, i)));
    default:
        return Variant::fromString(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)), sqlite3_column_bytes(stmt, i)));
    }
}

// --sqlite without --translate or --plan: the file as SQLite itself, for its owner. No logon, no
// plant session, no role guard and no translation: what the sqlite3 shell run by the owner does,
// which is why only the owner may (the file's rights are the only check there is).
int runRawSqlite(const Args &args, const QString &statement)
{
    // These options would have no effect here, so they are refused instead of being silently
    // ignored.
    for (const char *o : {"user", "password", "password-file", "company", "config"})
        if (args.has(QLatin1String(o)))
            throw UsageError(QStringLiteral("--sqlite runs raw SQLite on the file, not a plant session: it takes no --user, "
                                            "--password, --password-file, --company or --config"));
    args.require({QStringLiteral("db")});
    const QString path = args.value(QStringLiteral("db"));
    const QByteArray file = QFile::encodeName(path);
    struct stat st {};
    // stat() follows symbolic links, so the type and owner tested below are those of the file the
    // link leads to.
    if (::stat(file.constData(), &st) != 0)
        throw Error(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISREG(st.st_mode))
        throw Error(QStringLiteral("%1: not a regular file").arg(path));
    // The effective user is compared, and root passes for any file.
    if (st.st_uid != ::geteuid() && ::geteuid() != 0)
        throw Error(QStringLiteral("%1: --sqlite is for the file's owner (raw SQLite has no logon); log on with --user instead").arg(path));
    // Written to standard error, so that standard output holds nothing but the result.
    QTextStream(stderr) << "r13 sql --sqlite: raw SQLite on " << path << " as its owner: no logon, no plant session, no role guard\n";

    RawStatement raw;
    // Opened without SQLITE_OPEN_CREATE, so a missing file is an error and never a new, empty
    // database.
    if (sqlite3_open_v2(file.constData(), &raw.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw Error(QStringLiteral("%1: %2").arg(path, raw.message()));
    // Waits up to 5000 ms for another process's lock before the statement fails as busy.
    sqlite3_busy_timeout(raw.db, 5000);
    // Has to outlive the checks below: end, tail and rest all point into it.
    const QByteArray utf8 = statement.toUtf8();
    const char *end = utf8.constData() + utf8.size();
    const char *tail = nullptr;
    // Compiles the first statement only and leaves tail just after it.
    if (sqlite3_prepare_v2(raw.db, utf8.constData(), int(utf8.size()), &raw.stmt, &tail) != SQLITE_OK)
        throw Error(raw.message());
    // Blank text or a lone comment prepares without error but yields no statement.
    if (!raw.stmt)
        throw Error(QStringLiteral("no statement given"));
    // One statement: after it, only blanks, semicolons and comments (SQLite prepares nothing then).
    {
        // Lets SQLite judge the rest of the text by preparing it: "SELECT 1; -- done" leaves
        // nothing to prepare and passes, "SELECT 1; SELECT 2" yields a second statement and is
        // refused. This happens before the first statement is stepped, so a refused text has
        // changed nothing.
        sqlite3_stmt *next = nullptr;
        const char *rest = tail;
        while (rest < end && (*rest == ';' || *rest == ' ' || (*rest >= '\t' && *rest <= '\r')))
            ++rest;
        const int rc = sqlite3_prepare_v2(raw.db, rest, int(end - rest), &next, nullptr);
        // Freed here because RawStatement does not own it and the throw below would leak it.
        sqlite3_finalize(next);
        if (rc != SQLITE_OK || next) {
            const QString word = QString::fromUtf8(rest, int(end - rest)).section(QLatin1Char(' '), 0, 0).section(QLatin1Char('\n'), 0, 0);
            // The position counts characters, not bytes: in "SELECT 'é'; X" the X is at byte 13
            // but is reported at 12, counting from zero.
            throw Error(QStringLiteral("at position %1: unexpected '%2' after the end of the statement")
                            .arg(QString::fromUtf8(utf8.constData(), int(rest - utf8.constData())).size())
                            .arg(word));
        }
    }
    for (const QString &p : args.values(QStringLiteral("param"))) {
        // Splits at the first equals sign, so the value may contain more of them: a=b=c gives a
        // the value b=c. Both a missing sign (-1) and an empty name (0) are refused.
        const int eq = int(p.indexOf(QLatin1Char('=')));
        if (eq <= 0)
            throw Error(QStringLiteral("--param needs NAME=VALUE, got '%1'").arg(p));
        int index = 0;
        // SQLite keeps the prefix as part of a parameter's name, while the user types the name
        // bare; the three are tried in turn, and index 0 means not found.
        for (const char *prefix : {":", "@", "$"})
            if (!index)
                index = sqlite3_bind_parameter_index(raw.stmt, (QLatin1String(prefix) + p.left(eq)).toUtf8().constData());
        if (!index)
            throw Error(QStringLiteral("the statement has no parameter '%1'").arg(p.left(eq)));
        const QByteArray value = p.mid(eq + 1).toUtf8();
        // Every value is bound as text here, unlike in setParamText. A comparison with a numeric
        // column still converts it, but between bare expressions it does not: with n=1, "SELECT :n
        // = 1" gives 0. SQLITE_TRANSIENT makes SQLite copy the bytes, which are gone after this
        // pass of the loop.
        sqlite3_bind_text(raw.stmt, index, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    }
    // Rows when the statement has columns, whatever it starts with (VALUES, PRAGMA, EXPLAIN,
    // RETURNING); otherwise the rows it changed, as the database counts them.
    const int columns = sqlite3_column_count(raw.stmt);
    db::ClientDataSet ds(QStringLiteral("Result"));
    if (columns > 0) {
        QList<db::FieldDef> fields;
        // One nominal type for all columns, as SQLite fixes none for a result; formatValue then
        // looks at each value itself.
        for (int i = 0; i < columns; ++i)
            fields << db::FieldDef{QString::fromUtf8(sqlite3_column_name(raw.stmt, i)), db::DataType::WideString, 0};
        ds.createDataSet(fields);
    }
    int rc;
    // Also carries out a statement without columns, which finishes in its first step and never
    // enters the body. Rows are collected before printing, so an error midway prints none of them.
    while ((rc = sqlite3_step(raw.stmt)) == SQLITE_ROW) {
        QList<Variant> values;
        for (int i = 0; i < columns; ++i)
            values << columnValue(raw.stmt, i);
        ds.appendRecord(values);
    }
    if (rc != SQLITE_DONE)
        throw Error(raw.message());
    // Counts the last INSERT, UPDATE or DELETE on this connection; after a CREATE TABLE it is 0,
    // as the connection is new.
    const qint64 changes = sqlite3_changes64(raw.db);
    QTextStream out(stdout);
    if (columns > 0)
        printRows(ds, args.value(QStringLiteral("format"), QStringLiteral("table")), out);
    else
        out << changes << " row(s) affected\n";
    return 0;
}

int runSql(const QStringList &argv)
{
    const Args args(QStringLiteral("sql"), argv, kSqlOptions, 1);
    if (args.positional().size() != 1)
        throw UsageError(QStringLiteral("give exactly one statement"));
    const QStringList params = args.values(QStringLiteral("param"));
    const bool translateOnly = args.has(QStringLiteral("translate")), plan = args.has(QStringLiteral("plan")),
               sqliteText = args.has(QStringLiteral("sqlite"));
    const QString statement = args.positional().first();
    // With --translate or --plan, --sqlite only means that the text is SQLite already; those runs
    // log on and continue below.
    if (sqliteText && !translateOnly && !plan)
        return runRawSqlite(args, statement);
    const Options o = connectionOptions(args);
    if (translateOnly || plan) {
        auto sqlite = connectSqlite(o);
        const oracle::Dialect dialect = args.has(QStringLiteral("mariadb")) ? oracle::Dialect::MariaDB : oracle::Dialect::SQLite;
        // A query plan comes from SQLite itself, and --sqlite leaves nothing to translate, so
        // neither has a use for the MariaDB dialect.
        if (dialect == oracle::Dialect::MariaDB && (plan || sqliteText))
            throw UsageError(QStringLiteral("--mariadb goes with --translate alone"));
        // With --sqlite the statement stands as its own translation, so --plan explains it exactly
        // as written.
        const oracle::Translation t = sqliteText ? oracle::Translation{statement, {}}
                                                 : translateOrThrow(statement, *sqlite, dialect);
        QTextStream out(stdout);
        // Comes before the plan, so --translate wins when both are given.
        if (translateOnly) {
            out << t.sql << "\n";
            return 0;
        }
        db::Query q(*sqlite);
        q.setSql(QStringLiteral("EXPLAIN QUERY PLAN ") + t.sql);
        // The plan does not execute the statement, so nulls are enough to fill its parameters;
        // --param values are not used here.
        for (db::Param &p : q.params())
            p.setValue(Variant::null());
        q.open();
        // EXPLAIN QUERY PLAN returns id, parent, an unused field and the detail; the parent's
        // number and the detail are printed.
        for (; !q.eof(); q.next())
            out << q.value(1).toString() << " " << q.value(3).toString() << "\n";
        return 0;
    }
    // A report user's session, as the module's: it reads the plant and writes only its own
    // scratch rows; the database refuses anything else ("insufficient privileges").
    auto c = connect(o);
    // Checked only when the user named a company; otherwise the session keeps the default 0 from
    // connectionOptions.
    if (args.has(QStringLiteral("company")))
        checkCompany(*c, o);
    db::Query q(*c, QStringLiteral("Query"));
    q.setSql(statement);
    for (const QString &p : params) {
        const int eq = int(p.indexOf(QLatin1Char('=')));
        if (eq <= 0)
            throw Error(QStringLiteral("--param needs NAME=VALUE, got '%1'").arg(p));
        // Typed by the look of the text, where runRawSqlite binds text only.
        setParamText(q.paramByName(p.left(eq)), p.mid(eq + 1));
    }
    QTextStream out(stdout);
    // The translator's own test decides between fetching rows and executing for a count.
    if (oracle::returnsRows(statement)) {
        db::ClientDataSet ds(QStringLiteral("Result"));
        ds.loadFrom(q);
        printRows(ds, o.format, out);
    } else {
        q.execSql();
        out << q.rowsAffected() << " row(s) affected\n";
    }
    return 0;
}

// The three registrars are namespace-scope objects, set up after the option sets above them. They
// leave out the final true that the window commands pass.
CommandRegistrar queryReg({QStringLiteral("query"), QStringLiteral("print the rows of the report query (Q_Relatorio) for the filters"), runQuery,
                           [] { return statementUsage("query"); }});
CommandRegistrar legendReg({QStringLiteral("legend"), QStringLiteral("print the rows of the legend query (Q_Legenda) for the filters"), runLegend,
                            [] { return statementUsage("legend"); }});
CommandRegistrar sqlReg({QStringLiteral("sql"), QStringLiteral("run one Oracle statement through the translator and print its rows"), runSql,
                         sqlUsage});

} // namespace r13::cli::query
