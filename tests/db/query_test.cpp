// Connection, query and client-side dataset against a real plant database file, in SQLite's own
// dialect so that these tests stand apart from the Oracle translator.
#include "qtprinters.h"
#include "db/clientdataset.h"
#include "core/error.h"
#include "db/query.h"
#include "plantdb/embeddeddriver.h"
#include "plantdb/builder/plantfile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace r13;
using namespace r13::db;

// The tests connect to plant database files through the embedded driver.
static const bool g_embeddedDriver = (r13::plantdb::registerEmbeddedDriver(), true);

namespace {

// Gives each test its own database file with one user and a few rows. A test makes its own
// Connection and passes it to connect(), which only fills in the settings; the session starts at
// open() or when a query first needs it.
class QueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The database is created inside this folder, so without it the rest of the set-up has
        // nothing to stand on.
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("plant.db"));
        plantdb::CreateOptions opt;
        opt.rolePassword = QStringLiteral("ROLEPW");
        opt.users = {{QStringLiteral("ANA"), QStringLiteral("ana-pw"), {1}}};
        opt.hashIterations = 1000;
        plantdb::createDatabase(m_path, opt);
        plantdb::PlantFile f(m_path);
        // The two families differ in code, in ATIVO and in having a description, so a filter on
        // code 10 finds one row and an ordered read ends on a null text.
        f.insert(QStringLiteral("FAMILIA"), {{"ID_FAMILIA", 1}, {"CODIGO_FAMILIA", 10}, {"DESCRICAO", "TRASEIRO"}, {"ATIVO", 1}, {"REFERENCIA_RASTREABILIDADE", 1}});
        f.insert(QStringLiteral("FAMILIA"), {{"ID_FAMILIA", 2}, {"CODIGO_FAMILIA", 20}, {"DESCRICAO", QVariant()}, {"ATIVO", 0}, {"REFERENCIA_RASTREABILIDADE", 3}});
        f.insert(QStringLiteral("TABELA_PCP"), {{"ID_TABELA_PCP", 7}, {"DESCRICAO", "OP 7"}, {"DATA_ABERTURA", QDateTime(QDate(2025, 3, 10), QTime(6, 30))}});
    }

    // Nothing is opened here, so a test can still replace single settings afterwards, as the
    // connection failure test does with the database path and the set-up step.
    void connect(Connection &c, const QString &user = QStringLiteral("ANA"), const QString &pw = QStringLiteral("ana-pw"))
    {
        c.setDatabase(m_path);
        c.setUserName(user);
        c.setPassword(pw);
        // With this setting the statements are taken as SQLite text, which the recursive queries
        // and r13_ functions below need.
        c.params().setValue(QStringLiteral("SQLDialect"), QStringLiteral("SQLite"));
        // Runs as part of opening the connection. The role password has to equal the one given to
        // createDatabase in SetUp, or the open fails.
        c.setAfterConnect([](Connection &conn) {
            Query q(conn);
            q.setSql(QStringLiteral("SELECT r13_set_role('TALVA_USER', 'ROLEPW')"));
            q.execSql();
        });
    }

    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace

TEST_F(QueryTest, OpensOnFirstUseAndBindsByNameWithoutRegardToCase)
{
    Connection c;
    connect(c);
    EXPECT_FALSE(c.isOpen());
    Query q(c);
    // Three placeholders make two parameters, because :Ativo and :ATIVO are the same name. One
    // value set through "ativo" fills both places.
    q.setSql(QStringLiteral("SELECT DESCRICAO FROM TALVA_PCP.FAMILIA\nWHERE CODIGO_FAMILIA = :1 AND ATIVO = :Ativo AND ATIVO = :ATIVO"));
    ASSERT_EQ(q.params().size(), 2);
    q.paramByName(QStringLiteral("1")).setAsFloat(10);
    q.paramByName(QStringLiteral("ativo")).setAsInteger(1);
    // The connection was still closed until here; opening the query opens it first.
    q.open();
    EXPECT_TRUE(c.isOpen());
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.fieldByName(QStringLiteral("descricao")).asString(), QStringLiteral("TRASEIRO"));
    q.next();
    EXPECT_TRUE(q.eof());
}

TEST_F(QueryTest, DateParametersAndColumnsAreDayCounts)
{
    Connection c;
    connect(c);
    Query q(c);
    // The day starts at 45726.0 once 17:00 is dropped, and the range ends at 45726.99999. The
    // stored 06:30 is about 45726.27 and lies inside. Had the time been kept, the range would
    // start near 45726.71 and miss the row.
    q.setSql(QStringLiteral("SELECT DATA_ABERTURA, ID_TABELA_PCP FROM TALVA_PCP.TABELA_PCP WHERE DATA_ABERTURA BETWEEN :D AND :D + 0.99999"));
    q.paramByName(QStringLiteral("D")).setAsDate(encodeDateTime(2025, 3, 10, 17, 0, 0));  // the time is dropped
    q.open();
    ASSERT_FALSE(q.eof());
    // This connection has no type map rules, so the columns keep the driver's own kinds, DateTime
    // and BCD.
    EXPECT_EQ(q.fieldByName(QStringLiteral("DATA_ABERTURA")).dataType(), DataType::DateTime);
    EXPECT_EQ(q.fieldByName(QStringLiteral("DATA_ABERTURA")).asDateTime(), encodeDateTime(2025, 3, 10, 6, 30, 0));
    EXPECT_EQ(q.fieldByName(QStringLiteral("ID_TABELA_PCP")).dataType(), DataType::BCD);
}

TEST_F(QueryTest, TypeMapRulesShapeTheDataset)
{
    Connection c;
    connect(c);
    // The rules are set on the connection before the query is opened, and they decide the kind of
    // value that reaches the dataset: Int32 arrives as varInteger and SByte as varShortInt.
    c.setTypeMapRules({{DataType::BCD, 5, 8, 0, 0, DataType::Int32},
                       {DataType::BCD, 0, 2, 0, 0, DataType::SByte},
                       {DataType::DateTime, -1, -1, -1, -1, DataType::DateTimeStamp}});
    Query q(c);
    q.setSql(QStringLiteral("SELECT CODIGO_FAMILIA, REFERENCIA_RASTREABILIDADE, DESCRICAO FROM TALVA_PCP.FAMILIA ORDER BY 1"));
    ClientDataSet ds;
    // The query is not opened beforehand; loadFrom runs it and copies its rows.
    ds.loadFrom(q);
    ASSERT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("CODIGO_FAMILIA")).dataType(), DataType::Int32);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("CODIGO_FAMILIA")).value().type(), varInteger);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("REFERENCIA_RASTREABILIDADE")).value().type(), varShortInt);
    // The rows are ordered by code, so the second one is code 20, whose description is null.
    ds.next();
    EXPECT_TRUE(ds.fieldByName(QStringLiteral("DESCRICAO")).isNull());
}

TEST_F(QueryTest, ErrorsNameWhatIsWrong)
{
    Connection c;
    connect(c);
    Query q(c, QStringLiteral("Q_Teste"));
    q.setSql(QStringLiteral("SELECT 1 X FROM TALVA_PCP.FAMILIA WHERE ID_FAMILIA = :ID"));
    // Turns an expected exception into its text. The marker for "no error" matches none of the
    // expected fragments, so a call that wrongly succeeds fails its check.
    auto message = [](auto &&f) {
        try {
            f();
        } catch (const Error &e) {
            return e.message();
        }
        return QStringLiteral("<no error>");
    };
    EXPECT_TRUE(message([&] { q.paramByName(QStringLiteral("OUTRO")); }).contains(QStringLiteral("'OUTRO' not found")));
    // A parameter that was never given a value stops the open with its name in the message; it is
    // not sent as a null.
    EXPECT_TRUE(message([&] { q.open(); }).contains(QStringLiteral("'ID' has no value")));
    q.paramByName(QStringLiteral("id")).setAsInteger(1);
    q.open();
    // The query has to be open at this point, since the fields come from its result.
    EXPECT_TRUE(message([&] { q.fieldByName(QStringLiteral("NOPE")); }).contains(QStringLiteral("Field 'NOPE' not found")));
    q.setSql(QStringLiteral("SELECT NOPE FROM TALVA_PCP.FAMILIA"));
    EXPECT_TRUE(message([&] { q.open(); }).contains(QStringLiteral("NOPE")));
    // A rejected statement is quoted in the message, but never a role password inside it.
    q.setSql(QStringLiteral("SET ROLE TALVA_USER IDENTIFIED BY S3CRETPW"));
    // SQLite has no SET ROLE statement, so this text is rejected and ends up quoted in the error,
    // where the password must be masked.
    const QString text = message([&] { q.execSql(); });
    EXPECT_TRUE(text.contains(QStringLiteral("IDENTIFIED BY ***"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("S3CRETPW")));
}

TEST_F(QueryTest, ConnectionFailuresLeaveItClosed)
{
    struct Case {
        const char *name;
        QString database, user, password;
        const char *expected;
    } cases[] = {
        {"missing file", m_dir.filePath("none.db"), "ANA", "ana-pw", "does not exist"},
        {"wrong password", m_path, "ANA", "wrong", ""},
        {"unknown user", m_path, "NOBODY", "ana-pw", ""},
    };
    for (const Case &k : cases) {
        Connection c;
        connect(c, k.user, k.password);
        // Replaces the path that connect() has just set; only the missing file case gives a
        // different one.
        c.setDatabase(k.database);
        try {
            c.open();
            ADD_FAILURE() << k.name << ": opened";
        } catch (const DatabaseError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(k.expected))) << k.name << ": " << e.message().toStdString();
            // Error texts may reach logs or the screen, so the user's password must not appear in
            // them.
            EXPECT_FALSE(e.message().contains(QLatin1String("ana-pw"))) << k.name;
        }
        EXPECT_FALSE(c.isOpen()) << k.name;
    }
    // A failing session set-up closes the connection again.
    Connection c;
    // The login itself is valid here. Only the replaced set-up step fails, after the session has
    // begun, so open() has to undo a connection that was already made.
    connect(c);
    c.setAfterConnect([](Connection &conn) {
        Query q(conn);
        q.setSql(QStringLiteral("SELECT r13_set_role('TALVA_USER', 'WRONG')"));
        q.execSql();
    });
    EXPECT_THROW(c.open(), DatabaseError);
    EXPECT_FALSE(c.isOpen());
}

// The copy on a worker: rows readable as they arrive, the same values as a copy on this thread,
// the connection waited for while the worker holds it, and an error in the middle of the rows
// kept for the reader.
namespace {
// Row index r holds i = r + 1 for 20000 rows. TEXTO takes just seven values, T0 to T6, and TALVEZ
// is null in every third row. For example, row 2 has i = 3, so its TEXTO is T3 and its TALVEZ is
// null.
const char *const kCounting =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
    "SELECT i AS N, 'T' || (i % 7) AS TEXTO, i * 0.5 AS METADE, CASE WHEN i % 3 = 0 THEN NULL ELSE i END AS TALVEZ FROM n";
}

TEST_F(QueryTest, LoadingOnAWorkerGivesTheSameRowsAsLoadingHere)
{
    Connection c;
    connect(c);
    Query here(c), there(c);
    here.setSql(QString::fromLatin1(kCounting));
    there.setSql(QString::fromLatin1(kCounting));
    ClientDataSet expected, loaded;
    // loadFrom returns when all rows are copied, so the shared connection is free again before the
    // worker starts on the second query. startLoading returns while rows may still be arriving.
    expected.loadFrom(here);
    loaded.startLoading(there);
    // Read from the end backwards first: the reader waits for rows still on their way.
    for (int row : {19999, 0, 64, 12345}) {
        // rowReady waits for the row asked for, so valueAt may be called only after it has
        // returned true.
        ASSERT_TRUE(loaded.rowReady(row));
        for (int f = 0; f < 4; ++f)
            EXPECT_EQ(loaded.valueAt(row, f), expected.valueAt(row, f)) << "row " << row << " field " << f;
    }
    // One past the last index: the answer is false once the load has ended without such a row, and
    // no error is raised.
    EXPECT_FALSE(loaded.rowReady(20000));
    EXPECT_EQ(loaded.recordCount(), 20000);
    // The worker also keeps equal texts once: 20000 rows share seven strings.
    EXPECT_EQ(loaded.distinctTexts(), 7);
    EXPECT_EQ(loaded.fieldByName("TEXTO").asString(), QStringLiteral("T1"));  // stands on the first record
    EXPECT_TRUE(loaded.valueAt(2, 3).isNull());
}

TEST_F(QueryTest, EditsAfterLoadingShareTheLoadedTexts)
{
    Connection c;
    connect(c);
    Query q(c);
    q.setSql(QString::fromLatin1(kCounting));
    ClientDataSet loaded;
    loaded.loadFrom(q);
    ASSERT_EQ(loaded.distinctTexts(), 7);
    // Row 0 held T1. The new text T3 is already among the loaded ones, so the count stays at
    // seven, and T1 is still used by other rows.
    loaded.setValueAt(0, 1, Variant::fromString(QStringLiteral("T3")));  // a text the rows brought
    EXPECT_EQ(loaded.distinctTexts(), 7);
    loaded.setValueAt(1, 1, Variant::fromString(QStringLiteral("novo")));
    // A text not met before adds one entry. Row 1 gave up its T2, but other rows still hold it.
    EXPECT_EQ(loaded.distinctTexts(), 8);
    EXPECT_EQ(loaded.valueAt(0, 1).toString(), QStringLiteral("T3"));
    EXPECT_EQ(loaded.valueAt(1, 1).toString(), QStringLiteral("novo"));
    // Row 2 brought T3 itself, and the edits to its neighbours leave its text as it was.
    EXPECT_EQ(loaded.valueAt(2, 1).toString(), QStringLiteral("T3"));
}

TEST_F(QueryTest, AnotherQueryWaitsForTheWorkerToReleaseTheConnection)
{
    Connection c;
    connect(c);
    Query fetched(c);
    fetched.setSql(QString::fromLatin1(kCounting));
    ClientDataSet ds;
    // From here the worker holds the connection until its rows are fetched, so the next query on
    // the same connection has to wait its turn.
    ds.startLoading(fetched);
    Query other(c);
    other.setSql(QStringLiteral("SELECT COUNT(*) FROM TALVA_PCP.FAMILIA"));
    other.open();  // waits while the worker holds the connection, then runs
    EXPECT_EQ(other.value(0).toInt64(), 2);
    // The second query neither cut the load short nor mixed into it: all rows are there.
    EXPECT_EQ(ds.recordCount(), 20000);
}

TEST_F(QueryTest, AnErrorAmidTheRowsReachesTheReader)
{
    Connection c;
    connect(c);
    Query q(c);
    // The failure comes at i = 5000, which is row index 4999, after thousands of rows have already
    // been delivered.
    q.setSql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9000) "
                            "SELECT CASE WHEN i = 5000 THEN r13_raise('ORA-20001: no more') ELSE i END AS N FROM n"));
    ClientDataSet ds;
    ds.startLoading(q);
    // Row 8000 lies beyond the failure and can never arrive, so the wait ends with the worker's
    // error, thrown on the reader's thread.
    EXPECT_THROW(ds.rowReady(8000), DatabaseError);
    // The error is kept and not used up by the first throw, so a later wait reports it again.
    EXPECT_THROW(ds.waitForLoad(), DatabaseError);
    EXPECT_TRUE(ds.rowReady(4095));  // what arrived before the error stays readable
    // Index 4095 holds i = 4096, which comes before the failing row.
    EXPECT_EQ(ds.valueAt(4095, 0).toInt64(), 4096);
    // Closing ends the failed load, and the connection can then serve another query.
    ds.close();
    EXPECT_FALSE(ds.isActive());
    // The connection is free again.
    Query again(c);
    again.setSql(QStringLiteral("SELECT 1"));
    again.open();
    EXPECT_EQ(again.value(0).toInt64(), 1);
}
