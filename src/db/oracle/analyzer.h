// Semantic pass over a parsed statement: resolves every name against the catalog and the query
// blocks that enclose it (Oracle's rules: innermost block first, a table column before a routine
// of the same name, duplicate aliases told apart by their columns), works out the kind of every
// value and the result columns (through UNION and inline views), and turns (+) marks into the
// join plan of each block. Errors are SqlError with the position of the offending construct.
#pragma once

#include "db/oracle/ast.h"

namespace r13::oracle {

class Catalog;

// text is the statement the tree was parsed from (unaliased expressions are named after it).
void analyze(Statement &statement, const Catalog &catalog, const QString &text);

// The kind of value a declared column type holds ("NUMBER(10)" -> whole number, "DATE" -> date).
ValueType typeFromDecl(const QString &decl);

} // namespace r13::oracle
