// The report's filters as one value, and their two texts (filter lines, command-line options).
#include "reports/reportfilters.h"

#include "core/formats.h"

#include <cmath>

namespace r13::reports {

ReportFilters ReportFilters::atShow(DateTime now, double firstLine)
{
    ReportFilters f;
    f.line = firstLine;
    f.slaughterFrom = dateOf(now);
    f.slaughterTo = dateOf(now);
    f.entryFrom = now;
    f.entryTo = now;
    return f;
}

namespace {

enum class Kind { Number, Date, DateTime, Switch, Order, Memo, Observation };

struct KeyDef {
    FilterKey key;
    Kind kind;
};

const QList<KeyDef> &keyDefs()
{
    static const QList<KeyDef> defs = [] {
        auto k = [](const char *key, const char *option, const char *valueHelp, const char *help, Kind kind) {
            FilterKey f;
            f.key = QString::fromLatin1(key);
            f.option = QString::fromLatin1(option);
            f.valueHelp = QString::fromLatin1(valueHelp);
            f.help = QString::fromUtf8(help);
            f.repeatable = kind == Kind::Memo || kind == Kind::Observation;
            f.isSwitch = kind == Kind::Switch;
            return KeyDef{f, kind};
        };
        return QList<KeyDef>{
            k("LINHA", "line", "ID", "production line id (the form's line list)", Kind::Number),
            k("FAMILIA", "family", "CODE", "yield-family code, 0 = all", Kind::Number),
            k("DATA_ABATE", "slaughter-from", "DATE", "first slaughter date dd/mm/yyyy (switches the slaughter filter on)", Kind::Date),
            k("DATA_ABATE_FINAL", "slaughter-to", "DATE", "last slaughter date (switches the slaughter filter on)", Kind::Date),
            k("FILTRAR_DATA_ABATE", "slaughter-filter", "0|1", "slaughter-date filter on or off", Kind::Switch),
            k("DATA_DESOSSA_INICIAL", "entry-from", "DT", "first deboning entry \"dd/mm/yyyy[ hh:nn[:ss]]\" (switches the entry filter on)", Kind::DateTime),
            k("DATA_DESOSSA_FINAL", "entry-to", "DT", "last deboning entry (switches the entry filter on)", Kind::DateTime),
            k("FILTRAR_DATA_DESOSSA", "entry-filter", "0|1", "deboning-entry filter on or off", Kind::Switch),
            k("HABILITACAO", "qualification", "ID", "market qualification (slaughter destination id), 0 = all", Kind::Number),
            k("ORDEM_PRODUCAO", "production-order", "N", "one line of the production-order list (repeat for more)", Kind::Memo),
            k("OBSERVACAO", "observation", "TEXT", "one line of the observation (repeat for more)", Kind::Observation),
            k("CAMARAS_SEQUESTRO", "sequestration", "0|1", "include carcasses in sequestration chill rooms (default 1)", Kind::Switch),
            k("EXIBE_PESO", "weight", "0|1", "show the deboning weight (default 1)", Kind::Switch),
            k("EXIBE_HORARIO", "time", "0|1", "show the deboning time (default 1)", Kind::Switch),
            k("EXIBIR_LEGENDA", "legend", "0|1", "print the legend box (default 1)", Kind::Switch),
            k("EXIBIR_CAMARA", "chill-room", "0|1", "show the chill-room column (default 1)", Kind::Switch),
            k("ORDENACAO", "order-by", "0|1", "detail order: 0 slaughter sequence, 1 deboning time", Kind::Order),
        };
    }();
    return defs;
}

const KeyDef *findKey(const QString &key)
{
    for (const KeyDef &d : keyDefs())
        if (d.key.key.compare(key, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

// Checks one value; `shown` is the key or option as the user wrote it, for the message.
void check(const KeyDef &d, const QString &shown, const QString &value)
{
    auto refuse = [&](const QString &what) {
        throw FilterError(shown, value, QStringLiteral("%1: '%2' is not %3").arg(shown, value, what));
    };
    switch (d.kind) {
    case Kind::Number:
        // The form's code fields hold whole numbers only: 1.5 would show as 2 and report
        // another family or qualification than the one asked for.
        if (!parseCode(value))
            refuse(QStringLiteral("a code (a whole number, 0 or more, in digits)"));
        break;
    case Kind::Date: {
        const auto v = parseDateTime(value);
        if (!v || timeOf(*v) != 0)
            refuse(QStringLiteral("a date dd/mm/yyyy"));
        break;
    }
    case Kind::DateTime:
        if (!parseDateTime(value))
            refuse(QStringLiteral("a date-time dd/mm/yyyy[ hh:nn[:ss]]"));
        break;
    case Kind::Switch:
    case Kind::Order:
        if (value != QLatin1String("0") && value != QLatin1String("1"))
            refuse(QStringLiteral("0 or 1"));
        break;
    case Kind::Memo:
        // Blank lines are skipped as the form skips them; any other is a production order.
        if (!value.trimmed().isEmpty() && !parseCode(value))
            refuse(QStringLiteral("a production order (a whole number, 0 or more, in digits)"));
        break;
    case Kind::Observation:
        break;
    }
}

double number(const QString &v)
{
    return parseCode(v).value_or(0);  // checked before
}

// Applies checked (key, value) pairs in order over base. A scalar key takes its first value; the
// memo keys take every value as one line each.
ReportFilters applyPairs(const QList<QPair<const KeyDef *, QString>> &pairs, ReportFilters f)
{
    QSet<QString> seen;
    bool memoSeen = false, observationSeen = false;
    bool slaughterDateGiven = false, slaughterSwitchGiven = false, entryDateGiven = false, entrySwitchGiven = false;
    for (const auto &[d, v] : pairs) {
        const QString &key = d->key.key;
        if (d->kind == Kind::Memo) {
            if (!memoSeen)
                f.productionOrders.clear();
            memoSeen = true;
            f.productionOrders << v;
            continue;
        }
        if (d->kind == Kind::Observation) {
            if (!observationSeen)
                f.observation.clear();
            observationSeen = true;
            // A value may itself hold several lines (a command-line argument with line feeds).
            f.observation << v.split(QLatin1Char('\n'));
            continue;
        }
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const bool on = v == QLatin1String("1");
        if (key == QLatin1String("LINHA")) f.line = number(v);
        else if (key == QLatin1String("FAMILIA")) f.family = number(v);
        else if (key == QLatin1String("HABILITACAO")) f.qualification = number(v);
        else if (key == QLatin1String("DATA_ABATE")) { f.slaughterFrom = *parseDateTime(v); slaughterDateGiven = true; }
        else if (key == QLatin1String("DATA_ABATE_FINAL")) { f.slaughterTo = *parseDateTime(v); slaughterDateGiven = true; }
        else if (key == QLatin1String("FILTRAR_DATA_ABATE")) { f.filterSlaughterDate = on; slaughterSwitchGiven = true; }
        else if (key == QLatin1String("DATA_DESOSSA_INICIAL")) { f.entryFrom = *parseDateTime(v); entryDateGiven = true; }
        else if (key == QLatin1String("DATA_DESOSSA_FINAL")) { f.entryTo = *parseDateTime(v); entryDateGiven = true; }
        else if (key == QLatin1String("FILTRAR_DATA_DESOSSA")) { f.filterEntryDate = on; entrySwitchGiven = true; }
        else if (key == QLatin1String("CAMARAS_SEQUESTRO")) f.sequestrationRooms = on;
        else if (key == QLatin1String("EXIBE_PESO")) f.showWeight = on;
        else if (key == QLatin1String("EXIBE_HORARIO")) f.showTime = on;
        else if (key == QLatin1String("EXIBIR_LEGENDA")) f.showLegend = on;
        else if (key == QLatin1String("EXIBIR_CAMARA")) f.showChillRoom = on;
        else if (key == QLatin1String("ORDENACAO")) f.orderBy = on ? 1 : 0;
    }
    if (slaughterDateGiven && !slaughterSwitchGiven)
        f.filterSlaughterDate = true;
    if (entryDateGiven && !entrySwitchGiven)
        f.filterEntryDate = true;
    return f;
}

} // namespace

const QList<FilterKey> &filterKeys()
{
    static const QList<FilterKey> keys = [] {
        QList<FilterKey> l;
        for (const KeyDef &d : keyDefs())
            l << d.key;
        return l;
    }();
    return keys;
}

ReportFilters parseFilterText(const QString &text, const ReportFilters &base)
{
    // Line ends as in the connection-parameter text: CR LF, CR or LF.
    QStringList lines;
    const int n = int(text.size());
    int start = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << text.mid(start, i - start);
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines << text.mid(start);

    QList<QPair<const KeyDef *, QString>> pairs;
    for (const QString &line : lines) {
        const int eq = int(line.indexOf(QLatin1Char('=')));
        if (eq < 0) {
            if (line.trimmed().isEmpty())
                continue;
            throw FilterError(line, QString(), QStringLiteral("filter line '%1' has no '='").arg(line));
        }
        const QString name = line.left(eq), value = line.mid(eq + 1);
        const KeyDef *d = findKey(name);
        if (!d)
            throw FilterError(name, value, QStringLiteral("unknown filter '%1'").arg(name));
        check(*d, name, value);
        pairs.append({d, value});
    }
    return applyPairs(pairs, base);
}

void checkFilterValue(const QString &key, const QString &shown, const QString &value)
{
    const KeyDef *d = findKey(key);
    if (!d)
        throw FilterError(shown, value, QStringLiteral("unknown filter '%1'").arg(shown));
    check(*d, shown, value);
}

ReportFilters applyFilterValues(const QList<QPair<QString, QString>> &keyValues, const ReportFilters &base)
{
    QList<QPair<const KeyDef *, QString>> pairs;
    for (const auto &[key, value] : keyValues) {
        const KeyDef *d = findKey(key);
        if (!d)
            throw FilterError(key, value, QStringLiteral("unknown filter '%1'").arg(key));
        pairs.append({d, value});
    }
    return applyPairs(pairs, base);
}

} // namespace r13::reports
