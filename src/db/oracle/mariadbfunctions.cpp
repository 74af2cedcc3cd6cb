// The built-in functions for MariaDB in Oracle mode. The server has DECODE, NVL, NVL2, SUBSTR,
// TRIM, LENGTH, INSTR and the aggregates with Oracle's meaning; TO_DATE, TO_NUMBER and TRUNC it
// lacks, TO_CHAR it has for dates only, and where a conversion fails it gives NULL or 0 with a
// warning where Oracle fails the statement. Those are written out here, for the forms whose result
// is certain, and the rest refused.
#include "db/oracle/mariadbfunctions.h"

#include "db/oracle/oraclevalues.h"
#include "db/oracle/sqlerror.h"

#include <QStringList>

namespace r13::oracle::mariadb {

namespace {

QString name(const Builtin &self)
{
    return QLatin1String(self.name);
}

bool isTextLiteral(const Expr &e)
{
    return e.kind == Expr::Kind::String;
}

// The format of TO_CHAR/TO_DATE: a literal, or the session's date format when there is none.
QString formatOf(const Expr &call, size_t index)
{
    if (call.args.size() <= index)
        return QString::fromLatin1(kSessionDateFormat);
    const Expr &f = *call.args[index];
    if (!isTextLiteral(f))
        fail(f.pos, QStringLiteral("a date format that is not a text literal is not supported on MariaDB"));
    return literalValue(f);
}

// TO_CHAR(date, format) whose text holds digits only (DDMMYYYYHH24MISS): TO_NUMBER of it is sure.
bool digitsOnlyDateText(const Expr &e)
{
    if (e.kind != Expr::Kind::Call || e.meaning != Expr::Meaning::Builtin || e.path[0] != QLatin1String("TO_CHAR") ||
        e.args.size() != 2 || !isTextLiteral(*e.args[1]) || e.args[0]->type.kind != ValueKind::Date)
        return false;
    std::string error;
    const auto program = compileDateFormat(literalValue(*e.args[1]).toStdString(), &error);
    if (!program || program->items.empty())
        return false;
    for (const auto &item : program->items)
        if (item.elem == DateFormatProgram::Elem::Literal || item.elem == DateFormatProgram::Elem::AMPM)
            return false;
    return true;
}

} // namespace

QString quoteText(const QString &value)
{
    QString s = value;
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

QString dateLiteral(double dayCount)
{
    std::string error;
    const auto text = formatDate(dayCount, "YYYY-MM-DD HH24:MI:SS", &error);
    return QStringLiteral("TIMESTAMP'%1'").arg(QString::fromStdString(text.value_or(std::string())));
}

QString dateFormatPattern(const QString &oracleFormat, int position)
{
    std::string error;
    const auto program = compileDateFormat(oracleFormat.toStdString(), &error);
    if (!program)
        fail(position, QString::fromStdString(error));
    using Elem = DateFormatProgram::Elem;
    QString pattern;
    for (const auto &item : program->items) {
        switch (item.elem) {
        case Elem::Literal: pattern += QString::fromStdString(item.text).replace(QLatin1Char('%'), QLatin1String("%%")); break;
        case Elem::YYYY: pattern += QLatin1String("%Y"); break;
        case Elem::YY: pattern += QLatin1String("%y"); break;
        case Elem::MM: pattern += QLatin1String("%m"); break;
        case Elem::DD: pattern += QLatin1String("%d"); break;
        case Elem::HH24: pattern += QLatin1String("%H"); break;
        case Elem::HH12: pattern += QLatin1String("%h"); break;
        case Elem::MI: pattern += QLatin1String("%i"); break;
        case Elem::SS: pattern += QLatin1String("%s"); break;
        case Elem::AMPM: pattern += QLatin1String("%p"); break;
        }
    }
    return quoteText(pattern);
}

QString sessionDateLiteral(const Expr &text)
{
    std::string error;
    const auto day = parseDate(literalValue(text).toStdString(), kSessionDateFormat, &error);
    if (!day)
        fail(text.pos, QStringLiteral("%1 is not a date in the session's format %2 (%3)")
                           .arg(text.text, QLatin1String(kSessionDateFormat), QString::fromStdString(error)));
    return dateLiteral(*day);
}

QString sameName(MariaDbEmitter &out, const Expr &e, const Builtin &self)
{
    return callText(name(self), argsOf(e, [&out](const Expr &x) { return out.expr(x); }));
}

QString textFunction(MariaDbEmitter &out, const Expr &e, const Builtin &self)
{
    return callText(name(self), argsOf(e, [&out](const Expr &x) { return out.text(x); }));
}

QString numberFunction(MariaDbEmitter &out, const Expr &e, const Builtin &self)
{
    return callText(name(self), argsOf(e, [&out](const Expr &x) { return out.number(x); }));
}

QString resultList(MariaDbEmitter &out, const Expr &e, const Builtin &self)
{
    // NVL(NULL, x) is x, of x's kind.
    if (name(self) == QLatin1String("NVL") && e.args[0]->type.kind == ValueKind::Null)
        return out.expr(*e.args[1]);
    if (e.args.size() == 1)
        return out.expr(*e.args[0]);
    return callText(name(self), argsOf(e, [&](const Expr &x) { return out.result(x, e.type); }));
}

QString nvl2(MariaDbEmitter &out, const Expr &e, const Builtin &self)
{
    return name(self) + QLatin1Char('(') + out.expr(*e.args[0]) + QStringLiteral(", ") + out.result(*e.args[1], e.type) +
           QStringLiteral(", ") + out.result(*e.args[2], e.type) + QLatin1Char(')');
}

// DECODE(x, s1, r1, ..., default): the server's DECODE matches NULL with NULL, as Oracle's does;
// the results take the kind of the first.
QString decode(MariaDbEmitter &out, const Expr &e, const Builtin &self)
{
    QStringList a{out.expr(*e.args[0])};
    const size_t n = e.args.size();
    for (size_t i = 1; i + 1 < n; i += 2)
        a << out.expr(*e.args[i]) << out.result(*e.args[i + 1], e.type);
    if (n % 2 == 0)
        a << out.result(*e.args[n - 1], e.type);
    return name(self) + QLatin1Char('(') + a.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString substr(MariaDbEmitter &out, const Expr &e, const Builtin &self)
{
    QStringList a{out.text(*e.args[0])};
    for (size_t i = 1; i < e.args.size(); ++i)
        a << out.number(*e.args[i]);
    return name(self) + QLatin1Char('(') + a.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// LTRIM and RTRIM of blanks; the server's take no set of characters.
QString trimSet(MariaDbEmitter &out, const Expr &e, const Builtin &self)
{
    if (e.args.size() > 1)
        fail(e.pos, QStringLiteral("%1 with a set of characters is not supported on MariaDB").arg(name(self)));
    return textFunction(out, e, self);
}

// REPLACE(x, s) removes s; the server's REPLACE takes the replacement always.
QString replace(MariaDbEmitter &out, const Expr &e, const Builtin &self)
{
    QString s = name(self) + QLatin1Char('(') + out.text(*e.args[0]) + QStringLiteral(", ") + out.text(*e.args[1]) + QStringLiteral(", ");
    s += e.args.size() > 2 ? out.text(*e.args[2]) : QStringLiteral("''");
    return s + QLatin1Char(')');
}

// TO_CHAR(date, format) is DATE_FORMAT with the format's elements; TO_CHAR(x) is x as text.
QString toChar(MariaDbEmitter &out, const Expr &e, const Builtin &)
{
    const Expr &x = *e.args[0];
    refuseNumberFormat(e);
    if (e.args.size() == 2)
        return QStringLiteral("DATE_FORMAT(") + out.expr(x) + QStringLiteral(", ") + dateFormatPattern(formatOf(e, 1), e.args[1]->pos) +
               QLatin1Char(')');
    if (x.type.kind == ValueKind::Unknown)
        fail(x.pos, QStringLiteral("TO_CHAR of a bind variable without a format is not supported on MariaDB (its text "
                                   "depends on whether a date or a number is bound)"));
    return out.text(x);
}

// TO_DATE of a literal is worked out here: a text that is no date is refused now, where Oracle
// would fail when running it; the server's STR_TO_DATE would give NULL instead.
QString toDate(MariaDbEmitter &, const Expr &e, const Builtin &)
{
    const Expr &x = *e.args[0];
    if (!isTextLiteral(x))
        fail(e.pos, QStringLiteral("TO_DATE of a value that is not a text literal is not supported on MariaDB (a text "
                                   "that is no date would give NULL instead of an error)"));
    const QString format = formatOf(e, 1);
    std::string error;
    const auto day = parseDate(literalValue(x).toStdString(), format.toStdString(), &error);
    if (!day)
        fail(x.pos, QString::fromStdString(error));
    return dateLiteral(*day);
}

// TO_NUMBER of what is surely a number: a numeric text literal, a number, or the digits of a date.
QString toNumber(MariaDbEmitter &out, const Expr &e, const Builtin &)
{
    const Expr &x = *e.args[0];
    if (x.type.kind == ValueKind::Number || isTextLiteral(x))
        return out.number(x);
    if (digitsOnlyDateText(x))
        return QStringLiteral("CAST(") + out.expr(x) + QStringLiteral(" AS DECIMAL(38))");
    fail(e.pos, QStringLiteral("TO_NUMBER of a text that may be no number is not supported on MariaDB (it would give 0 "
                               "instead of an error)"));
}

QString round(MariaDbEmitter &out, const Expr &e, const Builtin &self)
{
    if (e.args[0]->type.kind == ValueKind::Date)
        fail(e.pos, QStringLiteral("ROUND of a date is supported only as TRUNC(date)"));
    return numberFunction(out, e, self);
}

// TRUNC of a number is TRUNCATE; of a date, the day at midnight (the one form the module uses).
QString trunc(MariaDbEmitter &out, const Expr &e, const Builtin &)
{
    const Expr &x = *e.args[0];
    if (x.type.kind == ValueKind::Date) {
        if (!truncatesToDay(e))
            fail(e.pos, QStringLiteral("TRUNC of a date is supported only as TRUNC(date)"));
        return QStringLiteral("TIMESTAMP(DATE(") + out.expr(x) + QStringLiteral("))");
    }
    return QStringLiteral("TRUNCATE(") + out.number(x) + QStringLiteral(", ") +
           (e.args.size() > 1 ? out.number(*e.args[1]) : QStringLiteral("0")) + QLatin1Char(')');
}

QString aggregate(MariaDbEmitter &out, const Expr &e, const Builtin &self)
{
    return aggregateText(name(self), e, plainArgs(out, e));
}

} // namespace r13::oracle::mariadb
