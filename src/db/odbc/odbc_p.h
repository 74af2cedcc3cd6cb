// Internal helpers of the ODBC driver: handles freed by their owner, the diagnostic records of a
// failed call as one message, text to and from the driver manager's UTF-16, and the secrets an
// error message must never quote.
#pragma once

#include <QString>
#include <QStringList>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <string>

namespace r13::db::odbc {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's wide characters must be UTF-16");

// One ODBC handle, freed with SQLFreeHandle when the owner goes. Move-only.
class Handle {
public:
    Handle() = default;
    // Allocates a handle of the type under parent (SQL_NULL_HANDLE for an environment); throws
    // DatabaseError when the driver manager refuses.
    Handle(SQLSMALLINT type, SQLHANDLE parent);
    ~Handle() { reset(); }
    Handle(Handle &&o) noexcept : m_type(o.m_type), m_handle(o.m_handle) { o.m_handle = SQL_NULL_HANDLE; }
    Handle &operator=(Handle &&o) noexcept;
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    SQLHANDLE get() const { return m_handle; }
    SQLSMALLINT type() const { return m_type; }
    void reset();

private:
    SQLSMALLINT m_type = 0;
    SQLHANDLE m_handle = SQL_NULL_HANDLE;
};

inline bool succeeded(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// Texts an error message must not quote (the logon password, a role password in the statement):
// each occurrence becomes "****".
class Secrets {
public:
    void add(const QString &secret);
    QString scrub(QString text) const;

private:
    QStringList m_secrets;
};

// The handle's diagnostic records, one line each: the driver's message and "(SQLSTATE xxxxx)".
// Empty when there are none.
QString diagnostics(SQLSMALLINT type, SQLHANDLE handle);
// The SQLSTATE and the server's own error number of the first diagnostic record (empty and 0
// when there is none).
struct DiagnosticCode {
    QString state;
    int native = 0;
};
DiagnosticCode firstDiagnostic(SQLSMALLINT type, SQLHANDLE handle);

// Whether the failure the code describes means the connection is gone or did not answer in time:
// a communication failure or timeout (SQLSTATE classes 08 and HYT), or the server's own "gone
// away", "lost connection" and "connection killed" errors.
bool connectionFailed(const DiagnosticCode &code);

inline std::u16string toWide(const QString &s)
{
    return std::u16string(reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size()));
}

inline SQLWCHAR *wide(std::u16string &s)
{
    return reinterpret_cast<SQLWCHAR *>(s.data());
}

inline QString fromWide(const SQLWCHAR *s, qsizetype units)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(s), units);
}

// UTF-16 code units to UTF-8 bytes, appended to out (cleared first); a lone surrogate becomes
// U+FFFD. Plain ASCII, most of a report's text, is copied as it is.
void utf16ToUtf8(const char16_t *s, size_t units, std::string &out);

// The statement as quoted in error messages: on one line, cut short, with any role password
// (IDENTIFIED BY ...) masked.
QString excerpt(const QString &sql);
// The password of "SET ROLE ... IDENTIFIED BY password" in the statement, or empty.
QString rolePassword(const QString &sql);

} // namespace r13::db::odbc
