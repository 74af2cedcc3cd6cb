// The daily text log offered to the product family's screens: one file per day and prefix in the
// folder "LogPDV" beside the host program, entries as 8-bit text with CR LF line ends.
#pragma once

#include <QDateTime>
#include <QString>

namespace r13::data {

// The folder of the host process's executable (not of this module), with a trailing '/'.
QString hostExecutableFolder();

// Appends one entry to <folder>/<Nome or "Notificacoes_"><yymmdd of now>.txt:
// - msg containing "INICIO" (as written): msg alone on one line;
// - else msg containing "FIM": msg alone, then an empty line;
// - else "dd/mm/yyyy hh:nn:ss - " + msg, with the time of now.
// A folder that cannot be created makes it return without writing; any other file error throws
// r13::Error naming the file.
void saveLogEntry(const QString &folder, const QString &msg, const QString &Nome, const QDateTime &now);

} // namespace r13::data
