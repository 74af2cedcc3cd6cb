// The report's filters as command-line options (--line, --slaughter-from, ...): the option names
// and help of the filter table (reports/reportfilters.h), checked and applied as a filter text is.
#pragma once

#include "reports/reportfilters.h"

#include <QList>
#include <QPair>
#include <QString>

namespace r13::cli {

// Collects command-line filter options one at a time, then applies them like a filter text.
class FilterOptions {
public:
    // True when `option` (with its leading "--") is one of the filter options.
    static bool isFilterOption(const QString &option);
    // Records one option and its value; checks the value now. Throws reports::FilterError.
    void add(const QString &option, const QString &value);
    bool isEmpty() const { return m_items.isEmpty(); }
    // The options over base, with the filter text's date-range rule.
    reports::ReportFilters apply(const reports::ReportFilters &base) const;
    // "  --line ID            production line id ..." lines for a usage text.
    static QString usage();

private:
    QList<QPair<QString, QString>> m_items;  // (key, value)
};

} // namespace r13::cli
