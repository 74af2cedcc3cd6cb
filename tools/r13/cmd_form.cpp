// r13 form: the report's filter form on its own, on a plant database, as the host opens it (the
// form's defaults from the server clock, the session's line list). The report's filter options
// set its controls as a user would. --screenshot FILE.png writes the window as a picture once it
// is shown and closes it, for looking at the form without a display.
#include "command.h"
#include "options.h"
#include "reportsession.h"

#include "core/error.h"
#include "forms/apperrors.h"
#include "reports/reportfilters.h"
#include "reports/u_rmapeamentodesossav7.h"

#include <QGuiApplication>
#include <QTextStream>
#include <QTimer>

using namespace r13;

namespace {

const cli::OptionNames kFormOptions =
    cli::kConnectionOptions + cli::OptionNames{QStringLiteral("filters"), QStringLiteral("screenshot")};

QString formUsage()
{
    return QStringLiteral("usage: r13 form --db FILE --user U [--password-file FILE] [options] [--screenshot FILE.png]\n\n") +
           cli::optionsHelp(kFormOptions);
}

int form(const QStringList &argv)
{
    const cli::Args args(QStringLiteral("form"), argv, kFormOptions);
    args.require({QStringLiteral("db"), QStringLiteral("user")});
    const QString screenshot = args.value(QStringLiteral("screenshot"));
    if (screenshot.isEmpty() && QGuiApplication::platformName() == QLatin1String("offscreen"))
        throw cli::UsageError(QStringLiteral("there is no display to show the window on; --screenshot FILE.png writes it as PNG"));
    const cli::FilterOptions &filterOptions = args.filters();
    cli::ReportSession::findConfiguration(args);

    const cli::ConnectedLibrary library(args);

    int status = 0;
    reports::TF_RMapeamentoDesossaV7 window;
    forms::ErrorReporter previous;
    if (!screenshot.isEmpty()) {
        // Nobody is there to close a message box: errors go to the terminal.
        previous = forms::setErrorReporter([&](QWidget *, const QString &text) {
            QTextStream(stderr) << "r13 form: " << text << "\n";
            status = 1;
        });
        window.setHeadless(true);
    }
    // Shown first (FormShow sets the defaults), then the options on top, as a user types them.
    QTimer::singleShot(0, &window, [&] {
        const bool ok = forms::runHandler(&window, [&] {
            if (!filterOptions.isEmpty())
                window.setFilters(filterOptions.apply(window.filters()));
        });
        if (!ok)
            status = 1;
        if (screenshot.isEmpty())
            return;
        if (!window.grab().save(screenshot)) {
            QTextStream(stderr) << "r13 form: cannot write " << screenshot << "\n";
            status = 1;
        }
        window.close();
    });
    window.exec();
    if (!screenshot.isEmpty())
        forms::setErrorReporter(previous);
    return status;
}

} // namespace

static cli::CommandRegistrar formReg({QStringLiteral("form"),
                                      QStringLiteral("open the report's filter form (--db --user --password; "
                                                     "filter options; --screenshot PNG)"),
                                      form, formUsage, true});
