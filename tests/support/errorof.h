// The message of the module error a call throws, for tests that check what the user or the host
// is told: "" when the call succeeds, "<empty message>" for an error that says nothing (so that
// such an error never passes for success).
#pragma once

#include "core/error.h"

#include <QString>

namespace r13::test {

template <typename F>
QString errorOf(F call)
{
    try {
        call();
        return QString();
    } catch (const Error &e) {
        return e.message().isEmpty() ? QStringLiteral("<empty message>") : e.message();
    }
}

} // namespace r13::test
