// Dates are day counts from 1899-12-30; texts follow the module's Brazilian settings.
#include "printers.h"
#include "core/datetime.h"
#include "core/formats.h"

#include <gtest/gtest.h>

using namespace r13;

// The whole part counts days and the fraction is the time of day: 45726.25 is 10 March 2025 at
// 06:00, and 45726.75 is the same day at 18:00.
TEST(DateTime, DayCountsFromTheEpoch)
{
    EXPECT_DOUBLE_EQ(encodeDate(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(encodeDate(1900, 1, 1), 2.0);
    EXPECT_DOUBLE_EQ(encodeDate(2025, 3, 10), 45726.0);
    EXPECT_DOUBLE_EQ(encodeDateTime(2025, 3, 10, 6, 0, 0), 45726.25);
    EXPECT_EQ(toQDateTime(45726.75), QDateTime(QDate(2025, 3, 10), QTime(18, 0)));
    // A negative count keeps its date and adds the time as a positive fraction.
    EXPECT_EQ(toQDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    // The fraction is cut off and not rounded, so a moment just before midnight stays on its own
    // day.
    EXPECT_DOUBLE_EQ(dateOf(45726.99), 45726.0);
    // The last day of a range plus 0.99999 day ends at 23:59:59.
    EXPECT_EQ(toQDateTime(roundToSecond(45726.0 + 0.99999)).time(), QTime(23, 59, 59));
}

TEST(DateTime, RoundTripThroughQt)
{
    // The seconds are no neat fraction of a day, so the way back has to restore them in spite of
    // floating-point error.
    const QDateTime dt(QDate(2026, 12, 14), QTime(14, 30, 5));
    EXPECT_EQ(toQDateTime(fromQDateTime(dt)), dt);
}

TEST(Formats, Dates)
{
    const DateTime d = encodeDateTime(2025, 3, 3, 14, 30, 5);
    EXPECT_EQ(formatDate(d), QStringLiteral("03/03/2025"));
    EXPECT_EQ(formatTime(d), QStringLiteral("14:30:05"));
    EXPECT_EQ(formatDateTimeDefault(d), QStringLiteral("03/03/2025 14:30:05"));
    // With no time of day the default format leaves out the time altogether and does not print
    // 00:00:00.
    EXPECT_EQ(formatDateTimeDefault(dateOf(d)), QStringLiteral("03/03/2025"));
    EXPECT_EQ(formatDateTime(QStringLiteral("yymmdd"), d), QStringLiteral("250303"));
    // The letters mm stand for the month or the minutes by position: after dd they give 03, after
    // hh they give 30.
    EXPECT_EQ(formatDateTime(QStringLiteral("dd/mm/yyyy hh:mm:ss"), d), QStringLiteral("03/03/2025 14:30:05"));
    EXPECT_EQ(parseDate(QStringLiteral("10/03/2025")), encodeDate(2025, 3, 10));
    EXPECT_EQ(parseDateTime(QStringLiteral("10/03/2025 06:00:00")), encodeDateTime(2025, 3, 10, 6, 0, 0));
    // A well-formed text for a day that does not exist gives no value; it does not roll over into
    // March.
    EXPECT_FALSE(parseDate(QStringLiteral("31/02/2025")));
}

TEST(Formats, DisplayFormats)
{
    // The semicolon separates the pattern for positive values from the one for negative values.
    // Inside a pattern the comma asks for thousands groups and the dot marks the decimals, while
    // the output uses the Brazilian signs the other way round.
    const QString weight = QStringLiteral("#,0.000;-#,0.000");
    struct Case {
        QString format;
        double value;
        QString text;
    } cases[] = {
        {weight, 1234567.891, QStringLiteral("1.234.567,891")},
        {weight, 0.5, QStringLiteral("0,500")},
        {weight, -1234.5, QStringLiteral("-1.234,500")},
        {weight, 0.0, QStringLiteral("0,000")},
        {weight, -0.0001, QStringLiteral("0,000")},  // rounds to zero: no sign
        {weight, 999.9996, QStringLiteral("1.000,000")},
        {QStringLiteral("0"), 42.0, QStringLiteral("42")},
        {QStringLiteral("0"), 2.5, QStringLiteral("3")},
        {QStringLiteral("0"), -7.0, QStringLiteral("-7")},
        {QStringLiteral("#,##0.00"), 1000.0, QStringLiteral("1.000,00")},
        {QStringLiteral("0.0#"), 1.5, QStringLiteral("1,5")},
    };
    // Rounding comes before grouping and sign: 999.9996 becomes 1000.000 and then gains its
    // thousands dot. A half rounds away from zero, so 2.5 gives 3, and an optional # digit that
    // would be zero is dropped, so 1.5 gives 1,5.
    for (const Case &c : cases)
        EXPECT_EQ(formatFloat(c.format, c.value), c.text) << c.format.toStdString() << " " << c.value;
}

TEST(Formats, ParsingNumbers)
{
    // Spaces around a number are accepted, but the whole text has to be a number. "10, 20" gives
    // no value at all and not its leading 10.
    EXPECT_EQ(parseFloat(QStringLiteral("12,5")), 12.5);
    EXPECT_EQ(parseFloat(QStringLiteral(" 7 ")), 7.0);
    EXPECT_FALSE(parseFloat(QStringLiteral("12.5")));  // the dot is not the decimal separator
    EXPECT_FALSE(parseFloat(QStringLiteral("")));
    EXPECT_FALSE(parseFloat(QStringLiteral("abc")));
    EXPECT_EQ(parseInteger(QStringLiteral(" 10 ")), 10);
    EXPECT_FALSE(parseInteger(QStringLiteral("10, 20")));
    EXPECT_FALSE(parseInteger(QStringLiteral("1.5")));
}
