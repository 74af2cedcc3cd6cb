// The error every stage of the translator raises: a message that names the construct, and the
// offset in the Oracle text where it stands (-1 when it belongs to no single place).
#pragma once

#include <QString>

namespace r13::oracle {

struct SqlError {
    QString message;
    int position = -1;
};

[[noreturn]] inline void fail(int position, const QString &message)
{
    throw SqlError{message, position};
}

} // namespace r13::oracle
