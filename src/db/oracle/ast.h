// Syntax tree of one Oracle statement, as the parser builds it and the analyser annotates it
// (resolved columns, value kinds, result columns). Nodes own their children.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace r13::oracle {

// The kind of value an expression yields, as far as the translator can tell.
enum class ValueKind { Unknown, Null, Number, Text, Date, Blob };

struct ValueType {
    ValueKind kind = ValueKind::Unknown;
    bool integral = false;  // a number known to hold whole values only (stored as SQLite INTEGER)
    QString decl;           // Oracle declared type of a column ("NUMBER(10)", "DATE"); may be empty
};

struct Query;
struct Select;
struct FromItem;
struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct OrderItem {
    ExprPtr expr;
    bool desc = false;
    int nulls = 0;  // 0 Oracle's default, 1 NULLS FIRST, 2 NULLS LAST
    // Set by the analyser: the result column this item names (ORDER BY of a query), or -1.
    int outputColumn = -1;
};

struct Expr {
    enum class Kind {
        Number, String, Null, Bind,
        Name,        // a dotted name: column, pseudo-column or routine without arguments
        Call,        // name(args), aggregates and window functions included
        Unary,       // - x, + x
        Binary,      // arithmetic and ||
        Compare,     // = <> < > <= >=
        Not, And, Or,
        IsNull,      // negated: IS NOT NULL
        Between,     // args: value, low, high
        InList,      // args: value, items...
        InQuery,     // args: value; query
        Like,        // args: value, pattern [, escape]
        Exists,      // query
        Case,        // see caseBase, args: when, then, ... [else]
        Subquery,    // scalar subquery
    };

    Kind kind;
    int pos = -1;  // offset of the first token in the Oracle text
    int end = -1;  // offset after the last token
    QString text;  // literal as written, operator, bind name (upper-cased)
    QStringList path;  // Name, Call: the parts, unquoted ones upper-cased
    bool outerMark = false;  // Name followed by (+)
    bool negated = false;    // NOT BETWEEN / NOT IN / NOT LIKE / IS NOT NULL
    bool distinct = false;   // aggregate with DISTINCT
    bool starArg = false;    // COUNT(*)
    bool hasElse = false;    // Case
    ExprPtr caseBase;        // CASE x WHEN ...
    std::vector<ExprPtr> args;
    std::unique_ptr<Query> query;
    bool hasOver = false;
    std::vector<ExprPtr> partitionBy;
    std::vector<OrderItem> overOrderBy;

    // Set by the analyser.
    enum class Meaning { Unresolved, Column, OutputColumn, Sysdate, User, Routine, Builtin };
    Meaning meaning = Meaning::Unresolved;
    FromItem *source = nullptr;  // Column: the FROM item it belongs to
    QString column;              // Column: its name in that item
    ValueType type;

    explicit Expr(Kind k, int p = -1) : kind(k), pos(p) {}
};

struct SelectItem {
    ExprPtr expr;             // null for * and alias.*
    bool star = false;
    QStringList starQualifier;  // alias.* / schema.table.*
    QString alias;            // as the statement returns it; empty when none was written
    int pos = -1;
    int end = -1;
};

struct ColumnInfo {
    QString name;
    ValueType type;
};

struct FromItem {
    int pos = -1;
    QString schema, table;          // a table (schema may be empty)
    QString database;               // set by the analyser: the SQLite database of the schema
    std::unique_ptr<Query> query;   // or an inline view
    bool dual = false;
    QString alias;                  // the name the statement uses for it
    enum class Join { Comma, Inner, Left } join = Join::Comma;  // how an ANSI join attached it
    ExprPtr on;

    // Set by the analyser and the outer-join rewrite.
    std::vector<ColumnInfo> columns;
    QString printAlias;             // unique within the statement
    bool outerJoined = false;       // some WHERE conjunct marks it with (+)
    std::vector<Expr *> onConditions;
    std::vector<FromItem *> dependsOn;
};

struct Select {
    int pos = -1;
    bool distinct = false;
    std::vector<SelectItem> items;
    std::vector<std::unique_ptr<FromItem>> from;
    ExprPtr where;
    std::vector<ExprPtr> groupBy;
    ExprPtr having;

    // Set by the analyser: the result columns with * expanded (source items kept for printing).
    struct Output {
        QString name;
        ValueType type;
        Expr *expr = nullptr;       // the item's expression, or null for a column of a *
        FromItem *starSource = nullptr;
        QString starColumn;
    };
    std::vector<Output> outputs;
    std::vector<Expr *> whereConditions;  // WHERE conjuncts left after the outer-join rewrite
    std::vector<FromItem *> joinOrder;    // FROM items in the order they are printed
};

struct Query {
    int pos = -1;
    // Branches joined by set operators; a branch is a SELECT or a parenthesised query.
    struct Branch {
        std::unique_ptr<Select> select;
        std::unique_ptr<Query> nested;
    };
    std::vector<Branch> branches;
    std::vector<QString> setOps;  // between branches: "UNION ALL", "UNION", "INTERSECT", "MINUS"
    std::vector<OrderItem> orderBy;

    std::vector<ColumnInfo> columns;  // set by the analyser
};

struct Statement {
    enum class Kind { Query, Insert, Delete, Update, Block, SetRole };
    Kind kind = Kind::Query;
    std::unique_ptr<Query> query;  // Query; Insert ... SELECT

    // Insert, Delete, Update: the target table
    std::unique_ptr<FromItem> target;
    std::vector<QString> insertColumns;
    std::vector<int> insertColumnPos;
    std::vector<ExprPtr> values;          // Insert VALUES; Update: assigned values
    std::vector<QString> updateColumns;
    std::vector<int> updateColumnPos;
    ExprPtr where;

    std::vector<ExprPtr> calls;           // Block: the procedure calls, in order
    QString role, password;               // SetRole
};

} // namespace r13::oracle
