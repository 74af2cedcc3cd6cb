// Column layouts of the R13 template: the chill-room column and the four weight/time layouts.
#include "reports/printlayout.h"

#include "reportengine/report.h"

#include <initializer_list>

namespace r13::reports {

namespace {

void setVisible(Report &r, std::initializer_list<const char *> names, bool visible)
{
    for (const char *n : names)
        r.element(QLatin1String(n)).setVisible(visible);
}

void setLeft(Report &r, const char *name, double inches)
{
    r.element(QLatin1String(name)).setLeft(inches);
}

void setWidth(Report &r, const char *name, double inches)
{
    r.element(QLatin1String(name)).setWidth(inches);
}

// Reads the current position, including one that setLeft has just written; the chain of steps in
// AjustaColunaCamara relies on this.
double leftOf(Report &r, const char *name)
{
    return r.element(QLatin1String(name)).left();
}

double widthOf(Report &r, const char *name)
{
    return r.element(QLatin1String(name)).width();
}

// The weight elements of the main report that the weight option shows and hides; the two
// separator lines are hidden with them but left alone when they come back.
constexpr std::initializer_list<const char *> kWeightShown = {
    "pprecPeso", "pplblPeso", "ppedtPeso", "ppedtSomaPesoOP", "pplblKgOp",
    "ppedtSomaPesoData", "pplblKgData", "ppedtSomaPesoGeral", "pplblKgGeral"};

// The last two entries are separator lines that layouts without the time column may still need, so
// such a layout has to turn them on again after OcultaColunaHorario.
constexpr std::initializer_list<const char *> kTimeColumn = {
    "pprecHorario", "pplblHorario", "pplblDesossa", "ppedtHorario", "pplnaSifHorario", "pplnaHorarioHabilitacao"};

// A legend count element and its widths with the weight hidden and shown.
struct CountWidth {
    const char *name;
    double hidden, shown;
};

// Hidden is the wider value, because the count cell then also covers the room of the weight cell
// beside it: ppreclblPecaTraseiro goes from 0.4896 to 1.1354 inches. legendWeights finds the rows
// by the end of their names, so a new row must end in a cut from kLegendCuts, with or without
// "Total".
constexpr CountWidth kCountWidths[] = {
    {"ppreclblPecaTraseiro", 1.1354, 0.4896},
    {"pplblPecaTraseiro", 1.0521, 0.4271},
    {"pprecedtPecaTraseiro", 1.1354, 0.4791},
    {"ppedtPecaTraseiro", 1.0521, 0.4271},
    {"pprecedtPecaTraseiroTotal", 1.1354, 0.4896},
    {"ppedtPecaTraseiroTotal", 1.0521, 0.4271},
    {"ppreclblPecaDianteiro", 1.1200, 0.4792},
    {"pplblPecaDianteiro", 1.0521, 0.4271},
    {"pprecedtPecaDianteiro", 1.1354, 0.4896},
    {"ppedtPecaDianteiro", 1.0521, 0.4271},
    {"pprecedtPecaDianteiroTotal", 1.1354, 0.4896},
    {"ppedtPecaDianteiroTotal", 1.0521, 0.4271},
    {"ppreclblPecaAgulha", 1.1354, 0.4896},
    {"pplblPecaAgulha", 1.0521, 0.4271},
    {"pprecedtPecaAgulha", 1.1354, 0.4896},
    {"ppedtPecaAgulha", 1.0521, 0.4271},
    {"pprecedtPecaAgulhaTotal", 1.1354, 0.4896},
    {"ppedtPecaAgulhaTotal", 1.0521, 0.4271},
    {"ppreclblPecaGeral", 1.1260, 0.4896},
    {"pplblPecaGeral", 1.0531, 0.4271},
    {"pprecedtPecaGeral", 1.1260, 0.4896},
    {"ppedtPecaGeral", 1.0531, 0.4271},
    {"pprecedtPecaGeralTotal", 1.1260, 0.4896},
    {"ppedtPecaGeralTotal", 1.0531, 0.4271},
};

// These endings both select the rows of kCountWidths and build the weight element names, so their
// spelling has to match the template's element names exactly.
constexpr const char *kLegendCuts[] = {"Traseiro", "Dianteiro", "Agulha", "Geral"};

// The six weight elements of one legend cut.
QStringList legendWeightElements(const char *cut)
{
    const QString c = QLatin1String(cut);
    // For "Traseiro" this gives names from ppreclblPesoTraseiro to ppedtPesoTraseiroTotal: header,
    // detail and total, each as a pair.
    return {QStringLiteral("ppreclblPeso") + c, QStringLiteral("pplblPeso") + c,
            QStringLiteral("pprecedtPeso") + c, QStringLiteral("ppedtPeso") + c,
            QStringLiteral("pprecedtPeso") + c + QStringLiteral("Total"), QStringLiteral("ppedtPeso") + c + QStringLiteral("Total")};
}

void legendWeights(Report &r, bool shown)
{
    for (const char *cut : kLegendCuts) {
        const QString c = QLatin1String(cut);
        // No cut is the ending of another, so a row matches one cut only and its width is set once
        // per call.
        for (const CountWidth &w : kCountWidths)
            if (QLatin1String(w.name).endsWith(c) || QLatin1String(w.name).endsWith(c + QStringLiteral("Total")))
                setWidth(r, w.name, shown ? w.shown : w.hidden);
        for (const QString &name : legendWeightElements(cut))
            r.element(name).setVisible(shown);
    }
}

// The positions of one layout; a negative value leaves the element where it is (it is hidden).
struct Positions {
    // The layouts fill this struct by position with sixteen bare numbers, so the order of the
    // fields is the order of the values in each place call. Reordering or inserting a field shifts
    // numbers to other elements without a compile error.
    double reclblSif, lblSif, edtSif, lnaPesoSif, recHorario, lblHorario, lnaSifHorario;
    double reclblHabilitacao, lblHabilitacao, edtHabilitacao, lnaHorarioHabilitacao;
    double reclblConformeParaLeft, reclblConformeParaWidth, lblConformePara;
    double edtConformeParaLeft, edtConformeParaWidth;
};

void place(Report &r, const Positions &p)
{
    setLeft(r, "ppreclblSif", p.reclblSif);
    setLeft(r, "pplblSif", p.lblSif);
    setLeft(r, "ppedtSif", p.edtSif);
    setLeft(r, "pplnaPesoSif", p.lnaPesoSif);
    // Only the time cell, the time labels and pplnaHorarioHabilitacao are tested for a negative
    // value. Any other field is written as it stands, so -1 there would really move the element.
    if (p.recHorario >= 0)
        setLeft(r, "pprecHorario", p.recHorario);
    if (p.lblHorario >= 0) {
        // The two heading labels and the detail text of the time column share one left edge.
        setLeft(r, "pplblHorario", p.lblHorario);
        setLeft(r, "pplblDesossa", p.lblHorario);
        setLeft(r, "ppedtHorario", p.lblHorario);
    }
    setLeft(r, "pplnaSifHorario", p.lnaSifHorario);
    setLeft(r, "ppreclblHabilitacao", p.reclblHabilitacao);
    setLeft(r, "pplblHabilitacao", p.lblHabilitacao);
    setLeft(r, "ppedtHabilitacao", p.edtHabilitacao);
    if (p.lnaHorarioHabilitacao >= 0)
        setLeft(r, "pplnaHorarioHabilitacao", p.lnaHorarioHabilitacao);
    // Left and width change together so that the right edge of the last column stays put: 5.7500 +
    // 2.0208, 4.8945 + 2.8763 and 4.0598 + 3.7109 all come to about 7.77 inches.
    setLeft(r, "ppreclblConformePara", p.reclblConformeParaLeft);
    setWidth(r, "ppreclblConformePara", p.reclblConformeParaWidth);
    setLeft(r, "pplblConformePara", p.lblConformePara);
    setLeft(r, "ppedtConformePara", p.edtConformeParaLeft);
    setWidth(r, "ppedtConformePara", p.edtConformeParaWidth);
}

} // namespace

void ExibeColunaPeso(Report &r)
{
    setVisible(r, kWeightShown, true);
    legendWeights(r, true);
}

void OcultaColunaPeso(Report &r)
{
    setVisible(r, kWeightShown, false);
    // These two lines are hidden here but not shown again by ExibeColunaPeso; a layout that wants
    // them turns them on itself after this call.
    setVisible(r, {"pplnaSisbovPeso", "pplnaPesoSif"}, false);
    legendWeights(r, false);
}

void ExibeColunaHorario(Report &r)
{
    setVisible(r, kTimeColumn, true);
}

void OcultaColunaHorario(Report &r)
{
    setVisible(r, kTimeColumn, false);
}

void ColunasComPesoComHorario(Report &r)
{
    ExibeColunaPeso(r);
    ExibeColunaHorario(r);
    // This is the one layout with both columns, so SIF starts at 3.8542, time at 4.1875 and the
    // qualification at 5.0208, and every position is given.
    place(r, {3.8542, 3.8958, 3.9063, 3.8542, 4.1875, 4.2708, 4.1875, 5.0208, 5.0521, 5.0521, 5.0208, 5.7500, 2.0208,
              6.0625, 5.8021, 1.9062});
    setLeft(r, "pplnaHabilitacaoConformePara", 5.7500);
    setVisible(r, {"pplnaHabilitacaoConformePara"}, true);
}

void ColunasComPesoSemHorario(Report &r)
{
    ExibeColunaPeso(r);
    OcultaColunaHorario(r);
    setVisible(r, {"pplnaHabilitacaoConformePara"}, false);
    // This has to follow OcultaColunaHorario, which has just hidden the first two lines. They now
    // serve as separators around the qualification column, at about 4.19 and 4.91 inches.
    setVisible(r, {"pplnaHorarioHabilitacao", "pplnaSifHorario", "pplnaPesoSif"}, true);
    // The two -1 values leave the hidden time elements alone. The qualification moves left from
    // 5.0208 to 4.1862, into the room of the time column.
    place(r, {3.8542, 3.8958, 3.9063, 3.8542, -1, -1, 4.1875, 4.1862, 4.2070, 4.2070, 4.9061, 4.8945, 2.8763, 5.6765,
              4.9466, 2.7722});
}

void ColunasSemPesoComHorario(Report &r)
{
    ExibeColunaHorario(r);
    OcultaColunaPeso(r);
    // Without the weight, SIF moves left from 3.8542 to 2.9987 and the time column follows at
    // 3.3320, with pplnaPesoSif as the line between them at 3.3325.
    place(r, {2.9987, 3.0403, 3.0403, 3.3325, 3.3320, 3.4257, 4.1666, 4.1653, 4.1861, 4.1862, 4.8956, 4.8945, 2.8764,
              5.6765, 4.9675, 2.7409});
    setVisible(r, {"pplnaHabilitacaoConformePara"}, false);
    // OcultaColunaPeso hid both lines above, so showing them any earlier would be undone.
    setVisible(r, {"pplnaSisbovPeso", "pplnaPesoSif"}, true);
}

void ColunasSemPesoSemHorario(Report &r)
{
    OcultaColunaPeso(r);
    OcultaColunaHorario(r);
    // Both gaps are closed: SIF at 2.9987, the qualification at 3.3307 and the last column at
    // 4.0598. The three -1 values belong to elements that OcultaColunaHorario has hidden.
    place(r, {2.9987, 3.0403, 3.0403, 3.3325, -1, -1, 4.0623, 3.3307, 3.3515, 3.3515, -1, 4.0598, 3.7109, 5.1757,
              4.1015, 3.6172});
    // Comes after both hide routines, since between them they turn off all three of these lines.
    setVisible(r, {"pplnaSisbovPeso", "pplnaPesoSif", "pplnaSifHorario"}, true);
    setVisible(r, {"pplnaHabilitacaoConformePara"}, false);
}

void AjustaColunasPesoHorario(Report &r, bool showWeight, bool showTime)
{
    // Each layout sets the visibility of both columns itself, so switching from one to another
    // needs no reset in between.
    if (showWeight && showTime)
        ColunasComPesoComHorario(r);
    else if (showWeight)
        ColunasComPesoSemHorario(r);
    else if (showTime)
        ColunasSemPesoComHorario(r);
    else
        ColunasSemPesoSemHorario(r);
}

void AjustaColunaCamara(Report &r, bool showChillRoom)
{
    if (showChillRoom) {
        setVisible(r, {"ppRetCamara", "ppLblCamara", "ppTxtCamara", "ppLnCamara"}, true);
        // The hidden branch moves the lot, sequence, side and identification cells, so showing the
        // column again needs all their design positions written back, not just the chill-room
        // cells made visible.
        const struct {
            const char *name;
            double left;
        } design[] = {
            {"ppRetCamara", 0}, {"ppLnCamara", 0}, {"ppLblCamara", 0.0208}, {"ppTxtCamara", 0.0208},
            {"ppRetLote", 0.5417}, {"ppLnLote", 0.5417}, {"ppLblLote", 0.5520}, {"ppTxtLote", 0.5729},
            {"ppRetSeq", 0.9063}, {"ppLnSeq", 0.9063}, {"ppLblSeq", 0.9270}, {"ppTxtSeq", 0.9479},
            {"ppRetBanda", 1.2604}, {"ppLnBanda", 1.2604}, {"ppLblBanda", 1.2812}, {"ppTxtBanda", 1.2813},
            {"ppRetSisbov", 1.6875}, {"ppLnSisbov", 1.6875}, {"ppLblSisbov", 1.7083}, {"ppTxtSisbov", 1.7292},
        };
        for (const auto &d : design)
            setLeft(r, d.name, d.left);
        // The hidden branch also widens these three, so their design widths are restored too.
        setWidth(r, "ppRetSisbov", 1.3229);
        setWidth(r, "ppLblSisbov", 1.2709);
        setWidth(r, "ppTxtSisbov", 1.1979);
        return;
    }
    setVisible(r, {"ppRetCamara", "ppLblCamara", "ppTxtCamara", "ppLnCamara"}, false);
    // Each step reads what the steps before it set; the chill-room cells and the widths of the
    // lot, sequence and side cells never change, so the result is the same on every run.
    setLeft(r, "ppRetLote", leftOf(r, "ppRetCamara"));
    setLeft(r, "ppLblLote", leftOf(r, "ppLblCamara"));
    // Each column starts at the left edge plus the width of the one before it, so the lot cell has
    // to be in place before this is read.
    const double seq = leftOf(r, "ppRetLote") + widthOf(r, "ppRetLote");
    setLeft(r, "ppRetSeq", seq);
    setLeft(r, "ppLblSeq", seq);
    const double banda = leftOf(r, "ppRetSeq") + widthOf(r, "ppRetSeq");
    setLeft(r, "ppRetBanda", banda);
    // The label is set 0.03 inch inside its cell, while the sequence and identification labels
    // start flush with theirs.
    setLeft(r, "ppLblBanda", banda + 0.03);
    const double sisbov = leftOf(r, "ppRetBanda") + widthOf(r, "ppRetBanda");
    setLeft(r, "ppRetSisbov", sisbov);
    setLeft(r, "ppLblSisbov", sisbov);
    setLeft(r, "ppLnLote", leftOf(r, "ppLnCamara"));
    setLeft(r, "ppTxtLote", leftOf(r, "ppLnCamara"));
    // Nothing has moved the lot cell since seq was computed, so seq2 has the same value and the
    // detail columns line up with their headings. The same holds for banda2 and sisbov2.
    const double seq2 = leftOf(r, "ppRetLote") + widthOf(r, "ppRetLote");
    setLeft(r, "ppLnSeq", seq2);
    setLeft(r, "ppTxtSeq", seq2);
    const double banda2 = leftOf(r, "ppRetSeq") + widthOf(r, "ppRetSeq");
    setLeft(r, "ppLnBanda", banda2);
    setLeft(r, "ppTxtBanda", banda2);
    const double sisbov2 = leftOf(r, "ppRetBanda") + widthOf(r, "ppRetBanda");
    setLeft(r, "ppLnSisbov", sisbov2);
    setLeft(r, "ppTxtSisbov", sisbov2);
    // The width is built from the chill-room cell and a constant, not from the element's own
    // width, so repeated runs do not keep widening it. A chill-room cell 0.5 inch wide would give
    // 1.7709.
    setWidth(r, "ppRetSisbov", widthOf(r, "ppRetCamara") + 1.2709);
    setWidth(r, "ppLblSisbov", widthOf(r, "ppRetCamara") + 1.2709);
    setWidth(r, "ppTxtSisbov", widthOf(r, "ppRetCamara") + 1.1979);
}

} // namespace r13::reports
