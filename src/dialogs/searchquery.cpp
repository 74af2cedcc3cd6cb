// Query text of the search dialogs; see searchquery.h.
#include "dialogs/searchquery.h"

#include "core/error.h"
#include "db/oracle/oraclevalues.h"

namespace r13::dialogs {

namespace {

// These three words must stay identical to those in comparisons() and conditionLine(); a word
// conditionLine() doesn't know is written into the SQL as an operator.
bool isLike(const QString &op)
{
    return op == QLatin1String("Contendo") || op == QLatin1String("Iniciado") || op == QLatin1String("Finalizado");
}

// Blanks and control characters (every code up to space) off both ends; a value pasted with a
// tab or a line end still matches.
QString trimmed(const QString &text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && text.at(from).unicode() <= 32)
        ++from;
    // Stopping at from keeps the length from going negative: text made only of blanks gives an
    // empty result, which searchValue() turns into null. With a space and a tab before "AB" and a
    // space after it, from is 2 and to is 4, so mid(2, 2) returns "AB".
    while (to > from && text.at(to - 1).unicode() <= 32)
        --to;
    return text.mid(from, to - from);
}

// Only the ASCII letters change case: the search compares with what the database's Upper and
// Lower make of the column, and the typed accents are left for the user to match.
QString asciiCase(QString text, bool upper)
{
    // Works on its own copy of the text. With upper set, "ação" becomes "AçãO".
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (upper && u >= u'a' && u <= u'z')
            c = QChar(char16_t(u - 32));
        else if (!upper && u >= u'A' && u <= u'Z')
            c = QChar(char16_t(u + 32));
    }
    return text;
}

// A type missing from this list is bound by searchValue() as text or, for the two date types, as a
// date.
bool isNumber(db::DataType t)
{
    switch (t) {
    case db::DataType::SByte:
    case db::DataType::Int16:
    case db::DataType::Int32:
    case db::DataType::Int64:
    case db::DataType::Double:
    case db::DataType::BCD:
    case db::DataType::FmtBCD:
        return true;
    default:
        return false;
    }
}

} // namespace

const QStringList &comparisons()
{
    static const QStringList list = {QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
                                     QStringLiteral("="),        QStringLiteral("<"),          QStringLiteral("<="),
                                     QStringLiteral(">"),        QStringLiteral(">="),         QStringLiteral("<>")};
    return list;
}

// A quoted identifier is case-sensitive in the database, so name must have the column's exact
// case. A"B comes out as "A""B".
QString quoteName(const QString &name)
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QStringList wrapQuery(const QString &prefix, const QString &sql, const QString &suffix, const QString &orderField)
{
    // The caller's SELECT stays a single list item even if it contains line breaks, so the markers
    // start at indexes 3 and 4, in the order applySearch() relies on.
    QStringList lines{prefix, sql, suffix, kWhereMarker, kOrderMarker};
    if (!orderField.isEmpty())
        lines << QStringLiteral("ORDER BY ") + quoteName(orderField.trimmed());
    return lines;
}

int lastLineWith(const QStringList &lines, const QString &marker)
{
    // Searching from the end finds the wrapper's own marker even when the caller's SELECT, which
    // comes earlier, contains the same text.
    for (int i = int(lines.size()) - 1; i >= 0; --i) {
        if (lines.at(i).contains(marker))
            return i;
    }
    return -1;
}

// A "Contendo" search on NOME in capitals gives WHERE Upper("NOME") LIKE '%' || :VALOR_PESQUISA ||
// '%'. Outside the three words, op goes into the SQL as it is, so it must come from comparisons().
QString conditionLine(const QString &field, const QString &op, CaseOption option)
{
    QString column = quoteName(field);
    if (option == CaseOption::Maiusculas)
        column = QStringLiteral("Upper(") + column + QLatin1Char(')');
    else if (option == CaseOption::Minusculas)
        column = QStringLiteral("Lower(") + column + QLatin1Char(')');
    const QString param = QLatin1Char(':') + kSearchParam;
    QString comparison;
    if (op == QLatin1String("Contendo"))
        comparison = QStringLiteral("LIKE '%' || ") + param + QStringLiteral(" || '%' ");
    else if (op == QLatin1String("Iniciado"))
        comparison = QStringLiteral("LIKE ") + param + QStringLiteral(" || '%' ");
    else if (op == QLatin1String("Finalizado"))
        comparison = QStringLiteral("LIKE '%' || ") + param + QLatin1Char(' ');
    else
        comparison = op + QLatin1Char(' ') + param + QLatin1Char(' ');
    return QStringLiteral("WHERE ") + column + QLatin1Char(' ') + comparison;
}

void applySearch(QStringList &lines, const QString &field, const QString &op, CaseOption option)
{
    int w = lastLineWith(lines, kWhereMarker);
    const int o = lastLineWith(lines, kOrderMarker);
    // Checked before the first change, so an error leaves lines untouched.
    if (w < 0 || o < 0)
        throw Error(QStringLiteral("The search query has lost its markers"));
    // Removes the old WHERE marker with any condition under it, so repeated searches don't pile
    // up. With the markers at 3 and 5, two lines go and the two inserts below bring the ORDER BY
    // marker back to 5.
    if (o > w)
        lines.remove(w, o - w);
    lines.insert(w, kWhereMarker);
    lines.insert(w + 1, conditionLine(field, op, option));
}

void applyOrder(QStringList &lines, const QString &field)
{
    const int o = lastLineWith(lines, kOrderMarker);
    if (o < 0)
        throw Error(QStringLiteral("The search query has lost its markers"));
    // Cuts off the marker too, which is why it is appended again before the new ordering.
    lines.resize(o);
    lines << kOrderMarker << QStringLiteral("ORDER BY ") + quoteName(field);
}

Variant searchValue(const QString &text, const QString &op, CaseOption option, db::DataType fieldType)
{
    QString value = trimmed(text);
    if (option == CaseOption::Maiusculas)
        value = asciiCase(value, true);
    else if (option == CaseOption::Minusculas)
        value = asciiCase(value, false);
    // Must precede the conversions, which would otherwise receive empty text. In Oracle a null
    // joined to '%' leaves just the wildcard, so a LIKE search finds every non-null value, while
    // an operator compared with null finds no row.
    if (value.isEmpty())
        return Variant::null();
    // Upper, Lower and LIKE all make the column side text, so the value stays text even for a
    // number or date column: "10" is bound as a number for "=" with Identico, but as text for
    // "Iniciado".
    if (option != CaseOption::Identico || isLike(op))
        return Variant::fromString(value);
    // The column's own type decides what the server compares with, as with a literal.
    if (isNumber(fieldType))
        return oracle::numberForComparison(value);
    if (fieldType == db::DataType::DateTime || fieldType == db::DataType::DateTimeStamp)
        return oracle::dateForComparison(value);
    return Variant::fromString(value);
}

} // namespace r13::dialogs
