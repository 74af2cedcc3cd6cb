// Recursive-descent parser over the token list. Operator precedence is Oracle's, loosest first:
// OR, AND, NOT, then the comparisons and predicates (= <> < > <= >=, IS [NOT] NULL, [NOT]
// BETWEEN, [NOT] IN, [NOT] LIKE), then + - || and * / , then the signs. The logical and predicate
// levels have a function each (orExpr, andExpr, notExpr, predicate); the arithmetic levels are
// declared in the kBinaryOps table and read by one function (binary). The printers put explicit
// parentheses around every operation, so another dialect's precedence (SQLite's || binds tighter
// than *) never matters.
//
// Every later pass walks the tree recursively, so the parser bounds its depth: parentheses,
// subqueries, NOT, signs and each term of an arithmetic chain count one level, and a statement
// deeper than kMaxDepth is refused with a clear error instead of running out of stack. AND and
// OR chains are flat nodes with one argument per term: the long WHERE lists of generated SQL
// cost no depth at all.
#include "db/oracle/parser.h"

#include "db/oracle/lexer.h"

#include <QRegularExpression>
#include <QSet>
#include <optional>

namespace r13::oracle {

namespace {

// Binary operators by precedence level (higher binds tighter). || shares the level of + and -
// in Oracle (in SQLite it binds tighter than *).
struct BinaryOp {
    // Compared with a token's whole text in binaryLevel(), so a new operator works only if the
    // lexer delivers it as one symbol token.
    const char *symbol;
    // Starts at 1, because binaryLevel() answers 0 for a token that is no binary operator.
    int level;
};
// Only the levels matter here, not the order of the rows: binary() asks for one level at a time,
// and operators sharing a level are grouped from left to right, so a - b || c becomes (a - b) ||
// c.
constexpr BinaryOp kBinaryOps[] = {
    {"+", 1}, {"-", 1}, {"||", 1},
    {"*", 2}, {"/", 2},
};
// Must equal the highest level in kBinaryOps. binary() stops climbing here and reads its operands
// with unary(); if the table gained a level 3 while this stayed 2, those operators would be left
// unread and reported as unexpected tokens.
constexpr int kTopBinaryLevel = 2;

// Far beyond any statement a person writes (the module's deepest is under 20 levels) and far
// below what the stack of a worker thread takes through parser, analyser and printer.
constexpr int kMaxDepth = 200;

// Words that end an expression or a list and can never be an alias.
const QSet<QString> &reservedWords()
{
    // Upper case only, since isReserved() upper-cases the token before looking it up. A keyword
    // that can directly follow a table name or a select item has to be listed, or it would be
    // taken for an alias: without SET, UPDATE t SET a = 1 would give t the alias SET and then miss
    // the keyword. Words left out, such as NULLS, OVER or KEEP, remain usable as names.
    static const QSet<QString> words = {
        QStringLiteral("SELECT"), QStringLiteral("FROM"), QStringLiteral("WHERE"), QStringLiteral("GROUP"),
        QStringLiteral("HAVING"), QStringLiteral("ORDER"), QStringLiteral("UNION"), QStringLiteral("MINUS"),
        QStringLiteral("INTERSECT"), QStringLiteral("CONNECT"), QStringLiteral("START"), QStringLiteral("ON"),
        QStringLiteral("JOIN"), QStringLiteral("INNER"), QStringLiteral("LEFT"), QStringLiteral("RIGHT"),
        QStringLiteral("FULL"), QStringLiteral("CROSS"), QStringLiteral("NATURAL"), QStringLiteral("AND"),
        QStringLiteral("OR"), QStringLiteral("NOT"), QStringLiteral("THEN"), QStringLiteral("ELSE"),
        QStringLiteral("END"), QStringLiteral("WHEN"), QStringLiteral("AS"), QStringLiteral("IS"),
        QStringLiteral("IN"), QStringLiteral("LIKE"), QStringLiteral("BETWEEN"), QStringLiteral("NULL"),
        QStringLiteral("DISTINCT"), QStringLiteral("ALL"), QStringLiteral("WITH"), QStringLiteral("FOR"),
        QStringLiteral("BY"), QStringLiteral("INTO"), QStringLiteral("VALUES"), QStringLiteral("SET"),
        QStringLiteral("ESCAPE"), QStringLiteral("EXISTS"), QStringLiteral("CASE"), QStringLiteral("ASC"),
        QStringLiteral("DESC"), QStringLiteral("PRIOR"), QStringLiteral("OUTER"), QStringLiteral("USING"),
    };
    return words;
}

// Shows a token in an error message the way the user typed it. The text of a bind lacks its colon
// and that of a quoted identifier its double quotes, so both are put back here; the End token has
// nothing to show and gets a description.
QString quoteToken(const Token &t)
{
    if (t.kind == TokenKind::End)
        return QStringLiteral("end of statement");
    if (t.kind == TokenKind::Bind)
        return QStringLiteral("':%1'").arg(t.text);
    if (t.kind == TokenKind::QuotedIdentifier)
        return QStringLiteral("'\"%1\"'").arg(t.text);
    return QStringLiteral("'%1'").arg(t.text);
}

// Parses one statement from one text. The position m_i only moves forward: there is no
// backtracking, so each choice between two readings is made by looking ahead with peek(n) before
// anything is consumed. Errors leave through fail(), and the code after each such call relies on
// it not returning.
class Parser {
public:
    // The whole text is tokenized before parsing starts, so an error from the lexer comes ahead of
    // any syntax error, even one earlier in the text.
    explicit Parser(const QString &text) : m_tokens(tokenize(text)) {}

    // Chooses the statement kind by its first word and hands over to the matching method, which
    // consumes that word itself. Meant to be called once per Parser, as it reads through to the
    // end of the tokens.
    Statement statement()
    {
        Statement st;
        const Token &t = peek();
        // A leading parenthesis can only start a query here, as in (SELECT ...) UNION (SELECT
        // ...).
        if (t.isWord("SELECT") || t.isSymbol("(")) {
            st.kind = Statement::Kind::Query;
            st.query = query();
        } else if (t.isWord("WITH")) {
            fail(t.pos, QStringLiteral("WITH clause (common table expressions) is not supported"));
        } else if (t.isWord("INSERT")) {
            insertStatement(st);
        } else if (t.isWord("DELETE")) {
            deleteStatement(st);
        } else if (t.isWord("UPDATE")) {
            updateStatement(st);
        } else if (t.isWord("BEGIN")) {
            // A block reads its own terminators (the semicolon after END and an optional slash)
            // and checks for the end itself, so it returns before the common ending below.
            block(st);
            return st;
        } else if (t.kind == TokenKind::End) {
            fail(t.pos, QStringLiteral("empty statement"));
        } else {
            fail(t.pos, QStringLiteral("statement starting with %1 is not supported").arg(quoteToken(t)));
        }
        // A single trailing semicolon is tolerated, as people type it at the command line.
        if (peek().isSymbol(";"))
            advance();
        // Whatever the statement methods left unread is reported here: a clause in the wrong
        // place, a second statement after the semicolon, or a second semicolon.
        expectEnd();
        return st;
    }

private:
    // One level of the tree being parsed; see kMaxDepth.
    class Nested {
    public:
        // Takes more than one level at once for arithmetic chains, where binary() passes the
        // number of terms read so far.
        Nested(Parser &p, int levels = 1) : m_p(p), m_levels(levels)
        {
            m_p.m_depth += levels;
            if (m_p.m_depth > kMaxDepth) {
                // The destructor does not run for an object whose constructor throws, so the
                // levels are given back by hand before fail().
                m_p.m_depth -= levels;
                fail(m_p.peek().pos, QStringLiteral("statement nested too deeply (more than %1 levels of parentheses, "
                                                    "subqueries or operators)").arg(kMaxDepth));
            }
        }
        // Returns exactly what the constructor took, also when an error unwinds the parser, so
        // m_depth measures the current nesting and not the total: the arguments of f(a, b, c) each
        // take a level and release it before the next.
        ~Nested() { m_p.m_depth -= m_levels; }
        Nested(const Nested &) = delete;
        Nested &operator=(const Nested &) = delete;

    private:
        Parser &m_p;
        int m_levels;
    };

    // ---- token helpers ----
    const Token &peek(int ahead = 0) const
    {
        // Looking past the end yields the last token, so lookahead loops and calls such as peek(2)
        // need no bounds check of their own.
        const size_t i = std::min(m_i + size_t(ahead), m_tokens.size() - 1);
        return m_tokens[i];
    }
    const Token &advance()
    {
        // The reference stays valid after the move, because m_tokens is not changed once built.
        // Callers depend on this: they keep a token from peek() or advance() and read its text
        // after consuming more.
        const Token &t = m_tokens[m_i];
        // Stays on the last token instead of running past it, so calling it again at the end
        // returns that token again.
        if (m_i + 1 < m_tokens.size())
            ++m_i;
        return t;
    }
    // End offset of the token consumed last, or 0 before the first one. Nodes take their end from
    // it after their last part is read; calling it earlier would cut the node short.
    int lastEnd() const { return m_i > 0 ? m_tokens[m_i - 1].end : 0; }
    // Consumes only on a match and otherwise leaves the position alone, so optional words can be
    // tried one after another.
    bool acceptWord(const char *w)
    {
        if (peek().isWord(w)) {
            advance();
            return true;
        }
        return false;
    }
    bool acceptSymbol(const char *s)
    {
        if (peek().isSymbol(s)) {
            advance();
            return true;
        }
        return false;
    }
    void expectWord(const char *w)
    {
        if (!acceptWord(w))
            fail(peek().pos, QStringLiteral("expected %1 but found %2").arg(QLatin1String(w), quoteToken(peek())));
    }
    void expectSymbol(const char *s)
    {
        if (!acceptSymbol(s))
            fail(peek().pos, QStringLiteral("expected '%1' but found %2").arg(QLatin1String(s), quoteToken(peek())));
    }
    void expectEnd()
    {
        if (peek().kind != TokenKind::End)
            fail(peek().pos, QStringLiteral("unexpected %1 after the end of the statement").arg(quoteToken(peek())));
    }
    bool isReserved(const Token &t) const
    {
        // Only unquoted identifiers can be reserved: "ORDER" in double quotes is an ordinary name.
        // The comparison ignores case, so order and Order are reserved too.
        return t.kind == TokenKind::Identifier && reservedWords().contains(t.text.toString().toUpper());
    }
    bool isNameToken(const Token &t) const
    {
        return (t.kind == TokenKind::Identifier && !isReserved(t)) || t.kind == TokenKind::QuotedIdentifier;
    }
    // The parameter is the description used in the error message, such as "a column alias". The
    // result is the token's name(), not its raw text.
    QString expectName(const char *what)
    {
        const Token &t = peek();
        if (!isNameToken(t))
            fail(t.pos, QStringLiteral("expected %1 but found %2").arg(QLatin1String(what), quoteToken(t)));
        advance();
        return t.name();
    }
    // Whether a '(' at the current position opens a subquery.
    bool parenOpensQuery() const
    {
        // Skips a whole run of opening parentheses, so ((SELECT ...)) counts as a query while ((a
        // + b)) does not. Nothing is consumed. WITH is counted as well, so that query() gets it
        // and refuses it by name instead of it being read as an expression.
        int k = 0;
        while (peek(k).isSymbol("("))
            ++k;
        return k > 0 && (peek(k).isWord("SELECT") || peek(k).isWord("WITH"));
    }

    // ---- queries ----
    std::unique_ptr<Query> query()
    {
        // Subqueries, nested set operations and parenthesised branches come back through this
        // method, so this one guard counts them all.
        Nested level(*this);
        auto q = std::make_unique<Query>();
        q->pos = peek().pos;
        // Branches and operators form a flat list in written order: setOps[i] stands between
        // branches[i] and branches[i + 1], so there is always one branch more than there are
        // operators. A UNION ALL B MINUS C gives three branches and the operators UNION ALL and
        // MINUS.
        q->branches.push_back(queryTerm());
        for (;;) {
            const Token &t = peek();
            if (t.isWord("UNION")) {
                advance();
                q->setOps.push_back(acceptWord("ALL") ? QStringLiteral("UNION ALL") : QStringLiteral("UNION"));
            } else if (t.isWord("INTERSECT") || t.isWord("MINUS")) {
                advance();
                q->setOps.push_back(t.text.toString().toUpper());
            } else {
                break;
            }
            q->branches.push_back(queryTerm());
        }
        // Read here and not in select(), so an ORDER BY after the last branch belongs to the whole
        // set operation. A branch gets its own only inside parentheses, where it is a nested
        // query.
        if (peek().isWord("ORDER")) {
            advance();
            expectWord("BY");
            q->orderBy = orderList();
        }
        if (peek().isWord("FOR"))
            fail(peek().pos, QStringLiteral("FOR UPDATE is not supported"));
        return q;
    }

    // Fills exactly one of the two members: nested for a parenthesised query, select for a plain
    // one. The parentheses are thus kept in the tree, which matters for A MINUS (B UNION C), where
    // the grouping changes the result.
    Query::Branch queryTerm()
    {
        Query::Branch b;
        if (peek().isSymbol("(")) {
            advance();
            b.nested = query();
            expectSymbol(")");
            return b;
        }
        b.select = select();
        return b;
    }

    // Reads the clauses in one fixed order. A clause out of order is not diagnosed here: it stays
    // unread, and the caller reports it when it finds something other than what it expects.
    std::unique_ptr<Select> select()
    {
        auto s = std::make_unique<Select>();
        s->pos = peek().pos;
        // UNIQUE is Oracle's older spelling of DISTINCT and sets the same flag; ALL is the
        // default, so it is consumed and leaves no trace.
        expectWord("SELECT");
        if (acceptWord("DISTINCT") || acceptWord("UNIQUE"))
            s->distinct = true;
        else
            acceptWord("ALL");
        do {
            s->items.push_back(selectItem());
        } while (acceptSymbol(","));
        // INTO is reserved, so the last select item cannot have taken it as an alias and this
        // message is reached.
        if (peek().isWord("INTO"))
            fail(peek().pos, QStringLiteral("SELECT INTO is not supported"));
        // FROM is required: a SELECT without it is refused, and constants are selected from DUAL.
        expectWord("FROM");
        fromList(*s);
        if (acceptWord("WHERE"))
            s->where = expr();
        const Token &t = peek();
        if (t.isWord("CONNECT") || t.isWord("START"))
            fail(t.pos, QStringLiteral("hierarchical query (CONNECT BY / START WITH) is not supported"));
        if (acceptWord("GROUP")) {
            expectWord("BY");
            do {
                s->groupBy.push_back(expr());
            } while (acceptSymbol(","));
        }
        if (acceptWord("HAVING"))
            s->having = expr();
        return s;
    }

    SelectItem selectItem()
    {
        SelectItem item;
        item.pos = peek().pos;
        if (peek().isSymbol("*")) {
            advance();
            item.star = true;
            item.end = lastEnd();
            return item;
        }
        // alias.* and schema.table.*
        {
            int k = 0;
            QStringList parts;
            // Looks ahead without consuming, since only the token after the last point tells a
            // star from a column. For s.t.* the parts are s and t, k ends at 4 and the five tokens
            // 0 to 4 are consumed; for s.t.c the token at 4 is a name, nothing is consumed and
            // expr() reads the item from its start.
            while (isNameToken(peek(k)) && peek(k + 1).isSymbol(".")) {
                parts << peek(k).name();
                k += 2;
            }
            if (!parts.isEmpty() && peek(k).isSymbol("*")) {
                for (int j = 0; j <= k; ++j)
                    advance();
                item.star = true;
                item.starQualifier = parts;
                item.end = lastEnd();
                return item;
            }
        }
        item.expr = expr();
        // Taken before the alias is read, so pos to end covers the expression alone: in a + b AS
        // total it stops after b.
        item.end = lastEnd();
        if (acceptWord("AS"))
            item.alias = expectName("a column alias");
        else if (isNameToken(peek()))
            item.alias = advance().name();
        return item;
    }

    void fromList(Select &s)
    {
        // Comma items and joins go into one flat list in written order. A joined item carries its
        // own join kind and ON condition; an item after a comma, like the first, keeps the
        // defaults of FromItem.
        s.from.push_back(fromItem());
        for (;;) {
            const Token &t = peek();
            if (t.isSymbol(",")) {
                advance();
                s.from.push_back(fromItem());
                continue;
            }
            FromItem::Join join;
            if (t.isWord("JOIN")) {
                advance();
                join = FromItem::Join::Inner;
            } else if (t.isWord("INNER") && peek(1).isWord("JOIN")) {
                // INNER is consumed only together with the JOIN seen after it. LEFT needs no such
                // lookahead: it is reserved, so after a table it can only begin a join.
                advance();
                advance();
                join = FromItem::Join::Inner;
            } else if (t.isWord("LEFT")) {
                advance();
                acceptWord("OUTER");
                expectWord("JOIN");
                join = FromItem::Join::Left;
            } else if (t.isWord("RIGHT") || t.isWord("FULL") || t.isWord("CROSS") || t.isWord("NATURAL")) {
                fail(t.pos, QStringLiteral("%1 JOIN is not supported").arg(t.text.toString().toUpper()));
            } else {
                break;
            }
            auto item = fromItem();
            item->join = join;
            // Each join read here must have a condition; a join with USING stops at this line.
            expectWord("ON");
            item->on = expr();
            s.from.push_back(std::move(item));
        }
    }

    std::unique_ptr<FromItem> fromItem()
    {
        auto f = std::make_unique<FromItem>();
        f->pos = peek().pos;
        if (peek().isSymbol("(")) {
            // Tested before the parenthesis is consumed, because parenOpensQuery() counts from the
            // current position. Parenthesised joins such as (a JOIN b ON ...) are refused here.
            if (!parenOpensQuery())
                fail(peek().pos, QStringLiteral("expected a table or a subquery but found '('"));
            advance();
            f->query = query();
            expectSymbol(")");
        } else {
            const QString first = expectName("a table name");
            if (acceptSymbol(".")) {
                f->schema = first;
                f->table = expectName("a table name");
                if (peek().isSymbol("."))
                    fail(peek().pos, QStringLiteral("table names with more than two parts are not supported"));
            } else {
                f->table = first;
            }
            // Only the unqualified name counts as the one-row table: s.DUAL is an ordinary table
            // of schema s.
            f->dual = f->schema.isEmpty() && f->table == QLatin1String("DUAL");
        }
        if (peek().isWord("AS"))
            fail(peek().pos, QStringLiteral("AS before a table alias is not Oracle syntax"));
        if (isNameToken(peek()))
            f->alias = advance().name();
        else
            f->alias = f->table;
        // Without a written alias the table name serves as one, so later code can look up a
        // qualifier in alias alone. For a subquery without an alias both are empty.
        return f;
    }

    // Serves both the ORDER BY of a query and the one inside OVER (...).
    std::vector<OrderItem> orderList()
    {
        std::vector<OrderItem> list;
        do {
            OrderItem o;
            o.expr = expr();
            if (acceptWord("DESC"))
                o.desc = true;
            else
                acceptWord("ASC");
            if (acceptWord("NULLS")) {
                if (acceptWord("FIRST")) {
                    // 1 stands for NULLS FIRST and 2 for NULLS LAST. Without the clause the field
                    // keeps its default, so the unstated case can be told from both; it matters
                    // because Oracle and SQLite place nulls differently by default.
                    o.nulls = 1;
                } else {
                    expectWord("LAST");
                    o.nulls = 2;
                }
            }
            list.push_back(std::move(o));
        } while (acceptSymbol(","));
        return list;
    }

    // ---- expressions ----
    ExprPtr expr()
    {
        // Parentheses, function arguments, IN list members and CASE parts all return to this
        // method, so their nesting is counted here. Operands of comparisons go straight to
        // additive() and cost nothing extra.
        Nested level(*this);
        return orExpr();
    }

    // a AND b AND c is one node with three arguments.
    ExprPtr logical(Expr::Kind kind, const char *word, ExprPtr (Parser::*operand)())
    {
        ExprPtr first = (this->*operand)();
        if (!peek().isWord(word))
            return first;
        // Reads first->pos before the move on the next line, which leaves first null. The other
        // methods that build a node around a finished left operand keep the same order.
        auto e = std::make_unique<Expr>(kind, first->pos);
        e->args.push_back(std::move(first));
        while (acceptWord(word))
            e->args.push_back((this->*operand)());
        e->end = lastEnd();
        return e;
    }

    ExprPtr orExpr() { return logical(Expr::Kind::Or, "OR", &Parser::andExpr); }
    ExprPtr andExpr() { return logical(Expr::Kind::And, "AND", &Parser::notExpr); }

    ExprPtr notExpr()
    {
        if (peek().isWord("NOT")) {
            Nested level(*this);
            auto e = std::make_unique<Expr>(Expr::Kind::Not, advance().pos);
            // Calls itself, so NOT NOT a is accepted, and reads a whole predicate as its operand:
            // NOT a = b means NOT (a = b).
            e->args.push_back(notExpr());
            e->end = lastEnd();
            return e;
        }
        return predicate();
    }

    // Reads at most one comparison or predicate after the left operand. These do not chain: in a =
    // b = c the second = stays unread and is reported by the caller.
    ExprPtr predicate()
    {
        if (peek().isWord("EXISTS")) {
            auto e = std::make_unique<Expr>(Expr::Kind::Exists, advance().pos);
            expectSymbol("(");
            e->query = query();
            expectSymbol(")");
            e->end = lastEnd();
            return e;
        }
        ExprPtr left = additive();
        // Refers to the token right after the left operand, and still does once that token is
        // consumed; the tests for =, IS and NOT below all look at this one token.
        const Token &t = peek();
        static const char *const compareOps[] = {"=", "<>", "!=", "^=", "<", ">", "<=", ">="};
        for (const char *op : compareOps) {
            if (t.isSymbol(op)) {
                advance();
                if (peek().isWord("ANY") || peek().isWord("ALL") || peek().isWord("SOME"))
                    fail(peek().pos, QStringLiteral("comparison with %1 is not supported").arg(peek().text.toString().toUpper()));
                auto e = std::make_unique<Expr>(Expr::Kind::Compare, left->pos);
                QString o = QLatin1String(op);
                // The three spellings of "not equal" become one, so later passes have only <> to
                // handle.
                if (o == QLatin1String("!=") || o == QLatin1String("^="))
                    o = QStringLiteral("<>");
                e->text = o;
                e->args.push_back(std::move(left));
                e->args.push_back(additive());
                e->end = lastEnd();
                return e;
            }
        }
        if (t.isWord("IS")) {
            advance();
            auto e = std::make_unique<Expr>(Expr::Kind::IsNull, left->pos);
            e->negated = acceptWord("NOT");
            expectWord("NULL");
            e->args.push_back(std::move(left));
            e->end = lastEnd();
            return e;
        }
        bool negated = false;
        // Consumed only when one of the three predicates follows. Any other NOT in this place is
        // left for the caller to reject.
        if (t.isWord("NOT") && (peek(1).isWord("BETWEEN") || peek(1).isWord("IN") || peek(1).isWord("LIKE"))) {
            advance();
            negated = true;
        }
        const Token &op = peek();
        if (op.isWord("BETWEEN")) {
            advance();
            auto e = std::make_unique<Expr>(Expr::Kind::Between, left->pos);
            e->negated = negated;
            e->args.push_back(std::move(left));
            // The bounds are read with additive() and not expr(), which would take the AND between
            // them as a logical operator. In x BETWEEN 1 AND 5 AND y = 2 the first AND separates
            // the bounds, and the second is left for andExpr.
            e->args.push_back(additive());
            expectWord("AND");
            e->args.push_back(additive());
            e->end = lastEnd();
            return e;
        }
        if (op.isWord("IN")) {
            advance();
            if (!peek().isSymbol("("))
                fail(peek().pos, QStringLiteral("expected '(' after IN but found %1").arg(quoteToken(peek())));
            // Decided while the parenthesis is still the current token, as parenOpensQuery()
            // requires.
            const bool sub = parenOpensQuery();
            advance();
            auto e = std::make_unique<Expr>(sub ? Expr::Kind::InQuery : Expr::Kind::InList, left->pos);
            e->negated = negated;
            // The tested value is always args[0]. In the list form the members follow it, so x IN
            // (1, 2, 3) has four arguments; in the subquery form it stays alone and the query is
            // in e->query.
            e->args.push_back(std::move(left));
            if (sub) {
                e->query = query();
            } else {
                do {
                    e->args.push_back(expr());
                } while (acceptSymbol(","));
            }
            expectSymbol(")");
            e->end = lastEnd();
            return e;
        }
        if (op.isWord("LIKE")) {
            advance();
            auto e = std::make_unique<Expr>(Expr::Kind::Like, left->pos);
            e->negated = negated;
            // args[0] is the value and args[1] the pattern; a third argument is present only if
            // ESCAPE was written.
            e->args.push_back(std::move(left));
            e->args.push_back(additive());
            if (acceptWord("ESCAPE"))
                e->args.push_back(additive());
            e->end = lastEnd();
            return e;
        }
        if (negated)
            fail(op.pos, QStringLiteral("unexpected %1 after NOT").arg(quoteToken(op)));
        return left;
    }

    int binaryLevel(const Token &t) const
    {
        // Needed because the text of a quoted identifier comes without its quotes: a column named
        // "+" would otherwise match the operator.
        if (t.kind != TokenKind::Symbol)
            return 0;
        for (const BinaryOp &op : kBinaryOps)
            if (t.text == QLatin1String(op.symbol))
                return op.level;
        return 0;
    }

    ExprPtr additive() { return binary(1); }

    // Reads a chain of operators of one level, taking operands from the next tighter level. For a
    // + b * c - d, level 1 reads a, then + with b * c from level 2, then - with d, giving ((a + (b
    // * c)) - d).
    ExprPtr binary(int level)
    {
        ExprPtr left = level >= kTopBinaryLevel ? unary() : binary(level + 1);
        // The chain is built without recursion, but it is a left-deep tree: each term is a level.
        std::optional<Nested> terms;
        int count = 0;
        while (binaryLevel(peek()) == level) {
            terms.reset();
            // The guard is replaced, not added to: after three operators the chain holds 3 levels,
            // not 1 + 2 + 3. In the WHERE clause of a top-level SELECT the query and the
            // expression already hold 2, so a chain of plain names may have 198 operators; the
            // next one brings the depth to 201 and is refused.
            terms.emplace(*this, ++count);
            const Token &op = advance();
            auto e = std::make_unique<Expr>(Expr::Kind::Binary, left->pos);
            e->text = op.text.toString();
            e->args.push_back(std::move(left));
            e->args.push_back(level >= kTopBinaryLevel ? unary() : binary(level + 1));
            e->end = lastEnd();
            // The finished operation becomes the left operand of the next one, which makes a - b -
            // c mean (a - b) - c.
            left = std::move(e);
        }
        return left;
    }

    // A sign binds tighter than any binary operator, so -a * b is (-a) * b. It stays a node of its
    // own even before a number: -5 is a Unary over the Number 5. Repeated signs nest, one level
    // each.
    ExprPtr unary()
    {
        if (peek().isSymbol("-") || peek().isSymbol("+")) {
            Nested level(*this);
            const Token &op = advance();
            auto e = std::make_unique<Expr>(Expr::Kind::Unary, op.pos);
            e->text = op.text.toString();
            e->args.push_back(unary());
            e->end = lastEnd();
            return e;
        }
        if (peek().isWord("PRIOR"))
            fail(peek().pos, QStringLiteral("PRIOR is not supported"));
        return primary();
    }

    // Reads one operand. The symbols and reserved words that cannot start one break out of the
    // switch to the common error at the end.
    ExprPtr primary()
    {
        const Token &t = peek();
        switch (t.kind) {
        case TokenKind::Number: {
            advance();
            auto e = std::make_unique<Expr>(Expr::Kind::Number, t.pos);
            e->text = t.text.toString();
            e->end = t.end;
            return e;
        }
        case TokenKind::String: {
            advance();
            // '' is NULL in Oracle.
            auto e = std::make_unique<Expr>(t.text.size() == 2 ? Expr::Kind::Null : Expr::Kind::String, t.pos);
            e->text = t.text.toString();
            e->end = t.end;
            return e;
        }
        case TokenKind::Bind: {
            advance();
            auto e = std::make_unique<Expr>(Expr::Kind::Bind, t.pos);
            // Bind names do not depend on case, so :id and :ID become the same name.
            e->text = t.text.toString().toUpper();
            e->end = t.end;
            return e;
        }
        case TokenKind::Symbol:
            if (t.isSymbol("(")) {
                // Both branches start at the same parenthesis, and the choice must come before it
                // is consumed.
                if (parenOpensQuery()) {
                    advance();
                    auto e = std::make_unique<Expr>(Expr::Kind::Subquery, t.pos);
                    e->query = query();
                    expectSymbol(")");
                    e->end = lastEnd();
                    return e;
                }
                advance();
                ExprPtr inner = expr();
                if (peek().isSymbol(","))
                    fail(peek().pos, QStringLiteral("expression lists in parentheses are not supported"));
                expectSymbol(")");
                // Parentheses leave no node: the grouping survives only in the shape of the tree,
                // and the inner expression keeps its own pos and end, which exclude them.
                return inner;
            }
            break;
        case TokenKind::Identifier:
            if (t.isWord("NULL")) {
                advance();
                auto e = std::make_unique<Expr>(Expr::Kind::Null, t.pos);
                e->end = t.end;
                return e;
            }
            if (t.isWord("CASE"))
                return caseExpr();
            // Stops a keyword from becoming a column name, so a missing operand, as in WHERE a =
            // ORDER BY b, is reported at the keyword.
            if (isReserved(t))
                break;
            return nameOrCall();
        case TokenKind::QuotedIdentifier:
            return nameOrCall();
        case TokenKind::End:
            fail(t.pos, QStringLiteral("unexpected end of statement"));
        }
        fail(t.pos, QStringLiteral("unexpected %1").arg(quoteToken(t)));
    }

    // Stores the branches as WHEN, THEN pairs in args, with the ELSE value last. CASE x WHEN 1
    // THEN 'a' WHEN 2 THEN 'b' ELSE 'c' END has x in caseBase and five arguments; hasElse says
    // that the last one is not part of a pair.
    ExprPtr caseExpr()
    {
        auto e = std::make_unique<Expr>(Expr::Kind::Case, advance().pos);
        if (!peek().isWord("WHEN"))
            e->caseBase = expr();
        // The loop below would accept having no branch at all, so the first WHEN is demanded here.
        if (!peek().isWord("WHEN"))
            fail(peek().pos, QStringLiteral("expected WHEN but found %1").arg(quoteToken(peek())));
        while (acceptWord("WHEN")) {
            e->args.push_back(expr());
            expectWord("THEN");
            e->args.push_back(expr());
        }
        if (acceptWord("ELSE")) {
            e->args.push_back(expr());
            e->hasElse = true;
        }
        expectWord("END");
        e->end = lastEnd();
        return e;
    }

    // Reads a column reference or a function call; both start with a dotted path and differ only
    // in what follows it. The caller has already checked that the current token is a name, since
    // it is consumed here without a test.
    ExprPtr nameOrCall()
    {
        const Token &first = advance();
        QStringList path{first.name()};
        // The point is consumed only if a name follows it, so a.* keeps its point for the check
        // below.
        while (peek().isSymbol(".") && isNameToken(peek(1))) {
            advance();
            path << advance().name();
        }
        if (peek().isSymbol(".") && peek(1).isSymbol("*"))
            fail(peek().pos, QStringLiteral("'.*' is only allowed in a select list"));
        const QString joined = path.join(QLatin1Char('.'));
        // The leading point in the comparison means that only a qualified name such as seq.NEXTVAL
        // is refused; a plain column called NEXTVAL passes.
        if (joined.endsWith(QLatin1String(".NEXTVAL")) || joined.endsWith(QLatin1String(".CURRVAL")))
            fail(first.pos, QStringLiteral("sequence %1 is not supported").arg(joined));
        // The kind is tested too, because a quoted "ROWNUM" or "LEVEL" is an ordinary column name.
        if (path.size() == 1 && first.kind == TokenKind::Identifier &&
            (path[0] == QLatin1String("ROWNUM") || path[0] == QLatin1String("ROWID") || path[0] == QLatin1String("LEVEL")))
            fail(first.pos, QStringLiteral("pseudo-column %1 is not supported").arg(path[0]));
        // name(+): the outer-join mark
        if (peek().isSymbol("(") && peek(1).isSymbol("+") && peek(2).isSymbol(")")) {
            advance();
            advance();
            advance();
            auto e = std::make_unique<Expr>(Expr::Kind::Name, first.pos);
            e->path = path;
            e->outerMark = true;
            e->end = lastEnd();
            return e;
        }
        if (!peek().isSymbol("(")) {
            auto e = std::make_unique<Expr>(Expr::Kind::Name, first.pos);
            e->path = path;
            e->end = lastEnd();
            return e;
        }
        advance();
        auto e = std::make_unique<Expr>(Expr::Kind::Call, first.pos);
        e->path = path;
        if (path.size() == 1 && path[0] == QLatin1String("TRIM") &&
            (peek().isWord("LEADING") || peek().isWord("TRAILING") || peek().isWord("BOTH")))
            fail(peek().pos, QStringLiteral("TRIM with %1 is not supported").arg(peek().text.toString().toUpper()));
        // Checked only once a parenthesis has followed, so a column named CAST or EXTRACT is still
        // accepted as a name.
        if (path.size() == 1 && (path[0] == QLatin1String("CAST") || path[0] == QLatin1String("EXTRACT")))
            fail(first.pos, QStringLiteral("%1 is not supported").arg(path[0]));
        // COUNT(*) is marked by starArg with args left empty, which keeps it distinct from a call
        // with empty parentheses.
        if (peek().isSymbol("*")) {
            advance();
            e->starArg = true;
        } else if (!peek().isSymbol(")")) {
            if (acceptWord("DISTINCT"))
                e->distinct = true;
            else
                acceptWord("ALL");
            do {
                e->args.push_back(expr());
                if (peek().isWord("FROM"))
                    fail(peek().pos, QStringLiteral("FROM inside %1(...) is not supported").arg(joined));
            } while (acceptSymbol(","));
        }
        expectSymbol(")");
        if (peek().isWord("KEEP") || peek().isWord("WITHIN"))
            fail(peek().pos, QStringLiteral("%1 after an aggregate is not supported").arg(peek().text.toString().toUpper()));
        if (acceptWord("OVER")) {
            // Needed as a separate flag because OVER () is valid with neither a partition nor an
            // order, and would otherwise look like a plain call.
            e->hasOver = true;
            expectSymbol("(");
            if (acceptWord("PARTITION")) {
                expectWord("BY");
                do {
                    e->partitionBy.push_back(expr());
                } while (acceptSymbol(","));
            }
            if (acceptWord("ORDER")) {
                expectWord("BY");
                e->overOrderBy = orderList();
            }
            if (peek().isWord("ROWS") || peek().isWord("RANGE"))
                fail(peek().pos, QStringLiteral("window frame (%1) is not supported").arg(peek().text.toString().toUpper()));
            expectSymbol(")");
        }
        e->end = lastEnd();
        return e;
    }

    // ---- other statements ----
    std::unique_ptr<FromItem> tableName()
    {
        auto f = std::make_unique<FromItem>();
        f->pos = peek().pos;
        const QString first = expectName("a table name");
        if (acceptSymbol(".")) {
            f->schema = first;
            f->table = expectName("a table name");
        } else {
            f->table = first;
        }
        if (isNameToken(peek()))
            f->alias = advance().name();
        else
            f->alias = f->table;
        return f;
    }

    void insertStatement(Statement &st)
    {
        st.kind = Statement::Kind::Insert;
        advance();
        expectWord("INTO");
        st.target = tableName();
        // A parenthesis after the table opens either the column list or a query: INSERT INTO t (a,
        // b) ... against INSERT INTO t (SELECT ...). Without a list, insertColumns stays empty.
        if (peek().isSymbol("(") && !parenOpensQuery()) {
            advance();
            do {
                // Recorded before expectName() moves on. The two lists grow together, so
                // insertColumnPos[i] is where insertColumns[i] was written.
                st.insertColumnPos.push_back(peek().pos);
                st.insertColumns.push_back(expectName("a column name"));
            } while (acceptSymbol(","));
            expectSymbol(")");
        }
        if (acceptWord("VALUES")) {
            expectSymbol("(");
            do {
                st.values.push_back(expr());
            } while (acceptSymbol(","));
            expectSymbol(")");
        } else if (peek().isWord("SELECT") || peek().isSymbol("(")) {
            st.query = query();
        } else {
            fail(peek().pos, QStringLiteral("expected VALUES or SELECT but found %1").arg(quoteToken(peek())));
        }
        if (peek().isWord("RETURNING"))
            fail(peek().pos, QStringLiteral("RETURNING is not supported"));
    }

    void deleteStatement(Statement &st)
    {
        st.kind = Statement::Kind::Delete;
        advance();
        acceptWord("FROM");  // optional in Oracle
        st.target = tableName();
        if (acceptWord("WHERE"))
            st.where = expr();
    }

    void updateStatement(Statement &st)
    {
        st.kind = Statement::Kind::Update;
        advance();
        st.target = tableName();
        expectWord("SET");
        do {
            // Three lists run in parallel: updateColumns[i] is set to values[i], and its name was
            // written at updateColumnPos[i]. One pass of the loop must add to each of them.
            st.updateColumnPos.push_back(peek().pos);
            st.updateColumns.push_back(expectName("a column name"));
            expectSymbol("=");
            st.values.push_back(expr());
        } while (acceptSymbol(","));
        if (acceptWord("WHERE"))
            st.where = expr();
    }

    // Reads BEGIN call; call; END, where each call is stored in st.calls in the order written.
    void block(Statement &st)
    {
        st.kind = Statement::Kind::Block;
        advance();
        while (!peek().isWord("END")) {
            const Token &t = peek();
            // Without this test a missing END would be reported as a misplaced token instead of by
            // its own message.
            if (t.kind == TokenKind::End)
                fail(t.pos, QStringLiteral("PL/SQL block without END"));
            if (!isNameToken(t))
                fail(t.pos, QStringLiteral("only procedure calls are supported in a PL/SQL block, found %1").arg(quoteToken(t)));
            // Returns a Name node, not a Call, for a procedure written without parentheses, as in
            // BEGIN pkg.init; END; so st.calls can hold both kinds.
            ExprPtr call = nameOrCall();
            if (call->outerMark || call->hasOver)
                fail(call->pos, QStringLiteral("only procedure calls are supported in a PL/SQL block"));
            st.calls.push_back(std::move(call));
            if (!peek().isSymbol(";"))
                fail(peek().pos, QStringLiteral("only procedure calls are supported in a PL/SQL block, found %1").arg(quoteToken(peek())));
            advance();
        }
        advance();  // END
        // The label is skipped without being compared with anything.
        if (isNameToken(peek()))
            advance();  // END label
        acceptSymbol(";");
        // The slash is what SQL*Plus uses to run a block, and is often pasted along with it.
        if (peek().isSymbol("/"))
            advance();
        expectEnd();
        if (st.calls.empty())
            fail(peek().pos, QStringLiteral("PL/SQL block without statements"));
    }

    // peek() and advance() rely on this list not being empty, and the end checks on its last token
    // being of kind End.
    std::vector<Token> m_tokens;
    // Index of the next token to read; only advance() changes it.
    size_t m_i = 0;
    // Levels held by the living Nested objects, and by nothing else.
    int m_depth = 0;
};

// SET ROLE is read from the raw text, not from tokens: the password is one word of letters and
// digits that may start with a digit, and no error message may ever quote it.
bool parseSetRole(const QString &text, Statement &st)
{
    static const QRegularExpression head(QStringLiteral(R"(^\s*SET\b)"), QRegularExpression::CaseInsensitiveOption);
    const auto h = head.match(text);
    if (!h.hasMatch())
        return false;
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*SET\s+ROLE\s+([A-Za-z][A-Za-z0-9_$#]*|"[^"]+")\s+IDENTIFIED\s+BY\s+([A-Za-z0-9_$#]+|"[^"]+")\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(text);
    // The message is a fixed text and holds nothing of the input, since the part that did not
    // match may contain the password.
    if (!m.hasMatch())
        fail(int(h.capturedStart()), QStringLiteral("only SET ROLE role IDENTIFIED BY password is supported"));
    st.kind = Statement::Kind::SetRole;
    const QString role = m.captured(1);
    // Follows the rule for Oracle names: app_role becomes APP_ROLE, while a name in double quotes
    // loses the quotes and keeps its case.
    st.role = role.startsWith(QLatin1Char('"')) ? role.mid(1, role.size() - 2) : role.toUpper();
    const QString pw = m.captured(2);
    // Passwords are case-sensitive: kept as typed.
    st.password = pw.startsWith(QLatin1Char('"')) ? pw.mid(1, pw.size() - 2) : pw;
    return true;
}

} // namespace

// Positions stored in the statement are offsets into this text. SET ROLE is tried before a Parser
// exists, because the constructor tokenizes the text and a lexer error could come up on the
// password.
Statement parse(const QString &text)
{
    Statement st;
    if (parseSetRole(text, st))
        return st;
    Parser p(text);
    return p.statement();
}

} // namespace r13::oracle
