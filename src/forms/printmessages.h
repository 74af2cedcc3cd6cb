// What the module's windows tell a person about printing, in Portuguese: that there is no printer
// at all (said before any data is read, in a warning box, with what they can do instead from
// where they are), and why a run that was sent did not print, with what to
// do about it. The print system's own words, when it gave some, are quoted inside the sentence.
//
// Thread: user-interface thread only.
#pragma once

#include <QString>

class QWidget;

namespace r13::reportengine {
class Report;
struct PrintOptions;
}

namespace r13::forms {

// The highest page number a printer dialog offers before the report has been laid out.
inline constexpr int kMaxPrintPages = 99999;

// Whether the print system knows at least one printer.
bool hasPrinter();

// Where the person asked for the print: on the filter form the report can still be seen on
// screen; in the preview it is already there and can still be saved as a PDF.
enum class PrintPlace { Form, Preview };
QString noPrinterMessage(PrintPlace where);
// Says there is no printer in a warning box (OK) over `parent`.
void warnNoPrinter(QWidget *parent, PrintPlace where);

// Sends `report` to the printer of `options`; a failure comes back as r13::Error with a
// Portuguese message naming the printer, what went wrong and what to do.
void printWithMessages(reportengine::Report &report, const reportengine::PrintOptions &options);

} // namespace r13::forms
