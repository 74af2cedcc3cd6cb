// Checks on files that hold a secret; see privatefile.h.
#include "core/privatefile.h"

#include "core/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace r13 {

namespace {

// Owned by the process's user or by root: nobody else can change what the file says.
bool trustedOwner(uid_t owner)
{
    return owner == 0 || owner == ::geteuid();
}

} // namespace

void checkPrivateFile(const QString &path, const QString &what)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        throw Error(QStringLiteral("%1 %2 cannot be read: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISREG(st.st_mode))
        throw Error(QStringLiteral("%1 %2 cannot be read: it is not a regular file").arg(what, path));
    if (!trustedOwner(st.st_uid))
        throw Error(QStringLiteral("%1 %2 belongs to another user (uid %3) and holds a secret: it is accepted only "
                                   "when it is your own (or root's)").arg(what, path).arg(st.st_uid));
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        throw Error(QStringLiteral("%1 %2 is open to other users (mode %3) and holds a secret: make it private to "
                                   "its owner with chmod 600 %2")
                        .arg(what, path, QString::number(st.st_mode & 0777, 8)));
    // Whoever may write into a folder on the way may put another file in this one's place.
    // The folders the file really is in, past any symbolic link.
    QString dir = QFileInfo(QFileInfo(path).canonicalFilePath()).absolutePath();
    for (;;) {
        struct stat d {};
        if (::stat(QFile::encodeName(dir).constData(), &d) != 0)
            throw Error(QStringLiteral("%1 %2 cannot be read: the folder %3: %4")
                            .arg(what, path, dir, QString::fromLocal8Bit(std::strerror(errno))));
        if (!trustedOwner(d.st_uid))
            throw Error(QStringLiteral("%1 %2 is in the folder %3 of another user (uid %4), who could put another "
                                       "file in its place: keep it in a folder of your own")
                            .arg(what, path, dir).arg(d.st_uid));
        if ((d.st_mode & (S_IWGRP | S_IWOTH)) && !(d.st_mode & S_ISVTX))
            throw Error(QStringLiteral("%1 %2 is in the folder %3 that other users may write into (mode %4), so they "
                                       "could put another file in its place: chmod go-w %3")
                            .arg(what, path, dir, QString::number(d.st_mode & 07777, 8)));
        const QString parent = QFileInfo(dir).absolutePath();
        if (dir == QLatin1String("/") || parent == dir)
            break;
        dir = parent;
    }
}

} // namespace r13
