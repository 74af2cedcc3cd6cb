// The Oracle built-in functions the translator knows, with their argument counts. A one-part
// function name outside this table is refused; dotted names are stored routines.
#pragma once

#include "db/oracle/ast.h"

#include <QString>
#include <vector>

namespace r13::oracle {

struct Builtin {
    const char *name;
    int minArgs, maxArgs;
    bool aggregate = false;   // may also take OVER (...)
    bool windowOnly = false;  // needs OVER (...)
};

inline const Builtin *findBuiltin(const QString &name)
{
    static const Builtin table[] = {
        {"NVL", 2, 2}, {"NVL2", 3, 3}, {"COALESCE", 1, 255}, {"DECODE", 3, 255},
        {"SUBSTR", 2, 3}, {"TRIM", 1, 1}, {"LTRIM", 1, 2}, {"RTRIM", 1, 2},
        {"UPPER", 1, 1}, {"LOWER", 1, 1}, {"LENGTH", 1, 1}, {"REPLACE", 2, 3}, {"INSTR", 2, 2},
        {"TO_CHAR", 1, 2}, {"TO_DATE", 1, 2}, {"TO_NUMBER", 1, 1},
        {"ROUND", 1, 2}, {"TRUNC", 1, 2}, {"ABS", 1, 1}, {"GREATEST", 1, 255}, {"LEAST", 1, 255},
        {"COUNT", 1, 1, true}, {"SUM", 1, 1, true}, {"MIN", 1, 1, true}, {"MAX", 1, 1, true}, {"AVG", 1, 1, true},
        {"ROW_NUMBER", 0, 0, false, true}, {"RANK", 0, 0, false, true}, {"DENSE_RANK", 0, 0, false, true},
    };
    for (const Builtin &b : table)
        if (name == QLatin1String(b.name))
            return &b;
    return nullptr;
}

// The result expressions of DECODE(x, s1, r1, s2, r2, ..., default): r1, r2, ..., default.
inline std::vector<const Expr *> decodeResults(const Expr &decode)
{
    std::vector<const Expr *> out;
    const size_t n = decode.args.size();
    for (size_t i = 1; i + 1 < n; i += 2)
        out.push_back(decode.args[i + 1].get());
    if (n % 2 == 0)
        out.push_back(decode.args[n - 1].get());
    return out;
}

} // namespace r13::oracle
