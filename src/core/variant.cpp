// Variant: construction by kind and conversion between kinds.
#include "variant.h"

#include "error.h"
#include "formats.h"

#include <cmath>

namespace r13 {


Variant Variant::withType(std::uint16_t type, std::int64_t payload)
{
    Variant v;
    v.m_type = type;
    v.m_value = payload;
    return v;
}

// The value stays std::monostate, as in an empty variant; only the code tells the two apart. The
// numeric conversions find nothing to convert and throw.
Variant Variant::null()
{
    Variant v;
    v.m_type = varNull;
    return v;
}

// Every integer kind is widened to 64 bits with its sign kept, and only the code remembers the
// width: fromInt8(-1) holds -1, fromByte(255) holds 255.
#define R13_INT_CTOR(fn, T, code)                                                                   \
    Variant Variant::fn(T x)                                                                        \
    {                                                                                               \
        Variant v;                                                                                  \
        v.m_type = code;                                                                            \
        v.m_value = static_cast<std::int64_t>(x);                                                   \
        return v;                                                                                   \
    }
R13_INT_CTOR(fromInt16, std::int16_t, varSmallint)
R13_INT_CTOR(fromInt32, std::int32_t, varInteger)
R13_INT_CTOR(fromInt8, std::int8_t, varShortInt)
R13_INT_CTOR(fromByte, std::uint8_t, varByte)
R13_INT_CTOR(fromInt64, std::int64_t, varInt64)
#undef R13_INT_CTOR

Variant Variant::fromSingle(float x)
{
    Variant v;
    v.m_type = varSingle;
    // Widening is exact but adds no precision: 0.1f becomes about 0.100000001490116, not the
    // double 0.1.
    v.m_value = static_cast<double>(x);
    return v;
}

Variant Variant::fromDouble(double x)
{
    Variant v;
    v.m_type = varDouble;
    v.m_value = x;
    return v;
}

Variant Variant::fromCurrency(double x)
{
    Variant v;
    v.m_type = varCurrency;
    // Kept as a double, not as a scaled integer: 1.23456 becomes 12345.6, rounds to 12346 and is
    // stored as 1.2346. Halves round away from zero.
    v.m_value = std::round(x * 10000.0) / 10000.0;
    return v;
}

Variant Variant::fromDateTime(double dayCount)
{
    Variant v;
    v.m_type = varDate;
    v.m_value = dayCount;
    return v;
}

Variant Variant::fromBool(bool x)
{
    Variant v;
    v.m_type = varBoolean;
    v.m_value = x;
    return v;
}

Variant Variant::fromString(const QString &x)
{
    Variant v;
    v.m_type = varUString;
    v.m_value = x;
    return v;
}

// All three string kinds hold the same QString, and nothing is encoded here. The code alone
// differs, which is enough to make equal texts compare unequal.
Variant Variant::fromAnsiString(const QString &x)
{
    Variant v;
    v.m_type = varString;
    v.m_value = x;
    return v;
}

Variant Variant::fromOleString(const QString &x)
{
    Variant v;
    v.m_type = varOleStr;
    v.m_value = x;
    return v;
}

Variant Variant::fromBlob(const QByteArray &x)
{
    Variant v;
    v.m_type = varBlob;
    v.m_value = x;
    return v;
}

// The full code is compared, so an integer code with a flag bit, such as varByRef | varInteger
// (0x4003), is not an integer here.
bool Variant::isInteger() const
{
    switch (m_type) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64:
        return true;
    default:
        return false;
    }
}

bool Variant::isNumeric() const
{
    return isInteger() || m_type == varSingle || m_type == varDouble || m_type == varCurrency;
}

bool Variant::isString() const
{
    return m_type == varString || m_type == varUString || m_type == varOleStr;
}

std::int64_t Variant::toInt64() const
{
    if (const auto *i = std::get_if<std::int64_t>(&m_value))
        return *i;
    // Rounds to nearest with halves away from zero: 2.5 gives 3 and -2.5 gives -3. A date takes
    // this path too, so a time from noon on counts as the next day.
    if (const auto *d = std::get_if<double>(&m_value))
        return static_cast<std::int64_t>(std::llround(*d));
    if (const auto *b = std::get_if<bool>(&m_value))
        return *b ? -1 : 0;
    if (const auto *s = std::get_if<QString>(&m_value)) {
        bool ok = false;
        // Decimal whole numbers only: " 42 " gives 42, while "4.0", an empty text or a number
        // beyond 64 bits throws.
        const qint64 n = s->trimmed().toLongLong(&ok);
        if (!ok)
            throw Error(QStringLiteral("'%1' is not a valid integer value").arg(*s));
        return n;
    }
    throw Error(QStringLiteral("Could not convert variant of type (%1) into type (Int64)")
                    .arg(QLatin1String(varTypeName(m_type))));
}

double Variant::toDouble() const
{
    // Integers beyond 2^53 may lose their last digits: 9007199254740993 becomes 9007199254740992.
    if (const auto *i = std::get_if<std::int64_t>(&m_value))
        return static_cast<double>(*i);
    if (const auto *d = std::get_if<double>(&m_value))
        return *d;
    if (const auto *b = std::get_if<bool>(&m_value))
        return *b ? -1.0 : 0.0;
    if (const auto *s = std::get_if<QString>(&m_value)) {
        if (auto d = parseFloat(*s))
            return *d;
        throw Error(QStringLiteral("'%1' is not a valid floating point value").arg(*s));
    }
    throw Error(QStringLiteral("Could not convert variant of type (%1) into type (Double)")
                    .arg(QLatin1String(varTypeName(m_type))));
}

QString Variant::toString() const
{
    // Dates must be picked out by code before the held value is looked at: they are doubles inside
    // and would otherwise print as a bare day count.
    switch (m_type) {
    case varEmpty:
    case varNull:
        return {};
    case varDate:
        return formatDateTimeDefault(std::get<double>(m_value));
    case varBoolean:
        return std::get<bool>(m_value) ? QStringLiteral("True") : QStringLiteral("False");
    default:
        break;
    }
    if (const auto *i = std::get_if<std::int64_t>(&m_value))
        return QString::number(*i);
    if (const auto *d = std::get_if<double>(&m_value))
        return formatFloatGeneral(*d);
    if (const auto *s = std::get_if<QString>(&m_value))
        return *s;
    // Each byte becomes one character, so this cannot fail. Passing the text back through toBlob()
    // gives UTF-8 instead: byte E9 returns as C3 A9.
    if (const auto *b = std::get_if<QByteArray>(&m_value))
        return QString::fromLatin1(*b);
    return {};
}

QByteArray Variant::toBlob() const
{
    if (const auto *b = std::get_if<QByteArray>(&m_value))
        return *b;
    if (const auto *s = std::get_if<QString>(&m_value))
        return s->toUtf8();
    // Null and empty give an empty array, where the numeric conversions throw; numbers, dates and
    // booleans are refused below.
    if (isNullOrEmpty())
        return {};
    throw Error(QStringLiteral("Could not convert variant of type (%1) into type (Blob)")
                    .arg(QLatin1String(varTypeName(m_type))));
}

bool Variant::toBool() const
{
    if (const auto *b = std::get_if<bool>(&m_value))
        return *b;
    return toDouble() != 0.0;
}

bool Variant::operator==(const Variant &other) const
{
    // No conversion takes place: an Int32 1 and an Int64 1 differ. Two nulls are equal, unlike in
    // SQL, and a NaN does not equal itself.
    return m_type == other.m_type && m_value == other.m_value;
}

// Matches the full code, so of the array kinds only varBlob has a name and the others give
// "Unknown". The names are string literals, which the caller must not free.
const char *varTypeName(std::uint16_t type)
{
    switch (type) {
    case varEmpty: return "Empty";
    case varNull: return "Null";
    case varSmallint: return "SmallInt";
    case varInteger: return "Integer";
    case varSingle: return "Single";
    case varDouble: return "Double";
    case varCurrency: return "Currency";
    case varDate: return "Date";
    case varOleStr: return "OleStr";
    case varBoolean: return "Boolean";
    case varShortInt: return "ShortInt";
    case varByte: return "Byte";
    case varWord: return "Word";
    case varLongWord: return "LongWord";
    case varInt64: return "Int64";
    case varString: return "String";
    case varUString: return "UnicodeString";
    case varBlob: return "Array of Byte";
    default: return "Unknown";
    }
}

} // namespace r13
