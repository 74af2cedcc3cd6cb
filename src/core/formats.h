// Text forms of numbers and dates under the module's format settings: Brazilian conventions
// (decimal comma, thousands dot), short date "dd/mm/yyyy" and long time "hh:nn:ss".
#pragma once

#include "datetime.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace r13 {

struct FormatSettings {
    QChar decimalSeparator = QLatin1Char(',');
    QChar thousandSeparator = QLatin1Char('.');
    QChar dateSeparator = QLatin1Char('/');
    QChar timeSeparator = QLatin1Char(':');
    QString shortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString longTimeFormat = QStringLiteral("hh:nn:ss");
};

// The module-wide settings. Start-up sets the short date format; nothing else changes them.
FormatSettings &formatSettings();

// A date and time pattern (notation below) read once, for formatting many values.
class DateFormat {
public:
    explicit DateFormat(const QString &pattern = QString());
    QString format(DateTime value, const FormatSettings &fs = formatSettings()) const;

private:
    struct Token {
        char16_t kind;  // d m(onth) y h n(minute) s, '/' ':' or 0 for literal text
        int run;
        QString literal;
    };
    std::vector<Token> m_tokens;
};

// Date and time patterns in the notation the templates and settings use: d dd m mm yy yyyy h hh
// n nn s ss, "/" and ":" standing for the separators of the settings. "mm" right after an hour
// means minutes, so "hh:mm" works as well as "hh:nn".
QString formatDateTime(const QString &pattern, DateTime value, const FormatSettings &fs = formatSettings());
QString formatDate(DateTime value);  // short date format
QString formatTime(DateTime value);  // long time format
// Short date, then a blank and the long time unless the time is exactly midnight.
QString formatDateTimeDefault(DateTime value);
// Parses a date in the short date format ("dd/mm/yyyy"; two-digit years fall in 1950..2049).
std::optional<DateTime> parseDate(const QString &text);
// Parses "dd/mm/yyyy[ hh:nn[:ss]]".
std::optional<DateTime> parseDateTime(const QString &text);

// Display formats such as "#,0.000;-#,0.000", "0", "#,##0.00": digit placeholders 0 and #,
// a thousands marker ",", a decimal point "." (printed as the decimal separator), sections for
// positive;negative;zero, and literal text in quotes. A value that rounds to zero prints with
// the zero section (or the first one) and no sign.
QString formatFloat(const QString &format, double value, const FormatSettings &fs = formatSettings());
// A display format (notation above) read once, for formatting many values: the text of each value
// is written in place, without the intermediate strings formatFloat() would build.
class NumberFormat {
public:
    explicit NumberFormat(const QString &format = QString());
    bool isEmpty() const { return m_sections.empty(); }
    QString format(double value, const FormatSettings &fs = formatSettings()) const;

    struct Section {
        QString prefix, suffix;
        int minInt = 0;
        int minDec = 0, maxDec = 0;
        bool thousands = false;
        bool hasNumber = false;
        bool present = false;  // the format has this section and it is not empty
        double scale = 1;      // 10^maxDec
    };

private:
    std::vector<Section> m_sections;
};

// Shortest text that reads back as the same value, with the decimal separator: 2.5 -> "2,5".
QString formatFloatGeneral(double value, const FormatSettings &fs = formatSettings());
// Reads a number written with the decimal separator of the settings; surrounding blanks are
// allowed, thousands separators are not. Empty or invalid text gives nothing.
std::optional<double> parseFloat(const QString &text, const FormatSettings &fs = formatSettings());
// Whole number, optional sign, surrounding blanks allowed.
std::optional<qint64> parseInteger(const QString &text);
// A code (company, line, family, qualification, production order): see core/codetext.h.
std::optional<double> parseCode(const QString &text);

// The lines of a text of Name=Value lines (the connection parameters, the report's filters):
// CR LF, CR and LF each end a line; a terminator at the very end adds no empty line.
QStringList splitLines(const QString &text);

} // namespace r13
