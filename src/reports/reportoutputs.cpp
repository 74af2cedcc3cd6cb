// The run's way out: ReportRun::writeTo and its one choice of writer by format. It sits beside
// the writers rather than in reportrun.cpp so that the writers depend on the run and the run on
// none of them: a new format is one more OutputFormat, its writer (reading the run, or the rows
// as the page lays them out, reports/detailrows.h), and one more case here.
#include "reports/reportrun.h"

#include "core/outputfile.h"
#include "db/clientdataset.h"
#include "reportengine/report.h"
#include "reports/reportworkbook.h"

namespace r13::reports {

namespace {

WrittenOutput writePdf(ReportRun &run, const QString &path, reportengine::PdfSigner *signer)
{
    reportengine::Report &report = run.report();
    WrittenOutput written;
    written.pages = report.exportPdf(path, signer);
    written.rows = run.rows().recordCount();
    written.legend = run.filters().showLegend && report.element(QStringLiteral("ppSubReport1")).isVisible();
    return written;
}

WrittenOutput writeWorkbook(ReportRun &run, const QString &path)
{
    const WorkbookSummary summary = ReportWorkbook(run).write(path);
    WrittenOutput written;
    written.rows = summary.rows;
    written.legend = summary.legend;
    return written;
}

} // namespace

WrittenOutput ReportRun::writeTo(OutputFile &output, OutputFormat format, reportengine::PdfSigner *signer)
{
    WrittenOutput written;
    switch (format) {
    case OutputFormat::Pdf:
        written = writePdf(*this, output.path(), signer);
        break;
    case OutputFormat::Xlsx:
        written = writeWorkbook(*this, output.path());
        break;
    }
    written.file = output.target();
    output.commit();
    return written;
}

WrittenOutput ReportRun::writeTo(const QString &target, OutputFormat format, reportengine::PdfSigner *signer)
{
    OutputFile output(target);
    WrittenOutput written = writeTo(output, format, signer);
    written.file = target;
    return written;
}

} // namespace r13::reports
