// The Oracle built-in functions the translator knows, one row each: how many arguments it takes,
// what kind of value it yields, how it is written in SQLite and in MariaDB, and the SQLite function
// (registered by registerFunctions) that implements it, if any. A one-part function name outside
// this table is refused; dotted names are stored routines.
#pragma once

#include "db/oracle/ast.h"

#include <QString>
#include <QStringList>
#include <span>

struct sqlite3_context;
struct sqlite3_value;

namespace r13::oracle {

// What the printer offers a built-in's row to write its call with: the expression writers that
// carry Oracle's conversions.
class Emitter {
public:
    virtual QString expr(const Expr &e) = 0;
    // The expression converted to the kind Oracle would convert it to.
    virtual QString coerce(const Expr &e, ValueKind target) = 0;
    // An argument of a text function: a date becomes text in the session's date format.
    virtual QString textArg(const Expr &e) = 0;
    // A result of CASE/DECODE/NVL converted to the kind of the whole expression.
    virtual QString result(const Expr &e, const ValueType &type) = 0;
    // A date format argument, checked when it is a literal.
    virtual QString dateFormat(const Expr &f) = 0;

protected:
    ~Emitter() = default;
};

// What the MariaDB printer offers a built-in's row. The server in Oracle mode has most of Oracle's
// functions under their names; what it converts differently is spelled out by these writers.
class MariaDbEmitter {
public:
    virtual QString expr(const Expr &e) = 0;
    // The expression as Oracle turns it into text: a date in the session's date format; a number
    // with decimals, which MariaDB writes otherwise (0.5, 1.500), is refused.
    virtual QString text(const Expr &e) = 0;
    // The expression as Oracle turns it into a number: numeric text literals become numbers; other
    // text, which MariaDB would read as 0 where Oracle fails, is refused.
    virtual QString number(const Expr &e) = 0;
    // A result of CASE/DECODE/NVL converted to the kind of the whole expression.
    virtual QString result(const Expr &e, const ValueType &type) = 0;

protected:
    ~MariaDbEmitter() = default;
};

using SqlImplementation = void (*)(sqlite3_context *, int, sqlite3_value **);

// A SQLite function of the translator's own, registered for every argument count in
// [minArgs, maxArgs].
struct SqlFunction {
    const char *name = nullptr;
    int minArgs = 0, maxArgs = 0;
    SqlImplementation implementation = nullptr;
    bool pure = true;  // same result for the same arguments, no side effect
};

struct Builtin {
    enum class Use { Scalar, Aggregate, WindowOnly };

    const char *name;
    int minArgs, maxArgs;
    Use use;
    // The kind of value a call yields, given its analysed arguments.
    ValueType (*resultType)(const Expr &call);
    // The call written in SQLite, without OVER (...), which the printer adds.
    QString (*toSql)(Emitter &out, const Expr &call, const Builtin &self);
    // The call written for MariaDB in Oracle mode, without OVER (...); refuses (SqlError) the forms
    // MariaDB cannot give Oracle's result for.
    QString (*toMariaDb)(MariaDbEmitter &out, const Expr &call, const Builtin &self);
    SqlFunction sqlite;  // no name when SQLite's own function or plain SQL does the work
    bool takesStar = false;  // COUNT(*)

    bool aggregate() const { return use == Use::Aggregate; }  // may also take OVER (...)
    bool windowOnly() const { return use == Use::WindowOnly; }
};

const Builtin *findBuiltin(const QString &name);
std::span<const Builtin> builtins();

// The translator's SQLite functions that belong to no single built-in (conversions, operators,
// LIKE, errors raised from SQL).
std::span<const SqlFunction> helperFunctions();

// The session's date format, used where Oracle turns a date into text (or back) implicitly.
inline constexpr QLatin1String kDefaultDateFormat{"'DD/MM/YYYY'"};

// The value of a text literal as written ('it''s' -> it's).
QString literalValue(const Expr &e);

// ---- shapes the writers of both dialects share ----
// NAME(a1, a2, ...).
QString callText(const QString &name, const QStringList &args);

// The arguments of a call from `from` on, each written by write(const Expr &).
template <typename Write>
QStringList argsOf(const Expr &call, Write &&write, size_t from = 0)
{
    QStringList a;
    for (size_t i = from; i < call.args.size(); ++i)
        a << write(*call.args[i]);
    return a;
}

// The arguments of a call from `from` on as they are, comma-separated (out is either emitter).
template <typename Out>
QString plainArgs(Out &out, const Expr &call, size_t from = 0)
{
    return argsOf(call, [&out](const Expr &x) { return out.expr(x); }, from).join(QStringLiteral(", "));
}

// An aggregate or window function: NAME(*), NAME(DISTINCT args) or NAME(args).
QString aggregateText(const QString &name, const Expr &call, const QString &args);

// TRUNC(date) or TRUNC(date, 'DD'), the one form of a date's TRUNC the module uses.
bool truncatesToDay(const Expr &call);

// TO_CHAR(x, format) of a number or a text: Oracle's number formats are not supported.
void refuseNumberFormat(const Expr &toCharCall);

} // namespace r13::oracle
