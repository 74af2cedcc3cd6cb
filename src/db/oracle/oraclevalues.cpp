// Number and date conversions with Oracle's rules. Hot paths (one call per row of a report) work
// on std::string and plain integers.
#include "db/oracle/oraclevalues.h"

#include "core/error.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace r13::oracle {

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian) and back.
void civilFromDays(long long z, int &y, int &m, int &d)
{
    // Moves day 0 to 0000-03-01, so that each computed year starts in March and a leap day falls
    // at its very end. Traced for 1970-01-01: z = 719468, era 4, doe 135080, yoe 369, doy 306, mp
    // 10, which gives day 1, month 1 and, after the last line's correction, year 1970.
    z += 719468;
    // Division in C++ truncates toward zero; the offset makes it round down, so z = -1 lands in
    // era -1 and doe stays within 0 to 146096.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = (long long)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March = 0; 153 days is the length of each five-month run such as March to
    // July.
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so they belong to the next civil year.
    y = int(yy + (m <= 2));
}

// The inverse of civilFromDays, with the same March-based year: 2000-03-01 has era 5 and doe 0, so
// it gives 5 * 146097 - 719468 = 11017. Nothing is range-checked here; parseDate calls it only
// after checkDateFields has passed the fields.
long long daysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * unsigned(m > 2 ? m - 3 : m + 9) + 2) / 5 + unsigned(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (long long)doe - 719468;
}

constexpr long long kEpochShift = 25569;  // days from 1899-12-30 to 1970-01-01

using Elem = DateFormatProgram::Elem;
using FormatItem = DateFormatProgram::Item;

// Splits a format into elements; returns false with the offending element in *bad.
bool compileFormat(const std::string &f, std::vector<FormatItem> &out, std::string *bad)
{
    // The first match wins. Were HH tried before HH24, the "24" left over would match no element
    // and the format would be refused. Names must be in capitals, because startsWith raises only
    // the format's letters.
    static const struct {
        const char *name;
        Elem elem;
    } kElements[] = {  // longest first where one is a prefix of another
        {"YYYY", Elem::YYYY}, {"YY", Elem::YY}, {"MM", Elem::MM}, {"MI", Elem::MI}, {"DD", Elem::DD},
        {"HH24", Elem::HH24}, {"HH12", Elem::HH12}, {"HH", Elem::HH12}, {"SS", Elem::SS},
        {"AM", Elem::AMPM}, {"PM", Elem::AMPM},
    };
    size_t i = 0;
    auto startsWith = [&](const char *s) {
        const size_t n = std::strlen(s);
        // The loop below calls this only while i < f.size(), so the unsigned subtraction cannot
        // wrap.
        if (f.size() - i < n)
            return false;
        for (size_t k = 0; k < n; ++k)
            if (std::toupper((unsigned char)f[i + k]) != s[k])
                return false;
        return true;
    };
    while (i < f.size()) {
        const char c = f[i];
        if (c == '"') {
            // Text in double quotes becomes one literal without its quotes. With no closing quote,
            // everything from the opening one on is reported as the bad element.
            const size_t close = f.find('"', i + 1);
            if (close == std::string::npos) {
                *bad = f.substr(i);
                return false;
            }
            out.push_back({Elem::Literal, f.substr(i + 1, close - i - 1)});
            i = close + 1;
            continue;
        }
        if (!std::isalnum((unsigned char)c)) {
            // Each punctuation mark or blank is an item of its own, so when a date is read, each
            // one may skip one character of the text.
            out.push_back({Elem::Literal, std::string(1, c)});
            ++i;
            continue;
        }
        bool matched = false;
        for (const auto &e : kElements) {
            if (startsWith(e.name)) {
                out.push_back({e.elem, {}});
                i += std::strlen(e.name);
                matched = true;
                break;
            }
        }
        if (!matched) {
            // Reports the rest of the run of letters and digits, not just one character:
            // "DD-MON-YYYY" names "MON", while "YYY" names "Y", since YY has already matched.
            size_t j = i;
            while (j < f.size() && std::isalnum((unsigned char)f[j]))
                ++j;
            *bad = f.substr(i, j - i);
            return false;
        }
    }
    return true;
}

void appendNumber(std::string &out, long long v, int width)
{
    // Field values are small and mostly non-negative: write the digits without snprintf.
    if (v >= 0 && v < 10000 && width <= 4) {
        // Four characters are enough because the branch takes only values below 10000. The digits
        // come out last first and are then copied backwards: 7 with width 2 becomes "07".
        char buf[4];
        int n = 0;
        do {
            buf[n++] = char('0' + v % 10);
            v /= 10;
        } while (v > 0);
        for (int k = n; k < width; ++k)
            out += '0';
        while (n > 0)
            out += buf[--n];
        return;
    }
    // Negative years end up here. The width counts the sign, so -5 with width 4 gives "-005".
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, v);
    out += buf;
}

} // namespace

// Integers have their own overload so that large ones keep all their digits instead of passing
// through a double.
std::string numberText(long long value)
{
    return std::to_string(value);
}

std::string numberText(double value)
{
    // NaN and the infinities must be handled before the digit code below, which expects the shape
    // d.ddde+xx in the buffer.
    if (std::isnan(value))
        return "Nan";
    if (std::isinf(value))
        return value > 0 ? "~" : "-~";
    if (value == 0)
        return "0";
    // The bound keeps the cast in range; whole numbers from 1e15 on take the 15-digit path below.
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return std::to_string((long long)value);
    // 15 significant digits, then written out without an exponent.
    char buf[64];
    // Rounding to 15 digits hides binary noise: 0.1 + 0.2 is printed as 3.00000000000000e-01 and
    // ends up as ".3". The buffer holds an optional sign, one digit, the point, 14 digits and the
    // exponent, hence the fixed offsets that follow.
    std::snprintf(buf, sizeof buf, "%.14e", value);
    const bool neg = buf[0] == '-';
    const char *p = buf + (neg ? 1 : 0);
    std::string digits;
    digits += p[0];
    const char *q = p + 2;
    while (*q && *q != 'e')
        digits += *q++;
    const int exp = std::atoi(q + 1);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string out = neg ? "-" : "";
    const int pointAt = exp + 1;  // digits before the decimal point
    // Three places for the point: 0.05 has digits "5" and pointAt -1, giving ".05"; 1.5e20 has
    // "15" and pointAt 21, so 19 zeros follow; 1234.5 has "12345" and pointAt 4, so the point goes
    // inside.
    if (pointAt <= 0) {
        out += '.';
        out.append(size_t(-pointAt), '0');
        out += digits;
    } else if (size_t(pointAt) >= digits.size()) {
        out += digits;
        out.append(size_t(pointAt) - digits.size(), '0');
    } else {
        out += digits.substr(0, size_t(pointAt));
        out += '.';
        out += digits.substr(size_t(pointAt));
    }
    return out;
}

// Checks the whole text against a decimal grammar before strtod sees it, since strtod alone would
// take the "12" of "12abc" and also accept hexadecimal, "inf" and "nan". Blanks around the number
// are allowed, and so are "5." and ".5".
std::optional<double> parseNumber(const std::string &text)
{
    size_t i = 0, n = text.size();
    while (i < n && std::isspace((unsigned char)text[i]))
        ++i;
    while (n > i && std::isspace((unsigned char)text[n - 1]))
        --n;
    if (i == n)
        return std::nullopt;
    size_t j = i;
    if (text[j] == '+' || text[j] == '-')
        ++j;
    size_t digits = 0;
    while (j < n && std::isdigit((unsigned char)text[j]))
        ++j, ++digits;
    if (j < n && text[j] == '.') {
        ++j;
        while (j < n && std::isdigit((unsigned char)text[j]))
            ++j, ++digits;
    }
    // Digits on both sides of the point are counted together, so a lone "." or "+" fails here.
    if (digits == 0)
        return std::nullopt;
    if (j < n && (text[j] == 'e' || text[j] == 'E')) {
        ++j;
        if (j < n && (text[j] == '+' || text[j] == '-'))
            ++j;
        size_t ed = 0;
        while (j < n && std::isdigit((unsigned char)text[j]))
            ++j, ++ed;
        // An exponent mark needs at least one digit: "1e" and "1e+" are no numbers.
        if (ed == 0)
            return std::nullopt;
    }
    if (j != n)
        return std::nullopt;
    return std::strtod(text.substr(i, n - i).c_str(), nullptr);
}

// An empty result means that the format can be used; otherwise it is the message to show.
QString checkDateFormat(const QString &format)
{
    std::vector<FormatItem> items;
    std::string bad;
    if (!compileFormat(format.toStdString(), items, &bad))
        return QStringLiteral("date format element '%1' is not supported").arg(QString::fromStdString(bad));
    return QString();
}

// Compiling once lets a caller format many dates through the overload that takes a program. On
// failure the message goes to *error, which must not be null; on success *error is left alone.
std::optional<DateFormatProgram> compileDateFormat(const std::string &format, std::string *error)
{
    DateFormatProgram program;
    std::string bad;
    if (!compileFormat(format, program.items, &bad)) {
        *error = "date format element '" + bad + "' is not supported";
        return std::nullopt;
    }
    return program;
}

// Compiles the format on every call, so it suits single values rather than loops over rows.
std::optional<std::string> formatDate(double dayCount, const std::string &format, std::string *error)
{
    const std::optional<DateFormatProgram> program = compileDateFormat(format, error);
    if (!program)
        return std::nullopt;
    std::string out;
    formatDate(dayCount, *program, out);
    return out;
}

void formatDate(double dayCount, const DateFormatProgram &program, std::string &out)
{
    const std::vector<FormatItem> &items = program.items;
    // Rounds to whole seconds before splitting, so that a carry reaches the date: 0.999999 day is
    // 86399.91 seconds, becomes 86400 and prints as the next day at 00:00:00.
    const long long total = std::llround(dayCount * 86400.0);
    long long days = total / 86400, secs = total % 86400;
    // For counts before day 0 the remainder is negative: -0.25 gives days 0 and secs -21600,
    // corrected to day -1 and 64800, which is 1899-12-29 18:00:00.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    int y, m, d;
    civilFromDays(days - kEpochShift, y, m, d);
    const int hh = int(secs / 3600), mi = int(secs / 60 % 60), ss = int(secs % 60);
    // The result replaces what the string held, so one buffer can serve many calls.
    out.clear();
    for (const FormatItem &it : items) {
        switch (it.elem) {
        case Elem::Literal: out += it.text; break;
        case Elem::YYYY: appendNumber(out, y, 4); break;
        // The second modulo keeps the two digits non-negative for years below zero.
        case Elem::YY: appendNumber(out, ((y % 100) + 100) % 100, 2); break;
        case Elem::MM: appendNumber(out, m, 2); break;
        case Elem::DD: appendNumber(out, d, 2); break;
        case Elem::HH24: appendNumber(out, hh, 2); break;
        // Hours 0 and 12 both print as 12, and 13 prints as 01.
        case Elem::HH12: appendNumber(out, hh % 12 == 0 ? 12 : hh % 12, 2); break;
        case Elem::MI: appendNumber(out, mi, 2); break;
        case Elem::SS: appendNumber(out, ss, 2); break;
        case Elem::AMPM: out += hh < 12 ? "AM" : "PM"; break;
        }
    }
}

namespace {

// The fields of a date as TO_DATE reads them; what the text leaves out keeps its default.
struct DateFields {
    // A year of -1 means that none was read. readInt takes digits only, so no text can produce it,
    // and checkDateFields refuses it.
    int year = -1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool pm = false, twelveHour = false;
};

// The text being read: blanks are skipped before each element.
class DateText {
public:
    // Only a reference is kept, so the string must outlive this object.
    explicit DateText(const std::string &text) : m_text(text) {}

    bool atEnd()
    {
        skipBlanks();
        return m_i >= m_text.size();
    }
    // Oracle accepts any punctuation where the format has punctuation (or quoted text).
    void skipPunctuation()
    {
        skipBlanks();
        // At most one character is skipped, and none if a letter or digit comes next. So
        // "20240315" can be read with YYYY-MM-DD.
        if (m_i < m_text.size() && !std::isalnum((unsigned char)m_text[m_i]))
            ++m_i;
    }
    // Up to maxDigits digits; false when there is none.
    bool readInt(int maxDigits, int &value)
    {
        skipBlanks();
        size_t j = m_i;
        // The digit limit separates elements that have nothing between them: YYYYMMDD takes 2024,
        // 03 and 15 from "20240315". When no digit is found, value is untouched and keeps its
        // default.
        while (j < m_text.size() && j - m_i < size_t(maxDigits) && std::isdigit((unsigned char)m_text[j]))
            ++j;
        if (j == m_i)
            return false;
        value = std::atoi(m_text.substr(m_i, j - m_i).c_str());
        m_i = j;
        return true;
    }
    // AM or PM: true for PM. Two characters are taken whatever they are.
    bool readMeridiem()
    {
        skipBlanks();
        const bool pm = m_i < m_text.size() && (m_text[m_i] == 'P' || m_text[m_i] == 'p');
        // This may move the position past the end of the text; the other methods compare it with
        // size() before reading, so they see that as the end.
        m_i += 2;
        return pm;
    }

private:
    void skipBlanks()
    {
        while (m_i < m_text.size() && m_text[m_i] == ' ')
            ++m_i;
    }
    const std::string &m_text;
    size_t m_i = 0;
};

// Reads one element into its field; false when the text has no number where one is needed.
bool readElement(DateText &in, const FormatItem &it, DateFields &f)
{
    switch (it.elem) {
    case Elem::Literal: in.skipPunctuation(); return true;
    case Elem::YYYY: return in.readInt(4, f.year);
    case Elem::YY:
        if (!in.readInt(2, f.year))
            return false;
        // Added only after a successful read, so a missing year stays -1. All two-digit years fall
        // in 2000 to 2099: "99" is 2099.
        f.year += 2000;
        return true;
    case Elem::MM: return in.readInt(2, f.month);
    case Elem::DD: return in.readInt(2, f.day);
    case Elem::HH24: return in.readInt(2, f.hour);
    case Elem::HH12: f.twelveHour = true; return in.readInt(2, f.hour);
    case Elem::MI: return in.readInt(2, f.minute);
    case Elem::SS: return in.readInt(2, f.second);
    case Elem::AMPM:
        f.pm = in.readMeridiem();
        f.twelveHour = true;
        return true;
    }
    return true;
}

// The text read element by element. The text may end early (the remaining elements keep their
// defaults), but nothing may be left over. Returns the server's message, or nullptr.
const char *readDateFields(const std::string &text, const std::vector<FormatItem> &items, DateFields &f)
{
    DateText in(text);
    for (const FormatItem &it : items) {
        if (readElement(in, it, f))
            continue;
        // A failed number at the end of the text means it stopped early, which is allowed;
        // anywhere else a wrong character stands there.
        if (in.atEnd())
            break;
        return "ORA-01858: a non-numeric character was found where a numeric was expected";
    }
    if (!in.atEnd())
        return "ORA-01830: date format picture ends before converting entire input string";
    return nullptr;
}

bool isLeapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month indexes the table and must be 1 to 12; checkDateFields tests it first.
int daysInMonth(int y, int m)
{
    static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return mdays[m - 1] + (m == 2 && isLeapYear(y) ? 1 : 0);
}

// The range checks in the order the server makes them; the first that fails gives its message.
// A twelve-hour clock is turned into the 24-hour one once its hour is checked.
const char *checkDateFields(DateFields &f)
{
    if (f.year < 0)
        return "ORA-01841: (full) year must be between -4713 and +9999, and not be 0";
    if (f.month < 1 || f.month > 12)
        return "ORA-01843: not a valid month";
    if (f.day < 1 || f.day > daysInMonth(f.year, f.month))
        return "ORA-01847: day of month must be between 1 and last day of month";
    if (f.twelveHour) {
        if (f.hour < 1 || f.hour > 12)
            return "ORA-01849: hour must be between 1 and 12";
        // Done after the whole text is read because the AM or PM mark may stand before or after
        // the hour. 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15.
        f.hour = f.hour % 12 + (f.pm ? 12 : 0);
    }
    if (f.hour > 23)
        return "ORA-01850: hour must be between 0 and 23";
    if (f.minute > 59)
        return "ORA-01851: minutes must be between 0 and 59";
    if (f.second > 59)
        return "ORA-01852: seconds must be between 0 and 59";
    return nullptr;
}

} // namespace

// Returns days since 1899-12-30 with the time as a fraction, the count formatDate takes:
// 2000-03-01 06:00 is 11017 + 25569 + 0.25 = 36586.25. On failure the result is empty and *error
// holds the first message.
std::optional<double> parseDate(const std::string &text, const std::string &format, std::string *error)
{
    std::vector<FormatItem> items;
    std::string bad;
    if (!compileFormat(format, items, &bad)) {
        *error = "date format element '" + bad + "' is not supported";
        return std::nullopt;
    }
    DateFields f;
    const char *message = readDateFields(text, items, f);
    if (!message)
        message = checkDateFields(f);
    if (message) {
        *error = message;
        return std::nullopt;
    }
    const long long days = daysFromCivil(f.year, f.month, f.day) + kEpochShift;
    return double(days) + (f.hour * 3600 + f.minute * 60 + f.second) / 86400.0;
}

// Turns a text into the number it is compared as, and throws if it is none. "42.0" is bound as the
// integer 42, "12.5" as a double.
Variant numberForComparison(const QString &text)
{
    const std::optional<double> n = parseNumber(text.toStdString());
    if (!n)
        throw DatabaseError(QString::fromLatin1(kInvalidNumber));
    // Bound as an integer where it is one, so that an exact comparison stays exact.
    if (*n == std::floor(*n) && std::fabs(*n) < 9e15)
        return Variant::fromInt64(static_cast<std::int64_t>(*n));
    return Variant::fromDouble(*n);
}

// Reads the text in the session's date format and throws with parseDate's message when it does not
// fit.
Variant dateForComparison(const QString &text)
{
    std::string error;
    const std::optional<double> d = parseDate(text.toStdString(), kSessionDateFormat, &error);
    if (!d)
        throw DatabaseError(QString::fromStdString(error));
    return Variant::fromDateTime(*d);
}

} // namespace r13::oracle
