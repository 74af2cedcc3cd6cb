// Opening the report for the host: a fresh filter form each time, shown modally after the clock
// check or modelessly; and the export, which runs the report service with no form and writes a
// PDF or a workbook.
//
// Ownership: a modal form is destroyed before its launch returns. Modeless forms stay alive
// after the user closes them (closing hides them) until the module lets them go in LibExit or
// at unload, before the connection they read goes away.
//
// Thread: the host's user-interface thread; every function needs a connected module.
#pragma once

#include "core/datetime.h"

#include <QPointer>
#include <QString>
#include <functional>

namespace r13::reports {
class TF_RMapeamentoDesossaV7;
enum class OutputFormat;
}

namespace r13::library {

// The report form created last by Ex_F_RMapeamentoDesossaV7 (null once destroyed).
inline QPointer<reports::TF_RMapeamentoDesossaV7> F_RMapeamentoDesossaV7;

// The local computer's clock as ExibeRelatorio reads it (tests fix it). An empty function
// restores the real clock.
using LocalClock = std::function<DateTime()>;
void setLocalClock(LocalClock clock);

// True when the server clock and the local clock differ by more than 0.125 day (3 hours)
// either way; exactly 0.125 day apart still agree.
bool clocksDisagree(DateTime server, DateTime local);

// Creates a report form, remembers it in F_RMapeamentoDesossaV7, and shows it (ExibeRelatorio).
void openReport(bool Modal);

// Shows a freshly created form. Takes ownership of Form. Modal: after the clock check shows it
// modally, or shows the warning "Data/hora do servidor é muito diferente do computador local."
// instead; destroys it before returning in both cases. Modeless: shows it and returns at once;
// the form joins the module's open report windows.
void ExibeRelatorio(reports::TF_RMapeamentoDesossaV7 *Form, bool Modal);

// The modeless report windows still alive, and how many of them the user can see.
int openWindowCount();
int visibleWindowCount();
// Destroys every modeless report window (LibExit and unload).
void closeWindows();

// Writes the report for the filter text (lines Name=Value, see reports/reportfilters.h) to the
// file `path` in `format` through the report service, with no widget: the form's opening defaults
// under the filters, the checks the form makes on its controls, the run, the output (a PDF signed
// when the module configuration says so, unless `sign` is false: a draft). Throws r13::Error with
// the message the form would have shown (a family or qualification code that does not exist, a
// line the session's line list does not offer, the deboning range, ...).
void exportReport(const QString &filterText, const QString &path, reports::OutputFormat format, bool sign = true);

} // namespace r13::library
