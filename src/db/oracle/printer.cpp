// The SQLite printer: one function per node kind. Every operation is printed in parentheses, so
// the precedence of the Oracle text is kept whatever SQLite's precedence is.
#include "db/oracle/printer.h"

#include "db/oracle/builtins.h"
#include "db/oracle/oraclevalues.h"
#include "db/oracle/sqlerror.h"

#include <cmath>

namespace r13::oracle {

namespace {

QString quoteName(const QString &name)
{
    QString s = name;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString quoteText(const QString &text)
{
    QString s = text;
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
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

class Printer final : public Emitter {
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
        case Statement::Kind::Block: {
            QStringList calls;
            for (const auto &c : st.calls)
                calls << expr(*c);
            t.sql = QStringLiteral("SELECT ") + calls.join(QStringLiteral(", "));
            break;
        }
        case Statement::Kind::SetRole:
            t.sql = QStringLiteral("SELECT r13_set_role(%1, %2)").arg(quoteText(st.role), quoteText(st.password));
            break;
        }
        return t;
    }

private:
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
            if (b.select)
                s += select(*b.select);
            else if (b.nested->branches.size() == 1 && b.nested->branches[0].select && b.nested->orderBy.empty())
                s += select(*b.nested->branches[0].select);
            else  // SQLite takes no parentheses around the members of a compound SELECT.
                s += QStringLiteral("SELECT * FROM (") + query(*b.nested) + QLatin1Char(')');
        }
        if (!q.orderBy.empty())
            s += QStringLiteral(" ORDER BY ") + orderList(q.orderBy);
        return s;
    }

    QString orderList(const std::vector<OrderItem> &items)
    {
        QStringList parts;
        for (const OrderItem &o : items) {
            QString s = o.outputColumn >= 0 ? QString::number(o.outputColumn + 1) : expr(*o.expr);
            if (o.desc)
                s += QStringLiteral(" DESC");
            // Oracle sorts NULL as the greatest value: last going up, first going down.
            const int nulls = o.nulls != 0 ? o.nulls : (o.desc ? 1 : 2);
            s += nulls == 1 ? QStringLiteral(" NULLS FIRST") : QStringLiteral(" NULLS LAST");
            parts << s;
        }
        return parts.join(QStringLiteral(", "));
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
        out += QStringLiteral(" FROM ");
        for (size_t i = 0; i < s.joinOrder.size(); ++i) {
            const FromItem &f = *s.joinOrder[i];
            if (i == 0) {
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
                out += QStringLiteral(", ") + fromItem(f);
            }
        }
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

    static QString tableRef(const FromItem &f)
    {
        return (f.database.isEmpty() ? QString() : quoteName(f.database) + QLatin1Char('.')) + quoteName(f.table);
    }

    QString fromItem(const FromItem &f)
    {
        QString s;
        if (f.query)
            s = QLatin1Char('(') + query(*f.query) + QLatin1Char(')');
        else if (f.dual)
            s = QStringLiteral("(SELECT 'X' AS \"DUMMY\")");  // Oracle's one-row table
        else
            s = tableRef(f);
        return s + QStringLiteral(" AS ") + quoteName(f.printAlias);
    }

    // ---- conversions ----
    // The expression converted to the kind Oracle would convert it to (literals at once).
    QString coerce(const Expr &e, ValueKind target) override
    {
        const ValueKind src = e.type.kind;
        if (target == ValueKind::Number) {
            if (e.kind == Expr::Kind::String) {
                const std::string v = literalValue(e).toStdString();
                if (parseNumber(v))
                    return QString::fromStdString(v).trimmed();
                return QStringLiteral("r13_to_number(") + e.text + QLatin1Char(')');
            }
            if (src == ValueKind::Text)
                return QStringLiteral("r13_to_number(") + expr(e) + QLatin1Char(')');
        } else if (target == ValueKind::Text) {
            if (e.kind == Expr::Kind::Number)
                return quoteText(numberLiteralText(e));
            if (src == ValueKind::Number)
                return QStringLiteral("r13_text(") + expr(e) + QLatin1Char(')');
            if (src == ValueKind::Date)
                return QStringLiteral("r13_to_char(") + expr(e) + QStringLiteral(", ") + kDefaultDateFormat + QLatin1Char(')');
        } else if (target == ValueKind::Date) {
            if (src == ValueKind::Text)
                return QStringLiteral("r13_to_date(") + expr(e) + QStringLiteral(", ") + kDefaultDateFormat + QLatin1Char(')');
        }
        return expr(e);
    }

    // Arguments of text functions: dates become text in the session's date format; numbers are
    // converted by the helper functions themselves.
    QString textArg(const Expr &e) override
    {
        if (e.type.kind == ValueKind::Date)
            return coerce(e, ValueKind::Text);
        return expr(e);
    }

    static QString numberLiteralText(const Expr &e)
    {
        const auto v = parseNumber(e.text.toStdString());
        if (!v)
            return e.text;
        if (e.type.integral && std::fabs(*v) < 9e15)
            return QString::fromStdString(numberText((long long)*v));
        return QString::fromStdString(numberText(*v));
    }

    // Comparison operands: text meets a number as a number, a date as a date.
    std::pair<QString, QString> comparePair(const Expr &a, const Expr &b)
    {
        const ValueKind ka = a.type.kind, kb = b.type.kind;
        if (ka == ValueKind::Number && kb == ValueKind::Text)
            return {expr(a), coerce(b, ValueKind::Number)};
        if (ka == ValueKind::Text && kb == ValueKind::Number)
            return {coerce(a, ValueKind::Number), expr(b)};
        if (ka == ValueKind::Date && kb == ValueKind::Text)
            return {expr(a), coerce(b, ValueKind::Date)};
        if (ka == ValueKind::Text && kb == ValueKind::Date)
            return {coerce(a, ValueKind::Date), expr(b)};
        return {expr(a), expr(b)};
    }

    // A result of CASE/DECODE/NVL converted to the kind of the whole expression.
    QString result(const Expr &e, const ValueType &type) override
    {
        if (e.type.kind == ValueKind::Null || e.type.kind == ValueKind::Unknown || type.kind == e.type.kind)
            return expr(e);
        if (type.kind == ValueKind::Number || type.kind == ValueKind::Text || type.kind == ValueKind::Date)
            return coerce(e, type.kind);
        return expr(e);
    }

    // ---- expressions ----
    QString expr(const Expr &e) override
    {
        switch (e.kind) {
        case Expr::Kind::Number: return e.text;
        case Expr::Kind::String: return e.text;
        case Expr::Kind::Null: return QStringLiteral("NULL");
        case Expr::Kind::Bind: return QLatin1Char(':') + e.text;
        case Expr::Kind::Name: return name(e);
        case Expr::Kind::Call: return call(e);
        case Expr::Kind::Unary:
            if (e.text == QLatin1String("+"))
                return coerce(*e.args[0], ValueKind::Number);
            return QStringLiteral("(- ") + coerce(*e.args[0], ValueKind::Number) + QLatin1Char(')');
        case Expr::Kind::Binary: return binary(e);
        case Expr::Kind::Compare: {
            const auto [a, b] = comparePair(*e.args[0], *e.args[1]);
            return QLatin1Char('(') + a + QLatin1Char(' ') + e.text + QLatin1Char(' ') + b + QLatin1Char(')');
        }
        case Expr::Kind::Not: return QStringLiteral("(NOT ") + expr(*e.args[0]) + QLatin1Char(')');
        case Expr::Kind::And:
        case Expr::Kind::Or: {
            QStringList parts;
            flatten(e, e.kind, parts);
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
        case Expr::Kind::InQuery:
            return QLatin1Char('(') + expr(*e.args[0]) + (e.negated ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN (")) +
                   query(*e.query) + QStringLiteral("))");
        case Expr::Kind::Like: {
            QString s = QStringLiteral("r13_like(") + textArg(*e.args[0]) + QStringLiteral(", ") + textArg(*e.args[1]);
            if (e.args.size() > 2)
                s += QStringLiteral(", ") + textArg(*e.args[2]);
            s += QLatin1Char(')');
            return e.negated ? QStringLiteral("(NOT ") + s + QLatin1Char(')') : s;
        }
        case Expr::Kind::Exists:
            return QStringLiteral("EXISTS (") + query(*e.query) + QLatin1Char(')');
        case Expr::Kind::Case: return caseExpr(e);
        case Expr::Kind::Subquery: return scalarSubquery(e);
        }
        return QString();
    }

    void flatten(const Expr &e, Expr::Kind kind, QStringList &parts)
    {
        if (e.kind == kind) {
            for (const auto &a : e.args)
                flatten(*a, kind, parts);
        } else {
            parts << expr(e);
        }
    }

    QString name(const Expr &e)
    {
        switch (e.meaning) {
        case Expr::Meaning::Column:
            return quoteName(e.source->printAlias) + QLatin1Char('.') + quoteName(e.column);
        case Expr::Meaning::Sysdate:
            return QStringLiteral("r13_sysdate()");
        case Expr::Meaning::User:
            return QStringLiteral("r13_user()");
        case Expr::Meaning::Routine:
            return routineName(e) + QStringLiteral("()");
        default:
            fail(e.pos, QStringLiteral("unresolved name %1").arg(e.path.join(QLatin1Char('.'))));
        }
    }

    // SCHEMA.PACKAGE.NAME is the SQLite function SCHEMA__PACKAGE__NAME (see Catalog).
    static QString routineName(const Expr &e) { return e.path.join(QStringLiteral("__")); }

    QString binary(const Expr &e)
    {
        const Expr &a = *e.args[0], &b = *e.args[1];
        if (e.text == QLatin1String("||"))
            return concat(e);
        if (e.text == QLatin1String("/"))
            return QStringLiteral("r13_div(") + coerce(a, ValueKind::Number) + QStringLiteral(", ") + coerce(b, ValueKind::Number) + QLatin1Char(')');
        const QString left = a.type.kind == ValueKind::Date ? expr(a) : coerce(a, ValueKind::Number);
        const QString right = b.type.kind == ValueKind::Date ? expr(b) : coerce(b, ValueKind::Number);
        const QString s = QLatin1Char('(') + left + QLatin1Char(' ') + e.text + QLatin1Char(' ') + right + QLatin1Char(')');
        // A date moved by a fraction of a day keeps whole seconds, as Oracle's DATE does. Bind
        // plus number (:D + 0.99999) stays as it is: its kind is unknown here, and a bound date
        // compares the same either way since stored dates hold whole seconds.
        return e.type.kind == ValueKind::Date ? QStringLiteral("r13_date") + s : s;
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

    // Oracle's ||: NULL counts as empty text and the result is NULL only when it is empty.
    QString concat(const Expr &e)
    {
        std::vector<const Expr *> parts;
        concatParts(e, parts);
        QStringList out;
        bool nonEmptyLiteral = false;
        for (const Expr *p : parts) {
            if (p->kind == Expr::Kind::Null)
                continue;
            if (p->kind == Expr::Kind::String) {
                out << p->text;
                nonEmptyLiteral = true;
                continue;
            }
            if (p->kind == Expr::Kind::Number) {
                out << quoteText(numberLiteralText(*p));
                nonEmptyLiteral = true;
                continue;
            }
            QString v;
            if (p->type.kind == ValueKind::Text || (p->type.kind == ValueKind::Number && p->type.integral))
                v = expr(*p);  // SQLite writes whole numbers as Oracle does
            else if (p->type.kind == ValueKind::Date)
                v = coerce(*p, ValueKind::Text);
            else
                v = QStringLiteral("r13_text(") + expr(*p) + QLatin1Char(')');
            out << QStringLiteral("ifnull(") + v + QStringLiteral(", '')");
        }
        if (out.isEmpty())
            return QStringLiteral("NULL");
        const QString joined = out.join(QStringLiteral(" || "));
        return nonEmptyLiteral ? QLatin1Char('(') + joined + QLatin1Char(')')
                               : QStringLiteral("nullif(") + joined + QStringLiteral(", '')");
    }

    QString caseExpr(const Expr &e)
    {
        QString s = QStringLiteral("CASE");
        const size_t pairs = (e.args.size() - (e.hasElse ? 1 : 0)) / 2;
        if (e.caseBase) {
            s += QLatin1Char(' ') + expr(*e.caseBase);
            for (size_t i = 0; i < pairs; ++i) {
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

    QString scalarSubquery(const Expr &e)
    {
        const Query &q = *e.query;
        if (alwaysOneRow(q))
            return QLatin1Char('(') + query(q) + QLatin1Char(')');
        // SQLite would take the first row; Oracle fails the statement when there are two.
        return QStringLiteral("(SELECT CASE WHEN count(*) > 1 THEN r13_raise('ORA-01427: single-row subquery returns more than one row') "
                              "ELSE min(%1) END FROM (%2 LIMIT 2))")
            .arg(quoteName(q.columns[0].name), query(q));
    }

    // An aggregate without GROUP BY returns exactly one row.
    static bool alwaysOneRow(const Query &q)
    {
        if (q.branches.size() != 1 || !q.branches[0].select)
            return false;
        const Select &s = *q.branches[0].select;
        if (!s.groupBy.empty() || s.outputs.size() != 1 || !s.outputs[0].expr)
            return false;
        const Expr &x = *s.outputs[0].expr;
        if (x.kind != Expr::Kind::Call || x.hasOver || x.meaning != Expr::Meaning::Builtin)
            return false;
        const Builtin *b = findBuiltin(x.path[0]);
        return b && b->aggregate();
    }

    // A stored routine's arguments, written as they are.
    QString args(const Expr &e)
    {
        QStringList a;
        for (const auto &x : e.args)
            a << expr(*x);
        return a.join(QStringLiteral(", "));
    }

    QString dateFormat(const Expr &f) override
    {
        if (f.kind == Expr::Kind::String) {
            const QString err = checkDateFormat(literalValue(f));
            if (!err.isEmpty())
                fail(f.pos, err);
        }
        return expr(f);
    }

    QString call(const Expr &e)
    {
        if (e.meaning == Expr::Meaning::Routine)
            return routineName(e) + QLatin1Char('(') + args(e) + QLatin1Char(')');
        const Builtin &b = *findBuiltin(e.path[0]);
        QString s = b.toSql(*this, e, b);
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

Translation print(const Statement &statement)
{
    Printer p;
    return p.statement(statement);
}

} // namespace r13::oracle
