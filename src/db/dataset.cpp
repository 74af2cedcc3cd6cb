// The dataset base: fields found by name in any letter case, the current record's values and the
// per-field provider flags; see dataset.h.
#include "db/dataset.h"

#include "core/error.h"
#include "core/formats.h"

#include <cmath>

namespace r13::db {

// Gives access to the current record field by field, and turns raw driver values into the kind a
// field's type calls for. A Field holds just a dataset pointer and an index, so its reads and
// writes go through to the dataset at the moment of the call: the handle must not outlive the
// dataset, and after setFields the same index means whatever now stands there. Names are resolved
// through an upper-cased index that setFields rebuilds together with the definitions. typedValue
// stands apart from the classes and works on the value passed to it alone.
const FieldDef &Field::def() const
{
    return m_dataSet->fieldDef(m_index);
}

void Field::setProviderFlags(ProviderFlags flags)
{
    m_dataSet->fieldDef(m_index).providerFlags = flags;
}

void Field::setRequired(bool required)
{
    m_dataSet->fieldDef(m_index).required = required;
}

Variant Field::value() const
{
    return m_dataSet->value(m_index);
}

bool Field::isNull() const
{
    return value().isNullOrEmpty();
}

QString Field::asString() const
{
    const Variant v = value();
    if (v.isNullOrEmpty())
        return {};
    // The field's declared type picks the format, not the variant's kind: a date arrives as a day
    // count and would otherwise print as a bare number.
    switch (dataType()) {
    case DataType::DateTime:
    case DataType::DateTimeStamp:
        return formatDateTimeDefault(v.toDouble());
    case DataType::Blob:
        // Latin-1 maps each byte to one character, so the text has as many characters as the blob
        // has bytes.
        return QString::fromLatin1(v.toBlob());
    default:
        return v.toString();
    }
}

double Field::asFloat() const
{
    const Variant v = value();
    return v.isNullOrEmpty() ? 0.0 : v.toDouble();
}

qint64 Field::asInteger() const
{
    const Variant v = value();
    if (v.isNullOrEmpty())
        return 0;
    if (v.isString()) {
        const auto n = parseInteger(v.toString());
        if (!n)
            throw Error(QStringLiteral("'%1' is not a valid integer value").arg(v.toString()));
        return *n;
    }
    return v.toInt64();
}

DateTime Field::asDateTime() const
{
    const Variant v = value();
    // The 0.0 given for null is also a valid day count; a caller that must tell them apart asks
    // isNull() first.
    if (v.isNullOrEmpty())
        return 0.0;
    if (v.isString()) {
        if (auto d = parseDateTime(v.toString()))
            return *d;
        throw Error(QStringLiteral("'%1' is not a valid date and time").arg(v.toString()));
    }
    return v.toDouble();
}

void Field::setValue(const Variant &value)
{
    m_dataSet->setValue(m_index, value);
}

int DataSet::fieldIndex(const QString &name) const
{
    return m_byName.value(name.toUpper(), -1);
}

Field DataSet::field(int index)
{
    if (index < 0 || index >= fieldCount())
        throw DatabaseError(QStringLiteral("Field index %1 out of range").arg(index));
    return Field(this, index);
}

Field DataSet::fieldByName(const QString &name)
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DatabaseError(QStringLiteral("%1: Field '%2' not found").arg(datasetName(), name));
    return Field(this, i);
}

void DataSet::setValue(int, const Variant &)
{
    throw DatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(datasetName()));
}

void DataSet::setFields(QList<FieldDef> fields)
{
    m_fields = std::move(fields);
    m_byName.clear();
    for (int i = 0; i < m_fields.size(); ++i) {
        const QString key = m_fields[i].name.toUpper();
        // With columns ID, NAME, id the key "ID" stays at 0, and the third column is reached by
        // its index only.
        if (!m_byName.contains(key))
            m_byName.insert(key, i);
    }
}

// Nulls are settled first, so the conversions below always have a value to work on.
Variant typedValue(DataType type, const Variant &raw)
{
    if (raw.isNullOrEmpty())
        return Variant::null();
    switch (type) {
    case DataType::Boolean:
        return Variant::fromBool(raw.toBool());
    case DataType::SByte:
        return Variant::fromInt8(static_cast<std::int8_t>(raw.toInt64()));
    case DataType::Int16:
        return Variant::fromInt16(static_cast<std::int16_t>(raw.toInt64()));
    case DataType::Int32:
        return Variant::fromInt32(static_cast<std::int32_t>(raw.toInt64()));
    case DataType::Int64:
        return raw.isString() ? Variant::fromInt64(raw.toInt64()) : Variant::fromInt64(raw.toInt64());
    case DataType::BCD:
        // An integer stays an Int64 because a double holds whole numbers exactly only up to 2^53:
        // 9007199254740993 would turn into 9007199254740992.
        if (raw.isInteger())
            return Variant::fromInt64(raw.toInt64());
        return Variant::fromDouble(raw.toDouble());
    case DataType::Double:
    case DataType::FmtBCD:
        return Variant::fromDouble(raw.toDouble());
    case DataType::DateTime:
    case DataType::DateTimeStamp:
        return Variant::fromDateTime(raw.isString() ? parseDateTime(raw.toString()).value_or(0.0) : raw.toDouble());
    case DataType::WideString:
        return raw.isString() ? raw : Variant::fromString(raw.toString());
    case DataType::Blob:
        return Variant::fromBlob(raw.toBlob());
    case DataType::Unknown:
        return raw;
    }
    return raw;
}

} // namespace r13::db
