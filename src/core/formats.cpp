// Number and date text under the module's format settings.
#include "formats.h"

#include "codetext.h"

#include <QRegularExpression>
#include <QStringList>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>

namespace r13 {

// Number and date text is built in two stages: a pattern is first read into tokens (dates) or
// sections (numbers), then each value is written through putDigits into a buffer sized for the
// worst case and cut to the length used. Parsing goes the other way: the whole text must match a
// strict form before conversion, and a refusal is an empty optional, not an exception. Most
// formatting and parseFloat take their separators from one shared settings object, handed out by
// mutable reference without a lock, so it must be set before other threads format. The date
// parsers do not consult it.
FormatSettings &formatSettings()
{
    static FormatSettings settings;
    return settings;
}

namespace {

// Writes the decimal digits of n (n >= 0), padded with zeros to width; returns their number.
int putDigits(char16_t *out, qint64 n, int width = 1)
{
    // Digits come out lowest first, so they collect here and are copied reversed. A qint64 has at
    // most 19 digits, and width must not exceed 24. No terminator is written.
    char16_t tmp[24];
    int len = 0;
    // The body runs before the test so that 0 still yields one digit.
    do {
        tmp[len++] = char16_t(u'0' + n % 10);
        n /= 10;
    } while (n);
    while (len < width)
        tmp[len++] = u'0';
    for (int i = 0; i < len; ++i)
        out[i] = tmp[len - 1 - i];
    return len;
}

} // namespace

DateFormat::DateFormat(const QString &pattern)
{
    // Separators and literal text leave this flag set, so in "hh:mm" and "hh mm" the "mm" becomes
    // minutes. A day, year, minute or second field clears it, so a later "mm" is the month again.
    bool lastWasHour = false;
    for (int i = 0; i < pattern.size();) {
        const QChar c = pattern[i].toLower();
        int run = 1;
        // Letters match in either case, so "DD" reads as "dd". Literal text is cut from the
        // original pattern and keeps its case.
        while (i + run < pattern.size() && pattern[i + run].toLower() == c)
            ++run;
        Token t{c.unicode(), run, QString()};
        switch (c.unicode()) {
        case 'm':
            // "mm" right after an hour means minutes.
            if (lastWasHour)
                t.kind = u'n';
            lastWasHour = false;
            break;
        case 'h':
            lastWasHour = true;
            break;
        case 'd':
        case 'y':
        case 'n':
        case 's':
            lastWasHour = false;
            break;
        case '/':
        case ':':
            break;
        default:
            t.kind = 0;
            t.literal = pattern.mid(i, run);
            break;
        }
        m_tokens.push_back(std::move(t));
        i += run;
    }
}

QString DateFormat::format(DateTime value, const FormatSettings &fs) const
{
    const DateParts p = decodeDateTime(value);
    int size = 0;
    // Twelve units hold the digits of any non-negative int. A longer run counts in full because a
    // run of separators writes one character per repeat.
    for (const Token &t : m_tokens)
        size += t.kind ? std::max(t.run, 12) : int(t.literal.size());
    QString out(size, Qt::Uninitialized);
    char16_t *b = reinterpret_cast<char16_t *>(out.data());
    int n = 0;
    for (const Token &t : m_tokens) {
        const int width = t.run >= 2 ? 2 : 1;
        switch (t.kind) {
        case u'd': n += putDigits(b + n, p.day, width); break;
        case u'm': n += putDigits(b + n, p.month, width); break;
        // Three or more letters give at least four digits; one or two both give the last two, so
        // 2007 prints as "07" even for a single "y".
        case u'y': n += t.run >= 3 ? putDigits(b + n, p.year, 4) : putDigits(b + n, p.year % 100, 2); break;
        case u'h': n += putDigits(b + n, p.hour, width); break;
        case u'n': n += putDigits(b + n, p.minute, width); break;
        case u's': n += putDigits(b + n, p.second, width); break;
        case u'/':
        case u':':
            for (int k = 0; k < t.run; ++k)
                b[n++] = (t.kind == u'/' ? fs.dateSeparator : fs.timeSeparator).unicode();
            break;
        default:
            for (QChar c : t.literal)
                b[n++] = c.unicode();
            break;
        }
    }
    out.truncate(n);
    return out;
}

QString formatDateTime(const QString &pattern, DateTime value, const FormatSettings &fs)
{
    return DateFormat(pattern).format(value, fs);
}

QString formatDate(DateTime value)
{
    return formatDateTime(formatSettings().shortDateFormat, value);
}

QString formatTime(DateTime value)
{
    return formatDateTime(formatSettings().longTimeFormat, value);
}

QString formatDateTimeDefault(DateTime value)
{
    // Midnight is judged after rounding to the millisecond, as formatDate() also rounds:
    // 45000.999999999 becomes day 45001 at 00:00 and prints as that date alone.
    const DateParts p = decodeDateTime(value);
    if (p.hour == 0 && p.minute == 0 && p.second == 0 && p.msec == 0)
        return formatDate(value);
    return formatDate(value) + QLatin1Char(' ') + formatTime(value);
}

std::optional<DateTime> parseDate(const QString &text)
{
    // The slash and the day-month-year order are fixed here, whatever shortDateFormat and
    // dateSeparator hold.
    static const QRegularExpression re(QStringLiteral(R"(^\s*(\d{1,2})/(\d{1,2})/(\d{2}|\d{4})\s*$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    int year = m.captured(3).toInt();
    // The century rule looks at the length of the text, not the number: "49" is 2049 and "50" is
    // 1950, but "0049" stays year 49.
    if (m.captured(3).size() == 2)
        year += year < 50 ? 2000 : 1900;
    const QDate d(year, m.captured(2).toInt(), m.captured(1).toInt());
    // The pattern bounds only the digit counts; a day such as 31/02 is refused here.
    if (!d.isValid())
        return std::nullopt;
    return fromQDate(d);
}

std::optional<DateTime> parseDateTime(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(\S+)(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const auto date = parseDate(m.captured(1));
    if (!date)
        return std::nullopt;
    if (m.captured(2).isEmpty())
        return date;
    // Seconds left out capture as empty text, which toInt() turns into 0.
    const int h = m.captured(2).toInt(), n = m.captured(3).toInt(), s = m.captured(4).toInt();
    if (h > 23 || n > 59 || s > 59)
        return std::nullopt;
    return *date + (h * 3600 + n * 60 + s) / kSecondsPerDay;
}

namespace {

using Section = NumberFormat::Section;

// Quotes stay in the parts because parseSection() needs them to tell literal text from
// placeholders. A semicolon inside quotes does not split.
QStringList splitSections(const QString &format)
{
    QStringList parts;
    QString cur;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            cur += c;
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            cur += c;
        } else if (c == QLatin1Char(';')) {
            parts << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last part is added even when empty, so "0;" yields two sections; the second is not
    // present and format() passes over it.
    parts << cur;
    return parts;
}

// Characters go to the prefix until the first placeholder, then describe the number, then go to
// the suffix. "#,0.00 kg" gives thousands on, minInt 1, minDec and maxDec 2, and suffix " kg".
Section parseSection(const QString &s)
{
    Section sec;
    bool inNumber = false, afterPoint = false, numberDone = false;
    QChar quote;
    for (QChar c : s) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                (numberDone || inNumber ? sec.suffix : sec.prefix) += c;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            if (inNumber)
                numberDone = true, inNumber = false;
            continue;
        }
        // Once the number has ended, these four characters are ordinary suffix text; a section
        // holds one number only.
        const bool numChar = !numberDone && (c == QLatin1Char('0') || c == QLatin1Char('#') ||
                                             c == QLatin1Char(',') || c == QLatin1Char('.'));
        if (numChar) {
            inNumber = true;
            sec.hasNumber = true;
            if (c == QLatin1Char('.')) {
                afterPoint = true;
            } else if (c == QLatin1Char(',')) {
                sec.thousands = true;
            } else if (afterPoint) {
                ++sec.maxDec;
                // The last 0 sets the minimum, counting any # before it: "0.0#" requires one
                // decimal, "0.#0" two.
                if (c == QLatin1Char('0'))
                    sec.minDec = sec.maxDec;
            } else if (c == QLatin1Char('0')) {
                ++sec.minInt;
            }
        } else {
            if (inNumber)
                numberDone = true, inNumber = false;
            (numberDone ? sec.suffix : sec.prefix) += c;
        }
    }
    // A section of just two quote marks counts as present and prints nothing, whereas an empty one
    // falls back to the first.
    sec.present = !s.isEmpty();
    sec.scale = std::pow(10.0, sec.maxDec);
    return sec;
}

// The digits of |value| rounded to `decimals` places, as QString::number(a, 'f', decimals) writes
// them (exact ties away from zero), without the point; intLen receives the number of integer
// digits. A value whose scaled form lies near a tie, or beyond exact integer arithmetic, takes
// Qt's exact conversion.
int fixedDigits(double a, int decimals, double scale, QVarLengthArray<char16_t, 64> &out, int *intLen)
{
    const double x = a * scale;
    // Below 4e15 the scaled value stays within the whole numbers a double holds exactly, and both
    // parts below fit a qint64.
    if (decimals <= 15 && x < 4.0e15) {
        const double whole = std::floor(x);
        const double frac = x - whole;
        // Scaling can itself round onto a tie: 2.675 times 100 gives 267.5 although the stored
        // value is slightly less. Such cases go to the exact conversion, which gives 267.
        if (std::fabs(frac - 0.5) > 1e-9 + x * 1e-15) {
            const qint64 n = qint64(whole) + (frac > 0.5 ? 1 : 0);
            qint64 p10 = 1;
            for (int i = 0; i < decimals; ++i)
                p10 *= 10;
            out.resize(40);
            *intLen = putDigits(out.data(), n / p10);
            // Padding keeps zeros after the point: 1.05 with two decimals is n = 105, split into
            // "1" and "05".
            if (decimals)
                putDigits(out.data() + *intLen, n % p10, decimals);
            return *intLen + decimals;
        }
    }
    const QString fixed = QString::number(a, 'f', decimals);
    const int dot = int(fixed.indexOf(QLatin1Char('.')));
    *intLen = dot >= 0 ? dot : int(fixed.size());
    out.resize(fixed.size());
    int n = 0;
    for (QChar c : fixed)
        if (c != QLatin1Char('.'))
            out[n++] = c.unicode();
    return n;
}

} // namespace

NumberFormat::NumberFormat(const QString &format)
{
    if (format.isEmpty())
        return;
    for (const QString &s : splitSections(format))
        m_sections.push_back(parseSection(s));
}

QString NumberFormat::format(double value, const FormatSettings &fs) const
{
    if (m_sections.empty())
        return formatFloatGeneral(value, fs);
    const Section &first = m_sections[0];
    // Decide the section on the value as it will print, so -0.0001 with three decimals is zero.
    const double rounded = std::round(std::fabs(value) * first.scale) / first.scale;
    const Section *sec = &first;
    // A value that rounds to zero is not negative, so it never reaches the negative section.
    const bool negative = value < 0 && rounded != 0.0;
    bool signFromSection = false;
    if (rounded == 0.0 && m_sections.size() >= 3 && m_sections[2].present) {
        sec = &m_sections[2];
    } else if (negative && m_sections.size() >= 2 && m_sections[1].present) {
        sec = &m_sections[1];
        // The negative section carries its own sign as literal text: "#,0.000;-#,0.000" prints
        // -1234.5 as "-1.234,500" without a second minus.
        signFromSection = true;
    }
    if (!sec->hasNumber)
        return sec->prefix + sec->suffix;

    QVarLengthArray<char16_t, 64> digits;
    int intLen = 0;
    const int total = fixedDigits(std::fabs(value), sec->maxDec, sec->scale, digits, &intLen);
    int decLen = total - intLen;
    // Optional decimals lose their trailing zeros: 2.5 under "0.0##" starts as 2,500 and ends as
    // "2,5".
    while (decLen > sec->minDec && digits[intLen + decLen - 1] == u'0')
        --decLen;
    const char16_t *decimals = digits.data() + intLen;
    // With no 0 before the point, a lone integer zero is dropped: 0.5 under "#.00" prints ",50".
    if (intLen == 1 && digits[0] == u'0' && sec->minInt == 0)
        intLen = 0;
    // Near a tie, rounded may be nonzero while the exact conversion yields only zeros, so the sign
    // depends on the digits really printed.
    const bool allZero = std::none_of(digits.data(), digits.data() + intLen, [](char16_t c) { return c > u'0' && c <= u'9'; }) &&
                         std::none_of(decimals, decimals + decLen, [](char16_t c) { return c > u'0' && c <= u'9'; });

    // Sign, integer digits padded to the format's minimum and grouped, separator, decimals.
    const int padded = std::max(intLen, sec->minInt);
    // The 2 covers the sign and the decimal separator; padded / 3 bounds the grouping separators.
    QString out(sec->prefix.size() + 2 + padded + padded / 3 + decLen + sec->suffix.size(), Qt::Uninitialized);
    char16_t *b = reinterpret_cast<char16_t *>(out.data());
    int n = 0;
    for (QChar c : sec->prefix)
        b[n++] = c.unicode();
    if (negative && !signFromSection && !allZero)
        b[n++] = u'-';
    for (int i = 0; i < padded; ++i) {
        // A separator goes in where a multiple of three digits remains: 1234567 gets one before
        // the digits at i = 1 and i = 4. Padding zeros are grouped too, so 12 under "0,000" prints
        // "0.012".
        if (sec->thousands && i > 0 && (padded - i) % 3 == 0)
            b[n++] = fs.thousandSeparator.unicode();
        b[n++] = i < padded - intLen ? u'0' : digits[i - (padded - intLen)];
    }
    if (decLen) {
        b[n++] = fs.decimalSeparator.unicode();
        for (int i = 0; i < decLen; ++i)
            b[n++] = decimals[i];
    }
    // Zero under "#" has no digits left, and would otherwise print as nothing.
    if (padded == 0 && decLen == 0)
        b[n++] = u'0';
    for (QChar c : sec->suffix)
        b[n++] = c.unicode();
    out.truncate(n);
    return out;
}

QString formatFloat(const QString &format, double value, const FormatSettings &fs)
{
    if (format.isEmpty())
        return formatFloatGeneral(value, fs);
    return NumberFormat(format).format(value, fs);
}

QString formatFloatGeneral(double value, const FormatSettings &fs)
{
    // Negative zero also compares equal here, so it prints without a sign.
    if (value == 0.0)
        return QStringLiteral("0");
    // Whole numbers below 10^15 print as their digits ('g' with 15 digits writes them the same).
    if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
        char16_t buf[24];
        int n = 0;
        if (value < 0)
            buf[n++] = u'-';
        n += putDigits(buf + n, qint64(std::fabs(value)));
        return QString(reinterpret_cast<const QChar *>(buf), n);
    }
    QString s = QString::number(value, 'g', 15);
    if (s.contains(QLatin1Char('e'))) {
        s = s.toUpper();
    }
    s.replace(QLatin1Char('.'), fs.decimalSeparator);
    return s;
}

std::optional<double> parseFloat(const QString &text, const FormatSettings &fs)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    static const QRegularExpression re(QStringLiteral(R"(^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$)"));
    QString normal = t;
    if (fs.decimalSeparator != QLatin1Char('.')) {
        // A point is refused, not guessed to be a decimal or thousands mark: under a decimal comma
        // "1.234" gives nothing.
        if (normal.contains(QLatin1Char('.')))
            return std::nullopt;
        normal.replace(fs.decimalSeparator, QLatin1Char('.'));
    }
    if (!re.match(normal).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = normal.toDouble(&ok);
    // Well-formed text can still overflow, as "1e999" does.
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<qint64> parseInteger(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*[+-]?\d+\s*$)"));
    if (!re.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    // Digits beyond the qint64 range pass the pattern and are refused here.
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<double> parseCode(const QString &text)
{
    // Any character outside ASCII becomes bytes that are no digit: refused as it should be.
    const QByteArray bytes = text.toUtf8();
    // The view borrows from bytes, which outlives the call.
    return parseCodeText(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            // CR LF counts as one terminator, while two separate ones keep the empty line between
            // them.
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    // Only leftover characters make a last line, so empty text gives an empty list.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

} // namespace r13
