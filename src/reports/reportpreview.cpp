// The preview window's buttons through the report's run; see reportpreview.h.
#include "reports/reportpreview.h"

#include "forms/u_preview7.h"
#include "reportengine/pdfsigner.h"
#include "reportengine/report.h"
#include "reports/pdfsigning.h"
#include "reports/reportrun.h"

namespace r13::reports {

// Nothing is written or printed here: the handlers keep a reference to `run` and act when the
// window calls them. The signer source calls configuredPdfSigner anew at each request, and the PDF
// writer hands back the page count.
void connectPreview(forms::TCF_Preview7 &preview, ReportRun &run)
{
    preview.setPdfSignerSource([] { return configuredPdfSigner(); });
    preview.setPdfWriter([&run](const QString &path, reportengine::PdfSigner *signer) {
        return run.writeTo(path, OutputFormat::Pdf, signer).pages;
    });
    preview.setWorkbookWriter([&run](const QString &path) { run.writeTo(path, OutputFormat::Xlsx); });
    preview.setPrintSender([&run](const reportengine::PrintOptions &options) { run.print(options); });
}

} // namespace r13::reports
