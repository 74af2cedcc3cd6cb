// How a plant database file is opened: what a path is when it is not a file to open, and the
// name and flags that read a copy of a WAL database where its companion files cannot be made.
#pragma once

#include <QByteArray>
#include <QString>
#include <ctime>
#include <memory>
#include <sys/types.h>

struct sqlite3;

namespace r13::plantdb {

// What path is when it is not a regular file, to follow "Database file 'path' ": "does not
// exist", "is a folder, not a database file", "is a FIFO (named pipe), not a database file", "is
// a socket, ...", "is a device, ..."; empty for a regular file (or a link to one).
QString notADatabaseFile(const QString &path);

// What shows that a file read as unchanging has not changed since it was opened. A file opened
// immutable is read with no lock and without its -wal: should anyone write it meanwhile (root, or
// the folder's owner after a chmod), what is read would mix states or miss commits, and a report
// would print totals of a state that never was. Its state when opened: identity, size, change
// and modification times, the header's change counter, and no -wal or -shm beside it.
class UnchangedProof {
public:
    // path: the file itself, past any link.
    explicit UnchangedProof(const QString &path);
    // Throws r13::DatabaseError naming the file when it is no longer as it was opened. Safe to
    // call from any thread.
    void check() const;

private:
    struct State {
        bool ok = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        timespec mtime {}, ctime {};
        QByteArray counter;
        bool companions = false;
        bool operator==(const State &) const;
    };
    static State read(const QString &path);
    QString m_path;
    State m_opened;
};

// The name and flags for sqlite3_open_v2 on a plant database file, decided for the file itself:
// through a symbolic link, the file it points to, beside which SQLite keeps the -wal and -shm.
// A WAL-mode file needs its shared-memory index (-shm) beside it, which SQLite makes when it
// opens the file. When that cannot be made because nobody can create a file in its folder, and
// there is neither a -shm nor a -wal there, the file itself holds every commit: it is then opened
// read-only as a file that does not change (a URI with mode=ro&immutable=1, with SQLITE_OPEN_URI
// added to flags). On a read-only mount nothing can change it. A folder without write bits is
// another matter (root, or its owner after a chmod, can still write there): the handle then
// carries a proof that every read checks (UnchangedProof), so a change is refused, never read as
// a silent mix. Anything else opens as given, with flags.
struct OpenName {
    QByteArray name;
    int flags = 0;
    bool unchanging = false;
    std::shared_ptr<const UnchangedProof> proof;  // set when unchanging and the file could still be written
};
OpenName openName(const QString &path, int flags);

// The name to ATTACH path under on a handle opened with openName(): the same unchanging URI when
// the handle's main database was opened so, else path itself.
QString attachName(sqlite3 *db, const QString &path);

} // namespace r13::plantdb
