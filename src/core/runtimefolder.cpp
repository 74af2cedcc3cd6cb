// The private runtime folder; see runtimefolder.h.
#include "core/runtimefolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace r13 {

namespace {

// True when dir is this user's own real folder, now private to it. O_NOFOLLOW: a symbolic link
// by that name is refused, not followed; the checks and the chmod act on the folder opened.
bool ownPrivateFolder(const QByteArray &dir)
{
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool ours = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                      ((st.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    return ours;
}

} // namespace

void ensurePrivateRuntimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    QByteArray dir = QFile::encodeName(QDir::tempPath()) + "/r13-runtime-" + QByteArray::number(::geteuid());
    ::mkdir(dir.constData(), 0700);  // fails harmlessly when the name is taken; checked below
    if (!ownPrivateFolder(dir)) {
        dir += ".XXXXXX";
        if (!::mkdtemp(dir.data()))
            return;
    }
    qputenv("XDG_RUNTIME_DIR", dir);
}

} // namespace r13
