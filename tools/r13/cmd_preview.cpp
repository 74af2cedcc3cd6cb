// r13 preview: the R13 report of a plant database in the preview window, with the options of
// r13 render. --screenshot FILE writes the window as PNG once the report is complete and closes
// it, for looking at the window without a display.
#include "command.h"

#include "core/error.h"
#include "forms/apperrors.h"
#include "forms/u_preview7.h"
#include "reportengine/report.h"

#include <QGuiApplication>
#include <QTextStream>
#include <QTimer>
#include <functional>

using namespace r13;

namespace r13::cli {
// Defined beside r13 render, which owns the connection and data-loading steps.
int withRenderedReport(const QStringList &args, const std::function<int(reportengine::Report &)> &show);
}

namespace {

int preview(const QStringList &args)
{
    QStringList rest = args;
    QString screenshot;
    const int at = rest.indexOf(QStringLiteral("--screenshot"));
    if (at >= 0) {
        if (at + 1 >= rest.size())
            throw Error(QStringLiteral("option --screenshot needs a file name"));
        screenshot = rest[at + 1];
        rest.remove(at, 2);
    }
    if (screenshot.isEmpty() && QGuiApplication::platformName() == QLatin1String("offscreen"))
        throw Error(QStringLiteral("there is no display to show the window on; --screenshot FILE writes it as PNG"));
    if (QGuiApplication::applicationDisplayName().isEmpty() ||
        QGuiApplication::applicationDisplayName() == QGuiApplication::applicationName())
        QGuiApplication::setApplicationDisplayName(QStringLiteral("R13 - Mapeamento de Quartos Desossados"));

    return cli::withRenderedReport(rest, [&](reportengine::Report &report) {
        forms::TCF_Preview7 window;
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
                                         preview});
