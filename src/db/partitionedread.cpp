// Reading a sorted query in parts of its leading sort key; see partitionedread.h.
#include "db/partitionedread.h"

#include "core/error.h"
#include "db/connection.h"
#include "db/oracle/lexer.h"
#include "db/query.h"

#include <algorithm>
#include <optional>

namespace r13::db {

namespace {

// A bound of a part; null for an open end.
void setBound(Query &q, const char *name, std::optional<double> value)
{
    Param &p = q.paramByName(QLatin1String(name));
    p.setAsDateTime(value.value_or(0));
    if (!value)
        p.setValue(Variant::null());
}

} // namespace

QString partQueryText(const QString &whole, const QString &key)
{
    using oracle::TokenKind;
    const std::vector<oracle::Token> t = oracle::scan(whole);
    if (t.size() < 8 || !t[0].isWord("SELECT") || !t[1].isSymbol("*") || !t[2].isWord("FROM") || !t[3].isSymbol("("))
        return {};
    std::size_t close = 0;
    for (std::size_t i = 3, depth = 0; i < t.size() && !close; ++i) {
        if (t[i].isSymbol("("))
            ++depth;
        else if (t[i].isSymbol(")") && --depth == 0)
            close = i;
    }
    std::size_t order = close + 1;
    if (close == 0 || order >= t.size())
        return {};
    if ((t[order].is(TokenKind::Identifier) && !t[order].isWord("ORDER")) || t[order].is(TokenKind::QuotedIdentifier))
        ++order;  // the inline view's alias
    if (order + 3 >= t.size() || !t[order].isWord("ORDER") || !t[order + 1].isWord("BY") ||
        t[order + 2].is(TokenKind::QuotedIdentifier) || t[order + 2].name() != key.toUpper())
        return {};
    std::size_t after = order + 3;
    if (t[after].isWord("ASC"))
        ++after;
    // DESC, or nulls placed first, would change which part comes first.
    if (!t[after].isSymbol(",") && !t[after].is(TokenKind::End))
        return {};
    return whole.left(t[order].pos) +
           QStringLiteral("WHERE CASE WHEN %1 < :R13_PARTE_DE THEN 0\n"
                          "           WHEN %1 < :R13_PARTE_ATE THEN 1\n"
                          "           WHEN :R13_PARTE_ATE IS NULL THEN 1\n"
                          "           ELSE 0 END = 1\n")
               .arg(key) +
           whole.mid(t[order].pos);
}

std::vector<std::unique_ptr<Query>> queryInParts(Connection &connection, const QString &name, const QString &whole,
                                                 const QString &key, const std::function<QList<double>()> &keyValues,
                                                 const std::function<void(Query &)> &bind)
{
    const QString part = partQueryText(whole, key);
    if (part.isEmpty())
        return {};
    QList<double> values;
    try {
        const QStringList plan = connection.queryPlan(whole);
        if (plan.isEmpty() || connection.queryPlan(part) != plan)
            return {};
        values = keyValues();
    } catch (const Error &) {
        return {};
    }
    if (values.size() < 2)
        return {};
    // Parts of 1, 1, 2, 4... values, none of more than a quarter of them: doubling alone leaves
    // the last part half the rows, and its first row comes only once it is sorted whole, while
    // the pages that have caught up wait; each part costs the statement's fixed work once more.
    const int most = std::max<int>(1, (values.size() + 3) / 4);
    QList<int> cuts;
    for (int i = 1; i < values.size(); i += std::min(i, most))
        cuts << i;
    std::vector<std::unique_ptr<Query>> parts;
    for (int k = 0; k <= cuts.size(); ++k) {
        auto q = std::make_unique<Query>(connection, name);
        q->setSql(part);
        bind(*q);
        setBound(*q, "R13_PARTE_DE", k == 0 ? std::nullopt : std::optional<double>(values[cuts[k - 1]]));
        setBound(*q, "R13_PARTE_ATE", k == cuts.size() ? std::nullopt : std::optional<double>(values[cuts[k]]));
        parts.push_back(std::move(q));
    }
    return parts;
}

} // namespace r13::db
