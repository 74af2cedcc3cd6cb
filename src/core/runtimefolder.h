// The private runtime folder Qt wants (XDG_RUNTIME_DIR) when the session has none: a plain ssh or
// cron shell, sudo, a service. Without it Qt warns on every start.
#pragma once

namespace r13 {

// Leaves a set XDG_RUNTIME_DIR alone. Otherwise sets it to $TMPDIR/r13-runtime-UID, made for
// this user only (mode 0700), when that name is this user's own real folder; anything else under
// that name (another user's folder, a symbolic link planted in the shared temporary folder, a
// file) is never touched, and a fresh private folder beside it is used instead. The folder's
// rights are only ever changed through a descriptor of the folder itself, never through a name a
// link could redirect. When no folder can be made, the variable stays unset (Qt then warns and
// falls back on its own).
void ensurePrivateRuntimeFolder();

} // namespace r13
