// Conversions between the module's day-count date-time and Qt's calendar types.
#include "datetime.h"

#include <cmath>

namespace r13 {

namespace {
const QDate kEpoch(1899, 12, 30);

// Negative day counts keep the date part and add the time as a positive fraction, the encoding
// of the date-times the host and the database hand us: -1.25 is 1899-12-29 06:00.
struct Split {
    qint64 days;
    qint64 msecs;
};

Split split(DateTime value)
{
    const double whole = std::trunc(value);
    double frac = std::fabs(value - whole);
    qint64 msecs = std::llround(frac * kSecondsPerDay * 1000.0);
    qint64 days = static_cast<qint64>(whole);
    if (msecs >= qint64(86400000)) {  // rounding reached the next day
        msecs -= 86400000;
        days += value < 0 ? -1 : 1;
    }
    return {days, msecs};
}
} // namespace

DateTime fromQDate(const QDate &date)
{
    return static_cast<double>(kEpoch.daysTo(date));
}

DateTime encodeDate(int year, int month, int day)
{
    return fromQDate(QDate(year, month, day));
}

DateTime encodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    const double days = encodeDate(year, month, day);
    const double frac = (hour * 3600.0 + minute * 60.0 + second + msec / 1000.0) / kSecondsPerDay;
    return days >= 0 ? days + frac : days - frac;
}

DateTime fromQDateTime(const QDateTime &dt)
{
    const QTime t = dt.time();
    const QDate d = dt.date();
    return encodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

QDate toQDate(DateTime value)
{
    return kEpoch.addDays(split(value).days);
}

QDateTime toQDateTime(DateTime value)
{
    const Split s = split(value);
    return QDateTime(kEpoch.addDays(s.days), QTime::fromMSecsSinceStartOfDay(int(s.msecs)));
}

DateTime dateOf(DateTime value)
{
    return std::trunc(value);
}

double timeOf(DateTime value)
{
    return std::fabs(value - std::trunc(value));
}

DateTime roundToSecond(DateTime value)
{
    const Split s = split(value);
    const qint64 secs = (s.msecs + 500) / 1000;
    const double frac = secs / kSecondsPerDay;
    return value >= 0 ? s.days + frac : s.days - frac;
}

DateParts decodeDateTime(DateTime value)
{
    const Split s = split(value);
    // Days from 1970-01-01 to the civil date (proleptic Gregorian, as QDate counts).
    const qint64 z = s.days - 25569 + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    DateParts p;
    p.day = int(doy - (153 * mp + 2) / 5 + 1);
    p.month = int(mp < 10 ? mp + 3 : mp - 9);
    p.year = int(yoe + era * 400 + (p.month <= 2 ? 1 : 0));
    const int ms = int(s.msecs);
    p.hour = ms / 3600000;
    p.minute = ms / 60000 % 60;
    p.second = ms / 1000 % 60;
    p.msec = ms % 1000;
    return p;
}

DateTime nowLocal()
{
    return fromQDateTime(QDateTime::currentDateTime());
}

} // namespace r13
