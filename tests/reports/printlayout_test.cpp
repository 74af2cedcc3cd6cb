// The column layouts on the report template: the four weight/time layouts against their table of
// final positions, from any earlier layout; the chill-room column both ways; repeated runs.
#include "reports/printlayout.h"

#include "reportengine/report.h"
#include "reports/reportresources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace r13;
using namespace r13::reports;

namespace {

// No real position in the table is negative, so the mark cannot be mistaken for one, and since it
// is copied unchanged it can be compared exactly.
constexpr double H = -1;  // hidden: the layout hides the element and leaves its place alone

// Each call gives a fresh report straight from the template, so no test starts from positions that
// another has moved.
std::unique_ptr<reportengine::Report> loadReport()
{
    auto r = std::make_unique<reportengine::Report>();
    r->loadTemplate(templateData(QStringLiteral("r13")), QStringLiteral("r13.json"));
    return r;
}

// Final state of every element a layout positions, in inches: weight and time, weight only,
// time only, neither.
struct Row {
    const char *element;
    bool width;  // the value is the width, not the left
    // Indexed like kLayouts; the two orders must stay the same.
    double v[4];
};

// An element whose width changes has two rows, one for its left and one for its width. For
// ppreclblConformePara they offset each other: 5.7500 + 2.0208 and 4.8945 + 2.8763 both end at
// 7.7708 inches.
const Row kLayoutTable[] = {
    {"ppreclblSif", false, {3.8542, 3.8542, 2.9987, 2.9987}},
    {"pplblSif", false, {3.8958, 3.8958, 3.0403, 3.0403}},
    {"ppedtSif", false, {3.9063, 3.9063, 3.0403, 3.0403}},
    {"pplnaPesoSif", false, {3.8542, 3.8542, 3.3325, 3.3325}},
    {"pprecHorario", false, {4.1875, H, 3.3320, H}},
    {"pplblHorario", false, {4.2708, H, 3.4257, H}},
    {"pplblDesossa", false, {4.2708, H, 3.4257, H}},
    {"ppedtHorario", false, {4.2708, H, 3.4257, H}},
    {"pplnaSifHorario", false, {4.1875, 4.1875, 4.1666, 4.0623}},
    {"ppreclblHabilitacao", false, {5.0208, 4.1862, 4.1653, 3.3307}},
    {"pplblHabilitacao", false, {5.0521, 4.2070, 4.1861, 3.3515}},
    {"ppedtHabilitacao", false, {5.0521, 4.2070, 4.1862, 3.3515}},
    {"pplnaHorarioHabilitacao", false, {5.0208, 4.9061, 4.8956, H}},
    {"ppreclblConformePara", false, {5.7500, 4.8945, 4.8945, 4.0598}},
    {"ppreclblConformePara", true, {2.0208, 2.8763, 2.8764, 3.7109}},
    {"pplblConformePara", false, {6.0625, 5.6765, 5.6765, 5.1757}},
    {"ppedtConformePara", false, {5.8021, 4.9466, 4.9675, 4.1015}},
    {"ppedtConformePara", true, {1.9062, 2.7722, 2.7409, 3.6172}},
    {"pplnaHabilitacaoConformePara", false, {5.7500, H, H, H}},
};

struct Layout {
    bool peso, horario;
};
const Layout kLayouts[4] = {{true, true}, {true, false}, {false, true}, {false, false}};

// Checks the whole state for one index into kLayouts, visible and hidden elements alike, so that
// anything left over from an earlier layout shows up. The context tells which sequence of calls
// led here.
void expectLayout(reportengine::Report &r, int layout, const std::string &context)
{
    for (const Row &row : kLayoutTable) {
        const auto &e = r.element(QLatin1String(row.element));
        const double want = row.v[layout];
        const std::string where = context + " " + row.element + (row.width ? " width" : " left");
        // Only the visibility is checked for a hidden element, as its position is whatever the
        // previous layout left.
        if (want == H) {
            EXPECT_FALSE(e.isVisible()) << where;
            continue;
        }
        EXPECT_TRUE(e.isVisible()) << where;
        EXPECT_NEAR(row.width ? e.width() : e.left(), want, 1e-6) << where;
    }
    // The two separator lines of the weight column stay in every layout; the weight column,
    // its totals and the legend weights follow the weight option.
    EXPECT_TRUE(r.element("pplnaSisbovPeso").isVisible()) << context;
    EXPECT_TRUE(r.element("pplnaPesoSif").isVisible()) << context;
    const bool peso = kLayouts[layout].peso;
    for (const char *n : {"pprecPeso", "ppedtPeso", "ppedtSomaPesoOP", "pplblKgOp", "ppedtSomaPesoGeral", "ppedtPesoTraseiro",
                          "ppedtPesoGeralTotal", "pplblPesoAgulha"})
        EXPECT_EQ(r.element(n).isVisible(), peso) << context << " " << n;
    // The piece counts take over the room of the hidden weights: this cell grows from 0.4792 to
    // 1.1200 inches. All three widths must return when the weight does.
    EXPECT_NEAR(r.element("ppreclblPecaDianteiro").width(), peso ? 0.4792 : 1.1200, 1e-6) << context;
    EXPECT_NEAR(r.element("pprecedtPecaTraseiro").width(), peso ? 0.4791 : 1.1354, 1e-6) << context;
    EXPECT_NEAR(r.element("ppedtPecaGeralTotal").width(), peso ? 0.4271 : 1.0531, 1e-6) << context;
    // The weight column itself never moves.
    EXPECT_NEAR(r.element("pprecPeso").leftMm, 76.2, 0.01) << context;
}

TEST(PrintLayout, EachWeightTimeLayoutGivesItsTableFromAnyEarlierLayout)
{
    // The value -1 stands for the untouched template, so each layout is reached from five starting
    // points, itself included.
    for (int before = -1; before < 4; ++before) {
        for (int layout = 0; layout < 4; ++layout) {
            auto r = loadReport();
            if (before >= 0)
                AjustaColunasPesoHorario(*r, kLayouts[before].peso, kLayouts[before].horario);
            AjustaColunasPesoHorario(*r, kLayouts[layout].peso, kLayouts[layout].horario);
            expectLayout(*r, layout, "layout " + std::to_string(layout) + " after " + std::to_string(before));
            // Applying the same layout again must change nothing. Code that shifted elements by a
            // distance, instead of setting their final places, would drift here.
            AjustaColunasPesoHorario(*r, kLayouts[layout].peso, kLayouts[layout].horario);
            expectLayout(*r, layout, "layout " + std::to_string(layout) + " twice");
        }
    }
}

// The border is at 197.378 mm, which is 7.7708 inches. The last column's left moves with the
// layout, so its width has to make up the difference.
TEST(PrintLayout, ConformsToColumnEndsAtTheGridsRightBorderInEveryLayout)
{
    for (int layout = 0; layout < 4; ++layout) {
        auto r = loadReport();
        AjustaColunasPesoHorario(*r, kLayouts[layout].peso, kLayouts[layout].horario);
        const auto &cell = r->element("ppreclblConformePara");
        EXPECT_NEAR(cell.leftMm + cell.widthMm, 197.378, 0.005) << layout;
    }
}

TEST(PrintLayout, ChillRoomColumnHiddenClosesTheGapAndShownRestoresTheDesign)
{
    auto r = loadReport();
    // Returns 16 lefts and then 3 widths, in inches and in a fixed order, so that two snapshots
    // can be compared index by index. It reads the report as it is at the moment of the call.
    auto state = [&] {
        QList<double> v;
        for (const char *n : {"ppRetLote", "ppLblLote", "ppTxtLote", "ppLnLote", "ppRetSeq", "ppLblSeq", "ppTxtSeq", "ppLnSeq",
                              "ppRetBanda", "ppLblBanda", "ppTxtBanda", "ppLnBanda", "ppRetSisbov", "ppLblSisbov", "ppTxtSisbov",
                              "ppLnSisbov"})
            v << r->element(n).left();
        for (const char *n : {"ppRetSisbov", "ppLblSisbov", "ppTxtSisbov"})
            v << r->element(n).width();
        return v;
    };
    // Must be taken before the first call, since it is the reference for the restored state at the
    // end.
    const QList<double> design = state();
    AjustaColunaCamara(*r, false);
    for (const char *n : {"ppRetCamara", "ppLblCamara", "ppTxtCamara", "ppLnCamara"})
        EXPECT_FALSE(r->element(n).isVisible()) << n;
    // The lot column takes the place of the hidden one at the left edge; its label keeps a small
    // inset of 0.529 mm.
    EXPECT_NEAR(r->element("ppRetLote").left(), 0, 1e-6);
    EXPECT_NEAR(r->element("ppLblLote").leftMm, 0.529, 0.001);
    EXPECT_NEAR(r->element("ppTxtLote").left(), 0, 1e-6);
    for (const char *n : {"ppRetSeq", "ppLblSeq", "ppTxtSeq", "ppLnSeq"})
        EXPECT_NEAR(r->element(n).leftMm, 9.525, 0.01) << n;
    for (const char *n : {"ppRetBanda", "ppTxtBanda", "ppLnBanda"})
        EXPECT_NEAR(r->element(n).leftMm, 18.785, 0.01) << n;
    EXPECT_NEAR(r->element("ppLblBanda").leftMm, 19.547, 0.01);
    for (const char *n : {"ppRetSisbov", "ppLblSisbov", "ppTxtSisbov", "ppLnSisbov"})
        EXPECT_NEAR(r->element(n).leftMm, 29.898, 0.01) << n;
    // The identification column absorbs the freed space: starting at 29.898 mm and 46.304 mm wide,
    // it ends at 76.202 mm, so the weight column need not move.
    EXPECT_NEAR(r->element("ppRetSisbov").widthMm, 46.304, 0.01);
    EXPECT_NEAR(r->element("ppTxtSisbov").widthMm, 44.450, 0.01);
    // The identification column ends where the weight column begins.
    EXPECT_NEAR(r->element("ppRetSisbov").leftMm + r->element("ppRetSisbov").widthMm, 76.202, 0.01);

    const QList<double> hidden = state();
    // Hiding a column that is already hidden must not close the gap a second time; the snapshots
    // have to be exactly equal.
    AjustaColunaCamara(*r, false);
    EXPECT_EQ(state(), hidden);
    // The column is shown after two hides, so the way back must not depend on how often it was
    // hidden.
    AjustaColunaCamara(*r, true);
    for (const char *n : {"ppRetCamara", "ppLblCamara", "ppTxtCamara", "ppLnCamara"})
        EXPECT_TRUE(r->element(n).isVisible()) << n;
    // Compared with the template to 1e-4 inch and not exactly, which leaves room for rounding on
    // the way there and back.
    const QList<double> shown = state();
    ASSERT_EQ(shown.size(), design.size());
    for (int i = 0; i < shown.size(); ++i)
        EXPECT_NEAR(shown[i], design[i], 1e-4) << i;
}

} // namespace
