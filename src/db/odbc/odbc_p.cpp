// The ODBC driver's helpers: handles, diagnostic records read whole, what a failure code means,
// UTF-16 to UTF-8, and the masking of secrets in what an error quotes.
#include "db/odbc/odbc_p.h"

#include "core/error.h"

#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <vector>

namespace r13::db::odbc {

Handle::Handle(SQLSMALLINT type, SQLHANDLE parent) : m_type(type)
{
    const SQLRETURN rc = SQLAllocHandle(type, parent, &m_handle);
    if (!succeeded(rc)) {
        const QString why = parent != SQL_NULL_HANDLE
                                ? diagnostics(type == SQL_HANDLE_DBC ? SQL_HANDLE_ENV : SQL_HANDLE_DBC, parent)
                                : QString();
        m_handle = SQL_NULL_HANDLE;
        throw DatabaseError(QStringLiteral("The ODBC driver manager cannot allocate a handle%1%2")
                                .arg(why.isEmpty() ? QString() : QStringLiteral(": "), why));
    }
}

Handle &Handle::operator=(Handle &&o) noexcept
{
    if (this != &o) {
        reset();
        m_type = o.m_type;
        m_handle = o.m_handle;
        o.m_handle = SQL_NULL_HANDLE;
    }
    return *this;
}

void Handle::reset()
{
    if (m_handle != SQL_NULL_HANDLE)
        SQLFreeHandle(m_type, m_handle);
    m_handle = SQL_NULL_HANDLE;
}

void Secrets::add(const QString &secret)
{
    if (!secret.isEmpty() && !m_secrets.contains(secret))
        m_secrets.append(secret);
}

QString Secrets::scrub(QString text) const
{
    for (const QString &s : m_secrets)
        text.replace(s, QStringLiteral("****"));
    return text;
}

namespace {

// One diagnostic record, its message whole: a message longer than the buffer is asked for again
// with a buffer of its full length (most messages fit the first; errors are rare enough that a
// second call costs nothing). False when there is no such record.
bool diagnosticRecord(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, QString &line)
{
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    std::vector<SQLWCHAR> message(128);
    SQLSMALLINT length = 0;
    for (;;) {
        const SQLRETURN rc = SQLGetDiagRecW(type, handle, record, state, &native, message.data(),
                                            SQLSMALLINT(message.size()), &length);
        if (!succeeded(rc))
            return false;
        // The length counts characters without the terminator; a call that had to cut says so
        // with a length that does not fit. The buffer length is a 16-bit count: that is its limit.
        if (length < SQLSMALLINT(message.size()) || message.size() >= 32767)
            break;
        message.assign(size_t(std::min<int>(length + 1, 32767)), 0);
    }
    const qsizetype units = qMin<qsizetype>(length, qsizetype(message.size()) - 1);
    line = QStringLiteral("%1 (SQLSTATE %2)").arg(fromWide(message.data(), units).trimmed(), fromWide(state, 5));
    return true;
}

} // namespace

QString diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    // Every record, until the driver has no more (record numbers are 16-bit: that is the end).
    QStringList lines;
    QString line;
    for (SQLINTEGER record = 1; record <= SHRT_MAX; ++record) {
        if (!diagnosticRecord(type, handle, SQLSMALLINT(record), line))
            break;
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

DiagnosticCode firstDiagnostic(SQLSMALLINT type, SQLHANDLE handle)
{
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR message[8];
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetDiagRecW(type, handle, 1, state, &native, message, 8, &length);
    if (!succeeded(rc))
        return {};
    return {fromWide(state, 5), int(native)};
}

bool connectionFailed(const DiagnosticCode &code)
{
    // MariaDB's client and server numbers: 2006 server gone away, 2013 lost connection during a
    // query, 2055 lost connection (extended), 1927 connection killed, 4031 disconnected for
    // inactivity.
    static const int kGone[] = {2006, 2013, 2055, 1927, 4031};
    if (code.state.startsWith(QLatin1String("08")) || code.state.startsWith(QLatin1String("HYT")))
        return true;
    return std::find(std::begin(kGone), std::end(kGone), code.native) != std::end(kGone);
}

void utf16ToUtf8(const char16_t *s, size_t units, std::string &out)
{
    out.clear();
    size_t i = 0;
    while (i < units && s[i] < 0x80)
        ++i;
    out.reserve(units + (units - i) * 2);
    for (size_t k = 0; k < i; ++k)
        out.push_back(char(s[k]));
    for (; i < units; ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
}

namespace {
const QRegularExpression &rolePattern()
{
    static const QRegularExpression re(QStringLiteral(R"((IDENTIFIED\s+BY\s+)("[^"]*"|\S+))"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}
} // namespace

QString excerpt(const QString &sql)
{
    QString s = sql.simplified();
    s.replace(rolePattern(), QStringLiteral("\\1***"));
    return s.size() > 160 ? s.left(157) + QStringLiteral("...") : s;
}

QString rolePassword(const QString &sql)
{
    const auto m = rolePattern().match(sql);
    if (!m.hasMatch())
        return {};
    QString p = m.captured(2);
    if (p.size() >= 2 && p.startsWith(QLatin1Char('"')) && p.endsWith(QLatin1Char('"')))
        p = p.mid(1, p.size() - 2);
    while (p.endsWith(QLatin1Char(';')))
        p.chop(1);
    return p;
}

} // namespace r13::db::odbc
