// The variant's type codes are a contract with callers (the IN-list insert picks its column by
// the full code), so they are checked against the numbers the host's variants carry.
#include "qtprinters.h"
#include "core/error.h"
#include "core/variant.h"

#include <gtest/gtest.h>

using namespace r13;

TEST(Variant, TypeCodesMatchTheHostsCodes)
{
    // Text has a different code for each factory (8, 256 and 258), so equal contents do not mean
    // equal types. The blob's 0x2011 is 0x2000 plus 17, the code of a byte.
    struct Case {
        Variant v;
        std::uint16_t code;
    } cases[] = {
        {Variant(), 0},
        {Variant::null(), 1},
        {Variant::fromInt16(1), 2},
        {Variant::fromInt32(1), 3},
        {Variant::fromSingle(1.5f), 4},
        {Variant::fromDouble(1.5), 5},
        {Variant::fromCurrency(1.5), 6},
        {Variant::fromDateTime(45000.5), 7},
        {Variant::fromOleString(QStringLiteral("x")), 8},
        {Variant::fromBool(true), 11},
        {Variant::fromByte(7), 17},
        {Variant::fromInt64(1), 20},
        {Variant::fromAnsiString(QStringLiteral("x")), 256},
        {Variant::fromString(QStringLiteral("x")), 258},
        {Variant::fromBlob(QByteArray("ab")), 0x2011},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.v.type(), c.code) << varTypeName(c.code);
}

TEST(Variant, NullIsNotEmptyText)
{
    EXPECT_TRUE(Variant::null().isNull());
    // A null QString still makes a text variant. Null is a state of its own, and so is the empty,
    // default-built variant below.
    EXPECT_FALSE(Variant::fromString(QString()).isNull());
    EXPECT_FALSE(Variant().isNull());
    EXPECT_TRUE(Variant().isEmpty());
}

TEST(Variant, Conversions)
{
    EXPECT_EQ(Variant::fromString(QStringLiteral(" 42 ")).toInt64(), 42);
    EXPECT_DOUBLE_EQ(Variant::fromString(QStringLiteral("2,5")).toDouble(), 2.5);
    EXPECT_EQ(Variant::fromDouble(2.5).toString(), QStringLiteral("2,5"));
    EXPECT_EQ(Variant::fromInt32(-3).toString(), QStringLiteral("-3"));
    // The half day is noon, and the text follows the default date and time format.
    EXPECT_EQ(Variant::fromDateTime(45000.5).toString(), QStringLiteral("15/03/2023 12:00:00"));
    // Currency keeps four decimals, so 1.23456 is rounded to 1.2346 when stored or read back.
    EXPECT_DOUBLE_EQ(Variant::fromCurrency(1.23456).toDouble(), 1.2346);
    EXPECT_THROW(Variant::fromString(QStringLiteral("10, 20")).toInt64(), Error);
    // Null raises an error and does not turn into 0.
    EXPECT_THROW(Variant::null().toDouble(), Error);
}
