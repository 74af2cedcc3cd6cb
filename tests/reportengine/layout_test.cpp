// The engine on a small template of its own: keep-together and header reprint at page
// boundaries, one blank page for no rows, the events and their order, and the incremental run
// with its progress and cancel.
#include "testsupport.h"

#include "core/error.h"

#include <QSignalSpy>
#include <algorithm>
#include <QTest>
#include <gtest/gtest.h>

using namespace r13;
using namespace r13::reportengine;
using namespace r13::reportengine::test;

namespace {

// A 100 mm high page without margins: page header 10 mm, group header 10, detail 10, group
// footer 5, summary 10. The body holds 90 mm below the page header.
const char *const kTemplate = R"({"name": "small",
 "settings": {"paper": [100, 100], "margins": [0, 0, 0, 0], "pipeline": "data", "texts": {"pageNumber": "Página %1"}},
 "bands": [
  {"name": "head", "kind": "pageHeader", "height": 10, "elements": [
    {"name": "pageTitle", "kind": "label", "box": [0, 0, 50, 5], "text": "Title"},
    {"name": "pageNo", "kind": "systemValue", "value": "pageNumber", "box": [50, 0, 50, 5]}]},
  {"name": "gh", "kind": "groupHeader", "group": "g", "height": 10, "elements": [
    {"name": "groupName", "kind": "dataText", "field": "G", "box": [0, 0, 50, 5]}]},
  {"name": "detail", "kind": "detail", "height": 10, "elements": [
    {"name": "value", "kind": "dataText", "field": "V", "box": [0, 0, 50, 5]}]},
  {"name": "gf", "kind": "groupFooter", "group": "g", "height": 5, "elements": [
    {"name": "groupCount", "kind": "calc", "calc": "count", "field": "V", "resetGroup": "g", "box": [0, 0, 50, 5]},
    {"name": "groupSum", "kind": "calc", "calc": "sum", "field": "V", "resetGroup": "g", "box": [50, 0, 50, 5],
     "format": "#,0.000;-#,0.000", "blankWhenZero": true}]},
  {"name": "sum", "kind": "summary", "height": 10, "elements": [
    {"name": "total", "kind": "calc", "calc": "sum", "field": "V", "box": [0, 0, 50, 5], "format": "0.0"}]}],
 "groups": [{"name": "g", "breakField": "G", "keepTogether": true, "header": "gh", "footer": "gf"}]})";

class SmallReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        report.loadTemplate(kTemplate, "small.json");
        report.setRecordBoxes(true);
        report.setPipeline("data", &data);
    }
    void addGroup(const QString &name, int rows, double value = 1)
    {
        for (int i = 0; i < rows; ++i)
            data.append({Variant::fromString(name), Variant::fromDouble(value)});
    }
    Report report;
    VectorPipeline data{QStringList{"G", "V"}};
};

TEST_F(SmallReport, KeepTogetherMovesAGroupThatFitsOnANewPageAndReprintsHeaders)
{
    addGroup("A", 5);   // 10 + 50 + 5 = 65: page 1, from 10 to 75
    addGroup("B", 3);   // 10 + 30 + 5 = 45 does not fit in the 25 left: starts page 2
    addGroup("C", 12);  // 10 + 120 + 5 is taller than a page: starts right after B and runs on
    const auto pages = layoutAll(report);
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(textsOf(*pages[0], "groupName"), QStringList({"A"}));
    EXPECT_EQ(textsOf(*pages[1], "groupName"), QStringList({"B", "C"}));
    EXPECT_NEAR(placed(*pages[1], "groupName").box.top(), 10, 1e-4);
    // C continues on page 3: its header prints again right under the page header.
    EXPECT_EQ(textsOf(*pages[2], "groupName"), QStringList({"C"}));
    EXPECT_NEAR(placed(*pages[2], "groupName").box.top(), 10, 1e-4);
    EXPECT_NEAR(placed(*pages[2], "value").box.top(), 20, 1e-4);
    EXPECT_EQ(textsOf(*pages[2], "value").size(), 8);
    // Totals per group, and the report total on the last page.
    EXPECT_EQ(textsOf(*pages[0], "groupCount"), QStringList({"5"}));
    EXPECT_EQ(textsOf(*pages[1], "groupSum"), QStringList({"3,000"}));
    EXPECT_EQ(textsOf(*pages[3], "groupCount"), QStringList({"12"}));
    EXPECT_EQ(textsOf(*pages[3], "total"), QStringList({"20,0"}));
    EXPECT_EQ(textsOf(*pages[3], "pageNo"), QStringList({"Página 4"}));
}

TEST_F(SmallReport, BlankWhenZeroPrintsNothingForAZeroSum)
{
    addGroup("A", 2, 0);
    addGroup("B", 1, -2.5);
    const auto pages = layoutAll(report);
    EXPECT_EQ(textsOf(*pages[0], "groupSum"), QStringList({"", "-2,500"}));
    EXPECT_EQ(textsOf(*pages[0], "groupCount"), QStringList({"2", "1"}));
}

// A result without rows still shows which report it is and what it found: the page header, the
// summary with its totals of zero, the page number; no group header prints, and the run says
// that no rows matched.
TEST_F(SmallReport, NoRowsPrintsTheHeaderTheZeroTotalsAndTheFooter)
{
    int before = 0;
    report.setBeforePrint([&] { ++before; });
    const auto pages = layoutAll(report);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(textsOf(*pages[0], "pageTitle"), QStringList({"Title"}));
    EXPECT_EQ(textsOf(*pages[0], "pageNo"), QStringList({"Página 1"}));
    EXPECT_EQ(textsOf(*pages[0], "total"), QStringList({"0,0"}));
    EXPECT_NEAR(placed(*pages[0], "total").box.top(), 10, 1e-4);
    EXPECT_TRUE(textsOf(*pages[0], "groupName").isEmpty());
    EXPECT_EQ(before, 1);
    EXPECT_TRUE(report.foundNoRows());
    EXPECT_EQ(report.statusText(), "No rows matched the filters");
    addGroup("A", 1);
    layoutAll(report);
    EXPECT_FALSE(report.foundNoRows());
}

// A group header never ends a page: with groups of every length before it, the header of the
// next group always has its first line under it on its page, and no page ends with a header.
TEST_F(SmallReport, AGroupHeaderNeverEndsAPage)
{
    // Without keep-together, groups run on across pages (8 rows: 10 + 80 + 5 would not fit).
    report.reportTemplate().groups[0]->keepTogether = false;
    int landedLast = 0;
    for (int first = 1; first <= 12; ++first) {
        VectorPipeline rows{QStringList{"G", "V"}};
        for (int i = 0; i < first + 2; ++i)
            rows.append({Variant::fromString(i < first ? "A" : "B"), Variant::fromDouble(1)});
        report.setPipeline("data", &rows);
        const auto pages = layoutAll(report);
        for (std::size_t p = 0; p < pages.size(); ++p) {
            const auto headers = placements(*pages[p], "groupName");
            const auto details = placements(*pages[p], "value");
            for (const Placed &h : headers) {
                const bool lineUnder = std::any_of(details.begin(), details.end(),
                                                   [&](const Placed &d) { return d.box.top() > h.box.top(); });
                EXPECT_TRUE(lineUnder) << "group header alone at the foot of page " << p + 1 << " after " << first
                                       << " rows";
            }
            // The header of B where a page ends with 10 mm left: it starts the next page instead.
            if (!headers.empty() && headers.back().texts == QStringList({"B"}) && headers.back().box.top() < 10 + 1e-4 &&
                p > 0)
                ++landedLast;
        }
    }
    EXPECT_GT(landedLast, 0) << "some group length should bring B's header to the last line of a page";
}

TEST_F(SmallReport, EventsRunInOrderAndTheirChangesPrint)
{
    addGroup("A", 12);
    QStringList log;
    report.setBeforePrint([&] { log << "report"; });
    int page = 0;
    report.setBandBeforePrint("head", [&] {
        log << "head";
        report.element("pageTitle").setCaption(QStringLiteral("Title %1").arg(++page));
    });
    report.setBandBeforePrint("sum", [&] {
        log << "summary";
        report.element("total").setVisible(false);
    });
    const auto pages = layoutAll(report);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(log, QStringList({"report", "head", "head", "summary"}));
    EXPECT_EQ(textsOf(*pages[0], "pageTitle"), QStringList({"Title 1"}));
    EXPECT_EQ(textsOf(*pages[1], "pageTitle"), QStringList({"Title 2"}));
    EXPECT_TRUE(placements(*pages[1], "total").empty());
}

TEST_F(SmallReport, AnErrorInAnEventEndsTheRunWithItsMessage)
{
    addGroup("A", 3);
    report.setBandBeforePrint("sum", [] { throw Error("legend query failed"); });
    EXPECT_THROW(report.run(), Error);
    QSignalSpy failed(&report, &Report::failed);
    report.start();
    ASSERT_TRUE(failed.wait(5000));
    EXPECT_EQ(failed.first().first().toString(), "legend query failed");
    EXPECT_FALSE(report.isRunning());
}

TEST_F(SmallReport, IncrementalRunPublishesPagesBeforeItEnds)
{
    addGroup("A", 400);  // about 45 pages
    QSignalSpy added(&report, &Report::pageAdded);
    QSignalSpy finished(&report, &Report::finished);
    int pagesAtFirstSignal = -1;
    QObject::connect(&report, &Report::pageAdded, [&](int n) {
        if (pagesAtFirstSignal < 0)
            pagesAtFirstSignal = n;
    });
    report.start();
    EXPECT_TRUE(report.isRunning());
    EXPECT_EQ(report.pageCount(), 0) << "start() returns before laying out";
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(pagesAtFirstSignal, 1);
    EXPECT_EQ(report.pageCount(), added.size());
    EXPECT_GT(report.pageCount(), 40);
    // Pages come back from the spool intact.
    auto last = report.page(report.pageCount() - 1);
    ASSERT_TRUE(last);
    EXPECT_EQ(textsOf(*last, "total"), QStringList({"400,0"}));
    EXPECT_EQ(report.page(0)->number, 1);
}

TEST_F(SmallReport, CancelStopsTheRunBetweenBands)
{
    addGroup("A", 20000);
    QSignalSpy cancelled(&report, &Report::cancelled);
    QObject::connect(&report, &Report::pageAdded, &report, [&](int n) {
        if (n == 3)
            report.cancel();
    });
    report.start();
    ASSERT_TRUE(cancelled.wait(10000) || cancelled.size() == 1);
    EXPECT_FALSE(report.isRunning());
    EXPECT_FALSE(report.isFinished());
    QTest::qWait(50);
    EXPECT_LT(report.pageCount(), 100);
}

} // namespace
