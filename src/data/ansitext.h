// Text in the system's 8-bit encoding. The host hands the module 8-bit texts and the daily log is
// written as 8-bit text; on this platform "the system's 8-bit encoding" is the encoding of the
// process locale (LC_CTYPE). The plain C/POSIX locale, which names no encoding, counts as UTF-8.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>

namespace r13::data {

// The encoding of the process locale as iconv names it ("UTF-8", "ISO-8859-1", ...).
QByteArray localeEncoding();

// Decodes len bytes. Throws r13::Error naming the encoding when they are not valid text in it.
QString fromLocale8Bit(const char *text, std::size_t len);
// Encodes; a character the encoding lacks becomes '?'.
QByteArray toLocale8Bit(const QString &text);

} // namespace r13::data
