// Which query texts may be read in parts of their leading sort key, and what a part's text is.
// (That the parts give the whole query's rows in its order is shown on a real plant by the
// reports' parts test.)
#include "db/partitionedread.h"

#include <gtest/gtest.h>

using namespace r13;

TEST(PartitionedRead, OnlyAnInlineViewSortedFirstAscendingByTheKeyIsCut)
{
    const struct {
        const char *sql;
        bool cut;
    } cases[] = {
        {"SELECT * FROM (SELECT A, DATA_ENTRADA FROM T) ORDER BY DATA_ENTRADA, A", true},
        {"select * from (select a, data_entrada from t) x order by data_entrada asc, a", true},
        {"SELECT * FROM (SELECT A FROM (SELECT 1 A FROM DUAL)) V ORDER BY DATA_ENTRADA", true},
        {"SELECT * FROM (SELECT A FROM T) ORDER BY DATA_ENTRADA DESC, A", false},
        {"SELECT * FROM (SELECT A FROM T) ORDER BY DATA_ENTRADA NULLS FIRST", false},
        {"SELECT * FROM (SELECT A FROM T) ORDER BY A, DATA_ENTRADA", false},
        {"SELECT * FROM (SELECT A FROM T) ORDER BY \"DATA_ENTRADA\"", false},
        {"SELECT A FROM (SELECT A FROM T) ORDER BY DATA_ENTRADA", false},
        {"SELECT * FROM T ORDER BY DATA_ENTRADA", false},
        {"SELECT * FROM (SELECT A FROM T) WHERE A > 1 ORDER BY DATA_ENTRADA", false},
        {"SELECT * FROM (SELECT A FROM T ORDER BY DATA_ENTRADA", false},
    };
    for (const auto &c : cases) {
        const QString part = db::partQueryText(QString::fromUtf8(c.sql), QStringLiteral("DATA_ENTRADA"));
        EXPECT_EQ(!part.isEmpty(), c.cut) << c.sql;
    }
}

TEST(PartitionedRead, APartIsTheWholeWithOneConditionBeforeItsOrder)
{
    const QString whole = QStringLiteral("SELECT * FROM (SELECT A, DATA_ENTRADA FROM T) V\nORDER BY DATA_ENTRADA, A");
    EXPECT_EQ(db::partQueryText(whole, QStringLiteral("DATA_ENTRADA")),
              QStringLiteral("SELECT * FROM (SELECT A, DATA_ENTRADA FROM T) V\n"
                             "WHERE CASE WHEN DATA_ENTRADA < :R13_PARTE_DE THEN 0\n"
                             "           WHEN DATA_ENTRADA < :R13_PARTE_ATE THEN 1\n"
                             "           WHEN :R13_PARTE_ATE IS NULL THEN 1\n"
                             "           ELSE 0 END = 1\n"
                             "ORDER BY DATA_ENTRADA, A"));
}
