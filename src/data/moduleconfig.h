// The module's own settings: an INI file read with QSettings, at the path the environment
// variable R13_CONFIG names, else $XDG_CONFIG_HOME/r13/r13.conf (~/.config/r13/r13.conf).
//
//   [database]
//   role_password=...    the password that enables the database role of the module's user
//   timeout=30           the longest, in seconds, the module waits for the plant's server to log
//                        on or to answer (0: no limit); the embedded database has no use for it
//
// The role password is a secret: it is read here and handed to the session set-up, and is never
// logged, shown or written into a message.
#pragma once

#include <QString>

namespace r13::data {

// The path of the configuration file, whether or not it exists.
QString moduleConfigPath();

// The role password. Throws r13::Error with a message naming the file and the key (never the
// value) when the file is missing or unreadable, open to other users (group or others have any
// right on it: it holds a secret, so it must be private to its owner, as with chmod 600), owned
// by another user than the process's or root's, or in a folder others may write into (see
// r13::checkPrivateFile()), the key
// is missing or empty, or the value is not a plain password (see isPlainRolePassword()).
QString rolePassword();

// The [database] timeout in seconds: 30 when the file or the key is absent. Throws r13::Error
// naming the file and the key when the value is not a whole number of seconds from 0 to 86400.
int databaseTimeout();

// The connection parameter that carries databaseTimeout() to the database driver.
inline constexpr char kTimeoutParam[] = "Timeout";

// True when password may be a role password: not empty, and only ASCII letters, digits, '_', '$'
// and '#' (it becomes part of a statement).
bool isPlainRolePassword(const QString &password);

} // namespace r13::data
