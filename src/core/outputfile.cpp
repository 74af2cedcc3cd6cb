// Report output targets; see outputfile.h.
#include "outputfile.h"

#include "core/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace r13 {

namespace {

// --- Removal of partial output when a signal stops the process --------------------------------
// The handler may only use async-signal-safe calls: the folders to remove are kept as plain
// character arrays, and their files are listed with getdents64 instead of opendir (which
// allocates).

constexpr int kSlots = 8;
char g_dirs[kSlots][PATH_MAX];
volatile std::sig_atomic_t g_used[kSlots];
std::mutex g_slotsMutex;

struct LinuxDirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

// Removes the files in dir (our temporary folders hold no sub-folders) and dir itself.
void removeFlatDir(const char *dir)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        alignas(8) char buf[4096];
        long n;
        while ((n = ::syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0) {
            for (long off = 0; off < n;) {
                const auto *d = reinterpret_cast<const LinuxDirent64 *>(buf + off);
                if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
                    ::unlinkat(fd, d->d_name, 0);
                off += d->d_reclen;
            }
        }
        ::close(fd);
        if (::rmdir(dir) == 0 || errno == ENOENT)
            return;
    }
}

} // namespace

void removePartialOutputNow() noexcept
{
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i])
            removeFlatDir(g_dirs[i]);
}

namespace {

// Reserves a slot that holds pattern, so that mkdtemp() makes the folder's name in place there:
// the folder is tracked from the moment it exists, and a stop that comes just after it is made
// still removes it. -1 when every slot is taken (the folder then goes untracked).
int reserveSlot(const QByteArray &pattern)
{
    std::lock_guard lock(g_slotsMutex);
    for (int i = 0; i < kSlots; ++i) {
        if (!g_used[i] && pattern.size() < PATH_MAX) {
            std::memcpy(g_dirs[i], pattern.constData(), pattern.size() + 1);
            g_used[i] = 1;
            return i;
        }
    }
    return -1;
}

void releaseSlot(int slot)
{
    if (slot < 0)
        return;
    std::lock_guard lock(g_slotsMutex);
    g_used[slot] = 0;
}

void untrack(const QString &dir)
{
    const QByteArray name = QFile::encodeName(dir);
    std::lock_guard lock(g_slotsMutex);
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i] && name == g_dirs[i])
            g_used[i] = 0;
}

QString systemError(int err = errno)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// A fresh private folder (mode 0700) in folder; tracked for signals. Its name is short and fixed
// in length, not made from the target's: a target whose name is as long as the file system
// allows must still have room for it.
QString makeTempDir(const QString &folder, const QString &target)
{
    QByteArray pattern = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".r13-XXXXXX")));
    const int slot = reserveSlot(pattern);
    char *name = slot >= 0 ? g_dirs[slot] : pattern.data();
    if (!::mkdtemp(name)) {
        const int err = errno;
        releaseSlot(slot);
        throw Error(QStringLiteral("Cannot write %1: %2").arg(target, systemError(err)));
    }
    return QFile::decodeName(name);
}

// --- Files the run reads ------------------------------------------------------------------------

struct ProtectedFile {
    QString path;
    QString what;
};
std::mutex g_protectedMutex;
QList<ProtectedFile> g_protected;

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The folder's identity and the last name of path: a name that does not exist yet is the same
// as another when both are in the same folder under the same name.
bool sameName(const QString &a, const QString &b)
{
    const QFileInfo fa(a), fb(b);
    if (fa.fileName() != fb.fileName())
        return false;
    struct stat da {}, db {};
    return ::stat(QFile::encodeName(fa.absolutePath()).constData(), &da) == 0 &&
           ::stat(QFile::encodeName(fb.absolutePath()).constData(), &db) == 0 && sameFile(da, db);
}

// Throws when target is a file of protectInput().
void refuseInput(const QString &target, const QString &shown)
{
    QList<ProtectedFile> files;
    {
        std::lock_guard lock(g_protectedMutex);
        files = g_protected;
    }
    struct stat t {};
    const bool exists = ::stat(QFile::encodeName(target).constData(), &t) == 0;
    for (const ProtectedFile &f : files) {
        struct stat p {};
        const bool same = ::stat(QFile::encodeName(f.path).constData(), &p) == 0 ? exists && sameFile(t, p)
                                                                                 : !exists && sameName(target, f.path);
        if (same)
            throw Error(QStringLiteral("Cannot write %1: it is %2 %3, which this run reads").arg(shown, f.what, f.path));
    }
}

// Refuses an existing target the user may not write; see OutputFile().
void requireWritable(const QString &target, const struct stat &st)
{
    const QByteArray name = QFile::encodeName(target);
    bool denied;
    if (::geteuid() == 0)
        denied = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    else
        denied = ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
    if (denied)
        throw Error(QStringLiteral("Cannot write %1: %2 (the file is write-protected)").arg(target, systemError(EACCES)));
}

void dropTempDir(const QString &dir)
{
    if (dir.isEmpty())
        return;
    removeFlatDir(QFile::encodeName(dir).constData());
    untrack(dir);
}

// Holds SIGPIPE back from this thread while it writes into a pipe, so a reader that has gone
// shows as EPIPE (an error the caller reports) instead of ending the whole process. A SIGPIPE the
// writes raised is taken back before the signal is let through again.
class SigpipeHeld {
public:
    SigpipeHeld()
    {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_set, &m_old);
        sigset_t pending;
        m_pendingBefore = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeHeld()
    {
        sigset_t pending;
        if (!m_pendingBefore && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now {};
            while (sigtimedwait(&m_set, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    SigpipeHeld(const SigpipeHeld &) = delete;
    SigpipeHeld &operator=(const SigpipeHeld &) = delete;

private:
    sigset_t m_set, m_old;
    bool m_pendingBefore = false;
};

bool writeAll(int fd, const char *data, qint64 size)
{
    const SigpipeHeld held;
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Copies the finished file into an open descriptor (a device, a FIFO, standard output).
void copyInto(const QString &from, int fd, const QString &target)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read back %1: %2").arg(from, in.errorString()));
    QByteArray block;
    while (!(block = in.read(1 << 16)).isEmpty())
        if (!writeAll(fd, block.constData(), block.size()))
            throw Error(QStringLiteral("Cannot write %1: %2").arg(target, systemError()));
}

} // namespace

void protectInput(const QString &path, const QString &what, bool sqliteCompanions)
{
    // SQLite keeps the -wal and -shm beside the file a symbolic link points to.
    const QFileInfo fi(path);
    const QString absolute = fi.canonicalFilePath().isEmpty() ? fi.absoluteFilePath() : fi.canonicalFilePath();
    std::lock_guard lock(g_protectedMutex);
    QStringList paths{absolute};
    if (sqliteCompanions)
        paths << absolute + QStringLiteral("-wal") << absolute + QStringLiteral("-shm");
    for (const QString &p : paths) {
        const bool known = std::any_of(g_protected.cbegin(), g_protected.cend(), [&](const ProtectedFile &f) { return f.path == p; });
        if (!known)
            g_protected.append({p, p == absolute                    ? what
                                   : p.endsWith(QLatin1String("-wal")) ? QStringLiteral("the write-ahead log of %1").arg(what)
                                                                       : QStringLiteral("the shared-memory file of %1").arg(what)});
    }
}

QString makePartialOutputFolder(const QString &folder, const QString &target)
{
    return makeTempDir(folder, target);
}

void dropPartialOutputFolder(const QString &dir)
{
    dropTempDir(dir);
}

void keepPartialOutputFolder(const QString &dir)
{
    untrack(dir);
}

void refuseProtectedInput(const QString &target)
{
    refuseInput(target, target);
}

// --- OutputFile -----------------------------------------------------------------------------------

bool OutputFile::isStandardOutput(const QString &target)
{
    if (target == QLatin1String("-"))
        return true;
    struct stat a {}, b {};
    return ::stat(QFile::encodeName(target).constData(), &a) == 0 && ::fstat(STDOUT_FILENO, &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

OutputFile::OutputFile(const QString &target, const QString &workName, bool inputsToo) : m_target(target)
{
    if (target.isEmpty())
        throw Error(QStringLiteral("No output file given"));
    QString folder = QDir::tempPath();
    QString name = QStringLiteral("output");
    struct stat st {};
    if (target == QLatin1String("-")) {
        m_mode = Mode::StandardOutput;
    } else if (::stat(QFile::encodeName(target).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            throw Error(QStringLiteral("Cannot write %1: it is a folder").arg(target));
        if (!inputsToo)
            refuseInput(target, target);
        requireWritable(target, st);
        if (S_ISREG(st.st_mode)) {
            // Through a symbolic link, the file it points to is replaced, as an editor would.
            const QFileInfo real(QFileInfo(target).canonicalFilePath());
            m_target = real.filePath();
            folder = real.absolutePath();
            name = real.fileName();
        } else {
            m_mode = Mode::InPlace;
        }
    } else {
        const QFileInfo fi(target);
        if (!fi.absoluteDir().exists())
            throw Error(QStringLiteral("Cannot write %1: the folder %2 does not exist").arg(target, fi.absolutePath()));
        if (!inputsToo)
            refuseInput(target, target);
        folder = fi.absolutePath();
        name = fi.fileName();
    }
    m_tempDir = makeTempDir(folder, target);
    m_work = QDir(m_tempDir).filePath(workName.isEmpty() ? name : workName);
}

OutputFile::~OutputFile()
{
    dropTempDir(m_tempDir);
}

void OutputFile::commit()
{
    if (m_done)
        return;
    if (!QFileInfo::exists(m_work))
        throw Error(QStringLiteral("Cannot write %1: the output was not made").arg(m_target));
    switch (m_mode) {
    case Mode::Replace: {
        struct stat old {};
        if (::stat(QFile::encodeName(m_target).constData(), &old) == 0 && S_ISREG(old.st_mode))
            ::chmod(QFile::encodeName(m_work).constData(), old.st_mode & 07777);  // keep the file's rights
        if (::rename(QFile::encodeName(m_work).constData(), QFile::encodeName(m_target).constData()) != 0)
            throw Error(QStringLiteral("Cannot write %1: %2").arg(m_target, systemError()));
        break;
    }
    case Mode::InPlace: {
        // No O_CREAT: should the special file vanish meanwhile, nothing is made in its place.
        const int fd = ::open(QFile::encodeName(m_target).constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            throw Error(QStringLiteral("Cannot write %1: %2").arg(m_target, systemError()));
        try {
            copyInto(m_work, fd, m_target);
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
        break;
    }
    case Mode::StandardOutput:
        std::fflush(stdout);
        copyInto(m_work, STDOUT_FILENO, QStringLiteral("standard output"));
        break;
    }
    m_done = true;
    dropTempDir(m_tempDir);
    m_tempDir.clear();
}

} // namespace r13
