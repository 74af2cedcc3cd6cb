// Parser of the Oracle SQL the module sends: queries (set operators, inline views, scalar and
// EXISTS/IN subqueries, CASE, window functions, (+) marks), INSERT, DELETE (with or without
// FROM), UPDATE, PL/SQL blocks of procedure calls and SET ROLE. Anything else is refused with an
// SqlError that names the construct and its position.
#pragma once

#include "db/oracle/ast.h"

#include <QString>

namespace r13::oracle {

// The tree copies what it keeps: the text need not outlive it.
Statement parse(const QString &text);

} // namespace r13::oracle
