// The ODBC driver against the test run's private MariaDB plant server (scripts/plant-server, the
// ctest fixture plant_server): the module's statements through the MariaDB dialect give the rows
// its embedded twin (DIR/plant.db, the same demo) gives; one read sees one committed state; a
// connection killed on the server is told as lost, naming the server, and opened again by the
// next statement.
#include "moduleconfig.h"
#include "oracle/reportrun.h"

#include "core/error.h"
#include "data/global_library.h"
#include "data/talva7.h"
#include "reports/pickqueries.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace r13;

namespace {

QString serverDir()
{
    return qEnvironmentVariable("R13_TEST_SERVER_DIR", QStringLiteral(R13_SERVER_DIR));
}

QString readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// A statement as the server's administrator, through the mariadb client; its output.
QString adminSql(const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("mariadb"), {QStringLiteral("--defaults-file=") + serverDir() + QStringLiteral("/admin.cnf"),
                                        QStringLiteral("-N"), QStringLiteral("-B"), QStringLiteral("-e"), sql});
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << sql.toStdString() << ": " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Every field as text with its type; numbers and dates to 15 significant digits.
QStringList dump(db::ClientDataSet &ds, QStringList *head = nullptr)
{
    QStringList names;
    for (int f = 0; f < ds.fieldCount(); ++f)
        names << ds.fieldDef(f).name + QLatin1Char(':') + db::dataTypeName(ds.fieldDef(f).type);
    if (head)
        *head = names;
    QStringList rows;
    for (int r = 0; r < ds.recordCount(); ++r) {
        QStringList cells;
        for (int f = 0; f < ds.fieldCount(); ++f) {
            const Variant v = ds.valueAt(r, f);
            cells << (v.isNullOrEmpty() ? QStringLiteral("<null>") : v.isString() ? v.toString() : QString::number(v.toDouble(), 'g', 15));
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

class MariaDbServer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (serverDir().isEmpty())
            return;
        qputenv("R13_CONFIG", (serverDir() + QStringLiteral("/r13.conf")).toLocal8Bit());
    }

    void SetUp() override
    {
        if (serverDir().isEmpty() || !QFile::exists(serverDir() + QStringLiteral("/connection")))
            GTEST_SKIP() << "no plant server in " << serverDir().toStdString() << ": run through ctest -L server";
        m_server = library(readFile(serverDir() + QStringLiteral("/connection")));
        m_embedded = library(serverDir() + QStringLiteral("/plant.db"));
    }

    // The module's data module connected as the host connects it: role, national-language
    // parameters and company set up after connecting.
    static std::unique_ptr<data::TGlobal_Library> library(const QString &database)
    {
        auto lib = std::make_unique<data::TGlobal_Library>();
        db::Connection &c = lib->DBXConnection;
        c.setDatabase(database);
        c.setUserName(QStringLiteral("DEMO"));
        c.setPassword(QStringLiteral("demo"));
        c.params().setValue(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));
        c.open();
        return lib;
    }

    static QVariant scalar(db::Connection &c, const QString &sql)
    {
        db::Query q(c);
        q.setSql(sql);
        q.open();
        const Variant v = q.value(0);
        return v.isNullOrEmpty() ? QVariant() : v.isString() ? QVariant(v.toString()) : QVariant(v.toDouble());
    }

    std::unique_ptr<data::TGlobal_Library> m_server, m_embedded;
};

TEST_F(MariaDbServer, SessionSetUpRunsOnTheServer)
{
    db::Connection &c = m_server->DBXConnection;
    EXPECT_EQ(scalar(c, QStringLiteral("SELECT TRIM(USER) FROM DUAL")), QVariant(QStringLiteral("DEMO")));
    EXPECT_EQ(scalar(c, QStringLiteral("SELECT TALVA.PKG_TALVA.GET_EMPRESA FROM DUAL")), QVariant(1.0));
    m_server->SetEmpresa(2);
    EXPECT_EQ(scalar(c, QStringLiteral("SELECT TALVA.PKG_TALVA.GET_EMPRESA FROM DUAL")), QVariant(2.0));
    // Oracle has no empty text: what MariaDB gives as '' reads as NULL.
    EXPECT_EQ(scalar(c, QStringLiteral("SELECT SUBSTR('abc', 5) FROM DUAL")), QVariant());
}

// The report's statements under several filter sets, through the report's own binding routines.
// Rows that tie on every sort key may come in either order from two databases (Oracle promises
// none): the sort keys must come in the same sequence, and the rows be the same.
TEST_F(MariaDbServer, ReportAndLegendGiveTheEmbeddedRows)
{
    db::Connection &e = m_embedded->DBXConnection;
    const double firstSlaughter = scalar(e, QStringLiteral("SELECT MIN(DATA_ABATE) FROM TALVA_PEC.REGISTRO_ABATE")).toDouble();
    const double firstEntry = scalar(e, QStringLiteral("SELECT MIN(DATA_MOVIMENTO) FROM TALVA_PEC.PESAGEM_DESOSSA")).toDouble();
    ASSERT_GT(firstSlaughter, 0);
    // Two production orders of the report, and a qualification that some of their rows have.
    tests::ReportFilters withOrders;
    {
        db::ClientDataSet all;
        tests::runReport(e, QStringLiteral("Q_Relatorio"), {}, all);
        ASSERT_GT(all.recordCount(), 0);
        const int op = all.fieldIndex(QStringLiteral("OP"));
        withOrders.ops = {int(all.valueAt(0, op).toInt64()), int(all.valueAt(all.recordCount() - 1, op).toInt64())};
        db::Query ids(e);
        ids.setSql(QStringLiteral("SELECT ID_DESTINO_ABATE FROM TALVA_PEC.DESTINO_ABATE ORDER BY 1"));
        for (ids.open(); !ids.eof() && withOrders.destino == 0; ids.next()) {
            tests::ReportFilters f = withOrders;
            f.destino = int(ids.value(0).toInt64());
            db::ClientDataSet rows;
            tests::runReport(e, QStringLiteral("Q_Relatorio"), f, rows);
            if (rows.recordCount() > 0)
                withOrders.destino = f.destino;
        }
        ASSERT_NE(withOrders.destino, 0);
    }

    struct Case {
        const char *name;
        tests::ReportFilters f;
    };
    std::vector<Case> cases(4);
    cases[0].name = "all dates";
    cases[1].name = "a slaughter range (its last day up to 23:59:59)";
    cases[1].f.filtrarAbate = 1;
    cases[1].f.abate = dateOf(firstSlaughter) + 1;
    cases[1].f.abateFinal = dateOf(firstSlaughter) + 3;
    cases[2].name = "production orders, a qualification, ordered by time";
    cases[2].f = withOrders;
    cases[2].f.ordenacao = 1;
    cases[3].name = "an entry range without the sequestration rooms";
    cases[3].f.filtrarDesossa = 1;
    cases[3].f.inicial = firstEntry;
    cases[3].f.final_ = firstEntry + 2.5;
    cases[3].f.sequestro = 0;

    const QStringList sortKeys = {QStringLiteral("DATA_ENTRADA"), QStringLiteral("DATA_ABATE"), QStringLiteral("DESCRICAO"),
                                  QStringLiteral("OP"), QStringLiteral("CODIGO_SIF"), QStringLiteral("ORDEM"), QStringLiteral("BANDA")};
    for (const Case &c : cases) {
        for (const QString name : {QStringLiteral("Q_Relatorio"), QStringLiteral("Q_Legenda")}) {
            db::ClientDataSet a, b;
            tests::runReport(e, name, c.f, a);
            tests::runReport(m_server->DBXConnection, name, c.f, b);
            QStringList headA, headB;
            QStringList rowsA = dump(a, &headA), rowsB = dump(b, &headB);
            const std::string what = std::string(c.name) + ", " + name.toStdString();
            EXPECT_EQ(headA, headB) << what;
            ASSERT_EQ(rowsA.size(), rowsB.size()) << what;
            if (name == QLatin1String("Q_Relatorio")) {
                EXPECT_GT(rowsA.size(), 0) << what;
                for (int r = 0; r < a.recordCount(); ++r) {
                    for (const QString &k : sortKeys) {
                        const Variant va = a.valueAt(r, a.fieldIndex(k)), vb = b.valueAt(r, b.fieldIndex(k));
                        ASSERT_EQ(va.isNullOrEmpty() ? QString() : va.toString(), vb.isNullOrEmpty() ? QString() : vb.toString())
                            << what << ": sort key " << k.toStdString() << " of row " << r;
                    }
                }
            }
            std::sort(rowsA.begin(), rowsA.end());
            std::sort(rowsB.begin(), rowsB.end());
            for (int r = 0; r < rowsA.size(); ++r)
                ASSERT_EQ(rowsA[r].toStdString(), rowsB[r].toStdString()) << what << ": row " << r;
        }
    }
}

// The pick dialogs' statements and the module's lookups give what the embedded file gives.
TEST_F(MariaDbServer, PicksAndLookupsGiveTheEmbeddedRows)
{
    const double first = scalar(m_embedded->DBXConnection, QStringLiteral("SELECT MIN(DATA_MOVIMENTO) FROM TALVA_PEC.PESAGEM_DESOSSA")).toDouble();
    const QStringList texts = {
        reports::familyPickSql(),
        reports::qualificationPickSql(),
        reports::productionOrderPickSql(dateOf(first), dateOf(first) + 2),
        reports::sqlText(QStringLiteral("Q_LinhaProducao")),
        QStringLiteral("SELECT T.*  FROM (\n") + reports::familyPickSql() +
            QStringLiteral("\n) T \n/* Clausula WHERE */\nWHERE Upper(\"Descrição\") LIKE '%' || 'A' || '%' \n/* Clausula ORDER BY */\nORDER BY \"Código\""),
    };
    for (const QString &sql : texts) {
        QStringList rows[2];
        int i = 0;
        for (db::Connection *c : {&m_embedded->DBXConnection, &m_server->DBXConnection}) {
            db::Query q(*c);
            q.setSql(sql);
            db::ClientDataSet ds;
            ds.loadFrom(q);
            rows[i++] = dump(ds);
        }
        EXPECT_GT(rows[0].size(), 0) << sql.left(60).toStdString();
        EXPECT_EQ(rows[0], rows[1]) << sql.left(60).toStdString();
    }
    for (auto *lib : {m_embedded.get(), m_server.get()}) {
        EXPECT_TRUE(data::BuscaValorCampo(lib->DBXConnection, QStringLiteral("TALVA_PCP.FAMILIA"), QStringLiteral("DESCRICAO"),
                                          QStringLiteral("CODIGO_FAMILIA"), QString(), Variant::fromDouble(987654))
                        .isNull());
        EXPECT_GT(data::DataHoraServidor(lib->DBXConnection), 0);
    }
}

// Between beginRead() and endRead() the session sees the state of the beginning, whatever the
// server commits meanwhile; after it, the new state.
TEST_F(MariaDbServer, OneReadSeesOneCommittedState)
{
    db::Connection &c = m_server->DBXConnection;
    const QString count = QStringLiteral("SELECT COUNT(*) FROM TALVA_MAT.CAMARA");
    const double before = scalar(c, count).toDouble();
    const QString id = adminSql(QStringLiteral("SELECT MAX(ID_CAMARA) + 1000 FROM r13_plant.camara"));
    c.beginRead();
    scalar(c, count);
    adminSql(QStringLiteral("INSERT INTO r13_plant.camara (ID_CAMARA, NUMERO_CAMARA, DESCRICAO) VALUES (%1, 99, 'Nova')").arg(id));
    const double during = scalar(c, count).toDouble();
    c.endRead();
    const double after = scalar(c, count).toDouble();
    adminSql(QStringLiteral("DELETE FROM r13_plant.camara WHERE ID_CAMARA = %1").arg(id));
    EXPECT_EQ(during, before);
    EXPECT_EQ(after, before + 1);
}

// A session killed on the server: the statement says the connection to the server was lost, and
// the next statement opens a new one with the module's set-up (the role enabled again).
TEST_F(MariaDbServer, AKilledConnectionIsToldAndOpenedAgain)
{
    db::Connection &c = m_server->DBXConnection;
    const QString id = scalar(c, QStringLiteral("SELECT TRIM(USER) FROM DUAL")).toString();
    ASSERT_EQ(id, QStringLiteral("DEMO"));
    const QString session = adminSql(QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE USER = 'DEMO' ORDER BY ID DESC LIMIT 1"));
    adminSql(QStringLiteral("KILL CONNECTION ") + session);
    const int openings = c.openings();
    try {
        scalar(c, QStringLiteral("SELECT COUNT(*) FROM TALVA_MAT.CAMARA"));
        ADD_FAILURE() << "a statement ran on a killed connection";
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("connection to the database server"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("was lost"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("SOCKET="))) << e.message().toStdString();
    }
    EXPECT_GT(scalar(c, QStringLiteral("SELECT COUNT(*) FROM TALVA_MAT.CAMARA")).toDouble(), 0);
    EXPECT_EQ(c.openings(), openings + 1);
}

} // namespace
