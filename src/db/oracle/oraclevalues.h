// Oracle's conversions between numbers, dates and text, shared by the translator (for literals)
// and by the SQLite functions that translated statements call (for values).
#pragma once

#include "core/variant.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace r13::oracle {

// What the server says of a text that is no number where a number is needed.
inline constexpr char kInvalidNumber[] = "ORA-01722: invalid number";

// The session's date format: what the server reads a text compared with a DATE column by.
inline constexpr char kSessionDateFormat[] = "DD/MM/YYYY";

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

// A date format split into its elements once, for formatting many values with one format.
struct DateFormatProgram {
    enum class Elem { Literal, YYYY, YY, MM, DD, HH24, HH12, MI, SS, AMPM };
    struct Item {
        Elem elem;
        std::string text;  // Literal
    };
    std::vector<Item> items;
};
// nullopt with the same message formatDate gives when the format has an unsupported element.
std::optional<DateFormatProgram> compileDateFormat(const std::string &format, std::string *error);
// formatDate with a compiled format; replaces the contents of out.
void formatDate(double dayCount, const DateFormatProgram &program, std::string &out);
// TO_DATE(text, format): the day count, or nullopt with an Oracle-style message in *error.
std::optional<double> parseDate(const std::string &text, const std::string &format, std::string *error);


// A value typed by a user, compared with a column, as the server converts it for the comparison:
// with a NUMBER column, TO_NUMBER(text) (a whole number below 9e15 as a 64-bit integer, others as
// a double); with a DATE column, TO_DATE(text, kSessionDateFormat). A text that does not convert
// throws r13::DatabaseError with the server's message (kInvalidNumber, "ORA-01843: ...").
Variant numberForComparison(const QString &text);
Variant dateForComparison(const QString &text);

} // namespace r13::oracle
