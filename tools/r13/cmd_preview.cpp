// r13 preview: the R13 report of a plant database in the preview window, with the connection and
// filter options of r13 render. --screenshot FILE.png writes the window as PNG once the report is
// complete and closes it, for looking at the window without a display.
#include "command.h"
#include "options.h"

#include "core/error.h"
#include "forms/apperrors.h"
#include "forms/u_preview7.h"
#include "reportengine/report.h"
#include "reports/reportpreview.h"
#include "reports/reportrun.h"

#include <QGuiApplication>
#include <QTextStream>
#include <QTimer>
#include <functional>

using namespace r13;

namespace r13::cli {
// Defined beside r13 render, which owns the connection and data-loading steps.
int withRenderedReport(const Args &args, const std::function<int(reports::ReportRun &)> &show);
}

namespace {

const cli::OptionNames kPreviewOptions = cli::kConnectionOptions + cli::OptionNames{QStringLiteral("filters"), QStringLiteral("screenshot")};

QString previewUsage()
{
    return QStringLiteral("usage: r13 preview --db FILE --user U [--password-file FILE] [options] [--screenshot FILE.png]\n\n") +
           cli::optionsHelp(kPreviewOptions);
}

int preview(const QStringList &argv)
{
    const cli::Args args(QStringLiteral("preview"), argv, kPreviewOptions);
    const QString screenshot = args.value(QStringLiteral("screenshot"));
    if (screenshot.isEmpty() && QGuiApplication::platformName() == QLatin1String("offscreen"))
        throw cli::UsageError(QStringLiteral("there is no display to show the window on; --screenshot FILE.png writes it as PNG"));
    // The window's title is its own caption: no program name is set for the window system to add.

    return cli::withRenderedReport(args, [&](reports::ReportRun &run) {
        reportengine::Report &report = run.report();
        forms::TCF_Preview7 window;
        // Its buttons write and print the run as the module's preview does.
        reports::connectPreview(window, run);
        int status = 0;
        forms::ErrorReporter previous;
        if (!screenshot.isEmpty()) {
            // Nobody is there to close a message box: errors go to the terminal.
            previous = forms::setErrorReporter([&](QWidget *, const QString &text) {
                QTextStream(stderr) << "r13 preview: " << text << "\n";
                status = 1;
            });
            auto *poll = new QTimer(&window);
            QObject::connect(poll, &QTimer::timeout, &window, [&, poll] {
                if (report.isRunning() || !window.executed())
                    return;
                poll->stop();
                if (!window.grab().save(screenshot)) {
                    QTextStream(stderr) << "r13 preview: cannot write " << screenshot << "\n";
                    status = 1;
                }
                window.close();
            });
            poll->start(50);
        }
        window.Execute(&report);
        if (!screenshot.isEmpty())
            forms::setErrorReporter(previous);
        return status;
    });
}

} // namespace

static cli::CommandRegistrar previewReg({QStringLiteral("preview"),
                                         QStringLiteral("show the R13 report in the preview window (r13 render's "
                                                        "options; --screenshot PNG)"),
                                         preview, previewUsage, true});
