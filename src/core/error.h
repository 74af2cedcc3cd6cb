// Failures inside the module are exceptions that carry a clear message. SilentAbort is the one
// that ends the current user action without any message: a handler that has already told the
// user what is wrong raises it, and every top-level handler swallows it.
#pragma once

#include <QString>
#include <stdexcept>
#include <system_error>

namespace r13 {

class Error : public std::runtime_error {
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

// Raised by the data layer: connection, statement, parameter and field errors.
class DatabaseError : public Error {
public:
    using Error::Error;
};

class SilentAbort : public std::exception {
public:
    const char *what() const noexcept override { return "silent abort"; }
};

// A worker thread that the system would not start: under an address-space or process limit this
// is how running short of memory shows, and "Resource temporarily unavailable" alone tells a
// person nothing. what names the thread ("the PDF writer").
inline Error threadNotStarted(const QString &what, const std::system_error &e)
{
    return Error(QStringLiteral("Out of memory: the report could not start %1 (%2)").arg(what, QString::fromLocal8Bit(e.what())));
}

// Raises the silent abort. Named so call sites read like the action they take.
[[noreturn]] inline void abortSilently() { throw SilentAbort(); }

} // namespace r13
