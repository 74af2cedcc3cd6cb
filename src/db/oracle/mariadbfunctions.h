// How the built-in functions are written for MariaDB in Oracle mode, as the built-in table names
// them (see builtins.h), and the literals the MariaDB printer writes. Each writer gives Oracle's
// result or refuses the call with an SqlError at its position.
#pragma once

#include "db/oracle/builtins.h"

#include <QString>

namespace r13::oracle::mariadb {

// A text literal for MariaDB: quotes doubled, and backslashes doubled too, since MariaDB reads a
// backslash in a literal as an escape where Oracle reads it as itself.
QString quoteText(const QString &value);
// The day count (epoch 1899-12-30) as a MariaDB DATETIME literal, to the second.
QString dateLiteral(double dayCount);
// An Oracle date format (TO_CHAR's) as a DATE_FORMAT pattern literal; refuses what DATE_FORMAT
// cannot write at the format's position.
QString dateFormatPattern(const QString &oracleFormat, int position);
// A text literal read as a date in the session's date format, as a DATETIME literal; refuses a text
// that is no date.
QString sessionDateLiteral(const Expr &text);

// NAME(args) with the arguments as they are: the server has the function with Oracle's meaning.
QString sameName(MariaDbEmitter &out, const Expr &e, const Builtin &self);
// NAME(args) with every argument as text.
QString textFunction(MariaDbEmitter &out, const Expr &e, const Builtin &self);
// NAME(args) with every argument as a number.
QString numberFunction(MariaDbEmitter &out, const Expr &e, const Builtin &self);
// NVL, COALESCE, GREATEST, LEAST: the results converted to the kind of the whole.
QString resultList(MariaDbEmitter &out, const Expr &e, const Builtin &self);
QString nvl2(MariaDbEmitter &out, const Expr &e, const Builtin &self);
QString decode(MariaDbEmitter &out, const Expr &e, const Builtin &self);
QString substr(MariaDbEmitter &out, const Expr &e, const Builtin &self);
QString trimSet(MariaDbEmitter &out, const Expr &e, const Builtin &self);
QString replace(MariaDbEmitter &out, const Expr &e, const Builtin &self);
QString toChar(MariaDbEmitter &out, const Expr &e, const Builtin &self);
QString toDate(MariaDbEmitter &out, const Expr &e, const Builtin &self);
QString toNumber(MariaDbEmitter &out, const Expr &e, const Builtin &self);
QString round(MariaDbEmitter &out, const Expr &e, const Builtin &self);
QString trunc(MariaDbEmitter &out, const Expr &e, const Builtin &self);
QString aggregate(MariaDbEmitter &out, const Expr &e, const Builtin &self);

} // namespace r13::oracle::mariadb
