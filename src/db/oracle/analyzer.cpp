// Name resolution, value kinds and the outer-join plan.
//
// Outer joins: Oracle marks the optional side of a join with (+) in WHERE. Each query block is
// rewritten on its own: every conjunct whose marked columns belong to one table T becomes part
// of T's ON condition; the unmarked tables stay a comma list in their FROM order (so SQLite may
// still reorder them), and the marked tables follow as LEFT JOINs, each placed after every table
// its ON condition names. Marks on two tables in one conjunct, a mark under OR or IN, and a cycle
// of marked tables are errors, as they are in Oracle.
#include "db/oracle/analyzer.h"

#include "db/oracle/builtins.h"
#include "db/oracle/sqlerror.h"
#include "db/oracle/translator.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <map>

namespace r13::oracle {

// Annotates a parsed statement in place: names get the table, column, pseudo-column or routine
// they stand for, expressions get a value kind, and query blocks get their result columns and join
// order. Work starts in analyze, which hands the statement to one Analyzer; statement leads to
// query, select and expr, and subqueries inside expressions lead back to query. Scopes linked to
// their parents carry the visible tables, and one set of used aliases is shared by the whole
// statement. FROM is resolved before the expressions that use it, and the joins are planned last,
// because the plan reads the sources that name resolution has stored.
ValueType typeFromDecl(const QString &decl)
{
    ValueType t;
    t.decl = decl;
    // Captures the type name, the precision and the scale: NUMBER(10,2) gives NUMBER, 10 and 2.
    // The name may contain blanks. A text of another shape, such as VARCHAR2(30 CHAR), does not
    // match and is returned with only decl set.
    static const QRegularExpression re(QStringLiteral(R"(^\s*([A-Za-z_][A-Za-z0-9_ ]*?)\s*(?:\(\s*(\d+)\s*(?:,\s*(-?\d+)\s*)?\))?\s*$)"));
    const auto m = re.match(decl);
    if (!m.hasMatch())
        return t;
    const QString base = m.captured(1).toUpper();
    if (base == QLatin1String("NUMBER") || base == QLatin1String("NUMERIC") || base == QLatin1String("DECIMAL")) {
        t.kind = ValueKind::Number;
        // A missing scale reads as 0, so NUMBER(10) is integral. A bare NUMBER has no precision
        // either and may hold fractions, which is why the precision must be present; NUMBER(10,2)
        // fails on its scale.
        t.integral = !m.captured(2).isEmpty() && m.captured(3).toInt() == 0;
    } else if (base == QLatin1String("INTEGER") || base == QLatin1String("INT") || base == QLatin1String("BIGINT") ||
               base == QLatin1String("SMALLINT")) {
        t.kind = ValueKind::Number;
        t.integral = true;
    } else if (base == QLatin1String("REAL") || base == QLatin1String("FLOAT") || base == QLatin1String("DOUBLE") ||
               base == QLatin1String("BINARY_DOUBLE")) {
        t.kind = ValueKind::Number;
    } else if (base.startsWith(QLatin1String("VARCHAR")) || base.startsWith(QLatin1String("NVARCHAR")) ||
               base == QLatin1String("CHAR") || base == QLatin1String("NCHAR") || base == QLatin1String("TEXT") ||
               base == QLatin1String("CLOB")) {
        t.kind = ValueKind::Text;
    } else if (base == QLatin1String("DATE") || base.startsWith(QLatin1String("TIMESTAMP"))) {
        t.kind = ValueKind::Date;
    } else if (base == QLatin1String("BLOB")) {
        t.kind = ValueKind::Blob;
    }
    return t;
}

namespace {

// A type without a declaration, for literals and computed values. The empty decl matters in
// mergeTypes, where it differs from a declared one and widens the merged column.
ValueType kindOnly(ValueKind k, bool integral = false)
{
    ValueType t;
    t.kind = k;
    t.integral = integral;
    return t;
}

// The tables one block can name, with a link to the block around it; lookups go from the innermost
// scope outwards, which is what makes correlated subqueries work. The items are borrowed from the
// statement tree and are not owned here.
struct Scope {
    Scope *parent = nullptr;
    std::vector<FromItem *> items;
};

// Walks an expression tree without entering subqueries.
template <typename F>
void walk(Expr &e, F &&f)
{
    // The node comes before its children. Expr::query is not followed, so a caller sees the left
    // operand of an IN subquery but none of the columns inside it.
    f(e);
    if (e.caseBase)
        walk(*e.caseBase, f);
    for (auto &a : e.args)
        walk(*a, f);
    for (auto &a : e.partitionBy)
        walk(*a, f);
    for (auto &o : e.overOrderBy)
        walk(*o.expr, f);
}

// Holds the state of one pass over one statement. Results are appended to lists in the tree
// (columns, outputs, conditions), so running a second pass over the same statement would double
// them.
class Analyzer {
public:
    Analyzer(const Catalog &catalog, const QString &text) : m_catalog(catalog), m_text(text) {}

    void statement(Statement &st)
    {
        switch (st.kind) {
        case Statement::Kind::Query:
            query(*st.query, nullptr);
            break;
        case Statement::Kind::Insert:
        case Statement::Kind::Delete:
        case Statement::Kind::Update:
            dml(st);
            break;
        case Statement::Kind::Block: {
            // The scope has no tables, so arguments of a called procedure can be literals, binds,
            // SYSDATE, USER and calls, but no columns. The check on meaning comes after expr
            // because expr sets it; a builtin such as NVL is refused here.
            Scope scope;
            for (auto &c : st.calls) {
                expr(*c, scope, false);
                if (c->meaning != Expr::Meaning::Routine)
                    fail(c->pos, QStringLiteral("%1 is not a stored procedure").arg(c->path.join(QLatin1Char('.'))));
            }
            break;
        }
        case Statement::Kind::SetRole:
            break;
        }
    }

private:
    // The target is the only table in scope for the values and the WHERE condition. Subqueries
    // inside those expressions get this scope as their parent and can therefore refer to the row
    // being changed.
    void dml(Statement &st)
    {
        FromItem &t = *st.target;
        tableColumns(t);
        // SQLite names the target of INSERT, DELETE and UPDATE by its table name.
        t.printAlias = t.table;
        // Reserving the target's name forces a subquery on the same table to take another one: in
        // DELETE FROM T with a subquery on T, the inner table prints as T_2, so a correlated T.ID
        // still means the target.
        m_usedAliases.insert(t.table.toUpper());
        Scope scope;
        scope.items.push_back(&t);
        // The two lists run in parallel: pos[i] is the place in the text of cols[i], so the error
        // points at the wrong name and not at the statement.
        auto checkColumns = [&](const std::vector<QString> &cols, const std::vector<int> &pos) {
            for (size_t i = 0; i < cols.size(); ++i)
                if (!findColumn(t, cols[i]))
                    fail(pos[i], QStringLiteral("invalid identifier %1 (no such column in %2)").arg(cols[i], tableName(t)));
        };
        checkColumns(st.insertColumns, st.insertColumnPos);
        checkColumns(st.updateColumns, st.updateColumnPos);
        for (auto &v : st.values)
            expr(*v, scope, false);
        // The source query of an INSERT gets no outer scope, so it cannot see the target's
        // columns.
        if (st.query)
            query(*st.query, nullptr);
        if (st.where)
            expr(*st.where, scope, false);
        // The counts are compared only now because a source query has its columns filled in by
        // query() above. Without a column list, a value is required for every column of the table.
        if (st.kind == Statement::Kind::Insert) {
            const size_t want = st.insertColumns.empty() ? t.columns.size() : st.insertColumns.size();
            const size_t have = st.query ? st.query->columns.size() : st.values.size();
            if (want != have)
                fail(t.pos, have < want ? QStringLiteral("not enough values for the columns of the INSERT")
                                        : QStringLiteral("too many values for the columns of the INSERT"));
        }
    }

    // The branches are analyzed first, since the result columns and ORDER BY are built from what
    // they leave behind. The outer scope goes to each branch unchanged, so branches of a UNION do
    // not see each other's tables.
    void query(Query &q, Scope *outer)
    {
        for (auto &b : q.branches) {
            if (b.select)
                select(*b.select, outer);
            else
                query(*b.nested, outer);
        }
        // Result columns: names from the first branch, kinds merged over all branches.
        const std::vector<ColumnInfo> first = branchColumns(q.branches[0]);
        q.columns = first;
        // Kinds are merged from left to right into q.columns, while the names stay those of the
        // first branch. With branches NULL, NUMBER(5) and NUMBER(10,2), the kind goes from Null to
        // NUMBER(5) and then to plain NUMBER.
        for (size_t bi = 1; bi < q.branches.size(); ++bi) {
            const std::vector<ColumnInfo> cols = branchColumns(q.branches[bi]);
            if (cols.size() != first.size())
                fail(branchPos(q.branches[bi]), QStringLiteral("query block has incorrect number of result columns"));
            for (size_t i = 0; i < cols.size(); ++i)
                q.columns[i].type = mergeTypes(q.columns[i].type, cols[i].type);
        }
        // ORDER BY: a position, a result column name, or (single SELECT only) any expression.
        Select *single = q.branches.size() == 1 && q.branches[0].select ? q.branches[0].select.get() : nullptr;
        for (OrderItem &o : q.orderBy) {
            Expr &e = *o.expr;
            // Positions count from 1 in the text and from 0 in outputColumn, so ORDER BY 2 stores
            // 1. Zero, a number past the last column and a fraction such as 1.5, which toInt
            // rejects, are errors.
            if (e.kind == Expr::Kind::Number) {
                bool ok = false;
                const int n = e.text.toInt(&ok);
                if (!ok || n < 1 || n > int(q.columns.size()))
                    fail(e.pos, QStringLiteral("ORDER BY item %1 is not the number of a result column").arg(e.text));
                o.outputColumn = n - 1;
                continue;
            }
            // A result column name is tried before the tables, so an alias hides a table column of
            // the same name. Two result columns of that name are ambiguous in a single SELECT;
            // with set operators the first one is taken.
            if (e.kind == Expr::Kind::Name && e.path.size() == 1 && !e.outerMark) {
                int found = -1;
                for (size_t i = 0; i < q.columns.size(); ++i) {
                    if (q.columns[i].name != e.path[0])
                        continue;
                    if (found >= 0 && single)
                        fail(e.pos, QStringLiteral("column ambiguously defined: %1").arg(e.path[0]));
                    if (found < 0)
                        found = int(i);
                }
                if (found >= 0) {
                    o.outputColumn = found;
                    e.meaning = Expr::Meaning::OutputColumn;
                    continue;
                }
            }
            if (!single)
                fail(e.pos, QStringLiteral("ORDER BY item must be the number or the name of a result column in a query with set operators"));
            // Any other expression is resolved against the tables of the SELECT itself, whose
            // scope was recorded by select(). With set operators there is no single set of tables
            // to look in, hence the error above.
            expr(e, *m_selectScopes.at(single), false);
        }
    }

    // ---- blocks ----
    void select(Select &s, Scope *outer)
    {
        // The scope is kept on the heap until the Analyzer ends, because the query's ORDER BY
        // looks it up after this method has returned.
        auto owned = std::make_unique<Scope>();
        owned->parent = outer;
        Scope &sc = *owned;
        m_selectScopes[&s] = &sc;
        m_scopes.push_back(std::move(owned));

        bool ansi = false;
        for (auto &f : s.from) {
            if (f->query) {
                // A query in FROM gets the enclosing scope, not this block's, so it cannot refer
                // to its neighbours in the same FROM list. Its columns can be copied only after it
                // has been analyzed.
                query(*f->query, outer);
                f->columns = f->query->columns;
            } else if (f->dual) {
                f->columns = {{QStringLiteral("DUMMY"), typeFromDecl(QStringLiteral("VARCHAR2(1)"))}};
            } else {
                tableColumns(*f);
            }
            // Coming after the inner query, this lets inner tables take their names first: in FROM
            // (SELECT * FROM T) T the inner table prints as T and the outer one as T_2. Names are
            // still looked up by the alias as written.
            assignAlias(*f);
            sc.items.push_back(f.get());
            if (f->join != FromItem::Join::Comma)
                ansi = true;
        }
        // ON conditions wait until the whole FROM list is in scope, so they can name tables on
        // either side of their join.
        for (auto &f : s.from)
            if (f->on)
                expr(*f->on, sc, false);

        // Select list, * expanded.
        for (SelectItem &item : s.items) {
            if (item.star) {
                std::vector<FromItem *> sources;
                if (item.starQualifier.isEmpty())
                    sources = sc.items;
                else
                    sources.push_back(qualifierItem(sc, item.starQualifier, item.pos));
                // A star yields one output per column, in FROM order, with the table and column
                // name in place of an expression. This needs the columns of derived tables, which
                // are already filled in at this point.
                for (FromItem *f : sources)
                    for (const ColumnInfo &c : f->columns)
                        s.outputs.push_back({c.name, c.type, nullptr, f, c.name});
                continue;
            }
            expr(*item.expr, sc, false);
            const QString name = item.alias.isEmpty() ? derivedName(*item.expr, item) : item.alias;
            s.outputs.push_back({name, item.expr->type, item.expr.get(), nullptr, QString()});
        }

        // WHERE is the only clause in which the (+) mark is accepted. The permission is passed
        // down through operators and CASE, but is not passed to function arguments or into
        // subqueries.
        if (s.where)
            expr(*s.where, sc, true);
        for (auto &g : s.groupBy)
            expr(*g, sc, false);
        if (s.having)
            expr(*s.having, sc, false);

        planJoins(s, ansi);
    }

    // Sorts the conjuncts of WHERE into plain filters and ON conditions, then fixes the order of
    // the tables. For A.ID = B.ID(+) AND B.KIND(+) = 1 AND A.X = 2, B gets the first two as its ON
    // condition and depends on A, the third stays a filter, and the order is A, B.
    void planJoins(Select &s, bool ansi)
    {
        std::vector<Expr *> conjuncts;
        if (s.where)
            flattenAnd(s.where.get(), conjuncts);
        bool anyMark = false;
        for (Expr *c : conjuncts) {
            std::vector<Expr *> marks;
            collectMarks(*c, false, marks);
            if (marks.empty()) {
                s.whereConditions.push_back(c);
                continue;
            }
            anyMark = true;
            if (ansi)
                fail(marks[0]->pos, QStringLiteral("outer join operator (+) cannot be combined with ANSI JOIN syntax"));
            FromItem *t = nullptr;
            for (Expr *m : marks) {
                // The marked column has to come from this block's own FROM list. A name found in
                // an enclosing scope has a source that belongs to another block, which cannot be
                // joined here.
                const bool local = std::any_of(s.from.begin(), s.from.end(), [&](const auto &f) { return f.get() == m->source; });
                if (!local)
                    fail(m->pos, QStringLiteral("outer join operator (+) on a column of an enclosing query: %1").arg(m->path.join(QLatin1Char('.'))));
                if (t && t != m->source)
                    fail(c->pos, QStringLiteral("a predicate may reference only one outer-joined table (%1 and %2)")
                                     .arg(t->alias, m->source->alias));
                t = m->source;
            }
            t->outerJoined = true;
            t->onConditions.push_back(c);
            // Records the tables that must be placed before t. Columns of enclosing blocks are
            // left out, since their values are fixed while this block runs, and so is t itself,
            // which would otherwise wait for its own placement.
            walk(*c, [&](Expr &e) {
                if (e.meaning != Expr::Meaning::Column || e.source == t)
                    return;
                const bool local = std::any_of(s.from.begin(), s.from.end(), [&](const auto &f) { return f.get() == e.source; });
                if (local && std::find(t->dependsOn.begin(), t->dependsOn.end(), e.source) == t->dependsOn.end())
                    t->dependsOn.push_back(e.source);
            });
        }
        // Without marks the order written in FROM is kept, which ANSI joins need because their ON
        // conditions may name the tables before them.
        if (!anyMark) {
            for (auto &f : s.from)
                s.joinOrder.push_back(f.get());
            return;
        }
        // SQLite keeps every table written before a LEFT JOIN in the loops outside it. So the
        // LEFT JOINs go after the comma list, and the comma list may reorder freely, except for
        // an outer-joined table whose columns give an inner table its key (EA.ID = NVL(..PR..)):
        // it is joined first, right after the few tables its ON names, so that the inner table
        // is found by its index rather than scanned for every row.
        std::vector<FromItem *> early = keyProviders(s);
        // Places the tables named by the early joins first. For FROM C, A, B with A.ID = B.ID(+)
        // and C.ID = NVL(B.REF, A.REF), B is early and depends on A, so the final order is A, B, C
        // and C can be found by its ID.
        for (FromItem *m : early)
            for (FromItem *d : m->dependsOn)
                if (!d->outerJoined && std::find(s.joinOrder.begin(), s.joinOrder.end(), d) == s.joinOrder.end())
                    s.joinOrder.push_back(d);
        for (FromItem *m : early)
            s.joinOrder.push_back(m);
        for (auto &f : s.from)
            if (!f->outerJoined && std::find(s.joinOrder.begin(), s.joinOrder.end(), f.get()) == s.joinOrder.end())
                s.joinOrder.push_back(f.get());
        std::vector<FromItem *> pending;
        for (auto &f : s.from)
            if (f->outerJoined)
                pending.push_back(f.get());
        pending.erase(std::remove_if(pending.begin(), pending.end(), [&](FromItem *f) {
                          return std::find(early.begin(), early.end(), f) != early.end();
                      }),
                      pending.end());
        // Each round places the first waiting table whose dependencies are all in the order, or
        // fails, so the loop ends. In a chain where C depends on B and B on A, the result is A, B,
        // C even if FROM lists them the other way round.
        while (!pending.empty()) {
            auto ready = std::find_if(pending.begin(), pending.end(), [&](FromItem *f) {
                return std::all_of(f->dependsOn.begin(), f->dependsOn.end(), [&](FromItem *d) {
                    return std::find(s.joinOrder.begin(), s.joinOrder.end(), d) != s.joinOrder.end();
                });
            });
            if (ready == pending.end()) {
                QStringList names;
                for (FromItem *f : pending)
                    names << f->alias;
                fail(pending.front()->pos, QStringLiteral("two tables cannot be outer-joined to each other (%1)").arg(names.join(QStringLiteral(", "))));
            }
            FromItem *f = *ready;
            pending.erase(ready);
            if (s.joinOrder.empty()) {
                // Nothing to join to: the conditions simply filter the one table.
                f->outerJoined = false;
                for (Expr *c : f->onConditions)
                    s.whereConditions.push_back(c);
                f->onConditions.clear();
            }
            s.joinOrder.push_back(f);
        }
    }

    // Outer-joined tables that an equality of WHERE needs to find an inner table by key: the
    // equality has a bare column of an inner table on one side and the outer-joined table's
    // columns on the other. Only those whose ON names inner tables alone qualify.
    static std::vector<FromItem *> keyProviders(Select &s)
    {
        std::vector<FromItem *> out;
        auto sources = [](Expr &e) {
            std::vector<FromItem *> v;
            walk(e, [&](Expr &x) {
                if (x.meaning == Expr::Meaning::Column && std::find(v.begin(), v.end(), x.source) == v.end())
                    v.push_back(x.source);
            });
            return v;
        };
        for (Expr *c : s.whereConditions) {
            // Only an equality can supply a key for an index lookup. Both directions are tried, so
            // C.ID = NVL(...) and NVL(...) = C.ID give the same result.
            if (c->kind != Expr::Kind::Compare || c->text != QLatin1String("="))
                continue;
            for (int side = 0; side < 2; ++side) {
                Expr &key = *c->args[side];
                Expr &other = *c->args[1 - side];
                if (key.kind != Expr::Kind::Name || key.meaning != Expr::Meaning::Column || key.source->outerJoined)
                    continue;
                for (FromItem *m : sources(other)) {
                    if (m == key.source)
                        break;
                    const bool local = std::any_of(s.from.begin(), s.from.end(), [&](const auto &f) { return f.get() == m; });
                    // The table may depend only on tables that are not outer-joined themselves.
                    // The caller relies on this: it places those dependencies in one pass, without
                    // working out an order among LEFT JOINs.
                    const bool simple = std::all_of(m->dependsOn.begin(), m->dependsOn.end(), [](FromItem *d) { return !d->outerJoined; });
                    if (local && m->outerJoined && simple && std::find(out.begin(), out.end(), m) == out.end())
                        out.push_back(m);
                }
            }
        }
        return out;
    }

    // Splits nested ANDs into their parts from left to right. An OR stays whole as one conjunct,
    // as does a BETWEEN, which has its own kind although it is written with AND.
    static void flattenAnd(Expr *e, std::vector<Expr *> &out)
    {
        if (e->kind == Expr::Kind::And) {
            for (auto &a : e->args)
                flattenAnd(a.get(), out);
        } else {
            out.push_back(e);
        }
    }

    // Once an OR or IN has been entered, the flag stays set for everything below it, so a mark is
    // refused at any depth there. The context is the reason for a recursion of its own instead of
    // walk().
    static void collectMarks(Expr &e, bool underOrIn, std::vector<Expr *> &marks)
    {
        if (e.kind == Expr::Kind::Name && e.outerMark) {
            if (underOrIn)
                fail(e.pos, QStringLiteral("outer join operator (+) not allowed in an operand of OR or IN: %1(+)").arg(e.path.join(QLatin1Char('.'))));
            marks.push_back(&e);
        }
        const bool next = underOrIn || e.kind == Expr::Kind::Or || e.kind == Expr::Kind::InList ||
                          e.kind == Expr::Kind::InQuery;
        if (e.caseBase)
            collectMarks(*e.caseBase, next, marks);
        for (auto &a : e.args)
            collectMarks(*a, next, marks);
    }

    // For a nested query this reads columns that query() has already set, so the branch must have
    // been analyzed before.
    std::vector<ColumnInfo> branchColumns(const Query::Branch &b) const
    {
        if (b.nested)
            return b.nested->columns;
        std::vector<ColumnInfo> cols;
        for (const auto &o : b.select->outputs)
            cols.push_back({o.name, o.type});
        return cols;
    }

    static int branchPos(const Query::Branch &b) { return b.select ? b.select->pos : b.nested->pos; }

    // The kind of a UNION column: the first branch that says something decides.
    static ValueType mergeTypes(const ValueType &a, const ValueType &b)
    {
        // NULL tells nothing and gives way to the other side; an unknown kind, such as a bind,
        // gives way to anything but NULL. When two known kinds differ, the earlier branch wins.
        if (a.kind == ValueKind::Null)
            return b;
        if (a.kind == ValueKind::Unknown)
            return b.kind == ValueKind::Null ? a : b;
        if (b.kind == ValueKind::Null || b.kind == ValueKind::Unknown || a.kind != b.kind)
            return a;
        ValueType t = a;
        t.integral = a.integral && b.integral;
        // Unequal declarations of one kind are widened instead of compared: VARCHAR2(10) with
        // VARCHAR2(20) becomes VARCHAR2(4000), and NUMBER(5) with NUMBER(10,2) becomes NUMBER.
        // Dates keep the first declaration.
        if (a.decl != b.decl) {
            if (a.kind == ValueKind::Number)
                t.decl = QStringLiteral("NUMBER");
            else if (a.kind == ValueKind::Text)
                t.decl = QStringLiteral("VARCHAR2(4000)");
        }
        return t;
    }

    // Appends to f.columns, so it must run once per table. Names are upper-cased because
    // findColumn compares letter for letter. A table the catalog does not know and one with no
    // columns give the same error.
    void tableColumns(FromItem &f)
    {
        const auto cols = m_catalog.columnsOf(f.schema, f.table);
        if (!cols || cols->isEmpty())
            fail(f.pos, QStringLiteral("table or view does not exist: %1").arg(tableName(f)));
        for (const ColumnType &c : *cols)
            f.columns.push_back({c.name.toUpper(), typeFromDecl(c.declType)});
        if (!f.schema.isEmpty())
            f.database = m_catalog.databaseOf(f.schema);
    }

    static QString tableName(const FromItem &f) { return f.schema.isEmpty() ? f.table : f.schema + QLatin1Char('.') + f.table; }

    // Aliases are made unique across the statement, so that a correlated name printed with its
    // alias can never be captured by a table of an inner block.
    void assignAlias(FromItem &f)
    {
        const QString base = f.alias.isEmpty() ? QStringLiteral("V") : f.alias;
        QString candidate = f.alias.isEmpty() ? QStringLiteral("V_1") : base;
        int n = 1;
        // Compared in capitals, because SQLite ignores the case of names. A second T becomes T_2
        // and a third T_3; derived tables without an alias become V_1, V_2 and so on.
        while (m_usedAliases.contains(candidate.toUpper()))
            candidate = base + QLatin1Char('_') + QString::number(++n);
        m_usedAliases.insert(candidate.toUpper());
        f.printAlias = candidate;
    }

    // The result points into f.columns and holds only until that list is changed.
    static const ColumnInfo *findColumn(const FromItem &f, const QString &name)
    {
        for (const ColumnInfo &c : f.columns)
            if (c.name == name)
                return &c;
        return nullptr;
    }

    FromItem *qualifierItem(Scope &sc, const QStringList &q, int pos)
    {
        // The nearest block that has the qualifier wins. The form SCHEMA.TABLE fits only a table
        // without an alias of its own, since an alias hides the table's name.
        for (Scope *s = &sc; s; s = s->parent)
            for (FromItem *f : s->items)
                if ((q.size() == 1 && f->alias == q[0]) ||
                    (q.size() == 2 && f->schema == q[0] && f->table == q[1] && f->alias == f->table))
                    return f;
        fail(pos, QStringLiteral("invalid identifier %1.*").arg(q.join(QLatin1Char('.'))));
    }

    // ---- expressions ----
    void expr(Expr &e, Scope &sc, bool marksAllowed)
    {
        switch (e.kind) {
        case Expr::Kind::Number:
            // Only plain digits count as integral: 10 does, while 10.0 and 1e3 do not.
            e.type = kindOnly(ValueKind::Number, !e.text.contains(QLatin1Char('.')) && !e.text.contains(QLatin1Char('e'), Qt::CaseInsensitive));
            return;
        case Expr::Kind::String:
            e.type = kindOnly(ValueKind::Text);
            return;
        case Expr::Kind::Null:
            e.type = kindOnly(ValueKind::Null);
            return;
        case Expr::Kind::Bind:
            e.type = kindOnly(ValueKind::Unknown);
            return;
        case Expr::Kind::Name:
            if (e.outerMark && !marksAllowed)
                fail(e.pos, QStringLiteral("outer join operator (+) is not allowed here"));
            name(e, sc);
            return;
        case Expr::Kind::Call:
            call(e, sc);
            return;
        case Expr::Kind::Unary:
            expr(*e.args[0], sc, marksAllowed);
            e.type = kindOnly(ValueKind::Number, e.args[0]->type.integral);
            return;
        case Expr::Kind::Binary: {
            expr(*e.args[0], sc, marksAllowed);
            expr(*e.args[1], sc, marksAllowed);
            const ValueType &a = e.args[0]->type, &b = e.args[1]->type;
            // A date plus or minus a number remains a date, while one date minus another is a
            // number of days that may have a fraction. Division is not integral even for whole
            // operands, as 7/2 is 3.5 in Oracle.
            if (e.text == QLatin1String("||"))
                e.type = typeFromDecl(QStringLiteral("VARCHAR2(4000)"));
            else if (e.text == QLatin1String("+") && (a.kind == ValueKind::Date || b.kind == ValueKind::Date))
                e.type = typeFromDecl(QStringLiteral("DATE"));
            else if (e.text == QLatin1String("-") && a.kind == ValueKind::Date)
                e.type = b.kind == ValueKind::Date ? kindOnly(ValueKind::Number) : typeFromDecl(QStringLiteral("DATE"));
            else
                e.type = kindOnly(ValueKind::Number, e.text != QLatin1String("/") && a.integral && b.integral);
            return;
        }
        case Expr::Kind::Compare:
        case Expr::Kind::Not:
        case Expr::Kind::And:
        case Expr::Kind::Or:
        case Expr::Kind::IsNull:
        case Expr::Kind::Between:
        case Expr::Kind::InList:
        case Expr::Kind::Like:
            for (auto &a : e.args)
                expr(*a, sc, marksAllowed);
            e.type = kindOnly(ValueKind::Number, true);
            return;
        case Expr::Kind::InQuery:
            expr(*e.args[0], sc, marksAllowed);
            // This block's scope becomes the parent, so the subquery may use the columns of the
            // row being tested. The column count can be checked only afterwards, when its stars
            // have been expanded.
            query(*e.query, &sc);
            if (e.query->columns.size() != 1)
                fail(e.query->pos, QStringLiteral("IN subquery must return exactly one column"));
            e.type = kindOnly(ValueKind::Number, true);
            return;
        case Expr::Kind::Exists:
            query(*e.query, &sc);
            e.type = kindOnly(ValueKind::Number, true);
            return;
        case Expr::Kind::Subquery:
            query(*e.query, &sc);
            if (e.query->columns.size() != 1)
                fail(e.query->pos, QStringLiteral("scalar subquery must return exactly one column"));
            e.type = e.query->columns[0].type;
            return;
        case Expr::Kind::Case:
            caseExpr(e, sc, marksAllowed);
            return;
        }
    }

    void caseExpr(Expr &e, Scope &sc, bool marksAllowed)
    {
        if (e.caseBase)
            expr(*e.caseBase, sc, marksAllowed);
        for (auto &a : e.args)
            expr(*a, sc, marksAllowed);
        std::vector<const Expr *> results;
        // args holds condition and result in turn, with the ELSE value last. The results are
        // therefore at 1, 3, 5 and so on; with three arguments the loop takes index 1 and ELSE
        // adds index 2.
        for (size_t i = 1; i < e.args.size(); i += 2)
            results.push_back(e.args[i].get());
        if (e.hasElse)
            results.push_back(e.args.back().get());
        e.type = kindOnly(ValueKind::Null);
        for (const Expr *r : results) {
            if (r->type.kind != ValueKind::Null) {
                e.type = r->type;
                break;
            }
        }
        // The first result that is not NULL gives the kind, but a single fractional result makes
        // the whole CASE fractional: THEN 1 ELSE 2.5 is a non-integral number, while THEN NULL
        // ELSE 5 remains integral.
        bool integral = e.type.kind == ValueKind::Number;
        for (const Expr *r : results)
            integral = integral && (r->type.integral || r->type.kind == ValueKind::Null);
        e.type.integral = integral;
    }

    void name(Expr &e, Scope &sc)
    {
        const QStringList &p = e.path;
        if (p.size() == 1) {
            // The search stops at the first block that has the column, so an inner column hides an
            // outer one. Two tables of the same block having it is an error. Columns come before
            // SYSDATE and USER, so a column named USER is taken as the column.
            for (Scope *s = &sc; s; s = s->parent) {
                FromItem *found = nullptr;
                for (FromItem *f : s->items) {
                    if (!findColumn(*f, p[0]))
                        continue;
                    if (found)
                        fail(e.pos, QStringLiteral("column ambiguously defined: %1").arg(p[0]));
                    found = f;
                }
                if (found)
                    return bindColumn(e, found, p[0]);
            }
            if (p[0] == QLatin1String("SYSDATE")) {
                e.meaning = Expr::Meaning::Sysdate;
                e.type = typeFromDecl(QStringLiteral("DATE"));
                return;
            }
            if (p[0] == QLatin1String("USER")) {
                e.meaning = Expr::Meaning::User;
                e.type = typeFromDecl(QStringLiteral("VARCHAR2(30)"));
                return;
            }
            if (p[0] == QLatin1String("SYSTIMESTAMP") || p[0] == QLatin1String("CURRENT_DATE") ||
                p[0] == QLatin1String("CURRENT_TIMESTAMP") || p[0] == QLatin1String("UID"))
                fail(e.pos, QStringLiteral("%1 is not supported").arg(p[0]));
            fail(e.pos, QStringLiteral("invalid identifier %1").arg(p[0]));
        }
        if (p.size() == 2) {
            for (Scope *s = &sc; s; s = s->parent) {
                std::vector<FromItem *> named;
                for (FromItem *f : s->items)
                    if (f->alias == p[0])
                        named.push_back(f);
                // The nearest block that has the alias decides. If the column is missing there,
                // the name is an error, and no outer table with the same alias is tried.
                if (named.empty())
                    continue;
                // Duplicate aliases in one FROM list are told apart by the column.
                std::vector<FromItem *> having;
                for (FromItem *f : named)
                    if (findColumn(*f, p[1]))
                        having.push_back(f);
                if (having.size() > 1)
                    fail(e.pos, QStringLiteral("column ambiguously defined: %1").arg(p.join(QLatin1Char('.'))));
                if (having.empty())
                    fail(e.pos, QStringLiteral("invalid identifier %1").arg(p.join(QLatin1Char('.'))));
                return bindColumn(e, having[0], p[1]);
            }
        }
        if (p.size() == 3) {
            for (Scope *s = &sc; s; s = s->parent)
                for (FromItem *f : s->items)
                    if (f->schema == p[0] && f->table == p[1] && f->alias == f->table && findColumn(*f, p[2]))
                        return bindColumn(e, f, p[2]);
        }
        // A name of several parts that fits no table is taken for a routine, as in PKG.FN. A (+)
        // mark rules that out, because only a column can carry one.
        if (e.outerMark)
            fail(e.pos, QStringLiteral("invalid identifier %1").arg(p.join(QLatin1Char('.'))));
        // A stored routine called without arguments.
        e.meaning = Expr::Meaning::Routine;
        e.type = routineType(p);
    }

    void bindColumn(Expr &e, FromItem *f, const QString &column)
    {
        e.meaning = Expr::Meaning::Column;
        e.source = f;
        e.column = column;
        e.type = findColumn(*f, column)->type;
    }

    // What a stored routine returns, as the catalog declares it.
    ValueType routineType(const QStringList &path) const
    {
        const QString decl = m_catalog.routineType(path);
        // A routine without a declared type gets a default ValueType, and the call itself is not
        // refused.
        return decl.isEmpty() ? ValueType{} : typeFromDecl(decl);
    }

    void call(Expr &e, Scope &sc)
    {
        // The arguments go first because a builtin may derive its result from their kinds. They
        // are resolved with marks refused, and the same holds for the PARTITION BY and ORDER BY
        // lists of OVER.
        for (auto &a : e.args)
            expr(*a, sc, false);
        for (auto &a : e.partitionBy)
            expr(*a, sc, false);
        for (auto &o : e.overOrderBy)
            expr(*o.expr, sc, false);
        // A name with a package or schema in front is a stored routine. Its arguments are not
        // counted here, as the catalog is asked only for the type it returns.
        if (e.path.size() > 1) {
            if (e.hasOver || e.starArg || e.distinct)
                fail(e.pos, QStringLiteral("invalid use of the routine %1").arg(e.path.join(QLatin1Char('.'))));
            e.meaning = Expr::Meaning::Routine;
            e.type = routineType(e.path);
            return;
        }
        const QString &fn = e.path[0];
        const Builtin *b = findBuiltin(fn);
        if (!b)
            fail(e.pos, QStringLiteral("function %1 is not supported").arg(fn));
        // The star counts as one argument, so COUNT(*) passes the same range check as COUNT(X).
        const int n = int(e.args.size()) + (e.starArg ? 1 : 0);
        if (n < b->minArgs || n > b->maxArgs)
            fail(e.pos, QStringLiteral("wrong number of arguments for %1").arg(fn));
        if (e.starArg && !b->takesStar)
            fail(e.pos, QStringLiteral("'*' is only allowed in COUNT(*)"));
        // Aggregates work with or without OVER, window-only functions require it, and other
        // builtins refuse it.
        if (b->windowOnly() && !e.hasOver)
            fail(e.pos, QStringLiteral("%1 needs an OVER clause").arg(fn));
        if (e.hasOver && !b->aggregate() && !b->windowOnly())
            fail(e.pos, QStringLiteral("%1 is not a window function").arg(fn));
        if (e.distinct && !b->aggregate())
            fail(e.pos, QStringLiteral("DISTINCT is only allowed in an aggregate"));
        e.meaning = Expr::Meaning::Builtin;
        e.type = b->resultType(e);
    }

    // A column is named without its qualifier, so A.ID gives ID, and SYSDATE or USER gives its own
    // name. Anything else is named from its source text, which is why the original statement text
    // is kept.
    QString derivedName(const Expr &e, const SelectItem &item) const
    {
        if (e.kind == Expr::Kind::Name && e.meaning == Expr::Meaning::Column)
            return e.column;
        if (e.kind == Expr::Kind::Name && e.path.size() == 1)
            return e.path[0];
        return expressionName(m_text.mid(item.pos, item.end - item.pos));
    }

    // Oracle names an unaliased expression after its text: blanks dropped, letters upper-cased
    // except inside quoted names (text literals are upper-cased too: 'x' is named 'X').
    static QString expressionName(const QString &text)
    {
        QString out;
        QChar quote;
        for (QChar c : text) {
            // Blanks inside quotes stay: nvl( x , 'a b' ) becomes NVL(X,'A B'). A doubled quote
            // closes the literal and opens it again at once, so it comes out unchanged.
            if (!quote.isNull()) {
                out += quote == QLatin1Char('"') ? c : c.toUpper();
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                quote = c;
                out += c;
            } else if (!c.isSpace()) {
                out += c.toUpper();
            }
        }
        return out;
    }

    // This and the text below are references, so the caller's catalog and text must outlive the
    // Analyzer.
    const Catalog &m_catalog;
    const QString &m_text;
    QSet<QString> m_usedAliases;
    std::vector<std::unique_ptr<Scope>> m_scopes;
    // Finds the scope of a SELECT when ORDER BY is resolved; the scopes themselves are owned by
    // m_scopes.
    std::map<Select *, Scope *> m_selectScopes;
};

} // namespace

// The results are left in the statement and the Analyzer goes away with its scopes. The text must
// be the one the statement was parsed from, since positions in the tree are used to cut column
// names out of it.
void analyze(Statement &statement, const Catalog &catalog, const QString &text)
{
    Analyzer a(catalog, text);
    a.statement(statement);
}

} // namespace r13::oracle
