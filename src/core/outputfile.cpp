// Report output targets; see outputfile.h.
#include "outputfile.h"

#include "core/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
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

void onFatalSignal(int sig)
{
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i])
            removeFlatDir(g_dirs[i]);
    // Die of the same signal, so the caller sees how the run ended.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

} // namespace

void removePartialOutputOnSignals()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
            struct sigaction old {};
            ::sigaction(sig, nullptr, &old);
            if (old.sa_handler == SIG_IGN)  // as under nohup: keep ignoring it
                continue;
            struct sigaction sa {};
            sa.sa_handler = onFatalSignal;
            sigemptyset(&sa.sa_mask);
            ::sigaction(sig, &sa, nullptr);
        }
    });
}

namespace {

void track(const QString &dir)
{
    const QByteArray name = QFile::encodeName(dir);
    std::lock_guard lock(g_slotsMutex);
    for (int i = 0; i < kSlots; ++i) {
        if (!g_used[i] && name.size() < PATH_MAX) {
            std::memcpy(g_dirs[i], name.constData(), name.size() + 1);
            g_used[i] = 1;
            return;
        }
    }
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

// A fresh private folder (mode 0700) named after the target, in folder; tracked for signals.
QString makeTempDir(const QString &folder, const QString &forName, const QString &target)
{
    QByteArray pattern = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".%1.r13-XXXXXX").arg(forName)));
    if (!::mkdtemp(pattern.data()))
        throw Error(QStringLiteral("Cannot write %1: %2").arg(target, systemError()));
    const QString dir = QFile::decodeName(pattern);
    track(dir);
    return dir;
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

// --- OutputFile -----------------------------------------------------------------------------------

bool OutputFile::isStandardOutput(const QString &target)
{
    if (target == QLatin1String("-"))
        return true;
    struct stat a {}, b {};
    return ::stat(QFile::encodeName(target).constData(), &a) == 0 && ::fstat(STDOUT_FILENO, &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

OutputFile::OutputFile(const QString &target) : m_target(target)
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
        folder = fi.absolutePath();
        name = fi.fileName();
    }
    m_tempDir = makeTempDir(folder, m_mode == Mode::Replace ? name : QStringLiteral("r13-output"), target);
    m_work = QDir(m_tempDir).filePath(name);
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

// --- PngFolder ------------------------------------------------------------------------------------

PngFolder::PngFolder(const QString &folder) : m_target(folder)
{
    if (folder.isEmpty() || folder == QLatin1String("-"))
        throw Error(QStringLiteral("PNG pages need a folder, not '%1'").arg(folder));
    QFileInfo fi(folder);
    if (fi.exists() && !fi.isDir())
        throw Error(QStringLiteral("Cannot write PNG pages into %1: it is not a folder").arg(folder));
    if (fi.exists())
        fi = QFileInfo(fi.canonicalFilePath());
    const QString parent = fi.absolutePath();
    if (!QDir().mkpath(parent))
        throw Error(QStringLiteral("Cannot create the folder %1").arg(parent));
    m_target = fi.absoluteFilePath();
    m_tempDir = makeTempDir(parent, fi.fileName(), folder);
}

PngFolder::~PngFolder()
{
    dropTempDir(m_tempDir);
}

QStringList PngFolder::commit(const QStringList &written)
{
    const QByteArray target = QFile::encodeName(m_target);
    QStringList files;
    if (!QFileInfo::exists(m_target) && ::rename(QFile::encodeName(m_tempDir).constData(), target.constData()) == 0) {
        // A fresh folder appears whole; it gets the rights a new folder would have had.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(target.constData(), 0777 & ~mask);
        untrack(m_tempDir);
        m_tempDir.clear();
    } else {
        // The pages of an earlier run go first, so no old page is left beside the new set.
        static const QRegularExpression page(QStringLiteral("^page-\\d{4,}\\.png$"));
        QDir dir(m_target);
        for (const QString &old : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (page.match(old).hasMatch() && !dir.remove(old))
                throw Error(QStringLiteral("Cannot remove the earlier page %1").arg(dir.filePath(old)));
        for (const QString &file : written) {
            const QString to = dir.filePath(QFileInfo(file).fileName());
            if (::rename(QFile::encodeName(file).constData(), QFile::encodeName(to).constData()) != 0)
                throw Error(QStringLiteral("Cannot write %1: %2").arg(to, systemError()));
        }
        dropTempDir(m_tempDir);
        m_tempDir.clear();
    }
    for (const QString &file : written)
        files << QDir(m_target).filePath(QFileInfo(file).fileName());
    m_done = true;
    return files;
}

} // namespace r13
