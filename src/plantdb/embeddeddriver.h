// The embedded driver: the plant database as one SQLite file named by the connection's database
// parameter. Statements arrive in Oracle SQL and are translated once per distinct text; the
// connection parameter "SQLDialect=SQLite" turns translation off for tools and tests that speak
// SQLite directly.
#pragma once

#include "db/driver.h"

#include <memory>

namespace r13::plantdb {

// Opens the file (never creating it), authenticates the user against the plant database and
// prepares the session. Throws DatabaseError with a message naming the file or the user.
std::unique_ptr<db::DriverConnection> connectEmbedded(const db::ConnectInfo &info);

// Makes the driver available to db::Connection under the name "Embedded" (the connection's
// default). Every program that opens a plant database file calls it once before connecting;
// calling it again is harmless.
void registerEmbeddedDriver();

} // namespace r13::plantdb
