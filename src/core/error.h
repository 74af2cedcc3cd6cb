// Failures inside the module are exceptions that carry a clear message. SilentAbort is the one
// that ends the current user action without any message: a handler that has already told the
// user what is wrong raises it, and every top-level handler swallows it.
#pragma once

#include <QString>
#include <stdexcept>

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

// Raises the silent abort. Named so call sites read like the action they take.
[[noreturn]] inline void abortSilently() { throw SilentAbort(); }

} // namespace r13
