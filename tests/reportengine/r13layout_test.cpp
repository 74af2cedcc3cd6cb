// The R13 template laid out on small datasets: element positions against the layout tables,
// group breaks and totals, the stretching memo with its grid lines, the legend and its
// blank-when-zero cells, and the display formats.
#include "testsupport.h"

#include "core/datetime.h"

#include <gtest/gtest.h>

using namespace r13;
using namespace r13::reportengine;
using namespace r13::reportengine::test;

namespace {

constexpr double kMargin = 6.35;

class R13Layout : public R13ReportTest {
protected:
    static std::vector<R13Row> oneOp(int n, const QString &status = "UE")
    {
        std::vector<R13Row> rows;
        for (int i = 0; i < n; ++i)
            rows.push_back({encodeDate(2024, 3, 4), "100", "100 - 01/03/2024", 1234, i + 1, 100.5 + i, status});
        return rows;
    }
};

// Band tops on the first page of a three-row report with one production order:
//  - the page header starts at the top margin and ends at the bottom of its frame ppShape30
//    (18.256 + 32.808 = 51.064; it grows with its content, so its lowest element decides);
//  - the OP header (16.669) follows, then three detail lines of 3.175;
//  - "Total OP" (4.763) and "Total Data" (5.292) close the groups, then the summary;
//  - the page footer sits on the bottom margin: 297 - 6.35 - 4.233.
constexpr double kHeader = kMargin;
constexpr double kOpHeader = kHeader + 51.064;
constexpr double kDetail = kOpHeader + 16.669;
constexpr double kOpFooter = kDetail + 3 * 3.175;
constexpr double kDateFooter = kOpFooter + 4.763;
constexpr double kSummary = kDateFooter + 5.292;
constexpr double kLegend = kSummary + 11.906;
// Two legend rows: title 16.669, two rows of 4.763, summary 6.350; the observation region keeps
// its 0.530 below the legend.
constexpr double kRegionShift = (11.906 + 16.669 + 2 * 4.763 + 6.350 + 0.530) - 17.463;
constexpr double kFooter = 297 - kMargin - 4.233;

struct PositionCase {
    const char *element;
    double bandTop;
    double left, top, width, height;  // design values from the layout tables
};

const PositionCase kPositions[] = {
    {"ppShape30", kHeader, 0.000, 18.256, 197.300, 32.808},
    {"ppImage1", kHeader, 0.000, 1.058, 48.948, 16.404},
    {"ppLabel1", kHeader, 88.636, 11.642, 106.892, 5.821},
    {"ppDBText6", kHeader, 29.104, 19.579, 106.363, 3.440},
    {"ppLabel25", kHeader, 188.119, 45.244, 7.112, 4.657},
    {"ppLblOrdemProducao", kHeader, 29.104, 40.481, 165.894, 3.440},
    {"ppShape22", kOpHeader, 0.000, 0.000, 197.300, 7.394},
    {"ppRetSisbov", kOpHeader, 42.863, 7.144, 33.602, 9.525},
    {"pplblHorario", kOpHeader, 108.479, 7.938, 17.198, 3.810},
    {"pplblDesossa", kOpHeader, 108.479, 12.171, 17.198, 3.810},
    {"ppDBText16", kOpHeader, 147.159, 1.852, 48.419, 3.440},
    {"ppLine8", kOpHeader, 197.115, 0.000, 0.265, 7.145},
    {"ppTxtCamara", kDetail, 0.529, 0.000, 12.700, 3.175},
    {"ppedtPeso", kDetail, 78.317, 0.000, 17.463, 3.175},
    {"ppedtConformePara", kDetail, 147.374, 0.033, 48.418, 3.143},
    {"ppLine11", kDetail, 197.115, 0.000, 0.265, 3.175},
    {"pplnaSisbovPeso", kDetail, 76.200, 0.000, 0.265, 3.175},
    {"ppDBCalc9", kOpFooter, 24.342, 0.794, 16.140, 3.704},
    {"ppedtSomaPesoOP", kOpFooter, 74.877, 0.794, 20.902, 3.969},
    {"ppLabel27", kDateFooter, 8.202, 0.794, 15.346, 3.704},
    {"ppShape40", kSummary, 0.000, 2.646, 197.300, 5.821},
    {"ppDBCalc3", kSummary, 23.283, 3.704, 17.198, 3.704},
    {"ppShape10", kLegend, 0.000, 0.000, 197.379, 5.291},
    {"ppLabel28", kLegend, 170.127, 6.085, 26.194, 4.233},
    {"ppDBText18", kLegend + 16.669, 1.058, 0.794, 80.698, 3.440},
    {"ppedtPesoGeralTotal", kLegend + 16.669 + 2 * 4.763, 181.240, 1.588, 15.080, 3.175},
    {"ppShape3", kSummary + kRegionShift, 0.000, 21.485, 197.300, 5.292},
    {"ppLabel7", kSummary + kRegionShift, 2.117, 21.811, 19.843, 4.233},
    {"ppLabel4", kFooter, 54.504, 0.529, 10.541, 3.260},
    {"ppDBText4", kFooter, 65.881, 0.529, 46.038, 3.175},
};

TEST_F(R13Layout, ElementsSitAtTheirDesignPositions)
{
    report.element("ppMemoObservacao").setLines({"Observação de teste"});
    const auto pages = run(oneOp(3));
    ASSERT_EQ(pages.size(), 1u);
    for (const PositionCase &c : kPositions) {
        SCOPED_TRACE(c.element);
        const Placed p = placed(*pages[0], c.element);
        ASSERT_FALSE(p.box.isNull()) << "not laid out";
        EXPECT_NEAR(p.box.left(), kMargin + c.left, 0.002);
        EXPECT_NEAR(p.box.top(), c.bandTop + c.top, 0.002);
        EXPECT_NEAR(p.box.width(), c.width, 0.002);
        EXPECT_NEAR(p.box.height(), c.height, 0.002);
    }
}

TEST_F(R13Layout, GroupBreaksPrintTheirTotals)
{
    // Two entry dates; the first has two production orders, one of them with two slaughter dates
    // (two OP_DESCRICAO values), so its OP bar and "Total OP" line print twice.
    const double d1 = encodeDate(2024, 3, 4), d2 = encodeDate(2024, 3, 5);
    const std::vector<R13Row> rows = {
        {d1, "100", "100 - 01/03/2024", 1234, 1, 10},
        {d1, "100", "100 - 01/03/2024", 1234, 2, 20},
        {d1, "100", "100 - 02/03/2024", 1234, 3, 30},
        {d1, "200", "200 - 02/03/2024", 1234, 4, 40},
        {d2, "300", "300 - 03/03/2024", 1234, 5, 1234.5},
    };
    const auto pages = run(rows);
    ASSERT_EQ(pages.size(), 1u);
    const Page &page = *pages[0];
    EXPECT_EQ(textsOf(page, "ppDBText12"), QStringList({"100 - 01/03/2024", "100 - 02/03/2024", "200 - 02/03/2024",
                                                      "300 - 03/03/2024"}));
    EXPECT_EQ(textsOf(page, "ppDBCalc9"), QStringList({"2", "1", "1", "1"}));
    EXPECT_EQ(textsOf(page, "ppedtSomaPesoOP"), QStringList({"30,000", "30,000", "40,000", "1.234,500"}));
    EXPECT_EQ(textsOf(page, "ppDBCalc6"), QStringList({"4", "1"}));
    EXPECT_EQ(textsOf(page, "ppedtSomaPesoData"), QStringList({"100,000", "1.234,500"}));
    EXPECT_EQ(textsOf(page, "ppDBCalc3"), QStringList({"5"}));
    EXPECT_EQ(textsOf(page, "ppedtSomaPesoGeral"), QStringList({"1.334,500"}));
    EXPECT_EQ(textsOf(page, "ppDBText15"), QStringList({"04/03/2024", "04/03/2024", "04/03/2024", "05/03/2024"}));
    EXPECT_EQ(textsOf(page, "ppedtPeso").first(), "10,000");
    EXPECT_EQ(placed(page, "ppSystemVariable3").texts, QStringList({"Página 1"}));
}

TEST_F(R13Layout, LegendLeavesZeroCellsBlankButNotTheAllCutColumns)
{
    const auto pages = run(oneOp(1));
    const Page &page = *pages[0];
    // Row 1 has hindquarters only, row 2 forequarters only.
    EXPECT_EQ(textsOf(page, "ppedtPecaTraseiro"), QStringList({"2", ""}));
    EXPECT_EQ(textsOf(page, "ppedtPesoTraseiro"), QStringList({"210,500", ""}));
    EXPECT_EQ(textsOf(page, "ppedtPecaDianteiro"), QStringList({"", "1"}));
    EXPECT_EQ(textsOf(page, "ppedtPecaAgulha"), QStringList({"", ""}));
    EXPECT_EQ(textsOf(page, "ppedtPesoAgulhaTotal"), QStringList({""}));
    EXPECT_EQ(textsOf(page, "ppedtPecaGeral"), QStringList({"2", "1"}));
    EXPECT_EQ(textsOf(page, "ppedtPesoGeralTotal"), QStringList({"305,500"}));
    EXPECT_EQ(textsOf(page, "ppedtPecaTraseiroTotal"), QStringList({"2"}));
    EXPECT_EQ(textsOf(page, "ppDBText18"), QStringList({"UE - União Europeia", "CH - China"}));
}

TEST_F(R13Layout, LongStatusStretchesTheLineAndEveryGridLine)
{
    const QString longStatus = "UNIAO EUROPEIA CHINA RUSSIA CHILE HONG KONG ARABIA SAUDITA EGITO IRA ISRAEL";
    auto rows = oneOp(3);
    rows[1].status = longStatus;
    const auto pages = run(rows);
    const Page &page = *pages[0];
    const auto memo = placements(page, "ppedtConformePara");
    ASSERT_EQ(memo.size(), 3u);
    ASSERT_GT(memo[1].texts.size(), 1) << "the long text wraps";
    EXPECT_EQ(memo[1].texts.join(" "), longStatus);
    EXPECT_GT(memo[1].box.height(), 2 * 3.1);
    // Every grid line of the second detail line spans the grown line; the third line follows it.
    for (const char *line : {"ppLnCamara", "ppLnSisbov", "pplnaSisbovPeso", "ppLine11", "pplnaSifHorario"}) {
        SCOPED_TRACE(line);
        const auto lines = placements(page, line);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_NEAR(lines[1].box.top(), kDetail + 3.175, 0.002);
        EXPECT_NEAR(lines[1].box.bottom(), memo[1].box.bottom(), 0.002);
        EXPECT_NEAR(lines[2].box.top(), lines[1].box.bottom(), 0.002);
        EXPECT_NEAR(lines[2].box.height(), 3.175, 0.002);
    }
}

TEST_F(R13Layout, DetailLineCutByAPageBreakReprintsItsGridLines)
{
    // The first page holds (footer top - first detail) / 3.175 lines; a status of many lines
    // two rows before the end crosses the page boundary: its first lines stay, the rest continue
    // under the reprinted OP header with grid lines of their own.
    auto rows = oneOp(80);
    QStringList words;
    for (int i = 0; i < 60; ++i)
        words << QStringLiteral("DESTINO%1").arg(i);
    const int nearTheEnd = int((kFooter - kDetail) / 3.175) - 2;
    rows[nearTheEnd].status = words.join(" ");
    const auto pages = run(rows);
    ASSERT_GE(pages.size(), 2u);
    const auto firstPart = placements(*pages[0], "ppedtConformePara").back();
    const auto lines = placements(*pages[1], "ppLnSisbov");
    ASSERT_FALSE(lines.empty());
    QStringList rest;
    for (const auto &op : pages[1]->ops)
        if (op.kind == DrawOp::Text && op.x >= kMargin + 147.374 - 1 && op.y > lines.front().box.top() &&
            op.y < lines.front().box.bottom())
            rest << pages[1]->texts.at(op.index);
    EXPECT_GT(firstPart.texts.size(), 0);
    EXPECT_GT(rest.size(), 0);
    EXPECT_EQ((firstPart.texts + rest).join(" "), words.join(" "));
    // Nothing of the body runs into the page footer.
    for (const auto &op : pages[0]->ops)
        if (op.kind == DrawOp::Text && op.y < kFooter) {
            EXPECT_LE(op.y, kFooter - 0.5);
        }
    const auto cutLines = placements(*pages[0], "ppLnSisbov");
    EXPECT_LE(cutLines.back().box.bottom(), kFooter + 0.001);
    EXPECT_GT(cutLines.back().box.height(), 3.175);
    // The continuation sits under the page header and the reprinted OP header.
    EXPECT_EQ(placements(*pages[1], "ppShape22").size(), 1u) << "OP header reprinted";
    EXPECT_NEAR(lines.front().box.top(), kDetail, 0.002);
    EXPECT_GT(lines.front().box.height(), 3.0);
}

TEST_F(R13Layout, HiddenColumnsAndMovedElementsHoldAcrossRuns)
{
    report.element("ppedtPeso").setVisible(false);
    report.element("ppedtHabilitacao").setLeft(4.2070);  // inches, as the print-time logic sets it
    report.element("ppedtConformePara").setWidth(2.7722);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const auto pages = run(oneOp(2));
        EXPECT_TRUE(placements(*pages[0], "ppedtPeso").empty());
        EXPECT_NEAR(placed(*pages[0], "ppedtHabilitacao").box.left(), kMargin + 106.858, 0.001);
        EXPECT_NEAR(placed(*pages[0], "ppedtConformePara").box.width(), 70.414, 0.001);
    }
    EXPECT_NEAR(report.element("ppedtHabilitacao").left(), 4.2070, 1e-9);
}

TEST_F(R13Layout, AutoSizedTextKeepsItsRightEdge)
{
    const auto pages = run(oneOp(1));
    const Placed sif = placed(*pages[0], "ppDBText21");
    EXPECT_NEAR(sif.box.right(), kMargin + 183.621 + 0.794, 0.002);
    EXPECT_GT(sif.box.width(), 50.0);
    EXPECT_EQ(sif.texts, QStringList({"Serviço de Inspeção Federal - 1234 - Cidade"}));
}

TEST_F(R13Layout, AMemoRewrapsTheSameTextWhenAHandlerChangesItsBox)
{
    // The same status on every line; the detail band's handler narrows the memo for the second
    // line only, so only that line wraps.
    const QString status = "UNIAO EUROPEIA CHINA RUSSIA";
    Element &memo = report.element("ppedtConformePara");
    const double wide = memo.width();
    int printed = 0;
    report.setBandBeforePrint("ppDetailBand1", [&] { memo.setWidth(++printed == 2 ? wide / 3 : wide); });
    const auto pages = run(oneOp(3, status));
    const auto lines = placements(*pages[0], "ppedtConformePara");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].texts, QStringList({status}));
    EXPECT_GT(lines[1].texts.size(), 1);
    EXPECT_EQ(lines[1].texts.join(" "), status);
    EXPECT_EQ(lines[2].texts, QStringList({status}));
}

TEST_F(R13Layout, ObservationRegionFollowsAHiddenLegend)
{
    report.element("ppSubReport1").setVisible(false);
    report.element("ppMemoObservacao").setLines({"linha 1", "", "linha 3"});
    const auto pages = run(oneOp(1));
    const Page &page = *pages[0];
    EXPECT_TRUE(placements(page, "ppShape10").empty());
    // The hidden legend takes no room: the region keeps its 0.530 below the legend's top.
    const double summary = kDetail + 3.175 + 4.763 + 5.292;
    const double regionTop = summary + 11.906 + 0.530;
    EXPECT_NEAR(placed(page, "ppShape3").box.top(), regionTop + (21.485 - 17.463), 0.002);
    // The empty middle line is kept: "linha 3" prints two lines below "linha 1".
    EXPECT_EQ(placed(page, "ppMemoObservacao").texts, QStringList({"linha 1", "linha 3"}));
}

TEST_F(R13Layout, FixedWidthCaptionsAreCutAndDesignCaptionsAreNot)
{
    QStringList orders;
    for (int i = 0; i < 60; ++i)
        orders << QString::number(100000 + i);
    report.element("ppLblOrdemProducao").setCaption(orders.join(", "));
    const auto pages = run(oneOp(1));
    const Page &page = *pages[0];
    // The production-order list prints on one line, cut at the caption's width.
    const Placed list = placed(page, "ppLblOrdemProducao");
    ASSERT_EQ(list.texts.size(), 1);
    EXPECT_TRUE(orders.join(", ").startsWith(list.texts.first()));
    EXPECT_LT(list.texts.first().size(), orders.join(", ").size());
    for (const auto &op : page.ops)
        if (op.kind == DrawOp::Text && page.texts.at(op.index) == list.texts.first()) {
            EXPECT_LE(op.x + op.w, kMargin + 29.104 + 165.894 + 1e-3);
        }
    // Captions and system values print whole, even where the outline metrics run a hair past
    // the box the design tool drew.
    EXPECT_EQ(placed(page, "ppLabel12").texts, QStringList({"Entrada Desossa:"}));
    EXPECT_EQ(placed(page, "ppLabel2").texts, QStringList({"ORVANTIS Software"}));
    const Placed pageNo = placed(page, "ppSystemVariable3");
    EXPECT_EQ(pageNo.texts, QStringList({"Página 1"}));
    EXPECT_NEAR(pageNo.box.right(), kMargin + 176.477 + 11.113, 0.002) << "right-aligned: the right edge stays";
    EXPECT_EQ(placed(page, "ppSystemVariable1").texts.first().size(), QString("dd/mm/yyyy hh:nn:ss").size());
}

} // namespace
