// How a plant database file is opened: what a path is when it is not a file to open, and the
// name and flags that read a copy of a WAL database where its companion files cannot be made.
#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;

namespace r13::plantdb {

// What path is when it is not a regular file, to follow "Database file 'path' ": "does not
// exist", "is a folder, not a database file", "is a FIFO (named pipe), not a database file", "is
// a socket, ...", "is a device, ..."; empty for a regular file (or a link to one).
QString notADatabaseFile(const QString &path);

// The name and flags for sqlite3_open_v2 on a plant database file. A WAL-mode file needs its
// shared-memory index (-shm) beside it, which SQLite makes when it opens the file. When that
// cannot be made because nobody can create a file in its folder (no write bits on the folder, or
// a read-only file system), and there is neither a -shm nor a -wal there, the file itself holds
// every commit and nobody can commit another: it is then opened read-only as a file that does not
// change (a URI with mode=ro&immutable=1, with SQLITE_OPEN_URI added to flags). Anything else
// opens as given, with flags.
struct OpenName {
    QByteArray name;
    int flags = 0;
    bool unchanging = false;
};
OpenName openName(const QString &path, int flags);

// The name to ATTACH path under on a handle opened with openName(): the same unchanging URI when
// the handle's main database was opened so, else path itself.
QString attachName(sqlite3 *db, const QString &path);

} // namespace r13::plantdb
