// The PNG pages of a render; see pngfolder.h.
#include "pngfolder.h"

#include "core/error.h"
#include "core/outputfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace r13::cli {

namespace {

QString systemError(int err = errno)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace

PngFolder::PngFolder(const QString &folder) : m_target(folder)
{
    if (folder.isEmpty() || folder == QLatin1String("-"))
        throw Error(QStringLiteral("PNG pages need a folder, not '%1'").arg(folder));
    QFileInfo fi(folder);
    if (fi.exists() && !fi.isDir())
        throw Error(QStringLiteral("Cannot write PNG pages into %1: it is not a folder").arg(folder));
    if (fi.exists()) {
        // The new pages are made inside the folder itself: moving them into place is then a
        // rename within one file system, whatever is mounted where.
        fi = QFileInfo(fi.canonicalFilePath());
        m_target = fi.absoluteFilePath();
        m_tempDir = makePartialOutputFolder(m_target, folder);
        return;
    }
    const QString parent = fi.absolutePath();
    if (!QDir().mkpath(parent))
        throw Error(QStringLiteral("Cannot create the folder %1").arg(parent));
    m_target = fi.absoluteFilePath();
    m_tempDir = makePartialOutputFolder(parent, folder);
}

PngFolder::~PngFolder()
{
    dropPartialOutputFolder(m_keptDir);
    dropPartialOutputFolder(m_tempDir);
}

QStringList PngFolder::commit(const QStringList &written)
{
    const QByteArray target = QFile::encodeName(m_target);
    QStringList files;
    for (const QString &file : written)
        files << QDir(m_target).filePath(QFileInfo(file).fileName());
    if (!QFileInfo::exists(m_target) && ::rename(QFile::encodeName(m_tempDir).constData(), target.constData()) == 0) {
        // A fresh folder appears whole; it gets the rights a new folder would have had.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(target.constData(), 0777 & ~mask);
        keepPartialOutputFolder(m_tempDir);
        m_tempDir.clear();
    } else {
        replacePages(written);
        dropPartialOutputFolder(m_tempDir);
        m_tempDir.clear();
    }
    return files;
}

// Moves the new set over the earlier one in three steps, so that the folder shows one whole set
// whatever fails: the earlier pages are first linked into a folder of their own (nothing in the
// folder changes yet), then the new pages are renamed in, then the earlier pages the new set does
// not replace are removed. A failed step puts every page back as it was.
void PngFolder::replacePages(const QStringList &written)
{
    static const QRegularExpression page(QStringLiteral("^page-\\d{4,}\\.png$"));
    QDir dir(m_target);
    auto at = [&](const QString &name) { return QFile::encodeName(dir.filePath(name)); };

    QStringList newNames;
    for (const QString &file : written) {
        const QString name = QFileInfo(file).fileName();
        newNames << name;
        refuseProtectedInput(dir.filePath(name));
        struct stat st {};
        if (::lstat(at(name).constData(), &st) == 0 && !S_ISREG(st.st_mode))
            throw Error(QStringLiteral("Cannot write %1: it exists and is not a regular file").arg(dir.filePath(name)));
    }
    QStringList earlier;
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (page.match(name).hasMatch())
            earlier << name;

    m_keptDir = makePartialOutputFolder(m_target, m_target);
    const QDir kept(m_keptDir);
    // Pages kept by a rename (a file system without hard links) are out of the folder until the
    // end: they are put back on failure.
    QStringList keptByLink, keptByRename;
    auto restore = [&](const QStringList &moved) {
        for (const QString &name : moved)
            if (!earlier.contains(name))
                ::unlink(at(name).constData());
        for (const QString &name : earlier) {
            const QByteArray from = QFile::encodeName(kept.filePath(name));
            if (keptByRename.contains(name) || moved.contains(name))
                ::rename(from.constData(), at(name).constData());
        }
    };
    for (const QString &name : earlier) {
        const QByteArray from = at(name), to = QFile::encodeName(kept.filePath(name));
        if (::link(from.constData(), to.constData()) == 0) {
            keptByLink << name;
        } else if (::rename(from.constData(), to.constData()) == 0) {
            keptByRename << name;
        } else {
            const QString reason = systemError();
            restore({});
            throw Error(QStringLiteral("Cannot keep the earlier page %1 while the new ones move in: %2").arg(dir.filePath(name), reason));
        }
    }
    QStringList moved;
    for (int i = 0; i < written.size(); ++i) {
        if (::rename(QFile::encodeName(written[i]).constData(), at(newNames[i]).constData()) != 0) {
            const QString reason = systemError();
            restore(moved);
            throw Error(QStringLiteral("Cannot write %1: %2").arg(dir.filePath(newNames[i]), reason));
        }
        moved << newNames[i];
    }
    for (const QString &name : keptByLink)
        if (!newNames.contains(name))
            ::unlink(at(name).constData());
    dropPartialOutputFolder(m_keptDir);
    m_keptDir.clear();
}

} // namespace r13::cli
