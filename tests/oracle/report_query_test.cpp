// The report's SQL texts through the embedded driver on a small demo plant database: the filters
// of the report query and the shape of the legend, checked against the rows themselves.
#include "db/clientdataset.h"
#include "db/connection.h"
#include "db/query.h"
#include "db/oracle/translator.h"
#include "plantdb/catalog.h"
#include "plantdb/builder/demodata.h"
#include "plantdb/session.h"
#include "reports/reportresources.h"
#include "reportrun.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <sqlite3.h>

using namespace r13;

namespace {

// The same word goes to the generator of the demo plant, into the SET ROLE statement and into
// r13_set_role(), so the three must stay in step. openWithRole() appends it to its SQL without
// quotes, so it has to remain a plain word.
const QString kRolePassword = QStringLiteral("ROLE4TESTS");
// The generator takes this as its current day. The tests name fixed dates from 6 to 9 March 2025
// and expect rows on the 8th and 9th, so moving this day means moving those filters too.
const QDate kToday(2025, 3, 10);

// One plant file serves the whole suite, while each test gets its own connection with the role
// enabled. run() replaces the scratch rows of production orders before it opens the query, so a
// second run on the same connection doesn't inherit the orders of the first.
class ReportQuery : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = tests::makeDemoPlant(3000, kRolePassword, kToday);
    }
    // Deleting the QTemporaryDir also removes the folder with the plant file. GoogleTest has
    // destroyed the test objects by then, and their connections with them.
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        tests::openWithRole(m_conn, s_dir->filePath(QStringLiteral("plant.db")), QStringLiteral("DEMO"), QStringLiteral("demo"),
                            kRolePassword);
    }

    using Filters = tests::ReportFilters;

    void run(const QString &name, const Filters &f, db::ClientDataSet &ds) { tests::runReport(m_conn, name, f, ds); }
    static QVariant at(db::ClientDataSet &ds, int row, const char *field) { return tests::fieldAt(ds, row, field); }

    static inline QTemporaryDir *s_dir = nullptr;
    db::Connection m_conn;
};

TEST_F(ReportQuery, AllFourBranchesComeBackWithTheReportColumns)
{
    db::ClientDataSet ds;
    run(QStringLiteral("Q_Relatorio"), {}, ds);
    ASSERT_GT(ds.recordCount(), 0);
    // Fatal, because fieldDef(28) below needs the last of the 29 columns to exist.
    ASSERT_EQ(ds.fieldCount(), 29);
    EXPECT_EQ(ds.fieldDef(0).name, QStringLiteral("DATA_ENTRADA"));
    EXPECT_EQ(ds.fieldDef(0).type, db::DataType::DateTime);
    EXPECT_EQ(ds.fieldDef(28).name, QStringLiteral("ORDEM"));
    // No column tells which branch a row came from, so rows are recognised by which fields are
    // filled. One matching row anywhere in the result is enough to set a flag.
    bool withoutLot = false, pieceLot = false, received = false;
    for (int r = 0; r < ds.recordCount(); ++r) {
        const bool lot = at(ds, r, "ID_LOTE_ENTRADA").isValid();
        withoutLot = withoutLot || !lot;
        // Branch 3 has no slaughter sequence and no lot; branch 4 shows the tracked item's SIF.
        pieceLot = pieceLot || (lot && !at(ds, r, "LOTE").isValid() && !at(ds, r, "NUMERO_DIA").isValid() &&
                                at(ds, r, "ORDEM").toDouble() == 0);
        const QString d = at(ds, r, "DESCRICAO").toString();
        received = received || (lot && (d == QLatin1String("PA") || d.contains(QLatin1Char('-'))));
    }
    EXPECT_TRUE(withoutLot);
    EXPECT_TRUE(pieceLot);
    EXPECT_TRUE(received);
}

TEST_F(ReportQuery, DateRangesAreInclusiveAndIgnoredWhenTheirFlagIsOff)
{
    Filters f;
    // From and to are the same day, so an exclusive bound on either side would return nothing and
    // fail the row count check below.
    f.abate = f.abateFinal = encodeDate(2025, 3, 8);
    f.inicial = encodeDateTime(2025, 3, 9, 6, 0, 0);
    f.final_ = encodeDateTime(2025, 3, 9, 14, 0, 0);
    db::ClientDataSet all, abate, desossa;
    run(QStringLiteral("Q_Relatorio"), f, all);  // both flags 0: the dates do nothing
    f.filtrarAbate = 1;
    run(QStringLiteral("Q_Relatorio"), f, abate);
    // The slaughter flag goes off again so that the last run is narrowed by the deboning times
    // alone; its dates stay set and must have no effect.
    f.filtrarAbate = 0;
    f.filtrarDesossa = 1;
    run(QStringLiteral("Q_Relatorio"), f, desossa);
    // Without rows the loops below would pass having checked nothing.
    ASSERT_GT(abate.recordCount(), 0);
    ASSERT_GT(desossa.recordCount(), 0);
    EXPECT_GT(all.recordCount(), abate.recordCount());
    for (int r = 0; r < abate.recordCount(); ++r)
        EXPECT_EQ(toQDate(at(abate, r, "DATA_ABATE").toDouble()), QDate(2025, 3, 8));
    for (int r = 0; r < desossa.recordCount(); ++r) {
        const QDateTime t = toQDateTime(at(desossa, r, "DATA_MOVIMENTO").toDouble());
        EXPECT_GE(t, QDateTime(QDate(2025, 3, 9), QTime(6, 0, 0)));
        EXPECT_LE(t, QDateTime(QDate(2025, 3, 9), QTime(14, 0, 0)));
    }
}

TEST_F(ReportQuery, OrdemIsTheDeboningTimeDayFirstAndRowsSortWithNullsLast)
{
    Filters f;
    f.ordenacao = 1;
    db::ClientDataSet ds;
    run(QStringLiteral("Q_Relatorio"), f, ds);
    ASSERT_GT(ds.recordCount(), 0);
    for (int r = 0; r < ds.recordCount(); ++r) {
        // The expected number is the time written day first: 9 March 2025 06:05:07 gives
        // "09032025060507", which becomes 9032025060507. Comparing as integers drops the leading
        // zero on both sides, and at most 14 digits fit a double exactly.
        const QString digits = toQDateTime(at(ds, r, "DATA_MOVIMENTO").toDouble()).toString(QStringLiteral("ddMMyyyyHHmmss"));
        EXPECT_EQ(qint64(at(ds, r, "ORDEM").toDouble()), digits.toLongLong()) << "row " << r;
    }
    f.ordenacao = 0;
    run(QStringLiteral("Q_Relatorio"), f, ds);
    // Within one entry date, order, SIF: a row without ORDEM (received without tracked item)
    // never comes before one with it.
    for (int r = 1; r < ds.recordCount(); ++r) {
        // Two NULLs compare equal here, as both are invalid QVariants, so rows that lack the same
        // field still count as one group. Across a group boundary ORDEM may start again, hence the
        // check only inside a group.
        const bool sameGroup = at(ds, r, "DATA_ENTRADA") == at(ds, r - 1, "DATA_ENTRADA") &&
                               at(ds, r, "DATA_ABATE") == at(ds, r - 1, "DATA_ABATE") &&
                               at(ds, r, "DESCRICAO") == at(ds, r - 1, "DESCRICAO") && at(ds, r, "OP") == at(ds, r - 1, "OP") &&
                               at(ds, r, "CODIGO_SIF") == at(ds, r - 1, "CODIGO_SIF");
        // Looking at neighbours is enough: if a NULL stood anywhere before a value within a group,
        // some adjacent pair would go from NULL to a value.
        if (sameGroup)
            EXPECT_FALSE(!at(ds, r - 1, "ORDEM").isValid() && at(ds, r, "ORDEM").isValid()) << "row " << r;
    }
}

TEST_F(ReportQuery, ProductionOrdersAndSequestrationRoomsFilter)
{
    db::ClientDataSet all;
    run(QStringLiteral("Q_Relatorio"), {}, all);
    ASSERT_GT(all.recordCount(), 1);
    // The order is taken from the data, so the test doesn't depend on the numbers the generator
    // hands out.
    const int op = int(at(all, 0, "OP").toDouble());
    Filters f;
    f.ops = {op};
    db::ClientDataSet one;
    run(QStringLiteral("Q_Relatorio"), f, one);
    ASSERT_GT(one.recordCount(), 0);
    EXPECT_LT(one.recordCount(), all.recordCount());
    for (int r = 0; r < one.recordCount(); ++r)
        EXPECT_EQ(int(at(one, r, "OP").toDouble()), op);

    // Without sequestration rooms: fewer rows, rows without a room stay.
    db::Query rooms(m_conn);
    // The rooms to exclude are read from the plant itself, through the same connection, rather
    // than from the report under test.
    rooms.setSql(QStringLiteral("SELECT NUMERO_CAMARA FROM TALVA_MAT.CAMARA WHERE TIPO_CAMARA = 'S'"));
    rooms.open();
    QSet<int> sequestration;
    for (; !rooms.eof(); rooms.next())
        sequestration.insert(int(rooms.value(0).toDouble()));
    Filters g;
    // The default is 1, which keeps these rooms; the unfiltered run above relied on it.
    g.sequestro = 0;
    db::ClientDataSet kept;
    run(QStringLiteral("Q_Relatorio"), g, kept);
    EXPECT_LT(kept.recordCount(), all.recordCount());
    for (int r = 0; r < kept.recordCount(); ++r) {
        const QVariant room = at(kept, r, "CAMARA");
        EXPECT_TRUE(!room.isValid() || !sequestration.contains(int(room.toDouble())));
    }
}

TEST_F(ReportQuery, ChileSuffixFollowsTheSide)
{
    db::ClientDataSet ds;
    run(QStringLiteral("Q_Relatorio"), {}, ds);
    int checked = 0;
    for (int r = 0; r < ds.recordCount(); ++r) {
        const QVariant a = at(ds, r, "CLASSIFICACAO_CHILE_A"), b = at(ds, r, "CLASSIFICACAO_CHILE_B");
        // Rows with neither classification have no suffix to compare.
        if (!a.isValid() && !b.isValid())
            continue;
        const QString side = at(ds, r, "BANDA").toString();
        // A row of side A with "X" in CLASSIFICACAO_CHILE_A must have a DESTINO ending in "-X",
        // whatever stands in the B column. For a side other than A or B the expected ending is
        // just the hyphen.
        const QString own = side == QLatin1String("A") ? a.toString() : side == QLatin1String("B") ? b.toString() : QString();
        EXPECT_TRUE(at(ds, r, "DESTINO").toString().endsWith(QLatin1Char('-') + own)) << "row " << r;
        ++checked;
    }
    // Guards against a result in which the loop skipped all rows.
    EXPECT_GT(checked, 0);
}

TEST_F(ReportQuery, LegendCountsAndWeighsEveryQualificationOfTheReport)
{
    db::ClientDataSet report, legend;
    run(QStringLiteral("Q_Relatorio"), {}, report);
    run(QStringLiteral("Q_Legenda"), {}, legend);
    ASSERT_GT(legend.recordCount(), 0);
    ASSERT_EQ(legend.fieldCount(), 10);
    QSet<QString> seen;
    bool twice = false;
    for (int r = 0; r < legend.recordCount(); ++r) {
        const double cuts = at(legend, r, "QUANTIDADE_TRASEIRO").toDouble() + at(legend, r, "QUANTIDADE_DIANTEIRO").toDouble() +
                            at(legend, r, "QUANTIDADE_PA").toDouble();
        // The three cuts may add up to less than the count of the row, but never to more.
        EXPECT_LE(cuts, at(legend, r, "QUANTIDADE_CLASSIFICACAO").toDouble()) << "row " << r;
        const QString d = at(legend, r, "DESCRICAO_DESTINO").toString();
        // Looked up before the insert below, otherwise the first row would already count as a
        // repeat.
        twice = twice || seen.contains(d);
        seen.insert(d);
        if (r > 0)
            EXPECT_LE(at(legend, r - 1, "DESCRICAO_DESTINO").toString(), d);
    }
    // A qualification met by two selects gives two rows.
    EXPECT_TRUE(twice);
}

// The legend's totals per qualification and cut by plain grouping are the Part's window totals,
// row for row, under each filter the legend takes.
TEST_F(ReportQuery, TheLegendByGroupingIsTheLegendByWindowTotals)
{
    db::ClientDataSet all;
    run(QStringLiteral("Q_Relatorio"), {}, all);
    ASSERT_GT(all.recordCount(), 0);
    const int op = int(at(all, 0, "OP").toDouble());
    // Each case names only the filters it changes; the rest keep the defaults of ReportFilters,
    // such as sequestro = 1. Designated initializers must follow the order in which that struct
    // declares its fields.
    const struct {
        const char *what;
        Filters filters;
    } cases[] = {
        {"everything", {}},
        {"no sequestration rooms", {.sequestro = 0}},
        {"hindquarters", {.referencia = 1}},
        {"point of the brisket", {.referencia = 2}},
        {"forequarters", {.referencia = 3}},
        {"one qualification", {.destino = 1}},
        {"slaughter dates", {.filtrarAbate = 1, .abate = encodeDate(2025, 3, 6), .abateFinal = encodeDate(2025, 3, 8)}},
        {"deboning entries",
         {.filtrarDesossa = 1, .inicial = encodeDateTime(2025, 3, 9, 6, 0, 0), .final_ = encodeDateTime(2025, 3, 9, 14, 0, 0)}},
        {"one production order", {.ops = {op}}},
    };
    // A fatal assertion in the helper returns from the helper only, so the remaining cases still
    // run; the label tells which one failed.
    for (const auto &k : cases)
        tests::expectSameLegendAsByWindows(m_conn, k.filters, k.what);
}

// The databases a statement opens a transaction on, by name and in order, as SQLite's own plan
// says.
std::string databasesRead(sqlite3 *db, const QString &sql)
{
    QHash<int, QString> names;
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA database_list", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        names.insert(sqlite3_column_int(s, 0), QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 1))));
    sqlite3_finalize(s);
    QStringList read;
    // EXPLAIN lists the compiled program without running it, so the parameters can stay unbound
    // and the INSERT case writes nothing.
    const QByteArray explain = (QStringLiteral("EXPLAIN ") + sql).toUtf8();
    if (sqlite3_prepare_v2(db, explain.constData(), -1, &s, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << "\n" << sql.toStdString();
        return std::string();
    }
    // Column 1 of an EXPLAIN row is the opcode and column 2 its first operand, which for
    // Transaction is the index of the database.
    while (sqlite3_step(s) == SQLITE_ROW)
        if (qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)), "Transaction") == 0)
            read << names.value(sqlite3_column_int(s, 2));
    sqlite3_finalize(s);
    // Sorting makes the result independent of the order in the plan. Capitals sort before small
    // letters, so a statement on both databases gives "TALVA main".
    read.sort();
    return read.join(QLatin1Char(' ')).toStdString();
}

// SQLite takes one snapshot per database a statement reads. The session attaches the plant file
// under each of its schema names, so a statement that named the schemas would read the one file
// through five snapshots, and a writer committing between them could show it a state of the
// plant that never was. Translated statements read the file through main alone (and the private
// scratch table through TALVA, which no one else writes).
TEST_F(ReportQuery, EachTranslatedStatementReadsThePlantFileThroughOneDatabase)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(s_dir->filePath(QStringLiteral("plant.db"))).constData(), &db,
                              SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    {
        // The session and the catalog are built on db, so the inner block ends their lives before
        // sqlite3_close().
        const auto session = plantdb::openSession(db, QStringLiteral("DEMO"), QStringLiteral("demo"));
        // Translated SQL can call these functions, and SQLite must know them when databasesRead()
        // prepares the statement.
        oracle::registerFunctions(db);
        const QByteArray role = QStringLiteral("SELECT r13_set_role('TALVA_USER', '%1')").arg(kRolePassword).toUtf8();
        ASSERT_EQ(sqlite3_exec(db, role.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        const plantdb::PlantCatalog catalog(db);
        // Spelled exactly as databasesRead() returns them: sorted and separated by one space.
        const char *const plant = "main", *const withScratch = "TALVA main", *const scratch = "TALVA";
        const struct {
            QString sql;
            const char *read;
        } cases[] = {
            {reports::sqlText(QStringLiteral("Q_Relatorio")), withScratch},
            {reports::sqlText(QStringLiteral("Q_Legenda")), withScratch},
            {reports::sqlText(QStringLiteral("Q_LinhaProducao")), plant},
            {reports::sqlText(QStringLiteral("Q_Familia")), plant},
            {QStringLiteral("INSERT INTO TALVA.CLAUSULA_IN ( CHAVE , NUMERO ) VALUES ( :CHAVE , :DADOS )"), scratch},
        };
        for (const auto &c : cases) {
            const oracle::TranslateResult r = oracle::translate(c.sql, catalog);
            ASSERT_TRUE(r.ok) << r.error.toStdString();
            EXPECT_EQ(databasesRead(db, r.translation.sql), c.read) << c.sql.left(200).toStdString();
        }
    }
    sqlite3_close(db);
}

} // namespace
