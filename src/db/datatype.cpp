// The data types: the plant database's declared-type texts read into types, and the map rules a
// connection applies to its result columns; see datatype.h.
#include "datatype.h"

#include <QRegularExpression>

namespace r13::db {

// Turns declared column types into a DataType with precision, scale and size, then lets a
// connection's rules replace that type. parseDeclaredType produces the SourceType that mapType can
// test against the rules, so the precision and scale chosen while parsing decide which rules can
// match. The functions keep no changing state between calls.
QString dataTypeName(DataType t)
{
    switch (t) {
    case DataType::Unknown: return QStringLiteral("Unknown");
    case DataType::Boolean: return QStringLiteral("Boolean");
    case DataType::SByte: return QStringLiteral("SByte");
    case DataType::Int16: return QStringLiteral("Int16");
    case DataType::Int32: return QStringLiteral("Int32");
    case DataType::Int64: return QStringLiteral("Int64");
    case DataType::Double: return QStringLiteral("Double");
    case DataType::BCD: return QStringLiteral("BCD");
    case DataType::FmtBCD: return QStringLiteral("FmtBCD");
    case DataType::WideString: return QStringLiteral("WideString");
    case DataType::DateTime: return QStringLiteral("DateTime");
    case DataType::DateTimeStamp: return QStringLiteral("DateTimeStamp");
    case DataType::Blob: return QStringLiteral("Blob");
    }
    return QStringLiteral("Unknown");
}

SourceType parseDeclaredType(const QString &declType)
{
    // Group 1 is the base name, which may contain spaces; groups 2 and 3 are the optional numbers.
    // A missing number is captured as empty and reads as 0, so hasPrec is what tells NUMBER from
    // NUMBER(0).
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*([A-Za-z_][A-Za-z0-9_ ]*?)\s*(?:\(\s*(\d+)\s*(?:,\s*(-?\d+)\s*)?\))?\s*$)"));
    const auto m = re.match(declType);
    if (!m.hasMatch())
        return {};
    const QString base = m.captured(1).toUpper();
    const bool hasPrec = !m.captured(2).isEmpty();
    const int p = m.captured(2).toInt();
    const int s = m.captured(3).toInt();
    if (base == QLatin1String("NUMBER") || base == QLatin1String("NUMERIC") || base == QLatin1String("DECIMAL")) {
        // Only this case yields FmtBCD with scale 0, so a rule with scaleMin 1 passes over a plain
        // NUMBER but can match NUMBER(12,3).
        if (!hasPrec)
            return {DataType::FmtBCD, 38, 0, 0};
        // A scale of zero or below counts as a whole number: NUMBER(10,0) and NUMBER(10) both
        // become BCD with precision 10 and scale 0.
        if (s > 0)
            return {DataType::FmtBCD, p, s, 0};
        return {DataType::BCD, p, 0, 0};
    }
    // The prefix tests also take in VARCHAR2 and NVARCHAR2. The number in parentheses is a length
    // here and goes into size, which stays 0 for a plain TEXT.
    if (base.startsWith(QLatin1String("VARCHAR")) || base.startsWith(QLatin1String("NVARCHAR")) ||
        base == QLatin1String("CHAR") || base == QLatin1String("NCHAR") || base == QLatin1String("TEXT") ||
        base == QLatin1String("CLOB"))
        return {DataType::WideString, 0, 0, p};
    if (base == QLatin1String("DATE"))
        return {DataType::DateTime, 0, 0, 0};
    if (base.startsWith(QLatin1String("TIMESTAMP")))
        return {DataType::DateTimeStamp, 0, 0, 0};
    if (base == QLatin1String("BLOB"))
        return {DataType::Blob, 0, 0, 0};
    if (base == QLatin1String("INTEGER") || base == QLatin1String("INT") || base == QLatin1String("BIGINT"))
        return {DataType::Int64, 0, 0, 0};
    if (base == QLatin1String("REAL") || base == QLatin1String("FLOAT") || base == QLatin1String("DOUBLE") ||
        base == QLatin1String("BINARY_DOUBLE"))
        return {DataType::Double, 0, 0, 0};
    return {};
}

namespace {
// A negative bound leaves that side open: with lo -1 and hi 9, 5 passes and 10 does not.
bool within(int value, int lo, int hi)
{
    return (lo < 0 || value >= lo) && (hi < 0 || value <= hi);
}
} // namespace

DataType mapType(const SourceType &source, const QList<TypeMapRule> &rules)
{
    // List order matters: a narrow rule has to stand before a wider one for the same source type,
    // or it is never reached.
    for (const TypeMapRule &r : rules) {
        if (r.source == source.type && within(source.precision, r.precMin, r.precMax) &&
            within(source.scale, r.scaleMin, r.scaleMax))
            return r.target;
    }
    return source.type;
}

} // namespace r13::db
