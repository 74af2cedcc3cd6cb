// Conversions between the module's texts and the locale's 8-bit encoding, through iconv.
#include "data/ansitext.h"

#include "core/error.h"

#include <QStringDecoder>
#include <cerrno>
#include <iconv.h>
#include <langinfo.h>

namespace r13::data {

namespace {

bool isUtf8(const QByteArray &encoding)
{
    return encoding.compare("UTF-8", Qt::CaseInsensitive) == 0 || encoding.compare("UTF8", Qt::CaseInsensitive) == 0;
}

// Runs iconv over the whole input. onInvalid is called with the remaining input when a
// sequence cannot be converted; it returns how many input bytes to skip and may append a
// substitute to the output, or throws.
template <typename OnInvalid>
QByteArray convert(const char *from, const char *to, const char *in, std::size_t len, OnInvalid onInvalid)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        throw Error(QStringLiteral("The text encoding %1 is not supported").arg(QString::fromLatin1(from)));
    struct Closer {
        iconv_t cd;
        ~Closer() { iconv_close(cd); }
    } closer{cd};

    QByteArray out;
    out.reserve(qsizetype(len + len / 2 + 16));
    char buffer[4096];
    char *src = const_cast<char *>(in);
    std::size_t left = len;
    while (left > 0) {
        char *dst = buffer;
        std::size_t room = sizeof buffer;
        const std::size_t rc = iconv(cd, &src, &left, &dst, &room);
        out.append(buffer, dst - buffer);
        if (rc != std::size_t(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (a sequence cut off at the end).
        const std::size_t skip = onInvalid(out, src, left);
        src += skip;
        left -= skip;
    }
    char *dst = buffer;
    std::size_t room = sizeof buffer;
    iconv(cd, nullptr, nullptr, &dst, &room);
    out.append(buffer, dst - buffer);
    return out;
}

} // namespace

QByteArray localeEncoding()
{
    QByteArray codeset(nl_langinfo(CODESET));
    // The C/POSIX locale names ASCII; Linux texts are UTF-8 then (a superset of ASCII).
    if (codeset.isEmpty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII")
        return QByteArrayLiteral("UTF-8");
    return codeset;
}

QString fromLocale8Bit(const char *text, std::size_t len)
{
    const QByteArray encoding = localeEncoding();
    if (isUtf8(encoding)) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString s = decoder.decode(QByteArrayView(text, qsizetype(len)));
        if (decoder.hasError())
            throw Error(QStringLiteral("The text is not valid %1").arg(QString::fromLatin1(encoding)));
        return s;
    }
    const QByteArray utf8 = convert(encoding.constData(), "UTF-8", text, len, [&](QByteArray &, const char *, std::size_t) -> std::size_t {
        throw Error(QStringLiteral("The text is not valid %1").arg(QString::fromLatin1(encoding)));
    });
    return QString::fromUtf8(utf8);
}

QByteArray toLocale8Bit(const QString &text)
{
    const QByteArray encoding = localeEncoding();
    const QByteArray utf8 = text.toUtf8();
    if (isUtf8(encoding))
        return utf8;
    return convert("UTF-8", encoding.constData(), utf8.constData(), std::size_t(utf8.size()),
                   [](QByteArray &out, const char *rest, std::size_t left) -> std::size_t {
                       out.append('?');
                       // Skip one whole UTF-8 character.
                       std::size_t n = 1;
                       while (n < left && (static_cast<unsigned char>(rest[n]) & 0xC0) == 0x80)
                           ++n;
                       return n;
                   });
}

} // namespace r13::data
