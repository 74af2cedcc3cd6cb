// Reading a big sorted query in parts of its leading sort key, so that its first rows come once
// the first part is sorted instead of the whole result. Parts with increasing bounds, read one
// after the other, give the rows of the whole query in its order.
//
// A part is read only where the database shows the same plan for it as for the whole: the same
// steps visit the rows in the same order, so rows that tie on every sort key keep their order too
// (the sort keeps rows that compare equal in the order they came). Otherwise, or when anything on
// the way fails, the caller reads the query whole, and the failure then tells.
//
// Thread: the thread that uses the connection.
#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace r13::db {

class Connection;
class Query;

// The query `whole` restricted to one part of its leading sort key `key`: the rows whose key is
// not below :R13_PARTE_DE and below :R13_PARTE_ATE, a null bound being open. The last part (no
// upper bound) also takes what sorts after every value, nulls included, as they sort last in
// ascending order. One condition, not one per bound: a condition on a single column would weigh
// on the database's choice of plan, which must stay that of the whole query. Empty when the text
// is not of the shape "SELECT * FROM (...) [alias] ORDER BY key [ASC], ...".
QString partQueryText(const QString &whole, const QString &key);

// The queries that read `whole` in parts of its leading sort key `key`, each named `name`, with
// the whole query's parameters set by `bind` and its two bounds. `keyValues` gives the key's
// values, ascending; it is asked only once the plans agree. Parts of 1, 1, 2, 4, 8... values, none
// of more than a quarter of them: the first rows wait for one value's rows, each part is sorted
// while the caller works through the one before, and the last one keeps it waiting little. Empty (read the query whole) when the text has not the shape, the plans differ
// or cannot be told, there are fewer than two values, or an r13::Error comes on the way.
std::vector<std::unique_ptr<Query>> queryInParts(Connection &connection, const QString &name, const QString &whole,
                                                 const QString &key, const std::function<QList<double>()> &keyValues,
                                                 const std::function<void(Query &)> &bind);

} // namespace r13::db
