// The rows of a client dataset as a table model for the search dialogs' grids: one column per
// field, titled with the field's name (the query's column alias). One field may be shown as a
// check box (1 ticked, 0 not), edited in memory only; a status field may paint the rows whose
// status is not 1 in red. The model reads the dataset as it stands: after the dataset is reopened
// or closed, bracket the change with beginReload()/endReload().
//
// Thread: user-interface thread only. The dataset must outlive the model.
#pragma once

#include "db/clientdataset.h"

#include <QAbstractTableModel>

namespace r13::dialogs {

class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(db::ClientDataSet *dataSet, QObject *parent = nullptr);

    // Bracket a wholesale change of the dataset (opened, closed, reloaded): views drop what they
    // knew at the first call and read the dataset again at the second.
    void beginReload() { beginResetModel(); }
    void endReload() { endResetModel(); }
    // Announces that values of existing rows changed (ticks set by code).
    void valuesChanged();

    // The field shown as a check box in its column (-1: none).
    void setCheckField(int field);
    int checkField() const { return m_checkField; }
    // The status field (1 = active) and whether rows of another status are painted red.
    void setStatusField(int field, bool paintInactive);
    // The row the grid's indicator points at (-1: none).
    void setIndicatorRow(int row);

    // The text the grid shows for a value of the given field type (dates in the short date
    // format, with the time when there is one).
    static QString displayText(const Variant &value, db::DataType type);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    bool isInactive(int row) const;

    db::ClientDataSet *m_dataSet;
    int m_checkField = -1;
    int m_statusField = -1;
    bool m_paintInactive = false;
    int m_indicatorRow = -1;
};

} // namespace r13::dialogs
