// Named bind parameters (":DATA_ABATE", ":1") turned into the positional markers ODBC binds.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace r13::db::odbc {

struct Markers {
    QString sql;          // the text with every parameter replaced by "?"
    QStringList names;    // one per distinct name (without regard to case), in order of first use
    QList<int> markers;   // for each "?" from left to right, its index in names
};

// Finds ":NAME" outside quoted texts, quoted names and comments; "::" and ":=" (PL/SQL
// assignment) are not parameters, and neither is a colon without a name after it.
Markers toMarkers(const QString &sql);

} // namespace r13::db::odbc
