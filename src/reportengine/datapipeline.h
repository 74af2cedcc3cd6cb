// The engine's view of a data source: a fixed set of rows read by position, with fields found
// by name. The engine reads rows in order, looks ahead for group breaks and may read a row more
// than once; it never writes. It asks for each row with hasRow() before reading it, so a source
// that is still being filled can hand out its first rows before its last ones exist. Callers
// adapt their own datasets to this interface.
#pragma once

#include "core/variant.h"

#include <QString>

namespace r13::reportengine {

class DataPipeline {
public:
    virtual ~DataPipeline() = default;

    // Number of rows; stable for the length of a run (a source still being filled waits here
    // for its last row).
    virtual int rowCount() const = 0;
    // True when the source has this row. A source still being filled waits until the row has
    // arrived or its end is known. A source may throw here when its filling failed.
    virtual bool hasRow(int row) const { return row >= 0 && row < rowCount(); }
    // Index of the field with this name, without regard to case; -1 when the source lacks it.
    virtual int fieldIndex(const QString &name) const = 0;
    // Value of a field on a row. REQUIRES: hasRow(row), field from fieldIndex().
    // Dates are varDate day counts; the engine formats them as the module's short date.
    virtual Variant value(int row, int field) const = 0;
    // Called once when a run starts to use the pipeline (a source may refresh itself here).
    virtual void open() {}
};

} // namespace r13::reportengine
