// The report's preview window tied to its run: what the window's buttons write or print goes
// back through the run's one way out (ReportRun::writeTo, ReportRun::print), so a PDF saved from
// the preview, a workbook and a printed copy are the very outputs the export and the command
// line make. Used by the filter form and by the command line's preview.
//
// Thread: user-interface thread only.
#pragma once

namespace r13::forms {
class TCF_Preview7;
}

namespace r13::reports {

class ReportRun;

// Gives `preview` the run's PDF writer (signed as the module configuration says, see
// reports/pdfsigning.h), its workbook writer and its print path. `run` must outlive the window.
void connectPreview(forms::TCF_Preview7 &preview, ReportRun &run);

} // namespace r13::reports
