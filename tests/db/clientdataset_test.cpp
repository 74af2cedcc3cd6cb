// The client-side dataset: navigation, bookmarks, in-memory edits and shared texts.
#include "qtprinters.h"
#include "db/clientdataset.h"
#include "core/error.h"

#include <gtest/gtest.h>

using namespace r13;
using namespace r13::db;

namespace {
// Three records chosen for the tests below: TRASEIRO occurs twice for the text sharing, the second
// record has a null number and a null date, and the name "Codigo" is in mixed case for look-ups
// that ignore case.
void fill(ClientDataSet &ds)
{
    ds.createDataSet({{QStringLiteral("Codigo"), DataType::Int32},
                      {QStringLiteral("DESCRICAO"), DataType::WideString},
                      {QStringLiteral("PESO"), DataType::Double},
                      {QStringLiteral("DATA"), DataType::DateTimeStamp}});
    ds.appendRecord({Variant::fromInt32(1), Variant::fromString("TRASEIRO"), Variant::fromDouble(101.5), Variant::fromDateTime(45726.25)});
    ds.appendRecord({Variant::fromInt32(2), Variant::fromString("DIANTEIRO"), Variant::null(), Variant::null()});
    ds.appendRecord({Variant::fromInt32(3), Variant::fromString("TRASEIRO"), Variant::fromDouble(99.0), Variant::fromDateTime(45727)});
}
} // namespace

TEST(ClientDataSet, Navigation)
{
    ClientDataSet ds;
    fill(ds);
    ASSERT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(ds.fieldByName("codigo").asInteger(), 1);
    EXPECT_TRUE(ds.bof());
    ds.next();
    ds.next();
    EXPECT_EQ(ds.fieldByName("CODIGO").asInteger(), 3);
    // Standing on the last record is not yet the end. Only the next() that finds no further record
    // sets eof.
    EXPECT_FALSE(ds.eof());
    ds.next();
    EXPECT_TRUE(ds.eof());
    EXPECT_EQ(ds.fieldByName("CODIGO").asInteger(), 3);  // stays on the last record
    // After eof the position is still record 3, so one step back gives record 2.
    ds.prior();
    EXPECT_EQ(ds.fieldByName("CODIGO").asInteger(), 2);
    const auto mark = ds.bookmark();
    ds.first();
    ds.gotoBookmark(mark);
    EXPECT_EQ(ds.fieldByName("CODIGO").asInteger(), 2);
    ds.last();
    // Record numbers start at zero: the last of three records is number 2.
    EXPECT_EQ(ds.recNo(), 2);
}

TEST(ClientDataSet, NullsAndKinds)
{
    ClientDataSet ds;
    fill(ds);
    ds.moveTo(1);
    EXPECT_TRUE(ds.fieldByName("PESO").isNull());
    // A null reads as 0.0 or as an empty text, so only isNull() tells it from a real zero.
    EXPECT_EQ(ds.fieldByName("PESO").asFloat(), 0.0);
    EXPECT_EQ(ds.fieldByName("DATA").asString(), QString());
    ds.first();
    EXPECT_EQ(ds.fieldByName("DATA").value().type(), varDate);
    // The stored 45726.25 is 10 March 2025 plus a quarter of a day, hence 06:00:00.
    EXPECT_EQ(ds.fieldByName("DATA").asString(), QStringLiteral("10/03/2025 06:00:00"));
    EXPECT_EQ(ds.fieldByName("Codigo").value().type(), varInteger);
    EXPECT_THROW(ds.fieldByName("NOPE"), DatabaseError);
}

TEST(ClientDataSet, InMemoryEditsAndSharedTexts)
{
    ClientDataSet ds;
    fill(ds);
    EXPECT_EQ(ds.distinctTexts(), 2);  // "TRASEIRO" is kept once
    ds.moveTo(1);
    ds.fieldByName("PESO").setValue(Variant::fromDouble(12.25));
    ds.fieldByName("DESCRICAO").setValue(Variant::fromString("PA"));
    // Leaves the edited record and returns to it, which shows that the new values went into the
    // stored row and not just into the current field objects.
    ds.first();
    ds.next();
    EXPECT_EQ(ds.fieldByName("PESO").asFloat(), 12.25);
    EXPECT_EQ(ds.fieldByName("DESCRICAO").asString(), QStringLiteral("PA"));
    // The flags belong to the field and not to a record, and a second look-up by name sees them.
    ds.fieldByName("PESO").setProviderFlags(pfInKey);
    EXPECT_EQ(ds.fieldByName("PESO").providerFlags(), pfInKey);
}
