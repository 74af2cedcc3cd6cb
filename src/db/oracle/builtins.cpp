// The built-in function table. Each row keeps together what the analyser checks and types and
// what the printer writes, so a function is added or changed in one place.
#include "db/oracle/builtins.h"

#include "db/oracle/analyzer.h"
#include "db/oracle/functions.h"
#include "db/oracle/mariadbfunctions.h"
#include "db/oracle/sqlerror.h"

#include <QStringList>
#include <vector>

namespace r13::oracle {

QString literalValue(const Expr &e)
{
    QString s = e.text.mid(1, e.text.size() - 2);
    s.replace(QLatin1String("''"), QLatin1String("'"));
    return s;
}

QString callText(const QString &name, const QStringList &args)
{
    return name + QLatin1Char('(') + args.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString aggregateText(const QString &name, const Expr &call, const QString &args)
{
    QString s = name + QLatin1Char('(');
    if (call.starArg)
        s += QLatin1Char('*');
    else
        s += (call.distinct ? QStringLiteral("DISTINCT ") : QString()) + args;
    return s + QLatin1Char(')');
}

bool truncatesToDay(const Expr &call)
{
    return call.args.size() == 1 ||
           (call.args[1]->kind == Expr::Kind::String && literalValue(*call.args[1]).toUpper() == QLatin1String("DD"));
}

void refuseNumberFormat(const Expr &toCharCall)
{
    const ValueKind k = toCharCall.args[0]->type.kind;
    if (toCharCall.args.size() == 2 && (k == ValueKind::Number || k == ValueKind::Text))
        fail(toCharCall.pos, QStringLiteral("TO_CHAR with a number format is not supported"));
}

namespace {

// ---- result kinds ----

ValueType argType(const Expr &e, size_t i)
{
    return i < e.args.size() ? e.args[i]->type : ValueType{};
}

ValueType textType(const Expr &) { return typeFromDecl(QStringLiteral("VARCHAR2(4000)")); }
ValueType dateType(const Expr &) { return typeFromDecl(QStringLiteral("DATE")); }
ValueType numberType(const Expr &) { return typeFromDecl(QStringLiteral("NUMBER")); }
ValueType wholeType(const Expr &) { return ValueType{ValueKind::Number, true, QStringLiteral("NUMBER")}; }
ValueType firstArgType(const Expr &e) { return argType(e, 0); }

// SUM and ABS of whole numbers are whole.
ValueType numberLikeFirst(const Expr &e)
{
    ValueType t = numberType(e);
    t.integral = argType(e, 0).integral;
    return t;
}

ValueType truncType(const Expr &e)
{
    return argType(e, 0).kind == ValueKind::Date ? dateType(e) : numberType(e);
}

// NVL and COALESCE: the kind of the first argument that is not a bare NULL; whole only when
// every argument is.
ValueType nvlType(const Expr &e)
{
    ValueType t = argType(e, 0).kind == ValueKind::Null ? argType(e, 1) : argType(e, 0);
    bool integral = t.kind == ValueKind::Number;
    for (const auto &a : e.args)
        integral = integral && (a->type.integral || a->type.kind == ValueKind::Null);
    t.integral = integral;
    return t;
}

ValueType nvl2Type(const Expr &e)
{
    return argType(e, 1).kind == ValueKind::Null ? argType(e, 2) : argType(e, 1);
}

// The result expressions of DECODE(x, s1, r1, s2, r2, ..., default): r1, r2, ..., default.
std::vector<const Expr *> decodeResults(const Expr &decode)
{
    std::vector<const Expr *> out;
    const size_t n = decode.args.size();
    for (size_t i = 1; i + 1 < n; i += 2)
        out.push_back(decode.args[i + 1].get());
    if (n % 2 == 0)
        out.push_back(decode.args[n - 1].get());
    return out;
}

// DECODE takes the kind of its first result (a NULL first result makes it text).
ValueType decodeType(const Expr &e)
{
    ValueType t = argType(e, 2);
    if (t.kind == ValueKind::Null)
        return textType(e);
    bool integral = t.kind == ValueKind::Number;
    for (const Expr *r : decodeResults(e))
        integral = integral && (r->type.integral || r->type.kind == ValueKind::Null);
    t.integral = integral;
    return t;
}

// ---- emission ----

QString sqlName(const Builtin &self) { return QLatin1String(self.sqlite.name); }

QString emitNvl(Emitter &out, const Expr &e, const Builtin &)
{
    const Expr &x = *e.args[0];
    if (x.type.kind == ValueKind::Null)
        return out.expr(*e.args[1]);
    return QStringLiteral("ifnull(") + out.expr(x) + QStringLiteral(", ") + out.result(*e.args[1], x.type) + QLatin1Char(')');
}

QString emitNvl2(Emitter &out, const Expr &e, const Builtin &)
{
    return QStringLiteral("CASE WHEN ") + out.expr(*e.args[0]) + QStringLiteral(" IS NOT NULL THEN ") + out.result(*e.args[1], e.type) +
           QStringLiteral(" ELSE ") + out.result(*e.args[2], e.type) + QStringLiteral(" END");
}

// COALESCE, GREATEST and LEAST: SQLite's coalesce, max and min over values of the result's kind.
QString emitList(Emitter &out, const Expr &e, const char *sqliteFunction)
{
    if (e.args.size() == 1)
        return out.expr(*e.args[0]);
    return callText(QLatin1String(sqliteFunction), argsOf(e, [&](const Expr &x) { return out.result(x, e.type); }));
}

QString emitCoalesce(Emitter &out, const Expr &e, const Builtin &) { return emitList(out, e, "coalesce"); }
QString emitGreatest(Emitter &out, const Expr &e, const Builtin &) { return emitList(out, e, "max"); }
QString emitLeast(Emitter &out, const Expr &e, const Builtin &) { return emitList(out, e, "min"); }

// DECODE(x, s1, r1, ..., default): NULL matches NULL; x and the searches compare as the kind
// of the first search; the results take the kind of the first result; evaluation is lazy.
QString emitDecode(Emitter &out, const Expr &e, const Builtin &)
{
    const Expr &x = *e.args[0];
    const ValueKind searchKind = e.args[1]->type.kind;
    QString xs = out.expr(x);
    if (searchKind == ValueKind::Number && x.type.kind == ValueKind::Text)
        xs = out.coerce(x, ValueKind::Number);
    else if (searchKind == ValueKind::Text && (x.type.kind == ValueKind::Number || x.type.kind == ValueKind::Date))
        xs = out.coerce(x, ValueKind::Text);
    const size_t n = e.args.size();
    bool literals = true;
    for (size_t i = 1; i + 1 < n; i += 2)
        literals = literals && (e.args[i]->kind == Expr::Kind::Number || e.args[i]->kind == Expr::Kind::String);
    auto search = [&](const Expr &s) {
        if ((searchKind == ValueKind::Number || searchKind == ValueKind::Text) && s.type.kind != searchKind)
            return out.coerce(s, searchKind);
        return out.expr(s);
    };
    // Non-NULL literals never match NULL, so the plain form, with x evaluated once, is the
    // same; anything else needs IS, which matches NULL with NULL.
    QString s = literals ? QStringLiteral("CASE ") + xs : QStringLiteral("CASE");
    for (size_t i = 1; i + 1 < n; i += 2) {
        const Expr &w = *e.args[i];
        if (literals)
            s += QStringLiteral(" WHEN ") + search(w);
        else if (w.kind == Expr::Kind::Null)
            s += QStringLiteral(" WHEN ") + xs + QStringLiteral(" IS NULL");
        else
            s += QStringLiteral(" WHEN ") + xs + QStringLiteral(" IS ") + search(w);
        s += QStringLiteral(" THEN ") + out.result(*e.args[i + 1], e.type);
    }
    if (n % 2 == 0)
        s += QStringLiteral(" ELSE ") + out.result(*e.args[n - 1], e.type);
    return s + QStringLiteral(" END");
}

QString emitSubstr(Emitter &out, const Expr &e, const Builtin &self)
{
    return sqlName(self) + QLatin1Char('(') + out.textArg(*e.args[0]) + QStringLiteral(", ") + plainArgs(out, e, 1) + QLatin1Char(')');
}

// String functions: every argument as text (numbers are converted by the functions themselves).
QString emitTextFunction(Emitter &out, const Expr &e, const Builtin &self)
{
    return callText(sqlName(self), argsOf(e, [&out](const Expr &x) { return out.textArg(x); }));
}

QString emitToChar(Emitter &out, const Expr &e, const Builtin &self)
{
    const Expr &x = *e.args[0];
    refuseNumberFormat(e);
    if (e.args.size() == 2)
        return sqlName(self) + QLatin1Char('(') + out.expr(x) + QStringLiteral(", ") + out.dateFormat(*e.args[1]) + QLatin1Char(')');
    if (x.type.kind == ValueKind::Date)
        return out.coerce(x, ValueKind::Text);
    if (x.type.kind == ValueKind::Text)
        return out.expr(x);
    return QStringLiteral("r13_text(") + out.expr(x) + QLatin1Char(')');
}

QString emitToDate(Emitter &out, const Expr &e, const Builtin &self)
{
    return sqlName(self) + QLatin1Char('(') + out.textArg(*e.args[0]) + QStringLiteral(", ") +
           (e.args.size() == 2 ? out.dateFormat(*e.args[1]) : QString(kDefaultDateFormat)) + QLatin1Char(')');
}

QString emitPlain(Emitter &out, const Expr &e, const Builtin &self)
{
    return callText(sqlName(self), argsOf(e, [&out](const Expr &x) { return out.expr(x); }));
}

// ROUND and TRUNC of numbers; of a date only TRUNC to the day, the one form the module uses.
QString emitRoundTrunc(Emitter &out, const Expr &e, const Builtin &self)
{
    const Expr &x = *e.args[0];
    if (x.type.kind == ValueKind::Date) {
        if (QLatin1String(self.name) == QLatin1String("ROUND") || !truncatesToDay(e))
            fail(e.pos, QStringLiteral("%1 of a date is supported only as TRUNC(date)").arg(QLatin1String(self.name)));
        return QStringLiteral("r13_trunc_date(") + out.expr(x) + QLatin1Char(')');
    }
    return emitPlain(out, e, self);
}

QString emitAbs(Emitter &out, const Expr &e, const Builtin &)
{
    return QStringLiteral("abs(") + out.coerce(*e.args[0], ValueKind::Number) + QLatin1Char(')');
}

// Aggregates and window functions keep their names; SQLite has the same ones.
QString emitAggregate(Emitter &out, const Expr &e, const Builtin &self)
{
    return aggregateText(QString::fromLatin1(self.name).toLower(), e, plainArgs(out, e));
}

using U = Builtin::Use;
constexpr int kMany = 255;

const Builtin kBuiltins[] = {
    // name, arguments, use, result kind, written in SQLite, written for MariaDB, SQLite function
    {"NVL", 2, 2, U::Scalar, nvlType, emitNvl, mariadb::resultList, {}},
    {"NVL2", 3, 3, U::Scalar, nvl2Type, emitNvl2, mariadb::nvl2, {}},
    {"COALESCE", 1, kMany, U::Scalar, nvlType, emitCoalesce, mariadb::resultList, {}},
    {"DECODE", 3, kMany, U::Scalar, decodeType, emitDecode, mariadb::decode, {}},
    {"SUBSTR", 2, 3, U::Scalar, textType, emitSubstr, mariadb::substr, {"r13_substr", 2, 3, sqlfn::substr}},
    {"TRIM", 1, 1, U::Scalar, textType, emitTextFunction, mariadb::textFunction, {"r13_trim", 1, 1, sqlfn::trim}},
    {"LTRIM", 1, 2, U::Scalar, textType, emitTextFunction, mariadb::trimSet, {"r13_ltrim", 1, 2, sqlfn::ltrim}},
    {"RTRIM", 1, 2, U::Scalar, textType, emitTextFunction, mariadb::trimSet, {"r13_rtrim", 1, 2, sqlfn::rtrim}},
    {"UPPER", 1, 1, U::Scalar, textType, emitTextFunction, mariadb::textFunction, {"r13_upper", 1, 1, sqlfn::upper}},
    {"LOWER", 1, 1, U::Scalar, textType, emitTextFunction, mariadb::textFunction, {"r13_lower", 1, 1, sqlfn::lower}},
    {"LENGTH", 1, 1, U::Scalar, wholeType, emitTextFunction, mariadb::textFunction, {"r13_length", 1, 1, sqlfn::length}},
    {"REPLACE", 2, 3, U::Scalar, textType, emitTextFunction, mariadb::replace, {"r13_replace", 2, 3, sqlfn::replace}},
    {"INSTR", 2, 2, U::Scalar, wholeType, emitTextFunction, mariadb::textFunction, {"r13_instr", 2, 2, sqlfn::instr}},
    // TO_CHAR without a format and TO_DATE without one use the session's date format.
    {"TO_CHAR", 1, 2, U::Scalar, textType, emitToChar, mariadb::toChar, {"r13_to_char", 2, 2, sqlfn::toChar}},
    {"TO_DATE", 1, 2, U::Scalar, dateType, emitToDate, mariadb::toDate, {"r13_to_date", 2, 2, sqlfn::toDate}},
    {"TO_NUMBER", 1, 1, U::Scalar, numberType, emitPlain, mariadb::toNumber, {"r13_to_number", 1, 1, sqlfn::toNumber}},
    {"ROUND", 1, 2, U::Scalar, numberType, emitRoundTrunc, mariadb::round, {"r13_round", 1, 2, sqlfn::round}},
    {"TRUNC", 1, 2, U::Scalar, truncType, emitRoundTrunc, mariadb::trunc, {"r13_trunc", 1, 2, sqlfn::trunc}},
    {"ABS", 1, 1, U::Scalar, numberLikeFirst, emitAbs, mariadb::numberFunction, {}},
    {"GREATEST", 1, kMany, U::Scalar, firstArgType, emitGreatest, mariadb::resultList, {}},
    {"LEAST", 1, kMany, U::Scalar, firstArgType, emitLeast, mariadb::resultList, {}},
    {"COUNT", 1, 1, U::Aggregate, wholeType, emitAggregate, mariadb::aggregate, {}, true},
    {"SUM", 1, 1, U::Aggregate, numberLikeFirst, emitAggregate, mariadb::aggregate, {}},
    {"MIN", 1, 1, U::Aggregate, firstArgType, emitAggregate, mariadb::aggregate, {}},
    {"MAX", 1, 1, U::Aggregate, firstArgType, emitAggregate, mariadb::aggregate, {}},
    {"AVG", 1, 1, U::Aggregate, numberType, emitAggregate, mariadb::aggregate, {}},
    {"ROW_NUMBER", 0, 0, U::WindowOnly, wholeType, emitAggregate, mariadb::aggregate, {}},
    {"RANK", 0, 0, U::WindowOnly, wholeType, emitAggregate, mariadb::aggregate, {}},
    {"DENSE_RANK", 0, 0, U::WindowOnly, wholeType, emitAggregate, mariadb::aggregate, {}},
};

} // namespace

std::span<const Builtin> builtins()
{
    return kBuiltins;
}

const Builtin *findBuiltin(const QString &name)
{
    for (const Builtin &b : kBuiltins)
        if (name == QLatin1String(b.name))
            return &b;
    return nullptr;
}

} // namespace r13::oracle
