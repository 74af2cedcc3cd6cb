// r13 pick family|qualification|orders: the report form's pick dialogs on a plant database. The
// dialog opens on the same statement the form gives it (the family list, the qualifications,
// the production orders weighed in a date window); what the user chooses is printed one value a
// line, and a cancelled dialog exits with status 1 (as does an error, with its message on
// standard error; a bad command line exits with 2). --screenshot PNG draws the dialog off screen
// once its first rows are in, and closes it; when the search picks its one row by itself, the
// picture is the dialog as it closed and the row is printed. A screenshot run that wrote its
// picture exits 0.
#include "command.h"
#include "options.h"
#include "reportsession.h"

#include "core/error.h"
#include "core/formats.h"
#include "data/global_library.h"
#include "data/talva7.h"
#include "dialogs/c_pesquisaglobal7report.h"
#include "dialogs/c_pesquisamultiplaselecao7.h"
#include "dialogs/datasetmodel.h"
#include "forms/apperrors.h"
#include "forms/qttranslations.h"
#include "reports/pickqueries.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTextStream>
#include <QTimer>
#include <cmath>
#include <memory>
#include <optional>

using namespace r13;

namespace {

const char *const kUsage =
    "usage: r13 pick family|qualification|orders --db FILE --user U [--password-file FILE] [--company N] [--config FILE]\n"
    "       [--from DD/MM/YYYY --to DD/MM/YYYY] (orders; default: 60 months before the server's date through it)\n"
    "       [--search TEXT] [--inactive] [--tick ROW,ROW...] [--screenshot PNG]\n"
    "  --search types TEXT in the search box and runs the search; --inactive ticks \"Inativos\";\n"
    "  --tick ticks rows (1-based) of the production orders; all three act once the dialog is up.\n"
    "  The password: --password-file FILE (private to you, chmod 600), else $R13_PASSWORD, else it is asked\n"
    "  for on the terminal; --password P also works but shows it to other users in the process list.";

struct PickOptions {
    QString what, db, user, config, company = QStringLiteral("1");
    std::optional<QString> password;
    QString passwordFile;
    std::optional<DateTime> from, to;
    QString search, screenshot;
    bool searchGiven = false, inactive = false;
    QList<int> ticks;
};

QString takeValue(const QStringList &args, int &i)
{
    if (i + 1 >= args.size())
        throw cli::UsageError(QStringLiteral("option %1 needs a value").arg(args[i]));
    return args[++i];
}

DateTime dateArg(const QString &text, const QString &option)
{
    const auto v = parseDate(text);
    if (!v)
        throw cli::UsageError(QStringLiteral("%1: '%2' is not a date (dd/mm/yyyy)").arg(option, text));
    return *v;
}

PickOptions parse(const QStringList &args)
{
    PickOptions o;
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (!optionsEnded && a == QLatin1String("--")) optionsEnded = true;
        else if (optionsEnded || !cli::isOption(a)) {
            if (!o.what.isEmpty())
                throw cli::UsageError(QStringLiteral("unexpected argument '%1'").arg(a));
            o.what = a;
        } else if (a == QLatin1String("--db")) o.db = takeValue(args, i);
        else if (a == QLatin1String("--user")) o.user = takeValue(args, i);
        else if (a == QLatin1String("--password")) o.password = takeValue(args, i);
        else if (a == QLatin1String("--password-file")) o.passwordFile = takeValue(args, i);
        else if (a == QLatin1String("--config")) {
            o.config = takeValue(args, i);
            if (o.config.isEmpty())
                throw cli::UsageError(QStringLiteral("--config needs a file name"));
        }
        else if (a == QLatin1String("--company")) {
            // Checked as every other command checks it, before anything connects.
            o.company = takeValue(args, i);
            if (!parseCode(o.company))
                throw cli::UsageError(QStringLiteral("--company: '%1' is not a code (a whole number, 0 or more, in digits)").arg(o.company));
        }
        else if (a == QLatin1String("--from")) o.from = dateArg(takeValue(args, i), a);
        else if (a == QLatin1String("--to")) o.to = dateArg(takeValue(args, i), a);
        else if (a == QLatin1String("--search")) { o.search = takeValue(args, i); o.searchGiven = true; }
        else if (a == QLatin1String("--inactive")) o.inactive = true;
        else if (a == QLatin1String("--screenshot")) {
            o.screenshot = takeValue(args, i);
            if (!o.screenshot.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
                throw cli::UsageError(QStringLiteral("--screenshot: '%1' is not a file name ending in .png").arg(o.screenshot));
        }
        else if (a == QLatin1String("--tick")) {
            for (const QString &part : takeValue(args, i).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                bool ok = false;
                const int row = part.trimmed().toInt(&ok);
                if (!ok || row < 1)
                    throw cli::UsageError(QStringLiteral("--tick: '%1' is not a row number").arg(part));
                o.ticks << row;
            }
        } else throw cli::UsageError(QStringLiteral("unknown option '%1'").arg(a));
    }
    if (o.what != QLatin1String("family") && o.what != QLatin1String("qualification") && o.what != QLatin1String("orders"))
        throw cli::UsageError(QStringLiteral("say what to pick: family, qualification or orders"));
    if (o.db.isEmpty() || o.user.isEmpty())
        throw cli::UsageError(QStringLiteral("--db and --user are required"));
    if (o.what != QLatin1String("orders") && (o.from || o.to || !o.ticks.isEmpty()))
        throw cli::UsageError(QStringLiteral("--from, --to and --tick belong to the production orders"));
    if (o.what == QLatin1String("orders") && o.inactive)
        throw cli::UsageError(QStringLiteral("--inactive belongs to the family and qualification searches"));
    return o;
}

// Acts on the dialog once it is up and its first search has run, as a person would; with a
// screenshot file, draws it and closes it.
void driveWhenShown(dialogs::TSearchDialog *dialog, const PickOptions &o, int &status)
{
    auto *poll = new QTimer(dialog);
    QObject::connect(poll, &QTimer::timeout, dialog, [dialog, &o, &status, poll] {
        if (!dialog->isVisible())
            return;
        poll->stop();
        // The dialog's first search runs right after it shows; act after it.
        QTimer::singleShot(100, dialog, [dialog, &o, &status] {
            if (o.inactive) {
                if (auto *box = dialog->findChild<QCheckBox *>(QStringLiteral("chkInativos")))
                    box->setChecked(true);
            }
            if (o.searchGiven && o.what == QLatin1String("orders")) {
                dialog->Word_Search->setText(o.search);
                forms::runHandler(dialog, [dialog] { dialog->Localizar1Click(); });
            }
            if (!o.ticks.isEmpty() && dialog->isVisible()) {
                for (int row : o.ticks)
                    dialog->model()->setData(dialog->model()->index(row - 1, 0), Qt::Checked, Qt::CheckStateRole);
                dialog->grid()->setCurrentIndex(dialog->model()->index(o.ticks.last() - 1, 1));
            }
            if (o.screenshot.isEmpty() || !dialog->isVisible())
                return;
            QCoreApplication::processEvents();
            if (!dialog->grab().save(o.screenshot)) {
                QTextStream(stderr) << "r13 pick: cannot write " << o.screenshot << "\n";
                status = 1;
            }
            dialog->B_CancelaClick();
        });
    });
    poll->start(20);
}

int pick(const QStringList &args)
{
    const QStringList optionPart = args.mid(0, args.indexOf(QLatin1String("--")));
    if (optionPart.contains(QLatin1String("--help")) || optionPart.contains(QLatin1String("-h"))) {
        QTextStream(stdout) << kUsage << "\n";
        return 0;
    }
    const PickOptions o = parse(args);
    if (o.screenshot.isEmpty() && QGuiApplication::platformName() == QLatin1String("offscreen"))
        throw Error(QStringLiteral("there is no display to show the dialog on; --screenshot FILE writes it as PNG"));
    // The dialog's title is its own caption: no program name is set for the window system to add.
    forms::installQtTranslations();

    cli::ReportSession::findConfiguration(o.config, o.db);
    const cli::ConnectedLibrary library(o.db, o.user, cli::userPassword(o.password, o.passwordFile, o.user), o.company);

    int status = 0;
    forms::ErrorReporter previous;
    if (!o.screenshot.isEmpty()) {
        // Nobody is there to close a message box: errors go to the terminal.
        previous = forms::setErrorReporter([&status](QWidget *, const QString &text) {
            QTextStream(stderr) << "r13 pick: " << text << "\n";
            status = 1;
        });
    }

    // A search that finds one row picks it and closes the dialog before the timer above draws
    // it: draw it as it closes.
    const auto drawOnClose = [&o, &status](QDialog *dialog) {
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, &o, &status] {
            if (o.screenshot.isEmpty() || QFileInfo::exists(o.screenshot))
                return;
            if (!dialog->grab().save(o.screenshot)) {
                QTextStream(stderr) << "r13 pick: cannot write " << o.screenshot << "\n";
                status = 1;
            }
        });
    };

    std::optional<QStringList> chosen;
    if (o.what == QLatin1String("orders")) {
        db::Connection &connection = data::mainConnection();
        const DateTime end = o.to.value_or(dateOf(data::DataHoraServidor(connection)));
        const DateTime start = o.from.value_or(fromQDate(toQDate(dateOf(data::DataHoraServidor(connection))).addMonths(-60)));
        dialogs::TF_PesquisaMultiplaSelecao7 dialog;
        driveWhenShown(&dialog, o, status);
        drawOnClose(&dialog);
        chosen = dialog.Open(reports::productionOrderPickSql(start, end), 1, 2, 3, QString());
    } else {
        dialogs::TF_PesquisaGlobal7Report dialog;
        if (o.searchGiven)
            dialog.Word_Search->setText(o.search);  // the first search uses the box's text
        dialog.parametrosPesquisa.Sql =
            o.what == QLatin1String("family") ? reports::familyPickSql() : reports::qualificationPickSql();
        driveWhenShown(&dialog, o, status);
        drawOnClose(&dialog);
        chosen = dialog.Open();
    }
    QTextStream out(stdout);
    if (!o.screenshot.isEmpty()) {
        forms::setErrorReporter(previous);
        if (status == 0 && !QFileInfo::exists(o.screenshot)) {
            QTextStream(stderr) << "r13 pick: the dialog closed before it could be drawn\n";
            return 1;
        }
        // The screenshot closed the dialog, unless the search picked its row first.
        if (status == 0 && chosen) {
            for (const QString &value : *chosen)
                out << value << "\n";
        }
        return status;
    }
    if (!chosen)
        return 1;
    for (const QString &value : *chosen)
        out << value << "\n";
    return 0;
}

} // namespace

static cli::CommandRegistrar pickReg({QStringLiteral("pick"),
                                      QStringLiteral("open a pick dialog of the report form (family, qualification, "
                                                     "orders) and print the choice; --screenshot PNG"),
                                      pick, [] { return QString::fromLatin1(kUsage) + QLatin1Char('\n'); }, true});
