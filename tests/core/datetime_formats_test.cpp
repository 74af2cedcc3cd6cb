// Dates are day counts from 1899-12-30; texts follow the module's Brazilian settings.
#include "qtprinters.h"
#include "core/datetime.h"
#include "core/formats.h"

#include <QRegularExpression>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace r13;

TEST(DateTime, DayCountsFromTheEpoch)
{
    EXPECT_DOUBLE_EQ(encodeDate(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(encodeDate(1900, 1, 1), 2.0);
    EXPECT_DOUBLE_EQ(encodeDate(2025, 3, 10), 45726.0);
    // Six hours are a quarter of a day, hence the .25.
    EXPECT_DOUBLE_EQ(encodeDateTime(2025, 3, 10, 6, 0, 0), 45726.25);
    EXPECT_EQ(toQDateTime(45726.75), QDateTime(QDate(2025, 3, 10), QTime(18, 0)));
    // A negative count keeps its date and adds the time as a positive fraction.
    EXPECT_EQ(toQDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    // The time is cut off, not rounded: .99 of a day does not reach the next date.
    EXPECT_DOUBLE_EQ(dateOf(45726.99), 45726.0);
    // The last day of a range plus 0.99999 day ends at 23:59:59.
    EXPECT_EQ(toQDateTime(roundToSecond(45726.0 + 0.99999)).time(), QTime(23, 59, 59));
}

TEST(DateTime, RoundTripThroughQt)
{
    // 14:30:05 is 52205/86400 of a day, which has no exact binary form, so the way back must round
    // to get an equal time.
    const QDateTime dt(QDate(2026, 12, 14), QTime(14, 30, 5));
    EXPECT_EQ(toQDateTime(fromQDateTime(dt)), dt);
}

TEST(Formats, Dates)
{
    const DateTime d = encodeDateTime(2025, 3, 3, 14, 30, 5);
    EXPECT_EQ(formatDate(d), QStringLiteral("03/03/2025"));
    EXPECT_EQ(formatTime(d), QStringLiteral("14:30:05"));
    EXPECT_EQ(formatDateTimeDefault(d), QStringLiteral("03/03/2025 14:30:05"));
    // With no time of day the default format leaves the time out, unlike the line above.
    EXPECT_EQ(formatDateTimeDefault(dateOf(d)), QStringLiteral("03/03/2025"));
    EXPECT_EQ(formatDateTime(QStringLiteral("yymmdd"), d), QStringLiteral("250303"));
    // The same letters mm mean the month after dd and the minutes after hh: 03 and 30 here.
    EXPECT_EQ(formatDateTime(QStringLiteral("dd/mm/yyyy hh:mm:ss"), d), QStringLiteral("03/03/2025 14:30:05"));
    EXPECT_EQ(parseDate(QStringLiteral("10/03/2025")), encodeDate(2025, 3, 10));
    EXPECT_EQ(parseDateTime(QStringLiteral("10/03/2025 06:00:00")), encodeDateTime(2025, 3, 10, 6, 0, 0));
    // An impossible day gives no value; it does not roll over into March.
    EXPECT_FALSE(parseDate(QStringLiteral("31/02/2025")));
}

TEST(Formats, DisplayFormats)
{
    // One section for positive values and one for negative. The pattern writes its separators the
    // English way, while the text gets the Brazilian ones. Grouping must follow rounding: 999.9996
    // becomes 1000.000 and only then needs its thousands separator, as "1.000,000".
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
    for (const Case &c : cases)
        EXPECT_EQ(formatFloat(c.format, c.value), c.text) << c.format.toStdString() << " " << c.value;
}

TEST(Formats, ParsingNumbers)
{
    EXPECT_EQ(parseFloat(QStringLiteral("12,5")), 12.5);
    EXPECT_EQ(parseFloat(QStringLiteral(" 7 ")), 7.0);
    EXPECT_FALSE(parseFloat(QStringLiteral("12.5")));  // the dot is not the decimal separator
    // Empty text is no number, not zero.
    EXPECT_FALSE(parseFloat(QStringLiteral("")));
    EXPECT_FALSE(parseFloat(QStringLiteral("abc")));
    EXPECT_EQ(parseInteger(QStringLiteral(" 10 ")), 10);
    // A list is refused as a whole, not read up to its first number.
    EXPECT_FALSE(parseInteger(QStringLiteral("10, 20")));
    EXPECT_FALSE(parseInteger(QStringLiteral("1.5")));
}

// A compiled format writes the same digits as Qt's exact fixed-point conversion, ties included,
// over a sweep of magnitudes, signs and decimal counts.
TEST(Formats, CompiledFormatsRoundLikeQt)
{
    std::uint64_t seed = 12345;
    auto next = [&] {
        // The fixed seed and the wrapping 64-bit arithmetic give the same values on each run. The
        // top 53 bits, as many as a double holds, become a number from 0 up to but not including
        // 1.
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(seed >> 11) / double(1ULL << 53);
    };
    // 2.5 and 0.125 are exact ties in binary, while 0.0005 is stored slightly off, so its rounding
    // depends on the stored value. 4503599627370495.5 lies just below 2^52, where a double can
    // still hold a half.
    std::vector<double> values = {0.0005, 1.0005, 2.5, 0.125, 1234.5675, 999.9995, -0.0004, -2.5, 4503599627370495.5,
                                  1e17, 14541041.19, 0.1 + 0.2};
    for (int i = 0; i < 3000; ++i) {
        // The exponent runs from -4 to 9. Taking 0.3 off below makes about three values in ten
        // negative.
        const double magnitude = std::pow(10.0, int(next() * 14) - 4);
        const double v = (next() - 0.3) * magnitude;
        values.push_back(v);
        // For example, 1.2344 becomes 1.234 and then 1.2345.
        values.push_back(std::round(v * 1000) / 1000 + 0.0005);  // near a tie at three decimals
    }
    for (int decimals = 0; decimals <= 4; ++decimals) {
        const QString pattern = decimals ? QStringLiteral("0.") + QString(decimals, QLatin1Char('0')) : QStringLiteral("0");
        const NumberFormat format(pattern);
        for (double v : values) {
            // Qt converts the absolute value, because it would keep a minus sign on a number that
            // rounds to zero.
            QString expected = QString::number(std::fabs(v), 'f', decimals).replace(QLatin1Char('.'), QLatin1Char(','));
            // The sign is expected only if a nonzero digit is left: -0.0004 gives "0,000" at three
            // decimals but "-0,0004" at four.
            if (v < 0 && expected.contains(QRegularExpression(QStringLiteral("[1-9]"))))
                expected.prepend(QLatin1Char('-'));
            ASSERT_EQ(format.format(v), expected) << pattern.toStdString() << " " << v;
            // The one-call function must agree with the compiled format.
            ASSERT_EQ(formatFloat(pattern, v), expected);
        }
    }
    EXPECT_EQ(NumberFormat(QStringLiteral("#,0.000;-#,0.000")).format(14541041.19), QStringLiteral("14.541.041,190"));
    // The negative section writes its own sign, here the parentheses, so no minus is added.
    EXPECT_EQ(NumberFormat(QStringLiteral("\"R$ \"#,0.00;(#,0.00);\"zero\"")).format(-1234.5), QStringLiteral("(1.234,50)"));
    // 0.001 rounds to zero at two decimals, and the rounded value picks the third section.
    EXPECT_EQ(NumberFormat(QStringLiteral("\"R$ \"#,0.00;(#,0.00);\"zero\"")).format(0.001), QStringLiteral("zero"));
    EXPECT_EQ(formatFloatGeneral(77.0), QStringLiteral("77"));
    EXPECT_EQ(formatFloatGeneral(-105350017099420.0), QStringLiteral("-105350017099420"));
    // The value above has 15 digits and is written in full; this one has 16 and turns to exponent
    // form.
    EXPECT_EQ(formatFloatGeneral(1e15), QStringLiteral("1E+15"));
    EXPECT_EQ(formatFloatGeneral(2.5), QStringLiteral("2,5"));
}

// The calendar fields computed by hand agree with Qt's calendar, before and after the epoch.
TEST(DateTime, DecodedFieldsMatchQt)
{
    // Covers late 1897 to early 2119, and so 1900 and 2100, which are not leap years, and 2000,
    // which is.
    for (double day = -800; day < 80000; day += 7.3) {
        // The last fraction is 86.4 microseconds before midnight, less than half a millisecond, so
        // both sides must agree on whether to carry into the next day.
        for (double frac : {0.0, 0.25, 0.5, 0.99999, 0.999999999}) {
            // Before the epoch the time is still counted forward within its day, so the fraction
            // is subtracted: -1.25 is day -1 at 06:00.
            const DateTime v = day < 0 ? std::trunc(day) - frac : std::trunc(day) + frac;
            const DateParts p = decodeDateTime(v);
            const QDateTime qt = toQDateTime(v);
            ASSERT_EQ(QDate(p.year, p.month, p.day), qt.date()) << v;
            ASSERT_EQ(QTime(p.hour, p.minute, p.second, p.msec), qt.time()) << v;
        }
    }
    EXPECT_EQ(DateFormat(QStringLiteral("dd/mm/yyyy hh:nn:ss")).format(encodeDateTime(2026, 12, 15, 7, 5, 9)),
              QStringLiteral("15/12/2026 07:05:09"));
    // Single letters give no leading zero, mm after h is the minutes, and the single quotes stay
    // in the text.
    EXPECT_EQ(DateFormat(QStringLiteral("d/m/yy h:mm 'x'")).format(encodeDateTime(2026, 2, 5, 7, 5, 9)),
              QStringLiteral("5/2/26 7:05 'x'"));
}
