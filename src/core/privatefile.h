// Files that hold a secret (the module configuration with the role password, a user's password
// file, the signing certificate and its password file): accepted only where no other user can
// read them or put something else in their place, as OpenSSH accepts a private key.
#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

namespace r13 {

// Why a file is not private to the process's user, for callers that say it in their own words.
struct PrivateFileProblem {
    enum Kind {
        CannotReach,       // the file cannot be examined: `error` says why
        NotRegular,        // a folder, a FIFO, a device, a socket
        ForeignOwner,      // owned by `uid`, neither the process's user nor root
        OpenToOthers,      // its group or others have a right on it: `mode`
        FolderCannotReach, // the folder `folder` cannot be examined: `error`
        FolderForeignOwner,// the folder `folder` is owned by `uid`
        FolderWritable,    // the folder `folder` may be written by others (no sticky bit): `mode`
    };
    Kind kind;
    QString folder;
    uid_t uid = 0;
    unsigned mode = 0;  // permission bits, to show in octal
    int error = 0;      // errno
};

// The rule: path is a regular file, owned by the user running the process or by root, grants no
// right to its group or to others, and lies in folders (up to the root, past any symbolic link)
// that nobody else could write into: each owned by the process's user or root, and not writable
// by its group or by others unless the sticky bit is set (under which others cannot rename or
// remove our files, as in /tmp). Nothing when it holds; never reads the file, and never opens it
// (a FIFO does not block).
std::optional<PrivateFileProblem> privateFileProblem(const QString &path);

// Throws r13::Error naming the file (`what` first: "The module configuration file") when
// privateFileProblem() finds one. Each message says how to mend it.
void checkPrivateFile(const QString &path, const QString &what);

} // namespace r13
