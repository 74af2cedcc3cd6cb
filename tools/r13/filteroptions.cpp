// The report's filters as command-line options; see filteroptions.h.
#include "filteroptions.h"

namespace r13::cli {

namespace {

// Takes the option with its dashes and compares the rest exactly, case included. Text without the
// leading "--" gives null, as does a name the filter table lacks.
const reports::FilterField *findOption(const QString &option)
{
    if (!option.startsWith(QLatin1String("--")))
        return nullptr;
    const QStringView name = QStringView(option).mid(2);
    for (const reports::FilterField &k : reports::filterFields())
        if (k.option == name)
            return &k;
    return nullptr;
}

} // namespace

bool FilterOptions::isFilterOption(const QString &option)
{
    return findOption(option) != nullptr;
}

// Refuses an unknown option first, then a bad value, then a repeat. Each refusal throws before the
// append, so m_items keeps what was recorded earlier.
void FilterOptions::add(const QString &option, const QString &value)
{
    const reports::FilterField *k = findOption(option);
    if (!k)
        throw reports::FilterError(option, value, QStringLiteral("unknown option '%1'").arg(option));
    reports::checkFilterValue(k->key, option, value);
    // A repeatable field skips this scan, and its values stay in m_items in the order given.
    if (!k->repeatable()) {
        for (const auto &item : m_items)
            if (item.first == k->key)
                throw reports::FilterError(option, value, QStringLiteral("option %1 given twice").arg(option));
    }
    m_items.append({k->key, value});
}

reports::ReportFilters FilterOptions::apply(const reports::ReportFilters &base) const
{
    return reports::applyFilterValues(m_items, base);
}

QString FilterOptions::usage()
{
    QString out;
    for (const reports::FilterField &k : reports::filterFields()) {
        const QString head = QStringLiteral("  --%1 %2").arg(k.option, k.valueHelp);
        // leftJustified pads but does not cut: a longer head just pushes its help text to the
        // right.
        out += head.leftJustified(28) + QLatin1Char(' ') + k.help + QLatin1Char('\n');
    }
    return out;
}

} // namespace r13::cli
