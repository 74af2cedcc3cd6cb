// The SQLite printer: the shared walk (sqlprinter.h) with what SQLite reads otherwise than Oracle
// spelled out: r13_* helper functions for Oracle's conversions, arithmetic on dates, division,
// LIKE and SYSDATE; NULL-aware || with Oracle's number text; explicit NULLS LAST / NULLS FIRST; a
// guard on scalar subqueries.
#include "db/oracle/printer.h"

#include "db/oracle/builtins.h"
#include "db/oracle/oraclevalues.h"
#include "db/oracle/sqlerror.h"
#include "db/oracle/sqlprinter.h"

namespace r13::oracle {

namespace {

QString quoteText(const QString &text)
{
    QString s = text;
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

class Printer final : public SqlPrinter, public Emitter {
public:
    QString expr(const Expr &e) override { return SqlPrinter::expr(e); }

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

    // A result of CASE/DECODE/NVL converted to the kind of the whole expression.
    QString result(const Expr &e, const ValueType &type) override
    {
        if (e.type.kind == ValueKind::Null || e.type.kind == ValueKind::Unknown || type.kind == e.type.kind)
            return expr(e);
        if (type.kind == ValueKind::Number || type.kind == ValueKind::Text || type.kind == ValueKind::Date)
            return coerce(e, type.kind);
        return expr(e);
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

private:
    // ---- statements ----
    QString block(const Statement &st) override
    {
        QStringList calls;
        for (const auto &c : st.calls)
            calls << expr(*c);
        return QStringLiteral("SELECT ") + calls.join(QStringLiteral(", "));
    }

    QString setRole(const Statement &st) override
    {
        return QStringLiteral("SELECT r13_set_role(%1, %2)").arg(quoteText(st.role), quoteText(st.password));
    }

    // ---- queries ----
    QString nestedBranch(const Query &nested) override
    {
        if (nested.branches.size() == 1 && nested.branches[0].select && nested.orderBy.empty())
            return select(*nested.branches[0].select);
        // SQLite takes no parentheses around the members of a compound SELECT.
        return QStringLiteral("SELECT * FROM (") + query(nested) + QLatin1Char(')');
    }

    QString queryOrder(const Query &q) override { return orderList(q.orderBy); }

    QString orderList(const std::vector<OrderItem> &items) override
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

    // ---- expressions ----
    QString stringLiteral(const Expr &e) override { return e.text; }
    QString numberOperand(const Expr &e) override { return coerce(e, ValueKind::Number); }

    // Comparison operands: text meets a number as a number, a date as a date.
    std::pair<QString, QString> comparePair(const Expr &a, const Expr &b) override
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

    // A chain of ANDs (or ORs) as one flat list.
    QString logical(const Expr &e) override
    {
        QStringList parts;
        flatten(e, e.kind, parts);
        return QLatin1Char('(') + parts.join(e.kind == Expr::Kind::And ? QStringLiteral(" AND ") : QStringLiteral(" OR ")) + QLatin1Char(')');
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

    QString like(const Expr &e) override
    {
        QString s = QStringLiteral("r13_like(") + textArg(*e.args[0]) + QStringLiteral(", ") + textArg(*e.args[1]);
        if (e.args.size() > 2)
            s += QStringLiteral(", ") + textArg(*e.args[2]);
        s += QLatin1Char(')');
        return e.negated ? QStringLiteral("(NOT ") + s + QLatin1Char(')') : s;
    }

    QString sysdate() override { return QStringLiteral("r13_sysdate()"); }
    QString user() override { return QStringLiteral("r13_user()"); }

    // SCHEMA.PACKAGE.NAME is the SQLite function SCHEMA__PACKAGE__NAME (see Catalog).
    QString routinePath(const Expr &e) override { return e.path.join(QStringLiteral("__")); }

    QString builtinCall(const Expr &e, const Builtin &b) override { return b.toSql(*this, e, b); }

    QString binary(const Expr &e) override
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

    QString scalarSubquery(const Expr &e) override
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
};

} // namespace

Translation print(const Statement &statement)
{
    Printer p;
    return p.statement(statement);
}

} // namespace r13::oracle
