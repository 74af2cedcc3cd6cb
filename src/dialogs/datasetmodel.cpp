// Table model over a client dataset; see datasetmodel.h.
#include "dialogs/datasetmodel.h"

#include "core/formats.h"

#include <QColor>

namespace r13::dialogs {

// Feeds a grid straight from a client dataset without keeping a copy of the rows: cells, titles
// and counts are read when a view asks, and a closed dataset counts as zero rows and columns.
// Ticks run the other way, as setData writes 1 or 0 into the dataset and announces the cell. The
// check, status and indicator settings change how cells and headers are shown, and their setters
// notify the views themselves.
DataSetModel::DataSetModel(db::ClientDataSet *dataSet, QObject *parent) : QAbstractTableModel(parent), m_dataSet(dataSet) {}

void DataSetModel::valuesChanged()
{
    // Without rows or columns the corner index would be built from -1 and be invalid, so an empty
    // model announces nothing.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void DataSetModel::setCheckField(int field)
{
    if (m_checkField == field)
        return;
    // A full reset, because the content, title and flags of both the old and the new column
    // change.
    beginResetModel();
    m_checkField = field;
    endResetModel();
}

void DataSetModel::setStatusField(int field, bool paintInactive)
{
    m_statusField = field;
    m_paintInactive = paintInactive;
    valuesChanged();
}

void DataSetModel::setIndicatorRow(int row)
{
    if (row == m_indicatorRow)
        return;
    // Both headers need repainting: moving from row 2 to row 5 announces 2 and 5. Rows beyond the
    // present count are skipped, as the dataset may have shrunk or closed since.
    const int old = m_indicatorRow;
    m_indicatorRow = row;
    const int n = rowCount();
    if (old >= 0 && old < n)
        emit headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0 && row < n)
        emit headerDataChanged(Qt::Vertical, row, row);
}

QString DataSetModel::displayText(const Variant &value, db::DataType type)
{
    if (value.isNullOrEmpty())
        return {};
    // Dates are recognised by the field's type and formatted from their numeric value; the empty
    // test above must come first, or a null date would be formatted as a number.
    if (type == db::DataType::DateTime || type == db::DataType::DateTimeStamp)
        return formatDateTimeDefault(value.toDouble());
    if (value.type() == varBlob)
        return QStringLiteral("(BLOB)");
    return value.toString();
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_dataSet->isActive())
        return 0;
    return m_dataSet->recordCount();
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_dataSet->isActive())
        return 0;
    return m_dataSet->fieldCount();
}

bool DataSetModel::isInactive(int row) const
{
    if (!m_paintInactive || m_statusField < 0 || m_statusField >= m_dataSet->fieldCount())
        return false;
    // Any text but 1 counts as inactive, so 0 and 2 are both painted red.
    return m_dataSet->valueAt(row, m_statusField).toString() != QLatin1String("1");
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const int row = index.row(), field = index.column();
    const db::DataType type = m_dataSet->fieldDef(field).type;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        if (field == m_checkField)
            return {};
        return displayText(m_dataSet->valueAt(row, field), type);
    case Qt::CheckStateRole:
        if (field != m_checkField)
            return {};
        return m_dataSet->valueAt(row, field).toString() == QLatin1String("1") ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole: {
        if (field == m_checkField)
            return int(Qt::AlignCenter);
        const Variant v = m_dataSet->valueAt(row, field);
        // Date fields are kept out of the number test so that a date held as a number still aligns
        // left.
        const bool number = v.isNumeric() && type != db::DataType::DateTime && type != db::DataType::DateTimeStamp;
        return int((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    case Qt::ForegroundRole:
        if (isInactive(row))
            return QColor(Qt::red);
        return {};
    default:
        return {};
    }
}

bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != m_checkField || index.row() >= rowCount())
        return false;
    // A partly checked state is stored as 0, like an unticked one.
    const bool ticked = value.toInt() == Qt::Checked;
    m_dataSet->setValueAt(index.row(), m_checkField, Variant::fromInt32(ticked ? 1 : 0));
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        if (role == Qt::DisplayRole)
            return section == m_indicatorRow ? QStringLiteral("\u25B8") : QString();
        return {};
    }
    if (role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return {};
    if (section == m_checkField)
        return QString();
    return m_dataSet->fieldDef(section).name;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == m_checkField)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

} // namespace r13::dialogs
