#include "db/clientdataset.h"

#include "core/error.h"
#include "db/query.h"

namespace r13::db {

ClientDataSet::ClientDataSet(QString name) : m_name(std::move(name)) {}

ClientDataSet::~ClientDataSet() = default;

ClientDataSet::Kind ClientDataSet::kindOf(DataType t)
{
    switch (t) {
    case DataType::Boolean: case DataType::SByte: case DataType::Int16: case DataType::Int32:
    case DataType::Int64:
        return Kind::Integer;
    case DataType::Double: case DataType::BCD: case DataType::FmtBCD: case DataType::DateTime:
    case DataType::DateTimeStamp:
        return Kind::Real;
    case DataType::Blob:
        return Kind::Binary;
    case DataType::WideString: case DataType::Unknown:
        return Kind::Text;
    }
    return Kind::Text;
}

void ClientDataSet::createDataSet(const QList<FieldDef> &fields)
{
    close();
    setFields(fields);
    m_columns.assign(fields.size(), Column());
    for (int i = 0; i < fields.size(); ++i) {
        m_columns[i].kind = kindOf(fields[i].type);
        m_columns[i].type = fields[i].type;
    }
    m_active = true;
}

void ClientDataSet::close()
{
    m_columns.clear();
    m_pool.clear();
    m_poolIndex.clear();
    m_utf8Index.clear();
    m_utf8Keys.clear();
    m_rowCount = 0;
    m_row = -1;
    m_active = false;
    m_eof = m_bof = true;
}

std::uint32_t ClientDataSet::intern(const QString &s)
{
    auto it = m_poolIndex.constFind(s);
    if (it != m_poolIndex.constEnd())
        return it.value();
    const auto id = static_cast<std::uint32_t>(m_pool.size());
    m_pool.push_back(s);
    m_poolIndex.insert(s, id);
    return id;
}

std::uint32_t ClientDataSet::internUtf8(const char *data, int size)
{
    const std::string_view key(data, std::size_t(size));
    auto it = m_utf8Index.find(key);
    if (it != m_utf8Index.end())
        return it->second;
    const std::uint32_t id = intern(QString::fromUtf8(data, size));
    const std::string &stored = m_utf8Keys.emplace_back(key);
    m_utf8Index.emplace(std::string_view(stored), id);
    return id;
}

void ClientDataSet::pushCell(Column &c, const Cell &cell)
{
    if (cell.kind == Cell::Null || (cell.kind == Cell::Text && cell.size == 0 && c.kind != Kind::Text)) {
        push(c, Variant::null());
        return;
    }
    switch (c.kind) {
    case Kind::Integer:
        if (cell.kind == Cell::Integer) {
            c.nulls.push_back(false);
            c.ints.push_back(cell.integer);
            return;
        }
        break;
    case Kind::Real:
        if (cell.kind == Cell::Integer || cell.kind == Cell::Real) {
            c.nulls.push_back(false);
            c.reals.push_back(cell.kind == Cell::Integer ? double(cell.integer) : cell.real);
            return;
        }
        break;
    case Kind::Text:
        if (cell.kind == Cell::Text) {
            c.nulls.push_back(false);
            c.texts.push_back(internUtf8(cell.data, cell.size));
            return;
        }
        break;
    case Kind::Binary:
        break;
    }
    // Unusual combinations (a number in a text column, text in a number column) take the slow,
    // converting path.
    Variant raw;
    switch (cell.kind) {
    case Cell::Integer: raw = Variant::fromInt64(cell.integer); break;
    case Cell::Real: raw = Variant::fromDouble(cell.real); break;
    case Cell::Text: raw = Variant::fromString(QString::fromUtf8(cell.data, cell.size)); break;
    case Cell::Binary: raw = Variant::fromBlob(QByteArray(cell.data, cell.size)); break;
    case Cell::Null: break;
    }
    push(c, typedValue(c.type, raw));
}

void ClientDataSet::push(Column &c, const Variant &v)
{
    const bool null = v.isNullOrEmpty();
    c.nulls.push_back(null);
    switch (c.kind) {
    case Kind::Integer: c.ints.push_back(null ? 0 : v.toInt64()); break;
    case Kind::Real: c.reals.push_back(null ? 0.0 : v.toDouble()); break;
    case Kind::Text: c.texts.push_back(null ? 0 : intern(v.toString())); break;
    case Kind::Binary: c.blobs.push_back(null ? QByteArray() : v.toBlob()); break;
    }
}

void ClientDataSet::store(Column &c, std::size_t row, const Variant &v)
{
    const bool null = v.isNullOrEmpty();
    c.nulls[row] = null;
    switch (c.kind) {
    case Kind::Integer: c.ints[row] = null ? 0 : v.toInt64(); break;
    case Kind::Real: c.reals[row] = null ? 0.0 : v.toDouble(); break;
    case Kind::Text: c.texts[row] = null ? 0 : intern(v.toString()); break;
    case Kind::Binary: c.blobs[row] = null ? QByteArray() : v.toBlob(); break;
    }
}

void ClientDataSet::appendRecord(const QList<Variant> &values)
{
    if (!m_active)
        throw DatabaseError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(m_name));
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        push(m_columns[i], i < std::size_t(values.size()) ? values[int(i)] : Variant::null());
    ++m_rowCount;
    if (m_row < 0)
        first();
}

void ClientDataSet::loadFrom(Query &query)
{
    if (!query.isActive())
        query.open();
    createDataSet(query.fieldDefs());
    const int n = query.fieldCount();
    // The query already converted its current row; the rest is read straight from the driver.
    if (!query.eof()) {
        for (int i = 0; i < n; ++i)
            push(m_columns[i], query.value(i));
        ++m_rowCount;
        while (query.advanceRaw()) {
            const DriverStatement *cursor = query.cursor();
            for (int i = 0; i < n; ++i)
                pushCell(m_columns[i], cursor->cell(i));
            ++m_rowCount;
        }
    }
    // The byte-keyed index only serves loading.
    m_utf8Index = {};
    m_utf8Keys = {};
    for (Column &c : m_columns) {
        c.ints.shrink_to_fit();
        c.reals.shrink_to_fit();
        c.texts.shrink_to_fit();
        c.nulls.shrink_to_fit();
    }
    first();
}

// As on the platform, first() leaves the dataset at its beginning (bof) and last() at its end
// (eof), while moving by one record clears those marks.
void ClientDataSet::first()
{
    moveTo(0);
    m_bof = true;
}

void ClientDataSet::last()
{
    moveTo(m_rowCount - 1);
    m_eof = true;
}

void ClientDataSet::moveTo(int row)
{
    if (m_rowCount == 0) {
        m_row = -1;
        m_eof = m_bof = true;
        return;
    }
    m_row = std::clamp(row, 0, m_rowCount - 1);
    m_eof = m_bof = false;
}

void ClientDataSet::next()
{
    if (m_rowCount == 0 || m_row >= m_rowCount - 1) {
        m_eof = true;
        return;
    }
    ++m_row;
    m_bof = false;
}

void ClientDataSet::prior()
{
    if (m_rowCount == 0 || m_row <= 0) {
        m_bof = true;
        return;
    }
    --m_row;
    m_eof = false;
}

Variant ClientDataSet::valueAt(int row, int field) const
{
    if (!m_active)
        throw DatabaseError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(m_name));
    if (row < 0 || row >= m_rowCount || field < 0 || field >= int(m_columns.size()))
        return Variant::null();
    const Column &c = m_columns[field];
    if (c.nulls[row])
        return Variant::null();
    switch (c.kind) {
    case Kind::Integer: return typedValue(c.type, Variant::fromInt64(c.ints[row]));
    case Kind::Real: return typedValue(c.type, Variant::fromDouble(c.reals[row]));
    case Kind::Text: return Variant::fromString(m_pool[c.texts[row]]);
    case Kind::Binary: return Variant::fromBlob(c.blobs[row]);
    }
    return Variant::null();
}

Variant ClientDataSet::value(int field) const
{
    return valueAt(m_row, field);
}

void ClientDataSet::setValueAt(int row, int field, const Variant &value)
{
    if (!m_active || row < 0 || row >= m_rowCount)
        throw DatabaseError(QStringLiteral("%1: No current record").arg(m_name));
    if (field < 0 || field >= int(m_columns.size()))
        throw DatabaseError(QStringLiteral("%1: Field index %2 out of range").arg(m_name).arg(field));
    store(m_columns[field], std::size_t(row), value);
}

void ClientDataSet::setValue(int field, const Variant &value)
{
    setValueAt(m_row, field, value);
}

std::size_t ClientDataSet::memoryUsage() const
{
    std::size_t bytes = 0;
    for (const Column &c : m_columns) {
        bytes += c.ints.capacity() * sizeof(std::int64_t) + c.reals.capacity() * sizeof(double) +
                 c.texts.capacity() * sizeof(std::uint32_t) + c.nulls.capacity() / 8;
        for (const QByteArray &b : c.blobs)
            bytes += sizeof(QByteArray) + std::size_t(b.capacity());
    }
    for (const QString &s : m_pool)
        bytes += sizeof(QString) + std::size_t(s.capacity()) * 2 + 32;  // string data and hash entry
    return bytes;
}

} // namespace r13::db
