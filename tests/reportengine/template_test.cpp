// Template loading: a small template round trip, and the errors that name what is wrong and
// where, for a bad template and for data that lacks a field.
#include "testsupport.h"

#include "core/error.h"
#include "reportengine/templateloader.h"

#include <gtest/gtest.h>

using namespace r13;
using namespace r13::reportengine;
using namespace r13::reportengine::test;

namespace {

TEST(TemplateLoader, ReadsTheR13Template)
{
    auto t = loadTemplate(r13Template(), "r13.json");
    // The later checks go through detail, so a missing band ends the test here instead of
    // dereferencing null.
    ASSERT_TRUE(t->pageHeader && t->detail && t->summary && t->pageFooter);
    EXPECT_EQ(t->groups.size(), 4u);
    EXPECT_EQ(t->groups[0]->breakField, "DATA_ENTRADA");
    EXPECT_TRUE(t->groups[0]->keepTogether);
    EXPECT_FALSE(t->findBand("ppGroupHeaderBand1")->visible);
    // Detail elements keep their listed order.
    QStringList order;
    // The first name, the last name and the count of 21 pin the listed order without spelling out
    // every element.
    for (const auto &e : t->detail->elements)
        order << e->name();
    EXPECT_EQ(order.first(), "ppLnCamara");
    EXPECT_EQ(order.last(), "ppedtConformePara");
    EXPECT_EQ(order.size(), 21);
    const Element *peso = t->findElement("ppedtPeso");
    ASSERT_TRUE(peso);
    EXPECT_EQ(peso->format, "#,0.000;-#,0.000");
    EXPECT_DOUBLE_EQ(peso->leftMm, 78.317);
    // leftMm holds the template's millimetres as read, while left() answers in inches: 78.317 /
    // 25.4 is about 3.083. The tolerance only leaves room for rounding in the conversion.
    EXPECT_NEAR(peso->left(), 78.317 / 25.4, 1e-12);
    // Elements of the legend sub-report and the observation region are found by name too.
    EXPECT_TRUE(t->findElement("ppedtPesoGeralTotal"));
    EXPECT_TRUE(t->findElement("ppMemoObservacao"));
    EXPECT_TRUE(t->findBand("ppSummaryBand2"));
}

// One template the loader must refuse; name only labels the case in the failure trace.
struct BadTemplate {
    const char *name;
    const char *json;
    const char *message;  // a part of the error message
};

// A minimal template that loads. The last test runs it too and expects 'A', 't' and 'p' in its
// error text, so renaming any of them here breaks that check.
const char *const kGood = R"({"name": "r", "settings": {"pipeline": "p"}, "bands": [
  {"name": "d", "kind": "detail", "height": 5, "elements": [
    {"name": "t", "kind": "dataText", "box": [0, 0, 10, 5], "field": "A"}]}]})";

const BadTemplate kBad[] = {
    {"unknown property", R"({"name": "r", "bands": [{"name": "d", "kind": "detail", "height": 5, "elements": [
        {"name": "t", "kind": "label", "box": [0, 0, 1, 1], "colour": "red"}]}]})",
     "unknown property 'colour' at r/d/t"},
    {"unknown element kind", R"({"name": "r", "bands": [{"name": "d", "kind": "detail", "height": 5, "elements": [
        {"name": "t", "kind": "barcode", "box": [0, 0, 1, 1]}]}]})",
     "unknown element kind 'barcode' at r/d/t"},
    {"unknown band kind", R"({"name": "r", "bands": [{"name": "x", "kind": "columnHeader", "height": 5}]})",
     "unknown band kind 'columnHeader' at r/x"},
    {"group with unknown band", R"({"name": "r", "bands": [], "groups": [
        {"name": "g", "breakField": "A", "header": "nope", "footer": "nope"}]})",
     "unknown header band 'nope' at r/groups/g"},
    {"reset group unknown", R"({"name": "r", "bands": [{"name": "d", "kind": "detail", "height": 5, "elements": [
        {"name": "c", "kind": "calc", "box": [0, 0, 1, 1], "field": "A", "resetGroup": "gX"}]}]})",
     "unknown reset group 'gX' at r/d/c"},
    {"box of three numbers", R"({"name": "r", "bands": [{"name": "d", "kind": "detail", "height": 5, "elements": [
        {"name": "t", "kind": "label", "box": [0, 0, 1]}]}]})",
     "'box' must be [left, top, width, height] at r/d/t"},
    {"not JSON", "{\n\"name\": \"r\",\n oops }", "at line 3"},
};

TEST(TemplateLoader, RejectsWhatItDoesNotKnowNamingItAndWhere)
{
    // Without this, a loader that refused every template could pass the cases below.
    EXPECT_NO_THROW(loadTemplate(kGood, "good.json"));
    for (const BadTemplate &c : kBad) {
        SCOPED_TRACE(c.name);
        try {
            loadTemplate(c.json, "bad.json");
            // Reached only when nothing was thrown; the failure is recorded and the loop goes on
            // to the remaining cases.
            ADD_FAILURE() << "loaded";
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
            // The prefix is the file name given as the second argument to loadTemplate.
            EXPECT_TRUE(e.message().startsWith("bad.json: ")) << e.message().toStdString();
        }
    }
}

TEST(TemplateLoader, AFieldTheDataLacksFailsTheRunNamingIt)
{
    // Loading and setting the pipeline stay outside the try block: the missing field is expected
    // to surface only in run().
    Report report;
    report.loadTemplate(kGood, "good.json");
    VectorPipeline data({"B"});
    data.append({Variant::fromInt32(1)});
    report.setPipeline("p", &data);
    try {
        report.run();
        ADD_FAILURE() << "ran";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), "Field 'A' of 't' not found in pipeline 'p'");
    }
    // element() returns a reference and so has no null to give for an unknown name, unlike the
    // template's findElement().
    EXPECT_THROW(report.element("nope"), Error);
    EXPECT_THROW(report.setBandBeforePrint("nope", [] {}), Error);
}

} // namespace
