// The printers: an analysed statement written in one SQL dialect each, from the same tree.
//
// SQLite (printer.cpp): Oracle's semantics that SQLite lacks are spelled out: CASE for DECODE,
// IFNULL for NVL, NULL-aware || with Oracle's number text, r13_* helper functions (registered by
// registerFunctions) for Oracle's string, number and date functions, explicit NULLS LAST / NULLS
// FIRST, a guard on scalar subqueries. Join and filter predicates stay plain comparisons on
// columns so that SQLite can use its indexes.
//
// MariaDB in Oracle mode (mariadbprinter.cpp): the server reads most of Oracle's SQL itself; what
// it reads otherwise is written out, and what it cannot give Oracle's result for is refused.
#pragma once

#include "db/oracle/ast.h"
#include "db/oracle/translator.h"

namespace r13::oracle {

Translation print(const Statement &statement);
Translation printMariaDb(const Statement &statement);

} // namespace r13::oracle
