// Files that hold a secret (the module configuration with the role password, a user's password
// file): accepted only where no other user can read them or put something else in their place,
// as OpenSSH accepts a private key.
#pragma once

#include <QString>

namespace r13 {

// Throws r13::Error naming the file (`what` first: "The module configuration file") when path is
// not a regular file, is not owned by the user running the process or by root, grants any right
// to its group or to others, or lies in a folder (or below one) that someone else could write
// into: a folder owned by another user than the process's or root's, or writable by its group or
// by others without the sticky bit (under which others cannot rename or remove our files, as in
// /tmp). Each message says how to mend it. Never reads the file.
void checkPrivateFile(const QString &path, const QString &what);

} // namespace r13
