// The connection's data-type map rules decide what kind each result column arrives as.
#include "qtprinters.h"
#include "db/datatype.h"
#include "db/query.h"

#include <gtest/gtest.h>

using namespace r13::db;

namespace {
// The five rules the module's connection carries.
QList<TypeMapRule> moduleRules()
{
    // Each rule gives a source type, the lowest and highest precision, the lowest and highest
    // scale, and the resulting type; -1 leaves a bound open. NUMBER(4,0) has precision 4 and scale
    // 0, so it falls in the 3 to 4 range and becomes Int16.
    return {
        {DataType::FmtBCD, 0, 38, 1, 38, DataType::Double},
        {DataType::BCD, 0, 2, 0, 0, DataType::SByte},
        {DataType::BCD, 3, 4, 0, 0, DataType::Int16},
        {DataType::BCD, 5, 8, 0, 0, DataType::Int32},
        {DataType::DateTime, -1, -1, -1, -1, DataType::DateTimeStamp},
    };
}
} // namespace

TEST(TypeMap, DeclaredTypesThroughTheRules)
{
    struct Case {
        const char *decl;
        DataType expected;
    } cases[] = {
        {"NUMBER(12,3)", DataType::Double},
        {"NUMBER(2)", DataType::SByte},
        {"NUMBER(4,0)", DataType::Int16},
        {"NUMBER(8)", DataType::Int32},
        {"NUMBER(10)", DataType::BCD},      // no rule: the driver's own mapping stays
        {"NUMBER", DataType::FmtBCD},       // no declared scale
        {"DATE", DataType::DateTimeStamp},
        {"VARCHAR2(60)", DataType::WideString},
        {"BLOB", DataType::Blob},
    };
    // Two steps are tested together: the declaration is parsed into a source type with precision
    // and scale, then the rules are applied. A type that no rule covers, such as NUMBER(10) with
    // its precision above 8, passes through unchanged.
    for (const Case &c : cases)
        EXPECT_EQ(mapType(parseDeclaredType(QString::fromLatin1(c.decl)), moduleRules()), c.expected) << c.decl;
}

TEST(TypeMap, FirstMatchingRuleWinsAndNoRulesKeepTheSource)
{
    // Both rules match precision 2 with scale 0, so only their order decides. If the narrower rule
    // won, the result would be SByte.
    QList<TypeMapRule> rules = {{DataType::BCD, -1, -1, -1, -1, DataType::Int64},
                                {DataType::BCD, 0, 2, 0, 0, DataType::SByte}};
    EXPECT_EQ(mapType({DataType::BCD, 2, 0, 0}, rules), DataType::Int64);
    EXPECT_EQ(mapType({DataType::BCD, 2, 0, 0}, {}), DataType::BCD);
}

TEST(QueryText, ParameterNamesIgnoreQuotesCommentsAndCase)
{
    // Colons inside quotes and comments, the := sign and the :: cast must not start a parameter.
    // :Chave and :CHAVE are one parameter, listed once under its first spelling.
    const QString sql = QStringLiteral(
        "SELECT ':NOT' x, \"a:b\" FROM T -- :comment\n"
        "WHERE A = :Chave AND B = :CHAVE /* :x */ AND C = :1 AND D := 1 AND E::text = :dados_2");
    EXPECT_EQ(Query::parseParamNames(sql), (QStringList{"Chave", "1", "dados_2"}));
}
