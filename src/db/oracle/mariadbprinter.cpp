// The MariaDB printer. The server runs in Oracle mode (sql_mode=ORACLE): it reads "quoted names",
// || with Oracle's NULL rule, DECODE, NVL, packages and DUAL as Oracle does. What it reads
// otherwise is written out here: outer-join marks as LEFT JOINs after a parenthesised inner
// list (MariaDB's comma binds looser than JOIN), Oracle's NULL order as a leading IS NULL key, a
// date plus a fraction of a day as an interval, USER without the host, SYSDATE as one value per
// statement, routines without arguments with (), literals with their backslashes doubled, LIKE
// without the backslash escape, SET ROLE as the server's role gate. Every operation is printed in
// parentheses, so the precedence of the Oracle text is kept.
#include "db/oracle/printer.h"

#include "db/oracle/builtins.h"
#include "db/oracle/mariadbfunctions.h"
#include "db/oracle/oraclevalues.h"
#include "db/oracle/sqlerror.h"

#include <QRegularExpression>
#include <cmath>

namespace r13::oracle {

namespace {

using mariadb::quoteText;

QString quoteName(const QString &name)
{
    QString s = name;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// A routine's path as written: plain names bare (the server resolves package members by their
// dotted path), others quoted.
QString routinePath(const QStringList &path)
{
    static const QRegularExpression plain(QStringLiteral(R"(^[A-Z_][A-Z0-9_$#]*$)"));
    QStringList parts;
    for (const QString &p : path)
        parts << (plain.match(p).hasMatch() ? p : quoteName(p));
    return parts.join(QLatin1Char('.'));
}

QString declOf(const ValueType &t)
{
    if (!t.decl.isEmpty())
        return t.decl;
    switch (t.kind) {
    case ValueKind::Number: return QStringLiteral("NUMBER");
    case ValueKind::Text: return QStringLiteral("VARCHAR2(4000)");
    case ValueKind::Date: return QStringLiteral("DATE");
    case ValueKind::Blob: return QStringLiteral("BLOB");
    default: return QString();
    }
}

// MariaDB drops the ORDER BY of a query in FROM (the standard gives such a table no order), while
// Oracle keeps it through a query that only reads it through, as the pick dialogs' wrapping does
// ("SELECT * FROM (... ORDER BY 1) WHERE ..."). With a LIMIT the server sorts it and reads it
// through in that order.
const QLatin1String kKeepOrder(" LIMIT 18446744073709551615");

bool isLiteral(const Expr &e)
{
    return e.kind == Expr::Kind::Number || e.kind == Expr::Kind::String;
}

class MariaDbPrinter final : public MariaDbEmitter {
public:
    Translation statement(const Statement &st)
    {
        Translation t;
        switch (st.kind) {
        case Statement::Kind::Query:
            t.sql = query(*st.query);
            for (const ColumnInfo &c : st.query->columns)
                t.columns.append({c.name, declOf(c.type)});
            break;
        case Statement::Kind::Insert: {
            QString s = QStringLiteral("INSERT INTO ") + tableRef(*st.target);
            if (!st.insertColumns.empty()) {
                QStringList cols;
                for (const QString &c : st.insertColumns)
                    cols << quoteName(c);
                s += QStringLiteral(" (") + cols.join(QStringLiteral(", ")) + QLatin1Char(')');
            }
            if (st.query) {
                s += QLatin1Char(' ') + query(*st.query);
            } else {
                QStringList vals;
                for (const auto &v : st.values)
                    vals << expr(*v);
                s += QStringLiteral(" VALUES (") + vals.join(QStringLiteral(", ")) + QLatin1Char(')');
            }
            t.sql = s;
            break;
        }
        case Statement::Kind::Delete:
            t.sql = QStringLiteral("DELETE FROM ") + tableRef(*st.target);
            if (st.where)
                t.sql += QStringLiteral(" WHERE ") + expr(*st.where);
            break;
        case Statement::Kind::Update: {
            QStringList sets;
            for (size_t i = 0; i < st.updateColumns.size(); ++i)
                sets << quoteName(st.updateColumns[i]) + QStringLiteral(" = ") + expr(*st.values[i]);
            t.sql = QStringLiteral("UPDATE ") + tableRef(*st.target) + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "));
            if (st.where)
                t.sql += QStringLiteral(" WHERE ") + expr(*st.where);
            break;
        }
        case Statement::Kind::Block:
            t.sql = block(st);
            break;
        case Statement::Kind::SetRole:
            // MariaDB's roles take no password: the plant server checks it in this procedure
            // before its tables answer the session.
            t.sql = QStringLiteral("CALL TALVA.R13_SET_ROLE(%1, %2)").arg(quoteText(st.role), quoteText(st.password));
            break;
        }
        return t;
    }

    // ---- what the built-in table's writers use ----
    QString expr(const Expr &e) override
    {
        switch (e.kind) {
        case Expr::Kind::Number: return e.text;
        case Expr::Kind::String: return quoteText(literalValue(e));
        case Expr::Kind::Null: return QStringLiteral("NULL");
        case Expr::Kind::Bind: return QLatin1Char(':') + e.text;
        case Expr::Kind::Name: return name(e);
        case Expr::Kind::Call: return call(e);
        case Expr::Kind::Unary:
            if (e.text == QLatin1String("+"))
                return number(*e.args[0]);
            return QStringLiteral("(- ") + number(*e.args[0]) + QLatin1Char(')');
        case Expr::Kind::Binary: return binary(e);
        case Expr::Kind::Compare: {
            const auto [a, b] = comparePair(*e.args[0], *e.args[1]);
            return QLatin1Char('(') + a + QLatin1Char(' ') + e.text + QLatin1Char(' ') + b + QLatin1Char(')');
        }
        case Expr::Kind::Not: return QStringLiteral("(NOT ") + expr(*e.args[0]) + QLatin1Char(')');
        case Expr::Kind::And:
        case Expr::Kind::Or: {
            QStringList parts;
            for (const auto &a : e.args)
                parts << expr(*a);
            return QLatin1Char('(') + parts.join(e.kind == Expr::Kind::And ? QStringLiteral(" AND ") : QStringLiteral(" OR ")) + QLatin1Char(')');
        }
        case Expr::Kind::IsNull:
            return QLatin1Char('(') + expr(*e.args[0]) + (e.negated ? QStringLiteral(" IS NOT NULL)") : QStringLiteral(" IS NULL)"));
        case Expr::Kind::Between: {
            const auto [x, lo] = comparePair(*e.args[0], *e.args[1]);
            const QString hi = comparePair(*e.args[0], *e.args[2]).second;
            return QLatin1Char('(') + x + (e.negated ? QStringLiteral(" NOT BETWEEN ") : QStringLiteral(" BETWEEN ")) + lo +
                   QStringLiteral(" AND ") + hi + QLatin1Char(')');
        }
        case Expr::Kind::InList: {
            QStringList items;
            for (size_t i = 1; i < e.args.size(); ++i)
                items << comparePair(*e.args[0], *e.args[i]).second;
            return QLatin1Char('(') + comparePair(*e.args[0], *e.args[1]).first + (e.negated ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN (")) +
                   items.join(QStringLiteral(", ")) + QStringLiteral("))");
        }
        case Expr::Kind::InQuery:
            return QLatin1Char('(') + expr(*e.args[0]) + (e.negated ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN (")) +
                   query(*e.query) + QStringLiteral("))");
        case Expr::Kind::Like: return like(e);
        case Expr::Kind::Exists:
            return QStringLiteral("EXISTS (") + query(*e.query) + QLatin1Char(')');
        case Expr::Kind::Case: return caseExpr(e);
        // The server fails a scalar subquery with a second row, as Oracle does.
        case Expr::Kind::Subquery: return QLatin1Char('(') + query(*e.query) + QLatin1Char(')');
        }
        return QString();
    }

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
    QString block(const Statement &st)
    {
        if (st.calls.size() == 1)
            return QStringLiteral("CALL ") + routineCall(*st.calls[0]);
        QString s = QStringLiteral("BEGIN");
        for (const auto &c : st.calls)
            s += QLatin1Char(' ') + routineCall(*c) + QLatin1Char(';');
        return s + QStringLiteral(" END;");
    }

    QString routineCall(const Expr &e)
    {
        QStringList a;
        for (const auto &x : e.args)
            a << expr(*x);
        return routinePath(e.path) + QLatin1Char('(') + a.join(QStringLiteral(", ")) + QLatin1Char(')');
    }

    // ---- queries ----
    QString query(const Query &q)
    {
        QString s;
        for (size_t i = 0; i < q.branches.size(); ++i) {
            if (i > 0) {
                const QString &op = q.setOps[i - 1];
                s += QLatin1Char(' ') + (op == QLatin1String("MINUS") ? QStringLiteral("EXCEPT") : op) + QLatin1Char(' ');
            }
            const Query::Branch &b = q.branches[i];
            s += b.select ? select(*b.select) : QLatin1Char('(') + query(*b.nested) + QLatin1Char(')');
        }
        if (!q.orderBy.empty()) {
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
            s += QStringLiteral(" ORDER BY ") + keys.join(QStringLiteral(", "));
        }
        return s;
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

    QString select(const Select &s)
    {
        QString out = QStringLiteral("SELECT ");
        if (s.distinct)
            out += QStringLiteral("DISTINCT ");
        QStringList cols;
        for (const Select::Output &o : s.outputs) {
            const QString value = o.expr ? expr(*o.expr)
                                         : quoteName(o.starSource->printAlias) + QLatin1Char('.') + quoteName(o.starColumn);
            cols << value + QStringLiteral(" AS ") + quoteName(o.name);
        }
        out += cols.join(QStringLiteral(", "));
        out += QStringLiteral(" FROM ") + fromList(s);
        if (!s.whereConditions.empty()) {
            QStringList conds;
            for (const Expr *c : s.whereConditions)
                conds << expr(*c);
            out += QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
        }
        if (!s.groupBy.empty()) {
            QStringList g;
            for (const auto &e : s.groupBy)
                g << expr(*e);
            out += QStringLiteral(" GROUP BY ") + g.join(QStringLiteral(", "));
        }
        if (s.having)
            out += QStringLiteral(" HAVING ") + expr(*s.having);
        return out;
    }

    // Outer-joined tables follow the inner ones. MariaDB's comma binds looser than JOIN, so an
    // ON condition could not name a table of a plain comma list before it: the inner tables go
    // in parentheses, which the server joins first and may still reorder among themselves.
    QString fromList(const Select &s)
    {
        const bool outer = std::any_of(s.joinOrder.begin(), s.joinOrder.end(), [](const FromItem *f) { return f->outerJoined; });
        if (!outer) {
            QString out;
            for (size_t i = 0; i < s.joinOrder.size(); ++i) {
                const FromItem &f = *s.joinOrder[i];
                if (i == 0)
                    out += fromItem(f);
                else if (f.join == FromItem::Join::Inner)
                    out += QStringLiteral(" JOIN ") + fromItem(f) + QStringLiteral(" ON ") + expr(*f.on);
                else if (f.join == FromItem::Join::Left)
                    out += QStringLiteral(" LEFT JOIN ") + fromItem(f) + QStringLiteral(" ON ") + expr(*f.on);
                else
                    out += QStringLiteral(", ") + fromItem(f);
            }
            return out;
        }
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

    static QString tableRef(const FromItem &f)
    {
        return (f.database.isEmpty() ? QString() : quoteName(f.database) + QLatin1Char('.')) + quoteName(f.table);
    }

    QString fromItem(const FromItem &f)
    {
        QString s;
        if (f.query)
            s = QLatin1Char('(') + query(*f.query) + (f.query->orderBy.empty() ? QString() : kKeepOrder) + QLatin1Char(')');
        else if (f.dual)
            s = QStringLiteral("(SELECT 'X' AS \"DUMMY\")");  // Oracle's one-row table, with its column
        else
            s = tableRef(f);
        return s + QStringLiteral(" AS ") + quoteName(f.printAlias);
    }

    // ---- expressions ----
    static QString numberLiteralText(const Expr &e)
    {
        const auto v = parseNumber(e.text.toStdString());
        if (!v)
            return e.text;
        if (e.type.integral && std::fabs(*v) < 9e15)
            return QString::fromStdString(numberText((long long)*v));
        return QString::fromStdString(numberText(*v));
    }

    // Comparison operands as Oracle converts them: a text literal meets a number as a number and
    // a date as a date in the session's format; a bind plus a number compared with a date is a
    // date, since Oracle compares a date with nothing else. Other text meeting a number or a date,
    // which MariaDB would convert by its own rules, is refused.
    std::pair<QString, QString> comparePair(const Expr &a, const Expr &b)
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

    QString binary(const Expr &e)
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

    void concatParts(const Expr &e, std::vector<const Expr *> &parts)
    {
        if (e.kind == Expr::Kind::Binary && e.text == QLatin1String("||")) {
            concatParts(*e.args[0], parts);
            concatParts(*e.args[1], parts);
        } else {
            parts.push_back(&e);
        }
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
    QString like(const Expr &e)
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

    QString caseExpr(const Expr &e)
    {
        QString s = QStringLiteral("CASE");
        const size_t pairs = (e.args.size() - (e.hasElse ? 1 : 0)) / 2;
        if (e.caseBase) {
            s += QLatin1Char(' ') + expr(*e.caseBase);
            for (size_t i = 0; i < pairs; ++i)
                s += QStringLiteral(" WHEN ") + comparePair(*e.caseBase, *e.args[2 * i]).second + QStringLiteral(" THEN ") +
                     result(*e.args[2 * i + 1], e.type);
        } else {
            for (size_t i = 0; i < pairs; ++i)
                s += QStringLiteral(" WHEN ") + expr(*e.args[2 * i]) + QStringLiteral(" THEN ") + result(*e.args[2 * i + 1], e.type);
        }
        if (e.hasElse)
            s += QStringLiteral(" ELSE ") + result(*e.args.back(), e.type);
        return s + QStringLiteral(" END");
    }

    QString name(const Expr &e)
    {
        switch (e.meaning) {
        case Expr::Meaning::Column:
            return quoteName(e.source->printAlias) + QLatin1Char('.') + quoteName(e.column);
        case Expr::Meaning::Sysdate:
            // One value for the whole statement, as Oracle's; the server's SYSDATE() moves on
            // from row to row.
            return QStringLiteral("NOW()");
        case Expr::Meaning::User:
            // Oracle's USER is the account's name in capitals; the server's USER() adds "@host".
            return QStringLiteral("UPPER(SUBSTRING_INDEX(USER(), '@', 1))");
        case Expr::Meaning::Routine:
            return routinePath(e.path) + QStringLiteral("()");
        default:
            fail(e.pos, QStringLiteral("unresolved name %1").arg(e.path.join(QLatin1Char('.'))));
        }
    }

    QString orderList(const std::vector<OrderItem> &items)
    {
        QStringList parts;
        for (const OrderItem &o : items)
            parts << orderKey(o, expr(*o.expr));
        return parts.join(QStringLiteral(", "));
    }

    QString call(const Expr &e)
    {
        if (e.meaning == Expr::Meaning::Routine)
            return routineCall(e);
        const Builtin &b = *findBuiltin(e.path[0]);
        QString s = b.toMariaDb(*this, e, b);
        if (e.hasOver) {
            QStringList over;
            if (!e.partitionBy.empty()) {
                QStringList p;
                for (const auto &x : e.partitionBy)
                    p << expr(*x);
                over << QStringLiteral("PARTITION BY ") + p.join(QStringLiteral(", "));
            }
            if (!e.overOrderBy.empty())
                over << QStringLiteral("ORDER BY ") + orderList(e.overOrderBy);
            s += QStringLiteral(" OVER (") + over.join(QLatin1Char(' ')) + QLatin1Char(')');
        }
        return s;
    }
};

} // namespace

Translation printMariaDb(const Statement &statement)
{
    MariaDbPrinter p;
    return p.statement(statement);
}

} // namespace r13::oracle
