// The report's stored texts: its SQL statements (sql/<name>.sql, exactly as Oracle takes them)
// and its report template (template/<name>.json), compiled into the module as resources.
#pragma once

#include <QByteArray>
#include <QString>

namespace r13::reports {

// The SQL text of a report statement by component name ("Q_Relatorio"); throws r13::Error when
// the module carries no such text.
QString sqlText(const QString &name);

// The raw bytes of a report template by name ("r13"); throws r13::Error when missing.
QByteArray templateData(const QString &name);

} // namespace r13::reports
