// r13 bench-plantdb: fetches a whole table of deboning weighings (alone, or joined with the
// texts of its order, line and family) from a plant database into a client-side dataset and
// prints one row of figures: rows, seconds, rows per second, dataset bytes per row and the
// growth of the process's peak memory per row. The role password comes from the module
// configuration (R13_CONFIG), as the module reads it.
#include "command.h"
#include "options.h"

#include "db/clientdataset.h"
#include "db/connection.h"
#include "core/error.h"
#include "db/query.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>
#include <sys/resource.h>

namespace {

using r13::Error;

// ru_maxrss is a high-water mark that never falls while the process runs, in kilobytes on Linux.
// The difference of two readings is therefore growth of the peak, and stays 0 when the work
// between them fits in memory the process had already touched.
long peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// R13_CONFIG set to an empty string counts as unset, so the path falls back to the per-user
// configuration folder.
QString configFile()
{
    const QString env = qEnvironmentVariable("R13_CONFIG");
    if (!env.isEmpty())
        return env;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/r13/r13.conf");
}

const char *const kPlain = "SELECT * FROM TALVA_PEC.PESAGEM_DESOSSA";
// The inner joins drop a weighing whose order, PCP row, line or family is not found, while the
// LEFT JOIN keeps one without a slaughter record, its two R columns NULL. The joined row count can
// thus be lower than the plain one.
const char *const kJoined =
    "SELECT PD.ID_PESAGEM_DESOSSA, PD.PESO, PD.DATA_MOVIMENTO, PD.BANDA, OP.DATA, PCP.ID_TABELA_PCP,"
    " PCP.DESCRICAO AS OP_DESCRICAO, '(' || LP.ID_LINHA_PRODUCAO || ') ' || LP.DESCRICAO AS LINHA_PRODUCAO,"
    " F.DESCRICAO AS FAMILIA, F.REFERENCIA_RASTREABILIDADE, R.SEQUENCIA_ABATE, R.NUMERO_BRINCO"
    " FROM TALVA_PEC.PESAGEM_DESOSSA PD"
    " JOIN TALVA_PCP.ORDEM_PRODUCAO OP ON OP.ID_ORDEM_PRODUCAO = PD.ID_ORDEM_PRODUCAO"
    " JOIN TALVA_PCP.TABELA_PCP PCP ON PCP.ID_TABELA_PCP = OP.ID_TABELA_PCP"
    " JOIN TALVA_PCP.LINHA_PRODUCAO LP ON LP.ID_LINHA_PRODUCAO = PCP.ID_LINHA_PRODUCAO"
    " JOIN TALVA_PCP.FAMILIA F ON F.ID_FAMILIA = PCP.ID_FAMILIA"
    " LEFT JOIN TALVA_PEC.REGISTRO_ABATE R ON R.ID_REGISTRO_ABATE = PD.ID_REGISTRO_ABATE";

int benchFetch(const QStringList &argv)
{
    const r13::cli::Args args(QStringLiteral("bench-plantdb"), argv,
                              {QStringLiteral("db"), QStringLiteral("user"), QStringLiteral("joined")});
    args.require({QStringLiteral("db")});
    const QString db = args.value(QStringLiteral("db")), user = args.value(QStringLiteral("user"), QStringLiteral("DEMO"));
    QString password = QStringLiteral("demo");
    const bool joined = args.has(QStringLiteral("joined"));
    // Unlike R13_CONFIG, this variable counts even when empty: it then gives an empty password.
    // Without it "demo" is used whatever --user says.
    if (qEnvironmentVariableIsSet("R13_BENCH_PASSWORD"))
        password = qEnvironmentVariable("R13_BENCH_PASSWORD");
    QSettings config(configFile(), QSettings::IniFormat);
    const QString rolePassword = config.value(QStringLiteral("database/role_password")).toString();
    // QSettings reads a file that does not exist as one without keys, so a wrong path ends here as
    // well as a missing entry; the message names the path for that reason.
    if (rolePassword.isEmpty())
        throw Error(QStringLiteral("No role password in '%1' ([database] role_password)").arg(configFile()));

    r13::db::Connection conn;
    conn.setDatabase(db);
    conn.setUserName(user);
    conn.setPassword(password);
    conn.params().setValue(QStringLiteral("SQLDialect"), QStringLiteral("SQLite"));
    {
        // The role password is bound as a parameter, so it needs no quoting and stays out of the
        // SQL text. The role is set on the same connection that runs the measured query, and the
        // block ends this query before the first memory reading.
        r13::db::Query role(conn);
        role.setSql(QStringLiteral("SELECT r13_set_role('TALVA_USER', :p)"));
        role.paramByName(QStringLiteral("p")).setAsString(rolePassword);
        role.open();
    }
    // Taken after connecting and setting the role, so that neither counts as growth. The timer
    // then covers building the query as well as the fetch into the dataset.
    const long before = peakRssKb();
    QElapsedTimer timer;
    timer.start();
    r13::db::Query q(conn);
    q.setSql(QString::fromLatin1(joined ? kJoined : kPlain));
    r13::db::ClientDataSet cds;
    cds.loadFrom(q);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const long after = peakRssKb();
    const int rows = cds.recordCount();
    // The lower bounds keep an empty table or an unmeasurably short run from dividing by zero. For
    // example, 200000 rows in 0.5 s print 400000 rows per second, and a peak grown by 40000 KB
    // prints 40000 * 1024 / 200000 = 204.8 bytes per row.
    QTextStream(stdout) << (joined ? "joined" : "plain") << " " << rows << " " << QString::number(seconds, 'f', 3) << " "
                        << qint64(rows / std::max(seconds, 1e-9)) << " "
                        << QString::number(double(cds.memoryUsage()) / std::max(rows, 1), 'f', 1) << " "
                        << QString::number((after - before) * 1024.0 / std::max(rows, 1), 'f', 1) << " "
                        << cds.distinctTexts() << "\n";
    return 0;
}

// The column names in this help text follow the order in which benchFetch prints its values;
// change both together.
r13::cli::CommandRegistrar reg({QStringLiteral("bench-plantdb"),
                                QStringLiteral("fetch all weighings into a client dataset and print: kind rows seconds "
                                               "rows/s dataset-bytes/row peak-rss-bytes/row distinct-texts"),
                                benchFetch, [] {
                                    return QStringLiteral("usage: r13 bench-plantdb --db FILE [--user U] [--joined]  (password of U "
                                                          "from R13_BENCH_PASSWORD, default the demo user's; role password from "
                                                          "the configuration)\n\n") +
                                           r13::cli::optionsHelp({QStringLiteral("db"), QStringLiteral("user"), QStringLiteral("joined")});
                                }});

} // namespace
