// A run reads its rows and its legend at one committed state (the legend beside the rows on a
// connection of its own where the file can be locked for the moment the reads begin, else after
// them in the rows' transaction), and ends its reads however the run ends: read to the end, with
// or without the legend, or given up while the rows are still coming. What the plant commits afterwards is then what the module reads
// next, and the module's own writes (its scratch rows) work as before.
#include "demoplant.h"

#include "core/datetime.h"
#include "data/talva7.h"
#include "db/clientdataset.h"
#include "db/connection.h"
#include "db/query.h"
#include "reports/reportrun.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace r13;
using namespace r13::reports;

namespace {

// Commits a new description of family 101 from another connection, as the plant would.
void renameFamily(const QString &db, const QString &name)
{
    sqlite3 *h = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(db).constData(), &h), SQLITE_OK);
    sqlite3_busy_timeout(h, 10000);
    sqlite3_stmt *s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h, "UPDATE FAMILIA SET DESCRICAO = ?1 WHERE CODIGO_FAMILIA = 101", -1, &s, nullptr), SQLITE_OK);
    const QByteArray utf8 = name.toUtf8();
    sqlite3_bind_text(s, 1, utf8.constData(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(s), SQLITE_DONE) << sqlite3_errmsg(h);
    sqlite3_finalize(s);
    sqlite3_close(h);
}

TEST(ReadState, EveryWayARunEndsEndsItsRead)
{
    tests::DemoPlant plant(3000);
    tests::Session session(plant);
    const struct {
        const char *what;
        bool legend;
        bool readToTheEnd;
    } cases[] = {
        {"rows and legend read", true, true},
        {"rows read, no legend", false, true},
        {"given up while the rows come", true, false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ReportFilters f = ReportFilters::atShow(encodeDateTime(2025, 3, 10, 14, 30, 0), 1);
        f.filterSlaughterDate = false;
        f.showLegend = c.legend;
        f.productionOrders = {QStringLiteral("1"), QStringLiteral("3")};
        {
            ReportRun run(data::mainConnection());
            run.prepare(f);
            EXPECT_GT(run.rowParts(), 1);
            // The legend is read beside the rows, on a connection of its own.
            EXPECT_EQ(run.legendBeside(), c.legend);
            if (c.readToTheEnd) {
                run.rows().waitForLoad();
                EXPECT_GT(run.rows().recordCount(), 0);
                if (c.legend) {
                    run.openLegend();
                    EXPECT_GT(run.legend().recordCount(), 0);
                }
            }
            // The plant commits while the run is still there.
            const QString name = QStringLiteral("FAMILIA %1").arg(++n);
            renameFamily(plant.dbPath, name);
            if (c.readToTheEnd) {
                EXPECT_EQ(run.familyCaption(101), name);
            }
        }
        EXPECT_EQ(ReportRun(data::mainConnection()).familyCaption(101), QStringLiteral("FAMILIA %1").arg(n));
        // The scratch rows of the next run are written on the same connection.
        data::LimpaClausulaIn(data::mainConnection(), 1);
        data::InsereClausulaIn(data::mainConnection(), 1, Variant::fromInt32(7));
        db::Query q(data::mainConnection());
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM TALVA.CLAUSULA_IN WHERE CHAVE = 1"));
        q.open();
        EXPECT_EQ(q.value(0).toInt64(), 1);
    }
}

// Every field of every row, one line a row.
QStringList rowsOf(db::ClientDataSet &ds)
{
    QStringList out;
    for (int r = 0; r < ds.recordCount(); ++r) {
        QStringList cells;
        for (int i = 0; i < ds.fieldCount(); ++i)
            cells << ds.valueAt(r, i).toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

TEST(ReadState, TheLegendIsTheSameBesideTheRowsOrAfterThem)
{
    tests::DemoPlant plant(3000);
    ReportFilters f = ReportFilters::atShow(encodeDateTime(2025, 3, 10, 14, 30, 0), 1);
    f.filterSlaughterDate = false;
    f.showLegend = true;
    // Two production orders: the legend's statement reads the session's scratch rows too.
    const QStringList orders[] = {{}, {QStringLiteral("1"), QStringLiteral("3")}};
    QList<QStringList> beside;
    {
        tests::Session session(plant);
        ReportRun run(data::mainConnection());
        for (const QStringList &o : orders) {
            f.productionOrders = o;
            run.prepare(f);
            EXPECT_TRUE(run.legendBeside());
            run.openLegend();
            beside << rowsOf(run.legend());
        }
    }
    ASSERT_GT(beside[1].size(), 0);
    ASSERT_NE(beside[0], beside[1]) << "the orders filter the legend";

    // A folder nobody may write: the file is read as unchanging, with no lock to take, and the
    // legend follows the rows on the run's connection.
    const QString folder = plant.dir.path();
    ASSERT_FALSE(QFile::exists(plant.dbPath + QStringLiteral("-wal")));
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    struct Restore {
        QString folder;
        ~Restore() { QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); }
    } restore{folder};
    tests::Session session(plant);
    ReportRun run(data::mainConnection());
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        f.productionOrders = orders[i];
        run.prepare(f);
        EXPECT_FALSE(run.legendBeside());
        run.openLegend();
        EXPECT_EQ(rowsOf(run.legend()), beside[i]);
    }
}

} // namespace
