// Client dataset as a report data pipeline.
#include "reports/datasetpipeline.h"

#include "db/clientdataset.h"

namespace r13::reports {

int DataSetPipeline::rowCount() const
{
    return m_dataSet->isActive() ? m_dataSet->recordCount() : 0;
}

bool DataSetPipeline::hasRow(int row) const
{
    // The order matters: a negative row or an inactive dataset never reaches rowReady().
    return row >= 0 && m_dataSet->isActive() && m_dataSet->rowReady(row);
}

int DataSetPipeline::fieldIndex(const QString &name) const
{
    // The fields may not be known while the dataset is still being fetched, so the lookup waits
    // for them.
    m_dataSet->waitForFields();
    return m_dataSet->fieldIndex(name);
}

Variant DataSetPipeline::value(int row, int field) const
{
    return m_dataSet->valueAt(row, field);
}

} // namespace r13::reports
