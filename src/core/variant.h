// A tagged value whose 16-bit type code says what it holds (the codes of the host's variant
// values, which the module receives and passes on unchanged). The codes are part of the module's contract: the IN-list insert chooses its column
// by the full code, so arrays and by-reference values (flag bits set) never match a plain kind.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <variant>

namespace r13 {

enum VarType : std::uint16_t {
    varEmpty = 0x0000,
    varNull = 0x0001,
    varSmallint = 0x0002,  // 16-bit signed integer
    varInteger = 0x0003,   // 32-bit signed integer
    varSingle = 0x0004,    // 32-bit floating point
    varDouble = 0x0005,    // 64-bit floating point
    varCurrency = 0x0006,  // 64-bit fixed point, four decimals
    varDate = 0x0007,      // day count from 1899-12-30, time of day as fraction
    varOleStr = 0x0008,    // automation (BSTR) string
    varBoolean = 0x000B,
    varShortInt = 0x0010,  // 8-bit signed integer
    varByte = 0x0011,      // 8-bit unsigned integer
    varWord = 0x0012,
    varLongWord = 0x0013,
    varInt64 = 0x0014,
    varString = 0x0100,    // 8-bit (ANSI) string
    varUString = 0x0102,   // wide (UTF-16) string
    varArray = 0x2000,
    varByRef = 0x4000,
    varBlob = varArray | varByte,  // binary data arrives as an array of bytes
};

class Variant {
public:
    Variant() = default;  // empty (unassigned), not null
    static Variant null();
    static Variant fromInt16(std::int16_t v);
    static Variant fromInt32(std::int32_t v);
    static Variant fromInt8(std::int8_t v);
    static Variant fromByte(std::uint8_t v);
    static Variant fromInt64(std::int64_t v);
    static Variant fromSingle(float v);
    static Variant fromDouble(double v);
    static Variant fromCurrency(double v);  // rounded to four decimals
    static Variant fromDateTime(double dayCount);
    static Variant fromBool(bool v);
    static Variant fromString(const QString &v);     // wide string (varUString)
    static Variant fromAnsiString(const QString &v); // 8-bit string (varString)
    static Variant fromOleString(const QString &v);
    static Variant fromBlob(const QByteArray &v);
    // Any code with any payload: for callers that must build unusual variants (tests, arrays).
    static Variant withType(std::uint16_t type, std::int64_t payload);

    std::uint16_t type() const { return m_type; }
    bool isNull() const { return m_type == varNull; }
    bool isEmpty() const { return m_type == varEmpty; }
    bool isNullOrEmpty() const { return isNull() || isEmpty(); }
    bool isNumeric() const;   // any integer, floating or currency kind
    bool isInteger() const;   // integer kinds only
    bool isString() const;    // varString, varUString, varOleStr

    // Conversions throw r13::Error when the value cannot be converted (null, text that is no number).
    std::int64_t toInt64() const;
    double toDouble() const;
    QString toString() const;  // null and empty give ""; numbers as the module formats them
    QByteArray toBlob() const;
    bool toBool() const;

    bool operator==(const Variant &other) const;

private:
    std::uint16_t m_type = varEmpty;
    std::variant<std::monostate, std::int64_t, double, bool, QString, QByteArray> m_value;
};

const char *varTypeName(std::uint16_t type);

} // namespace r13
