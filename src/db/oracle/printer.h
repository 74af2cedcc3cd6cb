// Writes an analysed statement as SQLite SQL. Oracle's semantics that SQLite lacks are spelled
// out: CASE for DECODE, IFNULL for NVL, NULL-aware || with Oracle's number text, r13_* helper
// functions (registered by registerFunctions) for Oracle's string, number and date functions,
// explicit NULLS LAST / NULLS FIRST, a guard on scalar subqueries. Join and filter predicates
// stay plain comparisons on columns so that SQLite can use its indexes.
#pragma once

#include "db/oracle/ast.h"
#include "db/oracle/translator.h"

namespace r13::oracle {

Translation print(const Statement &statement);

} // namespace r13::oracle
