// Tokenizer: one pass over the text, one token per call of nextToken. The class of the token's
// first character, looked up in one table, decides which kind of token is read; blanks and
// comments are skipped before it.
#include "db/oracle/lexer.h"

#include <array>

namespace r13::oracle {

namespace {

// What a character can start. Beyond ASCII, letters (accented names) start identifiers and
// digits numbers.
enum class CharClass : unsigned char {
    // Must stay first: the table is value-initialised, so an ASCII character that gets no class
    // there, such as '@' or '$', reads as 0, which is this one.
    Invalid,     // anything the dialect does not use
    Blank,
    Quote,       // ' text literal
    DoubleQuote, // " quoted name
    Digit,
    Letter,      // identifier (or keyword)
    Colon,       // bind variable, := or ::
    Dot,         // a number (.5) or a symbol
    Minus,       // -- comment or a symbol
    Slash,       // /* comment */ or a symbol
    Symbol,      // the rest of ( ) , ; + * = < > ! ^ |
};

// Built at compile time and indexed by character code, so an index must be below 128; classOf
// checks that before it looks here.
constexpr auto kCharClasses = [] {
    std::array<CharClass, 128> t{};
    for (char c = 'a'; c <= 'z'; ++c)
        t[size_t(c)] = CharClass::Letter;
    for (char c = 'A'; c <= 'Z'; ++c)
        t[size_t(c)] = CharClass::Letter;
    t['_'] = CharClass::Letter;
    for (char c = '0'; c <= '9'; ++c)
        t[size_t(c)] = CharClass::Digit;
    for (char c : {' ', '\t', '\n', '\r', '\f', '\v'})
        t[size_t(c)] = CharClass::Blank;
    t['\''] = CharClass::Quote;
    t['"'] = CharClass::DoubleQuote;
    t[':'] = CharClass::Colon;
    t['.'] = CharClass::Dot;
    t['-'] = CharClass::Minus;
    t['/'] = CharClass::Slash;
    for (char c : {'(', ')', ',', ';', '+', '*', '=', '<', '>', '!', '^', '|'})
        t[size_t(c)] = CharClass::Symbol;
    return t;
}();

// Works on one UTF-16 unit: 'é' is a Letter and a no-break space is Blank, while either half of a
// surrogate pair is Invalid.
CharClass classOf(QChar c)
{
    if (c.unicode() < 128)
        return kCharClasses[c.unicode()];
    if (c.isSpace())
        return CharClass::Blank;
    if (c.isDigit())
        return CharClass::Digit;
    return c.isLetter() ? CharClass::Letter : CharClass::Invalid;
}

// Wider than what may start a name: digits, '$' and '#' can continue one but not open it. Bind
// names use the same test from their first character, so :1 is accepted.
bool isIdentPart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#');
}

// m_i is the only state that changes. Between calls it stands just after the last token, and the
// readers below move it only once their token is complete, so an error leaves it on the character
// that caused it.
class Lexer {
public:
    // A lenient lexer never fails: it steps over what it cannot read (see recover()).
    Lexer(const QString &text, bool lenient) : m_text(text), m_n(int(text.size())), m_lenient(lenient) {}

    // The retry loop ends because recover() moves at least one character past the error, until
    // scan() reaches the end and returns End. Further calls then return End again.
    Token nextToken()
    {
        for (;;) {
            try {
                return scan();
            } catch (const SqlError &e) {
                if (!m_lenient)
                    throw;
                recover(e.position);
            }
        }
    }

private:
    // After an error at pos: an unterminated literal, quoted name or comment runs to the end of
    // the text, so nothing after it is read; anything else is stepped over by one character.
    void recover(int pos)
    {
        const QChar c = m_text[pos];
        const bool opensToEnd = c == QLatin1Char('\'') ||
                                (c == QLatin1Char('"') && !(pos + 1 < m_n && m_text[pos + 1] == QLatin1Char('"'))) ||
                                (c == QLatin1Char('/') && pos + 1 < m_n && m_text[pos + 1] == QLatin1Char('*'));
        // Setting m_n makes the next scan() return End. With pos + 1, "a @ b" still gives a and b,
        // and N'x' gives the literal 'x' without its prefix.
        m_i = opensToEnd ? m_n : pos + 1;
    }

    Token scan()
    {
        skipBlanksAndComments();
        Token t;
        // Set after the skipping, so the offset is that of the token and not of the blanks before
        // it. The readers receive t with only this filled in.
        t.pos = m_i;
        if (m_i >= m_n) {
            t.kind = TokenKind::End;
            t.end = m_i;
            t.text = QStringView(m_text).mid(m_i, 0);
            return t;
        }
        const QChar c = m_text[m_i];
        switch (classOf(c)) {
        case CharClass::Quote: return textLiteral(t);
        case CharClass::DoubleQuote: return quotedName(t);
        case CharClass::Digit: return number(t);
        case CharClass::Letter: return identifier(t);
        case CharClass::Colon: return bindOrSymbol(t);
        case CharClass::Dot:
            // Looks one character ahead: ".5" is a number, while the dot in "t.col" is a symbol.
            if (m_i + 1 < m_n && m_text[m_i + 1].isDigit())
                return number(t);
            return make(t, TokenKind::Symbol, m_i + 1);
        case CharClass::Minus:
        case CharClass::Slash:
        case CharClass::Symbol: return symbol(t);
        case CharClass::Blank:  // skipped above
        case CharClass::Invalid: break;
        }
        fail(m_i, QStringLiteral("invalid character '%1'").arg(c));
    }

    // Only finds the closing quote; doubled quotes stay doubled in the token. For 'it''s' at
    // offset 0, the pair at 3 and 4 is jumped over, the quote at 6 closes, and end is 7.
    Token textLiteral(Token t)
    {
        int j = m_i + 1;
        for (;;) {
            if (j >= m_n)
                fail(m_i, QStringLiteral("unterminated text literal"));
            if (m_text[j] == QLatin1Char('\'')) {
                if (j + 1 < m_n && m_text[j + 1] == QLatin1Char('\'')) {
                    j += 2;
                    continue;
                }
                break;
            }
            ++j;
        }
        return make(t, TokenKind::String, j + 1);
    }

    // Fills the token without make(), since text leaves out the quotes while pos and end include
    // them: "Código" at offset 0 has its closing quote at 7, a text of 6 characters and end 8.
    Token quotedName(Token t)
    {
        const int close = int(m_text.indexOf(QLatin1Char('"'), m_i + 1));
        if (close < 0)
            fail(m_i, QStringLiteral("unterminated quoted identifier"));
        if (close == m_i + 1)
            fail(m_i, QStringLiteral("zero-length quoted identifier \"\""));
        t.kind = TokenKind::QuotedIdentifier;
        t.text = QStringView(m_text).mid(m_i + 1, close - m_i - 1);
        t.end = close + 1;
        m_i = close + 1;
        return t;
    }

    Token identifier(Token t)
    {
        const QChar c = m_text[m_i];
        int j = m_i + 1;
        while (j < m_n && isIdentPart(m_text[j]))
            ++j;
        // Holds only for a single letter with the quote directly after it, so IN'a' and n 'a'
        // pass. Without this check N'a' would come out as an identifier followed by a literal.
        if (j == m_i + 1 && j < m_n && m_text[j] == QLatin1Char('\'')) {
            if (c == QLatin1Char('N') || c == QLatin1Char('n'))
                fail(m_i, QStringLiteral("national character literal N'...' is not supported"));
            if (c == QLatin1Char('Q') || c == QLatin1Char('q'))
                fail(m_i, QStringLiteral("alternative quoting q'...' is not supported"));
        }
        return make(t, TokenKind::Identifier, j);
    }

    Token bindOrSymbol(Token t)
    {
        // PL/SQL's assignment and the '::' of other dialects are symbols, so the parser can
        // name them; they are never bind variables.
        if (m_i + 1 < m_n && (m_text[m_i + 1] == QLatin1Char('=') || m_text[m_i + 1] == QLatin1Char(':')))
            return make(t, TokenKind::Symbol, m_i + 2);
        // The name may be all digits. As with quoted names, text is shorter than the token: pos
        // stays on the colon, so :1 has text "1" but spans two characters.
        int j = m_i + 1;
        while (j < m_n && isIdentPart(m_text[j]))
            ++j;
        if (j == m_i + 1)
            fail(m_i, QStringLiteral("':' without a bind variable name"));
        t.kind = TokenKind::Bind;
        t.text = QStringView(m_text).mid(m_i + 1, j - m_i - 1);
        t.end = j;
        m_i = j;
        return t;
    }

    // Two-character operators first; '!', '^' and '|' stand only in them.
    Token symbol(Token t)
    {
        // Tried before single characters, or "<=" would be split into "<" and "=". A '-' or '/'
        // gets here only when it opens no comment.
        static const char *const twoChar[] = {"||", "<>", "!=", "^=", "<=", ">="};
        if (m_i + 1 < m_n) {
            const QStringView two = QStringView(m_text).mid(m_i, 2);
            for (const char *s : twoChar)
                if (two == QLatin1String(s))
                    return make(t, TokenKind::Symbol, m_i + 2);
        }
        const QChar c = m_text[m_i];
        if (QStringLiteral("(),;+-*/=<>").contains(c))
            return make(t, TokenKind::Symbol, m_i + 1);
        fail(m_i, QStringLiteral("invalid character '%1'").arg(c));
    }

    // For tokens whose text is the whole slice from m_i to end. The slice has to be taken before
    // m_i moves.
    Token make(Token t, TokenKind kind, int end)
    {
        t.kind = kind;
        t.text = QStringView(m_text).mid(m_i, end - m_i);
        t.end = end;
        m_i = end;
        return t;
    }

    // Also entered on a dot, in which case the first loop reads nothing and the fraction follows.
    // A sign is not part of the number: "-5" is a symbol and a number.
    Token number(Token t)
    {
        int j = m_i;
        while (j < m_n && m_text[j].isDigit())
            ++j;
        // A dot followed by another dot is left alone, so "1..n" gives 1, two dots and n; "5."
        // keeps its dot.
        if (j < m_n && m_text[j] == QLatin1Char('.') && !(j + 1 < m_n && m_text[j + 1] == QLatin1Char('.'))) {
            ++j;
            while (j < m_n && m_text[j].isDigit())
                ++j;
        }
        if (j < m_n && (m_text[j] == QLatin1Char('e') || m_text[j] == QLatin1Char('E'))) {
            // k looks ahead and j follows only if a digit is found. "1e-3" is thus one number,
            // while "2end" gives 2 and the identifier end.
            int k = j + 1;
            if (k < m_n && (m_text[k] == QLatin1Char('+') || m_text[k] == QLatin1Char('-')))
                ++k;
            if (k < m_n && m_text[k].isDigit()) {
                while (k < m_n && m_text[k].isDigit())
                    ++k;
                j = k;
            }
        }
        return make(t, TokenKind::Number, j);
    }

    void skipBlanksAndComments()
    {
        while (m_i < m_n) {
            const CharClass k = classOf(m_text[m_i]);
            // A null character stands in at the end of the text, so the comparisons below fail
            // without reading past it.
            const QChar next = m_i + 1 < m_n ? m_text[m_i + 1] : QChar();
            if (k == CharClass::Blank) {
                ++m_i;
            } else if (k == CharClass::Minus && next == QLatin1Char('-')) {
                // Stops on the newline, which the next round skips as a blank. The end of the text
                // also closes such a comment, without an error.
                while (m_i < m_n && m_text[m_i] != QLatin1Char('\n'))
                    ++m_i;
            } else if (k == CharClass::Slash && next == QLatin1Char('*')) {
                const int end = int(m_text.indexOf(QLatin1String("*/"), m_i + 2));
                if (end < 0)
                    fail(m_i, QStringLiteral("unterminated comment"));
                m_i = end + 2;
            } else {
                return;
            }
        }
    }

    // A reference, not a copy: token texts are views into the caller's string and stay usable
    // after the lexer is gone.
    const QString &m_text;
    const int m_n;
    const bool m_lenient;
    int m_i = 0;
};

} // namespace

// Ends because each token before End takes up at least one character. An empty text gives End
// alone; on an error the tokens read so far are lost with the exception.
std::vector<Token> tokenize(const QString &text)
{
    Lexer lexer(text, false);
    std::vector<Token> tokens;
    for (;;) {
        tokens.push_back(lexer.nextToken());
        if (tokens.back().kind == TokenKind::End)
            return tokens;
    }
}

} // namespace r13::oracle

namespace r13::oracle {

std::vector<Token> scan(const QString &text)
{
    Lexer lexer(text, true);
    std::vector<Token> tokens;
    for (;;) {
        tokens.push_back(lexer.nextToken());
        if (tokens.back().kind == TokenKind::End)
            return tokens;
    }
}

// Works from tokens, so a colon inside a literal or comment is no bind variable: ":a + :A + ':b' +
// :c" gives a and c.
QStringList bindNames(const QString &text)
{
    QStringList names;
    for (const Token &t : scan(text)) {
        if (t.kind != TokenKind::Bind)
            continue;
        // Copied out of the view, so the names do not depend on the text afterwards.
        const QString name = t.text.toString();
        if (!names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    }
    return names;
}

} // namespace r13::oracle
