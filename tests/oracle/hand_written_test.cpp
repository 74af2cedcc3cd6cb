// The translated report query against the same report written by hand for SQLite
// (bench/sql/q_relatorio_sqlite.sql, the benchmark's yardstick) on a small demo plant database:
// the two are written independently, so equal rows under every filter catch a translation that
// drifts from Oracle's meaning and keep the benchmark's comparison honest.
#include "db/clientdataset.h"
#include "db/connection.h"
#include "db/query.h"
#include "plantdb/builder/demodata.h"
#include "reportrun.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

using namespace r13;

namespace {

const QString kRolePassword = QStringLiteral("ROLE4TESTS");

// Rows as text, one line per row: NULL and empty alike (Oracle has no empty string), numbers and
// dates as day counts (the hand-written text gives dates as bare numbers).
QStringList rowTexts(db::ClientDataSet &ds)
{
    QStringList rows;
    for (int r = 0; r < ds.recordCount(); ++r) {
        QStringList fields;
        for (int f = 0; f < ds.fieldCount(); ++f) {
            const Variant v = ds.valueAt(r, f);
            if (v.isNullOrEmpty() || (v.isString() && v.toString().isEmpty()))
                fields << QStringLiteral("<null>");
            else
                fields << (v.isString() ? v.toString() : QString::number(v.toDouble(), 'g', 15));
        }
        rows << fields.join(QLatin1Char('|'));
    }
    return rows;
}

class HandWritten : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = tests::makeDemoPlant(2000, kRolePassword, QDate(2025, 3, 10));
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        QFile file(QStringLiteral(R13_HAND_WRITTEN_SQL));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << R13_HAND_WRITTEN_SQL;
        m_hand = QString::fromUtf8(file.readAll());
        const QString path = s_dir->filePath(QStringLiteral("plant.db"));
        tests::openWithRole(m_oracle, path, QStringLiteral("DEMO"), QStringLiteral("demo"), kRolePassword);
        // The same logon on a connection that speaks SQLite, whose role is enabled by the
        // session function itself.
        m_sqlite.setDatabase(path);
        m_sqlite.setUserName(QStringLiteral("DEMO"));
        m_sqlite.setPassword(QStringLiteral("demo"));
        m_sqlite.params().setValue(QStringLiteral("SQLDialect"), QStringLiteral("SQLite"));
        m_sqlite.setAfterConnect([](db::Connection &c) {
            db::Query q(c);
            q.setSql(QStringLiteral("SELECT r13_set_role('TALVA_USER', :p)"));
            q.paramByName(QStringLiteral("p")).setAsString(kRolePassword);
            q.open();
        });
        m_sqlite.open();
    }

    // The hand-written text with the same filters; its scratch list of orders is its own.
    QStringList handRows(const tests::ReportFilters &f)
    {
        db::Query del(m_sqlite);
        del.setSql(QStringLiteral("DELETE FROM TALVA.CLAUSULA_IN WHERE CHAVE = 1"));
        del.execSql();
        for (int op : f.ops) {
            db::Query ins(m_sqlite);
            ins.setSql(QStringLiteral("INSERT INTO TALVA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, :n)"));
            ins.paramByName(QStringLiteral("n")).setAsInteger(op);
            ins.execSql();
        }
        db::Query q(m_sqlite);
        q.setSql(m_hand);
        tests::bindReport(q, f);
        db::ClientDataSet ds(QStringLiteral("hand"));
        ds.loadFrom(q);
        return rowTexts(ds);
    }

    static inline QTemporaryDir *s_dir = nullptr;
    db::Connection m_oracle, m_sqlite{QStringLiteral("SQLite")};
    QString m_hand;
};

TEST_F(HandWritten, GivesTheTranslatedReportsRowsInItsOrder)
{
    struct Case {
        const char *name;
        tests::ReportFilters f;
    };
    auto with = [](auto change) {
        tests::ReportFilters f;
        change(f);
        return f;
    };
    const Case cases[] = {
        {"no filters", {}},
        {"line 2", with([](auto &f) { f.line = 2; })},
        {"ordered by deboning time", with([](auto &f) { f.ordenacao = 1; })},
        {"hindquarters", with([](auto &f) { f.referencia = 1; })},
        {"ponta de agulha", with([](auto &f) { f.referencia = 2; })},
        {"forequarters without sequestration", with([](auto &f) { f.referencia = 3; f.sequestro = 0; })},
        {"one qualification", with([](auto &f) { f.destino = 2; })},
        {"one slaughter day",
         with([](auto &f) { f.filtrarAbate = 1; f.abate = f.abateFinal = encodeDate(2025, 3, 8); })},
        {"eight hours of deboning", with([](auto &f) {
             f.filtrarDesossa = 1;
             f.inicial = encodeDateTime(2025, 3, 9, 6, 0, 0);
             f.final_ = encodeDateTime(2025, 3, 9, 14, 0, 0);
         })},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db::ClientDataSet translated;
        tests::runReport(m_oracle, QStringLiteral("Q_Relatorio"), c.f, translated);
        const QStringList expected = rowTexts(translated);
        const QStringList hand = handRows(c.f);
        EXPECT_FALSE(expected.isEmpty());
        ASSERT_EQ(hand.size(), expected.size());
        for (int r = 0; r < expected.size(); ++r)
            ASSERT_EQ(hand[r], expected[r]) << "row " << r;
    }
    // With a production-order list: the first order of the unfiltered report.
    db::ClientDataSet all;
    tests::runReport(m_oracle, QStringLiteral("Q_Relatorio"), {}, all);
    ASSERT_GT(all.recordCount(), 0);
    tests::ReportFilters f;
    f.ops = {tests::fieldAt(all, 0, "OP").toInt()};
    db::ClientDataSet one;
    tests::runReport(m_oracle, QStringLiteral("Q_Relatorio"), f, one);
    ASSERT_GT(one.recordCount(), 0);
    EXPECT_EQ(handRows(f), rowTexts(one));
}

} // namespace
