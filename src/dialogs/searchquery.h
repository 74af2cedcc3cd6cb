// The query text of the search dialogs. A dialog wraps its caller's SELECT in an outer query
// whose last lines are two comment markers, "/* Clausula WHERE */" and "/* Clausula ORDER BY */":
// a search rewrites what lies between the markers, an ordering what follows the second one, so
// each keeps the other's work.
//
// The typed search text never becomes part of the SQL: the condition names the bind parameter
// :VALOR_PESQUISA and searchValue() gives what to bind. Field names come from the dataset's own
// field list and are written as quoted identifiers.
#pragma once

#include "core/variant.h"
#include "db/datatype.h"

#include <QString>
#include <QStringList>

namespace r13::dialogs {

// Search-panel style of the dialogs: choice from the grid only, or with the search panel.
enum pgStyle { pgSingle, pgWordSearch };

// Letter case of a search: both sides in capitals, both in small letters, or as stored and typed.
enum class CaseOption { Maiusculas, Minusculas, Identico };

inline const QString kWhereMarker = QStringLiteral("/* Clausula WHERE */");
inline const QString kOrderMarker = QStringLiteral("/* Clausula ORDER BY */");
inline const QString kSearchParam = QStringLiteral("VALOR_PESQUISA");

// The comparisons the dialogs offer, in their order: "Iniciado", "Finalizado", "Contendo",
// "=", "<", "<=", ">", ">=", "<>".
const QStringList &comparisons();

// `name` as a quoted identifier: enclosed in double quotes, a double quote inside doubled.
QString quoteName(const QString &name);

// The caller's SELECT wrapped in the outer query with the two markers; `orderField` (trimmed)
// adds "ORDER BY" on it after the markers when not empty.
QStringList wrapQuery(const QString &prefix, const QString &sql, const QString &suffix, const QString &orderField);

// Index of the last line containing `marker`, or -1.
int lastLineWith(const QStringList &lines, const QString &marker);

// The condition line for a search on `field` with comparison `op` (one of comparisons()).
// "Contendo": LIKE '%' || :VALOR_PESQUISA || '%'; "Iniciado": LIKE :VALOR_PESQUISA || '%';
// "Finalizado": LIKE '%' || :VALOR_PESQUISA; others: the operator and :VALOR_PESQUISA.
// The column is Upper("field"), Lower("field") or "field" by the case option.
QString conditionLine(const QString &field, const QString &op, CaseOption option);

// Replaces the search condition between the markers of `lines` by the line for this search
// (the WHERE marker is put back before it). Lines after the ORDER BY marker stay.
void applySearch(QStringList &lines, const QString &field, const QString &op, CaseOption option);

// Replaces whatever follows the ORDER BY marker by an ORDER BY on `field` (quoted).
void applyOrder(QStringList &lines, const QString &field);

// The value to bind to :VALOR_PESQUISA for the typed `text`: trimmed of blanks and control
// characters at both ends, letters a-z made capitals (Maiusculas) or A-Z made small (Minusculas),
// empty text as null (the database reads an empty text as null). With the identical case and a
// comparison operator, a number or date column gets the value converted as the database converts
// a text compared with it (a number; a date "DD/MM/YYYY"); text that does not convert raises
// r13::DatabaseError with the database's own message, as the comparison with a literal does.
Variant searchValue(const QString &text, const QString &op, CaseOption option, db::DataType fieldType);

} // namespace r13::dialogs
