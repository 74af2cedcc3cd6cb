// The report's pages through Qt's own writers, for the command line: PDF through QPdfWriter (a
// comparison with the engine's writer: render --qt-pdf, bench-render --writer qt) and PNG images
// (render --png, and a look at what a page shows).
#pragma once

#include <QString>
#include <QStringList>

namespace r13::reportengine {
class Report;
}

namespace r13::cli {

// Writes one run of report into the file path (made or emptied first; a caller that must not
// leave a partial file puts it under a temporary name, see OutputFile). Returns the number of
// pages. A write that fails throws r13::Error with the system's reason.
int exportPdfWithQt(reportengine::Report &report, const QString &path);

// Writes each page of one run as PNG (page-0001.png, ...) at dpi into directory (made when
// missing). fromPage/toPage (1-based, inclusive; 0: no bound) keep only those pages. Returns the
// files written. Throws r13::Error.
QStringList exportPng(reportengine::Report &report, const QString &directory, int dpi, int fromPage = 0, int toPage = 0);

} // namespace r13::cli
