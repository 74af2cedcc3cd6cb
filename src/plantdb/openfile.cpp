// How a plant database file is opened.
#include "plantdb/openfile.h"

#include "core/error.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace r13::plantdb {

QString notADatabaseFile(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        // A name too long for the system names no file at all.
        return errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG
                   ? QStringLiteral("does not exist")
                   : QStringLiteral("cannot be reached: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISREG(st.st_mode))
        return QString();
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("is a folder, not a database file");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("is a FIFO (named pipe), not a database file");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("is a socket, not a database file");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QStringLiteral("is a device, not a database file");
    return QStringLiteral("is not a regular file");
}

namespace {

QString unchangingUri(const QString &path)
{
    return QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/")) +
           QStringLiteral("?mode=ro&immutable=1");
}

// The file past any symbolic link (the name as given when it cannot be resolved).
QString realPath(const QString &path)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.isEmpty() ? path : real;
}

bool readOnlyMount(const QString &path)
{
    struct statvfs fs {};
    return ::statvfs(QFile::encodeName(path).constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY);
}

// Nobody can create a file in folder: it has no write bits for anyone, or its file system is
// mounted read-only. (Write bits for someone else would let that writer start a -wal meanwhile.)
bool nobodyCreatesIn(const QString &folder)
{
    const QByteArray name = QFile::encodeName(folder);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return false;
    return (st.st_mode & 0222) == 0 || readOnlyMount(folder);
}

bool sameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

bool UnchangedProof::State::operator==(const State &o) const
{
    return ok && o.ok && dev == o.dev && ino == o.ino && size == o.size && sameTime(mtime, o.mtime) &&
           sameTime(ctime, o.ctime) && counter == o.counter && companions == o.companions;
}

UnchangedProof::State UnchangedProof::read(const QString &path)
{
    State s;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return s;
    struct stat st {};
    char header[4];
    // Bytes 24 to 27: the file change counter, which every commit written into the file moves.
    const bool examined = ::fstat(fd, &st) == 0 && ::pread(fd, header, sizeof header, 24) == ssize_t(sizeof header);
    ::close(fd);
    if (!examined)
        return s;
    struct stat other {};
    s.ok = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    s.ctime = st.st_ctim;
    s.counter = QByteArray(header, sizeof header);
    // A writer that has begun keeps its commits in the -wal, which an unchanging read never sees.
    s.companions = ::lstat((name + "-wal").constData(), &other) == 0 || ::lstat((name + "-shm").constData(), &other) == 0;
    return s;
}

UnchangedProof::UnchangedProof(const QString &path) : m_path(path), m_opened(read(path)) {}

void UnchangedProof::check() const
{
    if (read(m_path) == m_opened)
        return;
    throw DatabaseError(QStringLiteral("The database file '%1' changed while it was read. It is read as a copy that "
                                       "nobody writes, since no file can be made in its folder, yet someone did write "
                                       "it: what was read may mix two states, so nothing of it is used. Connect again to "
                                       "read it as it is now, or give its folder write rights so that readers see "
                                       "every commit.")
                            .arg(m_path));
}

OpenName openName(const QString &path, int flags)
{
    // SQLite keeps the -wal and -shm beside the file a link points to: everything is decided there.
    const QString real = realPath(path);
    OpenName o{QFile::encodeName(real), flags, false, nullptr};
    // Bytes 18 and 19 of the header (file format write and read versions) are 2 in WAL mode.
    QFile f(real);
    char header[20];
    if (!f.open(QIODevice::ReadOnly) || f.read(header, sizeof header) != qint64(sizeof header) || header[18] != 2 || header[19] != 2)
        return o;
    const QString folder = QFileInfo(real).absolutePath();
    if (QFileInfo::exists(real + QStringLiteral("-wal")) || QFileInfo::exists(real + QStringLiteral("-shm")) ||
        !nobodyCreatesIn(folder))
        return o;
    o.name = unchangingUri(real).toUtf8();
    // The URI's mode=ro makes this file read-only; the flags stay as given, since the handle's
    // flags also apply to what it attaches later (the session's in-memory scratch database).
    o.flags = (flags & ~SQLITE_OPEN_CREATE) | SQLITE_OPEN_URI;
    o.unchanging = true;
    if (!readOnlyMount(real))
        o.proof = std::make_shared<const UnchangedProof>(real);
    return o;
}

QString attachName(sqlite3 *db, const QString &path)
{
    const char *main = sqlite3_db_filename(db, "main");
    return main && sqlite3_uri_boolean(main, "immutable", 0) ? unchangingUri(realPath(path)) : path;
}

} // namespace r13::plantdb
