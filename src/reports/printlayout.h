// The column layouts of the R13 report template, changed on a loaded report by element name:
// the chill-room column (AjustaColunaCamara, laid out before the data opens) and the four
// weight/time layouts with their show/hide routines (AjustaColunasPesoHorario, run when a run
// starts). Positions and widths are inches, the report's unit.
//
// Every routine sets absolute values or values computed from elements that no routine moves, so
// running any of them again, in any order, gives the same template; each run of the report sets
// all of them anew from the options of that run.
#pragma once

namespace r13::reportengine {
class Report;
}

namespace r13::reports {

using reportengine::Report;

// Shown: the chill-room cells visible and the first five detail columns at their design places.
// Hidden: the four chill-room elements hidden and the lot, sequence, side and animal
// identification columns moved left to close the gap, the identification column widened so it
// still ends where the weight (or SIF) column begins.
void AjustaColunaCamara(Report &report, bool showChillRoom);

// Picks one of the four layouts below from the weight and time options.
void AjustaColunasPesoHorario(Report &report, bool showWeight, bool showTime);

void ColunasComPesoComHorario(Report &report);
void ColunasComPesoSemHorario(Report &report);
void ColunasSemPesoComHorario(Report &report);
void ColunasSemPesoSemHorario(Report &report);

// Everything that carries a weight: the detail column, the weights and "kg" of the three total
// strips, and in the legend each cut's weight cells (hiding them widens the count cells over
// them; showing them puts the count widths back).
void ExibeColunaPeso(Report &report);
void OcultaColunaPeso(Report &report);

// The six elements of the deboning-time column; neither moves anything.
void ExibeColunaHorario(Report &report);
void OcultaColunaHorario(Report &report);

} // namespace r13::reports
