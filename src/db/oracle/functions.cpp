// The SQLite functions that translated statements call: Oracle's string, number and date
// functions with Oracle's rules (NULL in, NULL out; empty text is NULL; numbers written as
// Oracle writes them; positions and lengths counted in characters, not bytes).
#include "core/error.h"
#include "db/oracle/builtins.h"
#include "db/oracle/functions.h"
#include "db/oracle/oraclevalues.h"
#include "db/oracle/translator.h"

#include <QString>
#include <cmath>
#include <memory>
#include <sqlite3.h>
#include <string>

namespace r13::oracle {

namespace {

// The text Oracle would see for a value; false for NULL and for empty text (which is NULL).
bool valueText(sqlite3_value *v, std::string &out)
{
    // The two numeric cases pick different overloads of numberText, so an integer is written from
    // its full 64-bit value and not by way of a double.
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return false;
    case SQLITE_INTEGER:
        out = numberText((long long)sqlite3_value_int64(v));
        return true;
    case SQLITE_FLOAT:
        out = numberText(sqlite3_value_double(v));
        return true;
    // Text and blobs end here. The byte count is asked for after sqlite3_value_text, so that it
    // belongs to the UTF-8 form just obtained; a null pointer is read as empty text. On false, out
    // is left empty if the caller passed an empty string, which replace relies on.
    default: {
        const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
        out.assign(p ? p : "", size_t(sqlite3_value_bytes(v)));
        return !out.empty();
    }
    }
}

// The counterpart of valueText on the way out: empty text goes back as NULL. SQLITE_TRANSIENT
// makes SQLite copy the bytes, which is required because callers pass local strings or a buffer
// that is overwritten on the next row.
void resultText(sqlite3_context *ctx, const std::string &s)
{
    if (s.empty())
        sqlite3_result_null(ctx);
    else
        sqlite3_result_text(ctx, s.data(), int(s.size()), SQLITE_TRANSIENT);
}

// Whole results come back as integers, as Oracle's NUMBER has no separate integer type.
void resultNumber(sqlite3_context *ctx, double v)
{
    // The limit lies just under 2^53 (about 9.007e15), below which a double holds each whole
    // number exactly, so the cast loses nothing: 6.0 becomes 6, while 2.5 and 1e20 stay doubles.
    if (v == std::trunc(v) && std::fabs(v) < 9.0e15)
        sqlite3_result_int64(ctx, (sqlite3_int64)v);
    else
        sqlite3_result_double(ctx, v);
}

// Sees SQL NULL but not empty text, so callers that take text also check the result of valueText.
bool anyNull(int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return true;
    return false;
}

// A numeric argument as Oracle converts it (text must be a number); sets the error otherwise.
bool numberArg(sqlite3_context *ctx, sqlite3_value *v, double &out)
{
    // NULL has no case of its own and would be parsed as empty text, so callers rule it out first.
    // After a false return the error is already set on ctx, and the caller must return without
    // setting a result.
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        out = double(sqlite3_value_int64(v));
        return true;
    case SQLITE_FLOAT:
        out = sqlite3_value_double(v);
        return true;
    default: {
        std::string s;
        valueText(v, s);
        if (auto n = parseNumber(s)) {
            out = *n;
            return true;
        }
        sqlite3_result_error(ctx, kInvalidNumber, -1);
        return false;
    }
    }
}

// UTF-8 to code points, so that an index is a character position. The lead byte alone decides the
// length of a sequence, and the continuation bytes are not checked, so the input is expected to be
// well-formed.
std::u32string decode(const std::string &s)
{
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = (unsigned char)s[i];
        char32_t cp;
        int len;
        if (c < 0x80) {
            cp = c;
            // The lead byte's top bits give the length: 110 (6) means two bytes, 1110 (14) three,
            // and what is left is read as four. For é, bytes C3 A9, the lead gives 3, and (3 << 6)
            // | 0x29 is U+00E9.
            len = 1;
        } else if ((c >> 5) == 6) {
            cp = c & 0x1f;
            len = 2;
        } else if ((c >> 4) == 14) {
            cp = c & 0x0f;
            len = 3;
        } else {
            cp = c & 0x07;
            len = 4;
        }
        // The second bound keeps a sequence cut off at the end of the string from reading past it.
        for (int k = 1; k < len && i + size_t(k) < s.size(); ++k)
            cp = (cp << 6) | ((unsigned char)s[i + size_t(k)] & 0x3f);
        out.push_back(cp);
        i += size_t(len);
    }
    return out;
}

// The inverse of decode: the size of the code point picks one to four bytes, each continuation
// byte carrying six bits. U+20AC falls in the three-byte range and becomes E2 82 AC.
std::string encode(const std::u32string &s)
{
    std::string out;
    out.reserve(s.size());
    for (char32_t cp : s) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xc0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3f));
        } else if (cp < 0x10000) {
            out += char(0xe0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3f));
            out += char(0x80 | (cp & 0x3f));
        } else {
            out += char(0xf0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3f));
            out += char(0x80 | ((cp >> 6) & 0x3f));
            out += char(0x80 | (cp & 0x3f));
        }
    }
    return out;
}

} // namespace

namespace sqlfn {

void text(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    std::string s;
    if (valueText(argv[0], s))
        resultText(ctx, s);
    else
        sqlite3_result_null(ctx);
}

static void changeCase(sqlite3_context *ctx, sqlite3_value **argv, bool upper)
{
    std::string s;
    if (!valueText(argv[0], s))
        return sqlite3_result_null(ctx);
    bool ascii = true;
    for (char c : s)
        ascii = ascii && (unsigned char)c < 0x80;
    // Pure ASCII is changed in place and avoids two conversions through UTF-16. Other text needs
    // QString, since a multi-byte letter such as é cannot be changed byte by byte.
    if (ascii) {
        for (char &c : s)
            c = char(upper ? std::toupper((unsigned char)c) : std::tolower((unsigned char)c));
        return resultText(ctx, s);
    }
    const QString q = QString::fromUtf8(s.data(), qsizetype(s.size()));
    resultText(ctx, (upper ? q.toUpper() : q.toLower()).toStdString());
}

void upper(sqlite3_context *ctx, int, sqlite3_value **argv) { changeCase(ctx, argv, true); }
void lower(sqlite3_context *ctx, int, sqlite3_value **argv) { changeCase(ctx, argv, false); }

// SUBSTR(s, position [, length]): position 0 counts as 1, a negative one counts from the end;
// a length below 1 gives NULL; characters, not bytes.
void substr(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    std::string s;
    if (anyNull(argc, argv) || !valueText(argv[0], s))
        return sqlite3_result_null(ctx);
    // The length is read only when a third argument is present; numberArg has already reported the
    // error when this returns early.
    double p, l = 0;
    if (!numberArg(ctx, argv[1], p) || (argc > 2 && !numberArg(ctx, argv[2], l)))
        return;
    // Text without multi-byte characters is cut by bytes; the rest goes through code points.
    bool ascii = true;
    for (char c : s)
        if ((unsigned char)c >= 0x80) {
            ascii = false;
            break;
        }
    // Filled only for non-ASCII text; len, start and count below are in bytes or in code points to
    // match, which for ASCII are the same thing.
    std::u32string u;
    if (!ascii)
        u = decode(s);
    const long long len = ascii ? (long long)s.size() : (long long)u.size();
    long long pos = (long long)std::trunc(p);
    if (pos == 0)
        pos = 1;
    // Zero-based start. For 'ABCDE', position 2 gives 1 and position -2 gives 5 - 2 = 3, the 'D'.
    // Position -6 gives -1, before the text, and position 6 gives 5, past its end; both yield
    // NULL.
    const long long start = pos > 0 ? pos - 1 : len + pos;
    if (start < 0 || start >= len)
        return sqlite3_result_null(ctx);
    long long count = len - start;
    if (argc > 2) {
        const long long want = (long long)std::trunc(l);
        if (want < 1)
            return sqlite3_result_null(ctx);
        // A length reaching past the end is cut to what is left: SUBSTR('ABCDE', 4, 10) has count
        // 2 and gives 'DE'.
        count = std::min(count, want);
    }
    if (ascii)
        return resultText(ctx, s.substr(size_t(start), size_t(count)));
    resultText(ctx, encode(u.substr(size_t(start), size_t(count))));
}

// The second argument is a set of characters, not a prefix or suffix: LTRIM('xyxA', 'yx') gives
// 'A'. Without it the set is a single space. An empty set is NULL and makes the result NULL.
static void trimSides(sqlite3_context *ctx, int argc, sqlite3_value **argv, bool left, bool right)
{
    std::string s;
    if (anyNull(argc, argv) || !valueText(argv[0], s))
        return sqlite3_result_null(ctx);
    std::u32string set = U" ";
    if (argc > 1) {
        std::string t;
        if (!valueText(argv[1], t))
            return sqlite3_result_null(ctx);
        set = decode(t);
    }
    const std::u32string u = decode(s);
    // The kept range is [b, e). Both loops stop when it is empty, so text made up wholly of
    // trimmed characters leaves nothing, and resultText turns that into NULL.
    size_t b = 0, e = u.size();
    if (left)
        while (b < e && set.find(u[b]) != std::u32string::npos)
            ++b;
    if (right)
        while (e > b && set.find(u[e - 1]) != std::u32string::npos)
            --e;
    resultText(ctx, encode(u.substr(b, e - b)));
}

void trim(sqlite3_context *ctx, int argc, sqlite3_value **argv) { trimSides(ctx, argc, argv, true, true); }
void ltrim(sqlite3_context *ctx, int argc, sqlite3_value **argv) { trimSides(ctx, argc, argv, true, false); }
void rtrim(sqlite3_context *ctx, int argc, sqlite3_value **argv) { trimSides(ctx, argc, argv, false, true); }

// Empty text gives NULL, not 0, because valueText treats it as NULL.
void length(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    std::string s;
    if (!valueText(argv[0], s))
        return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx, (sqlite3_int64)decode(s).size());
}

// Searching by bytes is enough here: in well-formed UTF-8 a match cannot begin in the middle of a
// character, and no positions are returned.
void replace(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    std::string s, from, to;
    if (!valueText(argv[0], s))
        return sqlite3_result_null(ctx);
    // With nothing to search for, the text is returned unchanged. The loop below also depends on
    // this exit: an empty search string would match at i each time and never advance.
    if (!valueText(argv[1], from))
        return resultText(ctx, s);
    // The return value is ignored on purpose: a NULL or empty replacement leaves to empty, which
    // deletes the matches just as the two-argument form does.
    if (argc > 2)
        valueText(argv[2], to);
    std::string out;
    size_t i = 0;
    for (;;) {
        const size_t k = s.find(from, i);
        if (k == std::string::npos) {
            out += s.substr(i);
            break;
        }
        out += s.substr(i, k - i);
        out += to;
        // The search resumes after the match in the source, so inserted text is not searched
        // again: REPLACE('aaa', 'aa', 'a') gives 'aa'.
        i = k + from.size();
    }
    resultText(ctx, out);
}

// Both sides are decoded so that the position counts characters: INSTR('éa', 'a') is 2, where a
// byte search would give 3. Zero means not found.
void instr(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    std::string s, sub;
    if (!valueText(argv[0], s) || !valueText(argv[1], sub))
        return sqlite3_result_null(ctx);
    const size_t k = decode(s).find(decode(sub));
    sqlite3_result_int64(ctx, k == std::u32string::npos ? 0 : sqlite3_int64(k + 1));
}

// A compiled TO_CHAR format and the text buffer its rows are written into. The buffer lives with
// the format rather than in a thread-local: a thread-local object with a destructor would keep
// the module from being unloaded.
namespace {
struct ToCharFormat {
    DateFormatProgram program;
    std::string text;
};
} // namespace

// SQLite calls this when it drops the auxiliary data; from sqlite3_set_auxdata on, the format
// belongs to SQLite.
static void deleteToCharFormat(void *p) { delete static_cast<ToCharFormat *>(p); }

// The format is nearly always a literal: SQLite keeps its compiled form between rows as the
// argument's auxiliary data, so the format is split once per statement, not once per row.
void toChar(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    double d;
    if (!numberArg(ctx, argv[0], d))
        return;
    // Slot 1 is the index of the format argument. It is empty on the first row, and again whenever
    // SQLite has discarded the data, so the format must always be able to be compiled anew.
    auto *format = static_cast<ToCharFormat *>(sqlite3_get_auxdata(ctx, 1));
    std::unique_ptr<ToCharFormat> compiled;
    if (!format) {
        std::string fmt;
        if (!valueText(argv[1], fmt))
            return sqlite3_result_null(ctx);
        std::string err;
        auto p = compileDateFormat(fmt, &err);
        if (!p)
            return sqlite3_result_error(ctx, err.c_str(), -1);
        // Until the hand-over at the end, the unique_ptr owns a newly compiled format, and format
        // merely points at it; a cached format is owned by SQLite and must not be freed here.
        compiled = std::make_unique<ToCharFormat>(ToCharFormat{std::move(*p), std::string()});
        format = compiled.get();
    }
    // The row's text goes into the buffer kept with the format, so its storage can be reused from
    // row to row; resultText has SQLite copy it out.
    formatDate(d, format->program, format->text);
    resultText(ctx, format->text);
    // Handed over last: SQLite may free it at once when the argument is not a constant.
    if (compiled)
        sqlite3_set_auxdata(ctx, 1, compiled.release(), deleteToCharFormat);
}

// The format is parsed on each call, unlike in toChar. The date is returned as a double even when
// it has no time part, as date and truncDate also do.
void toDate(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    std::string s, fmt;
    if (!valueText(argv[0], s) || !valueText(argv[1], fmt))
        return sqlite3_result_null(ctx);
    std::string err;
    const auto d = parseDate(s, fmt, &err);
    if (!d)
        return sqlite3_result_error(ctx, err.c_str(), -1);
    sqlite3_result_double(ctx, *d);
}

void toNumber(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        return sqlite3_result_null(ctx);
    // Integers skip the double: 9007199254740993 is above 2^53 and would come back as
    // 9007199254740992.
    case SQLITE_INTEGER:
        return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
    // Empty text has to leave as NULL here, since numberArg would try to parse it as a number.
    // Other text goes on to numberArg, which reports what is not numeric.
    case SQLITE_TEXT: {
        std::string s;
        if (!valueText(argv[0], s))
            return sqlite3_result_null(ctx);
        break;
    }
    default:
        break;
    }
    double d;
    if (numberArg(ctx, argv[0], d))
        resultNumber(ctx, d);
}

void div(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // NULL is tested before the divisor, so NULL / 0 is NULL and not an error. Both operands
    // become doubles, so 7 / 2 is 3.5, where SQLite's own integer division gives 3.
    if (anyNull(argc, argv))
        return sqlite3_result_null(ctx);
    double a, b;
    if (!numberArg(ctx, argv[0], a) || !numberArg(ctx, argv[1], b))
        return;
    if (b == 0)
        return sqlite3_result_error(ctx, "ORA-01476: divisor is equal to zero", -1);
    resultNumber(ctx, a / b);
}

// Shifts the wanted digit to the units place, rounds or cuts there, and shifts back. A negative
// digit count works left of the point: ROUND(1250, -2) has scale 0.01, so 12.5 becomes 13 and then
// 1300, while TRUNC gives 1200. A missing count is 0.
static void roundOrTrunc(sqlite3_context *ctx, int argc, sqlite3_value **argv, bool round)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(ctx);
    double n, d = 0;
    if (!numberArg(ctx, argv[0], n) || (argc > 1 && !numberArg(ctx, argv[1], d)))
        return;
    const double scale = std::pow(10.0, std::trunc(d));
    const double v = n * scale;
    // round() goes half away from zero, as Oracle's ROUND does.
    resultNumber(ctx, (round ? std::round(v) : std::trunc(v)) / scale);
}

void round(sqlite3_context *ctx, int argc, sqlite3_value **argv) { roundOrTrunc(ctx, argc, argv, true); }
void trunc(sqlite3_context *ctx, int argc, sqlite3_value **argv) { roundOrTrunc(ctx, argc, argv, false); }

// Dates are day counts with the time as a fraction, and a day has 86400 seconds. Rounding to the
// nearest second removes the small errors that adding fractions of a day leaves behind.
static double wholeSeconds(double dayCount)
{
    return double(std::llround(dayCount * 86400.0)) / 86400.0;
}

void date(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    double d;
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    if (numberArg(ctx, argv[0], d))
        sqlite3_result_double(ctx, wholeSeconds(d));
}

void truncDate(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    double d;
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    // Rounding must come before the floor: 10.99999999 days is 950399.999 seconds, which rounds to
    // 950400 and so to day 11, whereas a bare floor would give day 10.
    if (numberArg(ctx, argv[0], d))
        sqlite3_result_double(ctx, std::floor(wholeSeconds(d)));
}

// LIKE with Oracle's rules: case-sensitive, % and _ over characters, an optional escape.
static bool likeMatch(const std::u32string &s, const std::u32string &p, char32_t esc, bool hasEsc)
{
    // starP is the last % seen and starS the place in s where the text after it is currently
    // tried. Going back to the last % is enough, because whatever precedes it has already matched
    // as early as it could.
    size_t si = 0, pi = 0, starP = std::u32string::npos, starS = 0;
    while (si < s.size()) {
        if (pi < p.size()) {
            const char32_t pc = p[pi];
            // The escape is tested before the wildcards, so an escaped % or _ matches only itself.
            // On a mismatch control drops to the backtracking below and does not try the character
            // as a wildcard.
            if (hasEsc && pc == esc && pi + 1 < p.size()) {
                if (p[pi + 1] == s[si]) {
                    pi += 2;
                    ++si;
                    continue;
                }
            } else if (pc == U'%') {
                starP = pi++;
                starS = si;
                continue;
            } else if (pc == U'_' || pc == s[si]) {
                ++pi;
                ++si;
                continue;
            }
        }
        if (starP == std::u32string::npos)
            return false;
        // The % takes one more character and the rest of the pattern is tried again. With 'aXbXc'
        // LIKE '%Xc', the X at index 1 fails on 'b', the start moves on to index 3, and 'Xc'
        // matches there.
        pi = starP + 1;
        si = ++starS;
    }
    // The text is used up, so what remains of the pattern may only be % signs, each matching
    // nothing: 'ab' LIKE 'ab%%' holds.
    while (pi < p.size() && p[pi] == U'%')
        ++pi;
    return pi == p.size();
}

void like(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    std::string s, p, e;
    if (!valueText(argv[0], s) || !valueText(argv[1], p))
        return sqlite3_result_null(ctx);
    char32_t esc = 0;
    bool hasEsc = false;
    if (argc > 2) {
        if (!valueText(argv[2], e))
            return sqlite3_result_null(ctx);
        // Counted in code points, so a multi-byte escape character is accepted as one.
        const std::u32string ue = decode(e);
        if (ue.size() != 1)
            return sqlite3_result_error(ctx, "ORA-01425: escape character must be character string of length 1", -1);
        esc = ue[0];
        hasEsc = true;
    }
    sqlite3_result_int(ctx, likeMatch(decode(s), decode(p), esc, hasEsc) ? 1 : 0);
}

// Setting an error result makes the running statement fail with the message given as the argument.
void raise(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto *msg = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    sqlite3_result_error(ctx, msg ? msg : "error", -1);
}

} // namespace sqlfn

std::span<const SqlFunction> helperFunctions()
{
    // Static because the returned span refers to the array after the function has returned.
    static const SqlFunction fns[] = {
        {"r13_text", 1, 1, sqlfn::text},          // a number as Oracle writes it
        {"r13_div", 2, 2, sqlfn::div},            // '/' (ORA-01476 on zero)
        {"r13_date", 1, 1, sqlfn::date},          // date arithmetic kept to whole seconds
        {"r13_trunc_date", 1, 1, sqlfn::truncDate},  // TRUNC of a date
        {"r13_like", 2, 3, sqlfn::like},          // LIKE with Oracle's rules
        {"r13_raise", 1, 1, sqlfn::raise, false},  // an Oracle error raised from SQL
    };
    return fns;
}

void registerFunctions(sqlite3 *db)
{
    auto add = [db](const SqlFunction &f) {
        // SQLITE_DETERMINISTIC lets SQLite reuse a result or compute a constant call ahead of
        // time, which fits only functions without side effects; r13_raise is marked not pure and
        // gets neither flag.
        const int flags = SQLITE_UTF8 | (f.pure ? SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS : 0);
        // SQLite finds a function by name and argument count, so r13_substr is registered twice,
        // for 2 and for 3 arguments. A call with another count then fails when the statement is
        // prepared, and the implementations can rely on argc.
        for (int argc = f.minArgs; argc <= f.maxArgs; ++argc)
            if (sqlite3_create_function_v2(db, f.name, argc, flags, nullptr, f.implementation, nullptr, nullptr, nullptr) != SQLITE_OK)
                throw DatabaseError(QStringLiteral("Cannot register the SQL function %1: %2")
                                        .arg(QLatin1String(f.name), QString::fromUtf8(sqlite3_errmsg(db))));
    };
    // Rows without a SQLite function name are written with SQLite's own functions or plain SQL and
    // have nothing to register.
    for (const Builtin &b : builtins())
        if (b.sqlite.name)
            add(b.sqlite);
    for (const SqlFunction &f : helperFunctions())
        add(f);
}

} // namespace r13::oracle
