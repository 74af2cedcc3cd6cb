// The walk both printers share: an analysed statement written as SQL, one function per node kind,
// every operation in parentheses so that the precedence of the Oracle text is kept whatever the
// dialect's precedence is. What the dialects write alike is written here once; what one writes
// its own way is a virtual function the dialect's printer (printer.cpp, mariadbprinter.cpp)
// gives. A printer is used for one statement.
#pragma once

#include "db/oracle/ast.h"
#include "db/oracle/translator.h"

#include <utility>
#include <vector>

namespace r13::oracle {

struct Builtin;

class SqlPrinter {
public:
    Translation statement(const Statement &st);

    // The expression in the dialect.
    virtual QString expr(const Expr &e);
    // A result of CASE/DECODE/NVL converted to the kind of the whole expression.
    virtual QString result(const Expr &e, const ValueType &type) = 0;

protected:
    ~SqlPrinter() = default;

    // ---- what each dialect writes its own way ----
    // A statement of stored routine calls, and SET ROLE.
    virtual QString block(const Statement &st) = 0;
    virtual QString setRole(const Statement &st) = 0;
    // A member of a set operation that is itself a query in parentheses.
    virtual QString nestedBranch(const Query &nested) = 0;
    // What follows " ORDER BY " for a query, and in OVER (...).
    virtual QString queryOrder(const Query &q) = 0;
    virtual QString orderList(const std::vector<OrderItem> &items) = 0;
    // The tables of a FROM clause in their join order; the default writes JOINs where the text has
    // them, commas otherwise, and the (+) joins as LEFT JOINs in place.
    virtual QString fromList(const Select &s);
    // A query in FROM, parenthesised.
    virtual QString fromQuery(const Query &q);
    // A string literal, an operand of an arithmetic operation, and the two sides of a comparison
    // converted as Oracle converts them.
    virtual QString stringLiteral(const Expr &e) = 0;
    virtual QString numberOperand(const Expr &e) = 0;
    virtual std::pair<QString, QString> comparePair(const Expr &a, const Expr &b) = 0;
    virtual QString binary(const Expr &e) = 0;
    // AND, OR: the default keeps the tree's nesting.
    virtual QString logical(const Expr &e);
    // x IN (list): the default converts x as its comparison with the last item does.
    virtual QString inList(const Expr &e);
    virtual QString like(const Expr &e) = 0;
    // A scalar subquery: the default is the query in parentheses.
    virtual QString scalarSubquery(const Expr &e);
    virtual QString sysdate() = 0;
    virtual QString user() = 0;
    // How a stored routine is named, and a built-in written without OVER (...).
    virtual QString routinePath(const Expr &e) = 0;
    virtual QString builtinCall(const Expr &e, const Builtin &b) = 0;

    // ---- the shared walk ----
    static QString quoteName(const QString &name);
    QString query(const Query &q);
    QString select(const Select &s);
    QString fromItem(const FromItem &f);
    static QString tableRef(const FromItem &f);
    QString name(const Expr &e);
    QString call(const Expr &e);
    QString routineCall(const Expr &e);
    QString caseExpr(const Expr &e);
    // The parts of a || chain, left to right.
    static void concatParts(const Expr &e, std::vector<const Expr *> &parts);
    // A number literal as Oracle writes it as text.
    static QString numberLiteralText(const Expr &e);
};

} // namespace r13::oracle
