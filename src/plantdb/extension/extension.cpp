// The plant database as a SQLite loadable extension: on a plant database file opened by another
// program (a SQLite ODBC data source with LoadExt=, the sqlite3 shell with .load) it installs
// what the embedded driver installs on its own handles: the schemas under their Oracle names,
// the private IN-list scratch table, the stored routines, the functions translated statements
// call, and the role guard, with nobody logged on until r13_logon(user, password).
//
// The extension calls SQLite directly rather than through the loader's table of routines, so it
// must live in the same SQLite library as the program that loads it; it checks that first.
#include "core/error.h"
#include "db/oracle/translator.h"
#include "plantdb/session.h"

#include <cstring>
// The routine table's layout only: every call below goes to the linked library itself.
#define SQLITE_CORE 1
#include <sqlite3ext.h>

namespace {

int fail(char **errorMessage, const QString &message)
{
    if (errorMessage) {
        const QByteArray utf8 = message.toUtf8();
        // The loader frees the message with sqlite3_free.
        *errorMessage = static_cast<char *>(sqlite3_malloc64(sqlite3_uint64(utf8.size()) + 1));
        if (*errorMessage)
            std::memcpy(*errorMessage, utf8.constData(), size_t(utf8.size()) + 1);
    }
    return SQLITE_ERROR;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int sqlite3_extension_init(sqlite3 *db, char **errorMessage,
                                                                             const sqlite3_api_routines *api)
{
    // A program with its own copy of SQLite would see none of what the direct calls register.
    if (api->libversion_number != &sqlite3_libversion_number || api->open_v2 != &sqlite3_open_v2)
        return fail(errorMessage, QStringLiteral("libr13plant must be loaded by a program using the system's shared SQLite library"));
    try {
        r13::plantdb::installHandleSession(db);
        r13::oracle::registerFunctions(db);
    } catch (const r13::Error &e) {
        return fail(errorMessage, e.message());
    } catch (const std::exception &e) {
        return fail(errorMessage, QString::fromUtf8(e.what()));
    }
    // Extensions come from the data source's definition, never from SQL text: keep the loader's
    // C interface (for the data source's next LoadExt entry) and turn load_extension() off.
    sqlite3_enable_load_extension(db, 0);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
    return SQLITE_OK;
}
