// The driver for the plant's own database server through unixODBC. A connection whose database
// ("SERVER NAME") reads "odbc:" followed by an ODBC connection string ("DSN=plant" or
// "DRIVER={...};...") or a bare data-source name goes here; user name and password come from the
// connection as UID and PWD.
//
// The far side's dialect decides what the statements become: an Oracle server (any server that
// is not SQLite) receives the module's Oracle SQL verbatim; a SQLite data source, on a plant
// database file with the plant's extension loaded, gets them through the same translator as the
// embedded driver, and its session logs on with r13_logon. The connection parameter
// "SQLDialect=SQLite" says the texts are SQLite already.
#pragma once

#include "db/driver.h"

#include <memory>

namespace r13::db::odbc {

// True when the database names an ODBC data source: it starts with "odbc:" in any letter case.
bool isOdbcDatabase(const QString &database);

// Connects to the data source named by info.database (with or without the "odbc:" prefix).
// Throws DatabaseError with the driver's SQLSTATE and message; neither the password nor a PWD
// in the connection string is ever quoted.
std::unique_ptr<DriverConnection> connect(const ConnectInfo &info);

} // namespace r13::db::odbc
