// Number and date text under the module's format settings.
#include "formats.h"

#include <QRegularExpression>
#include <algorithm>
#include <QStringList>
#include <cmath>

namespace r13 {

FormatSettings &formatSettings()
{
    static FormatSettings settings;
    return settings;
}

namespace {

QString pad(int value, int width)
{
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

} // namespace

QString formatDateTime(const QString &pattern, DateTime value, const FormatSettings &fs)
{
    const QDateTime dt = toQDateTime(value);
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString out;
    bool lastWasHour = false;
    for (int i = 0; i < pattern.size();) {
        const QChar c = pattern[i].toLower();
        int run = 1;
        while (i + run < pattern.size() && pattern[i + run].toLower() == c)
            ++run;
        switch (c.unicode()) {
        case 'd':
            out += run >= 2 ? pad(d.day(), 2) : QString::number(d.day());
            lastWasHour = false;
            break;
        case 'm':
            if (lastWasHour)
                out += run >= 2 ? pad(t.minute(), 2) : QString::number(t.minute());
            else
                out += run >= 2 ? pad(d.month(), 2) : QString::number(d.month());
            lastWasHour = false;
            break;
        case 'y':
            out += run >= 3 ? pad(d.year(), 4) : pad(d.year() % 100, 2);
            lastWasHour = false;
            break;
        case 'h':
            out += run >= 2 ? pad(t.hour(), 2) : QString::number(t.hour());
            lastWasHour = true;
            break;
        case 'n':
            out += run >= 2 ? pad(t.minute(), 2) : QString::number(t.minute());
            lastWasHour = false;
            break;
        case 's':
            out += run >= 2 ? pad(t.second(), 2) : QString::number(t.second());
            lastWasHour = false;
            break;
        case '/':
            out += QString(run, fs.dateSeparator);
            break;
        case ':':
            out += QString(run, fs.timeSeparator);
            break;
        default:
            out += pattern.mid(i, run);
            break;
        }
        i += run;
    }
    return out;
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
    const QTime t = toQDateTime(value).time();
    if (t == QTime(0, 0))
        return formatDate(value);
    return formatDate(value) + QLatin1Char(' ') + formatTime(value);
}

std::optional<DateTime> parseDate(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*(\d{1,2})/(\d{1,2})/(\d{2}|\d{4})\s*$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    int year = m.captured(3).toInt();
    if (m.captured(3).size() == 2)
        year += year < 50 ? 2000 : 1900;
    const QDate d(year, m.captured(2).toInt(), m.captured(1).toInt());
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
    const int h = m.captured(2).toInt(), n = m.captured(3).toInt(), s = m.captured(4).toInt();
    if (h > 23 || n > 59 || s > 59)
        return std::nullopt;
    return *date + (h * 3600 + n * 60 + s) / kSecondsPerDay;
}

namespace {

// One section of a display format: literal text around a numeric pattern.
struct Section {
    QString prefix, suffix;
    int minInt = 0;
    int minDec = 0, maxDec = 0;
    bool thousands = false;
    bool hasNumber = false;
};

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
    parts << cur;
    return parts;
}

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
    return sec;
}

QString groupThousands(const QString &digits, QChar sep)
{
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += sep;
        out += digits[i];
    }
    return out;
}

} // namespace

QString formatFloat(const QString &format, double value, const FormatSettings &fs)
{
    if (format.isEmpty())
        return formatFloatGeneral(value, fs);
    const QStringList sections = splitSections(format);
    Section first = parseSection(sections[0]);

    // Decide the section on the value as it will print, so -0.0001 with three decimals is zero.
    const double rounded = std::round(std::fabs(value) * std::pow(10.0, first.maxDec)) / std::pow(10.0, first.maxDec);
    Section sec = first;
    bool negative = value < 0 && rounded != 0.0;
    bool signFromSection = false;
    if (rounded == 0.0 && sections.size() >= 3 && !sections[2].isEmpty()) {
        sec = parseSection(sections[2]);
    } else if (negative && sections.size() >= 2 && !sections[1].isEmpty()) {
        sec = parseSection(sections[1]);
        signFromSection = true;
    }
    if (!sec.hasNumber)
        return sec.prefix + sec.suffix;

    QString fixed = QString::number(std::fabs(value), 'f', sec.maxDec);
    QString intPart = fixed, decPart;
    const int dot = fixed.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        intPart = fixed.left(dot);
        decPart = fixed.mid(dot + 1);
    }
    while (decPart.size() > sec.minDec && decPart.endsWith(QLatin1Char('0')))
        decPart.chop(1);
    if (intPart == QLatin1String("0") && sec.minInt == 0)
        intPart.clear();
    while (intPart.size() < sec.minInt)
        intPart.prepend(QLatin1Char('0'));
    if (sec.thousands)
        intPart = groupThousands(intPart, fs.thousandSeparator);
    QString number = intPart;
    if (!decPart.isEmpty())
        number += fs.decimalSeparator + decPart;
    if (number.isEmpty())
        number = QStringLiteral("0");
    const bool allZero = std::none_of(number.cbegin(), number.cend(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    if (negative && !signFromSection && !allZero)
        number.prepend(QLatin1Char('-'));
    return sec.prefix + number + sec.suffix;
}

QString formatFloatGeneral(double value, const FormatSettings &fs)
{
    if (value == 0.0)
        return QStringLiteral("0");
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
        if (normal.contains(QLatin1Char('.')))
            return std::nullopt;
        normal.replace(fs.decimalSeparator, QLatin1Char('.'));
    }
    if (!re.match(normal).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = normal.toDouble(&ok);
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
    if (!ok)
        return std::nullopt;
    return v;
}

} // namespace r13
