// Feeds a client-side dataset to the report engine: the engine's data pipeline reads the
// dataset's rows by position, without moving its cursor. A dataset still being fetched on its
// worker (ClientDataSet::startLoading) hands each row to the engine as soon as it has arrived.
#pragma once

#include "reportengine/datapipeline.h"

namespace r13::db {
class ClientDataSet;
}

namespace r13::reports {

class DataSetPipeline : public reportengine::DataPipeline {
public:
    // The dataset is not owned and must outlive the pipeline; it may be closed and reopened
    // between runs (the rows are asked for when a run reads them).
    explicit DataSetPipeline(db::ClientDataSet *dataSet) : m_dataSet(dataSet) {}

    int rowCount() const override;
    bool hasRow(int row) const override;
    int fieldIndex(const QString &name) const override;
    Variant value(int row, int field) const override;

private:
    db::ClientDataSet *m_dataSet;
};

} // namespace r13::reports
