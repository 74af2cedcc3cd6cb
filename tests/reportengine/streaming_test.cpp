// The engine takes its rows as they come: a page needs only the rows it shows (and the look-ahead
// of its groups), never the number of rows, so a source still being filled can show its first
// page early.
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace r13;
using namespace r13::reportengine;
using namespace r13::reportengine::test;

namespace {

// Rows whose count is unknown until the end: asking for it is a fault here.
class ArrivingPipeline : public VectorPipeline {
public:
    using VectorPipeline::VectorPipeline;
    int rowCount() const override
    {
        ADD_FAILURE() << "the engine asked for the number of rows";
        return VectorPipeline::rowCount();
    }
    bool hasRow(int row) const override
    {
        highest = std::max(highest, row);
        return row >= 0 && row < VectorPipeline::rowCount();
    }
    mutable int highest = -1;
};

// Page 100 mm high; detail 10 mm, so a page holds at most nine details under its group header.
const char *const kTemplate = R"({"name": "arriving",
 "settings": {"paper": [100, 100], "margins": [0, 0, 0, 0], "pipeline": "data"},
 "bands": [
  {"name": "gh", "kind": "groupHeader", "group": "g", "height": 10, "elements": [
    {"name": "groupName", "kind": "dataText", "field": "G", "box": [0, 0, 50, 5]}]},
  {"name": "detail", "kind": "detail", "height": 10, "elements": [
    {"name": "value", "kind": "dataText", "field": "V", "box": [0, 0, 50, 5]}]},
  {"name": "gf", "kind": "groupFooter", "group": "g", "height": 0, "elements": []},
  {"name": "sum", "kind": "summary", "height": 10, "elements": [
    {"name": "total", "kind": "calc", "calc": "sum", "field": "V", "box": [0, 0, 50, 5], "format": "0"}]}],
 "groups": [{"name": "g", "breakField": "G", "keepTogether": true, "header": "gh", "footer": "gf"}]})";

} // namespace

TEST(ArrivingRows, FirstPageReadsOnlyTheRowsItShows)
{
    ArrivingPipeline data{QStringList{"G", "V"}};
    for (int i = 0; i < 1000; ++i)
        data.append({Variant::fromString(QString::number(i / 100)), Variant::fromDouble(1)});
    Report report;
    report.loadTemplate(kTemplate, "arriving.json");
    report.setPipeline("data", &data);
    int askedByPageOne = -1;
    QString total;
    report.setPageObserver([&](const Page &page) {
        if (askedByPageOne < 0)
            askedByPageOne = data.highest;
        for (const QString &t : page.texts)
            total = t;  // the summary's total is the last text of the last page
    });
    report.run();
    // Nine rows on the page, the keep-together measure of the first group stops once the page
    // is full, and one row more tells where the page ends.
    EXPECT_GE(askedByPageOne, 9);
    EXPECT_LE(askedByPageOne, 20);
    EXPECT_EQ(data.highest, 1000);  // the end is found by asking for the row after the last
    EXPECT_EQ(total, QStringLiteral("1000"));
    EXPECT_TRUE(report.isFinished());
}
