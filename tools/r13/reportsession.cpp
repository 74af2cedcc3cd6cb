// The report commands' session.
#include "reportsession.h"

#include "data/global_library.h"
#include "data/moduleconfig.h"
#include "data/talva7.h"

#include <QDir>
#include <QFileInfo>

namespace r13::cli {

void ReportSession::findConfiguration(const Args &args)
{
    if (args.has(QStringLiteral("config"))) {
        qputenv("R13_CONFIG", QFile::encodeName(args.value(QStringLiteral("config"))));
        return;
    }
    if (!qEnvironmentVariableIsEmpty("R13_CONFIG") || QFileInfo::exists(data::moduleConfigPath()))
        return;
    const QString beside = QFileInfo(args.value(QStringLiteral("db"))).dir().filePath(QStringLiteral("r13.conf"));
    if (QFileInfo::exists(beside))
        qputenv("R13_CONFIG", QFile::encodeName(beside));
}

ReportSession::ReportSession(const Args &args)
{
    args.require({QStringLiteral("db"), QStringLiteral("user")});
    findConfiguration(args);
    m_library = std::make_unique<data::TGlobal_Library>();
    data::Global_Library = m_library.get();
    db::Connection &c = m_library->DBXConnection;
    c.setDatabase(args.value(QStringLiteral("db")));
    c.setUserName(args.value(QStringLiteral("user")));
    c.setPassword(args.value(QStringLiteral("password")));
    c.params().setValue(QStringLiteral("DEFAULT COMPANY"), args.value(QStringLiteral("company"), QStringLiteral("1")));
    c.open();

    const QList<double> lines = reports::ReportRun::linhasOferecidas();
    // The form as it opens, but without a date filter until a date or a switch asks for one: a
    // command line that names no dates means the whole of the line's data.
    reports::ReportFilters base = reports::ReportFilters::atShow(data::DataHoraServidor(), lines.value(0, 0));
    base.filtrarDataAbate = false;
    m_filters = args.filters().apply(base);
    if (!lines.contains(m_filters.linha))
        reports::ReportRun::checkLineOffered(m_filters.linha);
    m_run = std::make_unique<reports::ReportRun>();
}

ReportSession::~ReportSession()
{
    m_run.reset();
    data::Global_Library = nullptr;
}

void ReportSession::prepare()
{
    m_run->resolveCaptions(m_filters);
    m_run->prepare(m_filters);
}

} // namespace r13::cli
