// The module's date-time: a 64-bit floating-point count of days since 1899-12-30, with the time
// of day as the fraction. Date arithmetic in SQL (a date plus 0.99999 day) works on it unchanged,
// and the embedded database stores dates in the same form.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <optional>

namespace r13 {

using DateTime = double;

constexpr double kSecondsPerDay = 86400.0;

DateTime encodeDate(int year, int month, int day);
DateTime encodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec = 0);
DateTime fromQDate(const QDate &date);
DateTime fromQDateTime(const QDateTime &dateTime);  // local wall-clock fields, no zone shift
QDate toQDate(DateTime value);
QDateTime toQDateTime(DateTime value);              // rounded to the millisecond
DateTime dateOf(DateTime value);                    // the date part (midnight)
double timeOf(DateTime value);                      // the time-of-day fraction
DateTime roundToSecond(DateTime value);
DateTime nowLocal();                                // the local computer's clock

// The calendar fields of a date-time, as toQDateTime() gives them, computed without Qt's calendar
// and time-zone machinery (cheap enough to run for every value a report prints).
struct DateParts {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, msec = 0;
};
DateParts decodeDateTime(DateTime value);

} // namespace r13
