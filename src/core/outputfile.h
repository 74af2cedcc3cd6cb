// Where reports are written (the command line's render commands, the module's headless export),
// so that a run never destroys what it writes onto and never leaves a half-written file that looks
// finished.
//
//  - "-" is standard output.
//  - A target that exists and is not a regular file (a device, a FIFO, a terminal) is written in
//    place, once the output is complete: it is never removed or replaced.
//  - Anything else is made under a temporary name beside the target and renamed over it when
//    complete, so the target holds either its old contents or the whole new file.
//  - A PNG folder that does not exist yet appears at once with the whole set of pages; into an
//    existing folder the pages of an earlier run (page-*.png) are removed and the new set moved in
//    when complete. Other files there are left alone.
//
// The partial output is removed when the run fails (the object is destroyed without commit()).
// A program that owns its process (the command line) also has it removed when the process is
// stopped by SIGINT, SIGTERM, SIGHUP or SIGPIPE: see removePartialOutputOnSignals(). A library
// loaded by someone else's host leaves the host's signals alone.
//
// Writing into a FIFO whose reader has gone fails with an error; it never raises SIGPIPE, so a host
// that exports a report is told instead of being killed.
#pragma once

#include <QString>
#include <QStringList>

namespace r13 {

// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGPIPE (those not ignored) that remove the
// partial output of every OutputFile and PngFolder alive, then end the process with the same
// signal. Only for a program that owns its process; calling it again does nothing.
void removePartialOutputOnSignals();

class OutputFile {
public:
    // Prepares the temporary output for target. Throws r13::Error naming the target when it
    // cannot be written (a folder, a missing folder, no rights).
    explicit OutputFile(const QString &target);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // The file the writer writes; it does not exist yet.
    QString path() const { return m_work; }
    // Moves or copies the finished file to the target. Throws r13::Error on failure.
    void commit();

    // True when target is standard output ("-", or the same file as descriptor 1), where a
    // command must not print anything else.
    static bool isStandardOutput(const QString &target);

private:
    QString m_target;
    QString m_tempDir;
    QString m_work;
    enum class Mode { Replace, InPlace, StandardOutput } m_mode = Mode::Replace;
    bool m_done = false;
};

class PngFolder {
public:
    // Throws r13::Error when folder exists and is not a folder, or its parent cannot be written.
    explicit PngFolder(const QString &folder);
    ~PngFolder();
    PngFolder(const PngFolder &) = delete;
    PngFolder &operator=(const PngFolder &) = delete;

    // The folder the pages are written into.
    QString path() const { return m_tempDir; }
    // Puts the pages (files under path()) in place; returns their final paths.
    QStringList commit(const QStringList &written);

private:
    QString m_target;
    QString m_tempDir;
    bool m_done = false;
};

} // namespace r13
