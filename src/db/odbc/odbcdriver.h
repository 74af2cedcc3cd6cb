// The driver for the plant's own database server through unixODBC. A connection whose database
// ("SERVER NAME") reads "odbc:" followed by an ODBC connection string ("DSN=plant" or
// "DRIVER={...};...") or a bare data-source name goes here; user name and password come from the
// connection as UID and PWD.
//
// The far side's dialect, as its driver names the server (SQL_DBMS_NAME), decides what the
// statements become: a MariaDB server (in Oracle mode, which the driver sets for the session)
// gets them through the translator's MariaDB printer, with the column types read from its
// information_schema; a SQLite data source, on a plant database file with the plant's extension
// loaded, gets them through the same translator as the embedded driver, and its session logs on
// with r13_logon (the connection parameter "SQLDialect=SQLite" says the texts are SQLite already);
// any other server (Oracle) receives the module's Oracle SQL verbatim. A connection string whose
// DRIVER is MariaDB's logs on with the user name as Oracle reads it (in capitals unless quoted).
//
// The connection parameter "Timeout" is the longest, in seconds, the driver waits for the server
// to log on or to answer a call (default kDefaultTimeout, 0 for no limit). A call that fails
// because the connection went or did not answer says so, names the server, and marks the
// connection lost (DriverConnection::lost), so that its owner opens a new one.
#pragma once

#include "db/driver.h"

#include <memory>

namespace r13::db::odbc {

inline constexpr int kDefaultTimeout = 30;

// True when the database names an ODBC data source: it starts with "odbc:" in any letter case.
bool isOdbcDatabase(const QString &database);

// Connects to the data source named by info.database (with or without the "odbc:" prefix).
// Throws DatabaseError with the driver's SQLSTATE and message; neither the password nor a PWD
// in the connection string is ever quoted.
std::unique_ptr<DriverConnection> connect(const ConnectInfo &info);

} // namespace r13::db::odbc
