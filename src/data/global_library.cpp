// The connection data module: connections, session set-up, company switch and daily log.
#include "data/global_library.h"

#include "data/moduleconfig.h"
#include "data/savelog.h"
#include "core/error.h"
#include "core/formats.h"
#include "db/query.h"

#include <QDateTime>

namespace r13::data {

// Sets up and hands out the module's database sessions. The constructor only configures two closed
// connections and attaches hooks; the work happens when DBXConnection is opened: its
// before-connect hook sets the timeout, then its after-connect hook enables the role, sets the
// language parameters and selects the company, in that order. Other code reaches the open session
// through mainConnection(), which depends on the single instance held here. SetEmpresa later
// repeats just the company step on the same session.
TGlobal_Library *Global_Library = nullptr;

namespace {

const QString kSetEmpresa = QStringLiteral("BEGIN TALVA.PKG_TALVA.SET_EMPRESA(:empresa); END;");

// Enables the role. A failure message must not carry the statement: it holds the password.
void enableRole(db::Query &query, const QString &password)
{
    // The password is joined in unquoted, which relies on rolePassword() returning only a
    // non-empty run of ASCII letters, digits, '_', '$' and '#'.
    query.setSql(QStringLiteral("SET ROLE TALVA_USER IDENTIFIED BY ") + password);
    try {
        query.execSql();
    } catch (const Error &e) {
        // Only the first line of the error goes on, with the password masked wherever it occurs
        // there, so "bad X1" with password X1 becomes "bad ****".
        QString reason = e.message().section(QLatin1Char('\n'), 0, 0);
        reason.replace(password, QStringLiteral("****"));
        query.clearSql();
        throw DatabaseError(QStringLiteral("Cannot enable the database role TALVA_USER: %1").arg(reason));
    }
    query.clearSql();
}

} // namespace

db::Connection &mainConnection()
{
    // Tests for null only, so whoever deletes the instance must also reset the pointer.
    if (!Global_Library)
        throw Error(QStringLiteral("The module's data module Global_Library does not exist (the module is not started or already finalized)"));
    return Global_Library->DBXConnection;
}

TGlobal_Library::TGlobal_Library(QObject *owner)
    : QObject(owner),
      SQLconectionThreads(QStringLiteral("OracleConnection")),
      DBXConnection(QStringLiteral("OracleConnection"))
{
    setObjectName(QStringLiteral("Global_Library"));
    // The module's connections open the plant database through the embedded driver (registered
    // by whoever starts the module) unless told otherwise.
    SQLconectionThreads.setDriverName(QStringLiteral("Embedded"));
    for (const auto &[name, value] : std::initializer_list<std::pair<const char *, const char *>>{
             {"DriverName", "Oracle"},
             {"RowsetSize", "20"},
             {"BlobSize", "-1"},
             {"ErrorResourceFile", ""},
             {"Oracle TransIsolation", "ReadCommited"},
             {"OS Authentication", "False"},
             {"Multiple Transaction", "False"},
             {"Trim Char", "False"}})
        SQLconectionThreads.params().setValue(QString::fromLatin1(name), QString::fromLatin1(value));
    SQLconectionThreads.setBeforeConnect([this](db::Connection &c) { SQLconectionThreadsBeforeConnect(c); });

    DBXConnection.setDriverName(QStringLiteral("Embedded"));
    DBXConnection.setTypeMapRules(typeMapRules());
    // The timeout is read from the configuration at each connect, so an edited value applies from
    // the next one; an invalid value throws out of this hook.
    DBXConnection.setBeforeConnect([](db::Connection &c) {
        c.params().setValue(QLatin1String(kTimeoutParam), QString::number(databaseTimeout()));
    });
    DBXConnection.setAfterConnect([this](db::Connection &c) { DBXConnectionAfterConnect(c); });

    FormCreate(this);
}

TGlobal_Library::~TGlobal_Library()
{
    DBXConnection.close();
    SQLconectionThreads.close();
}

QList<db::TypeMapRule> TGlobal_Library::typeMapRules()
{
    using db::DataType;
    // Each integer type holds its whole digit range: 99 fits SByte, 9999 fits Int16 and 99999999
    // fits Int32. An integer BCD of 9 or more digits matches no rule here.
    return {
        {DataType::FmtBCD, 0, 38, 1, 38, DataType::Double},       // numbers with decimals
        {DataType::BCD, 0, 2, 0, 0, DataType::SByte},             // up to 2 digits
        {DataType::BCD, 3, 4, 0, 0, DataType::Int16},             // 3 or 4 digits
        {DataType::BCD, 5, 8, 0, 0, DataType::Int32},             // 5 to 8 digits
        {DataType::DateTime, -1, -1, -1, -1, DataType::DateTimeStamp},
    };
}

void TGlobal_Library::FormCreate(QObject *)
{
    SQLconectionThreads.close();
}

void TGlobal_Library::DBXConnectionAfterConnect(db::Connection &Sender)
{
    // Offline, the role, language and company steps are skipped together, and the configuration is
    // not read for the role password.
    if (FePDVOFFLine)
        return;
    db::Query query(Sender, QStringLiteral("DBXConnectionAfterConnect"));
    // A failure here throws, so neither of the later steps runs on a session without the role.
    enableRole(query, rolePassword());

    query.setSql(QStringLiteral("BEGIN TALVA.SET_NLS_PARAMETERS; END;"));
    query.execSql();

    query.setSql(kSetEmpresa);
    // The code rule of every door; what is not a code (empty, "abc", "0x2", "1,5") gives 0.
    const double empresa = parseCode(Sender.params().value(QStringLiteral("DEFAULT COMPANY"))).value_or(0.0);
    query.paramByName(QStringLiteral("empresa")).setAsFloat(empresa);
    query.execSql();
}

void TGlobal_Library::SQLconectionThreadsBeforeConnect(db::Connection &)
{
    // Copy first, override second: the other way round, an EnableBCD copied from DBXConnection
    // could replace the "False".
    SQLconectionThreads.copyParamsFrom(DBXConnection);
    SQLconectionThreads.params().setValue(QStringLiteral("EnableBCD"), QStringLiteral("False"));
}

void TGlobal_Library::SQLconectionThreadsAfterConnect(db::Connection &Sender)
{
    DBXConnectionAfterConnect(Sender);
}

void TGlobal_Library::SetEmpresa(double codigo_empresa)
{
    db::Query query(DBXConnection, QStringLiteral("SetEmpresa"));
    query.setSql(kSetEmpresa);
    query.paramByName(QStringLiteral("empresa")).setAsFloat(codigo_empresa);
    query.execSql();
}

void TGlobal_Library::SaveLog(const QString &msg, const QString &Nome)
{
    // The folder already ends in '/', so /opt/app/ gives /opt/app/LogPDV/. One clock reading
    // serves both the file name and the entry's time, so they agree at midnight.
    saveLogEntry(hostExecutableFolder() + QStringLiteral("LogPDV/"), msg, Nome, QDateTime::currentDateTime());
}

} // namespace r13::data
