// The walk both printers share (see sqlprinter.h).
#include "db/oracle/sqlprinter.h"

#include "db/oracle/builtins.h"
#include "db/oracle/oraclevalues.h"
#include "db/oracle/sqlerror.h"

#include <cmath>

namespace r13::oracle {

namespace {

// The type text reported for a result column. A declaration already held by the type wins;
// otherwise the kind supplies a general one, so text without a declared length becomes
// VARCHAR2(4000). A kind without a case here gives an empty string.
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

} // namespace

// Doubling an embedded quote keeps it from ending the identifier: A"B is written as "A""B".
QString SqlPrinter::quoteName(const QString &name)
{
    QString s = name;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// Dispatches on the statement kind and builds the whole text by recursion. The tree must have been
// through analyze() first, as translate() does, because the walk relies on resolved names and
// value kinds. A construct that cannot be written leaves by SqlError, so no partial Translation is
// returned.
Translation SqlPrinter::statement(const Statement &st)
{
    Translation t;
    switch (st.kind) {
    // Only a query fills t.columns; for the other kinds the list stays empty.
    case Statement::Kind::Query:
        t.sql = query(*st.query);
        for (const ColumnInfo &c : st.query->columns)
            t.columns.append({c.name, declOf(c.type)});
        break;
    case Statement::Kind::Insert: {
        // The target of INSERT, DELETE and UPDATE is written without an alias, while name()
        // qualifies a column with its source's printAlias. For columns of the target, that alias
        // must therefore be a name by which the bare table can be addressed.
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
        // updateColumns and values run in parallel: values[i] is the new value of
        // updateColumns[i], so the two must have the same length.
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
        t.sql = setRole(st);
        break;
    }
    return t;
}

// ---- queries ----

QString SqlPrinter::query(const Query &q)
{
    QString s;
    // setOps[i - 1] stands between branches i - 1 and i, so there is one operator fewer than
    // branches. Branches A, B, C with UNION, MINUS print as A UNION B EXCEPT C. The list is
    // written flat; grouping from the Oracle text survives only through nestedBranch().
    for (size_t i = 0; i < q.branches.size(); ++i) {
        if (i > 0) {
            const QString &op = q.setOps[i - 1];
            s += QLatin1Char(' ') + (op == QLatin1String("MINUS") ? QStringLiteral("EXCEPT") : op) + QLatin1Char(' ');
        }
        const Query::Branch &b = q.branches[i];
        s += b.select ? select(*b.select) : nestedBranch(*b.nested);
    }
    // Written after the last branch, so it orders the combined result and not a single member.
    if (!q.orderBy.empty())
        s += QStringLiteral(" ORDER BY ") + queryOrder(q);
    return s;
}

// Writes the clauses in SQL order from the analysed lists. The conditions in whereConditions are
// joined with a bare AND, which is correct only because an OR prints inside its own parentheses: a
// = 1 OR b = 2 followed by c = 3 must not regroup.
QString SqlPrinter::select(const Select &s)
{
    QString out = QStringLiteral("SELECT ");
    if (s.distinct)
        out += QStringLiteral("DISTINCT ");
    QStringList cols;
    for (const Select::Output &o : s.outputs) {
        // An output without an expression is one column of an expanded star, taken from its source
        // by alias. Each output gets an explicit AS name, because enclosing queries address the
        // column by that name.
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

// Follows joinOrder, not the order of the text. The first item opens the list, so its own join
// fields are not read.
QString SqlPrinter::fromList(const Select &s)
{
    QString out;
    for (size_t i = 0; i < s.joinOrder.size(); ++i) {
        const FromItem &f = *s.joinOrder[i];
        if (i == 0) {
            // outerJoined is tested before the written join kind. The (+) conditions go into ON
            // because in WHERE they would drop the unmatched rows: for A.ID = B.ID(+), a row of A
            // without a partner must stay, with NULLs for B. onConditions must not be empty here,
            // or ON would have nothing after it.
            out += fromItem(f);
        } else if (f.outerJoined) {
            QStringList on;
            for (const Expr *c : f.onConditions)
                on << expr(*c);
            out += QStringLiteral(" LEFT JOIN ") + fromItem(f) + QStringLiteral(" ON ") + on.join(QStringLiteral(" AND "));
        } else if (f.join == FromItem::Join::Inner) {
            out += QStringLiteral(" JOIN ") + fromItem(f) + QStringLiteral(" ON ") + expr(*f.on);
        } else if (f.join == FromItem::Join::Left) {
            out += QStringLiteral(" LEFT JOIN ") + fromItem(f) + QStringLiteral(" ON ") + expr(*f.on);
        } else {
            // A plain comma join; whatever restricts it is in the WHERE clause.
            out += QStringLiteral(", ") + fromItem(f);
        }
    }
    return out;
}

QString SqlPrinter::tableRef(const FromItem &f)
{
    return (f.database.isEmpty() ? QString() : quoteName(f.database) + QLatin1Char('.')) + quoteName(f.table);
}

QString SqlPrinter::fromQuery(const Query &q)
{
    return QLatin1Char('(') + query(q) + QLatin1Char(')');
}

// The alias is written for tables, inline views and DUAL alike, since name() reaches their columns
// through printAlias.
QString SqlPrinter::fromItem(const FromItem &f)
{
    QString s;
    if (f.query)
        s = fromQuery(*f.query);
    else if (f.dual)
        s = QStringLiteral("(SELECT 'X' AS \"DUMMY\")");  // Oracle's one-row table, with its column
    else
        s = tableRef(f);
    return s + QStringLiteral(" AS ") + quoteName(f.printAlias);
}

// ---- expressions ----

QString SqlPrinter::expr(const Expr &e)
{
    // Each operator adds its own parentheses, so callers can embed the result without regard to
    // precedence. A new Expr::Kind needs a case here; without one it falls through to the empty
    // string at the end and vanishes from the SQL.
    switch (e.kind) {
    case Expr::Kind::Number: return e.text;
    case Expr::Kind::String: return stringLiteral(e);
    case Expr::Kind::Null: return QStringLiteral("NULL");
    case Expr::Kind::Bind: return QLatin1Char(':') + e.text;
    case Expr::Kind::Name: return name(e);
    case Expr::Kind::Call: return call(e);
    case Expr::Kind::Unary:
        // Unary plus disappears, but its operand is still converted to a number.
        if (e.text == QLatin1String("+"))
            return numberOperand(*e.args[0]);
        // The space matters: an operand that itself prints with a leading minus would otherwise
        // form --, which starts an SQL comment.
        return QStringLiteral("(- ") + numberOperand(*e.args[0]) + QLatin1Char(')');
    case Expr::Kind::Binary: return binary(e);
    case Expr::Kind::Compare: {
        const auto [a, b] = comparePair(*e.args[0], *e.args[1]);
        return QLatin1Char('(') + a + QLatin1Char(' ') + e.text + QLatin1Char(' ') + b + QLatin1Char(')');
    }
    case Expr::Kind::Not: return QStringLiteral("(NOT ") + expr(*e.args[0]) + QLatin1Char(')');
    case Expr::Kind::And:
    case Expr::Kind::Or: return logical(e);
    case Expr::Kind::IsNull:
        return QLatin1Char('(') + expr(*e.args[0]) + (e.negated ? QStringLiteral(" IS NOT NULL)") : QStringLiteral(" IS NULL)"));
    // The value is written once, in the form its comparison with the low bound gives; the second
    // comparison contributes only the high bound. In the SQLite printer a text column BETWEEN 1
    // AND 5 becomes r13_to_number(column) BETWEEN 1 AND 5.
    case Expr::Kind::Between: {
        const auto [x, lo] = comparePair(*e.args[0], *e.args[1]);
        const QString hi = comparePair(*e.args[0], *e.args[2]).second;
        return QLatin1Char('(') + x + (e.negated ? QStringLiteral(" NOT BETWEEN ") : QStringLiteral(" BETWEEN ")) + lo +
               QStringLiteral(" AND ") + hi + QLatin1Char(')');
    }
    case Expr::Kind::InList: return inList(e);
    case Expr::Kind::InQuery:
        return QLatin1Char('(') + expr(*e.args[0]) + (e.negated ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN (")) +
               query(*e.query) + QStringLiteral("))");
    case Expr::Kind::Like: return like(e);
    case Expr::Kind::Exists:
        return QStringLiteral("EXISTS (") + query(*e.query) + QLatin1Char(')');
    case Expr::Kind::Case: return caseExpr(e);
    case Expr::Kind::Subquery: return scalarSubquery(e);
    }
    return QString();
}

QString SqlPrinter::logical(const Expr &e)
{
    QStringList parts;
    for (const auto &a : e.args)
        parts << expr(*a);
    return QLatin1Char('(') + parts.join(e.kind == Expr::Kind::And ? QStringLiteral(" AND ") : QStringLiteral(" OR ")) + QLatin1Char(')');
}

// args[0] is the value and the rest are the list, each item converted by its own comparison with
// the value. A text column IN (1, 2) gives r13_to_number(column) IN (1, 2) in SQLite.
QString SqlPrinter::inList(const Expr &e)
{
    QString x = expr(*e.args[0]);
    QStringList items;
    for (size_t i = 1; i < e.args.size(); ++i) {
        const auto [a, b] = comparePair(*e.args[0], *e.args[i]);
        x = a;  // the value itself is converted when text meets numbers
        items << b;
    }
    return QLatin1Char('(') + x + (e.negated ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN (")) +
           items.join(QStringLiteral(", ")) + QStringLiteral("))");
}

QString SqlPrinter::scalarSubquery(const Expr &e)
{
    return QLatin1Char('(') + query(*e.query) + QLatin1Char(')');
}

// Writes what the name was resolved to, not the path in the text. A column needs its source set,
// since the alias is read from there.
QString SqlPrinter::name(const Expr &e)
{
    switch (e.meaning) {
    case Expr::Meaning::Column:
        return quoteName(e.source->printAlias) + QLatin1Char('.') + quoteName(e.column);
    case Expr::Meaning::Sysdate:
        return sysdate();
    case Expr::Meaning::User:
        return user();
    // Oracle lets a function without arguments be called by its bare name; the empty parentheses
    // make it a call in the target dialect.
    case Expr::Meaning::Routine:
        return routinePath(e) + QStringLiteral("()");
    default:
        // fail() throws, so a name left unresolved ends the translation with its position instead
        // of reaching the database.
        fail(e.pos, QStringLiteral("unresolved name %1").arg(e.path.join(QLatin1Char('.'))));
    }
}

// A stored routine's arguments are written as they are.
QString SqlPrinter::routineCall(const Expr &e)
{
    QStringList a;
    for (const auto &x : e.args)
        a << expr(*x);
    return routinePath(e) + QLatin1Char('(') + a.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString SqlPrinter::call(const Expr &e)
{
    if (e.meaning == Expr::Meaning::Routine)
        return routineCall(e);
    // The lookup result is dereferenced at once: a call that is not a routine must name a known
    // built-in by the time it gets here.
    QString s = builtinCall(e, *findBuiltin(e.path[0]));
    // PARTITION BY has to precede ORDER BY. With neither, OVER () remains, which is valid and
    // covers the whole result. The ordering goes through orderList(), so the dialect's NULL
    // placement applies here too.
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

QString SqlPrinter::caseExpr(const Expr &e)
{
    QString s = QStringLiteral("CASE");
    // args holds WHEN and THEN values alternately, with ELSE last if present. Five args with
    // hasElse make (5 - 1) / 2 = 2 pairs, and args.back() is the ELSE.
    const size_t pairs = (e.args.size() - (e.hasElse ? 1 : 0)) / 2;
    if (e.caseBase) {
        // The base is printed once and unconverted, so only the WHEN side of each comparison is
        // used: a numeric base with WHEN '1' compares with 1 in SQLite.
        s += QLatin1Char(' ') + expr(*e.caseBase);
        for (size_t i = 0; i < pairs; ++i) {
            // In the order of the text, so that of two refused parts the first is the one named.
            const QString w = comparePair(*e.caseBase, *e.args[2 * i]).second;
            s += QStringLiteral(" WHEN ") + w + QStringLiteral(" THEN ") + result(*e.args[2 * i + 1], e.type);
        }
    } else {
        for (size_t i = 0; i < pairs; ++i)
            s += QStringLiteral(" WHEN ") + expr(*e.args[2 * i]) + QStringLiteral(" THEN ") + result(*e.args[2 * i + 1], e.type);
    }
    if (e.hasElse)
        s += QStringLiteral(" ELSE ") + result(*e.args.back(), e.type);
    return s + QStringLiteral(" END");
}

// Descends both sides, so (a || b) || c and a || (b || c) both yield a, b, c. This lets a printer
// treat NULL over the whole chain at once. The pointers refer into the tree and are valid only as
// long as it is.
void SqlPrinter::concatParts(const Expr &e, std::vector<const Expr *> &parts)
{
    if (e.kind == Expr::Kind::Binary && e.text == QLatin1String("||")) {
        concatParts(*e.args[0], parts);
        concatParts(*e.args[1], parts);
    } else {
        parts.push_back(&e);
    }
}

QString SqlPrinter::numberLiteralText(const Expr &e)
{
    const auto v = parseNumber(e.text.toStdString());
    if (!v)
        return e.text;
    // Below 9e15 a double still holds whole numbers exactly (the limit is 2^53, about 9.007e15)
    // and the cast to long long cannot overflow. An integral 007 thus reaches numberText() as the
    // integer 7; larger or fractional values go through as doubles.
    if (e.type.integral && std::fabs(*v) < 9e15)
        return QString::fromStdString(numberText((long long)*v));
    return QString::fromStdString(numberText(*v));
}

} // namespace r13::oracle
