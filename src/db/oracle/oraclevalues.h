// Oracle's conversions between numbers, dates and text, shared by the translator (for literals)
// and by the SQLite functions that translated statements call (for values).
#pragma once

#include <QString>
#include <optional>
#include <string>

namespace r13::oracle {

// A number as Oracle's TO_CHAR(n) writes it: no leading zero before the point (".5", "-.5"),
// no trailing zeros ("1.5", "100"), up to 15 significant digits for binary fractions.
std::string numberText(double value);
std::string numberText(long long value);

// Parses text as Oracle's TO_NUMBER does with no format: blanks around, an optional sign,
// digits with an optional point, an optional exponent. Nothing else.
std::optional<double> parseNumber(const std::string &text);

// Date format elements supported: DD, MM, YYYY, YY, HH24, HH, HH12, MI, SS, AM/PM; separators
// and "quoted text" are copied. Returns an error message naming the element, or empty.
QString checkDateFormat(const QString &format);

// TO_CHAR(date, format) on a day count (epoch 1899-12-30); the time is taken to whole seconds.
std::optional<std::string> formatDate(double dayCount, const std::string &format, std::string *error);
// TO_DATE(text, format): the day count, or nullopt with an Oracle-style message in *error.
std::optional<double> parseDate(const std::string &text, const std::string &format, std::string *error);

} // namespace r13::oracle
