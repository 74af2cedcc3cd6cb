// The connection-parameter text the host hands to DBSyncXE: lines Name=Value separated by CR LF,
// CR or LF, the last one possibly without terminator. The name is everything before the first
// "=", the value everything after it, neither trimmed; names compare without regard to letter
// case, the first occurrence wins, and a missing name reads as an empty value.
#pragma once

#include "db/connection.h"

#include <QStringList>

namespace r13::library {

class ParamText {
public:
    explicit ParamText(const QString &text);

    const QStringList &lines() const { return m_lines; }
    // The value of the first line whose name is `name` (any letter case); "" when there is none.
    QString value(const QString &name) const;

    // Sets database ("SERVER NAME"), user ("USER NAME"), password ("PASSWORD") and the extra
    // parameter "DEFAULT COMPANY" of the connection; an empty company removes that parameter.
    void applyTo(db::Connection &connection) const;

private:
    QStringList m_lines;
};

} // namespace r13::library
