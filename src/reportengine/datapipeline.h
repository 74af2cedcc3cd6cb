// The engine's view of a data source: a fixed set of rows read by position, with fields found
// by name. The engine reads rows in order, looks ahead for group breaks and may read a row more
// than once; it never writes. Callers adapt their own datasets to this interface.
#pragma once

#include "core/variant.h"

#include <QString>

namespace r13::reportengine {

class DataPipeline {
public:
    virtual ~DataPipeline() = default;

    // Number of rows; stable for the length of a run.
    virtual int rowCount() const = 0;
    // Index of the field with this name, without regard to case; -1 when the source lacks it.
    virtual int fieldIndex(const QString &name) const = 0;
    // Value of a field on a row. REQUIRES: 0 <= row < rowCount(), field from fieldIndex().
    // Dates are varDate day counts; the engine formats them as the module's short date.
    virtual Variant value(int row, int field) const = 0;
    // Called once when a run starts to use the pipeline (a source may refresh itself here).
    virtual void open() {}
};

} // namespace r13::reportengine
