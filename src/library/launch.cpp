// The report launch and the headless export; see launch.h.
#include "library/launch.h"

#include "core/error.h"
#include "core/outputfile.h"
#include "data/global_library.h"
#include "data/talva7.h"
#include "forms/displayplatform.h"
#include "reportengine/pdfsigner.h"
#include "reports/pdfsigning.h"
#include "reports/reportfilters.h"
#include "reports/reportrun.h"
#include "reports/u_rmapeamentodesossav7.h"

#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QToolButton>
#include <memory>

namespace r13::library {

namespace {

LocalClock &localClock()
{
    static LocalClock clock;
    return clock;
}

DateTime localNow()
{
    return localClock() ? localClock()() : nowLocal();
}

QList<QPointer<reports::TF_RMapeamentoDesossaV7>> &reportWindows()
{
    static QList<QPointer<reports::TF_RMapeamentoDesossaV7>> list;
    return list;
}

void forgetClosedWindows()
{
    reportWindows().removeAll(nullptr);
}

// A window needs a widget application object; a host whose own is a plain core application
// would otherwise have its process aborted by the first widget.
void requireWidgetApplication(const char *entry)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw Error(QStringLiteral("%1: the host's Qt application object cannot show windows (it is not a QApplication)")
                        .arg(QLatin1String(entry)));
}

} // namespace

void setLocalClock(LocalClock clock)
{
    localClock() = std::move(clock);
}

bool clocksDisagree(DateTime server, DateTime local)
{
    return server - 0.125 > local || server + 0.125 < local;
}

void openReport(bool Modal)
{
    requireWidgetApplication("Ex_F_RMapeamentoDesossaV7");
    forms::requireWindows(QStringLiteral("Ex_F_RMapeamentoDesossaV7"));
    auto *form = new reports::TF_RMapeamentoDesossaV7(nullptr);
    F_RMapeamentoDesossaV7 = form;
    ExibeRelatorio(form, Modal);
}

void ExibeRelatorio(reports::TF_RMapeamentoDesossaV7 *Form, bool Modal)
{
    std::unique_ptr<reports::TF_RMapeamentoDesossaV7> owned(Form);
    // Asked in both modes; a failure here leaves the form unshown, and it goes with this call.
    const DateTime server = data::DataHoraServidor(data::mainConnection());
    const DateTime local = localNow();
    if (!Modal) {
        Form->setAttribute(Qt::WA_DeleteOnClose, false);
        reportWindows().append(owned.release());
        forgetClosedWindows();
        Form->show();
        return;
    }
    if (clocksDisagree(server, local)) {
        QMessageBox box(QMessageBox::Warning, Form->windowTitle(),
                        QStringLiteral("Data/hora do servidor é muito diferente do computador local."), QMessageBox::Ok);
        box.exec();
        return;
    }
    Form->exec();
}

int openWindowCount()
{
    forgetClosedWindows();
    return int(reportWindows().size());
}

int visibleWindowCount()
{
    int n = 0;
    for (const auto &w : reportWindows())
        if (w && w->isVisible())
            ++n;
    return n;
}

void closeWindows()
{
    const auto list = reportWindows();
    reportWindows().clear();
    for (const auto &w : list)
        delete w.data();
}

void exportReport(const QString &filterText, const QString &path, reports::OutputFormat format, bool sign)
{
    if (path.isEmpty())
        throw Error(format == reports::OutputFormat::Xlsx ? QStringLiteral("r13_export_xlsx: no XLSX file name")
                                                          : QStringLiteral("r13_export_pdf: no PDF file name"));
    // Made first, so that a target that cannot be written is refused before any work. Scheduled
    // runs write onto the previous run's file or into a pipe: a failed run leaves the earlier
    // file whole, and a FIFO or device stays what it is.
    OutputFile output(path);
    reports::ReportRun run(data::mainConnection());
    const reports::ReportFilters filters = reports::parseFilterText(filterText, run.opening().filters);
    run.checkFilters(filters);
    // A certificate that cannot sign stops the export before the report runs.
    const std::unique_ptr<reportengine::PdfSigner> signer =
        format == reports::OutputFormat::Pdf && sign ? reports::configuredPdfSigner() : nullptr;
    run.prepare(filters);
    run.writeTo(output, format, signer.get());
}

} // namespace r13::library
