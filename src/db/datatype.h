// Column and parameter data types, the declared-type text of the plant database, and the
// data-type map rules that a connection applies to every result column.
#pragma once

#include <QList>
#include <QString>

namespace r13::db {

enum class DataType {
    Unknown,
    Boolean,
    SByte,          // signed 8-bit
    Int16,
    Int32,
    Int64,
    Double,
    BCD,            // fixed-point number as the driver describes it (NUMBER(p) / NUMBER(p,0))
    FmtBCD,         // number with decimals, or without declared precision (NUMBER(p,s), NUMBER)
    WideString,
    DateTime,
    DateTimeStamp,
    Blob,
};

QString dataTypeName(DataType t);

// What the driver reports for a column before the map rules act on it.
struct SourceType {
    DataType type = DataType::Unknown;
    int precision = 0;
    int scale = 0;
    int size = 0;  // characters, for strings
};

// Reads an Oracle-style declared type: NUMBER(10) -> BCD(10,0), NUMBER(12,3) -> FmtBCD(12,3),
// NUMBER -> FmtBCD(38,0) with no declared scale, VARCHAR2(60) -> WideString(60), DATE -> DateTime,
// TIMESTAMP -> DateTimeStamp, BLOB -> Blob, INTEGER -> Int64, REAL/FLOAT -> Double, TEXT -> WideString.
SourceType parseDeclaredType(const QString &declType);

// One data-type map rule; -1 in a bound means "any".
struct TypeMapRule {
    DataType source;
    int precMin = -1, precMax = -1;
    int scaleMin = -1, scaleMax = -1;
    DataType target;
};

// Applies the first rule that matches; a type no rule matches keeps the driver's mapping.
DataType mapType(const SourceType &source, const QList<TypeMapRule> &rules);

} // namespace r13::db
