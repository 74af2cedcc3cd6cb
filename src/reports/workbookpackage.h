// The workbook's file put together from the library's package and the rows compressed while the
// sheets were written (see deflatedrows.h). The library writes its package with a short marker
// where a sheet's rows go; the package is copied entry by entry with minizip, every entry as it
// is stored (no recompression), and each marked sheet is written as its text before the marker,
// deflated, then the rows as they were compressed, then its text after the marker: one deflate
// stream, whose CRC-32 and sizes come from the pieces'.
#pragma once

#include <QString>

#include <string>
#include <vector>

namespace r13::reports {

class DeflatedRows;

// A sheet's rows, which the library's package holds as `marker`.
struct SheetRowsMark {
    std::string marker;
    const DeflatedRows *rows;  // finished
};

// Writes the zip package read from `from` (from its start) into `to` (an empty file, written from
// its current offset), with the rows of `marks` in place of their markers. Returns the reason it
// failed, empty when it did not: the system's reason of the first read or write that failed, or
// that the package is not as expected (a marker missing: the file would lack rows).
QString repackWorkbook(int from, int to, const std::vector<SheetRowsMark> &marks);

} // namespace r13::reports
