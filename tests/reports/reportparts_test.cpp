// The report's rows read in parts of their leading sort key must be exactly the rows of the whole
// query, in its order: rows tied on every sort key included, production orders without a date
// (they sort last) and dates with a fraction of a second (the parts' bounds are bound in whole
// seconds).
#include "demoplant.h"

#include "core/datetime.h"
#include "data/global_library.h"
#include "data/talva7.h"
#include "db/clientdataset.h"
#include "db/query.h"
#include "reports/reportresources.h"
#include "reports/reportrun.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace r13;
using namespace r13::reports;

namespace {

class Parts : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_plant = new tests::DemoPlant(3000);
        // Two orders of line 1 lose their date, one gets a date 0.6 s after midnight.
        const char *sql =
            "UPDATE ORDEM_PRODUCAO SET DATA = NULL WHERE ID_ORDEM_PRODUCAO IN ("
            "  SELECT OP.ID_ORDEM_PRODUCAO FROM ORDEM_PRODUCAO OP JOIN TABELA_PCP T USING (ID_TABELA_PCP)"
            "   WHERE T.ID_LINHA_PRODUCAO = 1 ORDER BY OP.ID_ORDEM_PRODUCAO LIMIT 2);"
            "UPDATE ORDEM_PRODUCAO SET DATA = DATA + 0.6 / 86400.0 WHERE ID_ORDEM_PRODUCAO = ("
            "  SELECT OP.ID_ORDEM_PRODUCAO FROM ORDEM_PRODUCAO OP JOIN TABELA_PCP T USING (ID_TABELA_PCP)"
            "   WHERE T.ID_LINHA_PRODUCAO = 1 ORDER BY OP.ID_ORDEM_PRODUCAO DESC LIMIT 1);";
        s_plant->change(sql);
    }
    static void TearDownTestSuite()
    {
        delete s_plant;
        s_plant = nullptr;
    }

    static QList<QStringList> rowsOf(const db::ClientDataSet &d)
    {
        QList<QStringList> rows;
        for (int r = 0; d.rowReady(r); ++r) {
            QStringList row;
            for (int f = 0; f < d.fieldCount(); ++f) {
                const Variant v = d.valueAt(r, f);
                row << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            }
            rows << row;
        }
        return rows;
    }

    static tests::DemoPlant *s_plant;
};

tests::DemoPlant *Parts::s_plant = nullptr;

TEST_F(Parts, RowsReadInPartsAreTheWholeQuerysRowsInItsOrder)
{
    tests::Session session(*s_plant);
    const DateTime now = encodeDateTime(2025, 3, 10, 14, 30, 0);
    const struct {
        const char *what;
        bool slaughterFilter;
        int order;
        QStringList orders;
    } cases[] = {
        {"all dates", false, 0, {}},
        {"all dates, by deboning time", false, 1, {}},
        {"slaughter of the day", true, 0, {}},
        {"chosen production orders", false, 0, {QStringLiteral("1"), QStringLiteral("3")}},
    };
    for (const auto &c : cases) {
        ReportFilters f = ReportFilters::atShow(now, 1);
        f.filterSlaughterDate = c.slaughterFilter;
        f.orderBy = c.order;
        f.productionOrders = c.orders;
        f.showLegend = false;
        ReportRun run(data::mainConnection());
        run.prepare(f);
        EXPECT_GT(run.rowParts(), 2) << c.what;
        const QList<QStringList> parts = rowsOf(run.rows());

        db::Query whole(data::mainConnection(), QStringLiteral("Q_Relatorio"));
        whole.setSql(sqlText(QStringLiteral("Q_Relatorio")));
        bindReportParams(whole, f, run.state());
        db::ClientDataSet wholeRows;
        wholeRows.loadFrom(whole);
        const QList<QStringList> expected = rowsOf(wholeRows);

        ASSERT_FALSE(expected.isEmpty()) << c.what;
        EXPECT_EQ(parts.size(), expected.size()) << c.what;
        EXPECT_TRUE(parts == expected) << c.what;
        if (!c.slaughterFilter && c.orders.isEmpty() && c.order == 0) {
            // What makes the comparison worth making: undated rows last, and (by slaughter
            // sequence) rows that tie on every sort key (date, slaughter date, description,
            // order, SIF, order key, side) while differing elsewhere.
            const int data = wholeRows.fieldIndex(QStringLiteral("DATA_ENTRADA"));
            EXPECT_EQ(expected.last()[data], QStringLiteral("<null>")) << c.what;
            int ties = 0;
            const int keys[] = {data, wholeRows.fieldIndex(QStringLiteral("DATA_ABATE")), wholeRows.fieldIndex(QStringLiteral("DESCRICAO")),
                                wholeRows.fieldIndex(QStringLiteral("OP")), wholeRows.fieldIndex(QStringLiteral("CODIGO_SIF")),
                                wholeRows.fieldIndex(QStringLiteral("ORDEM")), wholeRows.fieldIndex(QStringLiteral("BANDA"))};
            for (int r = 1; r < expected.size(); ++r) {
                bool tied = expected[r] != expected[r - 1];
                for (int k : keys)
                    tied = tied && expected[r][k] == expected[r - 1][k];
                ties += tied ? 1 : 0;
            }
            EXPECT_GT(ties, 0) << c.what;
        }
    }
}

} // namespace
