// Tokenizer for the module's Oracle SQL. A token is a slice of the statement text with its
// offset; the text belongs to the caller of tokenize() and must outlive the tokens.
#pragma once

#include "db/oracle/sqlerror.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace r13::oracle {

enum class TokenKind {
    End,
    Identifier,        // unquoted: compared upper-cased
    QuotedIdentifier,  // "Código": text is the name as written, without the quotes
    String,            // 'text': text is the literal as written, quotes included
    Number,
    Bind,              // :NAME or :1; text is the name without the colon
    Symbol,            // ( ) , . ; + - * / || = <> != ^= < > <= >= := ::
};

struct Token {
    TokenKind kind = TokenKind::End;
    QStringView text;
    int pos = 0;   // offset of the token's first character in the statement
    int end = 0;   // offset just after its last character

    bool is(TokenKind k) const { return kind == k; }
    bool isSymbol(const char *s) const { return kind == TokenKind::Symbol && text == QLatin1String(s); }
    // True for an unquoted identifier equal, without regard to case, to the keyword.
    bool isWord(const char *w) const
    {
        return kind == TokenKind::Identifier && text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    // The name this token stands for: unquoted identifiers upper-cased, quoted ones as written.
    QString name() const { return kind == TokenKind::Identifier ? text.toString().toUpper() : text.toString(); }
};

// Splits the text into tokens, dropping blanks and comments (hints included). The last token is
// End. Throws SqlError for an unterminated literal or comment or an unexpected character.
std::vector<Token> tokenize(const QString &text);

// tokenize() that never fails: what cannot be read is stepped over, and an unterminated literal,
// quoted name or comment hides the rest of the text (a text being typed may be unfinished).
std::vector<Token> scan(const QString &text);

// The bind variables of a text (":NAME", ":1"), one entry per name without regard to case, as
// first written. Never fails: a text being typed may be unfinished, so what cannot be read is
// stepped over, and an unterminated literal or comment hides the rest of the text.
QStringList bindNames(const QString &text);

} // namespace r13::oracle
