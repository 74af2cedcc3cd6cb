// r13 bench-query: in-process timings of the report's statements on a plant database, printed as
// rows (name, value, unit): translation cost per text, report and legend run times and rows per
// second, the report's rows held in the client dataset, and the translated report text run
// directly on SQLite (what the translation itself costs at run time). With --hand-sql FILE, the
// same report written by hand for SQLite runs beside the translated text on the same database and
// parameters, runs interleaved: both timings, their ratio, and whether both give the same rows.
#include "command.h"
#include "options.h"
#include "reportsession.h"

#include "data/global_library.h"
#include "db/clientdataset.h"
#include "db/connection.h"
#include "core/error.h"
#include "db/oracle/translator.h"
#include "db/query.h"
#include "reports/reportresources.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <iterator>
#include <memory>

namespace r13::cli::query {
// Shared with cmd_query.cpp.
struct Options {
    QString db, user, password;
    QString format = QStringLiteral("table");
    double company = 0;
};
Options connectionOptions(const Args &args);
std::unique_ptr<db::Connection> connectSqlite(const Options &o);
oracle::Translation translateOrThrow(const QString &text, db::Connection &sqlite);
std::unique_ptr<oracle::Catalog> plantCatalog(db::Connection &sqlite);
} // namespace r13::cli::query

namespace {

using namespace r13;
using namespace r13::cli;
using namespace r13::cli::query;

// The report's statement bound as the filter form binds it, for the session's filters.
void setFilters(db::Query &q, ReportSession &session, bool legend = false)
{
    if (legend)
        reports::bindLegendParams(q, session.filters(), session.run().state());
    else
        reports::bindReportParams(q, session.filters(), session.run().state());
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One text line per row, the fields as the dataset holds them: NULL and empty alike (Oracle has
// no empty string), text as is, numbers and dates as day counts to 15 significant digits (the
// translated text types its dates, hand-written SQLite gives the bare numbers).
QStringList rowTexts(db::ClientDataSet &ds)
{
    QStringList rows;
    rows.reserve(ds.recordCount());
    for (int r = 0; r < ds.recordCount(); ++r) {
        QStringList fields;
        for (int f = 0; f < ds.fieldCount(); ++f) {
            const Variant v = ds.valueAt(r, f);
            if (v.isNullOrEmpty())
                fields << QStringLiteral("\\N");
            else if (v.isString())
                fields << (v.toString().isEmpty() ? QStringLiteral("\\N") : v.toString());
            else
                fields << QString::number(v.toDouble(), 'g', 15);
        }
        rows << fields.join(QLatin1Char(','));
    }
    return rows;
}

QString checksum(const QStringList &rows)
{
    return QString::fromLatin1(QCryptographicHash::hash(rows.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

// The report through the module's connection (Oracle text, translated) against the hand-written
// SQLite text on a SQLite-dialect connection, bound to the same values, runs interleaved so both
// see the same machine load. The scratch list of production orders is per connection: with
// FILTRAROP 1 the hand-written text would see none of it, so it is refused.
template <typename Row>
void compareWithHandWritten(db::Connection &c, db::Connection &sqlite, ReportSession &session, const QString &path, int runs, Row row)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot read '%1': %2").arg(path, file.errorString()));
    const QString hand = QString::fromUtf8(file.readAll());
    db::Query bound(c);
    bound.setSql(reports::sqlText(QStringLiteral("Q_Relatorio")));
    setFilters(bound, session);
    if (db::Param *f = bound.findParam(QStringLiteral("FILTRAROP")); f && f->value().toDouble() != 0)
        throw Error(QStringLiteral("--hand-sql compares without a production-order filter"));

    std::vector<double> translated, written;
    QStringList translatedRows, writtenRows;
    for (int i = 0; i < runs; ++i) {
        {
            db::Query q(c, QStringLiteral("Q_Relatorio"));
            q.setSql(reports::sqlText(QStringLiteral("Q_Relatorio")));
            setFilters(q, session);
            db::ClientDataSet ds(QStringLiteral("translated"));
            QElapsedTimer t;
            t.start();
            ds.loadFrom(q);
            translated.push_back(t.nsecsElapsed() / 1e9);
            if (i == 0)
                translatedRows = rowTexts(ds);
        }
        {
            db::Query q(sqlite);
            q.setSql(hand);
            for (db::Param &p : q.params())
                if (db::Param *b = bound.findParam(p.name()))
                    p = *b;
            db::ClientDataSet ds(QStringLiteral("hand"));
            QElapsedTimer t;
            t.start();
            ds.loadFrom(q);
            written.push_back(t.nsecsElapsed() / 1e9);
            if (i == 0)
                writtenRows = rowTexts(ds);
        }
    }
    const double tr = median(translated), hw = median(written);
    row(QStringLiteral("Q_Relatorio hand-written SQLite rows"), writtenRows.size(), QStringLiteral("rows"));
    row(QStringLiteral("Q_Relatorio translated (median of %1)").arg(runs), tr, QStringLiteral("s"));
    row(QStringLiteral("Q_Relatorio hand-written SQLite (median of %1)").arg(runs), hw, QStringLiteral("s"));
    row(QStringLiteral("Q_Relatorio translated / hand-written"), hw > 0 ? tr / hw : 0, QStringLiteral("x (target <= 1.0)"));
    QTextStream out(stdout);
    const QString a = checksum(translatedRows), b = checksum(writtenRows);
    out << QStringLiteral("Q_Relatorio rows checksum, translated").leftJustified(44) << " " << a.rightJustified(16) << "\n"
        << QStringLiteral("Q_Relatorio rows checksum, hand-written").leftJustified(44) << " " << b.rightJustified(16) << "\n";
    out.flush();
    row(QStringLiteral("Q_Relatorio same rows in the same order"), a == b ? 1 : 0, QStringLiteral("(1 yes, 0 no)"));
    if (a != b) {
        std::sort(translatedRows.begin(), translatedRows.end());
        std::sort(writtenRows.begin(), writtenRows.end());
        row(QStringLiteral("Q_Relatorio same rows in any order"), translatedRows == writtenRows ? 1 : 0, QStringLiteral("(1 yes, 0 no)"));
        // The first few rows only one side has, to see what differs.
        QStringList onlyTranslated, onlyWritten;
        std::set_difference(translatedRows.begin(), translatedRows.end(), writtenRows.begin(), writtenRows.end(),
                            std::back_inserter(onlyTranslated));
        std::set_difference(writtenRows.begin(), writtenRows.end(), translatedRows.begin(), translatedRows.end(),
                            std::back_inserter(onlyWritten));
        for (int i = 0; i < std::min<qsizetype>(3, onlyTranslated.size()); ++i)
            out << "only translated:   " << onlyTranslated[i] << "\n";
        for (int i = 0; i < std::min<qsizetype>(3, onlyWritten.size()); ++i)
            out << "only hand-written: " << onlyWritten[i] << "\n";
        out.flush();
    }
}

const OptionNames kBenchQueryOptions = kConnectionOptions + OptionNames{QStringLiteral("filters"), QStringLiteral("runs"),
                                                                         QStringLiteral("hand-sql")};

QString benchQueryUsage()
{
    return QStringLiteral("usage: r13 bench-query --db FILE --user U [--password-file FILE] [options]\n\n") + optionsHelp(kBenchQueryOptions);
}

int benchQuery(const QStringList &argv)
{
    const Args args(QStringLiteral("bench-query"), argv, kBenchQueryOptions);
    const int runs = args.intValue(QStringLiteral("runs"), 5);
    const QString handSql = args.value(QStringLiteral("hand-sql"));
    const Options o = connectionOptions(args);
    QTextStream out(stdout);
    auto row = [&](const QString &name, double value, const QString &unit) {
        out << name.leftJustified(44) << " " << QString::number(value, 'f', value < 10 ? 3 : 1).rightJustified(12) << " " << unit << "\n";
        out.flush();
    };

    auto sqlite = connectSqlite(o);
    const std::unique_ptr<oracle::Catalog> catalog = plantCatalog(*sqlite);
    for (const char *name : {"Q_Relatorio", "Q_Legenda", "Q_LinhaProducao", "Q_Familia"}) {
        const QString text = reports::sqlText(QLatin1String(name));
        oracle::translate(text, *catalog);  // fills the catalog cache
        std::vector<double> ms;
        for (int i = 0; i < 50; ++i) {
            QElapsedTimer t;
            t.start();
            const oracle::TranslateResult r = oracle::translate(text, *catalog);
            ms.push_back(t.nsecsElapsed() / 1e6);
            if (!r.ok)
                throw Error(QStringLiteral("%1: %2").arg(QLatin1String(name), r.error));
        }
        row(QStringLiteral("translate %1").arg(QLatin1String(name)), median(ms), QStringLiteral("ms"));
    }

    ReportSession session(args);
    session.prepare();
    db::Connection *c = &data::mainConnection();
    for (const char *name : {"Q_Relatorio", "Q_Legenda"}) {
        std::vector<double> secs;
        int rows = 0;
        std::size_t bytes = 0;
        for (int i = 0; i < runs; ++i) {
            db::Query q(*c, QLatin1String(name));
            q.setSql(reports::sqlText(QLatin1String(name)));
            setFilters(q, session, QLatin1String(name) == QLatin1String("Q_Legenda"));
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
        setFilters(bound, session);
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

    if (!handSql.isEmpty())
        compareWithHandWritten(*c, *sqlite, session, handSql, runs, row);
    return 0;
}

cli::CommandRegistrar reg({QStringLiteral("bench-query"),
                           QStringLiteral("time the report's statements: translation, run, rows/s, dataset bytes per row"),
                           benchQuery, benchQueryUsage});

} // namespace
