// r13 query / legend / sql: the report's data without the window. Each command connects to a
// plant database as the module does (role from the module configuration, national-language
// parameters, company), runs the report query, the legend query or any one statement through the
// Oracle translator, and prints the rows as a table or as CSV (RFC 4180).
#include "command.h"

#include "data/global_library.h"
#include "data/moduleconfig.h"
#include "db/clientdataset.h"
#include "db/connection.h"
#include "core/error.h"
#include "db/oracle/translator.h"
#include "plantdb/catalog.h"
#include "db/query.h"
#include "reports/reportresources.h"

#include <QDateTime>
#include <QStringList>
#include <QTextStream>
#include <cmath>
#include <memory>

namespace r13::cli::query {

using r13::Error;

// ---- options ----

struct Options {
    QString db, user, password;
    QString format = QStringLiteral("table");
    double company = 0;
    QList<QPair<QString, QString>> values;  // the command's own options, by name
    QStringList positional;
};

// Splits "--name value" pairs; flags listed in `known` are the command's own.
Options parseOptions(const QStringList &args, const QStringList &known, const QString &usage)
{
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (!a.startsWith(QLatin1String("--"))) {
            o.positional << a;
            continue;
        }
        if (i + 1 >= args.size())
            throw Error(QStringLiteral("%1 needs a value\nusage: %2").arg(a, usage));
        const QString v = args[++i];
        if (a == QLatin1String("--db"))
            o.db = v;
        else if (a == QLatin1String("--user"))
            o.user = v;
        else if (a == QLatin1String("--password"))
            o.password = v;
        else if (a == QLatin1String("--format"))
            o.format = v;
        else if (a == QLatin1String("--company")) {
            bool ok = false;
            o.company = v.toDouble(&ok);
            if (!ok)
                throw Error(QStringLiteral("--company: '%1' is not a number").arg(v));
        } else if (known.contains(a.mid(2)))
            o.values.append({a.mid(2), v});
        else
            throw Error(QStringLiteral("unknown option '%1'\nusage: %2").arg(a, usage));
    }
    if (o.db.isEmpty() || o.user.isEmpty())
        throw Error(QStringLiteral("--db and --user are required\nusage: %1").arg(usage));
    if (o.format != QLatin1String("table") && o.format != QLatin1String("csv"))
        throw Error(QStringLiteral("--format must be table or csv"));
    return o;
}

QString optionValue(const Options &o, const QString &name, const QString &fallback = QString())
{
    for (const auto &p : o.values)
        if (p.first == name)
            return p.second;
    return fallback;
}

DateTime parseDateOption(const QString &name, const QString &text, bool withTime)
{
    const QStringList formats = withTime ? QStringList{QStringLiteral("dd/MM/yyyy HH:mm:ss"), QStringLiteral("dd/MM/yyyy HH:mm"),
                                                       QStringLiteral("dd/MM/yyyy")}
                                         : QStringList{QStringLiteral("dd/MM/yyyy")};
    for (const QString &f : formats) {
        const QDateTime dt = QDateTime::fromString(text.trimmed(), f);
        if (dt.isValid())
            return fromQDateTime(dt);
    }
    throw Error(QStringLiteral("--%1: '%2' is not a date %3").arg(name, text,
                                                                  withTime ? QStringLiteral("DD/MM/YYYY [HH:MM:SS]") : QStringLiteral("DD/MM/YYYY")));
}

int flagOption(const Options &o, const QString &name, int fallback)
{
    const QString v = optionValue(o, name, QString::number(fallback));
    if (v != QLatin1String("0") && v != QLatin1String("1"))
        throw Error(QStringLiteral("--%1 must be 0 or 1").arg(name));
    return v.toInt();
}

double numberOption(const Options &o, const QString &name, double fallback)
{
    const QString v = optionValue(o, name, QString::number(fallback));
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        throw Error(QStringLiteral("--%1: '%2' is not a number").arg(name, v));
    return d;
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
    const double company = o.company;
    c->setAfterConnect([company](db::Connection &conn) {
        db::Query q(conn);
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
// through a connection that speaks SQLite (for --translate and --plan, and the benchmarks).
class PlantCatalog : public oracle::Catalog {
public:
    explicit PlantCatalog(db::Connection &sqlite) : m_sqlite(sqlite) {}
    QString routineType(const QStringList &path) const override { return plantdb::routineResultType(path); }
    std::optional<QList<oracle::ColumnType>> columnsOf(const QString &schema, const QString &table) const override
    {
        const QString db = schema.compare(QLatin1String("TALVA"), Qt::CaseInsensitive) == 0 ? QStringLiteral("TALVA") : QStringLiteral("main");
        db::Query q(m_sqlite);
        q.setSql(QStringLiteral("PRAGMA %1.table_info(\"%2\")").arg(db, QString(table).replace(QLatin1Char('"'), QLatin1String("\"\""))));
        q.open();
        QList<oracle::ColumnType> cols;
        for (; !q.eof(); q.next())
            cols.append({q.value(1).toString().toUpper(), q.value(2).toString()});
        if (cols.isEmpty())
            return std::nullopt;
        return cols;
    }

private:
    db::Connection &m_sqlite;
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
        q.setSql(QStringLiteral("SELECT r13_set_role('TALVA_USER', :p)"));
        q.paramByName(QStringLiteral("p")).setAsString(data::rolePassword());
        q.execSql();
    });
    c->open();
    return c;
}

oracle::Translation translateOrThrow(const QString &text, db::Connection &sqlite)
{
    PlantCatalog catalog(sqlite);
    const oracle::TranslateResult r = oracle::translate(text, catalog);
    if (!r.ok)
        throw Error(QStringLiteral("at position %1: %2").arg(r.position).arg(r.error));
    return r.translation;
}

// ---- the report's statements ----

// Fills IN-list key 1 with the production orders ("10,20") as the filter form does; returns
// the FILTRAROP flag.
int setProductionOrders(db::Connection &c, const QString &list)
{
    db::Query del(c);
    del.setSql(QStringLiteral("DELETE TALVA.CLAUSULA_IN WHERE CHAVE = :Chave"));
    del.paramByName(QStringLiteral("Chave")).setAsInteger(1);
    del.execSql();
    int flag = 0;
    for (const QString &part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (part.trimmed().isEmpty())
            continue;
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (!ok)
            throw Error(QStringLiteral("--ops: '%1' is not a whole number").arg(part.trimmed()));
        db::Query ins(c);
        ins.setSql(QStringLiteral("INSERT INTO TALVA.CLAUSULA_IN ( CHAVE , \nNUMERO ) \nVALUES ( :CHAVE , :DADOS )"));
        ins.paramByName(QStringLiteral("CHAVE")).setAsInteger(1);
        ins.paramByName(QStringLiteral("DADOS")).setAsInteger(n);
        ins.execSql();
        flag = 1;
    }
    return flag;
}

extern const QStringList kFilterOptions;
const QStringList kFilterOptions = {
    QStringLiteral("line"), QStringLiteral("data-abate"), QStringLiteral("data-abate-final"), QStringLiteral("filtrar-data-abate"),
    QStringLiteral("data-inicial"), QStringLiteral("data-final"), QStringLiteral("filtrar-data-desossa"),
    QStringLiteral("referencia"), QStringLiteral("destino"), QStringLiteral("sequestro"), QStringLiteral("ops"),
    QStringLiteral("ordenacao"),
};

// Sets the report filters on a query of the report (Q_Relatorio) or the legend (Q_Legenda),
// as the filter form sets them: dates always sent, flags telling whether they apply.
void setFilters(db::Query &q, db::Connection &c, const Options &o)
{
    const QString line = optionValue(o, QStringLiteral("line"));
    if (line.isEmpty())
        throw Error(QStringLiteral("--line ID is required"));
    const DateTime today = dateOf(nowLocal());
    auto date = [&](const QString &name, bool withTime, DateTime fallback) {
        const QString v = optionValue(o, name);
        return v.isEmpty() ? fallback : parseDateOption(name, v, withTime);
    };
    const int filtrarOP = setProductionOrders(c, optionValue(o, QStringLiteral("ops")));
    auto set = [&](const char *name, auto apply) {
        if (db::Param *p = q.findParam(QLatin1String(name)))
            apply(*p);
    };
    set("DATA_ABATE", [&](db::Param &p) { p.setAsDate(date(QStringLiteral("data-abate"), false, today)); });
    set("DATA_ABATE_FINAL", [&](db::Param &p) { p.setAsDate(date(QStringLiteral("data-abate-final"), false, today)); });
    set("DATA_INICIAL", [&](db::Param &p) { p.setAsDateTime(date(QStringLiteral("data-inicial"), true, today)); });
    set("DATA_FINAL", [&](db::Param &p) { p.setAsDateTime(date(QStringLiteral("data-final"), true, nowLocal())); });
    set("ID_LINHA_PRODUCAO", [&](db::Param &p) { p.setAsFloat(numberOption(o, QStringLiteral("line"), 0)); });
    set("REFERENCIA_RASTREABILIDADE", [&](db::Param &p) { p.setAsInteger(qint32(numberOption(o, QStringLiteral("referencia"), 0))); });
    set("ID_DESTINO_ABATE", [&](db::Param &p) { p.setAsFloat(numberOption(o, QStringLiteral("destino"), 0)); });
    set("IMPRIME_CARCACA_SEQUESTRO", [&](db::Param &p) { p.setAsFloat(flagOption(o, QStringLiteral("sequestro"), 1)); });
    set("FILTRAROP", [&](db::Param &p) { p.setAsInteger(filtrarOP); });
    set("FILTRAR_DATA_ABATE", [&](db::Param &p) { p.setAsInteger(flagOption(o, QStringLiteral("filtrar-data-abate"), 0)); });
    set("FILTRAR_DATA_DESOSSA", [&](db::Param &p) { p.setAsInteger(flagOption(o, QStringLiteral("filtrar-data-desossa"), 0)); });
    set("ORDENACAO", [&](db::Param &p) { p.setAsFloat(flagOption(o, QStringLiteral("ordenacao"), 0)); });
}

// ---- output ----

QString formatValue(const db::FieldDef &f, const Variant &v)
{
    if (v.isNullOrEmpty())
        return QString();
    switch (f.type) {
    case db::DataType::DateTime:
    case db::DataType::DateTimeStamp:
        return toQDateTime(v.toDouble()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case db::DataType::Blob:
        return QStringLiteral("<%1 bytes>").arg(v.toBlob().size());
    default:
        break;
    }
    if (v.isInteger())
        return QString::number(v.toInt64());
    if (v.isNumeric()) {
        const double d = v.toDouble();
        if (d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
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
    if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n')) &&
        !s.contains(QLatin1Char('\r')))
        return s;
    QString q = s;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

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
            out << c.join(QLatin1Char(',')) << "\r\n";
        };
        line(header);
        for (const QStringList &row : rows)
            line(row);
        return;
    }
    QList<int> width;
    for (int i = 0; i < n; ++i) {
        int w = int(header[i].size());
        for (const QStringList &row : rows)
            w = std::max(w, int(row[i].size()));
        width << std::min(w, 60);
    }
    auto line = [&](const QStringList &cells) {
        QStringList c;
        for (int i = 0; i < n; ++i)
            c << cells[i].left(width[i]).leftJustified(width[i]);
        out << c.join(QStringLiteral(" | ")).trimmed() << "\n";
    };
    line(header);
    QStringList rule;
    for (int i = 0; i < n; ++i)
        rule << QString(width[i], QLatin1Char('-'));
    out << rule.join(QStringLiteral("-+-")) << "\n";
    for (const QStringList &row : rows)
        line(row);
    out << "(" << rows.size() << (rows.size() == 1 ? " row)\n" : " rows)\n");
}

// Runs a report statement with the filters and returns its rows in a client dataset.
void runReportStatement(db::Connection &c, const QString &name, const Options &o, db::ClientDataSet &ds)
{
    db::Query q(c, name);
    q.setSql(reports::sqlText(name));
    setFilters(q, c, o);
    ds.loadFrom(q);
}

// ---- commands ----

const QString kCommon = QStringLiteral("--db FILE --user U --password P [--company N] [--format table|csv]");
const QString kFilters = QStringLiteral(
    "--line ID [--data-abate DD/MM/YYYY] [--data-abate-final DD/MM/YYYY] [--filtrar-data-abate 0|1] "
    "[--data-inicial \"DD/MM/YYYY HH:MM:SS\"] [--data-final \"DD/MM/YYYY HH:MM:SS\"] [--filtrar-data-desossa 0|1] "
    "[--referencia N] [--destino N] [--sequestro 0|1] [--ops 10,20]");

int runNamed(const QStringList &args, const QString &statement, const QString &usage)
{
    const Options o = parseOptions(args, kFilterOptions, usage);
    if (!o.positional.isEmpty())
        throw Error(QStringLiteral("unexpected argument '%1'\nusage: %2").arg(o.positional.first(), usage));
    auto c = connect(o);
    db::ClientDataSet ds(statement);
    runReportStatement(*c, statement, o, ds);
    QTextStream out(stdout);
    printRows(ds, o.format, out);
    return 0;
}

int runQuery(const QStringList &args)
{
    return runNamed(args, QStringLiteral("Q_Relatorio"),
                    QStringLiteral("r13 query ") + kCommon + QLatin1Char(' ') + kFilters + QStringLiteral(" [--ordenacao 0|1]"));
}

int runLegend(const QStringList &args)
{
    return runNamed(args, QStringLiteral("Q_Legenda"), QStringLiteral("r13 legend ") + kCommon + QLatin1Char(' ') + kFilters);
}

// A --param value: a whole number, a decimal number, a date DD/MM/YYYY [HH:MM:SS] or text.
void setParamText(db::Param &p, const QString &text)
{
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
    for (const char *f : {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy"}) {
        const QDateTime dt = QDateTime::fromString(text, QLatin1String(f));
        if (dt.isValid()) {
            p.setAsDateTime(fromQDateTime(dt));
            return;
        }
    }
    p.setAsString(text);
}

int runSql(const QStringList &args)
{
    const QString usage = QStringLiteral("r13 sql ") + kCommon +
                          QStringLiteral(" [--param NAME=VALUE ...] [--translate | --plan] [--sqlite] \"STATEMENT\"\n"
                                         "  --translate prints the SQLite text, --plan SQLite's query plan; neither runs it.\n"
                                         "  --sqlite takes the statement as SQLite text and skips the translator (for comparisons).");
    QStringList rest;
    QStringList params;
    bool translateOnly = false, plan = false, sqliteText = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--param") && i + 1 < args.size())
            params << args[++i];
        else if (args[i] == QLatin1String("--translate"))
            translateOnly = true;
        else if (args[i] == QLatin1String("--plan"))
            plan = true;
        else if (args[i] == QLatin1String("--sqlite"))
            sqliteText = true;
        else
            rest << args[i];
    }
    const Options o = parseOptions(rest, {}, usage);
    if (o.positional.size() != 1)
        throw Error(QStringLiteral("give exactly one statement\nusage: %1").arg(usage));
    if (translateOnly || plan) {
        auto sqlite = connectSqlite(o);
        const oracle::Translation t = sqliteText ? oracle::Translation{o.positional.first(), {}}
                                                 : translateOrThrow(o.positional.first(), *sqlite);
        QTextStream out(stdout);
        if (translateOnly) {
            out << t.sql << "\n";
            return 0;
        }
        db::Query q(*sqlite);
        q.setSql(QStringLiteral("EXPLAIN QUERY PLAN ") + t.sql);
        for (db::Param &p : q.params())
            p.setValue(Variant::null());
        q.open();
        for (; !q.eof(); q.next())
            out << q.value(1).toString() << " " << q.value(3).toString() << "\n";
        return 0;
    }
    auto c = sqliteText ? connectSqlite(o) : connect(o);
    db::Query q(*c, QStringLiteral("Query"));
    q.setSql(o.positional.first());
    for (const QString &p : params) {
        const int eq = int(p.indexOf(QLatin1Char('=')));
        if (eq <= 0)
            throw Error(QStringLiteral("--param needs NAME=VALUE, got '%1'").arg(p));
        setParamText(q.paramByName(p.left(eq)), p.mid(eq + 1));
    }
    QTextStream out(stdout);
    if (oracle::returnsRows(o.positional.first())) {
        db::ClientDataSet ds(QStringLiteral("Result"));
        ds.loadFrom(q);
        printRows(ds, o.format, out);
    } else {
        q.execSql();
        out << q.rowsAffected() << " row(s) affected\n";
    }
    return 0;
}

CommandRegistrar queryReg({QStringLiteral("query"), QStringLiteral("print the rows of the report query (Q_Relatorio) for the filters"), runQuery});
CommandRegistrar legendReg({QStringLiteral("legend"), QStringLiteral("print the rows of the legend query (Q_Legenda) for the filters"), runLegend});
CommandRegistrar sqlReg({QStringLiteral("sql"), QStringLiteral("run one Oracle statement through the translator and print its rows"), runSql});

} // namespace r13::cli::query
