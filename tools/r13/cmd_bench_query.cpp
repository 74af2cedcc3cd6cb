// r13 bench-query: in-process timings of the report's statements on a plant database, printed as
// rows (name, value, unit): translation cost per text, report and legend run times and rows per
// second, the report's rows held in the client dataset, and the translated report text run
// directly on SQLite (what the translation itself costs at run time).
#include "command.h"

#include "db/clientdataset.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/oracle/translator.h"
#include "db/query.h"
#include "reports/reportresources.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTextStream>
#include <algorithm>
#include <memory>

namespace r13::cli::query {
// Shared with cmd_query.cpp.
struct Options {
    QString db, user, password;
    QString format = QStringLiteral("table");
    double company = 0;
    QList<QPair<QString, QString>> values;
    QStringList positional;
};
Options parseOptions(const QStringList &args, const QStringList &known, const QString &usage);
std::unique_ptr<db::Connection> connect(const Options &o);
std::unique_ptr<db::Connection> connectSqlite(const Options &o);
oracle::Translation translateOrThrow(const QString &text, db::Connection &sqlite);
void setFilters(db::Query &q, db::Connection &c, const Options &o);
extern const QStringList kFilterOptions;
} // namespace r13::cli::query

namespace {

using namespace r13;
using namespace r13::cli::query;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The catalog answers from memory after the first look-up, as the driver's does.
class CachedCatalog : public oracle::Catalog {
public:
    explicit CachedCatalog(db::Connection &sqlite) : m_sqlite(sqlite) {}
    std::optional<QList<oracle::ColumnType>> columnsOf(const QString &schema, const QString &table) const override
    {
        const QString key = (schema + QLatin1Char('.') + table).toUpper();
        if (!m_cache.contains(key)) {
            const QString db = schema.compare(QLatin1String("TALVA"), Qt::CaseInsensitive) == 0 ? QStringLiteral("TALVA") : QStringLiteral("main");
            db::Query q(m_sqlite);
            q.setSql(QStringLiteral("PRAGMA %1.table_info(\"%2\")").arg(db, table));
            q.open();
            QList<oracle::ColumnType> cols;
            for (; !q.eof(); q.next())
                cols.append({q.value(1).toString().toUpper(), q.value(2).toString()});
            m_cache.insert(key, cols);
        }
        const auto cols = m_cache.value(key);
        if (cols.isEmpty())
            return std::nullopt;
        return cols;
    }

private:
    db::Connection &m_sqlite;
    mutable QHash<QString, QList<oracle::ColumnType>> m_cache;
};

int benchQuery(const QStringList &args)
{
    QStringList rest;
    int runs = 5;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else
            rest << args[i];
    }
    const Options o = parseOptions(rest, kFilterOptions,
                                   QStringLiteral("r13 bench-query --db FILE --user U --password P --line ID [filters] [--runs N]"));
    QTextStream out(stdout);
    auto row = [&](const QString &name, double value, const QString &unit) {
        out << name.leftJustified(44) << " " << QString::number(value, 'f', value < 10 ? 3 : 1).rightJustified(12) << " " << unit << "\n";
        out.flush();
    };

    auto sqlite = connectSqlite(o);
    CachedCatalog catalog(*sqlite);
    for (const char *name : {"Q_Relatorio", "Q_Legenda", "Q_LinhaProducao", "Q_Familia"}) {
        const QString text = reports::sqlText(QLatin1String(name));
        oracle::translate(text, catalog);  // fills the catalog cache
        std::vector<double> ms;
        for (int i = 0; i < 50; ++i) {
            QElapsedTimer t;
            t.start();
            const oracle::TranslateResult r = oracle::translate(text, catalog);
            ms.push_back(t.nsecsElapsed() / 1e6);
            if (!r.ok)
                throw Error(QStringLiteral("%1: %2").arg(QLatin1String(name), r.error));
        }
        row(QStringLiteral("translate %1").arg(QLatin1String(name)), median(ms), QStringLiteral("ms"));
    }

    auto c = connect(o);
    for (const char *name : {"Q_Relatorio", "Q_Legenda"}) {
        std::vector<double> secs;
        int rows = 0;
        std::size_t bytes = 0;
        for (int i = 0; i < runs; ++i) {
            db::Query q(*c, QLatin1String(name));
            q.setSql(reports::sqlText(QLatin1String(name)));
            setFilters(q, *c, o);
            db::ClientDataSet ds{QString::fromLatin1(name)};
            QElapsedTimer t;
            t.start();
            ds.loadFrom(q);
            secs.push_back(t.nsecsElapsed() / 1e9);
            rows = ds.recordCount();
            bytes = ds.memoryUsage();
        }
        const double s = median(secs);
        row(QStringLiteral("%1 rows").arg(QLatin1String(name)), rows, QStringLiteral("rows"));
        row(QStringLiteral("%1 open and fetch (median of %2)").arg(QLatin1String(name)).arg(runs), s, QStringLiteral("s"));
        row(QStringLiteral("%1 rows per second").arg(QLatin1String(name)), s > 0 ? rows / s : 0, QStringLiteral("rows/s"));
        if (rows > 0)
            row(QStringLiteral("%1 client dataset per row").arg(QLatin1String(name)), double(bytes) / rows, QStringLiteral("bytes"));
    }

    // The translated report text run on the SQLite connection, bound the same way: the time the
    // Oracle path adds beyond SQLite itself.
    {
        const oracle::Translation t = translateOrThrow(reports::sqlText(QStringLiteral("Q_Relatorio")), *sqlite);
        db::Query bound(*c);
        bound.setSql(reports::sqlText(QStringLiteral("Q_Relatorio")));
        setFilters(bound, *c, o);
        std::vector<double> secs;
        for (int i = 0; i < runs; ++i) {
            db::Query q(*sqlite);
            q.setSql(t.sql);
            for (db::Param &p : q.params())
                if (db::Param *b = bound.findParam(p.name()))
                    p = *b;
            db::ClientDataSet ds(QStringLiteral("direct"));
            QElapsedTimer tm;
            tm.start();
            ds.loadFrom(q);
            secs.push_back(tm.nsecsElapsed() / 1e9);
        }
        row(QStringLiteral("Q_Relatorio translated text on SQLite directly"), median(secs), QStringLiteral("s"));
    }
    return 0;
}

cli::CommandRegistrar reg({QStringLiteral("bench-query"),
                           QStringLiteral("time the report's statements: translation, run, rows/s, dataset bytes per row"),
                           benchQuery});

} // namespace
