// Where reports are written (the command line's render commands, the module's headless export),
// so that a run never destroys what it writes onto and never leaves a half-written file that looks
// finished.
//
//  - "-" is standard output.
//  - A target that exists and is not a regular file (a device, a FIFO, a terminal) is written in
//    place, once the output is complete: it is never removed or replaced.
//  - Anything else is made under a temporary name beside the target and renamed over it when
//    complete, so the target holds either its old contents or the whole new file. The temporary
//    folder has a short name of its own (.r13-XXXXXX), so any name the file system takes as a
//    target also works while it is being written.
//  - A target the user may not write (a write-protected earlier file) is refused with the
//    system's reason before anything is made, as the shell refuses it; see OutputFile().
//  - A file the run reads is never a target: the plant database, the -wal and -shm beside it, and
//    the module configuration (see protectInput()).
//
// The partial output is removed when the run fails (the object is destroyed without commit()).
// Every partial output alive is kept in a registry that an async-signal-safe call empties
// (removePartialOutputNow()): a program that owns its process (the command line) calls it from
// its handlers of SIGINT, SIGTERM, SIGHUP and SIGPIPE; a host of the module may call it from its
// own (r13_remove_partial_output). The module itself leaves the host's signals alone.
//
// Writing into a FIFO whose reader has gone fails with an error; it never raises SIGPIPE, so a host
// that exports a report is told instead of being killed.
#pragma once

#include <QString>
#include <QStringList>

namespace r13 {

// Removes the partial output of every OutputFile and partial-output folder alive, at once.
// Async-signal-safe: for the signal handler of a program that owns its process and writes a
// report (the command line, a host of the module).
void removePartialOutputNow() noexcept;

// Partial output of other writers (the command line's PNG folders), under the same rules: a
// fresh private folder (mode 0700, a short name of its own) in `folder`, which
// removePartialOutputNow() removes until it is dropped or kept. `target` names the output in
// messages. Throws r13::Error with the system's reason.
QString makePartialOutputFolder(const QString &folder, const QString &target);
// Removes such a folder (it holds files only) and forgets it. Empty dir: nothing.
void dropPartialOutputFolder(const QString &dir);
// Forgets such a folder without removing it: it has become the finished output.
void keepPartialOutputFolder(const QString &dir);
// Throws r13::Error when target is a file of protectInput() (or would be written onto one).
void refuseProtectedInput(const QString &target);

// Registers a file that runs of this process read, so that no OutputFile or PngFolder writes
// onto it: the same file (by device and inode, so a link or another spelling of its name is
// caught) or, for a name that does not exist yet, the same name in the same folder. With
// sqliteCompanions, the -wal and -shm SQLite keeps beside a database count as the database.
// what names the file in messages ("the plant database").
void protectInput(const QString &path, const QString &what, bool sqliteCompanions = false);

class OutputFile {
public:
    // Prepares the temporary output for target. Throws r13::Error naming the target when it
    // cannot be written (a folder, a missing folder, no rights, a file of protectInput()).
    // An existing target must be writable by the user: for a plain user the system decides
    // (access(2)); root, whom the system lets write anything, is refused a file that nobody may
    // write (no write bit at all), which someone write-protected on purpose.
    // workName: the name of the file under path() (default: the target's own name).
    // inputsToo: a file of protectInput() may be the target (a new database made over one the
    // process has read); every other rule holds.
    explicit OutputFile(const QString &target, const QString &workName = QString(), bool inputsToo = false);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // The file the writer writes; it does not exist yet.
    QString path() const { return m_work; }
    // The file the output ends up in (standard output: "-").
    const QString &target() const { return m_target; }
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

} // namespace r13
