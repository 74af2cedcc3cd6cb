// The PNG pages of a render, put in place as one set (core/outputfile.h gives the rules every
// output follows; this is the same for a folder of pages):
//  - A folder that does not exist yet appears at once with the whole set of pages.
//  - Into an existing folder the new set replaces the pages of an earlier run (page-*.png) only
//    once all of it is in place: should a move fail, the earlier set is put back as it was.
//    Other files there are left alone.
//  - The pages are made in a private folder of the partial-output registry, so a run that fails
//    or is stopped by a signal leaves nothing behind.
#pragma once

#include <QString>
#include <QStringList>

namespace r13::cli {

class PngFolder {
public:
    // Throws r13::Error when folder exists and is not a folder, or its parent cannot be written.
    explicit PngFolder(const QString &folder);
    ~PngFolder();
    PngFolder(const PngFolder &) = delete;
    PngFolder &operator=(const PngFolder &) = delete;

    // The folder the pages are written into.
    QString path() const { return m_tempDir; }
    // Puts the pages (files under path()) in place; returns their final paths. Throws
    // r13::Error, with the folder as it was, when they cannot all be put in place.
    QStringList commit(const QStringList &written);

private:
    void replacePages(const QStringList &written);

    QString m_target;
    QString m_tempDir;
    QString m_keptDir;  // the earlier pages, linked while the new set moves in
};

} // namespace r13::cli
