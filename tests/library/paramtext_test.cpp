// The connection-parameter text: line ends, names up to the first "=", nothing trimmed, names
// without regard to case, first occurrence wins, missing names empty.
#include "library/paramtext.h"

#include <gtest/gtest.h>

using namespace r13;
using namespace r13::library;

// Each row parses its own text and looks up one name, so a failing row points at one rule of the
// format.
TEST(ParamText, Cases)
{
    // The key and the expected value are read as UTF-8, which lets the accented row use a plain
    // literal. QString compares null and empty as equal, so "" stands for a missing name as well
    // as for an empty value.
    struct Case {
        const char *name;
        QString text;
        const char *key;
        const char *expected;
    } cases[] = {
        {"CR LF", QStringLiteral("SERVER NAME=a\r\nUSER NAME=b\r\n"), "USER NAME", "b"},
        {"bare LF", QStringLiteral("SERVER NAME=a\nUSER NAME=b\n"), "USER NAME", "b"},
        {"bare CR", QStringLiteral("SERVER NAME=a\rUSER NAME=b\r"), "USER NAME", "b"},
        {"mixed ends", QStringLiteral("A=1\rB=2\nC=3\r\nD=4"), "C", "3"},
        {"last line without terminator", QStringLiteral("A=1\r\nPASSWORD=x"), "PASSWORD", "x"},
        {"LF CR is two line ends", QStringLiteral("A=1\n\rB=2"), "B", "2"},
        {"name in lower case", QStringLiteral("user name=ana"), "USER NAME", "ana"},
        {"name in mixed case", QStringLiteral("Default Company=3"), "DEFAULT COMPANY", "3"},
        {"first occurrence wins", QStringLiteral("USER NAME=first\r\nuser name=second"), "USER NAME", "first"},
        {"missing name is empty", QStringLiteral("A=1"), "PASSWORD", ""},
        {"value keeps blanks", QStringLiteral("PASSWORD= pw "), "PASSWORD", " pw "},
        {"name is not trimmed", QStringLiteral(" PASSWORD=pw"), "PASSWORD", ""},
        {"blank before = is part of the name", QStringLiteral("PASSWORD =pw"), "PASSWORD", ""},
        {"name up to the first =", QStringLiteral("PASSWORD=a=b=c"), "PASSWORD", "a=b=c"},
        {"empty value", QStringLiteral("DEFAULT COMPANY="), "DEFAULT COMPANY", ""},
        {"lines without = are ignored", QStringLiteral("PASSWORD\r\nno equals here\r\nPASSWORD=pw"), "PASSWORD", "pw"},
        {"empty lines are ignored", QStringLiteral("\r\n\r\n\nPASSWORD=pw\r\n\r\n"), "PASSWORD", "pw"},
        {"empty text", QString(), "SERVER NAME", ""},
        {"empty name", QStringLiteral("=x\r\nA=1"), "", "x"},
        {"accented value", QStringLiteral("PASSWORD=ação"), "PASSWORD", "ação"},
        {"tab is kept", QStringLiteral("PASSWORD=\tpw"), "PASSWORD", "\tpw"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParamText(c.text).value(QString::fromUtf8(c.key)), QString::fromUtf8(c.expected));
    }
}

// A terminator ends a line and does not start another: "a\r\n" is one line, while "a\r\n\r\n" is
// two, the second one empty. CR LF counts as one end, otherwise the first text would show an empty
// line between "a" and "b".
TEST(ParamText, LinesAndTerminators)
{
    EXPECT_EQ(ParamText(QStringLiteral("a\r\nb\rc\nd")).lines(), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(ParamText(QStringLiteral("a\r\n")).lines(), QStringList{"a"});
    EXPECT_EQ(ParamText(QStringLiteral("a\r\n\r\n")).lines(), (QStringList{"a", ""}));
    EXPECT_TRUE(ParamText(QString()).lines().isEmpty());
}

// The connection is never opened, so the path need not exist; only what applyTo() stores is
// checked.
TEST(ParamText, AppliesToTheConnection)
{
    db::Connection c;
    // A company from an earlier connect, which the text must replace: 9 becomes 2, under the
    // upper-case name although the text writes it in lower case.
    c.params().setValue(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("9"));
    // An entry the text does not mention, which must survive applyTo().
    c.params().setValue(QStringLiteral("Other"), QStringLiteral("kept"));
    ParamText(QStringLiteral("server name=/data/plant.db\nuser name=ana\npassword=pw\ndefault company=2")).applyTo(c);
    EXPECT_EQ(c.database(), QStringLiteral("/data/plant.db"));
    EXPECT_EQ(c.userName(), QStringLiteral("ana"));
    EXPECT_EQ(c.params().value(QStringLiteral("DEFAULT COMPANY")), QStringLiteral("2"));
    EXPECT_EQ(c.params().value(QStringLiteral("Other")), QStringLiteral("kept"));

    // An empty (or missing) company removes the entry; the other keys become empty.
    ParamText(QStringLiteral("DEFAULT COMPANY=")).applyTo(c);
    // The entry must be gone, not merely empty, so that the 2 set above cannot carry over into the
    // next connect. The same object is used again for this reason: applyTo() replaces the earlier
    // database and user and does not merge with them.
    EXPECT_FALSE(c.params().contains(QStringLiteral("DEFAULT COMPANY")));
    EXPECT_TRUE(c.database().isEmpty());
    EXPECT_TRUE(c.userName().isEmpty());
}
