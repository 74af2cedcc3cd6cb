// The report commands' session.
#include "reportsession.h"

#include "data/global_library.h"
#include "data/moduleconfig.h"
#include "data/talva7.h"

#include <QDir>
#include <QFileInfo>

namespace r13::cli {

// Connects to the database and sets up the report run that works over that connection.
// ReportSession checks the required options, settles the configuration, connects through
// ConnectedLibrary and lays the command line's filters over the form's opening values; prepare()
// then checks them and prepares the run. The connected module is shared through
// data::Global_Library, set before open() and cleared by hand on failure, since a constructor that
// throws gets no destructor call.
ConnectedLibrary::ConnectedLibrary(const QString &db, const QString &user, const QString &password, const QString &company)
    : m_library(std::make_unique<data::TGlobal_Library>())
{
    data::Global_Library = m_library.get();
    try {
        db::Connection &c = m_library->DBXConnection;
        c.setDatabase(db);
        c.setUserName(user);
        c.setPassword(password);
        c.params().setValue(QStringLiteral("DEFAULT COMPANY"), company);
        c.open();
    } catch (...) {
        data::Global_Library = nullptr;
        throw;
    }
}

ConnectedLibrary::ConnectedLibrary(const Args &args)
    : ConnectedLibrary(args.value(QStringLiteral("db")), args.value(QStringLiteral("user")),
                       args.password(), args.value(QStringLiteral("company"), QStringLiteral("1")))
{
}

ConnectedLibrary::~ConnectedLibrary()
{
    // Members are destroyed after this body, so the pointer is cleared before the module it names
    // goes.
    data::Global_Library = nullptr;
}

void ReportSession::findConfiguration(const Args &args)
{
    findConfiguration(args.has(QStringLiteral("config")) ? args.value(QStringLiteral("config")) : QString(),
                      args.value(QStringLiteral("db")));
}

void ReportSession::findConfiguration(const QString &config, const QString &db)
{
    if (!config.isEmpty()) {
        // Set for the whole process, replacing any R13_CONFIG already there.
        qputenv("R13_CONFIG", QFile::encodeName(config));
        return;
    }
    if (!qEnvironmentVariableIsEmpty("R13_CONFIG") || QFileInfo::exists(data::moduleConfigPath()))
        return;
    // For a database plant/a.db this looks for plant/r13.conf; when there is none, the environment
    // stays unchanged.
    const QString beside = QFileInfo(db).dir().filePath(QStringLiteral("r13.conf"));
    if (QFileInfo::exists(beside))
        qputenv("R13_CONFIG", QFile::encodeName(beside));
}

ReportSession::ReportSession(const Args &args)
{
    args.require({QStringLiteral("db"), QStringLiteral("user")});
    findConfiguration(args);
    m_library = std::make_unique<ConnectedLibrary>(args);

    m_run = std::make_unique<reports::ReportRun>(data::mainConnection());
    // The form as it opens, but without a date filter until a date or a switch asks for one: a
    // command line that names no dates means the whole of the line's data.
    reports::ReportFilters base = m_run->opening().filters;
    // Switched off before apply(), so that the options have the last word.
    base.filterSlaughterDate = false;
    m_filters = args.filters().apply(base);
    m_run->checkLineOffered(m_filters.line);
}

ReportSession::~ReportSession()
{
    m_run.reset();  // the run's queries go before the connection
}

void ReportSession::prepare()
{
    // If this check throws, prepare() is not reached.
    m_run->checkFilters(m_filters);
    m_run->prepare(m_filters);
}

} // namespace r13::cli
