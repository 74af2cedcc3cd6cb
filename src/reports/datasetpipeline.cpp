// Client dataset as a report data pipeline.
#include "reports/datasetpipeline.h"

#include "db/clientdataset.h"

namespace r13::reports {

int DataSetPipeline::rowCount() const
{
    return m_dataSet->isActive() ? m_dataSet->recordCount() : 0;
}

int DataSetPipeline::fieldIndex(const QString &name) const
{
    return m_dataSet->fieldIndex(name);
}

Variant DataSetPipeline::value(int row, int field) const
{
    return m_dataSet->valueAt(row, field);
}

} // namespace r13::reports
