// Codes written as text: a company, a production line, a yield family, a market qualification,
// a production order. One rule for every door that takes one (the host's connection text, the
// export's filter lines, the command line's options, the stand-in host): a code is a whole number
// of 0 or more written in decimal digits, with blanks around it allowed. Nothing else is one:
// not "0x10" (hexadecimal), "1e3", "1.5" or "1,5" (no decimal separator of any locale), "-1" or
// "+1", nor more than 15 digits (beyond them a double no longer holds every whole number).
//
// Plain C++ without Qt, so that a host program can hold its input to the same rule.
#pragma once

#include <optional>
#include <string_view>

namespace r13 {

inline std::optional<double> parseCodeText(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    if (text.empty() || text.size() > 15)
        return std::nullopt;
    double value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace r13
