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
    // The effective user counts, since file access is decided by it: a program started through
    // sudo compares with uid 0 and so refuses a plain user's file.
    return owner == 0 || owner == ::geteuid();
}

QString octal(unsigned mode)
{
    return QString::number(mode, 8);
}

QString reason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace

// The file's own checks come first, then its folders from the innermost up to the root; the first
// problem found is returned and ends the search.
std::optional<PrivateFileProblem> privateFileProblem(const QString &path)
{
    using P = PrivateFileProblem;
    struct stat st {};
    // stat() follows symbolic links, so type, owner and mode are those of the file a link leads
    // to, not of the link.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return P{P::CannotReach, {}, 0, 0, errno};
    if (!S_ISREG(st.st_mode))
        return P{P::NotRegular, {}, 0, 0, 0};
    if (!trustedOwner(st.st_uid))
        return P{P::ForeignOwner, {}, st.st_uid, 0, 0};
    // One right for the group or others is enough: 0640 leaves 040 and is refused, while 0600 and
    // 0400 leave nothing and pass.
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        return P{P::OpenToOthers, {}, 0, unsigned(st.st_mode & 0777), 0};
    // Whoever may write into a folder on the way may put another file in this one's place.
    // The folders the file really is in, past any symbolic link.
    QString dir = QFileInfo(QFileInfo(path).canonicalFilePath()).absolutePath();
    for (;;) {
        struct stat d {};
        if (::stat(QFile::encodeName(dir).constData(), &d) != 0)
            return P{P::FolderCannotReach, dir, 0, 0, errno};
        if (!trustedOwner(d.st_uid))
            return P{P::FolderForeignOwner, dir, d.st_uid, 0, 0};
        // A folder of mode 0775 is refused for its group's write bit; 1777, as /tmp usually has,
        // passes because the sticky bit is set.
        if ((d.st_mode & (S_IWGRP | S_IWOTH)) && !(d.st_mode & S_ISVTX))
            return P{P::FolderWritable, dir, 0, unsigned(d.st_mode & 07777), 0};
        const QString parent = QFileInfo(dir).absolutePath();
        // The root is its own parent. The test stands after the checks, so for /etc/app/key the
        // folders /etc/app, /etc and / have all been examined before the file is accepted.
        if (dir == QLatin1String("/") || parent == dir)
            return std::nullopt;
        dir = parent;
    }
}

void checkPrivateFile(const QString &path, const QString &what)
{
    const std::optional<PrivateFileProblem> p = privateFileProblem(path);
    if (!p)
        return;
    // A kind without a case would fall out of the switch and the file would count as accepted, so
    // a new Kind needs its own throw here.
    switch (p->kind) {
    case PrivateFileProblem::CannotReach:
        throw Error(QStringLiteral("%1 %2 cannot be read: %3").arg(what, path, reason(p->error)));
    case PrivateFileProblem::NotRegular:
        throw Error(QStringLiteral("%1 %2 cannot be read: it is not a regular file").arg(what, path));
    case PrivateFileProblem::ForeignOwner:
        throw Error(QStringLiteral("%1 %2 belongs to another user (uid %3) and holds a secret: it is accepted only "
                                   "when it is your own (or root's)").arg(what, path).arg(p->uid));
    case PrivateFileProblem::OpenToOthers:
        // %2 stands twice, so the path also completes the chmod command; the mode is shown in
        // octal without a leading zero, such as 644.
        throw Error(QStringLiteral("%1 %2 is open to other users (mode %3) and holds a secret: make it private to "
                                   "its owner with chmod 600 %2")
                        .arg(what, path, octal(p->mode)));
    case PrivateFileProblem::FolderCannotReach:
        throw Error(QStringLiteral("%1 %2 cannot be read: the folder %3: %4").arg(what, path, p->folder, reason(p->error)));
    case PrivateFileProblem::FolderForeignOwner:
        throw Error(QStringLiteral("%1 %2 is in the folder %3 of another user (uid %4), who could put another "
                                   "file in its place: keep it in a folder of your own")
                        .arg(what, path, p->folder).arg(p->uid));
    case PrivateFileProblem::FolderWritable:
        throw Error(QStringLiteral("%1 %2 is in the folder %3 that other users may write into (mode %4), so they "
                                   "could put another file in its place: chmod go-w %3")
                        .arg(what, path, p->folder, octal(p->mode)));
    }
}

} // namespace r13
