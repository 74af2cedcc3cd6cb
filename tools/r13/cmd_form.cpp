// r13 form: the report's filter form on its own, on a plant database, as the host opens it (the
// form's defaults from the server clock, the session's line list). Filter options set its
// controls as a user would. --screenshot PNG writes the window as a picture once it is shown
// and closes it, for looking at the form without a display.
#include "command.h"

#include "core/error.h"
#include "data/global_library.h"
#include "forms/apperrors.h"
#include "reports/reportfilters.h"
#include "reports/u_rmapeamentodesossav7.h"

#include <QGuiApplication>
#include <QTextStream>
#include <QTimer>
#include <memory>

using namespace r13;

namespace {

const char *const kUsage =
    "usage: r13 form --db FILE --user U --password P [--company N] [FILTER OPTIONS] [--screenshot PNG]\n"
    "Opens the filter form of the R13 report. The role password comes from the module\n"
    "configuration (R13_CONFIG). Filter options set the form's controls:\n";

int form(const QStringList &args)
{
    QString db, user, password, company = QStringLiteral("1"), screenshot;
    reports::FilterOptions filterOptions;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            QTextStream(stdout) << kUsage << reports::FilterOptions::usage();
            return 0;
        }
        if (i + 1 >= args.size())
            throw Error(QStringLiteral("option %1 needs a value (r13 form --help)").arg(a));
        const QString v = args[++i];
        if (a == QLatin1String("--db")) db = v;
        else if (a == QLatin1String("--user")) user = v;
        else if (a == QLatin1String("--password")) password = v;
        else if (a == QLatin1String("--company")) company = v;
        else if (a == QLatin1String("--screenshot")) screenshot = v;
        else if (reports::FilterOptions::isFilterOption(a)) filterOptions.add(a, v);
        else throw Error(QStringLiteral("unknown option '%1' (r13 form --help)").arg(a));
    }
    if (db.isEmpty() || user.isEmpty())
        throw Error(QStringLiteral("--db and --user are required (r13 form --help)"));
    if (screenshot.isEmpty() && QGuiApplication::platformName() == QLatin1String("offscreen"))
        throw Error(QStringLiteral("there is no display to show the window on; --screenshot FILE writes it as PNG"));

    auto library = std::make_unique<data::TGlobal_Library>();
    data::Global_Library = library.get();
    struct Release {
        ~Release() { data::Global_Library = nullptr; }
    } release;
    db::Connection &c = library->DBXConnection;
    c.setDatabase(db);
    c.setUserName(user);
    c.setPassword(password);
    c.params().setValue(QStringLiteral("DEFAULT COMPANY"), company);
    c.open();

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
                window.aplicaFiltros(filterOptions.apply(window.filtros()));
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
                                      form});
