// The JSON value constants and the behaviour of their classes.
#include "json/ujson.h"

#include <gtest/gtest.h>
#include <memory>

using namespace r13::json;

// Takes the shared JSON constants through their whole life in one test: initializeConstants makes
// them available, the checks compare them, and finalizeConstants leaves the accessors returning
// null. A pointer taken in between, such as n, is used only before that last call.
TEST(JsonConstants, SharedInstancesAndEquality)
{
    initializeConstants();
    ASSERT_NE(_Boolean::_TRUE(), nullptr);
    EXPECT_EQ(_Boolean::valueOf(true), _Boolean::_TRUE());
    EXPECT_EQ(_Boolean::valueOf(false), _Boolean::_FALSE());
    EXPECT_EQ(_Boolean::_TRUE()->toString(), "true");
    EXPECT_EQ(_Boolean::_FALSE()->toString(), "false");
    // equals is identity for Booleans: a clone with the same value is another object.
    std::unique_ptr<TZAbstractObject> clone(_Boolean::_TRUE()->Clone());
    EXPECT_EQ(clone->toString(), "true");
    EXPECT_FALSE(_Boolean::_TRUE()->equals(clone.get()));
    EXPECT_TRUE(_Boolean::_TRUE()->equals(_Boolean::_TRUE()));

    Null *n = Null::instance();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->toString(), "null");
    // Unlike a Boolean, a Null equals a second instance of its class, and a null pointer too.
    Null other;
    EXPECT_TRUE(n->equals(nullptr));
    EXPECT_TRUE(n->equals(&other));
    EXPECT_FALSE(n->equals(_Boolean::_FALSE()));
    EXPECT_TRUE(n->instanceOf(n));
    EXPECT_FALSE(n->instanceOf(nullptr));
    try {
        // The delete frees the result should Clone return one, before FAIL ends the test.
        delete n->Clone();
        FAIL() << "Clone of null must fail";
    } catch (const NotImplmentedFeature &e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("Rotina Não Implementada"));
    }
    finalizeConstants();
    EXPECT_EQ(Null::instance(), nullptr);
    EXPECT_EQ(_Boolean::_TRUE(), nullptr);
}
