// How a plant database file is opened.
#include "plantdb/openfile.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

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

// Nobody can create a file in folder: it has no write bits for anyone, or its file system is
// mounted read-only. (Write bits for someone else would let that writer start a -wal meanwhile.)
bool nobodyCreatesIn(const QString &folder)
{
    const QByteArray name = QFile::encodeName(folder);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return false;
    if ((st.st_mode & 0222) == 0)
        return true;
    struct statvfs fs {};
    return ::statvfs(name.constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY);
}

} // namespace

OpenName openName(const QString &path, int flags)
{
    OpenName o{QFile::encodeName(path), flags, false};
    // Bytes 18 and 19 of the header (file format write and read versions) are 2 in WAL mode.
    QFile f(path);
    char header[20];
    if (!f.open(QIODevice::ReadOnly) || f.read(header, sizeof header) != qint64(sizeof header) || header[18] != 2 || header[19] != 2)
        return o;
    if (QFileInfo::exists(path + QStringLiteral("-wal")) || QFileInfo::exists(path + QStringLiteral("-shm")) ||
        !nobodyCreatesIn(QFileInfo(path).absolutePath()))
        return o;
    o.name = unchangingUri(path).toUtf8();
    // The URI's mode=ro makes this file read-only; the flags stay as given, since the handle's
    // flags also apply to what it attaches later (the session's in-memory scratch database).
    o.flags = (flags & ~SQLITE_OPEN_CREATE) | SQLITE_OPEN_URI;
    o.unchanging = true;
    return o;
}

QString attachName(sqlite3 *db, const QString &path)
{
    const char *main = sqlite3_db_filename(db, "main");
    return main && sqlite3_uri_boolean(main, "immutable", 0) ? unchangingUri(path) : path;
}

} // namespace r13::plantdb
