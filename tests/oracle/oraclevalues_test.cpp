// Oracle's text-to-date reading (TO_DATE) and the conversions a typed search value gets when it is
// compared with a number or a date column: the value read, or the server's message for each kind
// of bad text.
#include "core/datetime.h"
#include "core/error.h"
#include "db/oracle/oraclevalues.h"

#include <gtest/gtest.h>
#include <vector>

using namespace r13;

namespace {

struct DateCase {
    const char *name;
    const char *text;
    const char *format;
    double expected;      // the day count, when the text reads
    const char *error;    // the start of the message, when it does not
};

// Built when first asked for: the day counts come from the date functions, which must not be
// called before their own statics exist.
const std::vector<DateCase> &dateCases()
{
    static const std::vector<DateCase> cases = {
        {"day, month, year", "14/12/2026", "DD/MM/YYYY", encodeDate(2026, 12, 14), nullptr},
        {"single digits and any punctuation", " 1-2.2026 ", "DD/MM/YYYY", encodeDate(2026, 2, 1), nullptr},
        {"two-digit year in this century", "14/12/26", "DD/MM/YY", encodeDate(2026, 12, 14), nullptr},
        {"leap day", "29/02/2024", "DD/MM/YYYY", encodeDate(2024, 2, 29), nullptr},
        {"time of day", "14/12/2026 06:05:04", "DD/MM/YYYY HH24:MI:SS", encodeDateTime(2026, 12, 14, 6, 5, 4), nullptr},
        {"text ending early keeps the defaults", "14/12/2026 06", "DD/MM/YYYY HH24:MI:SS",
         encodeDateTime(2026, 12, 14, 6, 0, 0), nullptr},
        {"twelve o'clock AM is midnight", "14/12/2026 12:10 AM", "DD/MM/YYYY HH12:MI AM",
         encodeDateTime(2026, 12, 14, 0, 10, 0), nullptr},
        {"PM adds twelve hours", "14/12/2026 01:10 PM", "DD/MM/YYYY HH:MI PM",
         encodeDateTime(2026, 12, 14, 13, 10, 0), nullptr},
        {"letters where digits belong", "ab/12/2026", "DD/MM/YYYY", 0, "ORA-01858:"},
        {"text left over", "14/12/2026 x", "DD/MM/YYYY", 0, "ORA-01830:"},
        {"no year", "14/12", "DD/MM/YYYY", 0, "ORA-01841:"},
        {"month 13", "14/13/2026", "DD/MM/YYYY", 0, "ORA-01843:"},
        {"day past the month's end", "29/02/2025", "DD/MM/YYYY", 0, "ORA-01847:"},
        {"day 0", "00/02/2025", "DD/MM/YYYY", 0, "ORA-01847:"},
        {"twelve-hour clock at 0", "14/12/2026 00:10 PM", "DD/MM/YYYY HH12:MI AM", 0, "ORA-01849:"},
        {"hour 24", "14/12/2026 24:00:00", "DD/MM/YYYY HH24:MI:SS", 0, "ORA-01850:"},
        {"minute 60", "14/12/2026 10:60:00", "DD/MM/YYYY HH24:MI:SS", 0, "ORA-01851:"},
        {"second 60", "14/12/2026 10:00:60", "DD/MM/YYYY HH24:MI:SS", 0, "ORA-01852:"},
        {"format element it does not know", "14/DEZ/2026", "DD/MON/YYYY", 0,
         "date format element 'MON' is not supported"},
    };
    return cases;
}

TEST(OracleValues, ParseDateReadsTextAsToDateDoes)
{
    for (const DateCase &c : dateCases()) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::optional<double> d = oracle::parseDate(c.text, c.format, &error);
        if (c.error) {
            EXPECT_FALSE(d.has_value());
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        } else {
            ASSERT_TRUE(d.has_value()) << error;
            EXPECT_NEAR(*d, c.expected, 0.1 / 86400);
        }
    }
}

TEST(OracleValues, SearchValuesConvertAsTheServerComparesThem)
{
    const Variant whole = oracle::numberForComparison(QStringLiteral(" 201 "));
    ASSERT_TRUE(whole.isInteger());
    EXPECT_EQ(whole.toInt64(), 201);
    const Variant fraction = oracle::numberForComparison(QStringLiteral("-1.25"));
    EXPECT_FALSE(fraction.isInteger());
    EXPECT_DOUBLE_EQ(fraction.toDouble(), -1.25);
    EXPECT_EQ(oracle::numberForComparison(QStringLiteral("+2e2")).toInt64(), 200);
    // Past 2^53 a double has no exact integer; the value stays a double.
    EXPECT_FALSE(oracle::numberForComparison(QStringLiteral("1e16")).isInteger());

    const Variant day = oracle::dateForComparison(QStringLiteral("14/12/2026"));
    EXPECT_EQ(day.type(), varDate);
    EXPECT_DOUBLE_EQ(day.toDouble(), encodeDate(2026, 12, 14));

    const struct {
        const char *text;
        bool date;
        const char *message;
    } refused[] = {
        {"abc", false, "ORA-01722: invalid number"},
        {"1,5", false, "ORA-01722: invalid number"},
        {"31/02/2026", true, "ORA-01847: day of month must be between 1 and last day of month"},
        {"14/13/2026", true, "ORA-01843: not a valid month"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.text);
        try {
            const QString text = QString::fromLatin1(r.text);
            r.date ? oracle::dateForComparison(text) : oracle::numberForComparison(text);
            ADD_FAILURE() << "no error";
        } catch (const DatabaseError &e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(r.message));
        }
    }
}

} // namespace
