// The MariaDB printer. The server runs in Oracle mode (sql_mode=ORACLE): it reads "quoted names",
// || with Oracle's NULL rule, DECODE, NVL, packages and DUAL as Oracle does. What it reads
// otherwise is written out here: outer-join marks as LEFT JOINs after a parenthesised inner
// list (MariaDB's comma binds looser than JOIN), Oracle's NULL order as a leading IS NULL key, a
// date plus a fraction of a day as an interval, USER without the host, SYSDATE as one value per
// statement, routines without arguments with (), literals with their backslashes doubled, LIKE
// without the backslash escape, SET ROLE as the server's role gate. The rest of the walk is the
// one the SQLite printer uses too (sqlprinter.h).
#include "db/oracle/printer.h"

#include "db/oracle/builtins.h"
#include "db/oracle/mariadbfunctions.h"
#include "db/oracle/oraclevalues.h"
#include "db/oracle/sqlerror.h"
#include "db/oracle/sqlprinter.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace r13::oracle {

namespace {

using mariadb::quoteText;

// MariaDB drops the ORDER BY of a query in FROM (the standard gives such a table no order), while
// Oracle keeps it through a query that only reads it through, as the pick dialogs' wrapping does
// ("SELECT * FROM (... ORDER BY 1) WHERE ..."). With a LIMIT the server sorts it and reads it
// through in that order.
const QLatin1String kKeepOrder(" LIMIT 18446744073709551615");

bool isLiteral(const Expr &e)
{
    return e.kind == Expr::Kind::Number || e.kind == Expr::Kind::String;
}

class MariaDbPrinter final : public SqlPrinter, public MariaDbEmitter {
public:
    // ---- what the built-in table's writers use ----
    QString expr(const Expr &e) override { return SqlPrinter::expr(e); }

    QString text(const Expr &e) override
    {
        if (e.kind == Expr::Kind::Number)
            return quoteText(numberLiteralText(e));
        if (e.type.kind == ValueKind::Date)
            return QStringLiteral("DATE_FORMAT(") + expr(e) + QStringLiteral(", ") +
                   mariadb::dateFormatPattern(QString::fromLatin1(kSessionDateFormat), e.pos) + QLatin1Char(')');
        if (e.type.kind == ValueKind::Number && !e.type.integral)
            fail(e.pos, QStringLiteral("a number with decimals as text is not supported on MariaDB (it writes 0.5 and 1.500 "
                                       "where Oracle writes .5 and 1.5)"));
        return expr(e);
    }

    QString number(const Expr &e) override
    {
        if (e.kind == Expr::Kind::String) {
            const std::string v = literalValue(e).toStdString();
            if (!parseNumber(v))
                fail(e.pos, QStringLiteral("%1 is not a number").arg(e.text));
            return QString::fromStdString(v).trimmed();
        }
        if (e.type.kind == ValueKind::Text)
            fail(e.pos, QStringLiteral("a text used as a number is not supported on MariaDB (a text that is no number would "
                                       "count as 0 instead of an error)"));
        return expr(e);
    }

    QString result(const Expr &e, const ValueType &type) override
    {
        if (e.type.kind == ValueKind::Null || e.type.kind == ValueKind::Unknown || type.kind == e.type.kind)
            return expr(e);
        switch (type.kind) {
        case ValueKind::Text: return text(e);
        case ValueKind::Number: return number(e);
        case ValueKind::Date: return e.kind == Expr::Kind::String ? mariadb::sessionDateLiteral(e) : expr(e);
        default: return expr(e);
        }
    }

private:
    // ---- statements ----
    // One call is a CALL; several are an anonymous block of calls.
    QString block(const Statement &st) override
    {
        if (st.calls.size() == 1)
            return QStringLiteral("CALL ") + routineCall(*st.calls[0]);
        QString s = QStringLiteral("BEGIN");
        for (const auto &c : st.calls)
            s += QLatin1Char(' ') + routineCall(*c) + QLatin1Char(';');
        return s + QStringLiteral(" END;");
    }

    QString setRole(const Statement &st) override
    {
        // MariaDB's roles take no password: the plant server checks it in this procedure
        // before its tables answer the session.
        return QStringLiteral("CALL TALVA.R13_SET_ROLE(%1, %2)").arg(quoteText(st.role), quoteText(st.password));
    }

    // ---- queries ----
    QString nestedBranch(const Query &nested) override { return QLatin1Char('(') + query(nested) + QLatin1Char(')'); }

    QString queryOrder(const Query &q) override
    {
        QStringList keys;
        for (const OrderItem &o : q.orderBy)
            keys << orderKey(o, sortKey(q, o));
        // Rows a grouped query's ORDER BY leaves tied come from the embedded file in the
        // order of their groups (SQLite sorts the groups, then sorts them again stably);
        // MariaDB puts them any way. Its group keys as the last sort keys give the same order
        // (Oracle leaves it open, so nothing it promises changes).
        if (q.branches.size() == 1 && q.branches[0].select) {
            for (const auto &g : q.branches[0].select->groupBy)
                keys << expr(*g);
        }
        return keys.join(QStringLiteral(", "));
    }

    // What an ORDER BY item sorts by: a result column by its value in a single SELECT, by its name
    // in a query with set operators (the only names it has there).
    QString sortKey(const Query &q, const OrderItem &o)
    {
        if (o.outputColumn < 0)
            return expr(*o.expr);
        if (q.branches.size() == 1 && q.branches[0].select) {
            const Select::Output &out = q.branches[0].select->outputs[size_t(o.outputColumn)];
            if (!out.expr)
                return quoteName(out.starSource->printAlias) + QLatin1Char('.') + quoteName(out.starColumn);
            if (out.expr->kind == Expr::Kind::Name && out.expr->meaning == Expr::Meaning::Column)
                return expr(*out.expr);
        }
        return quoteName(q.columns[size_t(o.outputColumn)].name);
    }

    // Oracle sorts NULL as the greatest value (last going up, first going down); MariaDB as the
    // least. The key "x IS NULL" (0 before 1) puts them where Oracle does.
    static QString orderKey(const OrderItem &o, const QString &key)
    {
        const bool nullsFirst = o.nulls != 0 ? o.nulls == 1 : o.desc;
        QString s;
        if (!isLiteral(*o.expr) || o.outputColumn >= 0)
            s = key + (nullsFirst ? QStringLiteral(" IS NULL DESC, ") : QStringLiteral(" IS NULL, "));
        return s + key + (o.desc ? QStringLiteral(" DESC") : QString());
    }

    // Outer-joined tables follow the inner ones. MariaDB's comma binds looser than JOIN, so an
    // ON condition could not name a table of a plain comma list before it: the inner tables go
    // in parentheses, which the server joins first and may still reorder among themselves.
    QString fromList(const Select &s) override
    {
        const bool outer = std::any_of(s.joinOrder.begin(), s.joinOrder.end(), [](const FromItem *f) { return f->outerJoined; });
        if (!outer)
            return SqlPrinter::fromList(s);
        QStringList inner;
        for (const FromItem *f : s.joinOrder)
            if (!f->outerJoined)
                inner << fromItem(*f);
        QString out = inner.size() == 1 ? inner[0] : QLatin1Char('(') + inner.join(QStringLiteral(", ")) + QLatin1Char(')');
        for (const FromItem *f : s.joinOrder) {
            if (!f->outerJoined)
                continue;
            QStringList on;
            for (const Expr *c : f->onConditions)
                on << expr(*c);
            out += QStringLiteral(" LEFT JOIN ") + fromItem(*f) + QStringLiteral(" ON ") + on.join(QStringLiteral(" AND "));
        }
        return out;
    }

    QString fromQuery(const Query &q) override
    {
        return QLatin1Char('(') + query(q) + (q.orderBy.empty() ? QString() : kKeepOrder) + QLatin1Char(')');
    }

    // ---- expressions ----
    QString stringLiteral(const Expr &e) override { return quoteText(literalValue(e)); }
    QString numberOperand(const Expr &e) override { return number(e); }

    // Comparison operands as Oracle converts them: a text literal meets a number as a number and
    // a date as a date in the session's format; a bind plus a number compared with a date is a
    // date, since Oracle compares a date with nothing else. Other text meeting a number or a date,
    // which MariaDB would convert by its own rules, is refused.
    std::pair<QString, QString> comparePair(const Expr &a, const Expr &b) override
    {
        const ValueKind ka = a.type.kind, kb = b.type.kind;
        if (ka == ValueKind::Date || kb == ValueKind::Date) {
            const Expr &other = ka == ValueKind::Date ? b : a;
            const QString o = dateOperand(other);
            return ka == ValueKind::Date ? std::pair{expr(a), o} : std::pair{o, expr(b)};
        }
        if (ka == ValueKind::Number && kb == ValueKind::Text)
            return {expr(a), number(b)};
        if (ka == ValueKind::Text && kb == ValueKind::Number)
            return {number(a), expr(b)};
        return {expr(a), expr(b)};
    }

    QString dateOperand(const Expr &e)
    {
        if (e.kind == Expr::Kind::String)
            return mariadb::sessionDateLiteral(e);
        if (e.type.kind == ValueKind::Text)
            fail(e.pos, QStringLiteral("a text compared with a date is supported on MariaDB only as a literal"));
        if (e.kind == Expr::Kind::Binary && (e.text == QLatin1String("+") || e.text == QLatin1String("-"))) {
            const Expr &x = *e.args[0], &y = *e.args[1];
            if (x.type.kind == ValueKind::Unknown && y.type.kind == ValueKind::Number)
                return dateShift(expr(x), e.text, y);
            if (e.text == QLatin1String("+") && x.type.kind == ValueKind::Number && y.type.kind == ValueKind::Unknown)
                return dateShift(expr(y), e.text, x);
        }
        return expr(e);
    }

    // A date moved by a number of days. Oracle's DATE keeps whole seconds, so the days become
    // whole seconds, rounded (0.99999 day is 86399 seconds: 23:59:59).
    QString dateShift(const QString &date, const QString &op, const Expr &days)
    {
        QString seconds;
        const auto v = days.kind == Expr::Kind::Number ? parseNumber(days.text.toStdString()) : std::nullopt;
        if (v)
            seconds = QString::number(std::llround(*v * 86400.0));
        else
            seconds = QStringLiteral("ROUND(") + number(days) + QStringLiteral(" * 86400)");
        return QLatin1Char('(') + date + QLatin1Char(' ') + op + QStringLiteral(" INTERVAL ") + seconds + QStringLiteral(" SECOND)");
    }

    QString binary(const Expr &e) override
    {
        const Expr &a = *e.args[0], &b = *e.args[1];
        if (e.text == QLatin1String("||"))
            return concat(e);
        const bool da = a.type.kind == ValueKind::Date, db = b.type.kind == ValueKind::Date;
        if (e.text == QLatin1String("-") && da && db)
            return QStringLiteral("((TO_SECONDS(") + expr(a) + QStringLiteral(") - TO_SECONDS(") + expr(b) + QStringLiteral(")) / 86400)");
        if (da && !db && (e.text == QLatin1String("+") || e.text == QLatin1String("-")))
            return dateShift(expr(a), e.text, b);
        if (db && !da && e.text == QLatin1String("+"))
            return dateShift(expr(b), e.text, a);
        if (da || db)
            fail(e.pos, QStringLiteral("'%1' on a date is not supported").arg(e.text));
        if (e.text == QLatin1String("/")) {
            // MariaDB gives NULL for a division by zero where Oracle fails: only a divisor that is
            // surely not zero is taken.
            const auto divisor = b.kind == Expr::Kind::Number ? parseNumber(b.text.toStdString()) : std::nullopt;
            if (!divisor || *divisor == 0)
                fail(b.pos, QStringLiteral("division by anything but a number literal other than 0 is not supported on MariaDB "
                                           "(a division by zero would give NULL instead of an error)"));
        }
        return QLatin1Char('(') + number(a) + QLatin1Char(' ') + e.text + QLatin1Char(' ') + number(b) + QLatin1Char(')');
    }

    // The server's || in Oracle mode ignores NULL; the parts are text as Oracle writes them.
    QString concat(const Expr &e)
    {
        std::vector<const Expr *> parts;
        concatParts(e, parts);
        QStringList out;
        for (const Expr *p : parts)
            out << (p->type.kind == ValueKind::Null ? QStringLiteral("NULL") : text(*p));
        return QLatin1Char('(') + out.join(QStringLiteral(" || ")) + QLatin1Char(')');
    }

    // Oracle's LIKE has no escape character unless ESCAPE names one; MariaDB's is the backslash,
    // so a backslash of the pattern is doubled to stand for itself.
    QString like(const Expr &e) override
    {
        QString s = QLatin1Char('(') + text(*e.args[0]) + (e.negated ? QStringLiteral(" NOT LIKE ") : QStringLiteral(" LIKE "));
        const Expr &pattern = *e.args[1];
        if (e.args.size() > 2)
            s += text(pattern) + QStringLiteral(" ESCAPE ") + text(*e.args[2]);
        else if (pattern.kind == Expr::Kind::String)
            s += quoteText(literalValue(pattern).replace(QLatin1Char('\\'), QLatin1String("\\\\")));
        else
            s += QStringLiteral("REPLACE(") + text(pattern) + QStringLiteral(", '\\\\', '\\\\\\\\')");
        return s + QLatin1Char(')');
    }

    // x IN (list), x converted as its comparison with the first item does.
    QString inList(const Expr &e) override
    {
        QStringList items;
        for (size_t i = 1; i < e.args.size(); ++i)
            items << comparePair(*e.args[0], *e.args[i]).second;
        return QLatin1Char('(') + comparePair(*e.args[0], *e.args[1]).first + (e.negated ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN (")) +
               items.join(QStringLiteral(", ")) + QStringLiteral("))");
    }

    // A scalar subquery keeps the shared form: the server fails one with a second row, as Oracle
    // does.

    // One value for the whole statement, as Oracle's; the server's SYSDATE() moves on from row to
    // row.
    QString sysdate() override { return QStringLiteral("NOW()"); }
    // Oracle's USER is the account's name in capitals; the server's USER() adds "@host".
    QString user() override { return QStringLiteral("UPPER(SUBSTRING_INDEX(USER(), '@', 1))"); }

    // A routine's path as written: plain names bare (the server resolves package members by their
    // dotted path), others quoted.
    QString routinePath(const Expr &e) override
    {
        static const QRegularExpression plain(QStringLiteral(R"(^[A-Z_][A-Z0-9_$#]*$)"));
        QStringList parts;
        for (const QString &p : e.path)
            parts << (plain.match(p).hasMatch() ? p : quoteName(p));
        return parts.join(QLatin1Char('.'));
    }

    QString builtinCall(const Expr &e, const Builtin &b) override { return b.toMariaDb(*this, e, b); }

    QString orderList(const std::vector<OrderItem> &items) override
    {
        QStringList parts;
        for (const OrderItem &o : items)
            parts << orderKey(o, expr(*o.expr));
        return parts.join(QStringLiteral(", "));
    }
};

} // namespace

Translation printMariaDb(const Statement &statement)
{
    MariaDbPrinter p;
    return p.statement(statement);
}

} // namespace r13::oracle
