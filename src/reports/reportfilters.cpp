// The report's filters as one value, their table, and their two texts (filter lines,
// command-line options): everything here reads the table's rows, never a filter by name.
#include "reports/reportfilters.h"

#include "core/formats.h"

#include <QSet>

namespace r13::reports {

// Starts from the member initialisers, so what is not set here keeps its default: family,
// qualification and order 0, the slaughter filter on and the entry filter off. With a clock at
// 14:30 both slaughter limits lose the time and both entry limits keep 14:30.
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

using F = ReportFilters;

// Help and caption are read as UTF-8 because they carry accents. The member's type must suit the
// kind, since the FilterField accessors use std::get, which throws on another type. The choices
// start empty, and a row that is no range limit leaves the switch null.
FilterField row(const char *key, const char *option, const char *valueHelp, const char *help, const char *caption,
                const char *control, FilterKind kind, FilterMember member, bool F::*rangeSwitch = nullptr)
{
    return FilterField{QString::fromLatin1(key), QString::fromLatin1(option), QString::fromLatin1(valueHelp),
                       QString::fromUtf8(help), QString::fromUtf8(caption), QString::fromLatin1(control), kind,
                       member, rangeSwitch, {}};
}

// Shared by the two limits and the switch of a range. filterCaptions groups neighbouring rows by
// equal caption, so the three rows must carry the same text and stay next to each other.
const char kSlaughter[] = "Data do Abate";
const char kEntry[] = "Entrada Desossa";

} // namespace

// The list is built at the first call and never changes, so the row addresses that findFilterField
// returns and applyPairs compares stay valid for the rest of the program.
const QList<FilterField> &filterFields()
{
    using K = FilterKind;
    static const QList<FilterField> fields = [] {
        // The order matters within a range: the first row of a caption decides how filterCaptions
        // shows the group, so a limit must precede the switch, and the lower limit the upper one
        // for "from à to".
        QList<FilterField> t{
            row("LINHA", "line", "ID", "production line id (the form's line list)", "Linha Produção",
                "DBLookupComboBoxLinha", K::Line, &F::line),
            row("FAMILIA", "family", "CODE", "yield-family code, 0 = all", "Familia", "edtFamilia", K::Code, &F::family),
            row("DATA_ABATE", "slaughter-from", "DATE", "first slaughter date dd/mm/yyyy (switches the slaughter filter on)",
                kSlaughter, "cxDateEditDataAbate", K::Date, &F::slaughterFrom, &F::filterSlaughterDate),
            row("DATA_ABATE_FINAL", "slaughter-to", "DATE", "last slaughter date (switches the slaughter filter on)",
                kSlaughter, "cxDateEditDataAbateFinal", K::Date, &F::slaughterTo, &F::filterSlaughterDate),
            row("FILTRAR_DATA_ABATE", "slaughter-filter", "0|1", "slaughter-date filter on or off", kSlaughter,
                "cbFiltrarDataAbate", K::Switch, &F::filterSlaughterDate),
            row("DATA_DESOSSA_INICIAL", "entry-from", "DT",
                "first deboning entry \"dd/mm/yyyy[ hh:nn[:ss]]\" (switches the entry filter on)", kEntry,
                "cxDateEditDataDesossaInicial", K::DateTime, &F::entryFrom, &F::filterEntryDate),
            row("DATA_DESOSSA_FINAL", "entry-to", "DT", "last deboning entry (switches the entry filter on)", kEntry,
                "cxDateEditDataDesossaFinal", K::DateTime, &F::entryTo, &F::filterEntryDate),
            row("FILTRAR_DATA_DESOSSA", "entry-filter", "0|1", "deboning-entry filter on or off", kEntry,
                "cbFiltrarDataDesossa", K::Switch, &F::filterEntryDate),
            row("HABILITACAO", "qualification", "ID", "market qualification (slaughter destination id), 0 = all",
                "Habilitação", "edtHabilitacao", K::Code, &F::qualification),
            row("ORDEM_PRODUCAO", "production-order", "N", "one line of the production-order list (repeat for more)",
                "Ordem Produção", "edtOrdemProducao", K::OrderLines, &F::productionOrders),
            row("OBSERVACAO", "observation", "TEXT", "one line of the observation (repeat for more)", "Observação",
                "edtObservacao", K::TextLines, &F::observation),
            row("CAMARAS_SEQUESTRO", "sequestration", "0|1", "include carcasses in sequestration chill rooms (default 1)",
                "Imprimir Carcaças contidas em Câmaras de Sequestro", "cbCamarasSequestro", K::Switch,
                &F::sequestrationRooms),
            row("EXIBE_PESO", "weight", "0|1", "show the deboning weight (default 1)", "Exibir Peso da Desossa",
                "ckbExibePeso", K::Switch, &F::showWeight),
            row("EXIBE_HORARIO", "time", "0|1", "show the deboning time (default 1)", "Exibir Horário da Desossa",
                "ckbExibeHorario", K::Switch, &F::showTime),
            row("EXIBIR_LEGENDA", "legend", "0|1", "print the legend box (default 1)", "Exibir Quadro Legenda",
                "CkB_ExibirLegenda", K::Switch, &F::showLegend),
            row("EXIBIR_CAMARA", "chill-room", "0|1", "show the chill-room column (default 1)", "Exibir a Coluna Câmara",
                "chkExebirCamara", K::Switch, &F::showChillRoom),
            row("ORDENACAO", "order-by", "0|1", "detail order: 0 slaughter sequence, 1 deboning time", "Ordenação",
                "rgOrdenacao", K::Choice, &F::orderBy),
        };
        // Goes to whichever row is last, so ORDENACAO must stay at the end or this line must
        // change with it. The positions are the values 0 and 1 that check accepts.
        t.last().choices = {QStringLiteral("Sequência Abate"), QStringLiteral("Horário da Desossa")};
        return t;
    }();
    return fields;
}

// The key is compared whole and untrimmed: "linha" finds LINHA, while "LINHA " with a blank finds
// nothing.
const FilterField *findFilterField(const QString &key)
{
    for (const FilterField &f : filterFields())
        if (f.key.compare(key, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

namespace {

// Checks one value; `shown` is the key or option as the user wrote it, for the message.
void check(const FilterField &field, const QString &shown, const QString &value)
{
    // Leaves by throwing, so the code after a refused test runs for accepted values alone. The
    // three texts go into one arg call, which keeps a "%1" inside the user's value from being
    // replaced in turn.
    auto refuse = [&](const QString &what) {
        throw FilterError(shown, value, QStringLiteral("%1: '%2' is not %3").arg(shown, value, what));
    };
    switch (field.kind) {
    case FilterKind::Line:
    case FilterKind::Code:
        // The form's code fields hold whole numbers only: 1.5 would show as 2 and report
        // another family or qualification than the one asked for.
        if (!parseCode(value))
            refuse(QStringLiteral("a code (a whole number, 0 or more, in digits)"));
        break;
    case FilterKind::Date: {
        // A value that reads as a date-time still fails here when it has a time of day: one ending
        // in 10:30 is refused rather than cut to its date.
        const auto v = parseDateTime(value);
        if (!v || timeOf(*v) != 0)
            refuse(QStringLiteral("a date dd/mm/yyyy"));
        break;
    }
    case FilterKind::DateTime:
        if (!parseDateTime(value))
            refuse(QStringLiteral("a date-time dd/mm/yyyy[ hh:nn[:ss]]"));
        break;
    case FilterKind::Switch:
    case FilterKind::Choice:
        // The comparison is exact, so "true" or "1 " is refused. applyPairs relies on this: it
        // tests for "1" and takes anything else as 0.
        if (value != QLatin1String("0") && value != QLatin1String("1"))
            refuse(QStringLiteral("0 or 1"));
        break;
    case FilterKind::OrderLines:
        // Blank lines are skipped as the form skips them; any other is a production order.
        if (!value.trimmed().isEmpty() && !parseCode(value))
            refuse(QStringLiteral("a production order (a whole number, 0 or more, in digits)"));
        break;
    case FilterKind::TextLines:
        break;
    }
}

// Applies checked (row, value) pairs in order over base. A scalar row takes its first value; the
// memo rows take every value as one line each (a text line may itself hold several lines: a
// command-line argument with line feeds).
ReportFilters applyPairs(const QList<QPair<const FilterField *, QString>> &pairs, ReportFilters f)
{
    // Rows are told apart by their address in the table, so DATA_ABATE and data_abate count as the
    // same filter.
    QSet<const FilterField *> seen;
    // Collected during the loop and settled after it, so that an explicit switch counts whether it
    // comes before or after the limits.
    QList<bool F::*> rangeGiven, switchGiven;
    for (const auto &[field, v] : pairs) {
        const bool first = !seen.contains(field);
        seen.insert(field);
        if (field->repeatable()) {
            QStringList lines = first ? QStringList() : field->lines(f);
            lines << (field->kind == FilterKind::TextLines ? v.split(QLatin1Char('\n')) : QStringList{v});
            field->setLines(f, lines);
            continue;
        }
        // Of LINHA=1 and LINHA=2 the first stays. The skipped pair has no effect on the ranges
        // either.
        if (!first)
            continue;
        switch (field->kind) {
        case FilterKind::Line:
        case FilterKind::Code:
            field->setNumber(f, parseCode(v).value_or(0));  // checked before
            break;
        case FilterKind::Date:
        case FilterKind::DateTime:
            field->setNumber(f, parseDateTime(v).value_or(0));
            break;
        case FilterKind::Switch:
            field->setOn(f, v == QLatin1String("1"));
            // This is the same member pointer that the limits of the range hold as rangeSwitch,
            // which is what makes the lookup after the loop match.
            switchGiven.append(std::get<bool F::*>(field->member));
            break;
        case FilterKind::Choice:
            field->setIndex(f, v == QLatin1String("1") ? 1 : 0);
            break;
        // Both memo kinds were handled by the repeatable branch above; the cases keep the switch
        // complete.
        case FilterKind::OrderLines:
        case FilterKind::TextLines:
            break;
        }
        if (field->rangeSwitch)
            rangeGiven.append(field->rangeSwitch);
    }
    // DATA_DESOSSA_INICIAL alone turns filterEntryDate on; together with FILTRAR_DATA_DESOSSA=0
    // the filter stays off, though the limit itself is still stored.
    for (bool F::*rangeSwitch : rangeGiven)
        if (!switchGiven.contains(rangeSwitch))
            f.*rangeSwitch = true;
    return f;
}

// Returns a reference into the static table, so callers may keep its address.
const FilterField &knownField(const QString &key, const QString &shown, const QString &value)
{
    const FilterField *field = findFilterField(key);
    if (!field)
        throw FilterError(shown, value, QStringLiteral("unknown filter '%1'").arg(shown));
    return *field;
}

} // namespace

// Reads and checks the whole text before applying anything, so a bad last line throws without a
// partly changed result. A repeated scalar key is checked too, even though its value is then
// dropped.
ReportFilters parseFilterText(const QString &text, const ReportFilters &base)
{
    QList<QPair<const FilterField *, QString>> pairs;
    for (const QString &line : splitLines(text)) {
        const int eq = int(line.indexOf(QLatin1Char('=')));
        if (eq < 0) {
            if (line.trimmed().isEmpty())
                continue;
            throw FilterError(line, QString(), QStringLiteral("filter line '%1' has no '='").arg(line));
        }
        // Neither part is trimmed: "LINHA =5" is refused as the unknown filter "LINHA ". A line
        // that starts with "=" has an empty name, which no row has.
        const QString name = line.left(eq), value = line.mid(eq + 1);
        const FilterField &field = knownField(name, name, value);
        check(field, name, value);
        pairs.append({&field, value});
    }
    return applyPairs(pairs, base);
}

// The key finds the row while `shown` goes into the message, so a command-line error can name the
// option the user typed.
void checkFilterValue(const QString &key, const QString &shown, const QString &value)
{
    check(knownField(key, shown, value), shown, value);
}

// Looks up the keys but does not check the values, so checkFilterValue must have passed them
// first: applyPairs would turn an unreadable number or date into 0.
ReportFilters applyFilterValues(const QList<QPair<QString, QString>> &keyValues, const ReportFilters &base)
{
    QList<QPair<const FilterField *, QString>> pairs;
    for (const auto &[key, value] : keyValues)
        pairs.append({&knownField(key, key, value), value});
    return applyPairs(pairs, base);
}

// Walks the table group by group, so its 17 rows give 13 items: each of the two ranges folds three
// rows into one.
QList<QPair<QString, QString>> filterCaptions(const ReportFilters &filters,
                                              const std::function<QString(const FilterField &)> &describe)
{
    QList<QPair<QString, QString>> items;
    const QList<FilterField> &fields = filterFields();
    for (qsizetype i = 0; i < fields.size();) {
        // The rows that share a caption are one row of the form: a range's limits and switch.
        qsizetype end = i + 1;
        while (end < fields.size() && fields[end].caption == fields[i].caption)
            ++end;
        const FilterField &field = fields[i];
        QString value;
        switch (field.kind) {
        case FilterKind::Line:
        case FilterKind::Code:
        case FilterKind::OrderLines:
            value = describe(field);
            break;
        case FilterKind::Date:
        case FilterKind::DateTime: {
            QStringList limits;
            bool on = true;
            // For the slaughter range i is 2 and end is 5: rows 2 and 3 add their limits and row 4
            // sets `on`. With the switch off the collected limits are discarded.
            for (qsizetype j = i; j < end; ++j) {
                const FilterField &part = fields[j];
                if (part.isSwitch())
                    on = part.on(filters);
                else
                    limits << (part.kind == FilterKind::Date ? formatDate(part.number(filters))
                                                             : formatDateTimeDefault(part.number(filters)));
            }
            value = on ? limits.join(QStringLiteral(" à ")) : kTodas;
            break;
        }
        case FilterKind::Switch:
            value = field.on(filters) ? QStringLiteral("Sim") : QStringLiteral("Não");
            break;
        case FilterKind::Choice:
            // An index outside the list falls back to the first caption, so an orderBy of 2 reads
            // "Sequência Abate".
            value = field.choices.value(field.index(filters), field.choices.value(0));
            break;
        case FilterKind::TextLines:
            value = field.lines(filters).join(QLatin1Char('\n'));
            break;
        }
        items.append({field.caption, value});
        i = end;
    }
    return items;
}

} // namespace r13::reports
